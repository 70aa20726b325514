// Drawing a frame: the order of its layers, where the scene target is
// composed for each "GameShaderExclude", the overlay, the scripts' draw
// hooks and shader callbacks, and the action text's place.
#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "player/cursorControl.h"
#include "testutil/capturedlog.h"
#include "testutil/graphicsharness.h"
#include "player/components/componentServices.h"

using namespace controltest;

namespace {

// The clock of these tests. SetUp hands fakeTicks to the control and sets the value to 1000; a
// test then moves it forward by hand, so a fade's progress never depends on how fast the machine
// draws.
uint64_t g_now = 0;
uint64_t fakeTicks() { return g_now; }

// Colours are packed with red in the lowest byte: a strip drawn with 0xFF0000 is read back as the
// pixel {0, 0, 255, 255}, pure blue.
constexpr unsigned kRed = 0x0000FFu, kGreen = 0x00FF00u, kBlue = 0xFF0000u, kWhite = 0xFFFFFFu;

TEST(ActionText, ModeTwoCentresInTheRectangleAndModeOneStaysInTheWindow) {
    // Mode 2 uses the rectangle and ignores the next position, mode 1 does the reverse. The sums
    // in the table use whole numbers: for a width of 101 and a text of 31 the place is 10 + 50 -
    // 15 = 45. The y value stays at the top of the rectangle, so the centring is horizontal only.
    struct Case {
        const char* what;
        int mode;
        wxRect rect;
        wxPoint next, size;
        wxPoint expected;
    } cases[] = {
        {"centred", 2, {10, 100, 101, 20}, {0, 0}, {31, 8}, {10 + 50 - 15, 100}},
        {"centred, wider than the rectangle", 2, {10, 100, 20, 20}, {0, 0}, {41, 8}, {10 + 10 - 20, 100}},
        {"next to the cursor", 1, {}, {100, 50}, {40, 10}, {100, 50}},
        {"pushed left at the right edge", 1, {}, {300, 50}, {40, 10}, {280, 50}},
        {"pushed up at the bottom", 1, {}, {10, 195}, {40, 10}, {10, 190}},
        {"the left edge is not kept", 1, {}, {-30, 50}, {40, 10}, {-30, 50}},
        {"other modes at the origin", 3, {10, 10, 10, 10}, {50, 50}, {4, 4}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window of 320 by 200 sets the limits in mode 1. A text 40 wide at x 300 would end at
        // 340, so it moves to 320 - 40 = 280; one 10 high at y 195 moves to 200 - 10 = 190.
        EXPECT_EQ(ActionTextPosition(c.mode, c.rect, c.next, c.size, wxSize(320, 200)), c.expected);
    }
}

class GameDrawing : public LuaControlTest {
protected:
    void SetUp() override {
        LuaControlTest::SetUp();
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 200), wxSize(320, 200));
        // Skipping returns from SetUp at once and the test body does not run, but TearDown still
        // does. It must therefore cope with a fixture where no project was loaded and no hook was
        // set.
        if (!harness->Ok())
            GTEST_SKIP() << "no GL window";
        g_now = 1000;
        SetControlTicks(fakeTicks);
        Project p = HeroProject();
        p.game += links("GameInterfaces", {0}, 1);
        p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
                   links("CharacterInterfaces", {0}, 1) +
                   "</Character></Characters>\n"
                   "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Garden\"/>"
                   "<Scene id=\"2\" name=\"Menu\" SceneIsMenu=\"T\"/></Scenes>\n"
                   "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\"/></Interfaces>\n"
                   "<Cursors tableId=\"15\"><Cursor id=\"0\" name=\"Arrow\">" +
                   link("CursorActiveAnimation", 0, 9) + link("CursorInactiveAnimation", 0, 9) +
                   "</Cursor></Cursors>\n"
                   "<Animations tableId=\"9\"><Animation id=\"0\" name=\"ArrowAnim\"/></Animations>\n";
        ASSERT_TRUE(LoadWithLua(p));
        control->InitAfterLoadingScreen();
        control->GetCursorControl()->SetCursor(Object(eCursors, 0));
        // Each layer paints its own strip of the window.
        g_onNote = [](const std::string& s) {
            // Each strip is 40 pixels wide and starts where the one before ends, so the layers
            // never cover each other. The tests read the middle of a strip, at x 20, 60, 100, 140
            // or 180.
            auto strip = [](int x, unsigned colour) { graphics->DrawBox(float(x), 0.0f, 40.0f, 200.0f, colour, 1.0f); };
            // Both scenes paint the same green, so a fade from Room to Garden changes the strip by
            // its darkness alone and not by its colour.
            if (s == "draw Room" || s == "draw Garden")
                strip(0, kGreen);
            else if (s == "interface Bar")
                strip(40, kWhite);
            else if (s == "dialog")
                strip(80, kBlue);
            else if (s.rfind("drawAnimation", 0) == 0)
                strip(120, kRed);
            else if (s == "consoleInScene")
                strip(160, kWhite);
        };
        // Drops what loading and the first scene recorded, so a test that compares the whole list
        // sees its own frames only.
        recorder.calls.clear();
    }
    void TearDown() override {
        // The hook draws through the global graphics object, so it goes first: a note made during
        // the teardown must not paint any more. The harness goes last, the reverse of the order in
        // SetUp.
        g_onNote = nullptr;
        LuaControlTest::TearDown();
        harness.reset();
    }
    // Draws a presented frame and reads what it shows before the swap.
    brntest::Image Frame() {
        brntest::Image shown;
        control->DrawFrame(true, [&] { shown = harness->Surface(); });
        return shown;
    }
    void Game(int field, int value) { control->GetGameObject().SetValue(field, value, eSendNever); }

