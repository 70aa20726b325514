#pragma once

// Savegame states as a stranger packs them with the project's own writer:
// script variables made by hand under the global table or a parent, and the
// state image the savegame writer stores for a game database.

#include <string>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/xmlWriter.h"

namespace brntest {

// kind: the Lua type as the ScriptVariables table stores it (1 boolean,
// 3 number, 4 string, 5 table, 6 function, 7 userdata).
inline TBrnObjRef scriptVariable(TBrennacGame& game, const TBrnObjRef& parent, const std::string& name, int kind,
                                 const std::string& value, bool numberKey = false) {
    TBrnObjRef v = parent.IsEmpty()
                       ? game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false)
                       : game.CreateObject(eScriptVariables, parent, TTScriptVariable::ScriptVariableItems, false);
    v.SetName(TCharHolder(name.c_str(), name.c_str() + name.size()));
    v.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, parent.IsEmpty());
    v.SetValue(TTScriptVariable::ScriptVariableKeyType, numberKey ? 3 : 4);
    v.SetValue(TTScriptVariable::ScriptVariableValueType, kind);
    v.SetValue(TTScriptVariable::ScriptVariableValue, TCharHolder(value.c_str(), value.c_str() + value.size()));
    return v;
}

// The savegame state of the database as the savegame writer stores it;
// empty when it cannot be written.
inline std::string savegameState(TBrennacGame& game) {
    TXMLStringWriter state;
    state.SetSaveGame(true);
    if (!brnSaveSaveGame(game, state))
        return std::string();
    const TMemoryBuffer& bytes = state.GetBuffer();
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLen());
}

}  // namespace brntest
