// The execution entry points: results, log lines, stack height, errors.
#include "script/argument.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// An empty chunk name makes the source text itself the name in messages, as in [string "x = "],
// and a runtime error gives false. With a name given, a runtime error is still logged but the
// result is true.
TEST_F(ScriptTest, DoStringCases) {
    struct Case {
        const char* text;
        const char* chunk;
        bool result;
        int pushed;          // values left on the stack
        const char* logged;  // expected in the log ("" for nothing special)
    } cases[] = {
        {"x = 1", "", true, 0, ""},
        {"x = ", "", false, 0, "Failed to run string in Lua: [string \"x = \"]:1:"},
        {"return 1, 2", "", true, 2, ""},
        {"error('boom')", "", false, 0, "boom"},
        {"x = 2", "test", true, 0, ""},
        // With a chunk name only a text that does not load gives false.
        {"error('boom')", "test", true, 0, "Failed to run string in Lua: [string \"test\"]:1: boom"},
        {"x = ", "test", false, 0, "Failed to run string in Lua: [string \"test\"]:1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.chunk);
        // A new capture for every case, so a line logged by an earlier case cannot satisfy this
        // one.
        CapturedLog log;
        const int before = lua_gettop(L);
        EXPECT_EQ(LuaDoString(c.text, c.chunk), c.result);
        // Results of the chunk stay on the stack for the caller, so "return 1, 2" raises the
        // height by two, while a failed chunk leaves the height unchanged.
        EXPECT_EQ(lua_gettop(L), before + c.pushed);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // A failure also logs the source text on a line of its own.
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(std::string("String content: ") + c.text)) << log.Text();
        }
        lua_settop(L, before);
    }
}

// Stored sources mark their line breaks as "<br/>"; only whole marks turn
// into line breaks, and a mark's pieces around one make none.
TEST(LuaSource, StoredLineBreaksBecomeNewlines) {
    // Runs without the script fixture, so the replacement has to work without a Lua state prepared
    // for it.
    const struct {
        const char* stored;
        const char* text;
    } cases[] = {
        {"", ""},
        {"x = 1", "x = 1"},
        {"<br/>", "\n"},
        {"a = 1<br/>b = 2<br/>", "a = 1\nb = 2\n"},
        {"<br/><br/>x", "\n\nx"},
        {"<br<br/>/>", "<br\n/>"},
        {"s = '<br>'<br/>t = '<br/'", "s = '<br>'\nt = '<br/'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LuaSourceFromStored(c.stored), c.text) << c.stored;
}

// The 99 lies below everything the call pushes. Afterwards it must still be at index 1 with the
// results right above it; a message handler left behind would shift them or raise the height to 4.
TEST_F(ScriptTest, DoStringWithTextAloneKeepsResultsAndDropsTheHandler) {
    lua_pushinteger(L, 99);
    EXPECT_TRUE(LuaDoString(std::string("return 1, 2")));
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tointeger(L, 1), 99);
    EXPECT_EQ(lua_tointeger(L, 2), 1);
    EXPECT_EQ(lua_tointeger(L, 3), 2);
    // Keeps the marker and drops the two results, so the failing call starts from a height of 1.
    lua_settop(L, 1);
    CapturedLog log;
    EXPECT_FALSE(LuaDoString(std::string("error('bang')")));
    // After a failure neither the error message nor the handler may remain above the marker.
    EXPECT_EQ(lua_gettop(L), 1);
    // The error reaches the log line itself, after the traceback at Info.
    EXPECT_TRUE(log.Contains("Failed to run string in Lua: [string \"error('bang')\"]:1: bang")) << log.Text();
    EXPECT_TRUE(log.Contains("stack traceback:")) << log.Text();
}

// Whether a binary chunk is loaded depends on the chunk name. The chunk counts its own runs in
// ranBinary, so nil proves that no refused call ran it, and the final 3 stands for the three
// accepted names.
TEST_F(ScriptTest, PrecompiledChunksRunOnlyAsTheGamesOwnScripts) {
    ASSERT_EQ(luaL_loadstring(L, "ranBinary = (ranBinary or 0) + 1"), LUA_OK);
    std::string bytecode;
    // lua_dump may call the writer several times, so the pieces are appended; returning 0 tells it
    // to go on. The last argument, 1, strips the debug information.
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &bytecode, 1);
    // lua_dump leaves the compiled function on the stack, so it is removed here.
    lua_pop(L, 1);
    CapturedLog log;
    EXPECT_FALSE(LuaDoString(bytecode, "console"));
    EXPECT_TRUE(log.Contains("attempt to load a binary chunk")) << log.Text();
    // An empty name and a call without a name are refused just like "console".
    EXPECT_FALSE(LuaDoString(bytecode, ""));
    EXPECT_FALSE(LuaDoString(bytecode));
    EXPECT_EQ(run("return ranBinary"), "nil");
    // An object name alone is not enough, and neither is the bare word "condition"; the names
    // accepted below are an id in parentheses or a name that also says which part or setting the
    // text belongs to.
    EXPECT_FALSE(LuaDoString(bytecode, "Scenes[Hall]"));
    EXPECT_FALSE(LuaDoString(bytecode, "condition"));
    EXPECT_EQ(run("return ranBinary"), "nil");
    EXPECT_TRUE(LuaDoString(bytecode, "(30,1)"));
    EXPECT_EQ(run("return ranBinary"), "1");
    // The texts of action parts and conditions, under the names that say
    // where they stand.
    EXPECT_TRUE(LuaDoString(bytecode, "Actions[Light] part 2"));
    EXPECT_TRUE(LuaDoString(bytecode, "Conditions[Dark] setting 1"));
    EXPECT_EQ(run("return ranBinary"), "3");
}

