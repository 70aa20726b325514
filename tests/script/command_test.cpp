// Argument parsing, the command entry points, the queue and the common
// commands getObject and getTime.
#include <memory>
#include <vector>

#include "base/clock.h"
#include "script/commoncommands.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// What the probe command saw on its last call.
std::string probeSeen;

// Gives the kind's number, a colon and the value, so the int 5 becomes "2:5". The expected strings
// in ParseCases contain these numbers, so renumbering TArgType changes them. Lists show only their
// size, and kinds without a case show no value.
std::string describe(const TArgument& a) {
    std::string s = std::to_string(a.GetType()) + ":";
    switch (a.GetType()) {
    case eArgBool: return s + (a.GetBool() ? "true" : "false");
    case eArgInt: return s + std::to_string(a.GetInt());
    case eArgFloat: return s + std::to_string(a.GetFloat());
    case eArgString: return s + a.GetString().mb_str();
    case eArgPoint: return s + std::to_string(a.GetPoint().x) + "," + std::to_string(a.GetPoint().y);
    case eArgFloatList: return s + std::to_string(a.GetFloatList().size());
    case eArgObject: {
        const TBrnObjRef o = a.GetObject();
        return s + (o.IsEmpty() ? std::string("empty") : IdStrStd(o.GetId()));
    }
    default: return s;
    }
}

// Records its positional arguments and the flag "reset" (looked up by long
// and by short name); gives no result.
class CmdProbe : public TCommand {
public:
    bool Do() override {
        probeSeen.clear();
        const TArgument* a = nullptr;
        // The loop ends at the first index GetArgument refuses. Each entry is followed by a space,
        // which is why the expected strings end in one.
        for (unsigned long i = 0; parser.GetArgument(i, &a); ++i)
            probeSeen += describe(*a) + " ";
        const TArgument* byLong = nullptr;
        const TArgument* byShort = nullptr;
        // Comparing the pointers proves that both names lead to the same stored argument, not to
        // two equal ones. Without the flag, or under a syntax that has no "reset", nothing is
        // added.
        if (parser.GetFlagArgument(wxString(L"reset"), &byLong) && parser.GetFlagArgument(wxString(L"r"), &byShort) &&
            byLong == byShort)
            probeSeen += "reset=" + describe(*byLong);
        return Redo();
    }
    bool Redo() override { return true; }
};

// The last parameter says whether an entry is mandatory: here the int is, while the string and the
// flag may be left out.
void probeSyntax(TArgSyntax& s) {
    s.AddArg(eArgInt, true);
    s.AddArg(eArgString, false);
    s.AddFlag(wxString(L"r"), wxString(L"reset"), eArgBool, false);
}
// The name passed here selects the syntax the arguments are parsed against, so it has to match the
// name used at registration. That lets CmdProbe serve several commands with different syntaxes.
int lua_CmdProbe(lua_State* state) { return CommandEntryPoint<CmdProbe>(state, "probe"); }

void variantSyntax(TArgSyntax& s) {
    s.AddArg(eArgVariant, true);
    s.AddFlag(wxString(L"m"), wxString(L"must"), eArgBool, true);
}
int lua_CmdVariant(lua_State* state) { return CommandEntryPoint<CmdProbe>(state, "variant"); }

void objectSyntax(TArgSyntax& s) { s.AddArg(eArgObject, true); }
int lua_CmdObject(lua_State* state) { return CommandEntryPoint<CmdProbe>(state, "object"); }

// An undoable command: step(n) records what happens to it.
std::vector<std::string> stepLog;
class CmdStep : public TCommand {
public:
    bool CanUndo() const override { return true; }
    bool Do() override {
        const TArgument* a = nullptr;
        // The number is kept in the command because Undo, Redo and CleanUp run later and take it
        // from there, not from the parser.
        if (parser.GetArgument(0, &a))
            number = a->GetInt();
        // Do ends in Redo, so a first run and a redo both log "do" with the number.
        return Redo();
    }
    bool Redo() override {
        stepLog.push_back("do" + std::to_string(number));
        return true;
    }
    bool Undo() override {
        stepLog.push_back("undo" + std::to_string(number));
        return true;
    }
    void CleanUp() override { stepLog.push_back("clean" + std::to_string(number)); }
    int number = 0;
};
void stepSyntax(TArgSyntax& s) { s.AddArg(eArgInt, true); }
int lua_CmdStep(lua_State* state) { return CommandEntryPoint<CmdStep>(state, "step"); }

