// Turns SDL events into toolkit events: the key table, the modifier flags as
// they were before the event, double clicks from the translator's own timing,
// the display factor, and a text event 13 after a Return key down. Every host
// of the toolkit (tests, the console) feeds the root through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/gui.h"

union SDL_Event;

class SDLEventTranslator {
public:
    // The toolkit's key code of an SDL key code; -1 for keys without one.
    static int KeyCode(int32_t sdlKey);

    // The events for one SDL event (none for events the toolkit does not
    // take). nowMs is the time of the event in milliseconds. A file-drop
    // event's text stays valid until the next call.
    std::vector<Event> Translate(const SDL_Event& e, uint64_t nowMs);

    float displayFactor = 1.0f;
    bool shiftDown = false, altDown = false, controlDown = false;
    bool leftDown = false, middleDown = false, rightDown = false;

private:
    Event base(int32_t type) const;
    bool m_haveUp = false;
    uint64_t m_lastUpMs = 0;
    int m_lastUpX = 0, m_lastUpY = 0;
    std::u32string m_drop;
};
