/*
 * Passes progress on to listeners: load and save events go through one process-wide poster,
 * loading counts straight to a signal slot, and a null receiver makes either call do nothing.
 */
#include "files/loadprogress.h"

#include "files/signalslot.h"

namespace {
TLoadSaveProgressPoster g_poster = nullptr;
}

TLoadSaveProgressPoster SetLoadSaveProgressPoster(TLoadSaveProgressPoster poster) {
    TLoadSaveProgressPoster old = g_poster;
    g_poster = poster;
    return old;
}

void PostLoadSaveProgress(EventHandler* handler, const wxString& messageKey, int tableId, bool perTable) {
    if (handler && g_poster)
        g_poster(handler, messageKey, tableId, perTable);
}

void brnSignalLoadingProgress(TSignalSlot* slot, int done, int total) {
    if (!slot)
        return;
    TSignalData in;
    in.code = kSignalLoadingProgress;
    in.values[0] = done;
    in.values[1] = total;
    // Signal needs somewhere to answer; the answer is dropped.
    TSignalData out;
    slot->Signal(in, out);
}
