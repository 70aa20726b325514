#include "player/main/scriptInstall.h"

#include "data/schema/brennacgame.h"
#include "media/particleSystem.h"
#include "player/action/actionCommands.h"
#include "player/action/actionGame.h"
#include "player/character/characterGame.h"
#include "player/control/behaviourNatives.h"
#include "player/control/conditionHooks.h"
#include "player/devtools/console.h"
#include "player/interface/interfaceEvth.h"
#include "player/scene/sceneGame.h"
#include "player/scripting/actionLua.h"
#include "player/scripting/curlUpdate.h"
#include "player/scripting/drawLua.h"
#include "player/scripting/drawZorbel.h"
#include "player/scripting/inputLua.h"
#include "player/scripting/matrixZorbel.h"
#include "player/scripting/movieZorbel.h"
#include "player/scripting/objectLua.h"
#include "player/scripting/physicsZorbel.h"
#include "player/scripting/scriptCalls.h"
#include "player/scripting/storeLua.h"
#include "player/scripting/systemLua.h"
#include "player/scripting/systemZorbel.h"
#include "player/scripting/textscrollpaneLua.h"
#include "player/scripting/viewLua.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/playercommands.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelWrappers.h"

void InstallTypedScriptNatives() {
    InstallBehaviourNatives();
    InstallPhysicsNatives();
    InstallMatrixNatives();
    InstallNetworkNatives();
    InstallDrawNatives();
    InstallMovieNatives();
    InstallSystemNatives();
}

void InstallScriptingAndRuntime(TBrennacGame* game, const wxString& settingsDir, const wxString& resourcesDir,
                                const wxString& logDir) {
    InitCommands(game, settingsDir, resourcesDir, logDir);
    InitPlayerCommands();
    InstallConditionHooks();
    // Typed scripts run from here on: after the Lua state, before the game's
    // script objects are compiled.
    gZbGame = [] { return static_cast<TBrennac*>(GetLuaGame()); };
    InstallTypedScriptNatives();
    ZbStartRuntime(GetLuaGame());
    InstallScriptCalls();
    InitDrawLua();
    InitSystemLua();
    InitViewLua();
    InitObjectLua();
    InitStoreLua();
    InitActionLua();
    InstallActionRuntime();
    InstallActionCommands();
    InstallSceneRuntime();
    InstallCharacterRuntime();
    InstallDeveloperConsole();
    InstallInterfaceRuntime();
    InitInputLua();
    InitTextScrollPaneLua();
    // Scripts' particle handles are served by the particle systems of media,
    // which the script layer below cannot name itself.
    InstallParticleSystems();
    // Everything the state holds from here on until the game's first script
    // runs is the engine's and its libraries': savegames leave it alone.
    StoreNamesOfInternalGlobalVars();
}
