// The running scene: order keys, scroll area, start scroll, its objects'
// entities and the actions of its beginning and end, driven through game
// control's scene changes.
#include <cmath>
#include <limits>

#include "player/control/control_fixture.h"
#include "data/schema/action_part.h"
#include "data/schema/scene.h"
#include "data/typegroup.h"
#include "player/action/actionGame.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/components/renderComponents.h"
#include "player/object/object.h"
#include "player/object/objectManager.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "player/scene/sceneEvth.h"
#include "player/scene/sceneActionarea.h"
#include "player/scene/sceneGame.h"
#include "audio/soundInterface.h"
#include "audio/soundengine.h"
#include "testutil/wavefile.h"

using namespace controltest;

namespace {

// Checks the running scene from two sides. The static rules for order keys, scroll areas, start
// scroll and detection settings are called directly with tables of cases. The other tests load a
// project written as XML text, show a scene through scene control and compare the entities, the
// stored data or the sounds with what the project says, often changing one of them while the scene
// is shown. Their fixture installs a runtime that creates real scenes and a command that notes the
// action parts it runs, so the order of started actions can be read afterwards.
TEST(SceneKeys, OrderKeysRiseStrictly) {
    // The step is to the next float, whatever the size of the key. Near 20000 floats lie about
    // 0.002 apart, so a fixed step of 0.0005 would be rounded away and two objects would share a
    // key.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float previous, key, expected;
    } cases[] = {
        {-1.0f, -1.0f, std::nextafter(-1.0f, inf)},        // unset key: just above
        {-1.0f, 5.0f, 5.0f},                               // greater: kept
        {5.0f, 5.0f, std::nextafter(5.0f, inf)},           // equal: moved above
        {5.0f, 3.0f, std::nextafter(5.0f, inf)},           // lower: moved above
        {10000.0f, -1.0f, std::nextafter(10000.0f, inf)},  // above 10000 keys still rise
        {20000.0f, 20000.0f, std::nextafter(20000.0f, inf)},
    };
    for (const Case& c : cases) {
        const float got = TGScene::NextOrderKey(c.previous, c.key);
        EXPECT_EQ(got, c.expected) << c.previous << " " << c.key;
        // The strict rise is what the drawing order rests on, so it is checked apart from the
        // exact value.
        EXPECT_GT(got, c.previous);
    }
}

