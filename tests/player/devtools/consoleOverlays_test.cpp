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
        TConsole::bInteractionDisplay = TConsole::bWaysystemDisplay = TConsole::bActionAreaDisplay = false;
        EE()->Reset();
    }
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
    Area(wxRect(0, 0, 10, 10), {{0, 0}, {10, 0}, {10, 10}}, 0);
    console.DrawInScene();
    EXPECT_TRUE(scope.canvas.calls.empty());
}

TEST_F(OverlayTest, InteractionAreasWithTheirFrameAndLabel) {
    TConsole::bInteractionDisplay = true;
    // The mouse is at (0, 0) without a game: inside the first area only.
    const uint32_t inside = Area(wxRect(-5, -5, 20, 20), {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}, 0);
    Area(wxRect(0, 0, 10, 10), {{0, 0}, {10, 0}, {10, 10}}, 100);
    Area(wxRect(0, 0, 10, 10), {{0, 0}, {10, 0}, {10, 10}}, 0, false);
    console.DrawInScene();
    EXPECT_EQ(scope.canvas.With("polygon").size(), 2u);
    EXPECT_FALSE(scope.canvas.With("polygon 100,0 110,0 110,10 0000ff 1.00").empty());
    EXPECT_FALSE(scope.canvas.With("frame -5,-5 19x19 00ffff 1.00").empty());
    EXPECT_FALSE(scope.canvas.With("frame 100,0 9x9 0000ff 1.00").empty());
    EXPECT_EQ(scope.canvas.With("text").size(), 1u);
    EXPECT_EQ(scope.canvas.With("text")[0], "text -5,-5 1.00 " + std::to_string(inside) + " ");
}

TEST_F(OverlayTest, WithoutCharactersTheWaySystemEndsTheDrawing) {
    TConsole::bWaysystemDisplay = true;
    TConsole::bActionAreaDisplay = true;
    console.DrawInScene();
    EXPECT_TRUE(scope.canvas.With("line").empty());
    EXPECT_TRUE(scope.canvas.With("offset").empty());
}

}  // namespace
