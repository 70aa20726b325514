// Script start-up: controller.lua, plug-ins claiming custom action parts,
// definition scripts and the registered action-part functions.
#include "input_fixture.h"

#include <filesystem>

#include "testutil/capturedlog.h"

namespace controltest {
namespace {

// One plug-in of a test project, in two halves: LoadPlugins turns dir, active and zb into a row of
// the plug-in table, and config, code, editor and zb into files on disk.
struct Plugin {
    // The last two arguments have defaults, so a plain Lua plug-in is written with four values.
    Plugin(std::string d, bool a, std::string c, std::string l, bool e = true, std::string z = std::string())
        : dir(std::move(d)), active(a), config(std::move(c)), code(std::move(l)), editor(e), zb(std::move(z)) {}
    std::string dir;
    bool active = true;
    std::string config;  // config.ini; empty: none
    std::string code;    // player.lua
    bool editor = true;  // editor.lua exists
    std::string zb;      // plugin.zb: a typed-script plug-in when set
};

// Builds a config.ini text with every key the loader asks for; parts is the comma-separated claim.
// The text ends with a line break, so a test can append a further key such as "Class=Missing\n".
std::string settings(const std::string& parts) {
    return "Name=P\nDescription=D\nDate=2020\nVersion=1\nAuthor=A\nActionParts=" + parts + "\n";
}

class Scripts : public InputTest {
protected:
    // A game with these plug-ins and custom parts "a", "b", "c", "d".
    bool LoadPlugins(const std::vector<Plugin>& plugins, const std::string& game = "", const std::string& tables = "") {
        // Table rows and files are both written before the project is loaded, because loading and
        // InitScripts read them.
        Project p = HeroProject();
        std::vector<int> ids;
        std::string rows;
        // The index serves as table id and as part of the name, so the plug-ins are linked in the
        // order of the vector. That order decides who claims a part first.
        for (size_t i = 0; i < plugins.size(); ++i) {
            const Plugin& pl = plugins[i];
            ids.push_back(int(i));
            // An inactive plug-in gets the same row and files as an active one; only PluginActive
            // differs. The component link is added only for a typed-script plug-in.
            rows += "<Plugin id=\"" + std::to_string(i) + "\" name=\"P" + std::to_string(i) + "\" PluginActive=\"" +
                    (pl.active ? "T" : "F") + "\" PluginDirectory=\"" + pl.dir + "\">" +
                    (pl.zb.empty() ? std::string() : link("PluginComponent", 0, 43)) + "</Plugin>";
            const std::string d = dir / (std::string("plugins/") + pl.dir);
            // A directory with ".." keeps its table row, so the loader has to refuse it, but
            // nothing is written outside the test's own folder.
            if (pl.dir.find("..") != std::string::npos)
                continue;
            std::filesystem::create_directories(d);
            const std::filesystem::path dp(d);
            if (!pl.config.empty())
                brntest::writeBytes((dp / "config.ini").string(), pl.config);
            // The file may be empty, since only its presence is tested; leaving it out makes the
            // plug-in count as incomplete.
            if (pl.editor)
                brntest::writeBytes((dp / "editor.lua").string(), "");
            brntest::writeBytes((dp / "player.lua").string(), pl.code);
            if (!pl.zb.empty())
                brntest::writeBytes((dp / "plugin.zb").string(), pl.zb);
        }
        // The order of these strings fixes the ids the tests use: 1000 plus the zero-based place,
        // so "a" is 1000, "c" 1002 and "d" 1003.
        p.game +=
            links("GamePlugins", ids, 39) +
            "<GameCustomActionParts><string text=\"a\"/><string text=\"b\"/><string text=\"c\"/><string text=\"d\"/>"
            "</GameCustomActionParts>" +
            game;
        p.tables += "<Plugins tableId=\"39\">" + rows + "</Plugins>\n" + tables +
                    "<Components tableId=\"43\"><Component id=\"0\" name=\"C\" ComponentData=\"{'n':1,'target':99}\"/>"
                    "</Components>\n";
        if (!LoadWithLua(p))
            return false;
        // Must be registered before InitScripts, whose plug-in, definition and controller scripts
        // call it. The lambda captures nothing, as a Lua C function has to be a plain function
        // pointer; returning 0 means no results for Lua.
        lua_register(L, "note", [](lua_State* s) {
            note(luaL_checkstring(s, 1));
            return 0;
        });
        control->InitScripts();
        return true;
    }
};

// Claims are settled in plug-in order. "first" takes "a" and "d", and its "zz" is no custom part;
// "second" then asks for "b" and the taken "d" and is refused as a whole.
TEST_F(Scripts, PluginsClaimCustomActionPartsAndRegisterTheirFunctions) {
    CapturedLog log;
    ASSERT_TRUE(LoadPlugins({
        {"first", true, settings("a,d,zz"),
         "note('first') registerActionPart('d', function() end) registerActionPart('zz', function() end)"},
        {"second", true, settings("b,d"), "note('second')"},
        {"off", false, settings("c"), "note('off')"},
        {"third", true, settings("c"),
         "note('third') registerActionPart('c', 'text')\n"
         "registerActionPart('c', function() end)"},
    }));
    EXPECT_EQ(Calls("first").size(), 1u);
    EXPECT_TRUE(Calls("second").empty());  // "d" was claimed: none of its code runs
    EXPECT_TRUE(Calls("off").empty());
    EXPECT_EQ(Calls("third").size(), 1u);
    EXPECT_TRUE(log.Contains("tried to register a claimed action part")) << log.Text();
    EXPECT_TRUE(log.Contains("zz id not found or wrong arg typ"));
    EXPECT_TRUE(log.Contains("c id not found or wrong arg typ"));  // the string
    // "d" is the fourth custom part; "c" got its function the second time.
    EXPECT_EQ(ActionPartToLuaRef.count(1003), 1u);
    EXPECT_EQ(ActionPartToLuaRef.count(1002), 1u);
    // Claiming alone makes no entry: "a" is claimed but never given a function, so only "c" and
    // "d" are counted.
    EXPECT_EQ(ActionPartToLuaRef.size(), 2u);
    // The second plug-in's "b", claimed before "d" refused it, stays claimed:
    // nothing else may take it. The inactive plug-in claimed nothing.
}

TEST_F(Scripts, ReplacingARegisteredFunctionReleasesTheOldOne) {
    ASSERT_TRUE(LoadPlugins({{"one", true, settings("a"),
                              "registerActionPart('a', function() return 1 end)\n"
                              "registerActionPart('a', function() return 2 end)"}}));
    ASSERT_EQ(ActionPartToLuaRef.count(1000), 1u);
    // lua_rawgeti pushes the stored function and returns its type, so the call below finds it on
    // top of the stack. A result of 2 shows that the second registration won.
    ASSERT_EQ(lua_rawgeti(L, LUA_REGISTRYINDEX, ActionPartToLuaRef[1000]), LUA_TFUNCTION);
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_settop(L, 0);
    // The typed-script side keeps one reference per entry, given back on replacement.
    Clear();
    // Set by hand here, in place of a plug-in's claim: RegisterActionPartZB accepts only names
    // found in this map.
    fieldsForCurrentPlugin = {{"a", 1000}};
    EXPECT_TRUE(RegisterActionPartZB("a", reinterpret_cast<void*>(5)));
    EXPECT_TRUE(RegisterActionPartZB("a", reinterpret_cast<void*>(6)));
    EXPECT_FALSE(RegisterActionPartZB("q", reinterpret_cast<void*>(7)));
    // The new reference is taken before the old one is released, and the refused "q" leaves no
    // "ref 7".
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"ref 5", "ref 6", "release 5"}));
}

