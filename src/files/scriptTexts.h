// The texts of a game's data that the player runs as script, with where each
// stands: Lua scripts, the Lua of action parts (as their commands say) and of
// conditions' settings, typed-script sources (whole modules, or the block an
// action part runs) and their stored code.
#pragma once

#include <functional>
#include <string>

#include "data/brnobjref.h"

class TBrennac;

struct TScriptText {
    enum class eKind { Lua, TypedSource, TypedCode };
    eKind kind = eKind::Lua;
    TBrnObjRef object;        // the object that holds the text
    int field = -1;           // its field
    int index = -1;           // the item of a list field; -1 for a field of one text
    std::string text;         // as stored
    bool lineBreaks = false;  // Lua: a stored <br/> is a line end, as the player reads it
    std::string chunkName;    // Lua: the name the player runs it under
    bool answers = false;     // it must give a boolean (an IF's or a condition's)
    TBrnObjRef part;          // a typed block's action part; empty for a module
};

// Calls `visit` for every such text that is not empty.
void brnVisitScriptTexts(TBrennac& database, const std::function<void(const TScriptText&)>& visit);
