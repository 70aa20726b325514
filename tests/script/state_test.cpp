// The Lua state and its globals.
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Checks what a freshly booted Lua state offers: its constants and their number kinds, print, the
// loadable modules, and the split between engine globals and script globals. Most checks run a
// chunk through the fixture and compare text, so a float shows as "101.0" and an integer as "4".
// The last tests close and boot the state again and run it into its stack limit.
TEST_F(ScriptTest, FieldAndTableGlobalsHaveTheirNumberKinds) {
    EXPECT_EQ(run("return BScenes, math.type(BScenes)"), "101.0|float");
    EXPECT_EQ(run("return BGameDialogTextAlignment"), "951.0");
    EXPECT_EQ(run("return eScenes, math.type(eScenes), eGame, eComponents, eScriptVariables"), "4|integer|-1|43|34");
    EXPECT_EQ(run("return DIVIDING_POINT.x, DIVIDING_POINT.y, math.type(DIVIDING_POINT.x)"), "-10000|-10000|integer");
    // SetUp passes a settings path but an empty resources path, and the empty one appears in Lua
    // as nil.
    EXPECT_EQ(run("return localAppDir, localResourcesDir"), "/settings/|nil");
    EXPECT_EQ(run("return tostring(emptyObject), game.empty, game.tableId"), "---Empty---|false|-1");
}

TEST_F(ScriptTest, EnumerationGlobals) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"eExecutionTypeCalledByOtherAction", "5.0"},
        {"eAtEndOfScene", "32.0"},
        {"eExecutionTypeLeftMouseDblClick", "12.0"},
        {"eShiftUp", "9.0"},
        {"eShiftDown", "10.0"},
        {"eFadeShader", "8.0"},
        {"eTunnelEffect", "7.0"},
        {"eEvtMouseMove", "1.0"},
        {"eEvtTouchMove", "18.0"},
        {"eEvtKeyUp", "2.0"},
        {"eEvtKeyDown", "1.0"},
        {"eKeyModCtrl", "192.0"},
        {"eKeyModGui", "3072.0"},
        {"eKeyEscape", "27.0"},
        {"easeBackIn", "0.0"},
        {"easeBounceOut", "4.0"},
        {"easeLinearOut", "16.0"},
        {"easeSineInOut", "32.0"},
        {"eAlignCenteredWithLeftPos", "5.0"},
        {"eGlobalVolume", "4.0"},
        {"eScriptTypeDefinition", "1.0"},
        {"eOnlyTextOutput", "2.0"},
    };
    // The values are floats, hence the ".0" in the expected texts; an integer constant would fail
    // here.
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("return ") + c.name), c.value) << c.name;
}

TEST_F(ScriptTest, PrintWritesOneInfoLine) {
    CapturedLog log;
    EXPECT_EQ(run("print('a', 1, nil, true)"), "");
    EXPECT_TRUE(log.Contains("a\t1\tnil\ttrue\n")) << log.Text();
    // print writes at info level, so a warning threshold silences it. SetUp sets the level again
    // for the next test.
    wxLog::SetLogLevel(wxLOG_Warning);
    run("print('quiet')");
    EXPECT_FALSE(log.Contains("quiet"));
    // print looks up the global tostring when it is called, so a script's replacement takes effect
    // and has to return a string.
    EXPECT_NE(run("tostring = function() return {} end print(1)").find("'tostring' must return a string to 'print'"),
              std::string::npos);
}

TEST_F(ScriptTest, SocketLoadsAndTheDebuggerModuleDoesNot) {
    EXPECT_EQ(run("local s = require 'socket' return type(s.gettime), type(s.tcp)"), "function|function");
    EXPECT_EQ(run("return type(require('socket.url').escape), type(require('ltn12').sink), type(require('mime').b64)"),
              "function|table|function");
    EXPECT_EQ(run("return type(require('socket.http').request)"), "function");
    // The extra parentheses keep only the first result of pcall and drop the error message behind
    // it.
    EXPECT_EQ(run("return (pcall(require, 'mobdebug'))"), "false");
}

TEST_F(ScriptTest, EngineGlobalsAreInternalAndScriptGlobalsAreNot) {
    run("myOwnGlobal = 1");
    EXPECT_FALSE(IsInternalGlobalVar(wxString("myOwnGlobal")));
    for (const char* name : {"print", "game", "eGame", "Scenes", "BScenes", "createSprite", "debugfunc"})
        EXPECT_TRUE(IsInternalGlobalVar(wxString(name))) << name;
}

TEST_F(ScriptTest, CloseTwiceAndBootAgain) {
    // The global x still holds a game handle when the state closes.
    run("x = game");
    CloseLua();
    EXPECT_EQ(L, nullptr);
    // With L already null a second close has to do nothing; TearDown also relies on being able to
    // call CloseLua after a test has done so.
    CloseLua();
    // The game's reference into the closed state has to be back at 0 before a new state is booted
    // over the same game.
    EXPECT_EQ(game->GetGamePointer()->GetLuaObject(), 0);
    InitLua(game.get(), wxString(), wxString(), wxString());
    EXPECT_EQ(run("return game.tableId, localAppDir"), "-1|nil");
}

// The addition keeps the inner call from being a tail call, so the frames pile up until the limit
// is reached.
TEST_F(ScriptTest, StackStaysWithinItsLimit) {
    // Unbounded recursion ends in an error the script can catch.
    EXPECT_EQ(run("local function f(n) return 1 + f(n + 1) end return (pcall(f, 1))"), "false");
}

}  // namespace