// On success exactly one value is left, with nil standing in for a chunk that returns nothing. On
// failure nothing is pushed, so a caller has to compare the stack height before it reads or pops a
// result.
TEST_F(ScriptTest, DoStringWithReturnLeavesOneValue) {
    const int before = lua_gettop(L);
    LuaDoStringWithReturn("return 1 < 2", "condition");
    ASSERT_EQ(lua_gettop(L), before + 1);
    EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1));
    lua_pop(L, 1);
    LuaDoStringWithReturn("local a = 1", "condition");
    ASSERT_EQ(lua_gettop(L), before + 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    CapturedLog log;
    // One chunk fails while running and the other does not even load; both must leave the height
    // as it was.
    LuaDoStringWithReturn("error('no')", "condition");
    LuaDoStringWithReturn("return (", "condition");
    EXPECT_EQ(lua_gettop(L), before);
    EXPECT_TRUE(log.Contains("[string \"condition\"]:1: no")) << log.Text();
}

// The last result decides by Lua's rules of truth, so nil and false give false. A function without
// results gives true, and so does one that raises an error, which is logged as well.
TEST_F(ScriptTest, DoRefGivesTheVerdict) {
    struct Case {
        const char* function;
        bool result;
    } cases[] = {
        {"return function(v) return false end", false},
        {"return function(v) return v end", true},
        {"return function() end", true},
        {"return function() error('in ref') end", true},
        {"return function(v) return nil end", false},
        // Several results: the last one decides, none stays on the stack.
        {"return function(v) return 1, 2, false end", false},
        {"return function(v) return false, nil, v end", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(luaL_dostring(L, c.function), LUA_OK);
        // luaL_ref pops the function, so the height taken next holds nothing of this case.
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        const int before = lua_gettop(L);
        // The caller pushes the argument and passes the count; LuaDoRef has to remove it together
        // with the results. With v = 5, "return v" counts as true.
        lua_pushinteger(L, 5);
        CapturedLog log;
        EXPECT_EQ(LuaDoRef(ref, 1), c.result);
        EXPECT_EQ(lua_gettop(L), before);
        // The case with an error is recognized by its source text, as the table has no column for
        // the log.
        if (std::string(c.function).find("error") != std::string::npos) {
            EXPECT_TRUE(log.Contains("Failed to run reference in Lua: [string")) << log.Text();
        }
        // Frees the registry slot, which would otherwise keep the function alive after its case.
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
}

TEST_F(ScriptTest, DoFileRunsAFileOfTheFileSystem) {
    const std::string path = ::testing::TempDir() + "brn_script_file.lua";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("fileRan = 42\n", f);
    // Closing the file writes out the buffered text, so it must happen before the script is
    // loaded.
    std::fclose(f);
    const int before = lua_gettop(L);
    EXPECT_TRUE(LuaDoFile(wxFileName(wxString(path))));
    EXPECT_EQ(lua_gettop(L), before);
    EXPECT_EQ(run("return fileRan"), "42");
    CapturedLog log;
    // Both ways to name a file, wxFileName and plain path, must report a missing file by returning
    // false.
    EXPECT_FALSE(LuaDoFile(wxFileName(wxString("/nonexistent/none.lua"))));
    EXPECT_FALSE(LuaDoFile("/nonexistent/none.lua"));
    EXPECT_TRUE(log.Contains("Failed to load and run file '/nonexistent/none.lua' in Lua: cannot open")) << log.Text();
    EXPECT_EQ(lua_gettop(L), before);
    std::remove(path.c_str());
}

// Results are taken from the top of the stack, so outputs are filled in reverse: of 1, 0.5, 0 the
// first output gets 0, the second 0.5 and the third 1.
TEST_F(ScriptTest, ExecuteFunctionFillsTheFirstOutputFromTheLastResult) {
    run("function three() return 1, 0.5, 0 end");
    TArgument a, b, c;
    // The type has to be set before the call, because it decides how a result is read.
    a.SetType(eArgFloat);
    b.SetType(eArgFloat);
    c.SetType(eArgFloat);
    std::vector<TArgument*> in, out{&a, &b, &c};
    const int before = lua_gettop(L);
    EXPECT_TRUE(LuaExecuteFunction("three", in, out));
    EXPECT_EQ(lua_gettop(L), before);
    EXPECT_FLOAT_EQ(a.GetFloat(), 0.0f);
    EXPECT_FLOAT_EQ(b.GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(c.GetFloat(), 1.0f);

    // An output no value can fill takes none: the next output gets the
    // value it left, and the call counts as failed.
    run("function counts() return 1, 2, 3 end");
    TArgument first, sprite, last;
    first.SetType(eArgInt);
    sprite.SetType(eArgSprite);
    last.SetType(eArgInt);
    std::vector<TArgument*> mixed{&first, &sprite, &last};
    // Of 1, 2, 3 the first output takes 3, the sprite takes nothing, and the last output gets the
    // 2. The 1 that is left over is removed with the rest, as the height check shows.
    EXPECT_FALSE(LuaExecuteFunction("counts", in, mixed));
    EXPECT_EQ(lua_gettop(L), before);
    EXPECT_EQ(first.GetInt(), 3);
    EXPECT_EQ(last.GetInt(), 2);
}

// The kinds differ in how they treat a wrong result. Points and rects log a message but the call
// still returns true, with the output at zeros, while bool, int, string and object outputs make it
// return false. The 2.5 for an int counts as success and gives 0, whereas the string '7' becomes
// 7.
TEST_F(ScriptTest, ExecuteFunctionOutputKinds) {
    struct Case {
        const char* body;
        TArgType kind;
        bool result;
        const char* logged;
        std::string value;  // tostring-like form of the output afterwards
    } cases[] = {
        {"return true", eArgBool, true, "", "true"},
        {"", eArgBool, false, "Function 'hook' must return a boolean value", "false"},
        {"return 2.5", eArgInt, true, "", "0"},
        {"return '7'", eArgInt, true, "", "7"},
        {"return {}", eArgInt, false, "Function 'hook' must return a number value", "0"},
        {"return '2.5'", eArgFloat, true, "", "2.5"},
        {"return {x=1,y=2}", eArgPoint, true, "", "1,2"},
        {"return 5", eArgPoint, true, "Function 'hook' must return a table (with x,y values)", "0,0"},
        {"return {x=1}", eArgRect, true, "Function 'hook' must return a table (with x,y,width,height values)",
         "0,0,0,0"},
        {"return 12", eArgString, true, "", "12"},
        {"return 'brnpath:a/b.png'", eArgPath, true, "", "a/b.png"},
        {"return true", eArgString, false, "Function 'hook' must return a string value", ""},
        {"return game", eArgObject, true, "", "(-1,-1)"},
        {"return {}", eArgObject, false, "Function 'hook' must return a brennac object", ""},
        {"return 1", eArgSprite, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Defines the global hook anew, so each case runs with its own body under the name the
        // messages expect.
        run(std::string("function hook() ") + c.body + " end");
        TArgument out;
        out.SetType(c.kind);
        std::vector<TArgument*> in, outs{&out};
        CapturedLog log;
        const int before = lua_gettop(L);
        EXPECT_EQ(LuaExecuteFunction("hook", in, outs), c.result);
        EXPECT_EQ(lua_gettop(L), before);
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        std::string value;
        switch (c.kind) {
        case eArgBool: value = out.GetBool() ? "true" : "false"; break;
        case eArgInt: value = std::to_string(out.GetInt()); break;
        // to_string gives six decimals, "2.500000"; the first three characters are enough here.
        case eArgFloat: value = std::to_string(out.GetFloat()).substr(0, 3); break;
        case eArgPoint: value = std::to_string(out.GetPoint().x) + "," + std::to_string(out.GetPoint().y); break;
        case eArgRect: {
            const wxRect r = out.GetRect();
            value = std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                    std::to_string(r.height);
            break;
        }
        case eArgString: value = out.GetString().mb_str(); break;
        case eArgPath: value = out.GetPath().mb_str(); break;
        case eArgObject:
            // Tells just whether the output refers to an object: without an id and a pointer the
            // text is empty, otherwise it is the fixed text of the game case.
            value = out.GetObject().IsEmpty() && !out.GetObject().GetObjectPointer() ? "" : "(-1,-1)";
            break;
        default: break;
        }
        // The switch builds no text for a sprite, so for that kind the result of the call is the
        // whole check.
        if (c.kind != eArgSprite) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// The position in the message counts outputs, not the function's results: nil is the first value
// returned, but filling starts from the last one, so it lands in b, the second output.
TEST_F(ScriptTest, ExecuteFunctionMessagesNameThePositionWithSeveralOutputs) {
    run("function two() return nil, 1 end");
    TArgument a, b;
    a.SetType(eArgInt);
    b.SetType(eArgBool);
    std::vector<TArgument*> in, out{&a, &b};
    CapturedLog log;
    EXPECT_FALSE(LuaExecuteFunction("two", in, out));
    // The output filled before the failure keeps its value.
    EXPECT_EQ(a.GetInt(), 1);
    EXPECT_TRUE(log.Contains("Function 'two' must return a boolean value as 2. return value")) << log.Text();
}

TEST_F(ScriptTest, ExecuteFunctionInputsAndFailures) {
    // Joins what the function received into one global string, so a single comparison covers all
    // seven inputs and their order. math.type shows that 3 arrives as an integer and 1.5 as a
    // float.
    run("function echo(b, i, f, p, s, o, l) seen = table.concat({tostring(b), math.type(i), math.type(f), p.x, s, "
        "o.tableId, #l}, ' ') return true end");
    TArgument b, i, f, p, s, o, l, result;
    b.Set(true);
    i.Set(3);
    f.Set(1.5);
    p.Set(wxPoint(4, 5));
    // The function gets the path without its "brnpath:" prefix, as x.png.
    s.SetPath(wxString("brnpath:x.png"));
    o.Set(game->GetGame());
    l.Set(std::vector<int>{1, 2, 3});
    result.SetType(eArgBool);
    std::vector<TArgument*> in{&b, &i, &f, &p, &s, &o, &l}, out{&result};
    EXPECT_TRUE(LuaExecuteFunction("echo", in, out));
    EXPECT_EQ(run("return seen"), "true integer float 4 x.png -1 3");

    // An unsupported input kind: nothing is called.
    run("called = false function mark() called = true end");
    TArgument sprite;
    sprite.Set(TSprite());
    std::vector<TArgument*> spriteIn{&sprite}, none;
    // Input kinds are checked with this height in mind: when the call is refused halfway, whatever
    // was already pushed must be gone again.
    const int before = lua_gettop(L);
    EXPECT_FALSE(LuaExecuteFunction("mark", spriteIn, none));
    EXPECT_EQ(run("return called"), "false");
    EXPECT_EQ(lua_gettop(L), before);

    CapturedLog log;
    EXPECT_FALSE(LuaExecuteFunction("noSuchFunction", none, none));
    EXPECT_TRUE(log.Contains("Failed to execute hook function 'noSuchFunction': ")) << log.Text();
    run("function fails() error('hook failed') end");
    // An event handler that raises an error is reported the same way: false, a log line and an
    // unchanged stack.
    EXPECT_FALSE(LuaExecuteEventHandler("fails", game->GetGame()));
    EXPECT_TRUE(log.Contains("hook failed")) << log.Text();
    EXPECT_EQ(lua_gettop(L), before);

    run("function byRef() return 'r' end");
    lua_getglobal(L, "byRef");
    // luaL_ref takes the function off the stack and gives the number by which the next call finds
    // it.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    TArgument r;
    r.SetType(eArgInt);
    std::vector<TArgument*> rout{&r};
    EXPECT_FALSE(LuaExecuteFunction(ref, none, rout));
    // A function called by reference has no name, so the message leaves it out. 'r' fails because
    // it does not read as a number, unlike the '7' accepted elsewhere.
    EXPECT_TRUE(log.Contains("Function must return a number value")) << log.Text();
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// The inner call works on the same stack while the outer chunk is still running, so it must not
// disturb the values below its own.
TEST_F(ScriptTest, EntryPointsNest) {
    // A hook that runs a chunk that runs a hook.
    run("function inner() return 3 end");
    // A lambda without captures converts to the plain function pointer Lua needs.
    // LuaExecuteFunction cleans up its own values, so the integer pushed afterwards is the single
    // result that the returned 1 announces.
    lua_CFunction runInner = [](lua_State*) -> int {
        TArgument out;
        out.SetType(eArgInt);
        std::vector<TArgument*> in, outs{&out};
        LuaExecuteFunction("inner", in, outs);
        lua_pushinteger(L, out.GetInt());
        return 1;
    };
    lua_register(L, "runInner", runInner);
    const int before = lua_gettop(L);
    EXPECT_TRUE(LuaDoString("nested = runInner()", "outer"));
    // Checked after the outermost call, so values left behind at either level would show here.
    EXPECT_EQ(lua_gettop(L), before);
    EXPECT_EQ(run("return nested"), "3");
}

}  // namespace
