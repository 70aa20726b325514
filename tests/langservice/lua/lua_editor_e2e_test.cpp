// The Lua service in a script editor in a real window under Xvfb: real SDL
// key and text events through the translator, frames drawn and read back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui/controls.h"
#include "gui/sdlinput.h"
#include "lua_editor_fixture.h"
#include "testutil/graphicsharness.h"
#include "testutil/sdlkeys.h"

namespace {

void pushKey(SDL_Scancode code) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)})
        brntest::pushKeyEvent(type, code);
}

void pushText(const std::string& text) {
    for (char c : text) {
        if (c == '\n') {
            pushKey(SDL_SCANCODE_RETURN);
            continue;
        }
        brntest::pushTextChar(c);
    }
}

brntest::Rgba rgb(unsigned c) { return brntest::Rgba{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF), 255}; }

class LuaEditorWindow : public luatest::EditorTest {
protected:
    void SetUp() override {
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(640, 480), wxSize(640, 480));
        if (!harness->Ok())
            GTEST_SKIP() << "no GL context";
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        luatest::EditorTest::SetUp();
    }
    void TearDown() override {
        if (harness && harness->Ok())
            luatest::EditorTest::TearDown();
        harness.reset();
    }
    void Pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            EventHandler::ProcessPendingEvents();
            for (Event& ev : translator.Translate(e, uint64_t(e.common.timestamp)))
                root->ProcessEvent(&ev);
        }
    }
    brntest::Image Frames(int n) {
        brntest::Image last;
        for (int i = 0; i < n; ++i)
            last = harness->Frame([this](TGraphicsInterface&) { root->Render(); });
        return last;
    }
    // Pixels inside r (root coordinates) close to the colour.
    static int Count(const brntest::Image& img, const rect& r, unsigned colour, int tolerance = 8) {
        int n = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x)
                if (brntest::Near(img.At(x, y), rgb(colour), tolerance))
                    ++n;
        return n;
    }

    std::unique_ptr<brntest::GraphicsHarness> harness;
    SDLEventTranslator translator;
};

TEST_F(LuaEditorWindow, MemberListSelectionAndTab) {
    const brntest::Image before = Frames(1);
    pushText("game.");
    Pump();
    ASSERT_TRUE(Shown());
    EXPECT_TRUE(Listed("name"));
    EXPECT_TRUE(Listed("parentField"));
    EXPECT_GT(Rows().size(), 7u);  // the schema's fields besides the fixed members
    const rect overlay = service->completionOverlay->position;
    EXPECT_GT(overlay.height, 0);
    // The overlay is drawn under the caret: the first row, selected, in the
    // selection colour where the editor's background was.
    brntest::Image img = Frames(14);
    const int rowH = service->completionList->ElementHeight();
    const rect firstRow(overlay.x, overlay.y, overlay.width, float(rowH));
    EXPECT_EQ(Count(before, firstRow, 0x2f6fe0), 0);
    EXPECT_GT(Count(img, firstRow, 0x2f6fe0), 50);
    // "pa" selects "parent"; Tab inserts it.
    pushText("pa");
    Pump();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Selected(), "parent");
    img = Frames(14);
    const int row = service->completionList->GetSelection();
    const rect selectedRow(overlay.x, overlay.y + float(row * rowH) + service->completionList->scrollOffset.y,
                           overlay.width, float(rowH));
    EXPECT_GT(Count(img, selectedRow, 0x2f6fe0), 50);
    pushKey(SDL_SCANCODE_TAB);
    Pump();
    EXPECT_EQ(editor->text, "game.parent");
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Count(Frames(1), firstRow, 0x2f6fe0), 0);
}

TEST_F(LuaEditorWindow, FieldsOfTheTextMissingEndAndCallTip) {
    pushText("local t = {} t.x = 1\nt.");
    Pump();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Rows(), std::vector<std::string>{"x"});
    pushKey(SDL_SCANCODE_ESCAPE);
    Pump();
    EXPECT_FALSE(Shown());

    // A missing end: underlined in the warning colour.
    editor->SetText("");
    pushText("if t then\n");
    Pump();
    ASSERT_FALSE(editor->backdrops.empty());
    const backdrop& mark = editor->backdrops.back();
    EXPECT_EQ(mark.type, backdrop::Underline);
    EXPECT_EQ(mark.color, SkinManager::instance->GetTextColor("warning"));
    const brntest::Image img = Frames(1);
    int ex = 0, ey = 0;
    editor->GetRealPos(ex, ey, false);
    EXPECT_GT(Count(img, rect(float(ex), float(ey), 300, float(2 * editor->LineHeight() + 8)), 0xcca700, 12), 5);

    // A call tip for a function of the text.
    editor->SetText("");
    pushText("function f(a, b) end\nf(");
    Pump();
    EXPECT_TRUE(root->HasOverlay(service->callTip));
    EXPECT_EQ(service->callTip->text, "f(a, b)");
    Frames(1);
}

}  // namespace
