// The scene overlays as recorded drawing calls.
#include <gtest/gtest.h>

#include "data/schema/polygons.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/devtools/console_fixture.h"

using namespace consoletest;

namespace {

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override { EE()->Reset(); }
    void TearDown() override {
        // The switches are static and outlive the console object, so one left on would make later
        // tests draw.
        TConsole::bInteractionDisplay = TConsole::bWaysystemDisplay = TConsole::bActionAreaDisplay = false;
        EE()->Reset();
    }
    // Makes an entity with one polygon, its bounds and a transform that shifts it dx pixels to the
    // right. Polygon and bounds are given before the shift. Without EActive the entity has
    // everything else an area needs, so only that can keep it from being drawn.
    uint32_t Area(const wxRect& bounds, std::vector<wxPoint> polygon, float dx, bool active = true) {
        const uint32_t e = EE()->CreateEntity();
        if (active)
            EE()->FAdd<EActive>(e);
        auto* list = new TPolygonList;  // the entity owns it
        list->push_back(polygon);
        EInteractionArea* area = EE()->FAdd<EInteractionArea>(e);
        area->polygons = list;
        area->bounds = bounds;
        RTransform* t = EE()->FAdd<RTransform>(e);
        t->matrix.Identity();
        t->matrix.Translate(dx, 0);
        return e;
    }
    CanvasScope scope;
    TConsole console;
};

TEST_F(OverlayTest, AllSwitchesOffDrawNothing) {
    // An active area is present, so an empty recording is due to the switches and not to a lack of
    // things to draw.
    Area(wxRect(0, 0, 10, 10), {{0, 0}, {10, 0}, {10, 10}}, 0);
    console.DrawInScene();
    EXPECT_TRUE(scope.canvas.calls.empty());
}

TEST_F(OverlayTest, InteractionAreasWithTheirFrameAndLabel) {
    TConsole::bInteractionDisplay = true;
    // The mouse is at (0, 0) without a game: inside the first area only.
    const uint32_t inside = Area(wxRect(-5, -5, 20, 20), {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}, 0);
    // Its bounds contain the mouse only before the shift by 100. The plain frame colour expected
    // below shows that the test for the mouse uses the shifted bounds.
    Area(wxRect(0, 0, 10, 10), {{0, 0}, {10, 0}, {10, 10}}, 100);
    // Lies under the mouse but is inactive, so it must add neither a polygon nor a label to the
    // counts.
    Area(wxRect(0, 0, 10, 10), {{0, 0}, {10, 0}, {10, 10}}, 0, false);
    console.DrawInScene();
    EXPECT_EQ(scope.canvas.With("polygon").size(), 2u);
    EXPECT_FALSE(scope.canvas.With("polygon 100,0 110,0 110,10 0000ff 1.00").empty());
    // The frame is one less than the bounds in each direction, 19 for a width of 20. The area
    // under the mouse gets 00ffff, the other one 0000ff.
    EXPECT_FALSE(scope.canvas.With("frame -5,-5 19x19 00ffff 1.00").empty());
    EXPECT_FALSE(scope.canvas.With("frame 100,0 9x9 0000ff 1.00").empty());
    EXPECT_EQ(scope.canvas.With("text").size(), 1u);
    // Only the area under the mouse is labelled, at its top left corner, with its entity number
    // and a space after it.
    EXPECT_EQ(scope.canvas.With("text")[0], "text -5,-5 1.00 " + std::to_string(inside) + " ");
}

TEST_F(OverlayTest, WithoutCharactersTheWaySystemEndsTheDrawing) {
    TConsole::bWaysystemDisplay = true;
    // The action areas are switched on as well, yet nothing of them appears: with no characters
    // the drawing ends at the way system.
    TConsole::bActionAreaDisplay = true;
    console.DrawInScene();
    EXPECT_TRUE(scope.canvas.With("line").empty());
    EXPECT_TRUE(scope.canvas.With("offset").empty());
}

}  // namespace

// ---- the way system with characters on a room

#include "data/schema/character.h"
#include "player/character/character_fixture.h"
#include "testutil/fakeclock.h"

