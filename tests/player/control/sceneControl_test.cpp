// Scene changes: the halves of each fade effect, the switch between them,
// queued requests, the character's copy in the old scene, and the
// notification rule of the current-scene field.
#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "player/components/components.h"
#include "player/cursorControl.h"
#include "testutil/capturedlog.h"

using namespace controltest;

namespace {

// Drives scene changes with a clock that the tests set by hand, so each half of a fade ends at an
// exact tick. A test writes the effect and delay into the game object, requests a scene and then
// calls FrameAt to let time pass. The fakes record when the old scene ends, the new one begins and
// the characters are set, and the tests compare that order. The clock keeps its value between
// frames, and the first frame of a half starts its timer.
uint64_t g_now = 0;
uint64_t fakeTicks() { return g_now; }

// Records the fields of the game object that notify.
struct FieldWatcher : TEventHandlerInterface {
    std::vector<int> fields;
    void OnEvent(int field, TBrennacObject*) override { fields.push_back(field); }
};

class SceneChange : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        g_now = 1000;
        // Replaces the time source before the project is loaded, so the controller works with the
        // fake ticks from its start.
        SetControlTicks(fakeTicks);
        Project p = HeroProject();
        ASSERT_TRUE(Load(HeroProject()));
        control->InitAfterLoadingScreen();
        recorder.calls.clear();
    }
    void Effect(int effect, int delay) {
        TBrnObjRef game = control->GetGameObject();
        // Written without notification, so preparing a test sets off no event handlers.
        game.SetValue(TTGame::GameFadeEffect, effect, eSendNever);
        game.SetValue(TTGame::GameFadeDelay, delay, eSendNever);
    }
    TSceneControl& Scenes() { return control->GetSceneControl(); }
    TBrnObjRef Scene(int id) { return Object(eScenes, id); }
    // One frame of the change at the tick.
    void FrameAt(uint64_t tick) {
        g_now = tick;
        // Without a running change only the clock moves, so a test may step past the end of a
        // fade.
        if (Scenes().FadingToNewScene())
            Scenes().DrawFade();
    }
};

