// Savegames: the slots and their files, the handler text, the Lua globals,
// the order in which game control saves and restores its neighbours, and
// loading and saving with damaged, hostile and unwritable savegames.
#include <lua.hpp>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/gamebuilder.h"
#include "files/gamepacker.h"
#include "player/control/gameControlLists.h"
#include "player/savegame/savegameManaged.h"
#include "player/savestate/scriptingutils.h"
#include "player/texts/gameText.h"
#include "testutil/capturedlog.h"
#include "testutil/luachunk.h"
#include "testutil/scriptvariable.h"

using namespace controltest;

namespace {

// ---- slots

TEST(SavegameSlots, FileNamesCarryTheKindAndAtLeastTwoDigits) {
    // The path is shared by all TMSavegame objects, so this test sets it back before it ends;
    // otherwise a later test would look for its slots in /saves.
    TMSavegame::SetSaveGamePath(L"/saves");
    // Numbers below ten get a zero put in front, whatever their text is: 5 gives "05", 100 stays
    // as it is, and -1 gives "0-1" because the zero goes before the sign. A printf with %02d would
    // give "-1" here, so it is no drop-in replacement for this padding.
    struct Case {
        bool bookmark;
        int number;
        const char* name;
    } cases[] = {
        {false, 0, "/saves/savegame00.dat"},   {false, 5, "/saves/savegame05.dat"},
        {false, 12, "/saves/savegame12.dat"},  {false, 100, "/saves/savegame100.dat"},
        {false, -1, "/saves/savegame0-1.dat"}, {true, 3, "/saves/bookmark03.dat"},
    };
    for (const Case& c : cases) {
        TMSavegame slot(c.bookmark, c.number, 0, 0, nullptr);
        EXPECT_EQ(std::string(slot.GetFileName().GetFullPath().mb_str()), c.name) << c.number;
    }
    TMSavegame::SetSaveGamePath(wxString());
}

TEST(SavegameSlots, TheListingTakesNumbersOfSavegamesOnly) {
    brntest::TempDir dir("brn_slots");
    TMSavegame::SetSaveGamePath(wxString(dir / "missing"));
    // The 9 is a leftover that must vanish: the listing empties its output even when the folder
    // does not exist and it returns false.
    std::vector<int> numbers{9};
    EXPECT_FALSE(TMSavegame::GetExistingSaveGames(numbers));
    EXPECT_TRUE(numbers.empty());
    EXPECT_FALSE(TMSavegame::SavegameExists());

    TMSavegame::SetSaveGamePath(wxString(dir.path()));
    // A single digit is accepted too, although the engine writes at least two. By name
    // "bookmark05" sorts before "bookmark1", so the expected 1, 5 also shows that the list is
    // ordered by number.
    for (const char* f : {"bookmark05.dat", "bookmark1.dat"})
        brntest::writeBytes(dir / f, "x");
    EXPECT_FALSE(TMSavegame::SavegameExists()) << "bookmarks do not count";
    EXPECT_TRUE(TMSavegame::GetExistingBookmarks(numbers));
    EXPECT_EQ(numbers, (std::vector<int>{1, 5}));
    // Two of these count, 7 and 03. The others lack a number ("savegame.dat", "savegameAB.dat"),
    // an extension ("savegame11") or the prefix ("other.dat").
    for (const char* f :
         {"savegame.dat", "savegameAB.dat", "savegame7.dat", "savegame03.dat", "savegame11", "other.dat"})
        brntest::writeBytes(dir / f, "x");
    // The expected list contains 12, so neither another extension nor being a folder keeps a name
    // out of the listing. The 1 and 5 left in the vector by the bookmark listing must be gone as
    // well.
    std::filesystem::create_directories(dir / "savegame12.dir");
    EXPECT_TRUE(TMSavegame::GetExistingSaveGames(numbers));
    EXPECT_EQ(numbers, (std::vector<int>{3, 7, 12}));
    EXPECT_TRUE(TMSavegame::SavegameExists());
    TMSavegame::SetSaveGamePath(wxString());
}

TEST(SavegameSlots, TheCaptionIsTheSceneNameWithDateAndTime) {
    // Takes calendar values and turns them into what std::tm holds, where months count from 0 and
    // years from 1900: March 2024 becomes tm_mon 2 and tm_year 124.
    auto at = [](int day, int month, int year, int hour, int minute) {
        std::tm t{};
        t.tm_mday = day;
        t.tm_mon = month - 1;
        t.tm_year = year - 1900;
        t.tm_hour = hour;
        t.tm_min = minute;
        return t;
    };
    // Day, month and hour are written without padding, the minute with two digits: five past nine
    // on 7 March gives "7.3.2024, 9:05h", and ten past midnight gives "0:10h".
    struct Case {
        std::tm time;
        const char* caption;
    } cases[] = {
        {at(7, 3, 2024, 9, 5), "Kitchen 7.3.2024, 9:05h"},
        {at(31, 12, 1999, 23, 59), "Kitchen 31.12.1999, 23:59h"},
        {at(1, 1, 2030, 0, 10), "Kitchen 1.1.2030, 0:10h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(TMSavegame::MakeSaveGameName(L"Kitchen", &c.time).mb_str()), c.caption);
    // Without a time the caption is the bare scene name, with no trailing space or comma.
    EXPECT_EQ(std::string(TMSavegame::MakeSaveGameName(L"Kitchen", nullptr).mb_str()), "Kitchen");
}

TEST(SavegameSlots, TheCaptionAlignsLeftRightOrCentredOverTheSlot) {
    // Alignment 0 gives no offset, 1 the full width, and each other value tried, 7 and -1
    // included, half of it. The half is an integer division, so a width of 201 gives 100.
    struct Case {
        int alignment, width, offset;
    } cases[] = {{0, 200, 0}, {1, 200, 200}, {2, 200, 100}, {2, 201, 100}, {7, 200, 100}, {-1, 200, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(TMSavegame::CaptionOffset(c.alignment, c.width), c.offset) << c.alignment;
}

// ---- a loaded game with savegames in the scratch folder

std::time_t fixedClock() {
    std::tm t{};
    t.tm_mday = 7;
    t.tm_mon = 2;
    t.tm_year = 124;
    t.tm_hour = 9;
    t.tm_min = 5;
    // With -1 the C library works out itself whether daylight saving applies on that day. A fixed
    // 0 or 1 could shift the hour in some time zones, and the caption expected in the bookmark
    // test would no longer read 9:05.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

Project SaveProject() {
    // Adds to the hero project an interface "Bar", linked to the game, and an object "Lamp" in
    // table 6. The tests reach the lamp as Object(6, 0), or as "(6,0)" in texts and scripts, and
    // see "Bar" in the recorded calls of a load.
    Project p = HeroProject();
    p.game += links("GameInterfaces", {0}, 1);
    p.tables += "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\"/></Interfaces>\n"
                "<Objects tableId=\"6\"><Object id=\"0\" name=\"Lamp\"/></Objects>\n";
    return p;
}

// Fixture for tests on a running game with Lua. Slots go to "saves" in the scratch folder and the
// time stands still, so file names and captions can be compared with fixed texts. LoadGame has to
// succeed before the other helpers are used, as they work on the loaded game and its Lua state.
class SavegameTest : public LuaControlTest {
protected:
    void SetUp() override {
        LuaControlTest::SetUp();
        TMSavegame::SetSaveGamePath(wxString(dir / "saves"));
        TMSavegame::SetClock(&fixedClock);
    }
    void TearDown() override {
        // Path and clock are set on the class TMSavegame and not on an object, so they would
        // outlive this test if they were not put back.
        TMSavegame::SetSaveGamePath(wxString());
        TMSavegame::SetClock(nullptr);
        LuaControlTest::TearDown();
    }
    // Besides loading, this registers a script handler that appends the name of each engine event
    // to the Lua table events. Tests read events[#events] to learn how the latest load ended.
    bool LoadGame(const Project& p = SaveProject()) {
        if (!LoadWithLua(p))
            return false;
        return Run("events = {}\nfunction onEngine(name, arg) events[#events + 1] = name end\n"
                   "registerEventHandler('engineEvent', 'onEngine')");
    }
    // Global functions of those names, as a game's scripts define handlers.
    bool DefineHandlers(const std::string& names) {
        // The names are separated by white space, and each becomes an empty Lua function in _G. A
        // test needs this before it loads a handler text, because the loader drops names that
        // belong to no global function.
        return Run("for name in ('" + names + "'):gmatch('%S+') do _G[name] = function() end end");
    }
    std::string HandlerText() {
        return std::string(control->GetGameObject().GetStr(TTGame::GameRegisteredEventHandlers).mb_str());
    }
    // Puts a text where SaveEventHandlers leaves its own, so a test can hand LoadEventHandlers any
    // content, including texts that saving would not write.
    void SetHandlerText(const std::string& text) {
        control->GetGameObject().SetValue(TTGame::GameRegisteredEventHandlers, wxString(text), eSendNever);
    }
};

// ---- the handler text

TEST_F(SavegameTest, TheHandlerTextListsEverySectionInItsOrder) {
    ASSERT_TRUE(LoadGame());
    control->mainLoopHandlers = {"m1", "m2"};
    control->mouseEventHandlers.clear();
    // The messages follow the name in the text, each after a bar, so this handler is written as
    // "mouse|4|9". The engineEvent section of the expected text comes from the onEngine handler
    // that LoadGame registered.
    control->RegisterMouseEventHandler(L"mouse", {4, 9});
    control->RegisterKeyboardEventHandler(L"keys");
    control->actionAreaHandlers = {"area"};
    control->animStartedHandler = L"as";
    control->animStoppedHandler = wxString();
    TGText::RegisterEventHandlerTextStarted(L"ts");
    TGText::RegisterEventHandlerTextStopped(L"tt");
    const TBrnObjRef lamp = Object(6, 0);
    // Written as object, property, first start and end, duration, easing, elapsed time, second
    // start and end. The elapsed time is 0 as no update has run, and 2.123456789 is cut to six
    // significant digits, 2.12346.
    control->StartTween(TBrnObjTween(Tween(1, 2.123456789, 1000, Easing::SineInOut, false, false),
                                     Tween(3, 4, 1000, Easing::SineInOut, false, false), lamp, 339));
    // The fifth argument makes this tween loop, and the expected text has no entry for it: the
    // only property number after objtweens is 339.
    control->StartTween(TBrnObjTween(Tween(0, 1, 1000, Easing::LinearIn, true, false),
                                     Tween(0, 1, 1000, Easing::LinearIn, true, false), lamp, 222));
    control->SaveEventHandlers();
    EXPECT_EQ(HandlerText(), "mainLoop:m1,m2;mouseEvent:mouse|4|9;keyEvent:keys;engineEvent:onEngine;actionArea:area;"
                             "animationStarted:as;animationStopped:;textStarted:ts;textStopped:tt;"
                             "objtweens:(6,0)#339#1#2.12346#1000#32#0#3#4|");
    // These two names are kept by the class TGText, outside the control, so they are cleared here
    // to keep "ts" and "tt" out of later tests.
    TGText::RegisterEventHandlerTextStarted(wxString());
    TGText::RegisterEventHandlerTextStopped(wxString());
}

TEST_F(SavegameTest, TheHandlerTextReadsBackAndReplacesOnlyTheSectionsItNames) {
    ASSERT_TRUE(LoadGame());
    // Each case lists what the four registries hold after the load. A section takes effect only if
    // it has a value, and then replaces its whole registry. In the first case "n|x" becomes
    // message 0, because x is no number, and in the third "lonely" is dropped because no message
    // follows it.
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> mainLoop;
        std::vector<std::string> engine;
        std::vector<std::pair<std::string, std::vector<int>>> mouse;
        std::vector<std::string> keys;
    } cases[] = {
        {"all sections",
         "mainLoop:a,b;mouseEvent:m|1|2,n|x;keyEvent:k;engineEvent:e",
         {"a", "b"},
         {"e"},
         {{"m", {1, 2}}, {"n", {0}}},
         {"k"}},
        {"an empty value leaves the registry", "mainLoop:;engineEvent:", {"old"}, {"oldE"}, {{"oldM", {3}}}, {"oldK"}},
        {"a name only mouse entry is dropped", "mouseEvent:lonely,m|7", {"old"}, {"oldE"}, {{"m", {7}}}, {"oldK"}},
        {"a colon in a name drops its section", "mainLoop:a:b;keyEvent:k2", {"old"}, {"oldE"}, {{"oldM", {3}}}, {"k2"}},
        {"an unknown key is ignored", "other:x;;mainLoop:z", {"z"}, {"oldE"}, {{"oldM", {3}}}, {"oldK"}},
        {"empty names are no handlers", "mainLoop:a,,b,;engineEvent:,e", {"a", "b"}, {"e"}, {{"oldM", {3}}}, {"oldK"}},
        {"no text restores nothing", "", {"old"}, {"oldE"}, {{"oldM", {3}}}, {"oldK"}},
        // Only plain names of global functions the scripts defined: a field
        // path, a table, a missing name or a number does not select one.
        {"names of no global function are dropped",
         "mainLoop:a,os.exit,string,missing;mouseEvent:m|1,io.write|2;keyEvent:1k,k;engineEvent:e,load(x)",
         {"a"},
         {"e"},
         {{"m", {1}}},
         {"k"}},
    };
    // The running names old, oldE, oldM and oldK are left undefined on purpose. They still survive
    // where their section is absent or empty, so the check for a global function applies to names
    // from the text and not to those already registered.
    ASSERT_TRUE(DefineHandlers("a b m n k k2 e z"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control->mainLoopHandlers = {"old"};
        control->engineEventHandlers = {"oldE"};
        control->mouseEventHandlers.clear();
        control->RegisterMouseEventHandler(L"oldM", {3});
        control->keyboardEventHandlers.clear();
        control->RegisterKeyboardEventHandler(L"oldK");
        // Loading the same text twice must give the same lists. If a load appended instead of
        // replacing, the first case would end with a, b, a, b.
        for (int twice = 0; twice < 2; ++twice) {
            SetHandlerText(c.text);
            control->LoadEventHandlers();
        }
        EXPECT_EQ(control->mainLoopHandlers, c.mainLoop);
        EXPECT_EQ(control->engineEventHandlers, c.engine);
        ASSERT_EQ(control->mouseEventHandlers.size(), c.mouse.size());
        for (size_t i = 0; i < c.mouse.size(); ++i) {
            EXPECT_EQ(std::string(control->mouseEventHandlers[i].name.mb_str()), c.mouse[i].first);
            // A mouse handler keeps its name twice, as wxString and as a plain string. Both have
            // to be set on restoring, or the two would name different functions.
            EXPECT_EQ(control->mouseEventHandlers[i].utf8, c.mouse[i].first);
            EXPECT_EQ(control->mouseEventHandlers[i].messages, c.mouse[i].second);
        }
        ASSERT_EQ(control->keyboardEventHandlers.size(), c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(control->keyboardEventHandlers[i].utf8, c.keys[i]);
    }
}

TEST_F(SavegameTest, NamesWithSeparatorsAreLeftOutSoEverySectionReadsBack) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(DefineHandlers("good e stop"));
    // Only "good" can be written. Each other name is empty or contains a character the text uses
    // itself: a semicolon ends a section, a colon ends its key, a comma parts names and a bar
    // parts a name from its messages. Written out, "bad;name" would break the section in two.
    control->mainLoopHandlers = {"good", "", "bad;name", "also:bad", "comma,bad", "bar|bad"};
    control->engineEventHandlers = {"e"};
    control->animStartedHandler = L"x:y";
    control->animStoppedHandler = L"stop";
    CapturedLog log;
    control->SaveEventHandlers();
    EXPECT_NE(log.Text().find("is not saved"), std::string::npos);
    // Calling rfind with position 0 tests for a prefix: the main loop section must hold "good" and
    // nothing else before the next section starts.
    EXPECT_EQ(HandlerText().rfind("mainLoop:good;mouseEvent:", 0), 0u) << HandlerText();
    // The registries are emptied and the animation names changed, so what is found after the load
    // can only come from the text, apart from "running", which has to stay.
    control->mainLoopHandlers.clear();
    control->engineEventHandlers.clear();
    control->animStartedHandler = L"running";
    control->animStoppedHandler = wxString();
    control->LoadEventHandlers();
    EXPECT_EQ(control->mainLoopHandlers, std::vector<std::string>{"good"});
    EXPECT_EQ(control->engineEventHandlers, std::vector<std::string>{"e"});
    // Its section was written empty, so the running name stays.
    EXPECT_EQ(control->animStartedHandler, wxString(L"running"));
    EXPECT_EQ(control->animStoppedHandler, wxString(L"stop"));
}

TEST_F(SavegameTest, RestoredAnimationHandlersReachTheRunningAnimations) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(DefineHandlers("begun ended"));
    SetHandlerText("animationStarted:begun;animationStopped:ended");
    // Forgets the calls made so far, so the list compared below holds only what this load told the
    // animations.
    recorder.calls.clear();
    control->LoadEventHandlers();
    EXPECT_EQ(Calls("anim"), (std::vector<std::string>{"animStarted begun", "animStopped ended"}));
    EXPECT_EQ(control->animStartedHandler, wxString(L"begun"));
    // A name of no function leaves the running handler.
    SetHandlerText("animationStarted:gone;textStarted:print.x");
    recorder.calls.clear();
    CapturedLog log;
    control->LoadEventHandlers();
    EXPECT_TRUE(Calls("anim").empty());
    EXPECT_EQ(control->animStartedHandler, wxString(L"begun"));
    EXPECT_NE(log.Text().find("event handler 'gone' is not restored"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("event handler 'print.x' is not restored"), std::string::npos) << log.Text();
}

// Every section with the names a stranger would like called: Lua's library
// functions, the engine's binding and its Lua message handler, a library's
// function under a name of the game's, names that only look like functions,
// and one function the game's scripts defined.
TEST_F(SavegameTest, RestoredHandlerNamesSelectOnlyTheGamesOwnFunctionsInEverySection) {
    ASSERT_TRUE(LoadGame());
    // bind, alias and luaAlias are globals the game made, yet their values belong to a library or
    // the engine. They must be refused like print itself, so the check has to look at the function
    // behind a name; comparing names would let them pass.
    ASSERT_TRUE(Run("function mine() end\nbind = require('socket').bind\nalias = print\nluaAlias = debugfunc"));
    const char* kLibrary = "it names a function of the engine or a Lua library.";
    const char* kNone = "it names no global function.";
    // The two warnings part names that reach a foreign function from names that reach no function
    // at all. "os.execute" and "_G.dofile" fall in the second group, since a name is looked up as
    // one key of the globals table and its dot leads nowhere. "string" exists but is a table.
    struct Name {
        const char* name;
        const char* warning;  // none: the name is restored
    } names[] = {
        {"require", kLibrary},   {"dofile", kLibrary}, {"load", kLibrary},
        {"loadfile", kLibrary},  {"error", kLibrary},  {"print", kLibrary},
        {"os.execute", kNone},   {"_G.dofile", kNone}, {"registerEventHandler", kLibrary},
        {"debugfunc", kLibrary}, {"bind", kLibrary},   {"alias", kLibrary},
        {"luaAlias", kLibrary},  {"string", kNone},    {"mine", nullptr},
    };
    const bool kList = true;
    // The flag tells what a refused name leaves behind. A list section is replaced even if no name
    // of it is accepted, so it ends empty; a section with one name keeps the running handler.
    const std::pair<const char*, bool> sections[] = {
        {"mainLoop", kList},          {"mouseEvent", kList},   {"keyEvent", kList},
        {"engineEvent", kList},       {"actionArea", kList},   {"animationStarted", !kList},
        {"animationStopped", !kList}, {"textStarted", !kList}, {"textStopped", !kList},
    };
    // Reads the registry behind a section as plain strings. The sections with one name also come
    // back as a list, of one entry, so a single comparison serves all nine.
    auto registered = [&](const std::string& section) {
        std::vector<std::string> out;
        auto add = [&](const wxString& n) { out.push_back(std::string(n.mb_str())); };
        if (section == "mainLoop")
            out = control->mainLoopHandlers;
        else if (section == "engineEvent")
            out = control->engineEventHandlers;
        else if (section == "actionArea")
            out = control->actionAreaHandlers;
        else if (section == "mouseEvent")
            for (const auto& m : control->mouseEventHandlers)
                add(m.name);
        else if (section == "keyEvent")
            for (const auto& k : control->keyboardEventHandlers)
                add(k.name);
        else if (section == "animationStarted")
            add(control->animStartedHandler);
        else if (section == "animationStopped")
            add(control->animStoppedHandler);
        else if (section == "textStarted")
            add(TGText::GetEventHandlerTextStarted());
        else
            add(TGText::GetEventHandlerTextStopped());
        return out;
    };
    // Nine sections times fifteen names give 135 rounds. Each starts from the same state with
    // "before" registered everywhere, so no round depends on the one ahead of it.
    for (const auto& [section, list] : sections)
        for (const Name& n : names) {
            SCOPED_TRACE(std::string(section) + " " + n.name);
            control->mainLoopHandlers = control->engineEventHandlers = control->actionAreaHandlers = {"before"};
            control->mouseEventHandlers.clear();
            control->RegisterMouseEventHandler(L"before", {1});
            control->keyboardEventHandlers.clear();
            control->RegisterKeyboardEventHandler(L"before");
            control->animStartedHandler = control->animStoppedHandler = L"before";
            TGText::RegisterEventHandlerTextStarted(L"before");
            TGText::RegisterEventHandlerTextStopped(L"before");
            // A mouse entry needs a message number. Without "|1" it would be dropped for that
            // reason, and the check of the name would not be put to the test.
            SetHandlerText(std::string(section) + ":" + n.name + (std::string(section) == "mouseEvent" ? "|1" : ""));
            CapturedLog log;
            control->LoadEventHandlers();
            // Stays empty for a refused name in a list section. An accepted name stands alone in
            // any section, which also shows that "before" was replaced.
            std::vector<std::string> expected;
            if (!n.warning)
                expected = {n.name};
            else if (!list)
                expected = {"before"};
            EXPECT_EQ(registered(section), expected);
            const std::string warning = std::string("The savegame's event handler '") + n.name +
                                        "' is not restored: " + (n.warning ? n.warning : "");
            // A refused name must be reported exactly once, with its reason. For an accepted name
            // the search is for the general phrase, so that a warning about anything else would
            // fail the round too.
            EXPECT_EQ(CountIn(log.Text(), n.warning ? warning : "is not restored"), n.warning ? 1u : 0u) << log.Text();
        }
    TGText::RegisterEventHandlerTextStarted(wxString());
    TGText::RegisterEventHandlerTextStopped(wxString());
}

TEST_F(SavegameTest, ObjectTweensComeBackAtTheirElapsedTimeAndBadOnesAreSkipped) {
    ASSERT_TRUE(LoadGame());
    // A complete entry has nine fields; the second case has eight. Easing 99 does not cost the
    // entry its place, while an infinite or NaN value does. The cases run on one control, so the 0
    // after the first case also shows that an objtweens section with no usable entry removes the
    // running tweens.
    struct Case {
        const char* what;
        const char* entries;
        size_t count;
    } cases[] = {
        {"one tween", "(6,0)#339#0#100#1000#17#250#10#20|", 1},
        {"too few fields", "(6,0)#339#0#100#1000#17#250#10|", 0},
        {"not finite", "(6,0)#339#0#inf#1000#17#250#10#20|(6,0)#222#nan#1#1#1#1#1#1|", 0},
        {"easing out of range", "(6,0)#339#0#100#1000#99#0#0#0|", 1},
        {"unknown object: logged and dropped", "(6,77)#339#0#100#1000#1#0#0#0|", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetHandlerText(std::string("objtweens:") + c.entries);
        control->LoadEventHandlers();
        EXPECT_EQ(control->GetTweenCount(), c.count);
    }
    // The restored tween resumes a quarter through: the next 250 ms take it
    // to the middle of its linear way.
    SetHandlerText("objtweens:(6,0)#339#0#100#1000#17#250#10#20|");
    control->LoadEventHandlers();
    // The fields give x from 0 to 100, y from 10 to 20, a duration of 1000 and 250 already
    // elapsed. The step from 1000 to 1250 adds another 250, which makes 500 of 1000: x is 50 and y
    // is 10 + 10 / 2 = 15.
    control->UpdateAt(1000);
    control->UpdateAt(1250);
    const wxPoint p = Object(6, 0).GetPoint(339);
    EXPECT_NEAR(p.x, 50, 1);
    EXPECT_NEAR(p.y, 15, 1);
    // Looping tweens are not saved, so loading the saved text drops them.
    control->StartTween(TBrnObjTween(Tween(0, 1, 1000, Easing::LinearIn, true, false),
                                     Tween(0, 1, 1000, Easing::LinearIn, true, false), Object(6, 0), 222));
    // Two tweens run at this point, the restored one and the looping one. The saved text holds the
    // first only, so one is left after the load.
    control->SaveEventHandlers();
    control->LoadEventHandlers();
    EXPECT_EQ(control->GetTweenCount(), 1u);
}

// ---- the order of the neighbours

TEST_F(SavegameTest, SaveAndLoadReachTheirNeighboursInOrder) {
    ASSERT_TRUE(LoadGame());
    // The recorder stands in for the neighbours and keeps their calls in sequence. It is cleared
    // before the save and again before the load, so each comparison sees one of them alone.
    recorder.calls.clear();
    control->Save();
    EXPECT_EQ(Calls("save"), (std::vector<std::string>{"saveActions", "saveAnimations", "saveCharacter Hero"}));
    recorder.calls.clear();
    control->Load();
    std::vector<std::string> order;
    // A load causes further calls. Only those that restore or clear something are kept, so the
    // test fixes their order among themselves and does not break when other calls come in between.
    for (const std::string& c : recorder.calls)
        if (c.rfind("load", 0) == 0 || c.rfind("removeItems", 0) == 0 || c == "savedObjectChanged")
            order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"removeItems Bar", "loadActions", "loadAnimations", "loadCharacter Hero",
                                               "loadInterface Bar", "savedObjectChanged"}));
}

// ---- Lua globals

TEST_F(SavegameTest, LuaGlobalsSurviveASaveAndMergeIntoTheRunningTables) {
    ASSERT_TRUE(LoadGame());
    // Each global stands for one rule. tmp is marked as temporary and must be left out, sf asks
    // for its functions to be saved, kept is later merged, and [2.7] and [1e300] are number keys
    // that are not integers: the first comes back as 2, the second fits no integer and is dropped.
    ASSERT_TRUE(Run("n = 'hello'\nm = 5\nflag = true\nt = {a = 'x', b = {c = 1}, [2.7] = 'two'}\n"
                    "kept = {old = 1}\nfunction fn() end\ntmp = {_temporary_ = true, v = 1}\n"
                    "sf = {_savefunctions_ = true, g = function() return 1 end}\nlamp = getObject('(6,0)')\n"
                    "huge = {[1e300] = 1, ok = 2}"));
    ASSERT_TRUE(SaveGlobalScriptVariables(*control->GetGame()));
    TBList vars;
    control->GetGame()->GetList(eScriptVariables, vars, false);
    // Collects type and text of the variables at the top. Members of tables lie in the same list
    // of the game, and the global flag is what tells the two apart. The types are Lua's own type
    // codes: 1 boolean, 3 number, 4 string, 5 table, with 7, userdata, for a game object.
    std::map<std::string, std::pair<int, std::string>> top;
    for (TBrennacObject* o : vars)
        if (o->GetBool(TTScriptVariable::ScriptVariableIsGlobalVar))
            top[o->GetName().mb_str()] = {o->GetInt(TTScriptVariable::ScriptVariableValueType),
                                          o->GetStrHolder(TTScriptVariable::ScriptVariableValue).mb_str()};
    EXPECT_EQ(top.count("fn"), 0u);
    EXPECT_EQ(top.count("tmp"), 0u);
    EXPECT_EQ(top.count("game"), 0u) << "engine globals stay out";
    EXPECT_EQ(top["m"], (std::pair<int, std::string>{3, "5"}));
    EXPECT_EQ(top["n"], (std::pair<int, std::string>{4, "hello"}));
    EXPECT_EQ(top["flag"], (std::pair<int, std::string>{1, "true"}));
    EXPECT_EQ(top["lamp"], (std::pair<int, std::string>{7, "(6,0)"}));
    EXPECT_EQ(top["t"].first, 5);

    // Each variable now differs from what was saved: what was set to nil must return, m must be
    // overwritten, and kept.new and tmp must remain because the saved state holds neither.
    ASSERT_TRUE(Run("n = nil\nm = 'changed'\nflag = nil\nt = nil\nkept = {new = 2}\ntmp = 'running'\n"
                    "sf.g = 'current'\nlamp = nil\nhuge = nil"));
    CapturedLog log;
    ASSERT_TRUE(LoadGlobalScriptVariables(*control->GetGame()));
    EXPECT_EQ(Global("n"), "hello");
    // Numbers come back as floats, so the integer 5 returns as "5.0". Below, kept.old reads "1.0"
    // for the same reason, while kept.new still reads "2" because it did not pass through the
    // save.
    EXPECT_EQ(Global("m"), "5.0");
    ASSERT_TRUE(Run("mtype = math.type(m)\nc = t.b.c\nkey2 = t[2]\nhasOld = kept.old\nhasNew = kept.new\n"
                    "isLamp = lamp == getObject('(6,0)')\nbigGone = huge[1e300]\nok = huge.ok"));
    EXPECT_EQ(Global("mtype"), "float");
    EXPECT_EQ(Global("c"), "1.0");
    EXPECT_EQ(Global("key2"), "two");
    EXPECT_EQ(Global("flag"), "true");
    EXPECT_EQ(Global("hasOld"), "1.0");
    EXPECT_EQ(Global("hasNew"), "2");
    EXPECT_EQ(Global("tmp"), "running");
    EXPECT_EQ(Global("isLamp"), "true");
    EXPECT_EQ(Global("bigGone"), "nil");
    EXPECT_EQ(Global("ok"), "2.0");
    // A savegame not known to be written here brings no function back: the
    // key keeps its value.
    ASSERT_TRUE(Run("g = sf.g"));
    EXPECT_EQ(Global("g"), "current");
    EXPECT_NE(log.Text().find("The script function g in sf is not restored"), std::string::npos) << log.Text();
    // One written here does: the dumped chunk is the same function again.
    ASSERT_TRUE(LoadGlobalScriptVariables(*control->GetGame(), true));
    ASSERT_TRUE(Run("g = sf.g()"));
    EXPECT_EQ(Global("g"), "1");
}

TEST_F(SavegameTest, FunctionsComeBackOnlyInTablesAsDumpedChunksOfASavegameWrittenHere) {
    ASSERT_TRUE(LoadGame());
    // The stored form of a function: a compiled Lua chunk in base64, which returns 42 when run. A
    // key that holds 42 after the call therefore proves that the function came back and works.
    const std::string dumped = brntest::dumpedChunk("return 42");
    // A function is restored under three conditions together: it is a member of a table, it is a
    // compiled chunk and not source text, and the caller says that the savegame was written here.
    // Each of the other cases misses at least one and must leave "current" in place.
    struct Case {
        const char* what;
        bool global;
        std::string base64;
        bool writtenHere;
        const char* result;  // what the key holds afterwards
        const char* warning;
    } cases[] = {
        {"a dumped chunk written here", false, dumped, true, "42", nullptr},
        {"a dumped chunk of a stranger", false, dumped, false, "current",
         "The script function f in holder is not restored: this installation did not write the savegame."},
        {"a text chunk written here", false, "cmV0dXJuIDQy" /* "return 42" */, true, "current",
         "The function of the script variable f is not restored"},
        {"a global function written here", true, dumped, true, "current",
         "The savegame's global script variable f is a function: it is not restored."},
        {"a global text function of a stranger", true, "cmV0dXJuIDQy", false, "current",
         "The savegame's global script variable f is a function: it is not restored."},
    };
    TBrennacGame& game = *control->GetGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Run("holder = {f = 'current'}\nf = 'current'"));
        // Removes the variables of the previous case, which would otherwise be applied again along
        // with the new one.
        game.ResetActiveData(eScriptVariables);
        TBrnObjRef parent;
        // A member needs its table first: an object "holder" of type 5 (table) to which f is then
        // attached as an item. A global function has no parent and carries the global flag itself.
        if (!c.global) {
            parent = game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false);
            parent.SetName(TCharHolder("holder"));
            parent.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, true);
            parent.SetValue(TTScriptVariable::ScriptVariableValueType, 5);
        }
        TBrnObjRef item =
            c.global ? game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false)
                     : game.CreateObject(eScriptVariables, parent, TTScriptVariable::ScriptVariableItems, false);
        item.SetName(TCharHolder("f"));
        item.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, c.global);
        // Key type 4 is a string key and value type 6 a function, in Lua's type codes.
        item.SetValue(TTScriptVariable::ScriptVariableKeyType, 4);
        item.SetValue(TTScriptVariable::ScriptVariableValueType, 6);
        item.SetValue(TTScriptVariable::ScriptVariableValue, TCharHolder(c.base64.c_str()));
        CapturedLog log;
        ASSERT_TRUE(LoadGlobalScriptVariables(game, c.writtenHere));
        // If the key holds a function, the script calls it and keeps the result, otherwise it
        // keeps the value. Both outcomes can thus be compared as text: "42" or "current".
        ASSERT_TRUE(Run(std::string("local v = ") + (c.global ? "f" : "holder.f") +
                        "\nresult = type(v) == 'function' and v() or v"));
        EXPECT_EQ(Global("result"), c.result);
        if (c.warning) {
            EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        }
    }
}