class CommandTest : public ScriptTest {
protected:
    // The base fixture is set up first and torn down last, so the queue lives entirely within it.
    // stepLog is a global and would otherwise carry entries over from the test before.
    void SetUp() override {
        ScriptTest::SetUp();
        RegisterCommandClass("probe", lua_CmdProbe, probeSyntax);
        RegisterCommandClass("variant", lua_CmdVariant, variantSyntax);
        RegisterCommandClass("object", lua_CmdObject, objectSyntax);
        RegisterCommandClass("step", lua_CmdStep, stepSyntax);
        CommandQueue = new TCommandQueue;
        stepLog.clear();
    }
    void TearDown() override {
        delete CommandQueue;
        // The queue and the callback are globals; resetting them keeps the next test from reaching
        // a deleted queue or a counter that has gone out of scope.
        CommandQueue = nullptr;
        CommandCallback = nullptr;
        ScriptTest::TearDown();
    }
    // Hands over the log and leaves it empty, so each call returns just what happened since the
    // last one. A call whose result is dropped serves to discard earlier entries.
    std::vector<std::string> steps() {
        std::vector<std::string> out;
        out.swap(stepLog);
        return out;
    }
};

// Some rows show number handling: 2.5 has no integer form and gives 0, 3.0 gives 3, and
// 4294967301, which is 2^32 + 5, keeps its low 32 bits and gives 5. Trailing nils are ignored, but
// a nil before the flags counts as an argument of the wrong type. If a flag is given by both
// names, the long one wins. A variant takes a Lua number as a float, even 7.
TEST_F(CommandTest, ParseCases) {
    struct Case {
        const char* call;
        const char* seen;    // what the command saw; null when the call fails
        const char* logged;  // the parse message of a failing call
    } cases[] = {
        {"probe(5)", "2:5 ", nullptr},
        {"probe(5, nil, nil)", "2:5 ", nullptr},
        {"probe()", nullptr, "Command has too few arguments."},
        {"probe({flags=1, reset=true})", nullptr, "Command has too few arguments, flags found instead of Argument #1."},
        {"probe(5, 'a', {flags=1, r=true})", "2:5 6:a reset=1:true", nullptr},
        {"probe(5, 'a', {flags=1, reset=false, r=true})", "2:5 6:a reset=1:false", nullptr},
        {"probe(5, {flags=1})", "2:5 ", nullptr},
        {"probe(5, {flags=1}, 'a')", nullptr, "Flags must be last parameter."},
        {"probe(5, 'a', 'b')", nullptr, "Command has more arguments than defined in command syntax."},
        {"probe('5')", nullptr, "Wrong argument type for Argument #1 (expected int)"},
        {"probe(2.5)", "2:0 ", nullptr},
        {"probe(3.0)", "2:3 ", nullptr},
        {"probe(4294967301)", "2:5 ", nullptr},
        {"probe(5, nil, {flags=1})", nullptr, "Wrong argument type for Argument #2 (expected string)"},
        {"probe(5, 'a', {flags=1, reset=1})", nullptr, "Wrong argument type for Flag reset (expected bool)"},
        {"probe(5, 'a', {flags=1, reset=true}, nil)", "2:5 6:a reset=1:true", nullptr},
        {"probe(5, print)", nullptr, "Wrong argument type for Argument #2 (expected string)"},
        {"variant(true, {flags=1, m=true})", "1:true ", nullptr},
        {"variant(7, {flags=1, must=false})", "3:7.000000 ", nullptr},
        {"variant('s', {flags=1, m=true})", "6:s ", nullptr},
        {"variant({x=1, y=2}, {flags=1, m=true})", "4:1,2 ", nullptr},
        {"variant({}, {flags=1, m=true})", "0: ", nullptr},
        {"variant({1, 2}, {flags=1, m=true})", "12:2 ", nullptr},
        {"variant(true)", nullptr, "Mandatory flag must is missing."},
        {"variant(true, {flags=1})", nullptr, "Mandatory flag must is missing."},
        {"object('')", "9:empty ", nullptr},
        {"object('(6,1)')", "9:(6,1) ", nullptr},
        {"object(getObject('(6,2)'))", "9:(6,2) ", nullptr},
        {"object('Scenes[Room].Objects[NoSuchThing]')", nullptr,
         "Wrong argument type for Argument #1 (expected brnobject)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        CapturedLog log;
        probeSeen = "not called";
        const int top = lua_gettop(L);
        // The pcall turns a raised error into "false|message". The probe returns no value, so a
        // successful call is just "true".
        const std::string result = run(std::string("return pcall(function() return ") + c.call + " end)");
        // The stack must be level after failing calls as well as good ones.
        EXPECT_EQ(lua_gettop(L), top);
        if (c.seen) {
            EXPECT_EQ(result, "true");
            EXPECT_EQ(probeSeen, c.seen);
        } else {
            // The command name is the text before the first parenthesis, "probe" for "probe(5)".
            // The raised error carries only this name; the precise reason goes to the log.
            const std::string name = std::string(c.call).substr(0, std::string(c.call).find('('));
            EXPECT_EQ(result, "false|Invalid syntax for command " + name);
            // The marker set before the call is still there, so Do never ran: parsing fails before
            // the command starts.
            EXPECT_EQ(probeSeen, "not called");
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
    }
}

TEST_F(CommandTest, ForeignUserdataRaisesTheTypeErrorAndLeavesTheStateUsable) {
    // A bare block without a metatable, so nothing marks it as an object reference. It is refused
    // with Lua's own type error, not with the "Invalid syntax" message other wrong arguments get.
    lua_newuserdata(L, 8);
    lua_setglobal(L, "foreign");
    const std::string result = run("return pcall(object, foreign)");
    EXPECT_NE(result.find("false|bad argument #1"), std::string::npos) << result;
    EXPECT_NE(result.find("got userdata"), std::string::npos) << result;
    // Looking up the same object by tuple and by path after the error shows that commands still
    // parse and return results.
    EXPECT_EQ(run("return tostring(getObject('(6,1)'))"),
              run("return tostring(getObject('Scenes[Room].Objects[Lamp]'))"));
}

TEST_F(CommandTest, ATypeErrorNoOneTookIsNotReportedByTheNextCommand) {
    // A conversion outside any command leaves its type error behind.
    lua_newuserdata(L, 8);
    TArgument arg;
    // Here the conversion returns false instead of raising, and the type error stays pending. If
    // the next command took it over, the call below would report a bad argument although it was
    // given none.
    EXPECT_FALSE(ConvertArgumentFromLua(arg, eArgObject, lua_gettop(L)));
    lua_pop(L, 1);
    // The next command fails for its own reason, and says so.
    EXPECT_EQ(run("return pcall(object)"), "false|Invalid syntax for command object");
}

// The first resume yields true for the matching objects and false for the probe called without its
// argument. The second resume runs getTime, so commands also work after a yield and after a caught
// error on that stack.
TEST_F(CommandTest, CommandsWorkInsideCoroutines) {
    // Arguments come from, and results go to, the coroutine's own stack.
    EXPECT_EQ(run("local co = coroutine.wrap(function(a)\n"
                  "  local o = getObject(a)\n"
                  "  local ok = pcall(probe)\n"
                  "  coroutine.yield(o == getObject('(6,1)'), ok)\n"
                  "  return type(getTime())\n"
                  "end)\n"
                  "local same, ok = co('(6,1)')\n"
                  "return same, ok, co()"),
              "true|false|number");
    // The registry's main thread must still be L after commands ran on another thread. The lookup
    // pushes the thread, hence the pop before the stack is checked for being empty.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    EXPECT_EQ(lua_tothread(L, -1), L);
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(CommandTest, ResultsAndRegistration) {
    // No result gives no value at all; a result gives exactly one.
    EXPECT_EQ(run("return select('#', probe(1))"), "0");
    // select('#') counts values even when they are nil, so it tells "no result" from "a nil
    // result".
    EXPECT_EQ(run("return select('#', getTime())"), "1");
    // Result is shared by all commands and holds the last one's value, here the int from getTime.
    EXPECT_EQ(TCommand::Result.GetType(), eArgInt);

    CapturedLog log;
    // The refused syntax accepts a single int. Had it replaced the first one, the later call with
    // 'a' and a flag would fail.
    EXPECT_FALSE(RegisterCommandClass("probe", lua_CmdProbe, stepSyntax));
    EXPECT_TRUE(log.Contains("Command \"probe\" already defined.")) << log.Text();
    EXPECT_FALSE(RegisterCommand(wxString(L"none"), nullptr));
    // The first syntax stays: the string and the flag are still accepted.
    EXPECT_EQ(run("return pcall(probe, 1, 'a', {flags=1, r=true})"), "true");

    // A command whose name has no syntax yields nothing and raises nothing.
    lua_register(L, "unregistered", [](lua_State* s) { return CommandEntryPoint<CmdProbe>(s, "unregistered"); });
    EXPECT_EQ(run("return select('#', unregistered(1))"), "0");
    EXPECT_TRUE(log.Contains("No syntax defined for command unregistered")) << log.Text();
}

TEST_F(CommandTest, QueueDropsUndoneCommandsOnANewOne) {
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(run("step(" + std::to_string(i) + ")"), "");
    EXPECT_TRUE(CommandQueue->Undo());
    EXPECT_TRUE(CommandQueue->Undo());
    // current is the index of the last command still done: 2 after three steps, 0 after two undos,
    // and -1 when none is left.
    EXPECT_EQ(CommandQueue->current, 0);
    EXPECT_EQ(steps(), (std::vector<std::string>{"do1", "do2", "do3", "undo3", "undo2"}));
    run("step(4)");
    // The new command runs before the undone ones are dropped, and those are cleaned up from the
    // end backwards. Commands 1 and 4 remain, so the count is 2 and current is 1.
    EXPECT_EQ(steps(), (std::vector<std::string>{"do4", "clean3", "clean2"}));
    EXPECT_EQ(CommandQueue->commands.GetCount(), 2);
    EXPECT_EQ(CommandQueue->current, 1);

    EXPECT_TRUE(CommandQueue->DeleteCommand(0));
    EXPECT_FALSE(CommandQueue->DeleteCommand(5));
    // Removing an entry before the current one moves current down from 1 to 0, so it still points
    // at command 4. The refused index 5 changes nothing.
    EXPECT_EQ(CommandQueue->current, 0);
    EXPECT_EQ(steps(), (std::vector<std::string>{"clean1"}));
    CommandQueue->Clear();
    EXPECT_EQ(steps(), (std::vector<std::string>{"clean4"}));
    EXPECT_EQ(CommandQueue->current, -1);
}

TEST_F(CommandTest, GroupsUndoAndRedoTogether) {
    int callbacks = 0;
    // The callback captures nothing, so it reaches the local counter through this static pointer.
    // The callback must be cleared before the local goes out of scope.
    static int* counter = nullptr;
    counter = &callbacks;
    CommandCallback = [] { ++*counter; };
    const TArgument* result = nullptr;
    ASSERT_TRUE(ExecuteCommand(wxString(L"step(1)"), &result, TCommand::eOpensGroup, wxString(L"first")));
    // The caller gets a pointer to the shared Result, not a copy, so a later command can overwrite
    // what it points to.
    EXPECT_EQ(result, &TCommand::Result);
    ASSERT_TRUE(ExecuteCommand(wxString(L"step(2)"), nullptr, TCommand::eNoGroup, wxString(L"second")));
    ASSERT_TRUE(ExecuteCommand(wxString(L"step(3)"), nullptr, TCommand::eNoGroup, wxString(L"third")));
    // While a group is open this returns its opener; closing marks the last command as the closer,
    // and from then on it returns null.
    EXPECT_EQ(CommandQueue->GetFirstCmdOfGroup(), CommandQueue->commands.Item(0));
    CloseOpenedCmdGroup();
    EXPECT_EQ(CommandQueue->commands.Item(0)->marker, TCommand::eOpensGroup);
    EXPECT_EQ(CommandQueue->commands.Item(2)->marker, TCommand::eClosesGroup);
    EXPECT_EQ(CommandQueue->GetFirstCmdOfGroup(), nullptr);
    EXPECT_EQ(CommandQueue->GetAsString(1), wxString(L"step(2)"));
    EXPECT_EQ(CommandQueue->commands.Item(2)->description, wxString(L"third"));
    // Discards the three "do" entries so the next check sees only the undo.
    steps();
    // A single Undo walks back from the closer to the opener, taking current from 2 to -1. Redo
    // runs the same span forwards, in the original order.
    EXPECT_TRUE(CommandQueue->Undo());
    EXPECT_EQ(steps(), (std::vector<std::string>{"undo3", "undo2", "undo1"}));
    EXPECT_EQ(CommandQueue->current, -1);
    EXPECT_TRUE(CommandQueue->Redo());
    EXPECT_EQ(steps(), (std::vector<std::string>{"do1", "do2", "do3"}));
    EXPECT_EQ(CommandQueue->current, 2);
    // Three executed commands, one Undo and one Redo make five: the callback runs once for a whole
    // group, not once for each command in it.
    EXPECT_EQ(callbacks, 5);

    // A group of one is no group.
    ExecuteCommand(wxString(L"step(4)"), nullptr, TCommand::eOpensGroup, wxString());
    // Opener and closer would be the same command here, so closing resets its marker to eNoGroup.
    // It sits at index 3, behind the three redone ones.
    CloseOpenedCmdGroup();
    EXPECT_EQ(CommandQueue->commands.Item(3)->marker, TCommand::eNoGroup);

    // An unpaired closing marker stops at the queue's start.
    CommandQueue->Clear();
    run("step(5)");
    run("step(6)");
    // The marker is set by hand to get a closer that has no opener. Undo must then stop after
    // command 5 and not step below index 0.
    CommandQueue->commands.Item(1)->marker = TCommand::eClosesGroup;
    steps();
    EXPECT_TRUE(CommandQueue->Undo());
    EXPECT_EQ(steps(), (std::vector<std::string>{"undo6", "undo5"}));
    // The mirrored case: an opener without a closer makes Redo run on to the last command in the
    // queue.
    CommandQueue->commands.Item(0)->marker = TCommand::eOpensGroup;
    CommandQueue->commands.Item(1)->marker = TCommand::eNoGroup;
    EXPECT_TRUE(CommandQueue->Redo());
    EXPECT_EQ(steps(), (std::vector<std::string>{"do5", "do6"}));
    CommandCallback = nullptr;
}

TEST_F(CommandTest, EmptyQueueAndFailingText) {
    // The queue is new and already empty, so Clear has to cope with having nothing to clean up.
    CommandQueue->Clear();
    int callbacks = 0;
    static int* counter = nullptr;
    counter = &callbacks;
    CommandCallback = [] { ++*counter; };
    CapturedLog log;
    EXPECT_FALSE(CommandQueue->Undo());
    EXPECT_FALSE(CommandQueue->Redo());
    EXPECT_TRUE(log.Contains("No command to undo in queue.")) << log.Text();
    EXPECT_TRUE(log.Contains("No command to redo in queue.")) << log.Text();
    // An Undo or Redo that finds nothing to do leaves the callback uncalled.
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(CommandQueue->GetAsString(0), wxString(L"NA"));
    EXPECT_TRUE(log.Contains("Command-queue index out of bounds"));
    // With no commands and no open group, closing must simply return.
    CloseOpenedCmdGroup();

    const int top = lua_gettop(L);
    // The text does not compile as Lua. The call returns false, logs the text and levels the
    // stack, yet the callback still runs: unlike an empty Undo, a failed execution is announced.
    EXPECT_FALSE(ExecuteCommand(wxString(L"step(("), nullptr, TCommand::eNoGroup, wxString()));
    EXPECT_TRUE(log.Contains("Command string: step((")) << log.Text();
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(callbacks, 1);
    // getTime takes only flags, so the 1 is one argument too many. The error raised inside Lua
    // comes back as false.
    EXPECT_FALSE(ExecuteCommand(wxString(L"getTime(1)"), nullptr, TCommand::eNoGroup, wxString()));
    EXPECT_TRUE(log.Contains("Invalid syntax for command getTime")) << log.Text();
    // Any Lua text may be run, not just a command. Its three results are taken off the stack
    // again, and nothing enters the queue.
    EXPECT_TRUE(ExecuteCommand(wxString(L"return 1, 2, 3"), nullptr, TCommand::eNoGroup, wxString()));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(CommandQueue->commands.GetCount(), 0);
}

TEST_F(CommandTest, GetObject) {
    CapturedLog log;
    EXPECT_EQ(run("return getObject('Scenes[Room].Objects[Lamp]') == getObject('(6,1)')"), "true");
    // The tuple is built from the scene's own table and nr, so the test does not depend on fixed
    // numbers for Room.
    EXPECT_EQ(run("return getObject('Scenes[Room]') == getObject('(" + std::to_string(scene("Room").GetId().table) +
                  "," + std::to_string(scene("Room").GetId().nr) + ")')"),
              "true");
    EXPECT_EQ(log.Text(), "");
    // A failed lookup is not an error: it returns emptyObject and logs a warning naming the
    // missing part.
    EXPECT_EQ(run("return getObject('Scenes[Room].Objects[Nothing]') == emptyObject"), "true");
    EXPECT_TRUE(log.Contains("Nothing")) << log.Text();
    // A second capture keeps the earlier warning out of this check. Passing false silences the
    // warning, and an empty path logs none even without it.
    CapturedLog quiet;
    EXPECT_EQ(
        run("return getObject('Scenes[Room].Objects[Nothing]', false) == emptyObject, getObject('') == emptyObject"),
        "true|true");
    EXPECT_EQ(quiet.Text(), "");
    EXPECT_EQ(run("return pcall(getObject)"), "false|Invalid syntax for command getObject");
    // Lua would turn the number 3 into a string, but the parser goes by the actual type and
    // refuses it.
    EXPECT_EQ(run("return pcall(getObject, 3)"), "false|Invalid syntax for command getObject");
}

int64_t fakeNow = 0;
int64_t fakeTicks() { return fakeNow; }

TEST_F(CommandTest, GetTime) {
    // The previous source is put back at the end, so later tests do not read the fake clock.
    TTickSource old = brnSetTickSource(fakeTicks);
    fakeNow = 1000;
    // The stopwatch may have started in an earlier test: reset it first.
    run("getTime({flags=1, reset=true})");
    fakeNow = 1250;
    EXPECT_EQ(run("return getTime()"), "250");
    fakeNow = 1300;
    // A reset returns the time up to now and only then restarts: 1300 - 1000 gives 300, and
    // counting goes on from 1300.
    EXPECT_EQ(run("return getTime({flags=1, reset=true})"), "300");
    fakeNow = 1310;
    // reset=false only reads, so the next call at the same tick gives 10 again. That call resets
    // through the short name and moves the start to 1310, which makes the reading at 1315 a 5.
    EXPECT_EQ(run("return getTime({flags=1, reset=false})"), "10");
    EXPECT_EQ(run("return getTime({flags=1, r=true})"), "10");
    fakeNow = 1315;
    EXPECT_EQ(run("return getTime()"), "5");
    // Past 2^31 - 1 milliseconds the 32-bit result wraps.
    fakeNow = 1310 + 2147483648LL;
    // The start is still 1310, so 2^31 ticks have passed, one more than a 32-bit int can hold, and
    // the value turns into the smallest negative one.
    EXPECT_EQ(run("return getTime()"), "-2147483648");
    EXPECT_EQ(run("return pcall(getTime, 1)"), "false|Invalid syntax for command getTime");
    brnSetTickSource(old);
}

TEST_F(CommandTest, DocumentationLines) {
    TArgSyntax* getObject = nullptr;
    TArgSyntax* getTime = nullptr;
    // Asserted rather than expected, because the pointers filled in here are used right below.
    ASSERT_TRUE(RegisteredCommands.get("getObject", &getObject));
    ASSERT_TRUE(RegisteredCommands.get("getTime", &getTime));
    // Optional arguments appear in square brackets, and flags appear as a table that starts with
    // flags=1, the same form a script has to write.
    EXPECT_EQ(getObject->LuaSyntaxText(wxString(L"getObject")).mb_str(),
              "<pre class=\"command-syntax\">getObject(path_or_tuple [, logWarning])</pre>\n");
    EXPECT_EQ(getTime->LuaSyntaxText(wxString(L"getTime")).mb_str(),
              "<pre class=\"command-syntax\">getTime({flags=1, \n    reset = true|false})</pre>\n");
    EXPECT_EQ(getTime->Brief().mb_str().back(), ' ');
    EXPECT_EQ(getObject->Examples().GetCount(), 2);
    EXPECT_EQ(getTime->ReturnDocs().Item(0).name, wxString(L"time"));
}

}  // namespace
