// Naming data objects by text: id texts "(table,number)" and object paths
// such as Scenes[Room].SceneObjects[Door], resolved against one registered
// game database, and the way back from an object to its path.
//
// Main thread only. IdStr and IdStrStd hand out slots of two rings of eight
// strings: a result stays valid until eight further calls of the same
// function.
#pragma once

#include <string>

#include "base/wxstring.h"
#include "data/brnid.h"
#include "data/brnobjref.h"

class TBrennacGame;

// Registers the database every function here works on (null: none).
void InitObjectAccess(TBrennacGame* game);

// "(table,number)".
const wchar_t* IdStr(const TId& id);
// The any-object prints as (-2,-2); every other object, the empty one
// included, as its own id.
const wchar_t* IdStr(const TBrennacObject& object);
const wchar_t* IdStr(const TBrnObjRef& object);
// The same text in UTF-8.
const std::string& IdStrStd(const TId& id);
// The chunk name under which Lua runs the text of a script or plug-in
// object: its path ("Scripts[Intro]") when its name finds it, else (for
// those without a usable name, and for every other object) its id text.
// Lua's messages name a chunk by it; the debugger's breakpoints and source
// requests find the object by it.
std::string ScriptChunkName(const TBrnObjRef& object);
// The chunk name of an action part's Lua text: where it stands in words, as
// "Actions[Open door] part 2" (the part's place among its action's parts;
// the action's id text when its name does not find it), or the part's id
// text when it belongs to no action.
std::string ActionPartChunkName(const TBrnObjRef& part);
// The chunk name of the Lua text of a condition's setting (from 0):
// "Conditions[Door open] setting 1", or the condition's id text in place of
// "Conditions[...]".
std::string ConditionChunkName(const TBrnObjRef& condition, size_t setting);
// Whether a chunk name has one of the forms above: the texts the game's own
// data runs under. Only its form is read; no object is looked up.
bool IsGameChunkName(const std::string& chunkName);
// The object a chunk name of the forms above names in the registered
// database, and the text it runs as it is stored (a <br/> for each line
// end). False without a word when it names no object or no Lua text.
bool FindChunkSource(const std::string& chunkName, TBrnObjRef& object, std::string& stored);

// An id text or a path. An empty text gives false and leaves result alone;
// every other failure clears result.
bool FindObjectByNameOrId(const wxString& text, TBrnObjRef& result, bool reportMissing);
// A path from its table name on. On failure result holds the last object
// reached.
bool FindObjectByName(const wxString& path, TBrnObjRef& result, bool reportMissing);
// Field steps (".Field" or ".Field[name]") from the object held in object;
// the handle follows step by step.
bool FindObjectByNameRelative(const wxString& steps, TBrnObjRef& object, bool reportMissing);
// The path of an object: from its root through its parents with fullPath,
// the object alone without. Empty for an empty handle.
wxString CreateObjectPath(const TBrnObjRef& object, bool fullPath);
// The field id of a field reference written with a leading dot (".Name");
// -1 when the name is not registered.
int GetFieldId(const wxString& text);