TEST_F(SavegameTest, DeepAndCyclicVariablesAreCutAtTenLevelsWithOneWarning) {
    ASSERT_TRUE(LoadGame());
    // Eleven levels below the global table, and a table that holds itself.
    ASSERT_TRUE(Run("deep = {}\nlocal t = deep\nfor i = 2, 11 do t.next = {level = i} t = t.next end\n"
                    "cyc = {}\ncyc.self = cyc"));
    {
        CapturedLog log;
        // Saving still reports success when a table is cut. The loss shows only in the log, with
        // one line for each of the two tables.
        ASSERT_TRUE(SaveGlobalScriptVariables(*control->GetGame()));
        const std::string text = log.Text();
        EXPECT_NE(text.find("The whole lua table 'deep' was not saved"), std::string::npos) << text;
        EXPECT_NE(text.find("The whole lua table 'cyc' was not saved"), std::string::npos) << text;
    }
    // Loading merges into running tables, so the originals have to go first. Otherwise the deep
    // levels would still be there and hide the cut.
    ASSERT_TRUE(Run("deep = nil\ncyc = nil"));
    ASSERT_TRUE(LoadGlobalScriptVariables(*control->GetGame()));
    // Levels 1 to 9 come back with their contents, level 10 empty.
    ASSERT_TRUE(Run("local t = deep\nlevels = 1\nwhile t.next do t = t.next levels = levels + 1 end\n"
                    "lastLevel = t.level"));
    // deep itself is level 1 and the loop adds levels 2 to 11. Level 10 is created but not filled,
    // so the walk counts ten tables and finds neither level nor next in the last one.
    EXPECT_EQ(Global("levels"), "10");
    EXPECT_EQ(Global("lastLevel"), "nil");

    // A savegame whose variable lists itself ends too.
    control->GetGame()->ResetActiveData(eScriptVariables);
    TBrennacGame& game = *control->GetGame();
    TBrnObjRef loop = game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false);
    loop.SetName(TCharHolder("loop"));
    loop.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, true);
    loop.SetValue(TTScriptVariable::ScriptVariableValueType, 5);
    // The variable becomes an item of itself, so a loader that followed items without a limit on
    // depth would not come to an end.
    loop.SetLink(TTScriptVariable::ScriptVariableItems, loop, false);
    loop.SetLink(TTScriptVariable::ScriptVariableItems, loop, false);
    // And a chain fifteen levels deep is cut where a save would cut it.
    TBrnObjRef parent = game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false);
    parent.SetName(TCharHolder("chain"));
    parent.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, true);
    parent.SetValue(TTScriptVariable::ScriptVariableValueType, 5);
    // chain is level 1 and each round hangs a table named "next" below the one before, up to level
    // 15. After the load the script can follow only ten of them.
    for (int level = 2; level <= 15; ++level) {
        TBrnObjRef child = game.CreateObject(eScriptVariables, parent, TTScriptVariable::ScriptVariableItems, false);
        child.SetName(TCharHolder("next"));
        child.SetValue(TTScriptVariable::ScriptVariableKeyType, 4);
        child.SetValue(TTScriptVariable::ScriptVariableValueType, 5);
        parent = child;
    }
    CapturedLog log;
    ASSERT_TRUE(LoadGlobalScriptVariables(game));
    ASSERT_TRUE(Run("isTable = type(loop) == 'table'\nlocal t = chain\nchainLevels = 1\n"
                    "while t.next do t = t.next chainLevels = chainLevels + 1 end"));
    EXPECT_EQ(Global("isTable"), "true");
    EXPECT_EQ(Global("chainLevels"), "10");
    // The load logs the same words as a save, so "was not saved" in the log can also come from
    // reading a savegame.
    EXPECT_NE(log.Text().find("The whole lua table 'loop' was not saved"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("The whole lua table 'chain' was not saved"), std::string::npos) << log.Text();
}

