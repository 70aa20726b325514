// Scene objects in the physics world: bodies and fixtures from their
// components with the values Box2D gets, shapes without extent, tile rows
// turned into collision boxes, the body following the object, and changes
// asked for while the world steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/scene.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "media/tilemap.h"
#include "player/components/componentServices.h"
#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "player/components/renderComponents.h"
#include "player/object/object.h"
#include "player/object/objectPhysics.h"
#include "player/scripting/drawLua.h"
#include "player/control/control_fixture.h"
#include "player/scene/sceneEvth.h"
#include "testutil/fsutil.h"
#include "zorbel/runtime/ZorbelWrappers.h"

namespace {

constexpr int kObjectComponents = 902;

// A fixture as text: its shape in physics units and its values.
std::string Describe(const b2Fixture& f) {
    std::ostringstream s;
    s.precision(4);
    // -0 reads as 0.
    auto v = [](float x) { return x + 0.0f; };
    const b2Shape* shape = f.GetShape();
    switch (shape->GetType()) {
    case b2Shape::e_polygon: {
        const auto* p = static_cast<const b2PolygonShape*>(shape);
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (int i = 0; i < p->m_count; ++i) {
            minX = std::min(minX, p->m_vertices[i].x), maxX = std::max(maxX, p->m_vertices[i].x);
            minY = std::min(minY, p->m_vertices[i].y), maxY = std::max(maxY, p->m_vertices[i].y);
        }
        s << "box c(" << v((minX + maxX) / 2) << "," << v((minY + maxY) / 2) << ") h(" << (maxX - minX) / 2 << ","
          << (maxY - minY) / 2 << ")";
        break;
    }
    case b2Shape::e_circle: {
        const auto* c = static_cast<const b2CircleShape*>(shape);
        s << "circle c(" << v(c->m_p.x) << "," << v(c->m_p.y) << ") r" << c->m_radius;
        break;
    }
    case b2Shape::e_edge: {
        const auto* e = static_cast<const b2EdgeShape*>(shape);
        s << "edge (" << v(e->m_vertex1.x) << "," << v(e->m_vertex1.y) << ")-(" << v(e->m_vertex2.x) << ","
          << v(e->m_vertex2.y) << ")" << (e->m_oneSided ? " one-sided" : "");
        break;
    }
    default: s << "other";
    }
    s << " fr" << f.GetFriction() << " r" << f.GetRestitution() << " d" << f.GetDensity()
      << (f.IsSensor() ? " sensor" : "");
    return s.str();
}

// The body's fixtures in creation order (Box2D lists the newest first).
std::vector<std::string> Fixtures(b2Body* body) {
    std::vector<std::string> out;
    for (b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext())
        out.push_back(Describe(*f));
    std::reverse(out.begin(), out.end());
    return out;
}

std::string Rect(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

std::vector<std::string> Records(const TObject& o) {
    std::vector<std::string> out;
    const TObjectPhysics* p = GetObjectPhysics(o.entity);
    if (!p)
        return out;
    for (const Fixture& f : p->fixtures) {
        if (f.shapeType == Fixture::eBox)
            out.push_back("box " + Rect(f.rect));
        if (f.shapeType == Fixture::eCircle)
            out.push_back("circle " + std::to_string(f.center.x) + "," + std::to_string(f.center.y));
        if (f.shapeType == Fixture::eEdge)
            out.push_back("edge " + std::to_string(f.points[0].x) + "," + std::to_string(f.points[0].y) + "-" +
                          std::to_string(f.points[1].x) + "," + std::to_string(f.points[1].y));
    }
    return out;
}

// A subscriber of an object's entity that sees its contacts (subscribed in
// the object's name, so the object's end ends it too).
struct ContactWatcher : EBehaviour {
    std::function<void()> onContact;
    int contacts = 0;
    explicit ContactWatcher(uint32_t e, EComponent* owner) : EBehaviour(e) { AddEvents(Class(), owner); }
    static uint64_t Class() { return EComponent::ClassId<ContactWatcher>(); }
};

class ObjectPhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EE()->Reset();
        EPhysicsSystem::instance.Reset();
        InitSystems();
        // The runtime's services own the tile maps.
        InitDrawLua();
    }
    void TearDown() override {
        objects.clear();
        EE()->Reset();
        EPhysicsSystem::instance.Reset();
        SetComponentServices(nullptr);
    }
    TBrnObjRef Component(int kind, const std::string& settings) {
        TBrnObjRef c = game.CreateObject(eComponents, TBrnObjRef(), -1, false);
        c.SetValue(TTComponent::ComponentType, kind, eSendNever);
        c.SetValue(TTComponent::ComponentData, settings.c_str(), eSendNever);
        return c;
    }
    // A scene object with these components (kind, settings) at the offset.
    TObject* Make(const std::vector<std::pair<int, std::string>>& components, wxPoint offset = wxPoint(0, 0)) {
        TBrnObjRef o = game.CreateObject(eObjects, TBrnObjRef(), -1, true);
        o.SetValue(TTObject::ObjectOffset, offset, eSendNever);
        TBList list;
        for (const auto& [kind, settings] : components)
            list.push_back(Component(kind, settings).GetObjectPointer());
        o.SetValue(kObjectComponents, list, false);
        objects.push_back(std::make_unique<TObject>(o));
        return objects.back().get();
    }
    static b2Body* Body(const TObject* o) { return ObjectBody(o->GetEntity()); }
    b2World& World() { return EPhysicsSystem::instance.World(); }

