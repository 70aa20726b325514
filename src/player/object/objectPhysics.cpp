/*
 * Turns an object's JSON component settings into a Box2D body with fixtures and keeps both in step
 * with the object. ReadPhysicsComponent chooses a reader by kind; the readers store their values
 * in one TObjectPhysics per entity, and the fixture records there become Box2D fixtures once a
 * body exists. Box, circle and chain components may therefore come before or after the body, while
 * a tile map adds boxes only to a body already taken. Changes of offset, rotation or scale move
 * the body or rebuild its fixtures. While the world is locked, changes only set flags and queue
 * the entity, and ApplyDeferredPhysics carries them out later.
 */
#include "player/object/objectPhysics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>
#include <rapidjson/document.h>

#include "base/wxfile.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "data/schema/scene.h"
#include "data/schema/script.h"
#include "files/composedfileManager.h"
#include "media/tilemap.h"
#include "player/components/behaviourComponents.h"
#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "player/gameParts.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelWrappers.h"

// The entity's hold on its object's physics record.
struct EObjectPhysics {
    // Allocated in PhysicsOf and freed in DeletePhysics when the component is destroyed. Copies of
    // this struct share the pointer and do not own it.
    TObjectPhysics* physics = nullptr;
};

namespace {

constexpr int kTransformComponent = 0;

// ---- settings values ----

const rapidjson::Value* Member(const rapidjson::Value& settings, const char* key) {
    // FindMember may only be called on a JSON object, so settings of another type read as if the
    // key were absent.
    if (!settings.IsObject())
        return nullptr;
    const auto it = settings.FindMember(key);
    // The pointer leads into the caller's document and is valid only as long as that document is.
    return it == settings.MemberEnd() ? nullptr : &it->value;
}

// A number narrowed to float; 0 when absent or not a number.
float Number(const rapidjson::Value& settings, const char* key) {
    // The result need not be finite after narrowing, which is why body values go through Finite
    // and fixture values are checked in MakeFixtureShape.
    const rapidjson::Value* v = Member(settings, key);
    return v && v->IsNumber() ? static_cast<float>(v->GetDouble()) : 0.0f;
}

bool Bool(const rapidjson::Value& settings, const char* key) {
    const rapidjson::Value* v = Member(settings, key);
    // Only a JSON true counts: 1 or "true" gives false.
    return v && v->IsTrue();
}

// An integer of a JSON value: a fraction is cut towards zero; a value that is
// no number or lies outside int counts as absent (0).
int IntegerOf(const rapidjson::Value& v) {
    if (v.IsInt())
        return v.GetInt();
    if (!v.IsNumber())
        return 0;
    // -3.7 becomes -3, and 2147483647.9 becomes 2147483647, which still fits.
    const double d = std::trunc(v.GetDouble());
    // The range is tested before the cast, because converting a double outside int is undefined.
    // The negated form also turns NaN away.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(d);
}

int Integer(const rapidjson::Value& settings, const char* key) {
    const rapidjson::Value* v = Member(settings, key);
    return v ? IntegerOf(*v) : 0;
}

// A box, circle or chain's own values; absent keys write 0 or false over
// Box2D's defaults.
b2FixtureDef FixtureValues(const rapidjson::Value& settings) {
    // The shape pointer stays null in a stored record; CreateFixture and RebuildFixtures set it on
    // a copy just before use.
    b2FixtureDef def;
    def.isSensor = Bool(settings, "s");
    def.friction = Number(settings, "fr");
    def.restitution = Number(settings, "r");
    def.density = Number(settings, "d");
    return def;
}

// A value that is not finite counts as absent for a body: Box2D would carry
// it into every position of the world.
float Finite(float v, const TBrnObjRef& object, const char* key) {
    if (std::isfinite(v))
        return v;
    BRN_LOG(wxLOG_Warning, L"physics body of object '%s' (id: %d): \"%s\" is not a finite number, 0 is used",
            object.GetNameWithParents(3), object.GetId().GetNr(), key);
    return 0.0f;
}

void Warn(const TBrnObjRef& object, const wchar_t* what) {
    BRN_LOG(wxLOG_Warning, L"object '%s' (id: %d): %s", object.GetNameWithParents(3), object.GetId().GetNr(), what);
}

// The body starts where the object's last transform component puts it (its
// "pos" and "rot"); without one at the object's offset, unrotated.
void BodyPlacement(const TBrnObjRef& object, wxPoint& position, float& angle) {
    // This placement stands unless a transform component below can be read.
    position = object.GetPoint(TTObject::ObjectOffset);
    angle = 0.0f;
    TBList list;
    object.GetLinks(TTObject::ObjectComponents, eOrderStored, list);
    for (TBrennacObject* c : list) {
        const TBrnObjRef component(c);
        if (component.GetInt(TTComponent::ComponentType) != kTransformComponent)
            continue;
        const std::string text = BehaviourSettingsToJson(component.GetStr(TTComponent::ComponentData).mb_str());
        rapidjson::Document settings;
        settings.Parse(text.c_str(), text.size());
        // A transform that does not parse is passed over and leaves the placement found so far.
        if (settings.HasParseError() || !settings.IsObject())
            continue;
        const rapidjson::Value* pos = Member(settings, "pos");
        // A readable transform replaces the placement entirely: without "pos" the body starts at
        // 0,0 and not at the object's offset, and without "rot" the angle goes back to 0.
        position = pos ? jGetPoint(*pos) : wxPoint(0, 0);
        angle = Number(settings, "rot");
    }
}

bool FitsInt(long long v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); }