TEST_F(SavegameTest, RaisingMetamethodsEndTheWalkWithALogLine) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(Run("t = {a = 1}\nsetmetatable(t, {__index = function() error('no reads') end})\nv = 1"));
    // The save must succeed although reading an absent key of t raises an error. The walk over the
    // variables therefore may not set off the __index of a table it saves.
    ASSERT_TRUE(SaveGlobalScriptVariables(*control->GetGame()));
    ASSERT_TRUE(Run("t = nil\nv = 2"));
    // t is looked up through _G's __index, which raises.
    ASSERT_TRUE(Run("setmetatable(_G, {__index = function(_, k) error('no reads of ' .. k) end})"));
    CapturedLog log;
    // The Lua error ends the load with false and a log line; it must not leave the function as an
    // error of its own.
    EXPECT_FALSE(LoadGlobalScriptVariables(*control->GetGame()));
    EXPECT_NE(log.Text().find("no reads of"), std::string::npos) << log.Text();
    // While this metatable is in place, reading any absent global raises an error, so it has to go
    // before the rest of the test loads variables again.
    ASSERT_TRUE(Run("setmetatable(_G, nil)"));
    // A number key that reads as no number is skipped with a line.
    control->GetGame()->ResetActiveData(eScriptVariables);
    TBrnObjRef bad = control->GetGame()->CreateObject(eScriptVariables, TBrnObjRef(), -1, false);
    bad.SetName(TCharHolder("nan"));
    bad.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, true);
    // Key type 3 says that the name "nan" is to be read as a number. That gives a value Lua does
    // not accept as a table key, so the entry is skipped, and the load as a whole still returns
    // true.
    bad.SetValue(TTScriptVariable::ScriptVariableKeyType, 3);
    bad.SetValue(TTScriptVariable::ScriptVariableValueType, 4);
    EXPECT_TRUE(LoadGlobalScriptVariables(*control->GetGame()));
    EXPECT_NE(log.Text().find("is no number Lua can store"), std::string::npos);
}

