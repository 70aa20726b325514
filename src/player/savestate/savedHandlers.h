// The text in which a savegame carries the script handlers and the object
// tweens (the game object's "GameRegisteredEventHandlers"): sections
// "key:value" separated by ";", names separated by ",", a mouse handler's
// messages after "|", one object tween per "|"-closed entry of nine
// "#"-separated fields. Parsing and writing are kept apart from game control,
// which fills and applies the registries.
#pragma once

#include <optional>
#include <vector>

#include "base/wxstring.h"

struct TSavedTween {
    wxString object;  // the object's id text "(table,number)"
    int field = 0;
    double xFrom = 0, xTo = 0, duration = 0;
    int easing = 0;  // 0 to 32
    double elapsed = 0, yFrom = 0, yTo = 0;
};

struct TSavedMouseHandler {
    wxString name;
    std::vector<int> messages;
};

// One member per section; a section the text does not carry (or that does
// not read) stays empty, and the registry it stands for is left as it is.
struct TSavedHandlers {
    std::optional<std::vector<wxString>> mainLoop, keyEvent, engineEvent, actionArea;
    std::optional<std::vector<TSavedMouseHandler>> mouseEvent;
    std::optional<wxString> animationStarted, animationStopped, textStarted, textStopped;
    std::optional<std::vector<TSavedTween>> objtweens;
};

// The ten sections in their order. A name holding ";", ":", "," or "|"
// would not read back: it is left out with a warning.
wxString SavedHandlersText(const TSavedHandlers& handlers);
// Reads the sections: "key:value" with exactly one ":" and a value, known
// keys only (an empty value leaves its section out). Tween entries
// with fewer than nine fields or a value that is no finite number are
// skipped (logged); an easing index outside 0 to 32 becomes linear (15).
TSavedHandlers ParseSavedHandlers(const wxString& text);
