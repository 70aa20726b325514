/*
 * Converts each SDL event into zero, one or two Event values. Translate stamps an Event through
 * base with the modifier and button flags the translator holds, and those flags carry over from
 * one call to the next. One translator therefore has to see its events in the order they happened.
 * The last left release and the last dropped path are kept between calls in the same way, while
 * key numbers come from the stateless KeyCode.
 */
#include "gui/sdlinput.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "base/wxstring.h"

// Tests the ranges where SDL's codes are contiguous first, then single keys in the switch. SDLK_c
// gives 2, SDLK_7 gives 26 + 7 = 33 and SDLK_F5 gives 85 + 4 = 89. Translate passes -1 on in
// keyCode, so an unmapped key still produces an event.
int SDLEventTranslator::KeyCode(int32_t k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return k - SDLK_a;
    if (k >= SDLK_0 && k <= SDLK_9)
        return 26 + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return 85 + (k - SDLK_F1);
    // SDL does not number F13 directly after F12, so a single range from F1 to F15 would not work;
    // the results still run on from 96 to 97.
    if (k >= SDLK_F13 && k <= SDLK_F15)
        return 97 + (k - SDLK_F13);
    // SDL puts keypad 0 after keypad 9, so it falls outside this range and has its own case giving
    // 75.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return 76 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_ESCAPE: return 36;
    case SDLK_LCTRL: return 37;
    case SDLK_LSHIFT: return 38;
    case SDLK_LALT: return 39;
    case SDLK_RCTRL: return 41;
    case SDLK_RSHIFT: return 42;
    case SDLK_RALT: return 43;
    case SDLK_APPLICATION: return 45;
    case SDLK_LEFTBRACKET: return 46;
    case SDLK_RIGHTBRACKET: return 47;
    case SDLK_SEMICOLON: return 48;
    case SDLK_COMMA: return 49;
    case SDLK_PERIOD: return 50;
    case SDLK_QUOTE: return 51;
    case SDLK_SLASH: return 52;
    case SDLK_BACKSLASH: return 53;
    case SDLK_SPACE: return 57;
    case SDLK_RETURN: return 58;
    case SDLK_BACKSPACE: return 59;
    case SDLK_TAB: return 60;
    case SDLK_PAGEUP: return 61;
    case SDLK_PAGEDOWN: return 62;
    case SDLK_END: return 63;
    case SDLK_HOME: return 64;
    case SDLK_INSERT: return 65;
    case SDLK_DELETE: return 66;
    case SDLK_KP_MEMADD: return 67;
    case SDLK_KP_MEMSUBTRACT: return 68;
    case SDLK_KP_MEMMULTIPLY: return 69;
    case SDLK_KP_MEMDIVIDE: return 70;
    case SDLK_LEFT: return 71;
    case SDLK_RIGHT: return 72;
    case SDLK_UP: return 73;
    case SDLK_DOWN: return 74;
    case SDLK_KP_0: return 75;
    case SDLK_PAUSE: return 100;
    case SDLK_LESS: return 101;
    case SDLK_GREATER: return 102;
    case SDLK_KP_ENTER: return 103;
    case SDLK_LGUI: return 104;
    case SDLK_RGUI: return 105;
    default: return -1;
    }
}

// Copies the flags as they stand at the moment of the call, so a case that changes a flag must
// call base first to report the old state.
Event SDLEventTranslator::base(int32_t type) const {
    Event e(type);
    e.shiftDown = shiftDown;
    e.altDown = altDown;
    e.controlDown = controlDown;
    e.leftDown = leftDown;
    e.middleDown = middleDown;
    e.rightDown = rightDown;
    return e;
}