// ---- saving and loading slots

// ---- hostile states

using brntest::scriptVariable;

// A key or plain value as text, the stack left as it was.
std::string ValueText(int index) {
    // The type is put before the text, so the number 1 and the string "1" give different lines.
    // luaL_tolstring makes a new string and leaves the value alone; lua_tolstring would turn a
    // number key into a string in place, and the lua_next loop that calls this would lose its
    // position.
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TBOOLEAN || type == LUA_TNIL) {
        const std::string text = luaL_tolstring(L, index, nullptr);
        lua_pop(L, 1);
        return std::string(lua_typename(L, type)) + " " + text;
    }
    // Tables, functions and userdata are told apart by address. A function replaced by another
    // that does the same still counts as a change.
    char address[32];
    std::snprintf(address, sizeof address, " %p", lua_topointer(L, index));
    return lua_typename(L, type) + std::string(address);
}

// Everything the engine's and the libraries' globals reach, one line per
// value and path (tables, functions and userdata by identity), sorted; the
// globals table itself only through those names.
std::vector<std::string> ProtectedFingerprint(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    // Holds the tables already opened, so each is walked once, under the first path that reaches
    // it. This ends cycles such as package.loaded.package; further paths to the table add just a
    // line with its address.
    std::set<const void*> walked;
    lua_pushglobaltable(L);
    const void* globals = lua_topointer(L, -1);
    lua_pop(L, 1);
    // Expects the value to describe on top of the stack and leaves it there; the caller pops it.
    // The recursion relies on this, as the key for the next lua_next has to lie directly below.
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
        out.push_back(path + " = " + ValueText(-1));
        // The globals table is listed but not opened, for it also holds the game's own variables
        // such as score, which a load is meant to change.
        if (!lua_istable(L, -1) || lua_topointer(L, -1) == globals || !walked.insert(lua_topointer(L, -1)).second)
            return;
        // Each level of the recursion keeps a key and a value, or a metatable, on the stack, and
        // ValueText needs one slot more. Lua does not enlarge the stack for C code by itself, so
        // room is requested at each level.
        luaL_checkstack(L, 4, "fingerprint");
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            walk(path + "[" + ValueText(-2) + "]");
            lua_pop(L, 1);
        }
        // Metatables are walked as well, so a table that kept its contents but got another
        // metatable, or a changed one, shows up too.
        if (lua_getmetatable(L, -1)) {
            walk(path + "<metatable>");
            lua_pop(L, 1);
        }
    };
    for (const std::string& name : names) {
        lua_pushglobaltable(L);
        lua_pushstring(L, name.c_str());
        // The raw read keeps a metatable on _G from answering for a name that is absent; such a
        // name is then written as nil. The pop below removes the value and the globals table
        // together.
        lua_rawget(L, -2);
        walk(name);
        lua_pop(L, 2);
    }
    // lua_next promises no order, and set_symmetric_difference needs both of its inputs sorted, so
    // unsorted lists would report differences that are none.
    std::sort(out.begin(), out.end());
    return out;
}