TEST(SceneKeys, ScrollAreaAndStartScroll) {
    const wxSize background(640, 400);
    // The axes are settled separately: (-1, 5, 0, 100) becomes x 0 and width 640 but keeps y 5 and
    // height 100. A 1 x 1 area at -1,-1 is what four edges of -1 give, since right and bottom are
    // inclusive, and it stands for the whole background too.
    struct AreaCase {
        wxRect area, expected;
    } areas[] = {
        {wxRect(0, 0, 0, 0), wxRect(0, 0, 640, 400)},    {wxRect(-1, -1, 1, 1), wxRect(0, 0, 640, 400)},
        {wxRect(-1, -1, 0, 0), wxRect(0, 0, 640, 400)},  {wxRect(10, 20, 300, 200), wxRect(10, 20, 300, 200)},
        {wxRect(-1, 5, 0, 100), wxRect(0, 5, 640, 100)}, {wxRect(0, 0, 300, 0), wxRect(0, 0, 300, 400)},
    };
    for (const AreaCase& c : areas) {
        const wxRect r = TGScene::NormaliseScrollArea(c.area, background);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
    // The furthest start is the area's corner plus its size minus the window: 640 - 320 = 320 and
    // 400 - 200 = 200. For the small area 10 + 100 - 320 = -210 lies before its left edge, so the
    // left edge has to win over the right one.
    struct ClampCase {
        wxPoint pos;
        wxRect area;
        wxPoint expected;
    } clamps[] = {
        {wxPoint(1000, 1000), wxRect(0, 0, 640, 400), wxPoint(320, 200)},
        {wxPoint(-50, -50), wxRect(0, 0, 640, 400), wxPoint(0, 0)},
        {wxPoint(100, 50), wxRect(0, 0, 640, 400), wxPoint(100, 50)},
        // An area smaller than the window: its top-left corner.
        {wxPoint(100, 100), wxRect(10, 20, 100, 100), wxPoint(10, 20)},
    };
    for (const ClampCase& c : clamps) {
        const wxPoint p = TGScene::ClampStartScroll(c.pos, c.area, wxSize(320, 200));
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

// Must equal the ActionPartCommand that Part() writes, or the recording case is not reached.
constexpr int kRecord = 10;
// Kept outside the fixture because recordCase is a free function without access to it; SetUp
// empties it for the next test.
std::vector<int> g_ran;
// Notes the integer of the part, by which the tests tell actions apart, and lets the action go on
// to its next part.
eActionOutcome recordCase(TGAction&, TActionRun&, const TBrnObjRef& part) {
    g_ran.push_back(part.GetInt(TTActionPart::ActionPartInt));
    return eActionOutcome::Continues;
}

// Scene() casts to TGScene, so the runtime has to create a scene that derives from it.
struct SceneRuntime : FakeRuntime {
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
};

class RunningScene : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        sceneRuntime.Install();
        g_ran.clear();
        // The command case is registered in static state, not in the fixture, which is why
        // TearDown has to take it out again.
        TGAction::SetCommandCase(kRecord, recordCase);
    }
    void TearDown() override {
        // Remaining actions are cleared while the command case they use is still registered, and
        // before the base takes the game down.
        TGAction::ClearActions();
        TGAction::SetCommandCase(kRecord, nullptr);
        ControlTest::TearDown();
    }
    // The action holds a single part, linked from table 8. Type 31 runs at the beginning of a
    // scene and 32 at its end; type 1 belongs to neither.
    static std::string Action(int id, const char* name, int type, int part) {
        return "<Action id=\"" + std::to_string(id) + "\" name=\"" + name + "\" ActionExecutionType=\"" +
               std::to_string(type) + "\">" + links("ActionActionParts", {part}, 8, true) + "</Action>";
    }
    static std::string Part(int id, int value) {
        return "<ActionPart id=\"" + std::to_string(id) + "\" order=\"0\" ActionPartCommand=\"10\" ActionPartInt=\"" +
               std::to_string(value) + "\"/>";
    }
    // Asks game control afresh on each call, so after another ShowScene it gives the new scene.
    TGScene* Scene() { return dynamic_cast<TGScene*>(control->GetScene()); }
    SceneRuntime sceneRuntime;
};

TEST_F(RunningScene, BeginAndEndRunTheirActionsAtOnceAndObjectsGetRisingKeys) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\" SceneBrightness=\"50\">" +
               links("SceneObjects", {0, 1, 2, 3}, 6, true) + links("SceneActions", {0, 1, 2, 3}, 7, true) +
               "<SceneScrollableArea left=\"-1\" top=\"-1\" right=\"-1\" bottom=\"-1\"/></Scene>"
               "<Scene id=\"1\" name=\"Garden\"/></Scenes>\n"
               "<Objects tableId=\"6\">"
               "<Object id=\"0\" order=\"0\" name=\"Top\" ObjectCenter=\"-1\"/>"
               "<Object id=\"1\" order=\"1\" name=\"High\" ObjectCenter=\"500\"/>"
               "<Object id=\"2\" order=\"2\" name=\"Low\" ObjectCenter=\"3\"/>"
               "<Object id=\"3\" order=\"3\" name=\"Bottom\" ObjectCenter=\"-1\"/>"
               "</Objects>\n"
               "<Actions tableId=\"7\">" +
               Action(0, "Begin", 31, 0) + Action(1, "End", 32, 1) + Action(2, "Click", 1, 2) +
               Action(3, "Begin2", 31, 3) + "</Actions>\n<ActionParts tableId=\"8\">" + Part(0, 1) + Part(1, 2) +
               Part(2, 99) + Part(3, 3) + "</ActionParts>\n";
    ASSERT_TRUE(Load(p));
    // Brightness lives in savegames only: the game data cannot set it.
    Object(eScenes, 0).SetValue(TTScene::SceneBrightness, 50, eSendNever);
    // Actions 0 and 3 have type 31 and their parts carry 1 and 3. Had the end action or the click
    // run as well, 2 or 99 would show up in the list.
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    ASSERT_NE(Scene(), nullptr);
    // Both start actions ran at once, in list order; nothing else.
    EXPECT_EQ(g_ran, (std::vector<int>{1, 3}));

    // Created from the last list element to the first; the first is on top.
    const std::vector<TObject*>& objects = Scene()->GetObjects();
    ASSERT_EQ(objects.size(), 4u);
    std::vector<std::string> names;
    std::vector<float> keys;
    for (TObject* o : objects) {
        names.push_back(name(*o));
        keys.push_back(EE()->FGet<EParent>(o->entity)->order);
        EXPECT_EQ(EE()->FGet<EParent>(o->entity)->parent, Scene()->GetEntity());
        // The link between entity and object must hold in both directions: the object knows its
        // entity, and the entity leads back to the same object.
        EXPECT_EQ(EObj(o->GetEntity()), o->GetObjectPointer());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bottom", "Low", "High", "Top"}));
    const float inf = std::numeric_limits<float>::infinity();
    // Keys are given out in creation order, starting from -1. Bottom's unset key is lifted just
    // above -1, Low and High keep 3 and 500 because these already rise, and Top's unset key lands
    // just above 500, so it stays in front of High.
    EXPECT_EQ(keys[0], std::nextafter(-1.0f, inf));
    EXPECT_EQ(keys[1], 3.0f);
    EXPECT_EQ(keys[2], 500.0f);
    EXPECT_EQ(keys[3], std::nextafter(500.0f, inf));

    const uint32_t sceneEntity = static_cast<uint32_t>(Scene()->GetEntity());
    // The data hold percent and the component a factor: 50 becomes 0.5.
    EXPECT_FLOAT_EQ(EE()->FGet<RBrightness>(sceneEntity)->brightness, 0.5f);

    // Emptied so that the list shows the scene change alone. Garden has no actions, so the 2
    // expected below comes from the end action of Room.
    g_ran.clear();
    control->GetSceneControl().ShowScene(Object(eScenes, 1), false, false);
    EXPECT_EQ(name(Scene()->GetObject()), "Garden");
    EXPECT_EQ(g_ran, (std::vector<int>{2})) << ::testing::PrintToString(recorder.calls);
}

TEST_F(RunningScene, StartScrollIsClampedIntoTheArea) {
    Project p = HeroProject();
    p.tables += "";
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">"
               "<SceneScrollableArea left=\"10\" top=\"20\" right=\"109\" bottom=\"119\"/></Scene></Scenes>\n";
    ASSERT_TRUE(Load(p));
    // A start position for the next scene shown. It lies far outside the area, so it has to be
    // moved.
    control->GetSceneControl().nextStartScrollPos = wxPoint(500, 500);
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    ASSERT_NE(Scene(), nullptr);
    const RSceneScroll* s = EE()->FGet<RSceneScroll>(static_cast<uint32_t>(Scene()->GetEntity()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->scrollArea.x, 10);
    // The right edge is inclusive: 109 - 10 + 1 = 100.
    EXPECT_EQ(s->scrollArea.width, 100);
    // The window (320 x 200) is larger than the area: its corner wins.
    EXPECT_EQ(Scene()->GetScrollPos(), wxPoint(10, 20));
    // The request counts for one scene only; -1,-1 marks that none is waiting, so a later scene
    // does not start at this position.
    EXPECT_EQ(control->GetSceneControl().nextStartScrollPos, wxPoint(-1, -1));
}

// The corners run clockwise on screen and the first is not repeated at the end. Square(50, 50,
// 100) reaches from 50 to 150 on both axes.
std::string Square(int x, int y, int size) {
    auto pt = [](int px, int py) {
        return "<Point x=\"" + std::to_string(px) + "\" y=\"" + std::to_string(py) + "\"/>";
    };
    return "<ObjectPolygon>" + pt(x, y) + pt(x + size, y) + pt(x + size, y + size) + pt(x, y + size) +
           "</ObjectPolygon>";
}

TEST_F(RunningScene, HitTestFindsTheTopmostInteractableObject) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneObjects", {0, 1, 2}, 6, true) + "</Scene><Scene id=\"1\" name=\"Garden\">" +
               links("SceneObjects", {3}, 6, true) +
               "</Scene></Scenes>\n"
               "<Objects tableId=\"6\">"
               "<Object id=\"0\" order=\"0\" name=\"Front\" ObjectCenter=\"-1\">" +
               Square(0, 0, 100) +
               "</Object>"
               "<Object id=\"1\" order=\"1\" name=\"Back\" ObjectCenter=\"-1\">" +
               Square(50, 50, 100) +
               "</Object>"
               "<Object id=\"2\" order=\"2\" name=\"Plain\" ObjectCenter=\"-1\"/>"
               "<Object id=\"3\" order=\"0\" name=\"Elsewhere\">" +
               Square(0, 0, 100) +
               "</Object>"
               "</Objects>\n";
    ASSERT_TRUE(Load(p));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    TGScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    const int front = scene->GetObject(Object(eObjects, 0));
    const int back = scene->GetObject(Object(eObjects, 1));
    ASSERT_GE(front, 0);
    ASSERT_GE(back, 0);
    // An object without a polygon still gets its entity; it just cannot be found by position.
    EXPECT_GE(scene->GetObject(Object(eObjects, 2)), 0);
    EXPECT_EQ(scene->GetObject(Object(eObjects, 3)), -1);  // another scene's object
    EXPECT_EQ(scene->GetObject(TBrnObjRef()), -1);

    struct Case {
        // The front square covers 0 to 100 and the back one 50 to 150, so 75,75 lies in both,
        // while 10,10 and 125,125 lie in one each.
        wxPoint at;
        int expected;
    } cases[] = {
        {wxPoint(75, 75), front},  // both: the first of the list is on top
        {wxPoint(10, 10), front}, {wxPoint(125, 125), back}, {wxPoint(300, 300), -1}, {wxPoint(-5, 10), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene->GetObject(c.at), c.expected) << c.at.x << "," << c.at.y;

    // A key of -10000 or less is never found; an inactive object neither.
    EE()->FGet<EParent>(static_cast<uint32_t>(front))->order = -10000.0f;
    EXPECT_EQ(scene->GetObject(wxPoint(10, 10)), -1);
    // With the front object out of the search, the one behind it answers instead of nothing.
    EXPECT_EQ(scene->GetObject(wxPoint(75, 75)), back);
    EE()->FRemove<EActive>(static_cast<uint32_t>(back));
    EXPECT_EQ(scene->GetObject(wxPoint(75, 75)), -1);

    // A command for characters only does not look at object areas.
    TBrnObjRef command = control->GetGame()->CreateObject(eButtons, TBrnObjRef(), -1, true);
    command.SetValue(TTButton::ButtonUse, 1, eSendNever);
    control->GetGameObject().SetLink(TTGame::GameActiveCommand, command, false);
    // Made active again first, so that the -1 that follows comes from the command and not from the
    // missing component.
    EE()->FAdd<EActive>(static_cast<uint32_t>(back));
    EXPECT_EQ(scene->GetObject(wxPoint(125, 125)), -1);
    // The same linked button is changed in place, so its use must be read at the time of the
    // question and not remembered from when it became active.
    command.SetValue(TTButton::ButtonUse, 2, eSendNever);
    EXPECT_EQ(scene->GetObject(wxPoint(125, 125)), back);
}

// What a walk over every entity of the scene picks: the hit of the highest
// key above -10000, the first in the draw order among equal keys.
int walkedHit(int scene, const wxPoint& pos) {
    EEntityHub& hub = *EE();
    auto& parents = hub.assure<EParent>();
    int best = -1;
    // Starting at -10000 and asking for a strictly greater key does two things: keys of -10000 or
    // less are never taken, and of several equal keys the first one met stays.
    float bestKey = -10000.0f;
    for (size_t i = 0; i < parents.Size(); ++i) {
        const uint32_t id = parents.Entities()[i];
        const EParent& p = parents.At(i);
        const RTransform* t = hub.FGet<RTransform>(id);
        const EInteractionArea* area = hub.FGet<EInteractionArea>(id);
        // The cheap tests come first: an entity of another scene, or one that cannot beat the best
        // key so far, is dropped before any geometry is worked out.
        if (p.parent != scene || !(p.order > bestKey) || !t || !area || !area->polygons || !hub.Has<EActive>(id) ||
            !hub.Has<EInteractable>(id))
            continue;
        // The polygon is in the object's own coordinates, so the position is taken back through
        // the inverse transform, with m[6] and m[7] as its offset.
        const float* m = t->inverse.m;
        const float x = float(pos.x), y = float(pos.y);
        // The conversion cuts toward zero, so -0.5 becomes 0. The scene's own hit test has to
        // round in the same way, or the two would differ along edges.
        const wxPoint local(int(x * m[0] + y * m[3] + m[6]), int(x * m[1] + y * m[4] + m[7]));
        const wxRect& b = area->bounds;
        // Right and bottom are exclusive here: bounds at 0 with a width of 100 take 0 to 99.
        if (local.x >= b.x && local.y >= b.y && local.x < b.x + b.width && local.y < b.y + b.height &&
            IsPointInsidePolygon(local, *area->polygons)) {
            best = int(id);
            bestKey = p.order;
        }
    }
    return best;
}

TEST_F(RunningScene, HitTestPicksWhatAWalkOverEveryObjectPicks) {
    // Overlapping squares, then moved, turned, scaled, tied, hidden, given
    // new areas and scrolled: each time the index answers as the walk does.
    constexpr int kObjects = 150;
    std::vector<int> ids;
    std::string objects;
    // Fifteen columns 37 apart and ten rows 41 apart, with sides from 30 to 84. Object 6 has 30 +
    // 6 * 9 = 84, so it starts at 222, ends at 306 and reaches over objects 7 and 8, which start
    // at 259 and 296.
    for (int i = 0; i < kObjects; ++i) {
        ids.push_back(i);
        objects += "<Object id=\"" + std::to_string(i) + "\" order=\"" + std::to_string(i) + "\" name=\"O" +
                   std::to_string(i) + "\" ObjectCenter=\"-1\">" +
                   Square((i % 15) * 37, (i / 15) * 41, 30 + i % 7 * 9) + "</Object>";
    }
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\" SceneBackgroundWidth=\"2000\" "
               "SceneBackgroundHeight=\"2000\">" +
               links("SceneObjects", ids, 6, true) +
               "</Scene></Scenes>\n"
               "<Objects tableId=\"6\">" +
               objects + "</Objects>\n";
    ASSERT_TRUE(Load(p));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    TGScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    // Filled in the order of the ids, so that entities[i] belongs to object i in the steps below.
    std::vector<uint32_t> entities;
    for (int i = 0; i < kObjects; ++i) {
        const int e = scene->GetObject(Object(eObjects, i));
        ASSERT_GE(e, 0);
        entities.push_back(uint32_t(e));
    }
    const int sceneEntity = scene->GetEntity();
    // Asks 103 rows of 128 positions, starting at -20 so that places outside the scene's corner
    // are included. Mismatches are counted to the end, but only the first four are printed.
    auto compare = [&](const char* step) {
        SCOPED_TRACE(step);
        int hits = 0, mismatches = 0;
        for (int y = -20; y < 700; y += 7)
            for (int x = -20; x < 620; x += 5) {
                const int expected = walkedHit(sceneEntity, wxPoint(x, y));
                hits += expected != -1;
                if (scene->GetObject(wxPoint(x, y)) != expected && ++mismatches < 5)
                    ADD_FAILURE() << "at " << x << "," << y << " the walk picks " << expected;
            }
        // Without a good number of hits the two sides could agree simply because both find
        // nothing.
        EXPECT_GT(hits, 1000);
        EXPECT_EQ(mismatches, 0);
    };
    compare("as loaded");

    EEntityHub& hub = *EE();
    // Every third object is changed, so changed and untouched ones overlap. The offsets run from
    // -60 to 70 and from -30 to 38, and objects whose index divides by four keep a rotation of 0.
    for (size_t i = 0; i < entities.size(); i += 3) {
        RTransforms local;
        local.offsetX = float(int(i % 11) * 13 - 60);
        local.offsetY = float(int(i % 5) * 17 - 30);
        local.rotation = float(i % 4) * 0.7f;
        // A negative scale reverses the direction in which the corners run, so the inside test
        // must not depend on it.
        local.scaleX = i % 6 == 0 ? -1.0f : 1.5f;  // mirrored, enlarged
        local.scaleY = i % 9 == 0 ? 0.5f : 1.0f;
        local.pivot = wxPoint(10, 10);
        hub.FAssignOrReplace<RTransforms>(entities[i], local);
    }
    // The walk reads the inverse in RTransform, not the local values just set, so the transforms
    // have to be updated before comparing.
    UpdateSystems(0, wxPoint(0, 0));
    compare("moved, turned and scaled");

    // Every fourth object takes the key of the object after it, which leaves the draw order to
    // decide between the two. No update runs before the comparison, so a hit test relying on keys
    // sorted earlier would be caught here.
    for (size_t i = 0; i + 1 < entities.size(); i += 4)
        hub.FGet<EParent>(entities[i])->order = hub.FGet<EParent>(entities[i + 1])->order;
    compare("tied keys");

    for (size_t i = 1; i < entities.size(); i += 5)
        hub.FRemove<EActive>(entities[i]);
    // EActive and EInteractable are separate conditions for a hit; this object loses the second
    // and keeps the first.
    hub.FRemove<EInteractable>(entities[2]);
    compare("hidden");

    // Every seventh object gets the same triangle in place of its square, so bounds remembered
    // from loading no longer fit. The transforms set above stay in force.
    for (size_t i = 0; i < entities.size(); i += 7) {
        std::vector<wxPoint> triangle = {wxPoint(0, 0), wxPoint(120, 10), wxPoint(30, 90)};
        TBrnObjRef data = Object(eObjects, int(i));
        BasicEntity::SetPolygon(int(entities[i]), data, triangle);
    }
    compare("new areas");

    // Scrolling shifts the whole scene, so objects that were not changed one by one must now be
    // found elsewhere too.
    if (RSceneScroll* s = hub.FGet<RSceneScroll>(uint32_t(sceneEntity))) {
        s->viewSize.width = 320;
        s->viewSize.height = 200;
        s->scroll.x = 40.0f;
        s->scroll.y = 25.0f;
    }
    UpdateSystems(0, wxPoint(3, 2));
    compare("scrolled and shaken");
}

TEST(ObjectManager, DetectionSettingsFollowTheActiveCommand) {
    // No game is loaded: the rule needs just a button object, and this data set exists to create
    // it.
    TBrennacGame db;
    TBrnObjRef command = db.CreateObject(eButtons, TBrnObjRef(), -1, true);
    // The 7 is the character's entity passed to the call, and -1 leaves nobody out. The character
    // is excluded for uses 0 and 1, unless the command may be used on the current character.
    struct Case {
        int use;
        bool onCurrent, withCommand;
        bool areas, frames;
        int excluded;
    } cases[] = {
        {0, false, false, true, false, -1},  // no command: areas only
        {0, false, true, true, true, 7},     // all: both, the character left out
        {0, true, true, true, true, -1},     // all, usable on the character
        {1, false, true, false, true, 7},    // characters
        {2, false, true, true, false, -1},   // objects
        {5, false, true, false, true, -1},   // unknown: as the caller set it
    };
    for (const Case& c : cases) {
        command.SetValue(TTButton::ButtonUse, c.use, eSendNever);
        command.SetValue(613, c.onCurrent, eSendNever);
        TGDetectInfo info;
        // Set to the opposite of what the case without a command expects, so that case proves both
        // are written. For the unknown use 5 the same values must come back untouched.
        info.testAreas = false;
        info.testFrames = true;
        TGObjectManager::GetDetectInfo(info, c.withCommand ? command : TBrnObjRef(), 7);
        EXPECT_EQ(info.testAreas, c.areas) << c.use;
        EXPECT_EQ(info.testFrames, c.frames) << c.use;
        EXPECT_EQ(info.excludedEntity, c.excluded) << c.use;
    }
}

TEST_F(RunningScene, SceneFieldChangesWhileShown) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneObjects", {0, 1}, 6, true) +
               "</Scene></Scenes>\n<Objects tableId=\"6\">"
               "<Object id=\"0\" order=\"0\" name=\"A\" ObjectCenter=\"-1\"/>"
               "<Object id=\"1\" order=\"1\" name=\"B\" ObjectCenter=\"50\"/>"
               "<Object id=\"2\" order=\"2\" name=\"New\" ObjectCenter=\"-1\"/></Objects>\n";
    ASSERT_TRUE(Load(p));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    ASSERT_NE(Scene(), nullptr);
    TBrnObjRef room = Object(eScenes, 0);
    const uint32_t sceneEntity = static_cast<uint32_t>(Scene()->GetEntity());

    // Brightness is kept within 0...100.
    struct Case {
        int set, stored;
        float factor;
    } cases[] = {{150, 100, 1.0f}, {-5, 0, 0.0f}, {40, 40, 0.4f}};
    for (const Case& c : cases) {
        // The limited value is written back to the data and not merely applied to the picture: 150
        // is read back as 100 with a factor of 1.0, and -5 as 0.
        room.SetValue(TTScene::SceneBrightness, c.set, eSendChanged);
        EXPECT_EQ(room.GetInt(TTScene::SceneBrightness), c.stored);
        EXPECT_FLOAT_EQ(EE()->FGet<RBrightness>(sceneEntity)->brightness, c.factor);
    }
    // The scrollable area is taken as it is while shown.
    room.SetValue(568, wxRect(0, 0, 0, 0), static_cast<TSendEventEnum>(0));  // notifies though unchanged
    // NormaliseScrollArea would turn a width of 0 into that of the background; a change while the
    // scene is shown leaves it at 0.
    EXPECT_EQ(EE()->FGet<RSceneScroll>(sceneEntity)->scrollArea.width, 0);
    room.SetValue(232, true, eSendChanged);
    EXPECT_TRUE(EE()->FGet<RSceneScroll>(sceneEntity)->scrollOnEdges);

    // Removing an object destroys its entity at once; a new one goes on top.
    const int a = Scene()->GetObject(Object(eObjects, 0));
    ASSERT_GE(a, 0);
    room.RemoveLink(TTScene::SceneObjects, Object(eObjects, 0).GetId(), true);
    EXPECT_EQ(Scene()->GetObject(Object(eObjects, 0)), -1);
    EXPECT_FALSE(EE()->IsAlive(static_cast<uint32_t>(a)));
    ASSERT_EQ(Scene()->GetObjects().size(), 1u);
    room.SetLink(TTScene::SceneObjects, Object(eObjects, 2), true);
    const int added = Scene()->GetObject(Object(eObjects, 2));
    ASSERT_GE(added, 0);
    // After A is gone B has the highest key, 50, so the unset key of the new object becomes the
    // next float above it.
    EXPECT_EQ(EE()->FGet<EParent>(static_cast<uint32_t>(added))->order, std::nextafter(50.0f, 1e9f));
    EXPECT_EQ(EE()->FGet<EParent>(static_cast<uint32_t>(added))->parent, Scene()->GetEntity());
}

// Joins the middles of the square's sides, which gives a diamond: for 0,0 and 100 the points are
// 50,0 then 100,50 then 50,100 then 0,50. The corners of its bounds therefore lie outside.
std::string AreaSquare(int x, int y, int size) {
    auto pt = [](int px, int py) {
        return "<Point x=\"" + std::to_string(px) + "\" y=\"" + std::to_string(py) + "\"/>";
    };
    return "<ActionAreaPolygon>" + pt(x + size / 2, y) + pt(x + size, y + size / 2) + pt(x + size / 2, y + size) +
           pt(x, y + size / 2) + "</ActionAreaPolygon>";
}

TEST_F(RunningScene, ActionAreasAreBuiltOnceAtGameStartAndAskedPerScene) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character><Character id=\"1\" name=\"Far\">" + link("CharacterStartScene", 1, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneActionAreas", {0, 1}, 32, true) +
               "</Scene><Scene id=\"1\" name=\"Garden\"/></Scenes>\n"
               "<ActionAreas tableId=\"32\">"
               "<ActionArea id=\"0\" name=\"Diamond\">" +
               AreaSquare(0, 0, 100) + links("ActionAreaActions", {0}, 33, true) +
               "</ActionArea><ActionArea id=\"1\" name=\"Always\">" + AreaSquare(200, 0, 100) +
               links("ActionAreaActions", {1, 2}, 33, true) +
               "</ActionArea></ActionAreas>\n"
               "<AreaActions tableId=\"33\"><AreaAction id=\"0\"/><AreaAction id=\"1\"/>"
               "<AreaAction id=\"2\" AreaActionExecuteAlways=\"T\"/></AreaActions>\n";
    // Has to come before Load, because the areas are built while the game is loaded.
    InstallSceneRuntime();
    ASSERT_TRUE(Load(p));
    // Loading the game built them through the installed factory.
    ASSERT_NE(TGScene::GetActionAreas(Object(eScenes, 0)), nullptr);
    EXPECT_EQ(TGScene::GetActionAreas(Object(eScenes, 0))->size(), 2u);
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    // Starting the game a second time does not keep the first one's areas.
    TGScene::InitActionAreas(control->GetGame());
    // Fetched after the second start, which builds the areas anew; still two of them shows that
    // the lists were replaced and not added to.
    const auto* areas = TGScene::GetActionAreas(Object(eScenes, 0));
    ASSERT_NE(areas, nullptr);
    ASSERT_EQ(areas->size(), 2u);
    // A scene without areas has no list at all, so callers have to expect null and not an empty
    // list.
    EXPECT_EQ(TGScene::GetActionAreas(Object(eScenes, 1)), nullptr);
    const TSceneActionArea& diamond = *(*areas)[0];
    const TSceneActionArea& always = *(*areas)[1];
    EXPECT_FALSE(diamond.executeAlways);
    // Of this area's two actions just the second has the flag; one such action is enough for the
    // whole area.
    EXPECT_TRUE(always.executeAlways);
    struct Case {
        // A point is inside when its distances from 50 on both axes add up to no more than about
        // 50: 2,2 gives 48 + 48 = 96.
        wxPoint at;
        bool inside;
    } cases[] = {{wxPoint(50, 50), true},
                 {wxPoint(2, 2), false},  // in the bounds, outside the diamond
                 {wxPoint(0, 0), false},
                 {wxPoint(250, 50), false},
                 {wxPoint(-1, 50), false}};
    for (const Case& c : cases)
        EXPECT_EQ(diamond.IsInside(c.at), c.inside) << c.at.x << "," << c.at.y;
    EXPECT_TRUE(always.IsInside(wxPoint(250, 50)));
    // Only the execute-always area triggers for a character on another scene.
    Object(eCharacters, 0).SetLink(503, Object(eScenes, 0), false);
    Object(eCharacters, 1).SetLink(503, Object(eScenes, 1), false);
    EXPECT_TRUE(diamond.CanTrigger(Object(eCharacters, 0)));
    EXPECT_FALSE(diamond.CanTrigger(Object(eCharacters, 1)));
    EXPECT_TRUE(always.CanTrigger(Object(eCharacters, 1)));
    delete control;
    // Cleared so that the teardown of the fixture does not meet a deleted object.
    control = nullptr;
    // The areas are static state of TGScene and must go with the game. The lookup takes a number,
    // as no game is left to give a scene object.
    EXPECT_EQ(TGScene::FindActionAreas(0), nullptr);
}

}  // namespace