TEST_F(SceneChange, EachEffectHasItsHalves) {
    // Effect 0 does everything at once. Effect 1 switches at once and sets the characters at the
    // end, 2 switches at the end, and 3 switches in the middle. Effects 4 and 13 blend: the new
    // scene begins while the old one is still there, which ends only in the clean-up.
    struct Case {
        int effect;
        // What a request does at once, and after the first and second frame
        // that reach the end of a half.
        std::vector<std::string> atOnce, firstHalfDone, secondHalfDone;
        bool blend;
    } cases[] = {
        {0, {"end Room", "begin Garden", "setCharacters Garden"}, {}, {}, false},
        {1, {"end Room", "begin Garden"}, {"setCharacters Garden"}, {}, false},
        {2, {}, {"end Room", "begin Garden", "setCharacters Garden"}, {}, false},
        {3, {}, {"end Room", "begin Garden"}, {"setCharacters Garden"}, false},
        {4, {"setCharacters Garden", "begin Garden"}, {"end Room", "setCharacters Garden"}, {}, true},
        {13, {"setCharacters Garden", "begin Garden"}, {"end Room", "setCharacters Garden"}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // Back to the room without a fade.
        Scenes().ShowScene(Scene(0), false, false);
        recorder.calls.clear();
        Effect(c.effect, 1000);
        const uint64_t start = g_now;
        Scenes().ShowScene(Scene(1), true, false);
        EXPECT_EQ(recorder.calls, c.atOnce);
        EXPECT_EQ(Scenes().IsBlending(), c.blend);
        EXPECT_EQ(Scenes().FadingToNewScene(), c.effect != 0);
        EXPECT_EQ(control->GetCursorControl()->normalCursor, c.effect == 0);
        recorder.calls.clear();
        FrameAt(start + 1);  // the timer restarts at the first frame
        // With a start of 1000 the frames fall on 1001, 2001, 2001 and 3001, and the next case
        // starts at 3001. A step of 1000 covers the whole delay, so it also ends the halves of 500
        // that effect 3 has.
        FrameAt(start + 1 + 1000);
        EXPECT_EQ(recorder.calls, c.firstHalfDone);
        recorder.calls.clear();
        FrameAt(start + 1 + 1000);  // restarts the second half's timer
        FrameAt(start + 1 + 2000);
        EXPECT_EQ(recorder.calls, c.secondHalfDone);
        EXPECT_FALSE(Scenes().FadingToNewScene());
        EXPECT_TRUE(control->GetCursorControl()->normalCursor);
        EXPECT_EQ(name(Scenes().GetSceneObject()), "Garden");
    }
}

TEST_F(SceneChange, FadeInAndOutSplitsAnOddDelay) {
    Effect(3, 1001);
    Scenes().ShowScene(Scene(1), true, false);
    // 1001 / 2 is 500 in whole numbers; the odd tick is dropped and both halves last 500.
    EXPECT_EQ(Scenes().GetDuration(), 500);
    FrameAt(g_now);
    // Each step counts from the frame before: 1000 starts the timer, 1499 is one tick short of the
    // half, and 1500 reaches it.
    FrameAt(g_now + 499);
    EXPECT_FALSE(recorder.has("begin Garden"));
    FrameAt(g_now + 1);
    EXPECT_TRUE(recorder.has("begin Garden"));
    EXPECT_TRUE(Scenes().IsSecondHalf());
    EXPECT_EQ(Scenes().GetDuration(), 500);
}

TEST_F(SceneChange, ADelayOfZeroOrLessEndsEachHalfAtOnce) {
    for (int delay : {0, -5}) {
        SCOPED_TRACE(delay);
        Scenes().ShowScene(Scene(0), false, false);
        Effect(3, delay);
        Scenes().ShowScene(Scene(1), true, false);
        // The clock stands still here; each frame still ends one half, so two frames complete the
        // change.
        FrameAt(g_now);
        EXPECT_TRUE(Scenes().IsSecondHalf());
        FrameAt(g_now);
        EXPECT_FALSE(Scenes().FadingToNewScene());
    }
}

TEST_F(SceneChange, AnUnknownEffectBlendsAndIsLogged) {
    CapturedLog log;
    Effect(99, 100);
    Scenes().ShowScene(Scene(1), true, false);
    EXPECT_TRUE(log.Contains("Unknown fade effect 99")) << log.Text();
    EXPECT_TRUE(Scenes().IsBlending());
    FrameAt(g_now);
    // The unknown effect keeps the delay that was set: 100 ticks after the first frame the blend
    // is over.
    FrameAt(g_now + 100);
    EXPECT_FALSE(Scenes().FadingToNewScene());
}

TEST_F(SceneChange, ASecondRequestWaitsForTheFirstsCleanUpAndReadsTheEffectThen) {
    Effect(2, 100);
    Scenes().ShowScene(Scene(1), true, false);
    Scenes().ShowScene(Scene(0), true, false);
    // The running change stays in the queue until its clean-up, so it counts along with the
    // waiting one.
    EXPECT_EQ(Scenes().GetQueueSize(), 2u);
    Effect(0, 100);  // the second change reads this when it starts
    FrameAt(g_now);
    FrameAt(g_now + 100);
    // The frame that ends the first change also runs the second one to its end, because effect 0
    // needs no frames of its own.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"end Room", "begin Garden", "setCharacters Garden",
                                                        "end Garden", "begin Room", "setCharacters Room"}));
    EXPECT_EQ(Scenes().GetQueueSize(), 0u);
    EXPECT_FALSE(Scenes().FadingToNewScene());
}

TEST_F(SceneChange, ManyInstantRequestsRunInALoop) {
    Effect(0, 0);
    // Requests made while an instant change runs queue behind it.
    for (int i = 0; i < 1000; ++i)
        Scenes().ShowScene(Scene(i % 2), true, false);
    EXPECT_EQ(Scenes().GetQueueSize(), 0u);
    // The first request names the Room that is already showing and still counts, so a scene may
    // begin again without a change of place.
    EXPECT_EQ(Calls("begin").size(), 1000u);
}

TEST_F(SceneChange, TheCurrentSceneFieldChangesWithoutNotification) {
    FieldWatcher watcher;
    control->GetGameObject().RegisterEventHandler(&watcher, false);
    Effect(0, 0);
    Scenes().ShowScene(Scene(1), true, false);
    // The watcher lives on the stack and must be taken off the game object before it goes out of
    // scope.
    control->GetGameObject().UnRegisterEventHandler(&watcher);
    EXPECT_EQ(name(control->GetGameObject().GetLink(TTGame::GameCurrentScene)), "Garden");
    // Other fields may notify during the change; only the current-scene field must stay out of the
    // list.
    for (int f : watcher.fields)
        EXPECT_NE(f, TTGame::GameCurrentScene);
}

