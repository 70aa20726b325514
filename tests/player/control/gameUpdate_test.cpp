// One frame of game logic: the time step, the pause switches, the tween and
// delay lists, the screen quake and the lists that callbacks change.
#include <cmath>
#include <limits>

#include "control_fixture.h"
#include "store/eosSDK.h"
#include "store/fakeLibrary.h"
#include "store/galaxySDK.h"
#include "store/steamSDK.h"
#include "testutil/fsutil.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "testutil/capturedlog.h"

using namespace controltest;

namespace {

// Steps the control frame by frame with chosen tick values and checks what each frame did. Effects
// are seen in two ways: the recorder lists calls to fake plugins, behaviours and callbacks in
// order, while tweens on data fields are read back from the objects or, in the Lua tests, from
// globals. The first update after loading only starts the clock with a step of 0, so tests usually
// pass tick 0 before the tick they measure. The two pause switches are global and affect every
// later frame until they are set again.
constexpr int kOverlay = 840;      // int
constexpr int kObjectScale = 786;  // float
constexpr int kObjectPos = 339;    // point
// Unlike the three fields above, this one cannot be tweened, because its type is bool.
constexpr int kGameQuake = 629;    // bool

// Turns a small number into a stand-alone pointer value for a script closure or plugin. The
// recorder prints the number again, so handle(3) appears as "tween 3 2", and the pointer must
// never be dereferenced.
void* handle(intptr_t n) { return reinterpret_cast<void*>(n); }

// Linear easing lets expected values be worked out by hand: from 0 to 100 in 1000 ms gives 2 after
// 20 ms.
Tween linear(double from, double to, double ms) { return Tween(from, to, ms, Easing::LinearIn, false, false); }

// Replaces the hero project's tables so that there is also a plain object to tween. The references
// have to agree: the character starts in scene 0 of table 4, and that scene lists object 0 of
// table 6.
Project WithObject() {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneObjects", {0}, 6, true) +
               "</Scene></Scenes>\n<Objects tableId=\"6\"><Object id=\"0\" name=\"Door\"/></Objects>\n";
    return p;
}

// Runs updates at the given ticks.
void Ticks(std::initializer_list<uint64_t> ticks) {
    // Ticks are absolute times, not steps, so passing the last tick again gives a frame with a
    // step of 0.
    for (uint64_t t : ticks)
        g_pGameControl->UpdateAt(t);
}

class GameUpdate : public ControlTest {};

TEST_F(GameUpdate, TheTimeStepIsTheTickDifferenceUnder300Ms) {
    ASSERT_TRUE(Load(HeroProject()));
    recorder.calls.clear();
    // The first frame starts the clock; 299 is used as it is; 300 and more
    // count as 50; ticks beyond 32 bits go on.
    Ticks({1000, 1299, 1599, 1600, 0x100000000ull + 1600, 0x100000000ull + 1610});
    // The differences are 299, 300, 1, 2^32 and 10, after the first frame's 0. Both 300 and 2^32
    // become 50; a difference cut to 32 bits would have given 0 for the latter.
    EXPECT_EQ(Calls("animations"), (std::vector<std::string>{"animations 0", "animations 299", "animations 50",
                                                             "animations 1", "animations 50", "animations 10"}));
}

TEST_F(GameUpdate, EachStepRunsInOrderAndThePauseSwitchesStopTheirSteps) {
    ASSERT_TRUE(Load(HeroProject()));
    control->plugins = {handle(5)};
    control->gameBehaviours = {handle(7)};
    control->StartTween(linear(0, 100, 1000), handle(3));
    // Starts the clock at 0, so each case below is a step of exactly 20 ms.
    Ticks({0});
    struct Case {
        bool engine, loops;
        std::vector<std::string> calls;
    } cases[] = {
        {false,
         false,
         {"animations 20", "character Hero 20", "actions 20", "deleteActions", "snoop", "tween 3 2", "ref 5",
          "plugin 5", "release 5", "ref 7", "behaviour 7 20", "release 7"}},
        {true,
         false,
         {"actions 20", "deleteActions", "ref 5", "plugin 5", "release 5", "ref 7", "behaviour 7 20", "release 7"}},
        {false,
         true,
         {"animations 20", "character Hero 20", "actions 20", "deleteActions", "snoop", "tween 3 4", "ref 5",
          "plugin 5", "release 5", "ref 7", "behaviour 7 20", "release 7"}},
    };
    // The physics' fixed steps reach the behaviour too, as often as the
    // physics clock says; they are not the subject here.
    auto withoutFixedSteps = [](std::vector<std::string> calls) {
        // Each fixed step is recorded as a ref, the call and a release, so the entries from i - 1
        // to i + 1 go together. The index stays where it is after erasing, because the call of a
        // directly following group has then moved to i. The vector is a copy, so the recorder
        // keeps its full list.
        for (size_t i = 0; i < calls.size();)
            if (calls[i] == "fixed 7")
                calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(i - 1),
                            calls.begin() + static_cast<std::ptrdiff_t>(i + 2));
            else
                ++i;
        return calls;
    };
    uint64_t tick = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.engine << c.loops);
        EngineUpdatePaused = c.engine;
        MainLoopsPaused = c.loops;
        recorder.calls.clear();
        tick += 20;
        // The tween shows that paused time is lost: it is at 2 after the first case, stands still
        // in the second, and reaches 4 rather than 6 in the third.
        control->UpdateAt(tick);
        EXPECT_EQ(withoutFixedSteps(recorder.calls), c.calls);
    }
}