namespace {

// Ten seconds of silence in 16-bit mono: still playing while the test looks.
std::string Silence() { return brntest::waveFile(1, 1, 8000, 16, std::string(160000, '\0')); }

TEST_F(RunningScene, MusicVolumeBalanceAndBusesFollowTheSceneData) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\" SceneBackgroundMusic=\"music/a.wav\" "
               "SceneMusicVolume=\"-6\" SceneMusicBalance=\"0\">" +
               links("SceneAudioBusses", {0}, 37, false) +
               "</Scene></Scenes>\n"
               "<AudioBusses tableId=\"37\"><AudioBus id=\"0\" name=\"Hall\" AudioBusType=\"0\"/>"
               "<AudioBus id=\"1\" name=\"Cave\" AudioBusType=\"0\"/></AudioBusses>\n";
    // The files must exist before the scene is shown, because showing it starts the music.
    std::filesystem::create_directories(dir / "music");
    brntest::writeBytes(dir / "music/a.wav", Silence());
    brntest::writeBytes(dir / "music/b.wav", Silence());
    ASSERT_TRUE(Load(p));
    TSoundInterface* sound = control->GetSoundManager();
    ASSERT_NE(sound, nullptr);
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    ASSERT_NE(Scene(), nullptr);
    TBrnObjRef room = Object(eScenes, 0);
    const wxFileName a(wxString("music/a.wav")), b(wxString("music/b.wav"));
    const int music = sound->GetExistingSoundID(a);
    ASSERT_GE(music, 0) << "the scene's music plays";