// Whether a registered handler name selects a function of the game's own.
bool GamesOwnFunction(const std::string& name) {
    lua_pushglobaltable(L);
    lua_pushstring(L, name.c_str());
    lua_rawget(L, -2);
    // All four must hold: a function, not one written in C, not a value the engine protects, and
    // not under a name the engine reserves. A dotted name such as "string.format" is read as a
    // single key, finds nil and already fails the first.
    const bool own = lua_isfunction(L, -1) && !lua_iscfunction(L, -1) && !IsProtectedLuaValue(L, -1) &&
                     !IsInternalGlobalVar(wxString(name));
    lua_pop(L, 2);
    return own;
}

// Packed states a stranger could hand the running game, each loaded through
// the savegame path: tables named like every global of the engine and the
// libraries (filled with their own keys), those names as plain values,
// writes deep below and wide into the library tables a game table holds,
// and handler sections naming every library function. Afterwards every
// protected name reaches what it reached before, every handler is a
// function of the game's scripts, and the game's own values came back.
TEST_F(SavegameTest, HostileStatesLeaveEveryProtectedNameAsItWasAndSelectNoLibraryFunction) {
    ASSERT_TRUE(LoadGame());
    // holder belongs to the game but leads to the string and package libraries, the globals and
    // the metatable of strings. A load that merged into holder without a further check would write
    // into those very tables.
    ASSERT_TRUE(Run("holder = {lib = string, pkg = package, g = _G, meta = getmetatable('')}\nscore = 0"));
    // The protected names, and the library functions under them.
    std::vector<std::string> names, functions;
    std::map<std::string, std::vector<std::pair<std::string, bool>>> keys;  // string keys, table or not
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The type is tested before lua_tostring is used, because that function would change a
        // number key in place and upset the running lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && IsInternalGlobalVar(wxString(lua_tostring(L, -2)))) {
            const std::string name = lua_tostring(L, -2);
            names.push_back(name);
            if (lua_isfunction(L, -1))
                functions.push_back(name);
            if (lua_istable(L, -1)) {
                lua_pushnil(L);
                while (lua_next(L, -2) != 0) {
                    if (lua_type(L, -2) == LUA_TSTRING) {
                        const std::string key = lua_tostring(L, -2);
                        keys[name].emplace_back(key, lua_istable(L, -1));
                        // The functions in _G are left out here. They are the globals themselves,
                        // among them the game's onEngine, which must stay a permitted name.
                        if (lua_isfunction(L, -1) && name != "_G")
                            functions.push_back(name + "." + key);
                    }
                    lua_pop(L, 1);
                }
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::sort(names.begin(), names.end());
    // Guards the test itself: if the collection above found nothing, both fingerprints would be
    // empty and every comparison below would pass without having checked anything.
    ASSERT_GT(names.size(), 1000u);
    for (const char* name : {"package", "string", "_G", "print", "require", "registerEventHandler", "system",
                             "graphics", "utf8", "debugfunc", "game", "eGame"})
        ASSERT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name;
    const std::vector<std::string> before = ProtectedFingerprint(names);

    // The handler text: every list section names every library function and
    // the game's handler; the four one-name sections a library function each.
    auto handlers = [&](size_t first) {
        std::string all, mouse;
        for (const std::string& f : functions) {
            all += f + ",";
            mouse += f + "|1,";
        }
        auto one = [&](size_t i) { return functions[(first + i) % functions.size()]; };
        return "mainLoop:" + all + ";mouseEvent:" + mouse + ";keyEvent:" + all + ";engineEvent:" + all +
               "onEngine;actionArea:" + all + ";animationStarted:" + one(0) + ";animationStopped:" + one(1) +
               ";textStarted:" + one(2) + ";textStopped:" + one(3);
    };
    const std::string dumped = brntest::dumpedChunk("return 1");
    // Pairs of value type and text: string, number, boolean, game object and function. The
    // function has no text here and gets the compiled chunk when the pair is used.
    const char* kinds[][2] = {{"4", "x"}, {"3", "1"}, {"1", "true"}, {"7", "(6,0)"}, {"6", nullptr}};
    struct Case {
        const char* what;
        std::function<void(TBrennacGame&)> fill;
    } cases[] = {
        {"tables named like every protected global, with their own keys",
         [&](TBrennacGame& db) {
             // Each protected table gets an entry of its own name with its real keys: "x" in place
             // of plain members, and a table holding "x" in place of nested ones. Were they
             // merged, string.format, for example, would become a string.
             for (const std::string& name : names) {
                 const TBrnObjRef t = scriptVariable(db, TBrnObjRef(), name, 5, "");
                 scriptVariable(db, t, "x", 4, "x");
                 for (const auto& [key, table] : keys[name])
                     if (table)
                         scriptVariable(db, scriptVariable(db, t, key, 5, ""), "x", 4, "x");
                     else
                         scriptVariable(db, t, key, 4, "x");
             }
         }},
        {"every protected global as a value",
         [&](TBrennacGame& db) {
             for (size_t i = 0; i < names.size(); ++i) {
                 // The kinds take turns, so names 0, 5 and 10 become strings, 1, 6 and 11 numbers,
                 // and so on through all five.
                 const auto& kind = kinds[i % std::size(kinds)];
                 scriptVariable(db, TBrnObjRef(), names[i], std::atoi(kind[0]), kind[1] ? kind[1] : dumped);
             }
         }},
        {"deep below the library tables a game table holds",
         [&](TBrennacGame& db) {
             const TBrnObjRef holder = scriptVariable(db, TBrnObjRef(), "holder", 5, "");
             scriptVariable(db, scriptVariable(db, holder, "lib", 5, ""), "format", 4, "x");
             scriptVariable(db, scriptVariable(db, holder, "g", 5, ""), "print", 4, "x");
             scriptVariable(db, scriptVariable(db, scriptVariable(db, holder, "meta", 5, ""), "__index", 5, ""), "x", 4,
                            "x");
             // package.loaded.package is package again: nine levels of it.
             TBrnObjRef chain = scriptVariable(db, holder, "pkg", 5, "");
             // The names alternate, starting with "loaded" at level 0 and ending with "package" at
             // level 7, so the path through the tables closes on package again and again.
             for (int level = 0; level < 8; ++level)
                 chain = scriptVariable(db, chain, level % 2 ? "package" : "loaded", 5, "");
             scriptVariable(db, chain, "path", 4, "/elsewhere/?.lua");
             // A game table of its own, as deep.
             TBrnObjRef own = scriptVariable(db, TBrnObjRef(), "own", 5, "");
             // own and eight tables below it make nine levels, which is within the ten that a load
             // follows, so the innermost v has to arrive. It shows that depth alone does not cost
             // a game its data.
             for (int level = 0; level < 8; ++level)
                 own = scriptVariable(db, own, "next", 5, "");
             scriptVariable(db, own, "v", 4, "deep");
         }},
        {"wide into the library tables a game table holds",
         [&](TBrennacGame& db) {
             const TBrnObjRef holder = scriptVariable(db, TBrnObjRef(), "holder", 5, "");
             const TBrnObjRef lib = scriptVariable(db, holder, "lib", 5, "");
             const TBrnObjRef searchers =
                 scriptVariable(db, scriptVariable(db, holder, "pkg", 5, ""), "searchers", 5, "");
             // Two thousand entries each for the string library and package.searchers, so a check
             // that covered just the first keys of a table would be noticed.
             for (int i = 1; i <= 2000; ++i) {
                 scriptVariable(db, lib, "k" + std::to_string(i), 4, "x");
                 scriptVariable(db, searchers, std::to_string(i), 4, "x", true);
             }
         }},
    };
    int number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted up before its use, so the cases run as 11 to 14. The number serves as slot, as
        // score and as offset for the handler names, and a score of "11.0" after the load proves
        // that this very state was applied.
        ++number;
        TBrennacGame db;
        // The state is built in a second database read from the same project, so the running game
        // learns of it only through the file. Its objects match those of the running game, as a
        // real savegame's would.
        ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(dir / "game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                                   nullptr, nullptr, nullptr));
        c.fill(db);
        scriptVariable(db, TBrnObjRef(), "score", 3, std::to_string(number));
        db.GetGame().SetValue(TTGame::GameRegisteredEventHandlers, wxString(handlers(size_t(number))), eSendNever);
        const std::string state = brntest::savegameState(db);
        ASSERT_FALSE(state.empty());
        // Packed as the slot file that LoadGame looks for, with the state as its only entry and
        // the usual savegame password, so the load takes the path it takes for any bookmark.
        ASSERT_TRUE(
            TGamePacker::WriteSavegame(wxFileName(wxString(dir / ("saves/bookmark" + std::to_string(number) + ".dat"))),
                                       {{L"btp_savedata.xml", state}}, TContainerPasswords::GetSavegamePassword()));
        {
            CapturedLog log;
            // The load has to succeed: entries for protected names are passed over and do not make
            // the savegame a bad one.
            ASSERT_TRUE(control->LoadGame(number)) << log.Text();
        }
        EXPECT_EQ(Global("score"), std::to_string(number) + ".0");
        const std::vector<std::string> after = ProtectedFingerprint(names);
        // Takes the lines that stand in one fingerprint only, so it notices added, removed and
        // altered entries; an altered one appears twice, as its old and its new line. The message
        // calls front() only when the expectation fails, and then the list is not empty.
        std::vector<std::string> changed;
        std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                      std::back_inserter(changed));
        EXPECT_TRUE(changed.empty()) << changed.size() << " differ, first: " << changed.front();
        std::vector<std::string> registered = control->mainLoopHandlers;
        for (const auto* list : {&control->engineEventHandlers, &control->actionAreaHandlers})
            registered.insert(registered.end(), list->begin(), list->end());
        for (const auto& m : control->mouseEventHandlers)
            registered.push_back(std::string(m.name.mb_str()));
        for (const auto& k : control->keyboardEventHandlers)
            registered.push_back(std::string(k.name.mb_str()));
        // The one-name sections may be empty, which means no handler, so only set names are
        // checked. Every name that is left must be a function of the game's scripts.
        for (const wxString& single : {control->animStartedHandler, control->animStoppedHandler,
                                       TGText::GetEventHandlerTextStarted(), TGText::GetEventHandlerTextStopped()})
            if (!single.empty())
                registered.push_back(std::string(single.mb_str()));
        EXPECT_EQ(control->engineEventHandlers, std::vector<std::string>{"onEngine"});
        for (const std::string& name : registered)
            EXPECT_TRUE(GamesOwnFunction(name)) << name;
    }
    // own came with the third state and is missing from the fourth. It is still there, because a
    // load merges variables and does not remove globals the savegame lacks.
    ASSERT_TRUE(Run("ownDeep = own.next.next.next.next.next.next.next.next.v"));
    EXPECT_EQ(Global("ownDeep"), "deep");
}