// Objects whose changes wait for the world's step to end.
std::vector<uint32_t>& Deferred() {
    // Shared by all records. The queued flag of each record keeps its entity from being listed
    // twice between two runs of ApplyDeferredPhysics.
    static std::vector<uint32_t> entities;
    return entities;
}

void DeletePhysics(uint32_t entity) {
    if (EObjectPhysics* p = EE()->FGet<EObjectPhysics>(entity); p && p->physics) {
        TObjectPhysics* physics = p->physics;
        // Cleared before the delete, so that a look-up through GetObjectPhysics during the
        // destructor finds null and not a half-destroyed record.
        p->physics = nullptr;
        delete physics;
    }
}

// Finds the entity's record or makes it. The destroy and step-ended hooks are set before the
// record is added, so a record never exists without the code that frees it and applies its waiting
// changes.
TObjectPhysics& PhysicsOf(const TBrnObjRef& object, uint32_t entity) {
    if (TObjectPhysics* p = GetObjectPhysics(entity))
        return *p;
    EE()->OnDestroy<EObjectPhysics>(DeletePhysics);
    EPhysicsSystem::stepEnded = ApplyDeferredPhysics;
    auto* physics = new TObjectPhysics(object, entity);
    EE()->FAdd<EObjectPhysics>(entity, EObjectPhysics{physics});
    return *physics;
}

// The world is locked while it steps; Box2D then refuses to create or destroy bodies and fixtures
// or to set a transform.
bool WorldLocked() { return EPhysicsSystem::instance.World().IsLocked(); }

// ---- the kinds ----

void ReadBody(const TBrnObjRef& object, uint32_t entity, const rapidjson::Value& settings) {
    // Both tests are needed: a body taken during a step is known to the record but has no
    // EPhysicsBody yet, and an EPhysicsBody may exist without a record.
    if (TObjectPhysics* p = GetObjectPhysics(entity); (p && p->HasBody()) || EE()->FGet<EPhysicsBody>(entity)) {
        Warn(object, L"a second physics body component is ignored");
        return;
    }
    wxPoint position;
    float angle = 0;
    BodyPlacement(object, position, angle);
    b2BodyDef def;
    // A body is either static or dynamic here; without "st" it is dynamic.
    def.type = Bool(settings, "st") ? b2_staticBody : b2_dynamicBody;
    def.position.Set(static_cast<float>(position.x) * kPhysicsScale, static_cast<float>(position.y) * kPhysicsScale);
    def.angle = Finite(angle, object, "rot");
    // Box2D asserts that damping is finite and not negative, so a negative setting becomes 0.
    def.linearDamping = std::max(0.0f, Finite(Number(settings, "ld"), object, "ld"));
    def.angularDamping = std::max(0.0f, Finite(Number(settings, "ad"), object, "ad"));
    def.allowSleep = true;
    def.awake = true;
    def.fixedRotation = Bool(settings, "fr");
    def.bullet = false;
    def.enabled = true;
    // Without "gs" the scale is 0, and gravity does not act on the body.
    def.gravityScale = Finite(Number(settings, "gs"), object, "gs");
    PhysicsOf(object, entity).TakeBody(def);
}

