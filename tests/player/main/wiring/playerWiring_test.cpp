// The player started on a small game, in this process and as brennac-player
// starts it: every narrow door the lower layers open upward (the data and
// schema hooks, the condition watchers, the entity systems' services, game
// control's runtime services, the graphics diagnostics and draw callback,
// the Lua debugger hooks, the texts' typed-script hooks, the scripts' frame
// hooks (draws and downloads), the typed-script runtime's hooks) holds what
// the player installed, not null and not the stand-in a lower layer starts
// with. A hook that only tests set looks exactly like a wired one anywhere
// else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/datahooks.h"
#include "data/schema/schemahooks.h"
#include "graphics/graphics.h"
#include "player/components/basicComponents.h"
#include "player/components/componentServices.h"
#include "player/runtimeServices.h"
#include "player/main/mainSDL.h"
#include "player/scriptFrameHooks.h"
#include "player/texts/textServices.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "testutil/fsutil.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/zbCompile.h"

namespace {

const char* kProject = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
                       "  <Game GameGameName=\"Wired\" GameCompanyName=\"Tests\">\n"
                       "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
                       "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
                       "    <GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>\n"
                       "  </Game>\n"
                       "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
                       "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
                       "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
                       "</BrennacAdventure>\n";

struct Door {
    const char* name;
    bool wired;
};

// Every door the player must fill, read after start-up. A door added later
// is one more line here.
std::vector<Door> doors() {
    const TDataHooks& data = brnDataHooks();
    const TLuaDebugHooks& debug = brnLuaDebugHooks();
    const TGraphicsDiagnostics& diagnostics = g_graphicsDiagnostics;
    const TRuntimeServices& runtime = Runtime();
    const TRuntimeServices& standIn = RuntimeStandIns();
    const TTextTypedHooks& texts = TextTypedHooks();
    return {
        {"brnDataHooks().luaObjectUnref", data.luaObjectUnref != nullptr},
        {"brnDataHooks().unrefLuaFieldsCache", data.unrefLuaFieldsCache != nullptr},
        {"brnDataHooks().structRefHandler", data.structRefHandler != nullptr},
        {"brnDataHooks().structDerefHandler", data.structDerefHandler != nullptr},
        {"brnDataHooks().structDerefZbObject", data.structDerefZbObject != nullptr},
        {"brnDataHooks().zbObjectLeavesGame", data.zbObjectLeavesGame != nullptr},
        {"brnDataHooks().xmlName", data.xmlName != nullptr},
        {"brnDataHooks().xmlNamesCleanUp", data.xmlNamesCleanUp != nullptr},
        {"brnSchemaHooks().luaDoStringBoolean", brnSchemaHooks().luaDoStringBoolean != nullptr},
        {"luaConditionWatchers.registerObject", luaConditionWatchers.registerObject != nullptr},
        {"luaConditionWatchers.unregisterObject", luaConditionWatchers.unregisterObject != nullptr},
        {"ComponentServices()", &ComponentServices() != &DefaultComponentServices()},
        {"Runtime().factory", runtime.factory != standIn.factory},
        {"Runtime().objects", runtime.objects != standIn.objects},
        {"Runtime().actions", runtime.actions != standIn.actions},
        {"Runtime().animations", runtime.animations != standIn.animations},
        {"Runtime().dialog", runtime.dialog != standIn.dialog},
        {"Runtime().consoles", runtime.consoles != standIn.consoles},
        {"Runtime().scripts", runtime.scripts != standIn.scripts},
        {"ScriptFrameHooks().draw", ScriptFrameHooks().draw != nullptr},
        {"ScriptFrameHooks().pollDownloads", ScriptFrameHooks().pollDownloads != nullptr},
        {"g_graphicsDiagnostics.beginFixedRegion", diagnostics.beginFixedRegion != nullptr},
        {"g_graphicsDiagnostics.endFixedRegion", diagnostics.endFixedRegion != nullptr},
        {"g_graphicsDiagnostics.addFixedMemory", diagnostics.addFixedMemory != nullptr},
        {"g_graphicsDiagnostics.beginFrameStat", diagnostics.beginFrameStat != nullptr},
        {"g_graphicsDiagnostics.endFrameStat", diagnostics.endFrameStat != nullptr},
        {"g_graphicsDiagnostics.beginArea", diagnostics.beginArea != nullptr},
        {"g_graphicsDiagnostics.endArea", diagnostics.endArea != nullptr},
        {"g_shaderDrawCallback", g_shaderDrawCallback != nullptr},
        {"brnLuaDebugHooks().debugTCPLoop", debug.debugTCPLoop != nullptr},
        {"brnLuaDebugHooks().recordLuaException", debug.recordLuaException != nullptr},
        {"brnLuaDebugHooks().beginArea", debug.beginArea != nullptr},
        {"brnLuaDebugHooks().endArea", debug.endArea != nullptr},
        {"brnLuaDebugHooks().profileClean", debug.profileClean != nullptr},
        {"brnLuaDebugHooks().debugName", debug.debugName != nullptr},
        {"brnLuaDebugHooks().stateCreated", debug.stateCreated != nullptr},
        {"brnLuaDebugHooks().stateClosing", debug.stateClosing != nullptr},
        {"GetLuaExitHandler()", GetLuaExitHandler() != nullptr},
        {"TextTypedHooks().text", texts.text.size() == 1},
        {"TextTypedHooks().render", texts.render.size() == 1},
        {"gZbGame", gZbGame != nullptr},
        {"gZbClassGenerator", gZbClassGenerator != nullptr},
        {"gZbStaticRunner", gZbStaticRunner != nullptr},
        {"gZbCreateEvent", gZbCreateEvent != nullptr},
        {"gZbEntityOfObject", gZbEntityOfObject != nullptr},
        {"gZbBehaviourEntities", gZbBehaviourEntities != nullptr},
        {"gZbEntityBehaviours", gZbEntityBehaviours != nullptr},
    };
}

// Doors the player leaves as they are, and why.
struct Unused {
    const char* name;
    const char* reason;
};
const Unused kLeftAsTheyAre[] = {
    {"TMSavegame::s_clock", "null means the system clock, which is the player's; tests replace it"},
    {"TextEdit::enableCondition", "a widget's own option, set by the panel that owns the box when it wants one"},
    {"Component::drawAfterwards, Component::nextFrame, *::selectionHandlers",
     "lists that their users fill as they go, not doors of a lower layer"},
};

}  // namespace

