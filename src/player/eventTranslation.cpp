// SDL events into game messages.
#include "player/eventTranslation.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_touch.h>

#include <cstring>

// Turns SDL events into calls on a TFrameTarget and into the state that TFrameInput keeps between
// frames. HandleEvent passes keys, text and controller events on at once, while mouse events only
// leave their mark in mousePos, leftPressed and the single message slot. PostMessages then sends
// the move, a due hold and that message, so a frame's events have to be handled before it is
// called. A later button or wheel event in the same frame replaces the message of an earlier one.
// Focus changes write the global pause switches.
bool EngineUpdatePaused = false;
bool MainLoopsPaused = false;
bool CanLoseFocus = false;
TFrameInput g_frameInput;

namespace {

// A release this close after the last click makes a double click.
constexpr int kDoubleClickMs = 449;

}  // namespace

// Goes from window points to drawable pixels, then to pixels inside the displayed area, then to
// game pixels. Example: window 1000x500, drawable 2000x1000, area 2000x800 at (0,100), render
// 1000x400. Point (500,20) gives px 1000 and py 40 - 100 = -60, which is clamped to 0; the result
// is (500,0) and the warp point is (500,50).
wxPoint ToScreenPos(const TScreenMapping& map, int x, int y, bool* clamped, wxPoint* warp) {
    const int ww = map.window.width > 0 ? map.window.width : 1;
    const int wh = map.window.height > 0 ? map.window.height : 1;
    int px = static_cast<int>(static_cast<double>(map.drawable.width) * x / ww) - map.area.x;
    int py = static_cast<int>(static_cast<double>(map.drawable.height) * y / wh) - map.area.y;
    // A size of at least 1 keeps the divisions below defined and aw - 1 from going negative while
    // the area is still empty.
    const int aw = map.area.width > 0 ? map.area.width : 1;
    const int ah = map.area.height > 0 ? map.area.height : 1;
    bool moved = false;
    if (px < 0 || px > aw - 1) {
        px = px < 0 ? 0 : aw - 1;
        moved = true;
    }
    if (py < 0 || py > ah - 1) {
        py = py < 0 ? 0 : ah - 1;
        moved = true;
    }
    if (clamped)
        *clamped = moved;
    if (moved && warp) {
        const double dpi = map.window.width > 0 ? static_cast<double>(map.drawable.width) / map.window.width : 1.0;
        *warp = wxPoint(static_cast<int>((map.area.x + px) / dpi), static_cast<int>((map.area.y + py) / dpi));
    }
    // The product is formed in 64 bits so that it cannot overflow an int. As px is at most aw - 1,
    // the result stays below the render width.
    return wxPoint(static_cast<int>(static_cast<long long>(map.render.width) * px / aw),
                   static_cast<int>(static_cast<long long>(map.render.height) * py / ah));
}