void ReadBox(const TBrnObjRef& object, uint32_t entity, const rapidjson::Value& settings) {
    Fixture record;
    record.def = FixtureValues(settings);
    record.shapeType = Fixture::eBox;
    // Without "b" the rectangle stays empty; the record is still stored but makes no fixture.
    int x = 0, y = 0, w = 0, h = 0;
    if (const rapidjson::Value* b = Member(settings, "b")) {
        x = Integer(*b, "x");
        y = Integer(*b, "y");
        w = Integer(*b, "w");
        h = Integer(*b, "h");
    }
    // Normalised in 64 bits: a box whose corner leaves int keeps an empty
    // record and makes no fixture.
    long long left = x, top = y, width = w, height = h;
    // A negative size extends to the other side: x 10 with w -4 becomes left 6, width 4. In int,
    // negating -2147483648 would overflow.
    if (width < 0)
        left += width, width = -width;
    if (height < 0)
        top += height, height = -height;
    // The far edges are tested too, since left and width can each fit while their sum does not.
    if (FitsInt(left) && FitsInt(top) && FitsInt(width) && FitsInt(height) && FitsInt(left + width) &&
        FitsInt(top + height))
        record.rect = wxRect(int(left), int(top), int(width), int(height));
    TObjectPhysics& physics = PhysicsOf(object, entity);
    // The record is stored even if no fixture comes of it now: createBody goes through the list
    // when a body arrives, and RebuildFixtures when the scale changes.
    physics.fixtures.push_back(record);
    physics.CreateFixture(physics.fixtures.back());
}

void ReadCircle(const TBrnObjRef& object, uint32_t entity, const rapidjson::Value& settings) {
    Fixture record;
    record.def = FixtureValues(settings);
    record.shapeType = Fixture::eCircle;
    // A zero or negative radius is stored as it is; MakeFixtureShape makes no shape of it.
    record.radius = Number(settings, "rd");
    const rapidjson::Value* p = Member(settings, "p");
    record.center = p ? jGetPoint(*p) : wxPoint(0, 0);
    TObjectPhysics& physics = PhysicsOf(object, entity);
    physics.fixtures.push_back(record);
    physics.CreateFixture(physics.fixtures.back());
}

void ReadChain(const TBrnObjRef& object, uint32_t entity, const rapidjson::Value& settings) {
    const rapidjson::Value* p = Member(settings, "p");
    // Leaving before PhysicsOf means that unusable settings create no record for the entity.
    if (!p || !p->IsArray())
        return;
    // The array holds x and y in turn: 0,0,10,0,10,5,7 gives the points (0,0), (10,0) and (10,5),
    // and the 7 is dropped.
    std::vector<wxPoint> points;
    // A last single integer has no partner and is left out.
    for (rapidjson::SizeType i = 0; i + 1 < p->Size(); i += 2)
        points.emplace_back(IntegerOf((*p)[i]), IntegerOf((*p)[i + 1]));
    if (points.empty())
        return;
    const b2FixtureDef def = FixtureValues(settings);
    TObjectPhysics& physics = PhysicsOf(object, entity);
    if (points.size() == 1) {
        // One point is no segment: a record without end points, no fixture.
        Fixture record;
        record.def = def;
        record.shapeType = Fixture::eEdge;
        physics.fixtures.push_back(record);
        return;
    }
    // Each neighbouring pair makes one edge, so three points make two. The chain is not closed
    // from the last point back to the first.
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        Fixture record;
        record.def = def;
        record.shapeType = Fixture::eEdge;
        record.points[0] = points[k];
        record.points[1] = points[k + 1];
        physics.fixtures.push_back(record);
        physics.CreateFixture(physics.fixtures.back());
    }
}

