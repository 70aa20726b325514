#pragma once

// Keyboard input pushed into SDL's event queue the way a real keyboard
// posts it, for the tests that drive a window.

#include <SDL2/SDL.h>

namespace brntest {

// Pushes a key event (SDL_KEYDOWN or SDL_KEYUP) for the key at `code`.
inline void pushKeyEvent(Uint32 type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// Pushes the text event of one typed character.
inline void pushTextChar(char c) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.text[0] = c;
    SDL_PushEvent(&e);
}

}  // namespace brntest