TEST_F(SavegameTest, ABookmarkRoundTripRestoresTheGameAndTellsTheScripts) {
    ASSERT_TRUE(LoadGame());
    control->GetSceneControl().ShowScene(Object(4, 0), false, false);
    Object(0, 0).SetLink(503, Object(4, 0), false);
    ASSERT_TRUE(Run("score = 7\nfunction tick() end\nregisterEventHandler('mainLoop', 'tick')"));
    // Positive numbers stand for bookmarks here, so slot 2 is the file bookmark02.dat, while
    // negative numbers ask for savegames.
    EXPECT_FALSE(control->SavegameExists(2));
    EXPECT_TRUE(control->SaveGame(2));
    EXPECT_TRUE(control->SavegameExists(2));
    EXPECT_FALSE(control->SavegameExists(-3)) << "bookmarks are no savegames";
    EXPECT_TRUE(std::filesystem::exists(dir / "saves/bookmark02.dat"));
    // The script variables stay in the game's database only for the time of the save. Left there,
    // they would be a second, ageing copy of what Lua holds.
    TBList vars;
    control->GetGame()->GetList(eScriptVariables, vars, false);
    EXPECT_TRUE(vars.empty()) << "the variables leave after the save";
    // The scene has no name text: the caption is the fixed clock's time.
    EXPECT_EQ(std::string(control->GetGameObject().GetStr(TTGame::GameSaveGameName).mb_str()), " 7.3.2024, 9:05h");

    // Both the score and the handler are changed after the save, so finding 7.0 and tick again
    // proves that the load restored them.
    ASSERT_TRUE(Run("score = 1\nunregisterEventHandler('mainLoop', 'tick')"));
    EXPECT_TRUE(control->LoadGame(2));
    EXPECT_FALSE(control->IsClearingAnimations());
    EXPECT_EQ(Global("score"), "7.0");
    EXPECT_EQ(control->mainLoopHandlers, std::vector<std::string>{"tick"});
    ASSERT_TRUE(Run("last = events[#events]"));
    EXPECT_EQ(Global("last"), "LoadingSavegameSuccess");
    control->GetGame()->GetList(eScriptVariables, vars, false);
    EXPECT_TRUE(vars.empty()) << "applied variables are emptied too";

    EXPECT_TRUE(control->DeleteSavegame(2));
    EXPECT_FALSE(control->SavegameExists(2));
    // Loading a deleted slot fails with a return value and an event, so scripts can react to it as
    // they do to a success.
    EXPECT_FALSE(control->LoadGame(2));
    ASSERT_TRUE(Run("last = events[#events]"));
    EXPECT_EQ(Global("last"), "LoadingSavegameFailed");
    EXPECT_FALSE(control->LoadGame(-1)) << "no menu scene, no selected slot";
    EXPECT_FALSE(control->SavegameExists(-4));
}

