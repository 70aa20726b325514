/*
 * Hands out one shared hook table, created on first use.
 */
#include "player/scriptFrameHooks.h"

TScriptFrameHooks& ScriptFrameHooks() {
    static TScriptFrameHooks hooks;
    return hooks;
}