// Animations still run on a menu scene; only the characters' step is left out.
TEST_F(GameUpdate, CharactersStandStillOnMenuScenes) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\" SceneIsMenu=\"T\"/></Scenes>\n";
    ASSERT_TRUE(Load(p));
    control->InitAfterLoadingScreen();
    recorder.calls.clear();
    Ticks({0, 10});
    EXPECT_TRUE(Calls("character").empty());
    // Shows that both frames really ran, so the missing character calls are not due to an idle
    // control.
    EXPECT_EQ(Calls("animations").size(), 2u);
}

// An object tween carries two value curves. The first drives int and float fields and the x of a
// point, the second drives the y.
TEST_F(GameUpdate, ObjectTweensWriteIntFloatAndPointFieldsAndEnd) {
    ASSERT_TRUE(Load(WithObject()));
    TBrnObjRef game = control->GetGameObject();
    TBrnObjRef door = Object(eObjects, 0);
    control->StartTween(TBrnObjTween(linear(0, 50, 100), linear(0, 0, 100), game, kOverlay));
    control->StartTween(TBrnObjTween(linear(1, 2, 100), linear(0, 0, 100), door, kObjectScale));
    control->StartTween(TBrnObjTween(linear(0, -9, 100), linear(10, 19, 100), door, kObjectPos));
    control->StartTween(TBrnObjTween(linear(0, 1, 100), linear(0, 1, 100), game, kGameQuake));
    // Without a target object the tween is not taken up, which is why five starts give a count of
    // 4.
    control->StartTween(TBrnObjTween(linear(0, 1, 100), linear(0, 1, 100), TBrnObjRef(), kOverlay));
    EXPECT_EQ(control->GetTweenCount(), 4u);
    // Half of the 100 ms has passed, so the overlay is at 25, the scale at 1.5 and the point at
    // (-4.5, 14.5) before rounding.
    Ticks({0, 50});
    EXPECT_EQ(game.GetInt(kOverlay), 25);
    EXPECT_FLOAT_EQ(door.GetFloat(kObjectScale), 1.5f);
    // Toward zero: -4.5 is -4, 14.5 is 14.
    EXPECT_EQ(door.GetPoint(kObjectPos), wxPoint(-4, 14));
    // The bool field was dropped at its first update, untouched.
    EXPECT_EQ(control->GetTweenCount(), 3u);
    EXPECT_FALSE(game.GetBool(kGameQuake));
    // A tween writes its end value in the frame that finishes it and is then removed, so no field
    // stops short.
    Ticks({100});
    EXPECT_EQ(game.GetInt(kOverlay), 50);
    EXPECT_EQ(door.GetPoint(kObjectPos), wxPoint(-9, 19));
    EXPECT_EQ(control->GetTweenCount(), 0u);
}

// The target decides what is replaced: object and field for object tweens, the name for tweens
// given a string.
TEST_F(GameUpdate, StartingATweenForTheSameTargetReplacesIt) {
    ASSERT_TRUE(Load(WithObject()));
    TBrnObjRef game = control->GetGameObject();
    control->StartTween(TBrnObjTween(linear(0, 100, 100), linear(0, 0, 100), game, kOverlay));
    control->StartTween(TBrnObjTween(linear(0, 10, 100), linear(0, 0, 100), game, kOverlay));
    control->StartTween(linear(0, 1, 100), std::string("a"));
    control->StartTween(linear(0, 1, 100), std::string("a"));
    control->StartTween(linear(0, 1, 100), std::string("b"));
    // Callback and script tweens never replace.
    control->StartTween(linear(0, 1, 100), handle(3));
    control->StartTween(linear(0, 1, 100), handle(3));
    // One overlay tween, one each for "a" and "b", and two for the callback.
    EXPECT_EQ(control->GetTweenCount(), 5u);
    Ticks({0, 100});
    // The replaced tween would have ended at 100.
    EXPECT_EQ(game.GetInt(kOverlay), 10);
}

