// The console's Lua tabs over a loaded game with its Lua state: the prompt
// runs its text under the chunk name "console", and the handler list names
// the seven kinds of registered handlers in order, leaving out those that
// call a registry reference.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "base/tween.h"
#include "data/table.h"
#include "gui/scripteditor.h"
#include "player/control/control_fixture.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consolePanelHelpers.h"
#include "testutil/capturedlog.h"

namespace {

using controltest::link;

controltest::Project consoleLuaProject() {
    controltest::Project p;
    p.game = link("GameFirstCharacter", 0, 0) + link("GameFirstScene", 0, 4);
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n";
    return p;
}

double linearEase(double t) { return t; }

class ConsoleLuaGame : public controltest::LuaControlTest {
protected:
    void SetUp() override {
        LuaControlTest::SetUp();
        ASSERT_TRUE(LoadWithLua(consoleLuaProject()));
    }
};

TEST_F(ConsoleLuaGame, ThePromptRunsAndKeepsWhatRan) {
    TConsoleGUI console;
    ScriptEditor input;
    input.SetText("consoleRan = 41 + 1\n");
    EXPECT_TRUE(RunConsoleLua(console, input));
    EXPECT_EQ(Global("consoleRan"), "42");
    EXPECT_EQ(console.luaHistory, (std::vector<std::string>{"consoleRan = 41 + 1"}));
    EXPECT_EQ(console.luaHistoryPosition, 1);
    EXPECT_EQ(input.GetText(), "");

    // A text that fails while it runs ran: it joins the history and the
    // error is in the log. One that does not load stays in the input.
    CapturedLog log;
    input.SetText("error('nope')\n");
    EXPECT_TRUE(RunConsoleLua(console, input));
    EXPECT_EQ(input.GetText(), "");
    EXPECT_EQ(console.luaHistory, (std::vector<std::string>{"consoleRan = 41 + 1", "error('nope')"}));
    EXPECT_EQ(console.luaHistoryPosition, 2);
    EXPECT_TRUE(log.Contains("nope")) << log.Text();
    input.SetText("consoleRan = \n");
    EXPECT_FALSE(RunConsoleLua(console, input));
    EXPECT_EQ(input.GetText(), "consoleRan = \n");
    EXPECT_EQ(console.luaHistory.size(), 2u);
    // The keypad Enter runs the text as it stands.
    input.SetText("consoleRan = 7");
    ConsoleLuaKeyUp(console, input, keyPadEnter, RunConsoleLua);
    EXPECT_EQ(Global("consoleRan"), "7");
    EXPECT_EQ(console.luaHistory.back(), "consoleRan = 7");
}

TEST_F(ConsoleLuaGame, HandlerRowsInTheirSevenGroups) {
    EXPECT_TRUE(LuaHandlerRows(*control).empty());
    TTable* table = nullptr;
    TBrnObjRef room;
    ASSERT_TRUE(control->GetGame()->GetTable(eScenes, &table) && table);
    table->GetByName(wxString("Room"), room);
    ASSERT_FALSE(room.IsEmpty());
    const Tween t(0, 1, 1000, linearEase, false, false);

    // Registered in the opposite order to the listing.
    control->SetDelay(5000, std::string("delayed()"));
    lua_getglobal(L, "print");
    control->SetDelay(5000, luaL_ref(L, LUA_REGISTRYINDEX));  // a registry reference: not listed
    control->StartTween(TBrnObjTween(t, t, room, 0));
    control->StartTween(t, std::string("tweened"));
    lua_getglobal(L, "print");
    control->StartTween(t, luaL_ref(L, LUA_REGISTRYINDEX));  // a registry reference: not listed
    control->RegisterEngineEventHandler(wxString("onEngine"));
    control->RegisterKeyboardEventHandler(wxString("onKey"));
    control->RegisterMouseEventHandler(wxString("onMouse"), {1});
    control->RegisterEventHandlerMainLoop("onLoop");
    control->RegisterEventHandlerActionArea("onArea");  // not listed
    EXPECT_EQ(LuaHandlerRows(*control),
              (std::vector<std::string>{"onLoop", "onMouse", "onKey", "onEngine", "tweened", "Room", "delayed()"}));
}

}  // namespace