void ReadTileMap(const TBrnObjRef& object, uint32_t entity, const rapidjson::Value& settings) {
    EEntityHub& hub = *EE();
    if (hub.FGet<TMXRenderer*>(entity)) {
        Warn(object, L"a second tile map component is ignored");
        return;
    }
    const rapidjson::Value* f = Member(settings, "f");
    std::string file = f && f->IsString() ? std::string(f->GetString(), f->GetStringLength()) : std::string();
    // 8 is the length of the prefix.
    if (file.rfind("brnpath:", 0) == 0)
        file.erase(0, 8);
    std::string directory = wxFileName(wxString(file)).GetPath().mb_str();
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    auto map = std::make_unique<TMXRenderer>();
    // Read as every game file is, so that a compiled game finds it in its
    // containers; the renderer logs what is wrong inside and keeps what it
    // could read, and the line here names the file.
    TMemoryFile text;
    const bool read = !file.empty() && TComposedFileManager::GetMemoryFile(text, wxFileName(wxString(file.c_str())));
    if (!read) {
        BRN_LOG(wxLOG_Warning, L"tile map '%s' of object '%s' (id: %d) cannot be read", file.c_str(),
                object.GetNameWithParents(3), object.GetId().GetNr());
    } else if (!map->Load(directory, text.GetSize() > 0 ? std::string(reinterpret_cast<const char*>(text.GetBuffer()),
                                                                      static_cast<size_t>(text.GetSize()))
                                                        : std::string())) {
        BRN_LOG(wxLOG_Warning, L"tile map '%s' of object '%s' (id: %d) is not drawn", file.c_str(),
                object.GetNameWithParents(3), object.GetId().GetNr());
    }
    // The unique_ptr gives the renderer up here, and the entity's component holds the bare
    // pointer. This happens after a failed read as well, so a later tile map component still
    // counts as the second.
    TMXRenderer* renderer = map.release();
    hub.FAdd<TMXRenderer*>(entity, renderer);
    hub.FAssignOrReplace<ERenderable>(entity);

    TObjectPhysics* physics = GetObjectPhysics(entity);
    // Solid tiles need a body that was taken before the map is read; otherwise the map is only
    // drawn.
    if (!physics || !physics->HasBody())
        return;
    // Records from this index on are the map's own. Earlier ones have had their turn, and creating
    // them again would double their fixtures.
    const size_t first = physics->fixtures.size();
    const size_t runs = AppendTileMapBoxes(*renderer, FixtureValues(settings), kMaxTileMapBoxes, physics->fixtures);
    if (runs > kMaxTileMapBoxes)
        BRN_LOG(wxLOG_Warning,
                L"tile map '%s' of object '%s' (id: %d) has %lld runs of solid tiles: only the first %d make boxes",
                file.c_str(), object.GetNameWithParents(3), object.GetId().GetNr(), static_cast<long long>(runs),
                static_cast<int>(kMaxTileMapBoxes));
    for (size_t i = first; i < physics->fixtures.size(); ++i)
        physics->CreateFixture(physics->fixtures[i]);
}

}  // namespace

// ---- shapes ----

