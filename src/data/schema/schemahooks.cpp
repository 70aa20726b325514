/*
 * Keeps the one process-wide hook table and forwards Lua chunks through it, answering false
 * without a hook or code.
 */
#include "data/schema/schemahooks.h"

TSchemaHooks& brnSchemaHooks() {
    static TSchemaHooks hooks;
    return hooks;
}

bool LuaDoStringBoolean(const char* code, const char* chunkName, bool& result) {
    auto fn = brnSchemaHooks().luaDoStringBoolean;
    if (!fn || !code)
        return false;
    return fn(code, chunkName ? chunkName : "", result);
}
