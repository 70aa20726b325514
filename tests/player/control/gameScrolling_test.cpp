// Scrolling of the running scene: character following, scroll-to with its
// smooth start and slow-down, edge zones, and the clamps into the scroll
// area; the viewport base's table of operations.
#include <cmath>

#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "player/components/components.h"
#include "player/savegame/savegameManaged.h"
#include "testutil/capturedlog.h"

using namespace controltest;

// Declared outside the unnamed namespace so that it links to the definition elsewhere. The edge
// speeds live outside the fixture and would otherwise carry over from one test or case to the
// next.
void ResetEdgeScrollSpeeds();

namespace {

// The stand-in scene with its scroll entity, recording nothing.
struct ScrollScene : TRunningScene {};

// Supplies scenes and characters for the tests. Its characters have a sprite rectangle that a test
// can set freely, which following and centring are measured against.
struct ScrollRuntime : FakeRuntime {
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<ScrollScene>(); }
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& c) override {
        auto out = std::make_unique<SpriteCharacter>(c);
        return out;
    }
    // The rectangle starts empty; Place or a test fills it in.
    struct SpriteCharacter : TRuntimeCharacter {
        using TRuntimeCharacter::TRuntimeCharacter;
        wxRect GetCurrentSpriteRect() const override { return rect; }
        wxRect rect;
    };
};

// Runs the control on a scene larger than its window. The scroll position can go from 0 to 1000 -
// 320 = 680 across and to 600 - 200 = 400 down, the limits that many expected values come from.
class Scrolling : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Installed before loading, so that the hero is made by this runtime; the cast in Hero()
        // depends on it.
        scrollRuntime.Install();
        ResetEdgeScrollSpeeds();
        ASSERT_TRUE(Load(HeroProject()));
        control->InitAfterLoadingScreen();
        control->RegisterEventHandler();
        // A 320x200 window onto a 1000x600 scene.
        control->GetScene()->SetScrollSizes(wxSize(320, 200), wxSize(1000, 600));
        Game().SetValue(TTGame::GameScrollSpeed, 1000, eSendAlways);  // 1 px/ms
        Game().SetValue(TTGame::GameScrollCenterCharacter, true, eSendNever);
        // With 10 pixels on each side of a 320x200 window, the mouse is in a zone near x 0 or 320
        // and near y 0 or 200. The centre set below lies outside all of them.
        Game().SetValue(TTGame::GameCursorHorizontalScrollDistance, 10, eSendNever);
        Game().SetValue(TTGame::GameCursorVerticalScrollDistance, 10, eSendNever);
        Game().SetValue(TTGame::GameSmoothScrolling, false, eSendNever);
        Mouse(160, 100);
        // Off by default, so only tests that switch it on scroll by the mouse.
        S().scrollOnEdges = false;
        control->ScrollUpdate(0);  // the scrolling flag starts set
    }
    TBrnObjRef Game() { return control->GetGameObject(); }
    // Looks the entity up on each call, so it also gives the current one after a game is loaded.
    // The pointer must not be null.
    RSceneScroll& S() { return *control->GetSceneScroll(); }
    // The unchecked cast holds only for characters made by ScrollRuntime.
    ScrollRuntime::SpriteCharacter& Hero() {
        return *static_cast<ScrollRuntime::SpriteCharacter*>(control->GetCurrentCharacter());
    }
    void Mouse(int x, int y) { control->ProcessMessage(eMouseMove, wxPoint(x, y)); }
    // The position as the game object shows it, in whole pixels, while S().scroll keeps fractions.
    wxPoint Published() { return Game().GetPoint(TTGame::GameScrollPosition); }
    // Puts the character's position at the bottom centre of its sprite: Place(600, 300, 40, 100)
    // gives (620, 400).
    void Place(int x, int y, int w, int h) {
        Hero().position = wxPoint(x + w / 2, y + h);
        Hero().rect = wxRect(x, y, w, h);
    }
    ScrollRuntime scrollRuntime;
};