bool MakeFixtureShape(const Fixture& r, float sx, float sy, FixtureShape& out) {
    // Stays null whenever false is returned. On success it points into out itself, so out must
    // stay in place until the shape has been used.
    out.shape = nullptr;
    const b2FixtureDef& d = r.def;
    if (!std::isfinite(d.friction) || !std::isfinite(d.restitution) || !std::isfinite(d.density) ||
        !std::isfinite(sx) || !std::isfinite(sy))
        return false;
    switch (r.shapeType) {
    case Fixture::eBox: {
        // Scaled edges are cut towards zero to whole pixels: x 5 at scale 0.5 gives 2, and x -5
        // gives -2.
        double l = std::trunc(double(r.rect.x) * sx), t = std::trunc(double(r.rect.y) * sy);
        double w = std::trunc(double(r.rect.width) * sx), h = std::trunc(double(r.rect.height) * sy);
        // A negative scale mirrors the box: x 10, width 20 at scale -1 gives -10 and -20, then
        // left -30, width 20.
        if (w < 0)
            l += w, w = -w;
        if (h < 0)
            t += h, h = -h;
        // Keeps the casts to long long below within range.
        if (!(std::fabs(l) < 1e15 && std::fabs(t) < 1e15 && w < 1e15 && h < 1e15))
            return false;
        // Halves are whole pixels: a box with left 10 and width 5 gets half width 2 and centre 12,
        // so it spans 10 to 14. A width or height of 1 gives 0 and no fixture.
        const long long hw = static_cast<long long>(w) / 2, hh = static_cast<long long>(h) / 2;
        if (hw == 0 || hh == 0)
            return false;
        const float cx = static_cast<float>(l + double(hw)) * kPhysicsScale;
        const float cy = static_cast<float>(t + double(hh)) * kPhysicsScale;
        out.box.SetAsBox(static_cast<float>(hw) * kPhysicsScale, static_cast<float>(hh) * kPhysicsScale, b2Vec2(cx, cy),
                         0.0f);
        out.shape = &out.box;
        return true;
    }
    case Fixture::eCircle: {
        // A Box2D circle cannot become an ellipse, so the radius follows the horizontal scale
        // alone while the centre follows both.
        const float radius = r.radius * sx * kPhysicsScale;
        const b2Vec2 c(static_cast<float>(r.center.x) * sx * kPhysicsScale,
                       static_cast<float>(r.center.y) * sy * kPhysicsScale);
        if (!(radius > 0.0f) || !std::isfinite(radius) || !c.IsValid())
            return false;
        out.circle.m_radius = radius;
        out.circle.m_p = c;
        out.shape = &out.circle;
        return true;
    }
    case Fixture::eEdge: {
        const b2Vec2 a(static_cast<float>(r.points[0].x) * sx * kPhysicsScale,
                       static_cast<float>(r.points[0].y) * sy * kPhysicsScale);
        const b2Vec2 b(static_cast<float>(r.points[1].x) * sx * kPhysicsScale,
                       static_cast<float>(r.points[1].y) * sy * kPhysicsScale);
        // An edge between equal points has no direction and so no normal to collide with. A scale
        // of 0 can also bring two different points together.
        if (!a.IsValid() || !b.IsValid() || (a.x == b.x && a.y == b.y))
            return false;
        // The edge collides from both sides and knows nothing of its neighbours in the chain.
        out.edge.SetTwoSided(a, b);
        out.shape = &out.edge;
        return true;
    }
    default: return false;
    }
}

// Works out beforehand the mass data Box2D would compute with the new shape added, and returns
// false if the rotational inertia about the centre of mass would not be positive, which Box2D
// asserts. The body is not changed.
bool FixtureKeepsBodySound(const b2Body& body, const b2Shape& shape, float density) {
    // Box2D works the mass out again only for a fixture of positive density.
    if (body.GetType() != b2_dynamicBody || body.IsFixedRotation() || !(density > 0.0f))
        return true;
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    const auto add = [&](const b2Shape& s, float d) {
        if (d == 0.0f)
            return;
        b2MassData m;
        s.ComputeMass(&m, d);
        mass += m.mass;
        // A sum weighted by mass, divided by the total mass further down.
        center += m.mass * m.center;
        inertia += m.I;
    };
    for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext())
        add(*f->GetShape(), f->GetDensity());
    add(shape, density);
    // Edges have no mass in Box2D, so the sum can be 0 in spite of a positive density; the test
    // avoids dividing by it.
    if (mass > 0.0f)
        center *= 1.0f / mass;
    else
        mass = 1.0f;
    // Without inertia about the origin there is nothing to shift to the centre of mass, as with
    // edges alone.
    if (!(inertia > 0.0f))
        return true;
    // Far from the origin, float rounding swallows the shape's own inertia. A 1 by 1 box of mass 1
    // has about 0.17; at distance 10000 the shift is 100000000, where floats lie 8 apart, so the
    // difference comes out as 0.
    inertia -= mass * b2Dot(center, center);
    return inertia > 0.0f;
}

// ---- tile maps ----