    TBrennacGame game;
    std::vector<std::unique_ptr<TObject>> objects;
};

TEST_F(ObjectPhysicsTest, BodyDefinitionFromTransformAndBodySettings) {
    struct Case {
        const char* transform;  // null: none
        const char* body;
        wxPoint offset;
        b2BodyType type;
        b2Vec2 position;
        float angle, linearDamping, angularDamping, gravityScale;
        bool fixedRotation;
    } cases[] = {
        {nullptr, "{}", {30, 40}, b2_dynamicBody, {0.6f, 0.8f}, 0, 0, 0, 0, false},
        {"{'pos':{'x':100,'y':50},'rot':0.5}",
         "{'st':true,'fr':true,'ld':-3,'ad':2,'gs':1.5}",
         {7, 7},
         b2_staticBody,
         {2.0f, 1.0f},
         0.5f,
         0,
         2,
         1.5f,
         true},
        // A transform without "pos" puts the body at the origin.
        {"{'rot':-1}", "{'ld':0.25,'st':1}", {30, 40}, b2_dynamicBody, {0, 0}, -1, 0.25f, 0, 0, false},
        // Numbers too large for float are not finite: absent.
        {"{'rot':1e300}", "{'ld':1e300,'gs':-1e300}", {0, 0}, b2_dynamicBody, {0, 0}, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::string>> components = {{kPhysicsBodyComponent, c.body}};
        if (c.transform)
            components.insert(components.begin(), {0, c.transform});
        TObject* o = Make(components, c.offset);
        b2Body* b = Body(o);
        ASSERT_NE(b, nullptr) << c.body;
        EXPECT_EQ(b->GetType(), c.type) << c.body;
        EXPECT_FLOAT_EQ(b->GetPosition().x, c.position.x) << c.body;
        EXPECT_FLOAT_EQ(b->GetPosition().y, c.position.y) << c.body;
        EXPECT_FLOAT_EQ(b->GetAngle(), c.angle) << c.body;
        EXPECT_FLOAT_EQ(b->GetLinearDamping(), c.linearDamping) << c.body;
        EXPECT_FLOAT_EQ(b->GetAngularDamping(), c.angularDamping) << c.body;
        EXPECT_FLOAT_EQ(b->GetGravityScale(), c.gravityScale) << c.body;
        EXPECT_EQ(b->IsFixedRotation(), c.fixedRotation) << c.body;
        EXPECT_TRUE(b->IsSleepingAllowed() && b->IsEnabled() && !b->IsBullet());
        EXPECT_EQ(b->IsAwake(), c.type != b2_staticBody);  // static bodies never wake
        EXPECT_EQ(EPhysicsSystem::BodyEntity(*b), o->entity);
        EXPECT_EQ(b->GetLinearVelocity().LengthSquared(), 0.0f);
    }
}

TEST_F(ObjectPhysicsTest, FixturesRecordsAndBox2DValues) {
    struct Case {
        int kind;
        const char* settings;
        std::vector<std::string> records;
        std::vector<std::string> fixtures;
    } cases[] = {
        {kBoxFixtureComponent,
         "{'b':{'x':0,'y':0,'w':-100,'h':50}}",
         {"box -100,0 100x50"},
         {"box c(-1,0.5) h(1,0.5) fr0 r0 d0"}},
        {kBoxFixtureComponent,
         "{'b':{'x':10,'y':20,'w':5,'h':10},'s':true,'fr':0.3,'r':0.1,'d':2}",
         {"box 10,20 5x10"},
         {"box c(0.24,0.5) h(0.04,0.1) fr0.3 r0.1 d2 sensor"}},
        {kCircleFixtureComponent,
         "{'p':{'x':10,'y':-20},'rd':25,'d':1}",
         {"circle 10,-20"},
         {"circle c(0.2,-0.4) r0.5 fr0 r0 d1"}},
        {kEdgeChainComponent,
         "{'p':[0,0,100,0,100,50],'fr':0.5}",
         {"edge 0,0-100,0", "edge 100,0-100,50"},
         {"edge (0,0)-(2,0) fr0.5 r0 d0", "edge (2,0)-(2,1) fr0.5 r0 d0"}},
        // A last single integer has no partner.
        {kEdgeChainComponent, "{'p':[0,0,50,0,7]}", {"edge 0,0-50,0"}, {"edge (0,0)-(1,0) fr0 r0 d0"}},
        // One point: a record without end points and no fixture.
        {kEdgeChainComponent, "{'p':[5,6]}", {"edge 0,0-0,0"}, {}},
        {kEdgeChainComponent, "{'p':[]}", {}, {}},
        {kEdgeChainComponent, "{'p':'0,0,5,5'}", {}, {}},
        {kEdgeChainComponent, "{}", {}, {}},
        // Shapes without extent keep their record and make no fixture.
        {kBoxFixtureComponent, "{'b':{'x':0,'y':0,'w':1,'h':50}}", {"box 0,0 1x50"}, {}},
        {kBoxFixtureComponent, "{'b':{'x':0,'y':0,'w':40,'h':-1}}", {"box 0,-1 40x1"}, {}},
        {kBoxFixtureComponent, "{}", {"box 0,0 0x0"}, {}},
        {kBoxFixtureComponent, "{'b':{'x':0,'y':0,'w':-2147483648,'h':-2147483648}}", {"box 0,0 0x0"}, {}},
        {kCircleFixtureComponent, "{'rd':0}", {"circle 0,0"}, {}},
        {kCircleFixtureComponent, "{'rd':-5}", {"circle 0,0"}, {}},
        {kEdgeChainComponent,
         "{'p':[5,5,5,5,9,5]}",
         {"edge 5,5-5,5", "edge 5,5-9,5"},
         {"edge (0.1,0.1)-(0.18,0.1) fr0 r0 d0"}},
        {kCircleFixtureComponent, "{'rd':10,'fr':1e300}", {"circle 0,0"}, {}},
        {kBoxFixtureComponent, "{'b':{'w':20,'h':20},'d':-1e300}", {"box 0,0 20x20"}, {}},
        // So small and so far from the body that float arithmetic leaves the
        // body no inertia: Box2D would stop the process; the record stays,
        // the fixture is left out. The same box on a static body, which has
        // no mass, is made.
        {kBoxFixtureComponent, "{'b':{'x':10000,'y':10000,'w':2,'h':2},'d':1}", {"box 10000,10000 2x2"}, {}},
    };
    for (const Case& c : cases) {
        TObject* o = Make({{kPhysicsBodyComponent, "{}"}, {c.kind, c.settings}});
        EXPECT_EQ(Records(*o), c.records) << c.settings;
        EXPECT_EQ(Fixtures(Body(o)), c.fixtures) << c.settings;
    }
    TObject* still = Make({{kPhysicsBodyComponent, "{'st':true}"},
                           {kBoxFixtureComponent, "{'b':{'x':10000,'y':10000,'w':2,'h':2},'d':1}"}});
    EXPECT_EQ(Fixtures(Body(still)).size(), 1u);
}

TEST_F(ObjectPhysicsTest, FixturesWithoutBodyAndSecondBody) {
    // Records without a body, and no body in the world.
    TObject* loose = Make({{kBoxFixtureComponent, "{'b':{'w':20,'h':20}}"}, {kCircleFixtureComponent, "{'rd':5}"}});
    EXPECT_EQ(Records(*loose), (std::vector<std::string>{"box 0,0 20x20", "circle 0,0"}));
    EXPECT_EQ(Body(loose), nullptr);
    EXPECT_EQ(World().GetBodyCount(), 0);

    // A second body component is ignored: one body, the first one's values,
    // its fixtures on it.
    TObject* twice = Make({{kPhysicsBodyComponent, "{'st':true}"},
                           {kPhysicsBodyComponent, "{'gs':3}"},
                           {kBoxFixtureComponent, "{'b':{'w':20,'h':20}}"}});
    ASSERT_NE(Body(twice), nullptr);
    EXPECT_EQ(World().GetBodyCount(), 1);
    EXPECT_EQ(Body(twice)->GetType(), b2_staticBody);
    EXPECT_EQ(Fixtures(Body(twice)).size(), 1u);

    // The entity's end takes the body with it.
    objects.clear();
    EXPECT_EQ(World().GetBodyCount(), 0);
}

TEST_F(ObjectPhysicsTest, BodyFollowsTheObjectAndScaleRebuildsFixtures) {
    TObject* o = Make({{kPhysicsBodyComponent, "{}"},
                       {kBoxFixtureComponent, "{'b':{'x':-10,'y':-10,'w':20,'h':20}}"},
                       {kCircleFixtureComponent, "{'p':{'x':10,'y':0},'rd':5}"},
                       {kEdgeChainComponent, "{'p':[0,0,50,0]}"}},
                      wxPoint(100, 0));
    b2Body* b = Body(o);
    ASSERT_NE(b, nullptr);
    o->SetValue(TTObject::ObjectOffset, wxPoint(200, 100), eSendChanged);
    o->SetValue(TTObject::ObjectRotation, 0.25f, eSendChanged);
    EXPECT_FLOAT_EQ(b->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(b->GetPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(b->GetAngle(), 0.25f);
    // Smoothing writes the body's own pose: the body is not moved by it.
    EPhysicsSystem::settingSmoothStates = true;
    o->SetValue(TTObject::ObjectOffset, wxPoint(0, 0), eSendChanged);
    EPhysicsSystem::settingSmoothStates = false;
    EXPECT_FLOAT_EQ(b->GetPosition().x, 4.0f);

    struct Case {
        float scale;
        std::vector<std::string> fixtures;
    } cases[] = {
        {2.0f, {"box c(0,0) h(0.4,0.4) fr0 r0 d0", "circle c(0.4,0) r0.2 fr0 r0 d0", "edge (0,0)-(2,0) fr0 r0 d0"}},
        {0.05f, {"circle c(0.01,0) r0.005 fr0 r0 d0", "edge (0,0)-(0.05,0) fr0 r0 d0"}},  // box of 1 x 1: none
        {0.0f, {}},
        {1.0f, {"box c(0,0) h(0.2,0.2) fr0 r0 d0", "circle c(0.2,0) r0.1 fr0 r0 d0", "edge (0,0)-(1,0) fr0 r0 d0"}},
        {-1.0f, {"box c(0,0) h(0.2,0.2) fr0 r0 d0", "edge (0,0)-(-1,0) fr0 r0 d0"}},  // a negative radius is none
    };
    for (const Case& c : cases) {
        o->SetValue(TTObject::ObjectScale, c.scale, eSendChanged);
        EXPECT_EQ(Fixtures(b), c.fixtures) << c.scale;
        EXPECT_EQ(Records(*o).size(), 3u);
    }
    // Scale x and y apart: the radius follows x.
    o->SetValue(TTObject::ObjectScaleX, 2.0f, eSendChanged);
    o->SetValue(TTObject::ObjectScaleY, 1.0f, eSendChanged);
    EXPECT_EQ(Fixtures(b), (std::vector<std::string>{"box c(0,0) h(0.4,0.2) fr0 r0 d0",
                                                     "circle c(0.4,0) r0.2 fr0 r0 d0", "edge (0,0)-(2,0) fr0 r0 d0"}));
}

// ---- tile maps ----

// A map of one layer of rows (characters: '.' empty, 'a' tile 1 of set A
// which collides, 'b' tile 2 of set A which does not, 'B' tile 5 of set B
// which collides, 'm' tile 1 mirrored), tiles of A 10 x 10, of B 20 x 8.
std::unique_ptr<TMXRenderer> Map(const std::vector<std::string>& rows) {
    auto map = std::make_unique<TMXRenderer>();
    auto a = std::make_unique<TMXTileset>();
    a->firstGid = 1, a->endGid = 5, a->tileWidth = 10, a->tileHeight = 10, a->collisionTiles = {0};
    auto b = std::make_unique<TMXTileset>();
    b->firstGid = 5, b->endGid = 9, b->tileWidth = 20, b->tileHeight = 8, b->collisionTiles = {0};
    map->tilesets.push_back(std::move(a));
    map->tilesets.push_back(std::move(b));
    auto layer = std::make_unique<TMXLayer>();
    layer->width = static_cast<int>(rows[0].size());
    layer->height = static_cast<int>(rows.size());
    for (const std::string& row : rows)
        for (char c : row)
            layer->tiles.push_back(c == 'a' ? 1 : c == 'b' ? 2 : c == 'B' ? 5 : c == 'm' ? -1 : 0);
    map->layers.push_back(std::move(layer));
    return map;
}

TEST(TileMapBoxes, RunsOfSolidTilesBecomeBoxes) {
    struct Case {
        std::vector<std::string> rows;
        size_t limit;
        std::vector<std::string> boxes;
        size_t runs;
    } cases[] = {
        {{"aa.a"}, 100, {"0,0 20x10", "30,0 10x10"}, 2},
        {{".aaa"}, 100, {"10,0 30x10"}, 1},                            // solid to the row's end
        {{"ama."}, 100, {"0,0 30x10"}, 1},                             // a mirrored tile is solid
        {{"abaB"}, 100, {"0,0 10x10", "20,0 10x10", "60,0 20x8"}, 3},  // own tile element only; set B after set A
        {{"aB", "Ba"}, 100, {"0,0 10x10", "10,10 10x10", "20,0 20x8", "0,8 20x8"}, 4},
        {{"aa", "aa"}, 100, {"0,0 20x10", "0,10 20x10"}, 2},  // no run across rows
        {{"...."}, 100, {}, 0},
        // The cap keeps the first boxes in tileset order.
        {{"B.a.a.a"}, 3, {"20,0 10x10", "40,0 10x10", "60,0 10x10"}, 4},
        {{"B.a.a.a"}, 4, {"20,0 10x10", "40,0 10x10", "60,0 10x10", "0,0 20x8"}, 4},
        {{"aa.aa"}, 1, {"0,0 20x10"}, 2},
    };
    b2FixtureDef def;
    def.friction = 0.75f;
    for (const Case& c : cases) {
        std::vector<Fixture> out;
        const auto map = Map(c.rows);
        EXPECT_EQ(AppendTileMapBoxes(*map, def, c.limit, out), c.runs) << c.rows[0];
        std::vector<std::string> boxes;
        for (const Fixture& f : out) {
            boxes.push_back(Rect(f.rect));
            EXPECT_EQ(f.shapeType, Fixture::eBox);
            EXPECT_FLOAT_EQ(f.def.friction, 0.75f);
        }
        EXPECT_EQ(boxes, c.boxes) << c.rows[0];
    }
}

class ObjectTileMapTest : public ObjectPhysicsTest {
protected:
    // A map file of one row of cells (0 empty, 1 collides) in 16 x 8 tiles.
    std::string WriteMap(const std::vector<int>& cells) {
        std::string csv;
        for (size_t i = 0; i < cells.size(); ++i)
            csv += (i ? "," : "") + std::to_string(cells[i]);
        const std::string text = "<map width=\"" + std::to_string(cells.size()) +
                                 "\" height=\"1\" tilewidth=\"16\" tileheight=\"8\">"
                                 "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" tileheight=\"8\">"
                                 "<image source=\"t.png\" width=\"32\" height=\"8\"/><tile id=\"0\"/></tileset>"
                                 "<layer name=\"l\" width=\"" +
                                 std::to_string(cells.size()) + "\" height=\"1\"><data encoding=\"csv\">" + csv +
                                 "</data></layer></map>";
        std::filesystem::create_directories(dir / "maps");
        brntest::writeBytes(dir / "maps/level.tmx", text);
        return dir.path() + "/maps/level.tmx";
    }
    brntest::TempDir dir{"brn_objtiles"};
};

TEST_F(ObjectTileMapTest, TileMapIsDrawnAndItsSolidRunsCollide) {
    const std::string file = WriteMap({1, 1, 0, 1, 2});
    TObject* o = Make({{kPhysicsBodyComponent, "{'st':true}"},
                       {kTileMapComponent, "{'f':'brnpath:" + file + "','fr':0.5,'s':true}"}});
    TMXRenderer** map = EE()->FGet<TMXRenderer*>(o->entity);
    ASSERT_TRUE(map && *map);
    EXPECT_EQ((*map)->layers.size(), 1u);
    ASSERT_EQ((*map)->tilesets.size(), 1u);
    EXPECT_EQ((*map)->tilesets[0]->picture->GetPath().GetFullPath(), wxString(dir.path() + "/maps/t.png"));
    EXPECT_NE(EE()->FGet<ERenderable>(o->entity), nullptr);
    EXPECT_EQ(Records(*o), (std::vector<std::string>{"box 0,0 32x8", "box 48,0 16x8"}));
    EXPECT_EQ(Fixtures(Body(o)), (std::vector<std::string>{"box c(0.32,0.08) h(0.32,0.08) fr0.5 r0 d0 sensor",
                                                           "box c(1.12,0.08) h(0.16,0.08) fr0.5 r0 d0 sensor"}));

    // Without a body the map is drawn and makes no boxes; a second map is
    // ignored; a missing file leaves an empty map.
    TObject* loose = Make({{kTileMapComponent, "{'f':'" + file + "'}"}, {kTileMapComponent, "{'f':'other.tmx'}"}});
    map = EE()->FGet<TMXRenderer*>(loose->entity);
    ASSERT_TRUE(map && *map);
    EXPECT_EQ((*map)->layers.size(), 1u);
    EXPECT_EQ(GetObjectPhysics(loose->entity), nullptr);
    TObject* missing = Make({{kPhysicsBodyComponent, "{}"}, {kTileMapComponent, "{'f':'nowhere/none.tmx'}"}});
    map = EE()->FGet<TMXRenderer*>(missing->entity);
    ASSERT_TRUE(map && *map);
    EXPECT_TRUE((*map)->layers.empty());
    EXPECT_TRUE(Fixtures(Body(missing)).empty());
}

TEST_F(ObjectTileMapTest, AMapMakesAtMost65536Boxes) {
    // 70,000 single solid tiles apart.
    std::vector<int> cells(140000);
    for (size_t i = 0; i < cells.size(); i += 2)
        cells[i] = 1;
    const std::string file = WriteMap(cells);
    TObject* o = Make({{kPhysicsBodyComponent, "{'st':true}"}, {kTileMapComponent, "{'f':'" + file + "'}"}});
    ASSERT_NE(Body(o), nullptr);
    EXPECT_EQ(GetObjectPhysics(o->entity)->fixtures.size(), kMaxTileMapBoxes);
    int count = 0;
    for (b2Fixture* f = Body(o)->GetFixtureList(); f; f = f->GetNext())
        ++count;
    EXPECT_EQ(count, 65536);
    EXPECT_EQ(GetObjectPhysics(o->entity)->fixtures.back().rect.x, 65535 * 2 * 16);
    // A frame of the game, as before any scene change: the world takes its
    // new proxies in (destroying them before that costs Box2D a search each).
    EPhysicsSystem::instance.Update(0.02f);
}

// ---- while the world steps ----

class SteppingTest : public ObjectPhysicsTest {
protected:
    // A 20 x 20 box falling onto a wide static floor 100 pixels below.
    void SetUp() override {
        ObjectPhysicsTest::SetUp();
        faller = Make({{kPhysicsBodyComponent, "{'gs':1}"},
                       {kBoxFixtureComponent, "{'b':{'x':-10,'y':-10,'w':20,'h':20},'d':1}"}},
                      wxPoint(0, 0));
        floor = Make(
            {{kPhysicsBodyComponent, "{'st':true}"}, {kBoxFixtureComponent, "{'b':{'x':-200,'y':0,'w':400,'h':20}}"}},
            wxPoint(0, 100));
        EE()->RegisterEvent(ContactWatcher::Class(), EEntityHub::EventId<OnContact>(),
                            [](EComponent* owner, const void*) {
                                // The owner is the object; find its watcher.
                                for (ContactWatcher* w : watchers)
                                    if (w->entity == owner->entity) {
                                        ++w->contacts;
                                        if (w->onContact)
                                            w->onContact();
                                        return;
                                    }
                            });
        fallerWatch = std::make_unique<ContactWatcher>(faller->entity, faller);
        floorWatch = std::make_unique<ContactWatcher>(floor->entity, floor);
        watchers = {fallerWatch.get(), floorWatch.get()};
    }
    void TearDown() override {
        watchers.clear();
        fallerWatch.reset();
        floorWatch.reset();
        ObjectPhysicsTest::TearDown();
    }
    // Frames of 0.1 s until the faller touched the floor (at most 50).
    void RunUntilContact() {
        for (int i = 0; i < 50 && floorWatch->contacts == 0; ++i) {
            EPhysicsSystem::instance.Update(0.1f);
            DestroyDeferredBodies();
        }
        ASSERT_GT(floorWatch->contacts, 0);
    }
    TObject* faller = nullptr;
    TObject* floor = nullptr;
    std::unique_ptr<ContactWatcher> fallerWatch, floorWatch;
    static inline std::vector<ContactWatcher*> watchers;
};

TEST_F(SteppingTest, ChangesAskedForInAContactApplyAfterTheStep) {
    TObject* made = nullptr;
    bool seenInside = true;
    fallerWatch->onContact = [&] {
        if (made)
            return;
        faller->SetValue(TTObject::ObjectScale, 2.0f, eSendChanged);
        faller->SetValue(TTObject::ObjectOffset, wxPoint(300, -300), eSendChanged);
        made = Make({{0, "{'pos':{'x':50,'y':-500},'rot':0.5}"},
                     {kPhysicsBodyComponent, "{}"},
                     {kCircleFixtureComponent, "{'rd':10}"}});
        // Inside the step nothing has changed yet.
        seenInside = Body(made) != nullptr || Fixtures(Body(faller))[0] != "box c(0,0) h(0.2,0.2) fr0 r0 d1";
    };
    RunUntilContact();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(seenInside);
    // After the step: the new object's body with its fixture, the faller
    // scaled and moved.
    ASSERT_NE(Body(made), nullptr);
    EXPECT_FLOAT_EQ(Body(made)->GetAngle(), 0.5f);
    EXPECT_EQ(Fixtures(Body(made)), (std::vector<std::string>{"circle c(0,0) r0.2 fr0 r0 d0"}));
    EXPECT_EQ(Fixtures(Body(faller)), (std::vector<std::string>{"box c(0,0) h(0.4,0.4) fr0 r0 d1"}));
    EXPECT_NEAR(Body(faller)->GetPosition().x, 6.0f, 0.01f);
}

TEST_F(SteppingTest, AnObjectDeletedInItsOwnContactLeavesTheWorldSound) {
    const int bodies = World().GetBodyCount();
    // The watcher runs this very function: it is kept until the step is over.
    std::unique_ptr<ContactWatcher> retired;
    fallerWatch->onContact = [&] {
        if (!faller)
            return;
        // A change queued, then the object gone within the same contact.
        faller->SetValue(TTObject::ObjectScale, 3.0f, eSendChanged);
        const uint32_t entity = faller->entity;
        watchers = {floorWatch.get()};
        retired = std::move(fallerWatch);
        objects.erase(std::find_if(objects.begin(), objects.end(), [&](auto& o) { return o.get() == faller; }));
        faller = nullptr;
        EXPECT_EQ(ObjectBody(static_cast<int>(entity)), nullptr);
    };
    RunUntilContact();
    EXPECT_EQ(faller, nullptr);
    EXPECT_EQ(World().GetBodyCount(), bodies - 1);
    // The world goes on stepping with the floor alone.
    EPhysicsSystem::instance.Update(0.1f);
    DestroyDeferredBodies();
    EXPECT_NE(Body(floor), nullptr);
}

TEST_F(ObjectPhysicsTest, ScriptsGetOnlyALiveBody) {
    TObject* withBody = Make({{kPhysicsBodyComponent, "{}"}});
    TObject* without = Make({{kBoxFixtureComponent, "{'b':{'w':4,'h':4}}"}});
    const int stale = withBody->GetEntity();
    b2Body* body = Body(withBody);
    ASSERT_NE(body, nullptr);
    struct Case {
        int entity;
        bool body;
    } cases[] = {{stale, true}, {without->GetEntity(), false}, {-1, false}, {12345678, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ObjectBody(c.entity) != nullptr, c.body) << c.entity;
    objects.erase(objects.begin());
    EXPECT_EQ(ObjectBody(stale), nullptr);
    // An entity that reuses the index is another entity.
    TObject* again = Make({});
    EXPECT_EQ(ObjectBody(stale), nullptr);
    EXPECT_EQ(ObjectBody(again->GetEntity()), nullptr);

    // Ids of late generations still name their entity.
    objects.clear();
    for (int i = 0; i < 2100; ++i)
        EE()->DestroyEntity(EE()->CreateEntity());
    TObject* late = Make({{kPhysicsBodyComponent, "{}"}});
    EXPECT_NE(ObjectBody(late->GetEntity()), nullptr);
}

// ---- on the shown scene ----

namespace scene {

using namespace controltest;

struct SceneRuntime : FakeRuntime {
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
};

class ShownObjectBody : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        sceneRuntime.Install();
    }
    SceneRuntime sceneRuntime;
};

TEST_F(ShownObjectBody, GetBodyGivesTheBodyOfAnObjectOnTheShownSceneOnly) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneObjects", {0, 1}, 6, true) +
               "</Scene><Scene id=\"1\" name=\"Garden\"/></Scenes>\n"
               "<Objects tableId=\"6\"><Object id=\"0\" order=\"0\" name=\"Ball\">" +
               links("ObjectComponents", {0, 1, 2}, 43) +
               "</Object><Object id=\"1\" order=\"1\" name=\"Rock\"/></Objects>\n"
               "<Components tableId=\"43\">"
               "<Component id=\"0\" name=\"Body\" ComponentType=\"3\" ComponentData=\"{'gs':1}\"/>"
               "<Component id=\"1\" name=\"Round\" ComponentType=\"101\" ComponentData=\"{'rd':10}\"/>"
               "<Component id=\"2\" name=\"Place\" ComponentType=\"0\" ComponentData=\"{'pos':{'x':50,'y':100}}\"/>"
               "</Components>\n";
    ASSERT_TRUE(Load(p));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    BrnObj ball, rock, none;
    ball.obj = Object(eObjects, 0);
    rock.obj = Object(eObjects, 1);
    b2Body* body = ObjectGetBody(&ball);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 2.0f);
    EXPECT_EQ(Fixtures(body), (std::vector<std::string>{"circle c(0,0) r0.2 fr0 r0 d0"}));
    EXPECT_EQ(ObjectGetBody(&rock), nullptr);
    EXPECT_EQ(ObjectGetBody(&none), nullptr);
    EXPECT_EQ(ObjectGetBody(nullptr), nullptr);
    // Another scene: the object and its body are gone.
    control->GetSceneControl().ShowScene(Object(eScenes, 1), false, false);
    EXPECT_EQ(ObjectGetBody(&ball), nullptr);
    EXPECT_EQ(EPhysicsSystem::instance.World().GetBodyCount(), 0);
}

}  // namespace scene

}  // namespace