    std::unique_ptr<brntest::GraphicsHarness> harness;
};

TEST_F(GameDrawing, LayersComeInTheirOrder) {
    // Without a running dialog there would be no dialog layer to place in the order.
    runtime.dialog.running = true;
    // Each hook adds its letter to the Lua global marks, so "bsi" shows both that all three ran
    // and in which order: the one with 0, the one without a number, then the one with 2.
    ASSERT_TRUE(Run("graphics.addDrawFunc('marks = (marks or \"\") .. \"b\"', 0)\n"
                    "graphics.addDrawFunc('marks = (marks or \"\") .. \"s\"')\n"
                    "graphics.addDrawFunc('marks = (marks or \"\") .. \"i\"', 2)\n"));
    // A number cast to a pointer, which must not be dereferenced. The recorder prints it as 7, and
    // the list below shows the behaviour referenced before it renders and released after it.
    control->gameBehaviours = {reinterpret_cast<void*>(7)};
    Frame();
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"draw Room", "ref 7", "render 7", "release 7", "interface Bar", "dialog",
                                        "drawAnimation 1001 at 0,0", "consoleInScene", "console"}));
    EXPECT_EQ(Global("marks"), "bsi");
    // A dialog forces the normal cursor.
    EXPECT_TRUE(control->GetCursorControl()->normalCursor);
}