// Each plug-in fails at a different check: a directory that leads outside, missing config keys, no
// editor.lua, and code that does not compile. The failures are logged and InitScripts still
// returns.
TEST_F(Scripts, BadPluginsAreLoggedAndSkipped) {
    CapturedLog log;
    ASSERT_TRUE(LoadPlugins({
        {"../../etc", true, settings("a"), "note('escaped')"},
        {"nokeys", true, "Name=P\nActionParts=a\n", "note('nokeys')"},
        {"nofiles", true, settings("a"), "note('nofiles')", false},
        {"broken", true, settings("b"), "this is not lua"},
    }));
    EXPECT_TRUE(log.Contains("plugin directory '../../etc' or files missing")) << log.Text();
    EXPECT_TRUE(log.Contains("plugin info 'nokeys' missing"));
    EXPECT_TRUE(log.Contains("plugin directory 'nofiles' or files missing"));
    EXPECT_TRUE(log.Contains("Failed to load and run file '"));
    EXPECT_TRUE(Calls("escaped").empty());
    EXPECT_TRUE(Calls("nokeys").empty());
    EXPECT_TRUE(Calls("nofiles").empty());
    // registerActionPart outside any plug-in's claim.
    EXPECT_TRUE(Run("registerActionPart('x', 'y')"));
    EXPECT_TRUE(log.Contains("x id not found or wrong arg typ"));
    // The refused call above is logged without raising a Lua error, and none of the failed
    // plug-ins left an entry either.
    EXPECT_TRUE(ActionPartToLuaRef.empty());
}

