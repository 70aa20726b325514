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
// Typed-script closures for the same places (the typed-script runtime adds them).
extern std::vector<void*> ilDrawBeforeScene;
extern std::vector<void*> ilDrawAfterScene;
extern std::vector<void*> ilDrawAfterInterfaces;
// The closure being run, so that it can remove itself.
extern void* curIlDraw;

// Runs the chunks, then the closures, of one place. A hook may add or
// remove hooks: the lists are walked by index and each chunk runs as a copy.
void RunDrawHooks(std::vector<std::string>& chunks, std::vector<void*>& closures);
// Empties every hook list (a new Lua state or game).
void ClearDrawHooks();

// Calls the shader's luaCallback function with (shader index, object id
// text "(number,table)").
void ShaderCallbackLua(TShader* shader, TBrennacObject* object);

// Adds addDrawFunc, shaderDrawCallback, shaderCallback, lockAspectRatio and
// unlockAspectRatio to the "graphics" table and installs the renderer's
// shader draw callback. Needs the Lua state.
void InitDrawLua();
