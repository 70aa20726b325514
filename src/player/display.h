// The player's window as the rest of the player sees it: main makes the
// window and keeps these facts up to date (at start-up, on a resize or a
// change of the window mode); everything else only reads them.
#pragma once

#include "base/wxgeometry.h"

struct SDL_Window;

struct TDisplay {
    // Null until the window is made and after shutdown.
    SDL_Window* window = nullptr;
    // The drawable in pixels.
    wxSize surfaceSize{1280, 720};
    // The game's picture size (its resolution, or the window's with the
    // aspect unlocked).
    wxSize renderSize{1280, 720};
    // Where the game's picture sits inside the drawable.
    wxRect displayedArea{0, 0, 0, 0};
    // Drawable pixels per window point (above 1 on high-density screens).
    float macdpi = 1.0f;
};

TDisplay& Display();