TEST_F(SceneChange, TheCharacterStaysVisibleInTheOldSceneAsACopyUntilTheCleanUp) {
    auto* hero = static_cast<FakeCharacter*>(control->GetCharacters()[0]);
    hero->entity = static_cast<int>(EE()->CreateEntity());
    // Four different values, so a copy that mixed up the colour channels would show.
    EE()->FAssignOrReplace<RColor>(static_cast<uint32_t>(hero->entity), 0.5f, 0.25f, 1.0f, 0.75f);
    Effect(4, 100);
    // With no character named in the first argument, the Hero is the one who is placed.
    Scenes().ChangeScene(TBrnObjRef(), Scene(1), true, wxPoint(30, 40), 90);
    EXPECT_TRUE(recorder.has("place Hero in Garden at 30,40 facing 90")) << ::testing::PrintToString(recorder.calls);
    const int clone = Scenes().GetCloneEntity();
    ASSERT_GE(clone, 0);
    const auto id = static_cast<uint32_t>(clone);
    ASSERT_NE(EE()->FGet<RColor>(id), nullptr);
    EXPECT_FLOAT_EQ(EE()->FGet<RColor>(id)->green, 0.25f);
    EXPECT_TRUE(EE()->Has<ERenderable>(id));
    EXPECT_TRUE(EE()->Has<EActive>(id));
    FrameAt(g_now);
    FrameAt(g_now + 100);
    // -1 stands for no copy; the entity itself has to be gone too, or it would stay visible in the
    // old scene.
    EXPECT_EQ(Scenes().GetCloneEntity(), -1);
    EXPECT_FALSE(EE()->IsAlive(id));
}

TEST_F(SceneChange, ChangingToAnObjectsSceneFacesAwayFromTheObject) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Garden\">" +
               links("SceneObjects", {0}, 6, true) +
               "</Scene></Scenes>\n<Objects tableId=\"6\">"
               "<Object id=\"0\" name=\"Gate\" ObjectDirection=\"90\"><ObjectPosition x=\"5\" y=\"6\"/></Object>"
               "<Object id=\"1\" name=\"Loose\"/></Objects>\n";
    // The set-up has already loaded a controller, which has to go before the second Load. Clearing
    // the pointer keeps a deleted object from being used if that Load fails.
    delete control;
    control = nullptr;
    ASSERT_TRUE(Load(p));
    recorder.calls.clear();
    Effect(0, 0);
    // Passing -1 leaves the direction to the object: the Gate's 90 turned by 180 gives the 270
    // expected below.
    Scenes().ChangeScene(TBrnObjRef(), Object(eObjects, 0), true, -1);
    EXPECT_TRUE(recorder.has("place Hero in Garden at 5,6 facing 270")) << ::testing::PrintToString(recorder.calls);
    recorder.calls.clear();
    Scenes().ChangeScene(TBrnObjRef(), Object(eObjects, 1), true, -1);  // no scene owns it
    Scenes().ShowScene(TBrnObjRef(), true, false);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(SceneChange, FinishingAFadeCompletesItAtOnce) {
    Effect(3, 1000);
    Scenes().ShowScene(Scene(1), true, false);
    // No frame is drawn and the clock does not move; the call runs through both halves by itself.
    Scenes().FinishFade();
    EXPECT_FALSE(Scenes().FadingToNewScene());
    EXPECT_EQ(name(Scenes().GetSceneObject()), "Garden");
}

TEST_F(SceneChange, TheWaitCursorShowsDuringTheChangeAndHidingTheCursorKeepsIt) {
    control->GetGameObject().SetValue(TTGame::GameHideCursor, true, eSendNever);
    Effect(0, 0);
    Scenes().ShowScene(Scene(1), true, false);
    // The change is already over here. Without the hidden cursor, effect 0 leaves normalCursor
    // true, as the table of effects above expects.
    EXPECT_FALSE(control->GetCursorControl()->normalCursor);
}

}  // namespace
