// The physics side of scene objects: a body with box, circle and edge
// fixtures from their components, Tiled tile maps whose solid tiles become
// collision boxes, and the body following the object's position, rotation
// and scale. Everything asked of the world while it steps (a contact handler
// moving, scaling or creating an object) waits until the step has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <rapidjson/fwd.h>

#include "base/wxgeometry.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "player/object/componentKinds.h"

class b2Body;
class BrnObj;
class TMXRenderer;

constexpr int kPhysicsBodyComponent = eComponentBody;
constexpr int kBoxFixtureComponent = eComponentBox;
constexpr int kCircleFixtureComponent = eComponentCircle;
constexpr int kEdgeChainComponent = eComponentEdgeChain;
constexpr int kTileMapComponent = eComponentTileMap;
// Collision boxes one tile map may make; a map that asks for more is cut.
constexpr size_t kMaxTileMapBoxes = 65536;

// One fixture of an object's body as its component described it, in pixels
// relative to the body's origin; kept to make the fixture again when the
// object's scale changes.
struct Fixture {
    enum Shape { eBox = 0, eCircle = 1, eEdge = 2 };
    b2FixtureDef def;  // friction, restitution, density, sensor, filter; no shape
    int shapeType = eBox;
    wxRect rect;        // box, normalised
    wxPoint center;     // circle
    wxPoint points[2];  // edge
    float radius = 0;   // circle
};

// The shape of a record at a scale, in physics units.
struct FixtureShape {
    b2PolygonShape box;
    b2CircleShape circle;
    b2EdgeShape edge;
    const b2Shape* shape = nullptr;
};
// False for a shape with no extent (a box whose halved side is 0, a radius
// not above 0, an edge of no length) or a value that is not finite: such a
// record makes no fixture.
bool MakeFixtureShape(const Fixture& record, float scaleX, float scaleY, FixtureShape& out);

// Whether body may take a fixture of this shape and density. Box2D stops the
// process (an assertion) when a dynamic body's rotational inertia about its
// centre of mass comes out as zero or less, which float arithmetic gives for
// a fixture very large or very far from the body's origin; this works the
// inertia out first, in the order Box2D will.
bool FixtureKeepsBodySound(const b2Body& body, const b2Shape& shape, float density);

// Appends one box record per horizontal run of solid tiles (layer by layer,
// tileset by tileset, rows top down), each with def's values; at most limit
// records. The number of runs the map holds, however many were appended.
size_t AppendTileMapBoxes(const TMXRenderer& map, const b2FixtureDef& def, size_t limit, std::vector<Fixture>& out);

// What one scene object holds of the physics world: its fixture records, its
// body (or the body waiting for the step to end) and the changes waiting
// with it. The entity keeps it (EObjectPhysics) and deletes it with itself.
class TObjectPhysics final : public TEventHandlerInterface {
public:
    TObjectPhysics(const TBrnObjRef& object, uint32_t entity);
    ~TObjectPhysics();
    TObjectPhysics(const TObjectPhysics&) = delete;
    TObjectPhysics& operator=(const TObjectPhysics&) = delete;

    // Position and rotation move the body; scale makes its fixtures again.
    void OnEvent(int field, TBrennacObject* object) override;

    // A body component was taken: the body exists or waits for the step.
    bool HasBody() const { return hasBody; }
    // The body, null while it waits or without one.
    b2Body* Body() const;
    // Makes every record's fixture again at the object's scale.
    void RebuildFixtures();
    // Applies what waited for the world; true when something was left.
    void ApplyPending();

    void TakeBody(const b2BodyDef& def);
    // Creates the record's fixture on the body when the body exists.
    void CreateFixture(const Fixture& record);

    std::vector<Fixture> fixtures;

private:
    void createBody();
    void moveBody();
    void defer();

    TBrnObjRef object;
    uint32_t entity;
    b2BodyDef bodyDef;
    bool hasBody = false;
    bool bodyPending = false;
    bool movePending = false;
    bool rebuildPending = false;
    bool queued = false;
};

// The entity's physics record; null when it has none.
TObjectPhysics* GetObjectPhysics(uint32_t entity);

// Reads a physics body (3), box (100), circle (101), edge chain (102) or
// tile map (103) component of the object into its entity; other kinds are
// not read here. A second body or tile map is ignored with a warning.
void ReadPhysicsComponent(const TBrnObjRef& object, uint32_t entity, int kind, const rapidjson::Value& settings);

// Applies the changes asked for while the world stepped; the physics system
// calls it after every step.
void ApplyDeferredPhysics();

// The body of an entity for scripts: null without one, for a stale entity,
// and for a body that waits for its destruction.
b2Body* ObjectBody(int entity);
// Object.GetBody of typed scripts: the body of the script object's scene
// object on the shown scene.
b2Body* ObjectGetBody(BrnObj* self);
// The typed-script natives of scene objects' bodies.
void InstallObjectPhysicsNatives();
