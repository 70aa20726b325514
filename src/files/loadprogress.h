// Progress events of project loads and saves. They go to an event handler of
// the GUI toolkit, which sits above this layer: the toolkit installs the
// poster that turns the values into its progress event and queues it with the
// handler. With no poster installed nothing is posted.
#pragma once

#include "base/wxstring.h"

class EventHandler;

// messageKey: "ProgressLoad", "ProgressLoad%s", "ProgressSave", "ProgressSave%s",
// "Saving", "ProgressUpdateVersion" or "ProgressLoadFinalizing"; tableId -1
// for the game object or the whole database; perTable set on the per-table
// events.
using TLoadSaveProgressPoster = void (*)(EventHandler* handler, const wxString& messageKey, int tableId, bool perTable);

// Installs the poster (null removes it); returns the one installed before.
TLoadSaveProgressPoster SetLoadSaveProgressPoster(TLoadSaveProgressPoster poster);

// Posts one progress event to handler; nothing when handler is null or no
// poster is installed.
void PostLoadSaveProgress(EventHandler* handler, const wxString& messageKey, int tableId, bool perTable);