void TFrameInput::HandleEvent(const SDL_Event& constEvent, TFrameTarget& target, const TScreenMapping& map) {
    // ConsumeEvent takes a reference it may write to, so it gets a copy, and the switch below
    // works on that same copy.
    SDL_Event event = constEvent;
    if (target.ConsumeEvent(event))
        return;
    switch (event.type) {
    case SDL_QUIT: quit = true; break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN: shown = true; break;
        case SDL_WINDOWEVENT_HIDDEN: shown = false; break;
        case SDL_WINDOWEVENT_ENTER: mouseInside = true; break;
        case SDL_WINDOWEVENT_LEAVE: mouseInside = false; break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: target.Resize(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused = true;
            // An update that was already paused when the focus went stays paused when it comes
            // back.
            if (!wasPaused) {
                EngineUpdatePaused = false;
                MainLoopsPaused = false;
            }
            target.Resume();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Without this permission focused stays true as well, so the wheel goes on giving
            // messages to a window in the background.
            if (CanLoseFocus) {
                focused = false;
                target.Pause();
                wasPaused = EngineUpdatePaused;
                EngineUpdatePaused = true;
                MainLoopsPaused = true;
            }
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
        // Alt with Return switches the window mode, and the key still reaches the target as an
        // ordinary key message.
        if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & (KMOD_LALT | KMOD_RALT)))
            target.ToggleWindowMode();
        target.HandleKeyEvent(eKeyDown, wxString(), event.key.keysym.sym, event.key.keysym.mod, event.key.repeat != 0,
                              0);
        break;
    case SDL_KEYUP:
        target.HandleKeyEvent(eKeyUp, wxString(), event.key.keysym.sym, event.key.keysym.mod, false, 0);
        break;
    case SDL_TEXTINPUT: {
        // One byte more than SDL's buffer, all zero, so the text is terminated even if the buffer
        // is full.
        char text[sizeof(event.text.text) + 1] = {};
        std::memcpy(text, event.text.text, sizeof(event.text.text));
        target.HandleKeyEvent(eKeyText, wxString(text), 0, 0, false, 0);
        break;
    }
    case SDL_MOUSEMOTION: mousePos = ToScreenPos(map, event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN: {
        // Button events that SDL makes out of touches are dropped here and on release; motion has
        // no such test, so a touch still moves mousePos.
        if (event.button.which == SDL_TOUCH_MOUSEID)
            break;
        const bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
        // The left button with Ctrl counts as the right one and therefore starts no hold.
        if (event.button.button == SDL_BUTTON_RIGHT || (event.button.button == SDL_BUTTON_LEFT && ctrl)) {
            message = eMouseRightDown;
        } else if (event.button.button == SDL_BUTTON_MIDDLE) {
            message = eMouseMiddleDown;
        } else if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks % 2 == 1) {
            // SDL counts presses in quick succession: 1 and 3 arrive here, while press 2 sends
            // nothing and starts no hold.
            leftPressed = true;
            leftClickStarted.SetTime();
            message = eMouseLeftDown;
        }
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID)
            break;
        const bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
        if (event.button.button == SDL_BUTTON_RIGHT || (event.button.button == SDL_BUTTON_LEFT && ctrl)) {
            message = eMouseRightUp;
        } else if (event.button.button == SDL_BUTTON_MIDDLE) {
            message = eMouseMiddleUp;
        } else if (event.button.button == SDL_BUTTON_LEFT) {
            leftPressed = false;
            // With a hold time of 500, a release after 499 ms is a click and one after 500 ms is
            // not. The latter leaves lastClicked alone, so it cannot be the first half of a double
            // click.
            if (leftClickStarted.GetTime() >= minDownTime) {
                message = eMouseLeftUpAfterHold;
            } else {
                // A release 449 ms after the last one is a double click; at 450 ms it is one only
                // if SDL's own count is even. A double click sets lastClicked too, so a third
                // quick release is a double again.
                const bool soonAfterClick = clickedBefore && lastClicked.GetTime() <= kDoubleClickMs;
                message = (soonAfterClick || event.button.clicks % 2 == 0) ? eMouseLeftDouble : eMouseLeftUp;
                lastClicked.SetTime();
                clickedBefore = true;
            }
        }
        break;
    }
    case SDL_MOUSEWHEEL:
        if (focused) {
            if (event.wheel.y > 0)
                message = eMouseWheelUp;
            else if (event.wheel.y < 0)
                message = eMouseWheelDown;
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        // SDL's standard controller axes are 0 to 5, two sticks and two triggers.
        if (event.caxis.axis <= 5)
            target.HandleControllerAxis(event.caxis.axis, event.caxis.value, event.caxis.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN: target.HandleControllerButtonHit(event.cbutton, event.cbutton.which); break;
    case SDL_CONTROLLERBUTTONUP: target.HandleControllerButtonRelease(event.cbutton, event.cbutton.which); break;
    case SDL_CONTROLLERDEVICEADDED: {
        // For this event SDL gives a device index, for the two below an instance id. The
        // controller is added first because the message carries the number it gets; a result of -1
        // arrives as 65535 after the cast.
        const int number = target.AddGameController(event.cdevice.which);
        target.HandleKeyEvent(eControllerAdded, wxString(), 0, static_cast<unsigned short>(number), false, 0);
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        // The message goes out before the removal, so its handler runs while the target still has
        // the controller.
        target.HandleKeyEvent(eControllerRemoved, wxString(), 0, static_cast<unsigned short>(event.cdevice.which),
                              false, 0);
        target.RemoveGameController(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMAPPED:
        target.HandleKeyEvent(eControllerRemapped, wxString(), 0, static_cast<unsigned short>(event.cdevice.which),
                              false, 0);
        break;
    default: break;
    }
}

void TFrameInput::PostMessages(TFrameTarget& target) {
    target.ProcessMessage(eMouseMove, mousePos);
    if (leftPressed && leftClickStarted.GetTime() >= minDownTime) {
        // Cleared before posting, so a press gives one hold however long it lasts. The release
        // that follows still finds the elapsed time and becomes eMouseLeftUpAfterHold.
        leftPressed = false;
        target.ProcessMessage(eMouseLeftHold, mousePos);
    }
    // Only the pending message is dropped on request; the move and the hold have already been
    // sent.
    if (target.GetClearMessage()) {
        message = eMouseNone;
    } else if (message != eMouseNone) {
        target.ProcessMessage(message, mousePos);
        message = eMouseNone;
    }
}