TEST_F(GameDrawing, TheShaderExcludeSettingChoosesWhatAFadeCovers) {
    // Fading out to a black of one half: layers drawn before the scene
    // target is composed are half dark, later ones keep their colour.
    runtime.dialog.running = true;
    // The number of darkened layers tells where the target is composed: after the scene in mode 1,
    // after the interfaces in mode 2, after the dialog in mode 3. In mode 0 everything is dark,
    // and 7 gives the same result as 0.
    struct Case {
        int mode;
        bool scene, interface, dialog, cursor, console;  // darkened?
    } cases[] = {
        {0, true, true, true, true, true},    {1, true, false, false, false, false},
        {2, true, true, false, false, false}, {3, true, true, true, false, false},
        {7, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Game(TTGame::GameShaderExclude, c.mode);
        Game(TTGame::GameFadeEffect, 2);
        Game(TTGame::GameFadeDelay, 1000);
        control->GetSceneControl().ShowScene(Object(eScenes, 1), true, false);
        // The timer starts with a drawn frame and not with ShowScene. Without this frame the 500
        // ticks added next would not count, and the frame that is read would show no darkening.
        Frame();  // starts the half's timer
        g_now += 500;
        const brntest::Image shown = Frame();
        // Compares a strip with half its full colour, 255 / 2 = 127 for a lit channel, within a
        // tolerance of 6.
        auto dark = [&](int x, brntest::Rgba full) {
            const brntest::Rgba got = shown.At(x, 100);
            const brntest::Rgba half{full[0] / 2, full[1] / 2, full[2] / 2, 255};
            if (brntest::Near(got, half, 6))
                return true;
            // A colour that is neither half nor full is a failure of its own. A plain false here
            // would let a wrong colour pass as "not dark".
            EXPECT_TRUE(brntest::Near(got, full, 6)) << x << ": " << got[0] << "," << got[1] << "," << got[2];
            return false;
        };
        EXPECT_EQ(dark(20, {0, 255, 0, 255}), c.scene);
        EXPECT_EQ(dark(60, {255, 255, 255, 255}), c.interface);
        EXPECT_EQ(dark(100, {0, 0, 255, 255}), c.dialog);
        EXPECT_EQ(dark(140, {255, 0, 0, 255}), c.cursor);
        EXPECT_EQ(dark(180, {255, 255, 255, 255}), c.console);
        // Ends the half-run fade and goes back to scene 0, so that the next mode again fades from
        // scene 0 to scene 1.
        control->GetSceneControl().FinishFade();
        control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    }
}

TEST_F(GameDrawing, TheOverlayCoversTheWindowAtItsVisibility) {
    Game(TTGame::GameOverlayColor, static_cast<int>(kRed));
    for (int visibility : {0, 50, 100}) {
        SCOPED_TRACE(visibility);
        Game(TTGame::GameOverlayVisibility, visibility);
        const brntest::Rgba got = Frame().At(20, 100);
        // The pixel lies in the green strip, so the overlay blends from green to red. At 50 the
        // red is 255 * 50 / 100 = 127 in whole numbers and the green keeps the other 128.
        const int red = 255 * visibility / 100, green = 255 - red;
        EXPECT_TRUE(brntest::Near(got, {red, green, 0, 255}, 3)) << got[0] << "," << got[1] << "," << got[2];
    }
}

TEST_F(GameDrawing, InterfacesHideOnMenusAndWhenTheGameHidesThem) {
    Game(TTGame::GameAutoHideInterfacesInMenu, 1);
    control->GetGameObject().SetValue(TTGame::GameAutoHideInterfacesInMenu, true, eSendNever);
    control->GetSceneControl().ShowScene(Object(eScenes, 2), false, false);
    recorder.calls.clear();
    Frame();
    EXPECT_FALSE(recorder.has("interface Bar"));
    // Leaves the menu before the second setting is tried, so that GameHideInterfaces alone can be
    // what hides the bar.
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    control->GetGameObject().SetValue(TTGame::GameHideInterfaces, true, eSendNever);
    recorder.calls.clear();
    Frame();
    EXPECT_FALSE(recorder.has("interface Bar"));
    Object(eInterfaces, 0).SetValue(789, true, eSendNever);  // shown always
    recorder.calls.clear();
    Frame();
    EXPECT_TRUE(recorder.has("interface Bar"));
}

TEST_F(GameDrawing, TheWaitCursorShowsDuringAChange) {
    control->GetCursorControl()->SetWaitCursor(Object(eCursors, 0));
    // While this flag is false, the frame draws the wait cursor set above.
    control->GetCursorControl()->normalCursor = false;
    recorder.calls.clear();
    Frame();
    // Either name is accepted, because the cursor's active and inactive links lead to the same
    // animation.
    EXPECT_TRUE(recorder.has("start Arrow (inactive)") || recorder.has("start Arrow (active)"))
        << ::testing::PrintToString(recorder.calls);
    // Exactly one animation is drawn: the wait cursor takes the place of the normal cursor and
    // does not come on top of it.
    EXPECT_EQ(Calls("drawAnimation").size(), 1u);
}

TEST_F(GameDrawing, EnteringAMenuTakesTheSavegameSnapshotFirst) {
    // Removes an earlier snapshot, so that a pointer found below must come from entering the menu.
    graphics->ClearSnapshotForSavegame(true);
    Frame();
    control->GetSceneControl().ShowScene(Object(eScenes, 2), false, false);
    // No frame is drawn between ShowScene and this check, so the snapshot is taken within the
    // scene change itself.
    EXPECT_NE(graphics->GetSnapshotForSavegame(), nullptr);
    // Leaving the menu for a playable scene takes none.
    graphics->ClearSnapshotForSavegame(true);
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    EXPECT_EQ(graphics->GetSnapshotForSavegame(), nullptr);
}

TEST_F(GameDrawing, ABrokenHookIsLoggedEveryFrameAndFramesGoOn) {
    ASSERT_TRUE(Run("graphics.addDrawFunc('this is not lua')\ngraphics.addDrawFunc('after = (after or 0) + 1')"));
    // The capture starts after both hooks are registered, so the message found below comes from
    // drawing and not from adding the hook.
    CapturedLog log;
    Frame();
    Frame();
    EXPECT_EQ(Global("after"), "2");
    EXPECT_TRUE(log.Contains("this is not lua")) << log.Text();
    EXPECT_EQ(Calls("consoleInScene").size(), 2u);
}

TEST_F(GameDrawing, HooksMayAddHooksWhileTheListIsWalked) {
    // The hook sets n to 1 and, as that is below 3, adds a second one, which makes it 1 + 10 = 11.
    // The walk must look at the list's length again at each step, since the list grows under it.
    ASSERT_TRUE(Run("n = 0\ngraphics.addDrawFunc('n = n + 1 if n < 3 then graphics.addDrawFunc(\"n = n + 10\") end')"));
    Frame();
    // The hook added during the walk runs in the same walk.
    EXPECT_EQ(Global("n"), "11");
    EXPECT_EQ(luaDrawAfterScene.size(), 2u);
}

TEST_F(GameDrawing, ShaderCallbacksNameScriptFunctionsOfExistingShaders) {
    TShader* shader = g_subSys->CreateShader();
    shader_list.push_back(shader);
    // Scripts count shaders from 1, so the length after the push is the number of the shader just
    // added. That is why 0 is refused below just like 999, with a log message and without stopping
    // the script.
    const int index = static_cast<int>(shader_list.size());
    CapturedLog log;
    ASSERT_TRUE(Run("function drawIt(v, w, h) got = #v .. ':' .. v[1] .. ':' .. w .. 'x' .. h end\n"
                    "function seen(object, more) seenWith = object.GameGameName .. ' ' .. tostring(more) end\n"
                    "graphics.shaderDrawCallback(" +
                    std::to_string(index) +
                    ", 'drawIt')\n"
                    "graphics.shaderCallback(" +
                    std::to_string(index) +
                    ", 'seen')\n"
                    "graphics.shaderDrawCallback(0, 'drawIt')\n"
                    "graphics.shaderCallback(999, 'seen')\n"));
    EXPECT_EQ(shader->luaDrawCallback, "drawIt");
    EXPECT_EQ(shader->luaCallback, "seen");
    EXPECT_TRUE(log.Contains("graphics.shaderDrawCallback: there is no shader 0")) << log.Text();
    EXPECT_TRUE(log.Contains("graphics.shaderCallback: there is no shader 999"));
    ASSERT_NE(g_shaderDrawCallback, nullptr);
    // The 16 numbers reach Lua as one flat table, so #v is 16 and v[1] is the first of them. It
    // prints as 3.0 because it is a float, while the size prints as whole numbers.
    const float vertices[16] = {3, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
    g_shaderDrawCallback(shader, vertices, 64, 32, nullptr);
    EXPECT_EQ(Global("got"), "16:3.0:64x32");
    // The callback gets the drawn data object itself, and nothing else.
    control->GetGameObject().SetValue(TTGame::GameGameName, wxString(L"Drawn"), eSendNever);
    ComponentServices().ShaderCallback(shader, control->GetGameObject().GetObjectPointer());
    EXPECT_EQ(Global("seenWith"), "Drawn nil");
}

TEST_F(GameDrawing, TheAspectRatioLockIsTheScriptsToChoose) {
    // Starts from the locked state, so the true below can come from the script call alone.
    g_unlockAspect = false;
    ASSERT_TRUE(Run("graphics.unlockAspectRatio()"));
    EXPECT_TRUE(g_unlockAspect);
    ASSERT_TRUE(Run("graphics.lockAspectRatio()"));
    EXPECT_FALSE(g_unlockAspect);
}

}  // namespace