// Every object has two tweens with different fields, so replacement must tell fields apart as well
// as objects. It must also still find the right entry after finished tweens have left the list.
TEST_F(GameUpdate, ReplacementHoldsAcrossManyTargetsAndFinishedFrames) {
    ASSERT_TRUE(Load(WithObject()));
    TBrnObjRef door = Object(eObjects, 0);
    std::vector<TBrnObjRef> objects;
    for (int i = 0; i < 200; ++i)
        objects.push_back(control->GetGame()->CreateObject(eObjects, TBrnObjRef(), -1, true));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const TBrnObjRef& o : objects) {
            control->StartTween(TBrnObjTween(linear(0, 9, 10), linear(0, 0, 10), o, kObjectScale));
            control->StartTween(TBrnObjTween(linear(0, 9, 1000), linear(0, 0, 1000), o, kObjectPos));
        }
        // In later rounds 200 long tweens are still running. The count stays at 400 because each
        // is replaced; without that it would be 600.
        EXPECT_EQ(control->GetTweenCount(), 400u);
        // Short ones end in this frame; the long ones are replaced next round.
        control->UpdateAt(round * 100);
        // In the first round this step of 20 ms ends the 10 ms tweens. In later rounds the 80 ms
        // since the previous round already did. The long ones have run at most 100 of their 1000
        // ms when they are replaced.
        control->UpdateAt(round * 100 + 20);
        EXPECT_EQ(control->GetTweenCount(), 200u);
    }
    EXPECT_FLOAT_EQ(objects[5].GetFloat(kObjectScale), 9.0f);
}

// Callbacks may add to the lists while these are being walked. The remaining entries keep their
// order, and a tween appended in the pass is still reached by it.
TEST_F(GameUpdate, FinishedEntriesLeaveInPlaceAndAppendedTweensRunInTheSamePass) {
    ASSERT_TRUE(Load(HeroProject()));
    control->StartTween(linear(0, 10, 1000), handle(1));
    control->StartTween(linear(0, 10, 10), handle(2));
    control->StartTween(linear(0, 10, 1000), handle(3));
    Ticks({0});
    bool appended = false;
    // Set after the first frame, so the callback acts only in the frames that are checked.
    runtime.onCall = [&](void* c) {
        // The first callback starts a tween and a delay.
        if (c == handle(1) && !appended) {
            // Tween 1 calls back in every frame, so without this flag each frame would add another
            // tween and delay.
            appended = true;
            control->StartTween(linear(0, 10, 1000), handle(4));
            control->SetDelay(0.0, handle(9));
        }
    };
    recorder.calls.clear();
    Ticks({10});
    // After 10 ms the long tweens are at 0.1, recorded as 0, while the 10 ms tween is at its end
    // value.
    EXPECT_EQ(Calls("tween"), (std::vector<std::string>{"tween 1 0", "tween 2 10", "tween 3 0", "tween 4 0"}));
    // The delay appended during the walk of the tweens fires in this frame
    // (its list is walked later); the finished tween released its closure.
    EXPECT_EQ(Calls("call"), (std::vector<std::string>{"call 9"}));
    EXPECT_TRUE(recorder.has("release 2"));
    recorder.calls.clear();
    Ticks({20});
    EXPECT_EQ(Calls("tween"), (std::vector<std::string>{"tween 1 0", "tween 3 0", "tween 4 0"}));
}