namespace {

class WayOverlayTest : public chartest::CharacterTest {
protected:
    void TearDown() override {
        TConsole::bWaysystemDisplay = TConsole::bActionAreaDisplay = false;
        // failedPoint is global, and -1,-1 stands for no failed point. Left set, it would bring
        // the cross into later tests.
        failedPoint = wxPoint(-1, -1);
        // The canvas is a member of this fixture, so the console must let go of its address before
        // the fixture is destroyed.
        SetConsoleCanvas(nullptr);
        chartest::CharacterTest::TearDown();
    }
    RecordingCanvas canvas;
    // Installs the canvas while the fixture is being built. It has to stand after canvas, as
    // members are initialised in the order they are declared; the 0 only gives the member a value.
    int installed = (SetConsoleCanvas(&canvas), 0);
    TConsole console;
};

TEST_F(WayOverlayTest, TrianglesBordersCharactersAndTheBlinkingCross) {
    // Must exist before the blink timer is set, so that the timer and the later Advance use the
    // same clock.
    brntest::FakeClock clock;
    Build();
    TConsole::bWaysystemDisplay = true;
    failedPoint = wxPoint(50, 60);
    TConsole::overlayBlinkStarted = true;
    // Starts the blink period now, so the first drawing falls in its visible half.
    TConsole::overlayBlinkTimer.SetTime();
    console.DrawInScene();
    // The scene offset has to be recorded before anything that is drawn relative to it.
    EXPECT_EQ(canvas.calls.front(), "offset 0,0");
    EXPECT_FALSE(canvas.With("triangle").empty());
    // The square border, point to point and back to the first.
    EXPECT_FALSE(canvas.With("line 0,0 400,0 00ff00 1.00").empty());
    EXPECT_FALSE(canvas.With("line 0,300 0,0 00ff00 1.00").empty());
    // The hero stands at 100,100: a 10 pixel frame from 95,95 is centred on that, and the text
    // lies 10 pixels to the right and below. The second character at 300,200 follows the same
    // rule.
    EXPECT_FALSE(canvas.With("frame 95,95 10x10 ffff00 1.00").empty());
    EXPECT_FALSE(canvas.With("text 110,110 1.00 100").empty());
    EXPECT_FALSE(canvas.With("frame 295,195 10x10 ffff00 1.00").empty());
    // The cross: its shadow one pixel lower, then white.
    EXPECT_FALSE(canvas.With("line 44,55 56,67 000000 1.00").empty());
    // The arms reach 6 pixels from the failed point 50,60, so this one runs from 44,54 to 56,66.
    EXPECT_FALSE(canvas.With("line 44,54 56,66 ffffff 1.00").empty());
    // 300 ms later it is in its hidden half of the 600 ms period.
    clock.Advance(300);
    // The canvas keeps adding to its list, so calls from the first drawing would hide that the
    // cross is gone.
    canvas.calls.clear();
    console.DrawInScene();
    EXPECT_TRUE(canvas.With("line 44,54 56,66 ffffff 1.00").empty());
    failedPoint = wxPoint(-1, -1);
    // Back in the visible half, the cross can be missing only because there is no failed point.
    TConsole::overlayBlinkTimer.SetTime();
    canvas.calls.clear();
    console.DrawInScene();
    EXPECT_TRUE(canvas.With("line 44,54").empty());
}

TEST_F(WayOverlayTest, AWalkingCharacterShowsItsPath) {
    Build();
    TConsole::bWaysystemDisplay = true;
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, NewOutfit(hero->object, 400), true);
    hero->SetFreeDestination(wxPoint(350, 250));  // steered: one planned step
    // The code below indexes the path and takes its last element, which an empty path does not
    // allow, so the test has to stop here.
    ASSERT_FALSE(hero->waySystem.GetPath().empty());
    console.DrawInScene();
    // From the character to its way point, and on to its destination.
    const wxPoint next = hero->waySystem.GetPath()[static_cast<size_t>(hero->waySystem.GetPathIndex())];
    // Collects the recorded lines only for the failure message.
    std::string all;
    for (const std::string& l : canvas.With("line"))
        all += l + "\n";
    EXPECT_FALSE(canvas.With("line 100,100 " + pt(next) + " ff0000 1.00").empty()) << pt(next) << "\n" << all;
    // The path's last way point is joined to the destination by a line of its own.
    const wxPoint d = hero->object.GetPoint(TTCharacter::CharacterDestination);
    EXPECT_FALSE(canvas.With("line " + pt(hero->waySystem.GetPath().back()) + " " + pt(d) + " ff0000 1.00").empty());
    // The other character stands: its frames only.
    EXPECT_TRUE(canvas.With("line 300,200").empty());
}

}  // namespace

