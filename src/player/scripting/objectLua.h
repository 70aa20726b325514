// The script functions over scene objects and the running scene:
// graphics.getParticles, graphics.playObjectMovie, the graphics property
// matrix1, system.skipCutscene, the system property selectedSavegame and the
// global startObjectTween.
#pragma once

class TMovie;

// Takes the Lua end callback (a registry reference) a movie holds; -1 when
// none. The movie keeps none afterwards.
int TakeMovieLuaCallback(TMovie* movie);

// Registers the functions and properties on L (after InitPlayerCommands).
void InitObjectLua();