size_t AppendTileMapBoxes(const TMXRenderer& map, const b2FixtureDef& def, size_t limit, std::vector<Fixture>& out) {
    // Tile number -> the tilesets (in map order) for which it is solid; built
    // from the tiles that collide, so a cell costs one look-up however many
    // tilesets the map has.
    std::unordered_map<int, std::vector<int>> solid;
    const int setCount = static_cast<int>(map.tilesets.size());
    for (int t = 0; t < setCount; ++t) {
        const TMXTileset& set = *map.tilesets[t];
        // Ids count from 0 within their set: with firstGid 101, id 3 is tile number 104. Ids
        // reaching endGid or beyond are left out.
        for (int id : set.collisionTiles)
            if (id >= 0 && id < set.endGid - set.firstGid)
                solid[set.firstGid + id].push_back(t);
    }
    if (solid.empty())
        return 0;
    struct Run {
        int column, row, length;
    };
    // Counts every run, also those over the limit, while remaining carries the unused allowance
    // from layer to layer.
    size_t total = 0;
    size_t remaining = limit;
    std::vector<std::vector<Run>> runs(static_cast<size_t>(setCount));
    std::vector<size_t> counts(static_cast<size_t>(setCount));
    std::vector<size_t> admitted(static_cast<size_t>(setCount));
    std::vector<long long> lastCell(static_cast<size_t>(setCount));
    // One pass over a layer's cells: a solid cell continues its tileset's run
    // when that run took the cell before it in the same row. Counting only
    // (keep false), or keeping the first admitted[t] runs of each tileset.
    auto scan = [&](const TMXLayer& layer, bool keep) {
        // No cell has -2 as its predecessor, so the first solid cell of a tileset starts a new
        // run.
        std::fill(lastCell.begin(), lastCell.end(), -2);
        for (size_t i = 0; i < layer.tiles.size(); ++i) {
            const int value = layer.tiles[i];
            if (value == 0)
                continue;
            // A negative cell value is looked up by its magnitude.
            const auto found = solid.find(value < 0 ? -value : value);
            if (found == solid.end())
                continue;
            // Cells are stored row by row: at width 10, cell 23 is column 3, row 2.
            const int column = static_cast<int>(i % static_cast<size_t>(layer.width));
            const int row = static_cast<int>(i / static_cast<size_t>(layer.width));
            for (int t : found->second) {
                // Without the column test, a solid cell at the end of one row would join the first
                // cell of the next.
                const bool continues = column > 0 && lastCell[t] == static_cast<long long>(i) - 1;
                lastCell[t] = static_cast<long long>(i);
                if (!keep) {
                    if (!continues)
                        ++counts[t];
                    continue;
                }
                // A continuing cell may belong to a run that was not admitted. With one run
                // admitted, at columns 0 and 1, cell 5 continuing a run from column 4 finds the
                // kept run ending at 2 and is ignored.
                std::vector<Run>& mine = runs[t];
                if (continues) {
                    // Only the run kept last can be the one that goes on.
                    if (!mine.empty() && mine.back().row == row && mine.back().column + mine.back().length == column)
                        ++mine.back().length;
                } else if (mine.size() < admitted[t]) {
                    mine.push_back(Run{column, row, 1});
                }
            }
        }
    };
    for (const auto& layerPtr : map.layers) {
        const TMXLayer& layer = *layerPtr;
        if (layer.width <= 0)
            continue;
        // The cap takes the first boxes in tileset order: count each
        // tileset's runs, admit them in map order, then keep only those.
        std::fill(counts.begin(), counts.end(), 0);
        scan(layer, false);
        // With 100 boxes left and counts of 70 and 50, the first tileset gets 70 and the second
        // 30, while total grows by 120.
        for (int t = 0; t < setCount; ++t) {
            total += counts[t];
            admitted[t] = std::min(counts[t], remaining);
            remaining -= admitted[t];
            runs[t].clear();
        }
        scan(layer, true);
        for (int t = 0; t < setCount; ++t) {
            const TMXTileset& set = *map.tilesets[t];
            for (const Run& r : runs[t]) {
                // Positions use the tileset's own tile size: column 3, length 4 and tile width 32
                // give left 96, width 128.
                const long long left = static_cast<long long>(r.column) * set.tileWidth;
                const long long top = static_cast<long long>(r.row) * set.tileHeight;
                const long long width = static_cast<long long>(r.length) * set.tileWidth;
                Fixture record;
                record.def = def;
                record.shapeType = Fixture::eBox;
                // A run beyond int coordinates keeps an empty record.
                if (FitsInt(left + width) && FitsInt(top + set.tileHeight))
                    record.rect = wxRect(int(left), int(top), int(width), set.tileHeight);
                out.push_back(record);
            }
        }
    }
    // May be larger than limit, which tells the caller that runs were left out.
    return total;
}

// ---- the object's record ----