TEST_F(GameUpdate, DelaysAppendedWhileTheirListIsWalkedWaitAFrame) {
    ASSERT_TRUE(Load(HeroProject()));
    int calls = 0;
    runtime.onCall = [&](void* c) {
        ++calls;
        // Appended from inside the walk of the delay list, so it waits for the next frame although
        // its delay is 0. A delay that starts itself again therefore cannot hold up a frame.
        if (c == handle(1))
            control->SetDelay(0.0, handle(2));  // the next frame's
    };
    control->SetDelay(5.0, handle(1));
    Ticks({0});
    // The first frame has a step of 0, so the full 5 ms are still left.
    EXPECT_EQ(calls, 0);
    Ticks({5});  // a delay of exactly the time step fires
    EXPECT_EQ(Calls("call"), (std::vector<std::string>{"call 1"}));
    Ticks({5});  // the next frame fires the next-frame delay, even with a step of 0
    EXPECT_EQ(Calls("call"), (std::vector<std::string>{"call 1", "call 2"}));
    EXPECT_EQ(control->GetDelayCount(), 0u);
    // Each script delay holds one reference from start to firing.
    EXPECT_EQ(Calls("ref"), (std::vector<std::string>{"ref 1", "ref 2"}));
    EXPECT_EQ(Calls("release"), (std::vector<std::string>{"release 1", "release 2"}));
}

// Every kind of tween and delay is covered, with both NaN and infinity. One such number in a start
// or end value, or in a delay, is enough for a refusal.
TEST_F(GameUpdate, NumbersThatAreNotFiniteAreRefused) {
    ASSERT_TRUE(Load(WithObject()));
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Created before the refused calls, so that it catches their messages.
    CapturedLog log;
    control->StartTween(linear(nan, 1, 100), std::string("a"));
    control->StartTween(linear(0, inf, 100), handle(3));
    control->StartTween(TBrnObjTween(linear(0, nan, 100), linear(0, 0, 100), control->GetGameObject(), kOverlay));
    control->SetDelay(nan, handle(1));
    control->SetDelay(inf, std::string("x = 1"));
    EXPECT_EQ(control->GetTweenCount(), 0u);
    EXPECT_EQ(control->GetDelayCount(), 0u);
    EXPECT_TRUE(log.Contains("A tween with a number that is not finite is refused.")) << log.Text();
    EXPECT_TRUE(log.Contains("A delay with a number that is not finite is refused."));
    // The refused script tween's reference is given back.
    EXPECT_TRUE(recorder.has("release 3"));
    // A refused delay never took a reference, so there is none to give back.
    EXPECT_FALSE(recorder.has("ref 1"));
}

// Converting a double outside the range of int is undefined in C++, so the value has to be limited
// before it is written.
TEST_F(GameUpdate, HugeTweenValuesAreKeptInsideInt) {
    ASSERT_TRUE(Load(WithObject()));
    TBrnObjRef game = control->GetGameObject();
    control->StartTween(TBrnObjTween(linear(0, 1e300, 10), linear(0, 0, 10), game, kOverlay));
    Ticks({0, 10});
    EXPECT_EQ(game.GetInt(kOverlay), std::numeric_limits<int>::max());
}

TEST_F(GameUpdate, TheQuakeMovesThePictureWithinItsForce) {
    ASSERT_TRUE(Load(HeroProject()));
    TBrnObjRef game = control->GetGameObject();
    game.SetValue(kGameQuake, true, eSendNever);
    game.SetValue(TTGame::GameQuakeSpeed, 100, eSendNever);
    game.SetValue(TTGame::GameQuakeForceX, 0, eSendNever);
    game.SetValue(TTGame::GameQuakeForceY, 5, eSendNever);
    // The quake speed is the time in ms that must be exceeded before the offset changes.
    Ticks({0, 60});
    EXPECT_EQ(control->GetQuakeOffset(), wxPoint(0, 0));  // 60 ms are not above 100
    bool moved = false;
    uint64_t tick = 60;
    for (int i = 0; i < 50; ++i) {
        // Just above the 100 ms, so every frame may choose a new offset.
        tick += 101;
        control->UpdateAt(tick);
        const wxPoint o = control->GetQuakeOffset();
        EXPECT_EQ(o.x, 0);
        // A force of 5 gives offsets from -5 up to but not including 5.
        EXPECT_GE(o.y, -5);
        EXPECT_LE(o.y, 4);
        // A single offset may well be 0, so it is enough that one of the fifty frames moved the
        // picture.
        moved = moved || o.y != 0;
    }
    EXPECT_TRUE(moved);
    // The largest force stays in range; no overflow.
    game.SetValue(TTGame::GameQuakeForceX, std::numeric_limits<int>::max(), eSendNever);
    // Twice the largest force is 4294967294, which does not fit into an int. The upper bound needs
    // no check, as no int is above it.
    for (int i = 0; i < 20; ++i) {
        tick += 101;
        control->UpdateAt(tick);
        EXPECT_GE(control->GetQuakeOffset().x, -std::numeric_limits<int>::max());
    }
    // Without the quake the offset is 0 at once.
    game.SetValue(kGameQuake, false, eSendNever);
    // Only 1 ms passes, so returning to 0 does not wait for the quake speed.
    control->UpdateAt(tick + 1);
    EXPECT_EQ(control->GetQuakeOffset(), wxPoint(0, 0));
}