std::vector<Event> SDLEventTranslator::Translate(const SDL_Event& s, uint64_t nowMs) {
    std::vector<Event> out;
    // Truncates toward zero: with a displayFactor of 1.5, 101 becomes 151.
    auto scaled = [this](int v) { return int(float(v) * displayFactor); };
    switch (s.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = s.type == SDL_KEYDOWN;
        const int32_t sym = s.key.keysym.sym;
        Event e = base(down ? evKeyDown : evKeyUp);
        e.keyCode = KeyCode(sym);
        out.push_back(e);
        // The flags change after the event that carries the old ones.
        switch (sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: shiftDown = down; break;
        case SDLK_LALT:
        case SDLK_RALT: altDown = down; break;
        // Desktops here often keep the GUI key, so the Control keys are
        // the shortcut modifier too.
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_LCTRL:
        case SDLK_RCTRL: controlDown = down; break;
        default: break;
        }
        // SDL reports Return as a key and not as text input, so the character event is made here.
        // It follows the key event in the result and is made for the down event only.
        if (down && sym == SDLK_RETURN) {
            Event t = base(evText);
            t.keyCode = 13;
            out.push_back(t);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        const char* p = s.text.text;
        // The array size bounds the search for the terminator, so the read cannot run past the
        // event's buffer.
        const size_t n = strnlen(p, sizeof s.text.text);
        wxString w(p, n);
        if (w.empty())
            break;
        Event e = base(evText);
        e.keyCode = int32_t(w[0]);
        out.push_back(e);
        break;
    }
    case SDL_MOUSEMOTION: {
        Event e = base(evMotion);
        e.x = scaled(s.motion.x);
        e.y = scaled(s.motion.y);
        out.push_back(e);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = s.type == SDL_MOUSEBUTTONDOWN;
        const int x = scaled(s.button.x), y = scaled(s.button.y);
        // The button flags too are those from before the event.
        Event e = base(evOtherButton);
        int32_t type;
        switch (s.button.button) {
        case SDL_BUTTON_LEFT:
            leftDown = down;
            type = down ? evLeftDown : evLeftUp;
            break;
        case SDL_BUTTON_MIDDLE:
            middleDown = down;
            type = down ? evMiddleDown : evMiddleUp;
            break;
        case SDL_BUTTON_RIGHT:
            rightDown = down;
            type = down ? evRightDown : evRightUp;
            break;
        default: type = evOtherButton; break;
        }
        // A second left release close to the first becomes evLeftDClick in place of evLeftUp.
        // After a release at 1000 ms and (50, 50), one at 1999 ms and (51, 49) pairs, but one at
        // 2000 ms does not. Positions are compared after scaling.
        if (type == evLeftUp) {
            const bool pair =
                m_haveUp && nowMs - m_lastUpMs <= 999 && std::abs(x - m_lastUpX) <= 1 && std::abs(y - m_lastUpY) <= 1;
            if (pair) {
                type = evLeftDClick;
                m_haveUp = false;  // a third click starts a new pair
            } else {
                // A release that fails to pair is remembered as the possible first half of the
                // next pair.
                m_haveUp = true;
                m_lastUpMs = nowMs;
                m_lastUpX = x;
                m_lastUpY = y;
            }
        }
        e.type = type;
        e.x = x;
        e.y = y;
        out.push_back(e);
        break;
    }
    case SDL_MOUSEWHEEL: {
        Event e = base(s.wheel.y > 0 ? evWheelUp : evWheelDown);
        e.wheelDelta = s.wheel.y;
        if (s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            e.wheelDelta = -e.wheelDelta;
        // The sign is tested again because a flipped wheel reverses it: a y of 2 becomes -2, and
        // the evWheelUp chosen above turns into evWheelDown.
        if (e.wheelDelta > 0)
            e.type = evWheelUp;
        else
            e.type = evWheelDown;
        out.push_back(e);
        break;
    }
    case SDL_DROPFILE: {
        if (!s.drop.file)
            break;
        const wxString w(s.drop.file);
        // e.text points into this member because a local string would be gone by the time the
        // caller reads the event.
        m_drop.assign(w.begin(), w.end());
        Event e = base(evDropFile);
        e.text = m_drop.c_str();
        out.push_back(e);
        break;
    }
    default: break;
    }
    return out;
}