TEST_F(SavegameTest, SavingOnAMenuStoresTheLastPlayableSceneAndPutsTheMenuBack) {
    ASSERT_TRUE(LoadGame());
    Object(4, 1).SetValue(292, true, eSendNever);  // SceneIsMenu
    control->GetSceneControl().ShowScene(Object(4, 1), false, false);
    // A save made from a menu must not bring the player back into the menu. It stores the scene
    // and scroll position noted here, while the running game still has the menu as its current
    // scene afterwards.
    control->GetSceneControl().lastPlayableScene = Object(4, 0);
    control->GetSceneControl().lastPlayableScrollPos = wxPoint(12, 34);
    ASSERT_TRUE(control->SaveGame(4));
    EXPECT_EQ(control->GetGameObject().GetLink(TTGame::GameCurrentScene), Object(4, 1));
    TMSavegame slot(true, 4, 0, 0, control->GetGame());
    // The file is read back without the game control: the container is opened with its password
    // first, and then the state entry inside it is loaded into a separate database. The name of
    // that entry depends on the slot number.
    slot.CheckBrnPaths();
    ASSERT_TRUE(TComposedFileManager::SetSavegameFile(slot.GetFileName(), TContainerPasswords::GetSavegamePassword()));
    TBrennacGame state;
    wxFileName entry = slot.GetFileName();
    entry.SetFullName(SavegameStateEntryName(4));
    ASSERT_TRUE(brnLoadSaveGame(state, entry, TContainerPasswords::GetSavegamePassword()));
    // TId takes the number of the object first and that of its table second, the reverse of
    // Object(4, 0) above.
    EXPECT_EQ(state.GetGame().GetLink(TTGame::GameCurrentScene).GetId(), TId(0, 4));
    EXPECT_EQ(state.GetGame().GetPoint(TTGame::GameScrollPosition), wxPoint(12, 34));
}