// A condition object that takes itself and the next one out of the list.
struct LeavingCondition : TEventHandlerInterface {
    // Stays null for conditions that only count their events.
    std::vector<TEventHandlerInterface*>* list = nullptr;
    int events = 0;
    void OnEvent(int field, TBrennacObject*) override {
        EXPECT_EQ(field, 194);
        ++events;
        // Removes the first two entries, so the object using it must be at the front. The size
        // check keeps the erase inside the vector.
        if (list && list->size() >= 2)
            list->erase(list->begin(), list->begin() + 2);
    }
};

TEST_F(GameUpdate, ConditionObjectsMayLeaveTheListWhileItIsWalked) {
    ASSERT_TRUE(Load(HeroProject()));
    LeavingCondition a, b, c;
    a.list = &control->conditionObjects;
    control->conditionObjects = {&a, &b, &c};
    // The walk calls a at index 0, where c lands once a and b are erased. It then goes on to index
    // 1, which is past the end, so c waits for the next frame.
    Ticks({0});
    EXPECT_EQ(a.events, 1);
    EXPECT_EQ(b.events, 0);
    EXPECT_EQ(c.events, 0);  // it moved into the walked place
    Ticks({1});
    EXPECT_EQ(c.events, 1);
}

// The active integrations are polled every frame, Steam, then Galaxy, then
// Epic; an inactive one is not. The fake libraries write their calls to one
// file, so the order across them shows.
TEST_F(GameUpdate, ActiveStorePlatformsAreUpdatedEveryFrameEvenWhilePaused) {
    ASSERT_TRUE(Load(HeroProject()));
    brntest::TempDir scratch{"brn_store"};
    const std::string calls = scratch / "calls.txt";
    setenv("BRN_FAKE_STORE_LOG", calls.c_str(), 1);
    FakeLibrary<FakeSteam> steam("steam_full", "libsteam_api.so");
    FakeLibrary<FakeGalaxy> galaxy("galaxy_full", "libGalaxy.so");
    FakeLibrary<FakeEos> eos("eos_full", "libEOSSDK-Linux-Shipping.so");
    TGameClientSDK* store = control->GetClientSDK();
    // The control's own integrations are deleted before their pointers are replaced. The new
    // objects belong to the store from then on; the test does not delete the last ones.
    delete store->steam;
    delete store->galaxy;
    delete store->eos;
    store->steam = new TSteamSDK(steam.Dir());
    store->galaxy = new TGalaxySDK(galaxy.Dir());
    store->eos = new TEosSDK(eos.Dir());
    // The Epic integration needs this separate start, and the status check makes sure it is active
    // before frames are counted.
    store->eos->InitSDK(L"c", L"s", L"p", L"sb", L"d");
    ASSERT_TRUE(store->eos->GetStatus(false));
    // Drops the calls made during start-up, so the file holds only what the frames write.
    std::remove(calls.c_str());
    EngineUpdatePaused = true;
    Ticks({0, 10});
    EXPECT_EQ(brntest::readBytes(calls), "Input RunFrame\nGetError\nProcessData\nEOS_Platform_Tick platform\n"
                                         "Input RunFrame\nGetError\nProcessData\nEOS_Platform_Tick platform\n");

    // Steam did not start: it is not polled; the others go on.
    steam->initResult = false;
    delete store->steam;
    store->steam = new TSteamSDK(steam.Dir());
    std::remove(calls.c_str());
    Ticks({20});
    EXPECT_EQ(brntest::readBytes(calls), "GetError\nProcessData\nEOS_Platform_Tick platform\n");
    unsetenv("BRN_FAKE_STORE_LOG");
    EngineUpdatePaused = false;
}

// Runs the same frames with real Lua scripts, so callbacks are script functions and results are
// read from globals.
class LuaUpdate : public LuaControlTest {};