    // Volume (dB to percent) and balance follow the fields while shown.
    struct Case {
        // The rows build on each other: one field changes and the other keeps its last value, so
        // the last row still expects a balance of -100. Volume is converted by 10^(dB/20): -20
        // gives 0.1, thus 10 percent, and 0 gives 100.
        int field, value, volume, balance;
    } cases[] = {
        {TTScene::SceneMusicVolume, -20, 10, 0},
        {TTScene::SceneMusicBalance, 50, 10, 50},
        {TTScene::SceneMusicBalance, -100, 10, -100},
        {TTScene::SceneMusicVolume, 0, 100, -100},
    };
    for (const Case& c : cases) {
        room.SetValue(c.field, c.value, eSendChanged);
        EXPECT_EQ(sound->GetVolume(music), c.volume) << c.field << " " << c.value;
        EXPECT_EQ(sound->GetBalance(music), c.balance) << c.field << " " << c.value;
    }

    // Other music starts with the scene's volume and balance.
    room.SetValue(TTScene::SceneMusicVolume, -20, eSendNever);
    room.SetValue(TTScene::SceneBackgroundMusic, b, eSendChanged);
    const int other = sound->GetExistingSoundID(b);
    ASSERT_GE(other, 0);
    EXPECT_NE(other, music);
    EXPECT_EQ(sound->GetVolume(other), 10);
    EXPECT_EQ(sound->GetBalance(other), -100);

