// What the running scene shows beside its entities: lightmap tints and their
// cross fade, the Lua tint hook, snoop fades and menu savegame slots.
#include <cmath>
#include <limits>

#include "player/control/control_fixture.h"
#include "graphics/pictures/picture.h"
#include "player/components/componentServices.h"
#include "player/components/components.h"
#include "player/scene/sceneEvth.h"
#include "player/scene/sceneGame.h"
#include "player/savegame/savegameManaged.h"
#include "testutil/capturedlog.h"
#include "testutil/pngpixel.h"

using namespace controltest;

namespace {

// A w x h picture in memory, every pixel (r, g, b).
std::unique_ptr<TPictureIO> Plain(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    auto* data = new unsigned char[size_t(w) * h * 3];
    for (int i = 0; i < w * h; ++i) {
        data[i * 3] = r;
        data[i * 3 + 1] = g;
        data[i * 3 + 2] = b;
    }
    auto p = std::make_unique<TPictureIO>();
    p->SetMemoryData(data, w, h, false, true, false);
    return p;
}

// Column x of a w x 1 picture has red x * 10 (a readable ruler).
std::unique_ptr<TPictureIO> Ruler(int w) {
    auto* data = new unsigned char[size_t(w) * 3]();
    for (int x = 0; x < w; ++x)
        data[x * 3] = static_cast<unsigned char>(x * 10);
    auto p = std::make_unique<TPictureIO>();
    p->SetMemoryData(data, w, 1, false, true, false);
    return p;
}

TEST(SceneLightmap, BrightnessAloneGivesAnOpaqueGrey) {
    TSceneLightmap light;
    const std::pair<float, unsigned> cases[] = {
        {1.0f, 0xFFFFFFFFu}, {0.5f, 0xFF7F7F7Fu}, {0.0f, 0xFF000000u}, {std::nanf(""), 0xFF000000u}};
    for (const auto& [b, tint] : cases)
        EXPECT_EQ(light.GetTint(TBrnObjRef(), wxPoint(3, 4), b), tint) << b;
    // An empty picture counts as none.
    light.lightmap = std::make_unique<TPictureIO>();
    EXPECT_EQ(light.GetTint(TBrnObjRef(), wxPoint(3, 4), 0.5f), 0xFF7F7F7Fu);
}

TEST(SceneLightmap, ScaleFromTheReferenceSize) {
    EXPECT_FLOAT_EQ(TSceneLightmap::ScaleOf(160, 320), 0.5f);
    EXPECT_FLOAT_EQ(TSceneLightmap::ScaleOf(640, 320), 2.0f);
    // A reference size of 0 would divide by zero: scale 1.
    EXPECT_FLOAT_EQ(TSceneLightmap::ScaleOf(160, 0), 1.0f);
    EXPECT_FLOAT_EQ(TSceneLightmap::ScaleOf(160, -4), 1.0f);
}

TEST(SceneLightmap, TintIsRRGGBBSampledAtTheScaledClampedPoint) {
    TSceneLightmap light;
    light.lightmap = Ruler(8);
    // Half the background's size: the pixel at half the coordinates.
    light.lightmapScale[0] = light.lightmapScale[1] = 0.5f;
    struct Case {
        wxPoint point;
        unsigned tint;
    } cases[] = {
        {{6, 0}, 30u << 16},      // column 3
        {{-5, 10}, 0u},           // clamped to column 0 (and row 0)
        {{1000, -3}, 70u << 16},  // clamped to the last column
        {{std::numeric_limits<int>::max(), 0}, 70u << 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(light.GetTint(TBrnObjRef(), c.point, 1.0f), c.tint) << c.point.x << "," << c.point.y;
    // Pure red is 0xFF0000; brightness below 1 scales each channel.
    light.lightmap = Plain(2, 2, 255, 0, 0);
    EXPECT_EQ(light.GetTint(TBrnObjRef(), wxPoint(0, 0), 1.0f), 0xFF0000u);
    EXPECT_EQ(light.GetTint(TBrnObjRef(), wxPoint(0, 0), 0.5f), 0x7F0000u);
}

TEST(SceneLightmap, CrossFadeAdvancesAtMostFiftyMillisecondsAFrame) {
    TSceneLightmap::oldTime = -1;
    TSceneLightmap light;
    light.previousLightmap = Plain(1, 1, 0, 0, 200);
    light.previousLightmapScale[0] = light.previousLightmapScale[1] = 1;
    light.lightmap = Plain(1, 1, 200, 0, 0);
    light.lightmapScale[0] = light.lightmapScale[1] = 1;
    light.SetLightmapFadeTime(200);
    // The 64-bit tick: far beyond 2^32 ms.
    const uint64_t t0 = (uint64_t(1) << 33) + 5;
    const struct {
        uint64_t tick;
        int elapsed;
        unsigned tint;
    } steps[] = {
        {t0, 0, 200u},  // the first step only starts the clock
        {t0 + 25, 25, 175u | 25u << 16},
        {t0 + 225, 75, 125u | 75u << 16},  // a long frame counts 50 ms
        {t0 + 250, 100, 100u | 100u << 16},
        {t0 + 300, 150, 50u | 150u << 16},
        {t0 + 350, 200, 200u << 16},
    };
    for (const auto& s : steps) {
        light.BlendStep(s.tick);
        EXPECT_EQ(light.lightmapFadeElapsed, s.elapsed);
        EXPECT_EQ(light.GetTint(TBrnObjRef(), wxPoint(0, 0), 1.0f), s.tint) << s.elapsed;
    }
    light.BlendStep(t0 + 360);  // past the end: the old picture goes
    EXPECT_EQ(light.lightmapFadeTime, 0);
    EXPECT_EQ(light.previousLightmap, nullptr);
    EXPECT_EQ(TSceneLightmap::oldTime, -1);
    EXPECT_EQ(light.GetTint(TBrnObjRef(), wxPoint(0, 0), 1.0f), 200u << 16);
}

TEST(SceneLightmap, FractionsGiveTheLowByteOfTheirTruncatedChannel) {
    // trunc(v x 255) modulo 256: above 1 and below 0 wrap around.
    const std::pair<double, unsigned> cases[] = {{0.5, 127},        {1.0, 255},    {1.5, 126}, {2.0, 254},
                                                 {-0.5, 129},       {-1.0, 1},     {1e6, 192}, {0.0, 0},
                                                 {std::nan(""), 0}, {HUGE_VAL, 0}, {1e300, 0}};
    for (const auto& [v, c] : cases)
        EXPECT_EQ(TSceneLightmap::ToChannel(v), c) << v;
}

TEST(SceneLightmap, DrawHooksHandTheRendererRedInTheLowByte) {
    EXPECT_EQ(RendererColour(0xFF0000u), 0x0000FFu);
    EXPECT_EQ(RendererColour(0x0000FFu), 0xFF0000u);
    EXPECT_EQ(RendererColour(0xFF123456u), 0xFF563412u);
}

class LightmapHook : public LuaControlTest {
protected:
    void TearDown() override {
        TSceneLightmap::LuaLightmapCallback.clear();
        LuaControlTest::TearDown();
    }
};

TEST_F(LightmapHook, TheLuaFunctionReplacesTheTintAndAFailureIsLoggedOnce) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    TSceneLightmap light;
    light.lightmap = Plain(1, 1, 10, 20, 30);
    light.lightmapScale[0] = light.lightmapScale[1] = 1;
    ASSERT_TRUE(Run("function tint(o, b, g, r) seen = string.format('%d %d %d', math.floor(b * 255 + 0.5),"
                    " math.floor(g * 255 + 0.5), math.floor(r * 255 + 0.5)) return 2.0, 0/0, 0.5 end\n"
                    "function broken(o, b, g, r) error('no tint') end\n"
                    "graphics.lightmapCallback('tint')"));
    // Arguments blue, green, red; results red, green, blue (the first output
    // takes the last result), each trunc(v x 255) modulo 256: red 2.0 gives
    // 254, green NaN 0, blue 0.5 127.
    EXPECT_EQ(light.GetTint(TBrnObjRef(), wxPoint(0, 0), 1.0f), 127u | 254u << 16);
    EXPECT_EQ(Global("seen"), "30 20 10");
    ASSERT_TRUE(Run("graphics.lightmapCallback('broken')"));
    CapturedLog log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(light.GetTint(TBrnObjRef(), wxPoint(0, 0), 1.0f), 10u << 16 | 20u << 8 | 30u);
    const std::string text = log.Text();
    EXPECT_EQ(text.find("no tint"), text.rfind("no tint")) << text;
    EXPECT_NE(text.find("lightmap callback 'broken'"), std::string::npos) << text;
    // Registered again: a new failure is logged again.
    ASSERT_TRUE(Run("graphics.lightmapCallback('broken')"));
    light.GetTint(TBrnObjRef(), wxPoint(0, 0), 1.0f);
    const std::string again = log.Text();
    EXPECT_NE(again.find("no tint"), again.rfind("no tint")) << again;
}

// ---- snoop highlighting

class SnoopTest : public ControlTest {
protected:
    struct SceneRuntime : FakeRuntime {
        std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
    };
    void SetUp() override {
        ControlTest::SetUp();
        sceneRuntime.Install();
        Project p = HeroProject();
        p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
                   "</Character></Characters>\n"
                   "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
                   links("SceneObjects", {0, 1}, 6, true) +
                   "</Scene></Scenes>\n"
                   "<Animations tableId=\"9\"><Animation id=\"0\" name=\"Glint\"/></Animations>\n"
                   "<Objects tableId=\"6\"><Object id=\"0\" name=\"Door\">" +
                   link("ObjectSnoopAnimation", 0, 9) +
                   "<ObjectSnoopAnimationPos x=\"7\" y=\"8\"/></Object>"
                   "<Object id=\"1\" name=\"Wall\"/></Objects>\n";
        ASSERT_TRUE(Load(p));
        control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
        scene = dynamic_cast<TGScene*>(control->GetScene());
        ASSERT_NE(scene, nullptr);
        door = scene->GetObject(Object(eObjects, 0));
        ASSERT_GE(door, 0);
    }
    float Alpha() {
        const RSnoop* s = EE()->FGet<RSnoop>(uint32_t(door));
        return s ? s->alpha : -1.0f;
    }
    SceneRuntime sceneRuntime;
    TGScene* scene = nullptr;
    int door = -1;
};

TEST_F(SnoopTest, ShowFadesInAndHideFadesOutFromWhereTheFadeStands) {
    scene->ShowSnoopAnimations(true, 1000);
    EXPECT_EQ(Calls("start "), std::vector<std::string>{"start Glint"});  // the wall has none
    const RSnoop* s = EE()->FGet<RSnoop>(uint32_t(door));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->position, wxPoint(7, 8));
    struct Step {
        bool hide;
        int ms;
        float alpha;
        int state;
    } steps[] = {
        {false, 0, 0.0f, TSceneSnoop::eFadingIn},     {false, 300, 0.3f, TSceneSnoop::eFadingIn},
        {true, 0, 0.3f, TSceneSnoop::eFadingOut},  // hide with 1000 ms after 300: 0.3 to 0 in 300 ms
        {false, 150, 0.15f, TSceneSnoop::eFadingOut}, {false, 150, 0.0f, TSceneSnoop::eHidden},
    };
    for (const Step& st : steps) {
        if (st.hide)
            scene->ShowSnoopAnimations(false, 1000);
        scene->UpdateSnoopAnimAlpha(st.ms);
        EXPECT_NEAR(scene->snoop.snoopAlpha, st.alpha, 1e-5);
        EXPECT_EQ(scene->snoop.snoopState, st.state);
        if (st.state != TSceneSnoop::eHidden) {
            EXPECT_NEAR(Alpha(), st.alpha, 1e-5);
        }
    }
    // The finished fade out removed the object's marker.
    EXPECT_FALSE(EE()->Has<RSnoop>(uint32_t(door)));
}

TEST_F(SnoopTest, NoOpsAndAZeroDurationShow) {
    scene->ShowSnoopAnimations(false, 500);  // hide while hidden
    EXPECT_EQ(scene->snoop.snoopState, TSceneSnoop::eHidden);
    scene->ShowSnoopAnimations(true, 0);
    scene->UpdateSnoopAnimAlpha(0);  // duration 0: the target at once
    EXPECT_EQ(scene->snoop.snoopState, TSceneSnoop::eShown);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    recorder.calls.clear();
    scene->ShowSnoopAnimations(true, 500);  // show while shown
    EXPECT_EQ(scene->snoop.snoopState, TSceneSnoop::eShown);
    EXPECT_TRUE(Calls("start ").empty());
}

TEST_F(SnoopTest, TheSceneEntityNamesTheSceneForTints) {
    TGScene** held = EE()->FGet<TGScene*>(uint32_t(scene->GetEntity()));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(*held, scene);
    // No lightmap: the scene's brightness grey.
    EE()->FAssignOrReplace<RBrightness>(uint32_t(scene->GetEntity()), RBrightness{0.5f});
    EXPECT_EQ(scene->GetTint(Object(eObjects, 0), wxPoint(1, 1)), 0xFF7F7F7Fu);
}

TEST_F(SnoopTest, ANewLightmapPathLoadsAndOneThatDoesNotLoadLeavesGrey) {
    const unsigned char red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(brntest::WritePng(dir / "light.png", 8, 8, red));
    TBrnObjRef room = Object(eScenes, 0);
    room.SetValue(550, wxString(dir / "light.png"), eSendChanged);
    ASSERT_NE(scene->GetLightMap(), nullptr);
    EXPECT_EQ(scene->GetTint(Object(eObjects, 0), wxPoint(3, 3)), 0xFF0000u);
    CapturedLog log;
    room.SetValue(550, wxString(dir / "missing.png"), eSendChanged);
    EXPECT_EQ(scene->GetLightMap(), nullptr);
    EXPECT_TRUE(log.Contains("could not be loaded")) << log.Text();
    EXPECT_EQ(scene->GetTint(Object(eObjects, 0), wxPoint(3, 3)) & 0xFF000000u, 0xFF000000u);
}

// ---- savegame slots

struct Slots : TSceneSlots {
    std::unique_ptr<TMSavegame> newSavegame(int number) override {
        return std::make_unique<TMSavegame>(false, number, savegameSlotSize.width, savegameSlotSize.height, nullptr);
    }
    std::vector<int> Active() const {
        std::vector<int> out;
        for (const auto& s : savegames)
            if (s->IsActive())
                out.push_back(s->GetSavegameNr());
        return out;
    }
    std::vector<int> Numbers(int from, int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            out.push_back(from + i);
        return out;
    }
};

std::vector<wxRect> Grid(int count) {
    std::vector<wxRect> out;
    for (int i = 0; i < count; ++i)
        out.push_back(wxRect(i * 100, 0, 100, 80));
    return out;
}

class SlotTest : public ::testing::Test {
protected:
    void SetUp() override { TMSavegame::SetSaveGamePath(wxString(dir.path()) + L"/"); }
    brntest::TempDir dir{"brn_slots"};
};

TEST_F(SlotTest, TheMenuOpensOnTheLastPageAndScrollsByTheStep) {
    struct Case {
        int savegames, slots, step;
        int opens;
        std::vector<int> scrolls;  // firstSavegame after back, back, back, forward...
        std::vector<bool> back;
    } cases[] = {
        {10, 4, 4, 8, {4, 0, 0, 4, 8, 8}, {true, true, true, false, false, false}},
        {10, 4, 3, 6, {}, {}},
        {3, 4, 5, 0, {}, {}},
        {10, 4, 0, 0, {0, 0}, {true, false}},
        // A negative step: opening uses its size, scrolling goes the other way.
        {10, 4, -4, 8, {8, 4}, {true, false}},
    };
    for (const Case& c : cases) {
        Slots s;
        s.SetSlots(Grid(c.slots), c.step, nullptr);
        s.SetSavegames(s.Numbers(0, c.savegames));
        EXPECT_EQ(s.firstSavegame, c.opens) << c.savegames << "/" << c.slots << "/" << c.step;
        for (size_t i = 0; i < c.scrolls.size(); ++i) {
            s.ScrollSavegames(c.back[i]);
            EXPECT_EQ(s.firstSavegame, c.scrolls[i]) << "scroll " << i << " step " << c.step;
        }
    }
}

TEST_F(SlotTest, OnlyTheSavegamesInTheSlotsAreActive) {
    Slots s;
    s.SetSlots(Grid(4), 4, nullptr);
    s.SetSavegames(s.Numbers(0, 10));
    EXPECT_EQ(s.Active(), (std::vector<int>{8, 9}));
    s.ScrollSavegames(true);
    EXPECT_EQ(s.Active(), (std::vector<int>{4, 5, 6, 7}));
    s.ScrollSavegames(true);
    EXPECT_EQ(s.Active(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(SlotTest, SelectingGettingAndDeleting) {
    Slots s;
    s.SetSlots(Grid(4), 4, nullptr);
    s.SetSavegames(s.Numbers(20, 6));  // opens at 4: savegames 24 and 25 shown
    ASSERT_EQ(s.firstSavegame, 4);
    s.SelectSavegame(wxPoint(5000, 5));  // outside every slot: nothing selected
    EXPECT_EQ(s.selectedSavegame, -1);
    EXPECT_EQ(s.GetSelectedSavegame(true), nullptr);
    s.SelectSavegame(wxPoint(150, 10));
    EXPECT_EQ(s.selectedSavegame, 5);
    ASSERT_NE(s.GetSelectedSavegame(false), nullptr);
    EXPECT_EQ(s.GetSelectedSavegame(false)->GetSavegameNr(), 25);
    // The edge shared by two slots belongs to the earlier one.
    s.SelectSavegame(wxPoint(100, 10));
    EXPECT_EQ(s.selectedSavegame, 4);
    s.SelectSavegame(wxPoint(5000, 5));  // outside again: the selection stays
    EXPECT_EQ(s.selectedSavegame, 4);
    EXPECT_EQ(s.GetSavegameAt(wxPoint(350, 10)), nullptr);  // an empty slot
    // An empty slot two places past the end: a new savegame with the next
    // number at the end of the list; the selection stays on the slot, so a
    // second save there makes another savegame.
    s.SelectSavegame(wxPoint(350, 10));
    EXPECT_EQ(s.selectedSavegame, 7);
    EXPECT_EQ(s.GetSelectedSavegame(false), nullptr);
    TMSavegame* made = s.GetSelectedSavegame(true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetSavegameNr(), 26);
    EXPECT_EQ(s.selectedSavegame, 7);
    EXPECT_EQ(s.GetSelectedSavegame(false), nullptr);
    TMSavegame* next = s.GetSelectedSavegame(true);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetSavegameNr(), 27);
    EXPECT_EQ(s.SavegameCount(), 8);
    EXPECT_EQ(s.GetSelectedSavegame(false), next);  // the list reaches the slot now
    // Deleting: the same index names the next savegame, or lies past the end.
    s.SetSelectedSavegame(4);
    s.DeleteSelectedSavegame();
    ASSERT_EQ(s.SavegameCount(), 7);
    EXPECT_EQ(s.GetSelectedSavegame(false)->GetSavegameNr(), 25);
    s.SetSelectedSavegame(6);
    s.DeleteSelectedSavegame();
    EXPECT_EQ(s.GetSelectedSavegame(false), nullptr);
    s.SetSelectedSavegame(99);
    s.DeleteSelectedSavegame();  // past the end: ignored
    EXPECT_EQ(s.SavegameCount(), 6);
    // No savegames: a selected slot creates savegame 0, and the selection
    // stays on its slot.
    Slots empty;
    empty.SetSlots(Grid(2), 2, nullptr);
    empty.SetSavegames({});
    empty.SelectSavegame(wxPoint(150, 0));
    TMSavegame* first = empty.GetSelectedSavegame(true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSavegameNr(), 0);
    EXPECT_EQ(empty.selectedSavegame, 1);
    EXPECT_EQ(empty.GetSelectedSavegame(false), nullptr);
}

}  // namespace