// ---- areas under interfaces

namespace {

// An interface whose entity and shown state the test sets.
struct ShownInterface : controltest::FakeInterface {
    using FakeInterface::FakeInterface;
    int GetEntity() const override { return entity; }
    bool IsActive() const override { return shown; }
    // Belongs to no entity until a test sets one.
    int entity = -1;
    bool shown = true;
};

// Makes the loaded game's interfaces ShownInterface objects, whose entity and visibility a test
// can change.
struct InterfaceRuntime : controltest::FakeRuntime {
    std::unique_ptr<TRuntimeInterface> NewInterface(const TBrnObjRef& i) override {
        return std::make_unique<ShownInterface>(i);
    }
};

class InterfaceOverlayTest : public controltest::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Has to come before Load, which creates the interfaces. Otherwise the cast to
        // ShownInterface further down would give null.
        interfaces.Install();
        controltest::Project p = controltest::HeroProject();
        // The game links to interface 0 in table 1, and the row added next supplies it. Both are
        // needed for the one interface expected after loading.
        p.game += controltest::links("GameInterfaces", {0}, 1);
        p.tables += "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\"/></Interfaces>\n";
        ASSERT_TRUE(Load(p));
        ASSERT_EQ(control->GetAllInterfaces().size(), 1u);
        bar = dynamic_cast<ShownInterface*>(control->GetAllInterfaces()[0]);
        ASSERT_NE(bar, nullptr);
        TConsole::bInteractionDisplay = true;
    }
    void TearDown() override {
        TConsole::bInteractionDisplay = false;
        SetConsoleCanvas(nullptr);
        ControlTest::TearDown();
    }
    // An area of a child of the interface's entity.
    void Child(uint32_t parent) {
        const uint32_t e = EE()->CreateEntity();
        // EParent is fetched and not added, so this relies on CreateEntity giving each entity one.
        // The parent number is what ties the area to the interface.
        EE()->FGet<EParent>(e)->parent = static_cast<int32_t>(parent);
        EE()->FAdd<EActive>(e);
        auto* list = new TPolygonList;  // the entity owns it
        list->push_back(std::vector<wxPoint>{{0, 0}, {10, 0}, {10, 10}});
        // Unlike Area above, no transform is added, so any shift in the drawing comes from the
        // interface.
        EInteractionArea* area = EE()->FAdd<EInteractionArea>(e);
        area->polygons = list;
        area->bounds = wxRect(0, 0, 10, 10);
    }
    InterfaceRuntime interfaces;
    ShownInterface* bar = nullptr;
    RecordingCanvas canvas;
    int installed = (SetConsoleCanvas(&canvas), 0);
    TConsole console;
};

TEST_F(InterfaceOverlayTest, AHiddenInterfaceHidesItsAreasAndAShownOneMovesThem) {
    const uint32_t parent = EE()->CreateEntity();
    bar->entity = static_cast<int>(parent);
    bar->position = wxPoint(40, 50);
    Child(parent);
    // The area itself stays active. Only its parent's interface is hidden, and that alone
    // suppresses polygon, frame and label.
    bar->shown = false;
    console.DrawInScene();
    EXPECT_TRUE(canvas.calls.empty());
    bar->shown = true;
    console.DrawInScene();
    // The interface's position 40,50 is added to each point: 0,0 becomes 40,50, then 10,0 becomes
    // 50,50 and 10,10 becomes 50,60.
    EXPECT_EQ(canvas.With("polygon"), std::vector<std::string>({"polygon 40,50 50,50 50,60 0000ff 1.00"}));
    // The frame stays where the area is: the interface's offset is not added.
    EXPECT_EQ(canvas.With("frame").size(), 1u);
    // A result of 0 from rfind means the text starts with this. The frame's colour is left out of
    // the check.
    EXPECT_EQ(canvas.With("frame")[0].rfind("frame 0,0 9x9 ", 0), 0u);
}

}  // namespace