TObjectPhysics::TObjectPhysics(const TBrnObjRef& o, uint32_t e) : object(o), entity(e) {}

// The handler is registered in TakeBody, together with hasBody. The Box2D body belongs to
// EPhysicsBody and is not destroyed here.
TObjectPhysics::~TObjectPhysics() {
    if (hasBody)
        object.UnRegisterEventHandler(this);
}

// Looked up on each call and not cached, so a removed EPhysicsBody gives null instead of a stale
// pointer.
b2Body* TObjectPhysics::Body() const {
    EPhysicsBody* pb = EE()->FGet<EPhysicsBody>(entity);
    return pb ? pb->body : nullptr;
}

void TObjectPhysics::defer() {
    // The entity is already listed; ApplyPending clears the flag, after which it can be queued
    // again.
    if (queued)
        return;
    queued = true;
    Deferred().push_back(entity);
}

void TObjectPhysics::TakeBody(const b2BodyDef& def) {
    // Set before the body exists, so that a second body component is refused even while this one
    // waits for the world.
    hasBody = true;
    bodyDef = def;
    if (!object.IsEmpty())
        object.RegisterEventHandler(this, false);
    if (WorldLocked()) {
        bodyPending = true;
        defer();
        return;
    }
    createBody();
}

void TObjectPhysics::createBody() {
    // Must come before the loop below, because CreateFixture does nothing while the body is
    // pending.
    bodyPending = false;
    b2Body* body = EPhysicsSystem::instance.World().CreateBody(&bodyDef);
    if (!body)
        return;
    EPhysicsSystem::SetBodyEntity(*body, entity);
    EPhysicsBody record;
    record.body = body;
    // If the entity does not accept the component, the body is destroyed again, as nothing could
    // reach it through the entity.
    if (!EE()->FAdd<EPhysicsBody>(entity, record)) {
        EPhysicsSystem::instance.World().DestroyBody(body);
        return;
    }
    // Records read before the body (or while it waited) get their fixtures now.
    for (const Fixture& f : fixtures)
        CreateFixture(f);
}

void TObjectPhysics::CreateFixture(const Fixture& record) {
    b2Body* body = Body();
    // Nothing is lost here: the callers have already stored the record, and createBody comes back
    // to it.
    if (!body || bodyPending)
        return;
    if (WorldLocked()) {
        // The record is already in the list, so a rebuild after the step includes it.
        rebuildPending = true;
        defer();
        return;
    }
    FixtureShape shape;
    if (!MakeFixtureShape(record, 1.0f, 1.0f, shape))
        return;
    if (!FixtureKeepsBodySound(*body, *shape.shape, record.def.density)) {
        Warn(object,
             L"a physics fixture too large or too far from its body for Box2D to give the body a mass is left out");
        return;
    }
    // Box2D copies the shape when it creates the fixture, so the local shape may end with this
    // method.
    b2FixtureDef def = record.def;
    def.shape = shape.shape;
    body->CreateFixture(&def);
}

void TObjectPhysics::RebuildFixtures() {
    b2Body* body = Body();
    if (!body)
        return;
    if (WorldLocked()) {
        rebuildPending = true;
        defer();
        return;
    }
    rebuildPending = false;
    // Takes the head of the list each time, since a destroyed fixture can no longer lead to the
    // next one.
    while (b2Fixture* f = body->GetFixtureList())
        body->DestroyFixture(f);
    // Records keep their unscaled values, so repeated scale changes do not add up rounding errors.
    const float sx = object.GetFloat(TTObject::ObjectScaleX);
    const float sy = object.GetFloat(TTObject::ObjectScaleY);
    for (const Fixture& record : fixtures) {
        FixtureShape shape;
        if (!MakeFixtureShape(record, sx, sy, shape))
            continue;
        // The check sees only fixtures put back so far, so earlier records take precedence when
        // one has to be left out.
        if (!FixtureKeepsBodySound(*body, *shape.shape, record.def.density)) {
            Warn(object,
                 L"a physics fixture too large or too far from its body for Box2D to give the body a mass is left out");
            continue;
        }
        b2FixtureDef def = record.def;
        def.shape = shape.shape;
        body->CreateFixture(&def);
    }
}