// The first source compiles but lacks the class that config.ini names; the second does not parse.
// Neither may leave an entry in the plug-in list.
TEST_F(Scripts, TypedPluginsWithoutTheirClassOrWithBrokenSourceAddNothing) {
    ASSERT_TRUE(LoadPlugins({
        {"other", true, settings("a") + "Class=Missing\n", "", true, "class Other { }\n"},
        {"broken", true, settings("b") + "Class=Broken\n", "", true, "class Broken {{{ \n"},
    }));
    EXPECT_TRUE(control->plugins.empty());
}

// Ids and table order run against the order attribute, so only sorting by it puts "one" before
// "two". The escaped br tag has to become a line break, or the first script would not be valid
// Lua.
TEST_F(Scripts, DefinitionScriptsRunInOrderWithLineBreaksAndExecutionScriptsWait) {
    ASSERT_TRUE(LoadPlugins({}, links("GameScriptLinks", {0, 1, 2}, 30),
                            "<Scripts tableId=\"30\">"
                            "<Script id=\"0\" name=\"Two\" order=\"2\" ScriptType=\"1\" "
                            "ScriptScript=\"note('two')\"/>"
                            "<Script id=\"1\" name=\"One\" order=\"1\" ScriptType=\"1\" "
                            "ScriptScript=\"x = 1&lt;br/&gt;note('one ' .. x)\"/>"
                            "<Script id=\"2\" name=\"Run\" order=\"0\" ScriptType=\"0\" "
                            "ScriptScript=\"note('run')\"/>"
                            "</Scripts>\n"));
    // "run" has the lowest order and would come first if it ran; a total of two shows that
    // ScriptType 0 is held back.
    EXPECT_EQ(Calls("one").size() + Calls("two").size() + Calls("run").size(), 2u);
    const int one = recorder.at("one 1"), two = recorder.at("two");
    EXPECT_GE(one, 0);
    EXPECT_GT(two, one);
}

// The file has to exist before loading. With no plug-ins or definition scripts in the project, the
// single note can come only from controller.lua.
TEST_F(Scripts, ControllerLuaBesideAProjectRunsOnce) {
    brntest::writeBytes(dir / "controller.lua", "note('controller')");
    ASSERT_TRUE(LoadPlugins({}));
    EXPECT_EQ(Calls("controller").size(), 1u);
}

}  // namespace
}  // namespace controltest