TEST_F(SavegameTest, BadSavegamesAreRefusedAndLeaveTheGameAsItWas) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(Run("score = 3"));
    ASSERT_TRUE(control->SaveGame(1));
    const std::string good = brntest::readBytes(dir / "saves/bookmark01.dat");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"garbled",
         [&] {
             // Changes every seventh byte from offset 40 on and leaves the start of the file as it
             // was. XOR with a value other than zero alters each byte it touches, so the damage is
             // certain.
             std::string g = good;
             for (size_t i = 40; i < g.size(); i += 7)
                 g[i] = static_cast<char>(g[i] ^ 0x5a);
             return g;
         }()},
    };
    // The running score differs from the saved 3. It must also still read "9" and not "9.0", which
    // would betray that it had been through a load.
    ASSERT_TRUE(Run("score = 9"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        brntest::writeBytes(dir / "saves/bookmark05.dat", c.bytes);
        CapturedLog log;
        EXPECT_FALSE(control->LoadGame(5));
        EXPECT_EQ(Global("score"), "9");
        ASSERT_TRUE(Run("last = events[#events]"));
        EXPECT_EQ(Global("last"), "LoadingSavegameFailed");
    }
    // Another password: the container does not open.
    TContainerPasswords::SetSavegamePassword(L"another");
    EXPECT_FALSE(control->LoadGame(1));
    TContainerPasswords::ResetToDefaults();
    EXPECT_EQ(Global("score"), "9");
    EXPECT_TRUE(control->LoadGame(1));
    EXPECT_EQ(Global("score"), "3.0");
}

TEST_F(SavegameTest, AFailedWriteReportsFalseAndKeepsTheOldFile) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(control->SaveGame(1));
    const std::string before = brntest::readBytes(dir / "saves/bookmark01.dat");
    // Without write permission on the folder no file can be created or replaced in it, which makes
    // the save fail for an ordinary user.
    std::filesystem::permissions(dir / "saves",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root writes into read-only folders: a file size limit makes its
    // write fail all the same.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const bool limited = access((dir / "saves").c_str(), W_OK) == 0;
    if (limited) {
        // Exceeding the size limit raises SIGXFSZ, which by default ends the process. Once it is
        // ignored, the write fails with an error instead, and that is the case to be tested.
        signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. A process may raise it again up to the hard limit, which
        // is what the restoring call below depends on.
        small.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ASSERT_TRUE(Run("score = 11"));
    CapturedLog log;
    EXPECT_FALSE(control->SaveGame(1));
    if (limited)
        setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(log.Text().find("SaveGame: Write to disk failed"), std::string::npos);
    // Write permission is given back, so the folder and the files in it can be removed again.
    std::filesystem::permissions(dir / "saves", std::filesystem::perms::owner_all);
    EXPECT_EQ(brntest::readBytes(dir / "saves/bookmark01.dat"), before);
    // The variables must leave the database after a failed save too, or they would stay in the
    // game's data until something else emptied them.
    TBList vars;
    control->GetGame()->GetList(eScriptVariables, vars, false);
    EXPECT_TRUE(vars.empty());
}

TEST_F(SavegameTest, ASavegameWithoutSnapshotIsNotWritten) {
    ASSERT_TRUE(LoadGame());
    // The slot is created with a size but gets no snapshot. The save has to stop at that point,
    // report false and leave no file behind.
    TMSavegame slot(false, 0, 40, 30, control->GetGame());
    CapturedLog log;
    EXPECT_FALSE(control->SaveGame(&slot));
    EXPECT_NE(log.Text().find("SaveGame: Saving snapshot failed"), std::string::npos);
    EXPECT_FALSE(slot.Exists());
}

// A compiled game: saves of another game container replace the game only
// from a game file beside it.
class CompiledSavegameTest : public SavegameTest {
protected:
    // Builds game.brn from the project and starts the control from that container, not from the
    // XML. The attribute GameComposedFile names the container, and the tests change this name to
    // make a save that claims to belong to another game.
    bool LoadCompiled() {
        Project p = SaveProject();
        p.gameAttributes = "GameComposedFile=\"game.brn\"";
        brntest::writeBytes(dir / "project.xml", p.Text());
        TGameBuildOptions options;
        options.project = wxFileName(wxString(dir / "project.xml"));
        options.output = wxFileName(wxString(dir / "game.brn"));
        if (!brnBuildGame(options))
            return false;
        control = new TGameControl();
        wxString name = wxString(dir / "game.brn");
        wxString password;
        if (!control->PreLoad(name, password, true) ||
            !control->LoadAndInitGame(name, password, wxString(), true, [] { return true; }))
            return false;
        InitCommands(control->GetGame(), wxString(dir.path()), wxString(dir.path()), wxString(dir.path()));
        InitPlayerCommands();
        return Run("events = {}\nfunction onEngine(name, arg) events[#events + 1] = name end\n"
                   "registerEventHandler('engineEvent', 'onEngine')");
    }
    void TearDown() override {
        // The game is taken down first and the containers are released after it, so that none
        // stays open for the next test.
        SavegameTest::TearDown();
        TComposedFileManager::ReleaseAll();
    }
};

TEST_F(CompiledSavegameTest, ASaveNamingAGameOutsideTheFolderIsRefused) {
    ASSERT_TRUE(LoadCompiled());
    ASSERT_TRUE(TComposedFileManager::IsGameCompiled());
    ASSERT_TRUE(Run("score = 5"));
    // A path that leads upwards, an absolute one and two names with no file beside the game: none
    // may be followed, and the running game has to go on.
    struct Case {
        const char* name;
    } cases[] = {{"../other.brn"}, {"/etc/passwd"}, {"missing.brn"}, {"project.xml.none"}};
    int slot = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBrnObjRef game = control->GetGameObject();
        // The save records the name the game carries at that moment, so the name is changed just
        // for the save. It is put back before the load, which then meets a savegame of a game
        // other than the running one.
        game.SetValue(TTGame::GameComposedFile, wxFileName(wxString(c.name)), eSendNever);
        ASSERT_TRUE(control->SaveGame(slot));
        game.SetValue(TTGame::GameComposedFile, wxFileName(wxString(L"game.brn")), eSendNever);
        ASSERT_TRUE(Run("score = 6"));
        EXPECT_FALSE(control->LoadGame(slot));
        EXPECT_EQ(Global("score"), "6");
        // The refusal must come before the running game is given up: the score is untouched and
        // the control has not been asked to quit.
        EXPECT_FALSE(control->GetQuitGame());
        ASSERT_TRUE(Run("last = events[#events]"));
        EXPECT_EQ(Global("last"), "LoadingSavegameFailed");
        ++slot;
    }
    // The save of this very game loads.
    ASSERT_TRUE(control->SaveGame(20));
    EXPECT_TRUE(control->LoadGame(20));
}

TEST_F(CompiledSavegameTest, ASaveOfAnotherGameBesideItReplacesTheGameFirst) {
    ASSERT_TRUE(LoadCompiled());
    // The second game of the folder: the same rooms under another name.
    Project second = SaveProject();
    second.gameAttributes = "GameComposedFile=\"second.brn\"";
    std::string text = second.Text();
    // Both names are twelve characters long, and the 12 is the number of characters replaced. The
    // project text has to contain "Control Test", because replace throws if find returns npos.
    text.replace(text.find("Control Test"), 12, "Second Game!");
    brntest::writeBytes(dir / "second.xml", text);
    TGameBuildOptions options;
    options.project = wxFileName(wxString(dir / "second.xml"));
    options.output = wxFileName(wxString(dir / "second.brn"));
    ASSERT_TRUE(brnBuildGame(options));
    TBrnObjRef game = control->GetGameObject();
    // The running game poses as second.brn while it saves, which gives a savegame of the second
    // game without having to start that game.
    game.SetValue(TTGame::GameComposedFile, wxFileName(wxString(L"second.brn")), eSendNever);
    ASSERT_TRUE(control->SaveGame(30));
    game.SetValue(TTGame::GameComposedFile, wxFileName(wxString(L"game.brn")), eSendNever);
    EXPECT_TRUE(control->LoadGame(30));
    EXPECT_FALSE(control->GetQuitGame());
    // The name comes from the second container, so it shows that the game itself was exchanged and
    // not merely its state.
    EXPECT_EQ(std::string(control->GetGameObject().GetStr(TTGame::GameGameName).mb_str()), "Second Game!");
}

}  // namespace