void TObjectPhysics::moveBody() {
    b2Body* body = Body();
    if (!body)
        return;
    if (WorldLocked()) {
        movePending = true;
        defer();
        return;
    }
    movePending = false;
    const wxPoint& offset = object.GetPoint(TTObject::ObjectOffset);
    const float angle = object.GetFloat(TTObject::ObjectRotation);
    if (!std::isfinite(angle)) {
        Warn(object, L"a rotation that is not a finite number does not turn the physics body");
        return;
    }
    // Places the body directly at the object's pose with the same pixel scale as ReadBody; its
    // velocity is kept.
    body->SetTransform(
        b2Vec2(static_cast<float>(offset.x) * kPhysicsScale, static_cast<float>(offset.y) * kPhysicsScale), angle);
}

// Called for changed fields of the object. While the body is pending only a flag is set: TakeBody
// has already queued the entity, and ApplyPending acts on the flag.
void TObjectPhysics::OnEvent(int field, TBrennacObject*) {
    // The smoothing writes the body's own pose back into the object.
    if (EPhysicsSystem::settingSmoothStates)
        return;
    switch (field) {
    case TTObject::ObjectOffset:
    case TTObject::ObjectRotation:
        if (bodyPending)
            movePending = true;
        else
            moveBody();
        break;
    case TTObject::ObjectScaleX:
    case TTObject::ObjectScaleY:
        if (bodyPending)
            rebuildPending = true;
        else
            RebuildFixtures();
        break;
    default: break;
    }
}

// The body must come first, because moving and rebuilding do nothing without one. createBody uses
// the placement and unscaled shapes from reading time, and the other two then bring in what
// changed during the wait.
void TObjectPhysics::ApplyPending() {
    queued = false;
    if (bodyPending)
        createBody();
    if (movePending)
        moveBody();
    if (rebuildPending)
        RebuildFixtures();
}

TObjectPhysics* GetObjectPhysics(uint32_t entity) {
    EObjectPhysics* p = EE()->FGet<EObjectPhysics>(entity);
    return p ? p->physics : nullptr;
}

void ReadPhysicsComponent(const TBrnObjRef& object, uint32_t entity, int kind, const rapidjson::Value& settings) {
    if (entity == kNoEntity || !EE()->IsAlive(entity) || !settings.IsObject())
        return;
    switch (kind) {
    case kPhysicsBodyComponent: ReadBody(object, entity, settings); break;
    case kBoxFixtureComponent: ReadBox(object, entity, settings); break;
    case kCircleFixtureComponent: ReadCircle(object, entity, settings); break;
    case kEdgeChainComponent: ReadChain(object, entity, settings); break;
    case kTileMapComponent: ReadTileMap(object, entity, settings); break;
    default: break;
    }
}

void ApplyDeferredPhysics() {
    // The list is left untouched for the next call.
    if (WorldLocked())
        return;
    // Objects removed meanwhile are passed over: their entities are gone.
    std::vector<uint32_t> entities;
    // Swapped out first, so that an entity queued while changes are applied goes into a fresh list
    // and does not disturb the loop.
    entities.swap(Deferred());
    for (uint32_t e : entities)
        if (TObjectPhysics* p = GetObjectPhysics(e))
            p->ApplyPending();
}

// ---- scripts ----

b2Body* ObjectBody(int entity) {
    // Ids of later generations use the sign bit; only -1 means none.
    if (entity == -1 || !EE()->IsAlive(static_cast<uint32_t>(entity)))
        return nullptr;
    // The cast keeps the bit pattern, so an id that is negative as an int still finds its entity.
    EPhysicsBody* pb = EE()->FGet<EPhysicsBody>(static_cast<uint32_t>(entity));
    return pb ? pb->body : nullptr;
}

// Gives scripts null when there is no object, no running game or no body.
b2Body* ObjectGetBody(BrnObj* self) {
    return self && GameParts() ? ObjectBody(GameParts()->GetObject(self->obj)) : nullptr;
}

void InstallObjectPhysicsNatives() {
    static const ZbPlayerNative kNatives[] = {
        {"Object", "GetBody", reinterpret_cast<void*>(&ObjectGetBody)},
    };
    static bool done = false;
    if (done)
        return;
    done = true;
    // The 1 is the number of entries in kNatives and must grow with the table.
    ZbAppendPlayerNatives(kNatives, 1);
}
