// The window's icon: the picture a game names in GameIconFile.
#pragma once

struct SDL_Window;
class TBrnObjRef;

// Sets the picture that `game` names in GameIconFile, read through the game's
// files like its other pictures, as the icon of `window`. False, with a log
// line, when the game names none or the picture cannot be read; the window
// then keeps the desktop's default.
bool SetGameWindowIcon(SDL_Window* window, const TBrnObjRef& game);
