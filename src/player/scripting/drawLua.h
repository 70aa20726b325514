// The scripts' drawing hooks: Lua chunks and typed-script closures run at
// three places of every frame, the shaders' script callbacks, and the
// aspect-ratio lock of the "graphics" table.
#pragma once

#include <string>
#include <vector>

class TBrennacObject;
class TShader;

// Lua chunks, in the order added.
extern std::vector<std::string> luaDrawBeforeScene;
extern std::vector<std::string> luaDrawAfterScene;
extern std::vector<std::string> luaDrawAfterInterfaces;
// Typed-script draw functions for the same places (Graphics.AddDrawFunc
// adds them at positions -1, 0 and 1), one counted reference each.
extern std::vector<void*> luaDrawBeforeSceneZb;
extern std::vector<void*> luaDrawAfterSceneZb;
extern std::vector<void*> luaDrawAfterInterfacesZb;
// The draw function being run, so that it can remove itself.
extern void* curZbDraw;

// Runs the chunks, then the draw functions, of one place. A hook may add or
// remove hooks: the lists are walked by index, each chunk runs as a copy and
// each function holds an extra count while it runs (a failing one is
// trapped and runs again next frame).
void RunDrawHooks(std::vector<std::string>& chunks, std::vector<void*>& closures);
// Empties every hook list (a new Lua state or game).
void ClearDrawHooks();

// Calls the shader's luaCallback function with the drawn data object.
void ShaderCallbackLua(TShader* shader, TBrennacObject* object);

// Adds addDrawFunc, shaderDrawCallback, shaderCallback, lockAspectRatio and
// unlockAspectRatio to the "graphics" table and installs the renderer's
// shader draw callback. Needs the Lua state.
void InitDrawLua();