TEST(PlayerWiring, EveryDoorOfTheLowerLayersHoldsThePlayersOwn) {
    brntest::TempDir dir{"brn_wiring"};
    brntest::writeBytes(dir / "game.xml", kProject);
    const std::string log = dir / "log.txt", settings = dir / "sp", game = dir / "game.xml";
    std::vector<std::string> args{"brennac-player", "-w", "-lf", log, "-sp", settings, game};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int status = -1;
    ASSERT_TRUE(PlayerStart(static_cast<int>(args.size()), argv.data(), status)) << brntest::readBytes(log);
    for (const Door& d : doors())
        EXPECT_TRUE(d.wired) << d.name << " is not the player's";
    for (const Unused& u : kLeftAsTheyAre)
        EXPECT_NE(std::string(u.reason), "") << u.name;
    // The Lua condition door is the Lua state's: it decides real code.
    bool result = false;
    EXPECT_TRUE(LuaDoStringBoolean("return 3 > 2", "condition", result));
    EXPECT_TRUE(result);
    EXPECT_FALSE(LuaDoStringBoolean("return 7", "condition", result));

    // A few frames, then the player ends as at a quit.
    for (int i = 0; i < 3; ++i)
        ShowFrame(nullptr);
    for (const Door& d : doors())
        EXPECT_TRUE(d.wired) << d.name << " is no longer the player's after frames";
    TerminateApplication();
    ShowFrame(nullptr);
}
