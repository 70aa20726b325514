// The game-object natives of typed scripts: object tweens, copies, new and
// removed objects, delays and value tweens of coroutines and closures, the
// cursor, characters, animations, actions, the running dialog, curves, the
// editor hooks and the action-part configuration records.
#pragma once

#include "base/wxgeometry.h"

// Hands the natives to the class registration (before or after LoadZorbel).
void InstallSystemNatives();

// Where the system pointer goes for a game point p: p scaled from the game
// resolution onto the displayed area, then divided by the display scale;
// false (nothing to do) while the resolution or the area is empty.
bool CursorWarpPoint(const wxPoint& p, const wxSize& resolution, const wxRect& displayed, float scale, wxPoint* out);