    // A new bus list starts the buses it adds and fades out the ones it
    // drops. The audio thread retires a silent bus at once: the lock is held
    // across the changes so that both can be seen (only buses are touched).
    auto bridge = [](const TBrnObjRef& bus) -> soundengine::AudioBusBridge* {
        // Taken again while the block below already holds it, so the lock has to be recursive, as
        // a wxCriticalSection is by default.
        wxCriticalSectionLocker lock(AudioBusLock);
        // A bridge that is not fading is preferred, as a bus dropped and added again could have
        // both an old and a new one; the second loop accepts a fading one.
        for (soundengine::AudioBusBridge* br : ActiveBusses)
            if (br->object == bus && !br->fadeOut)
                return br;
        for (soundengine::AudioBusBridge* br : ActiveBusses)
            if (br->object == bus)
                return br;
        return nullptr;
    };
    const TBrnObjRef hall = Object(eAudioBusses, 0), cave = Object(eAudioBusses, 1);
    {
        wxCriticalSectionLocker lock(AudioBusLock);
        room.SetLink(838, cave, true);
        ASSERT_NE(bridge(hall), nullptr);
        ASSERT_NE(bridge(cave), nullptr);
        EXPECT_FALSE(bridge(hall)->fadeOut);
        EXPECT_FALSE(bridge(cave)->fadeOut);
        // The dropped bus stays in ActiveBusses and is merely marked to fade, so bridge() still
        // finds it through its second loop.
        room.RemoveLink(838, hall.GetId(), true);
        ASSERT_NE(bridge(hall), nullptr);
        EXPECT_TRUE(bridge(hall)->fadeOut);
        EXPECT_FALSE(bridge(cave)->fadeOut);
    }
}

}  // namespace