TEST_F(Scrolling, SceneEntityCarriesScrollState) {
    ASSERT_NE(control->GetSceneScroll(), nullptr);
    EXPECT_EQ(S().viewSize.width, 320);
    EXPECT_EQ(S().sceneSize.width, 1000);
}

// The view follows only when the sprite leaves the window less its margin. With margin 20 the
// inner right edge is at 300, so a sprite reaching from 290 to 310 starts a move, while one from
// 100 to 120 does not.
TEST_F(Scrolling, ComfortZoneDecidesWhetherTheViewFollows) {
    struct Case {
        const char* what;
        wxRect rect;
        int margin;
        bool moves;
        float targetX, targetY;
    } cases[] = {
        {"inside with margin", wxRect(100, 50, 20, 40), 20, false, 0, 0},
        {"right edge past the margin", wxRect(290, 50, 20, 40), 20, true, 140, 0},
        {"far right, target limited to Z - E", wxRect(980, 500, 20, 40), 0, true, 680, 400},
        {"empty sprite at the position", wxRect(0, 0, 0, 0), 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings the view back to the origin with the hero well inside it, so that no target is
        // left over from the case before.
        Place(100, 50, 20, 40);
        control->SetScrollPosition(0, 0);
        control->MoveScene(0);
        Game().SetValue(TTGame::GameHorizontalScrollDistance, c.margin, eSendNever);
        Game().SetValue(TTGame::GameVerticalScrollDistance, 0, eSendNever);
        // The position is set off the sprite's middle on purpose. The target 140 is the middle 300
        // less half the window, 160; the position 295 would give 135.
        Hero().position = wxPoint(c.rect.x + 5, c.rect.y + 5);
        Hero().rect = c.rect;
        control->MoveScene(16);
        EXPECT_EQ(S().scroll.x != 0 || S().scroll.y != 0, c.moves);
        // In the far right case the middle (990, 520) asks for (830, 420), which is limited to
        // (680, 400). Where nothing moves, the target stays at 0.
        EXPECT_FLOAT_EQ(control->GetScrollTargetX(), c.targetX);
        EXPECT_FLOAT_EQ(control->GetScrollTargetY(), c.targetY);
        // Without smoothing the step is ms x speed x 16 x 60 / 1000 per axis share.
        if (c.moves) {
            EXPECT_GT(S().scroll.x, 0);
        }
    }
}

TEST_F(Scrolling, ScrollToTheCurrentPositionEndsInTheFrameItStarts) {
    control->SetScrollPosition(50, 40);
    control->MoveScene(0);
    // Writing the destination is what starts a scroll-to: the flag is up before any frame has run.
    Game().SetValue(TTGame::GameScrollToPoint, wxPoint(50, 40), eSendAlways);
    EXPECT_TRUE(Game().GetBool(TTGame::GameScrollTo));
    EXPECT_FALSE(S().scrollOnEdges);  // switched off while the scroll-to runs
    control->MoveScene(16);
    EXPECT_FALSE(Game().GetBool(TTGame::GameScrollTo));
    EXPECT_EQ(Published(), wxPoint(50, 40));
}

// A destination beyond the scroll area has to be limited first, since the view could never reach
// it and the scroll-to would not end.
TEST_F(Scrolling, ScrollToOutsideTheSceneIsLimitedAndArrives) {
    Game().SetValue(TTGame::GameScrollToPoint, wxPoint(5000, -30), eSendAlways);
    control->MoveScene(16);
    // The destination written back is the limited one.
    EXPECT_EQ(Game().GetPoint(TTGame::GameScrollToPoint), wxPoint(680, 0));
    int frames = 0;
    // The frame limit turns a scroll-to that never arrives into a failure instead of a hang. At
    // 15.36 pixels per 16 ms frame, 680 pixels take about 45 frames.
    while (Game().GetBool(TTGame::GameScrollTo) && frames < 1000) {
        control->MoveScene(16);
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(Published(), wxPoint(680, 0));
}

// Speed is scaled by the smaller of two roots, one of the time since the start and one of the
// distance left. The first case gives 0.25 x 960 x 0.5 = 120; there the distance root, sqrt(680 /
// 960), is larger and has no say.
TEST_F(Scrolling, SmoothStartAtRootOfTimeAndSlowDownNearTheTarget) {
    Game().SetValue(TTGame::GameSmoothScrolling, true, eSendNever);
    control->ScrollUpdate(0);           // copies the smooth flag
    const float full = 1.0f * 16 * 60;  // px per second at speed 1 px/ms
    struct Case {
        const char* what;
        float from, to;
        int ms;
        float expected;
    } cases[] = {
        // Long motion: the first 250 ms go at sqrt(0.25) of full speed.
        {"start", 0, 680, 250, 0.25f * full * 0.5f},
        // Remaining 96 px with s = 960: f = min(sqrt(0.1 s), sqrt(96 / 960)).
        {"near the target", 584, 680, 100, 584 + 0.1f * full * std::sqrt(96.0f / full)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control->SetScrollPosition(c.from, 0);
        Game().SetValue(TTGame::GameScrollToPoint, wxPoint(static_cast<int>(c.to), 0), eSendAlways);
        control->MoveScene(c.ms);
        // In the second case both roots are sqrt(0.1), about 0.316, so the view goes from 584 to
        // about 614.36.
        EXPECT_NEAR(S().scroll.x, c.expected, 0.01);
    }
    // After more than one second the motion runs at full speed.
    control->SetScrollPosition(0, 0);
    Game().SetValue(TTGame::GameScrollToPoint, wxPoint(680, 0), eSendAlways);
    for (int i = 0; i < 7; ++i)
        control->MoveScene(160);  // 1.12 s: 0.4 + 0.57 + ... below the remaining second
    // Seven frames of 160 ms pass one second only if the motion time adds up from frame to frame.
    EXPECT_GT(control->GetScrollMotionTime(), 1.0f);
}

// A plain edge step is 16 pixels for 16 ms, so 100 becomes 116 or 84. The scrolling flag tells
// that the mouse is in an active zone, not that the view moved: at the end of the area it is set
// while the position stays.
TEST_F(Scrolling, EdgeZones) {
    S().scrollOnEdges = true;
    struct Case {
        const char* what;
        wxPoint start, mouse;
        bool smooth;
        bool scrolling;
        wxPoint after;
    } cases[] = {
        {"centre", wxPoint(100, 100), wxPoint(160, 100), false, false, wxPoint(100, 100)},
        {"right zone", wxPoint(100, 100), wxPoint(315, 100), false, true, wxPoint(116, 100)},
        {"left zone", wxPoint(100, 100), wxPoint(5, 100), false, true, wxPoint(84, 100)},
        {"left zone at P.x 0 still scrolls", wxPoint(0, 100), wxPoint(0, 100), false, true, wxPoint(0, 100)},
        {"bottom zone", wxPoint(100, 100), wxPoint(160, 195), false, true, wxPoint(100, 116)},
        {"top zone at the area's end", wxPoint(100, 0), wxPoint(160, 2), false, true, wxPoint(100, 0)},
        {"smooth start", wxPoint(100, 100), wxPoint(315, 100), true, true, wxPoint(101, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, speed built up in one case would shift the next. The smooth case relies on
        // starting from rest: it gets to 101 in the frame where the others get to 116.
        ResetEdgeScrollSpeeds();
        Game().SetValue(TTGame::GameSmoothScrolling, c.smooth, eSendNever);
        control->SetScrollPosition(static_cast<float>(c.start.x), static_cast<float>(c.start.y));
        Mouse(c.mouse.x, c.mouse.y);
        control->ScrollUpdate(16);
        EXPECT_EQ(control->IsScrolling(), c.scrolling);
        EXPECT_EQ(Published(), c.after);
    }
}

TEST_F(Scrolling, EdgeScrollingSuspendsFollowing) {
    S().scrollOnEdges = true;
    // The view is already at the left end, so edge scrolling is active without moving it. A change
    // of position could then come only from following the hero, who is placed far outside the
    // window.
    Mouse(0, 100);
    control->ScrollUpdate(16);
    ASSERT_TRUE(control->IsScrolling());
    Place(900, 100, 20, 40);
    control->MoveScene(16);
    EXPECT_EQ(Published(), wxPoint(0, 0));
}

TEST_F(Scrolling, HorizontalGlidesOutVerticalStops) {
    S().scrollOnEdges = true;
    Game().SetValue(TTGame::GameSmoothScrolling, true, eSendNever);
    control->SetScrollPosition(300, 200);
    Mouse(318, 198);  // bottom right corner
    // These frames build up speed. Even at the full 16 pixels each they cover 320 of the 380
    // pixels left to the right, so there is still room to glide.
    for (int i = 0; i < 20; ++i)
        control->ScrollUpdate(16);
    // A copy, because S() returns a reference to the live state that the next update changes.
    const RSceneScroll before = S();
    Mouse(160, 100);
    control->ScrollUpdate(16);
    EXPECT_GT(S().scroll.x, before.scroll.x);  // glides on
    EXPECT_EQ(S().scroll.y, before.scroll.y);  // stops at once
    // The flag drops as soon as the mouse leaves the zone, even while the view still glides.
    EXPECT_FALSE(control->IsScrolling());
}

TEST_F(Scrolling, SceneNoLargerThanTheWindowNeverScrolls) {
    // Scene less window is negative on both axes here, so the limit has to come out as 0 and not
    // as -20 or -50.
    control->GetScene()->SetScrollSizes(wxSize(320, 200), wxSize(300, 150));
    S().scrollOnEdges = true;
    Mouse(319, 199);
    control->ScrollUpdate(16);
    // The destination is limited to (0, 0), where the view already is, so the scroll-to ends
    // instead of waiting for an unreachable point.
    Game().SetValue(TTGame::GameScrollToPoint, wxPoint(100, 100), eSendAlways);
    control->MoveScene(16);
    control->MoveScene(16);
    EXPECT_EQ(Published(), wxPoint(0, 0));
    EXPECT_FALSE(Game().GetBool(TTGame::GameScrollTo));
}

TEST_F(Scrolling, SetScrollPositionIsCorrectedInTheSameFrame) {
    control->SetScrollPosition(-50, 9000);
    // MoveScene and then ScrollUpdate make up one frame; after it, -50 has become 0 and 9000 has
    // become 400.
    control->MoveScene(16);
    control->ScrollUpdate(16);
    EXPECT_EQ(Published(), wxPoint(0, 400));
}

TEST_F(Scrolling, NonFiniteScrollPositionIsRefused) {
    control->SetScrollPosition(30, 40);
    CapturedLog log;
    // One bad coordinate refuses the whole call: the valid 10 beside it is not taken either.
    // Comparisons with NaN are false, so a limit made of comparisons alone could let it through.
    control->SetScrollPosition(std::nanf(""), 10);
    control->SetScrollPosition(10, INFINITY);
    control->ScrollUpdate(16);
    EXPECT_EQ(Published(), wxPoint(30, 40));
    EXPECT_NE(log.Contains("not a number"), false);
}

// The negative value is logged and read as 0, so a scroll-to started afterwards leaves the view in
// place rather than moving it backwards.
TEST_F(Scrolling, NegativeSpeedCountsAsZero) {
    CapturedLog log;
    Game().SetValue(TTGame::GameScrollSpeed, -5, eSendAlways);
    EXPECT_EQ(control->GetScrollSpeed(), 0.0f);
    EXPECT_NE(log.Contains("negative"), false);
    Game().SetValue(TTGame::GameScrollToPoint, wxPoint(100, 0), eSendAlways);
    control->MoveScene(16);
    EXPECT_EQ(Published(), wxPoint(0, 0));
}

TEST_F(Scrolling, CenterSceneAndDestinationJump) {
    Place(600, 300, 40, 100);
    // The hero's position is (620, 400), so taking y from it as well would give 300 instead of
    // 250.
    control->CenterScene();
    // x from the position (620 - 160), y from the sprite's middle (350 - 100).
    EXPECT_EQ(Published(), wxPoint(460, 250));
    Game().SetValue(TTGame::GameScrollCenterCharacter, false, eSendNever);
    Game().SetValue(TTGame::GameScrollToPoint, wxPoint(2000, 10), eSendAlways);
    // Jumps to the limited destination without a frame in between and ends the scroll-to that the
    // write above started.
    control->SetOnScrollDestination();
    EXPECT_EQ(Published(), wxPoint(680, 10));
    EXPECT_FALSE(Game().GetBool(TTGame::GameScrollTo));
}

TEST_F(Scrolling, ScriptWriteOfThePositionMovesAtOnce) {
    Game().SetValue(TTGame::GameScrollPosition, wxPoint(123, 45), eSendAlways);
    EXPECT_FLOAT_EQ(S().scroll.x, 123);
    // The target moves along with the position; otherwise the next frame would pull the view back
    // towards the old target.
    EXPECT_FLOAT_EQ(control->GetScrollTargetY(), 45);
}

TEST_F(Scrolling, ALoadedViewScrollingToAPointKeepsItsEdgesStill) {
    TMSavegame::SetSaveGamePath(wxString(dir / "saves"));
    Object(4, 0).SetValue(232, true, eSendNever);  // SceneScrollOnEdges
    CapturedLog log;
    for (bool scrollingTo : {true, false}) {
        // Saves with the flag in one state and flips it before loading, so what is seen afterwards
        // must come from the save. A view saved during a scroll-to comes back with its edges off,
        // the other one with them on.
        Game().SetValue(TTGame::GameScrollTo, scrollingTo, eSendNever);
        ASSERT_TRUE(control->SaveGame(4));
        Game().SetValue(TTGame::GameScrollTo, !scrollingTo, eSendNever);
        ASSERT_TRUE(control->LoadGame(4));
        ASSERT_NE(control->GetSceneScroll(), nullptr);
        EXPECT_EQ(S().scrollOnEdges, !scrollingTo) << scrollingTo;
    }
    // The path is static and outlives the test, so it is set again here to keep later tests out of
    // this folder.
    TMSavegame::SetSaveGamePath(wxString());
    EXPECT_FALSE(log.Contains("Cannot find field")) << log.Text();
}

// Needs no game or fixture. The steps build on each other: the position and origin set on the way
// enter the later results.
TEST(PaintControl, Operations) {
    TPaintControl p;
    EXPECT_TRUE(p.IsActive());
    EXPECT_FALSE(p.IsScrollable());
    p.InitControl(200, 100);
    EXPECT_EQ(p.GetWorktopArea(), wxRect(0, 0, 200, 100));
    p.SetVisibleSize(50, 40);
    p.AdjustWindowHorizontal(180.5f);  // past the right: right - visible + 1
    // The right edge of a wxRect is inclusive, 199 for a width of 200, so the limit is 199 - 50 +
    // 1 = 150.
    EXPECT_EQ(p.GetScrollPos().x, 150);
    p.AdjustWindowVertical(-3);
    EXPECT_EQ(p.GetScrollPos().y, 0);
    p.SetScrollPos(12.9f, -1.5f);
    // Fractions are cut towards zero, and unlike the two Adjust calls this one sets no limits: -1
    // is kept.
    EXPECT_EQ(p.GetScrollPos(), wxPoint(12, -1));
    p.SetOrigin(2, 3);
    // Scroll position is added and origin taken away: 10 + 12 - 2 = 20 and 10 - 1 - 3 = 6.
    EXPECT_EQ(p.GetRelativePoint(wxPoint(10, 10)), wxPoint(20, 6));
    p.SetWorktopArea(wxRect(-5, 10, 300, 20), 100, 80);
    // The rectangle is cut to the given 100x80: the left edge goes from -5 to 0 and the width from
    // 300 to 100, while y and height already fit.
    EXPECT_EQ(p.GetWorktopArea(), wxRect(0, 10, 100, 20));
}

}  // namespace
