// Signals that long operations send to whoever shows their progress (the
// game control's loading screen, the sound and font managers): one message
// in, one answer out, delivered by a direct call on the calling thread.
#pragma once

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"

class TBrennacObject;

// Signal codes the game-files layer sends.
enum : int {
    kSignalLoadingProgress = 256,  // values[0] done, values[1] total
};

struct TSignalData {
    int code = 0;
    wxFileName file;
    wxString text1;
    wxString text2;
    wxPoint point;
    int values[4] = {0, 0, 0, 0};
    TBrennacObject* object = nullptr;
};

class TSignalSlot {
public:
    virtual ~TSignalSlot() = default;
    virtual void Signal(const TSignalData& in, TSignalData& out) = 0;
};

// Sends the loading-progress signal "done of total" to slot (may be null).
void brnSignalLoadingProgress(TSignalSlot* slot, int done, int total);