TEST_F(LuaUpdate, LuaTweensWriteGlobalsAndFieldsAndCallbacksEndOnFalseButGoOnAfterAnError) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    CapturedLog log;
    ASSERT_TRUE(Run("t = {}\n"
                    "startTween('g', 0, 10, 100)\n"
                    "startTween('t.x', 0, 10, 100, 15, false, false)\n"
                    "calls = 0\n"
                    "startCallbackTween(function(v) calls = calls + 1 end, 0, 1, 1000)\n"
                    "startCallbackTween(function(v) return false end, 0, 1, 1000)\n"
                    "failures = 0\n"
                    "startCallbackTween(function(v) failures = failures + 1 error('broken') end, 0, 1, 1000)\n"
                    "setDelay(20, 'delayed = true')\n"
                    "setDelay(20, function() delayedFn = true end)\n"));
    // Two value tweens and three callback tweens; the delays are counted separately.
    EXPECT_EQ(control->GetTweenCount(), 5u);
    // Callbacks already run in the first frame with its step of 0, which is where the one
    // returning false ends. The 50 ms step then fires both 20 ms delays and brings the value
    // tweens to half.
    Ticks({0, 50});
    EXPECT_EQ(Global("g"), "5.0");
    // The field is copied to a global, since the check reads globals by name.
    ASSERT_TRUE(Run("tx = t.x"));
    EXPECT_EQ(Global("tx"), "5.0");
    EXPECT_EQ(Global("delayed"), "true");
    EXPECT_EQ(Global("delayedFn"), "true");
    // The false one ended after one call; the raising one goes on.
    EXPECT_EQ(control->GetTweenCount(), 4u);
    EXPECT_TRUE(log.Contains("broken")) << log.Text();
    Ticks({100});
    EXPECT_EQ(Global("g"), "10.0");
    // One call for each of the ticks 0, 50 and 100.
    EXPECT_EQ(Global("calls"), "3");
    EXPECT_EQ(Global("failures"), "3");
    // Both value tweens are finished; the two 1000 ms callbacks are left.
    EXPECT_EQ(control->GetTweenCount(), 2u);
}

TEST_F(LuaUpdate, ScriptArgumentsThatMakeNoTweenAreLogged) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    CapturedLog log;
    // In Lua 0/0 is NaN and 1/0 is infinity. The refusals are logged and not raised as errors, so
    // the script runs through all four calls.
    ASSERT_TRUE(Run("startTween('g', 0/0, 1, 100)\n"
                    "startTween('g', 0, 1, 100, 99)\n"
                    "startCallbackTween(print, 0, 1, 1/0)\n"
                    "setDelay(0/0, 'x = 1')\n"));
    EXPECT_EQ(control->GetTweenCount(), 0u);
    EXPECT_EQ(control->GetDelayCount(), 0u);
    EXPECT_TRUE(log.Contains("startTween: the numbers must be finite")) << log.Text();
    EXPECT_TRUE(log.Contains("startTween: there is no easing 99"));
    EXPECT_TRUE(log.Contains("startCallbackTween: the numbers must be finite"));
    EXPECT_TRUE(log.Contains("setDelay: the delay must be finite"));
}

TEST_F(LuaUpdate, TheSystemSwitchesPauseTheEngineAndTheMainLoops) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    ASSERT_TRUE(Run("loops = 0\nfunction tick() loops = loops + 1 end\nstartTween('g', 0, 100, 100)"));
    // Handlers are given by the name of a global Lua function.
    control->mainLoopHandlers = {"tick"};
    Ticks({0});
    EXPECT_EQ(Global("loops"), "1");
    ASSERT_TRUE(Run("system.pauseEngineUpdate = true"));
    EXPECT_TRUE(EngineUpdatePaused);
    // Main loops go on while the engine is paused; the two switches work independently.
    Ticks({50});
    EXPECT_EQ(Global("loops"), "2");
    EXPECT_EQ(Global("g"), "0.0");  // tweens stand still
    ASSERT_TRUE(Run("system.pauseEngineUpdate = false system.pauseMainLoops = true paused = system.pauseMainLoops"));
    EXPECT_EQ(Global("paused"), "true");
    Ticks({100});
    EXPECT_EQ(Global("loops"), "2");
    // Only the last 50 ms count for the tween. With the paused frame included it would have
    // reached 100.
    EXPECT_EQ(Global("g"), "50.0");
}

TEST_F(LuaUpdate, TheObjectMethodToTweensTheOverlay) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    // Easing 0 (back in) ends a hair below 1: the field still lands on 50.
    ASSERT_TRUE(Run("game:to(100, {GameOverlayVisibility = 50})"));
    EXPECT_EQ(control->GetTweenCount(), 1u);
    Ticks({0, 100});
    // Int fields cut toward zero, so a value slightly below 50 would otherwise be stored as 49.
    EXPECT_EQ(control->GetGameObject().GetInt(kOverlay), 50);
}

}  // namespace
