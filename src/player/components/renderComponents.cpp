/*
 * Carries entities from component data to pixels. Each frame UpdateSystems steps physics, updates
 * texts, character sizes and position overrides, sorts the parent pool, then builds matrices from
 * the scene roots downwards before fades and particles. DrawEntity and DrawSnoops read the
 * resulting order, matrices and colours, and hand the drawing to the component services.
 * InitSystems sets hooks that release what a component points to when it is removed. Scripts may
 * change pools in the middle of a pass, so the loops check indices and entities again, and
 * callbacks queued while drawing wait for the outermost drawing loop.
 */
#include "player/components/renderComponents.h"

#include <cstdio>

#include "base/wxlog.h"
#include "data/brennacobject.h"
#include "player/components/entitySystem.h"

// Keeps a name to one field on one line of the listing: "a,b" becomes "a\,b" and a line feed
// becomes "\x0A". Reading the bytes as unsigned matters, since bytes from 0x80 up could otherwise
// be negative, pass the c < 0x20 test and be written as hex; as it is they go through unchanged.
std::string EscapeListingName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (c == ',' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

namespace {

// Type names of 31 bytes or more are owner records; names with a blank show
// the part after it.
std::string DisplayName(const std::string& typeName) {
    if (typeName.size() >= 31)
        return "EComponents";
    // Only the first blank counts: "struct RText" gives "RText", and a name without a blank is
    // shown whole.
    const size_t blank = typeName.find(' ');
    return blank == std::string::npos ? typeName : typeName.substr(blank + 1);
}

}  // namespace

// Builds one line per entity that has an EParent, walking the pool from its end: id, depth,
// parent, order, the object's name and a blank, then each component type followed by a comma, as
// in "7,1,3,2,Door EParent,RText,". A filter of -1 lists all of them; a filter of 7 lists entity 7
// and its direct children, not deeper descendants.
std::string EntityListing(int filter) {
    EEntityHub* hub = EE();
    auto& parents = hub->assure<EParent>();
    auto& objects = hub->assure<TBrennacObject*>();
    std::string text;
    const auto& ids = parents.Entities();
    for (size_t i = ids.size(); i-- > 0;) {
        const uint32_t e = ids[i];
        const EParent& p = parents.At(i);
        if (filter != -1 && p.parent != filter && int(e) != filter)
            continue;
        char numbers[64];
        // The buffer holds the longest case: three ints of up to 11 characters, four commas, a %g
        // of up to 13 characters and the terminator come to 51 bytes.
        std::snprintf(numbers, sizeof numbers, "%d,%d,%d,%g,", int(e), p.depth, p.parent, double(p.order));
        text += numbers;
        if (TBrennacObject** object = objects.TryGet(e)) {
            if (*object)
                text += EscapeListingName(std::string((*object)->GetName()));
            text += ' ';
        }
        for (size_t slot = 0; slot < hub->PoolCount(); ++slot) {
            const brn::SparseSetBase* pool = hub->Pool(slot);
            if (!pool || !pool->Contains(e))
                continue;
            text += DisplayName(hub->TypeName(slot));
            text += ',';
        }
        text += '\n';
    }
    return text;
}

void GetEntityInfo(int entity) {
    const std::string text = EntityListing(entity);
    BRN_LOG(wxLOG_Info, L"%s", text);
}

void PrintAll() { GetEntityInfo(-1); }

// ---------------------------------------------------------------- system pass

#include <lua.hpp>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "data/schema/character.h"
#include "data/schema/polygons.h"
#include "data/sprite.h"
#include "graphics/pictures/picture.h"
#include "player/components/componentServices.h"
#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "script/brnLua.h"
#include "script/particlesLua.h"

namespace {

// The destroy hooks from here on find their component by entity id, so they rely on the hub
// calling them while the component is still in its pool. If the world is locked in a step, the
// body is only detached and queued, and UpdateSystems destroys it after the physics.
void DestroyBody(uint32_t e) {
    if (EPhysicsBody* pb = EE()->FGet<EPhysicsBody>(e)) {
        DestroyPhysicsBody(pb->body);
        pb->body = nullptr;
    }
}

void DetachText(uint32_t e) {
    if (RText* t = EE()->FGet<RText>(e); t && t->text)
        ComponentServices().TextDetachOwner(t->text, int(e));
}

void ReleaseParticlesUserdata(uint32_t e);

void DeleteParticles(uint32_t e) {
    // A script's handle drove this system: it must not reach the next one's
    // place or a freed one. Asked again, getParticles makes a new handle.
    ReleaseParticlesUserdata(e);
    if (RParticles* p = EE()->FGet<RParticles>(e); p && p->container) {
        ParticleContainer* c = p->container;
        // The pointer is cleared before the container is deleted, so code that looks the component
        // up during the deletion finds null and not a half-deleted container. The movie and tile
        // map hooks do the same.
        p->container = nullptr;
        ComponentServices().ParticlesDelete(c);
    }
}

void HideSnoop(uint32_t e) {
    if (RSnoop* s = EE()->FGet<RSnoop>(e); s && s->animation)
        ComponentServices().AnimationHide(s->animation, int(e));
}

// -1 stands for no reference, and without a Lua state there is nothing to release. A reference
// must be released only once: Lua hands the number out again, so a second release could drop
// somebody else's value.
void ReleaseLuaRef(int ref) {
    if (ref != -1 && L)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// Runs when an RMovie goes while it still holds a movie. The end callbacks are released here
// without being called; only MovieEnded calls them. When MovieEnded itself removes the component,
// control comes here too, which relies on MovieTakeEndCallbacks having left nothing behind the
// first time.
void ReleaseMovie(uint32_t e) {
    RMovie* m = EE()->FGet<RMovie>(e);
    if (!m || !m->movie)
        return;
    TMovie* movie = m->movie;
    m->movie = nullptr;
    EComponentServices& s = ComponentServices();
    const EMovieEndCallbacks cb = s.MovieTakeEndCallbacks(movie);
    if (cb.scriptCallback)
        s.ReleaseScriptObject(cb.scriptCallback);
    ReleaseLuaRef(cb.luaRef);
    s.MovieFinishAndDelete(movie);
}

void DeleteTileMap(uint32_t e) {
    if (TMXRenderer** t = EE()->FGet<TMXRenderer*>(e); t && *t) {
        TMXRenderer* map = *t;
        *t = nullptr;
        ComponentServices().TileMapDelete(map);
    }
}

// The script's userdata must read as empty once its particle system is gone.
// A reference to a value of another kind is released without touching it:
// the test does not raise, so a wrong value never unwinds through the hub.
void ReleaseParticlesUserdata(uint32_t e) {
    RParticlesLuaIndex* index = EE()->FGet<RParticlesLuaIndex>(e);
    if (!index || index->luaRef == -1 || !L)
        return;
    const int ref = index->luaRef;
    // This can be reached twice for one entity, from DeleteParticles and from the hook of
    // RParticlesLuaIndex. Setting -1 first makes the second call return at the test above, so the
    // reference is not released twice.
    index->luaRef = -1;
    // The userdata is pushed, emptied through its stack position and popped, which leaves the Lua
    // stack as it was. The reference is released last, since it is what keeps the value from being
    // collected until then.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    ClearParticleHandle(L, -1);
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// The component owns its polygons, so they are deleted with it; the same polygons must not be
// shared between two areas.
void DeletePolygons(uint32_t e) {
    if (EInteractionArea* a = EE()->FGet<EInteractionArea>(e); a && a->polygons) {
        delete a->polygons;
        a->polygons = nullptr;
    }
}

// Depth comes first so that parents stand before their children in the pool, which UpdateTransform
// depends on. Within a depth, siblings are kept together by parent and then follow their order:
// parent 3 with order 5 comes before parent 4 with order 0.
bool ParentLess(const EParent& a, const EParent& b) {
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.parent != b.parent)
        return a.parent < b.parent;
    return a.order < b.order;
}

// The pivot taken from the sprite shown: the picture, else the animation's
// current frame.
wxPoint AutomaticPivot(uint32_t e) {
    // The centre is cut to whole pixels: a sprite at x 10 with width 25 gives 22. An empty picture
    // or one of zero width is passed over for the animation's frame, and with no frame either the
    // pivot is (0, 0).
    auto centre = [](const TSprite& s, const wxPoint& pos) {
        return wxPoint(pos.x + s.GetWidth() / 2, pos.y + s.GetHeight() / 2);
    };
    if (RSprite* sprite = EE()->FGet<RSprite>(e); sprite && sprite->picture) {
        const TSprite& s = *sprite->picture;
        if (!s.IsEmpty() && s.GetWidth() > 0)
            return centre(s, s.GetPosition());
    }
    if (RAnimation* a = EE()->FGet<RAnimation>(e)) {
        wxPoint pos;
        const TSprite* s = a->animation ? ComponentServices().AnimationCurrentSprite(a->animation, &pos) : nullptr;
        return s ? centre(*s, pos) : wxPoint(0, 0);
    }
    return wxPoint(0, 0);
}

}  // namespace

// The debug drawer is made once and kept over repeated calls, while its flags and the hooks are
// set on every call. The hooks have to be in place before components are removed, or what those
// components point to is not released by them.
void InitSystems() {
    if (!drawBox2d) {
        drawBox2d = new b2DrawBrn;
        EPhysicsSystem::instance.World().SetDebugDraw(drawBox2d);
    }
    UpdateBox2DDraw();
    EEntityHub& hub = *EE();
    hub.OnCreate<TBrennacObject*>(nullptr);
    hub.OnDestroy<EPhysicsBody>(DestroyBody);
    hub.OnDestroy<RText>(DetachText);
    hub.OnDestroy<RParticles>(DeleteParticles);
    hub.OnDestroy<RSnoop>(HideSnoop);
    hub.OnDestroy<RMovie>(ReleaseMovie);
    hub.OnDestroy<TMXRenderer*>(DeleteTileMap);
    hub.OnDestroy<RParticlesLuaIndex>(ReleaseParticlesUserdata);
    hub.OnDestroy<EInteractionArea>(DeletePolygons);
}

namespace {

void UpdateTexts(int ms) {
    EEntityHub& hub = *EE();
    auto& texts = hub.assure<RText>();
    auto& active = hub.assure<EActive>();
    // Backwards: a text that ends removes its own component.
    for (size_t i = texts.Size(); i-- > 0;) {
        // A calculation may remove more than one entry and leave i beyond the end; the loop then
        // steps down until i is valid again. The other backward loops of the pass have the same
        // guard.
        if (i >= texts.Size())
            continue;
        const uint32_t e = texts.Entities()[i];
        TGText* text = texts.At(i).text;
        // A text of an inactive entity gets no time, so it stands still until the entity is active
        // again.
        if (text && active.Contains(e))
            ComponentServices().TextCalculate(text, ms);
    }
}

// Stores the size in percent for each character on the scene. It starts at 100, is replaced by the
// way system's size at the walking position when CharacterScale is set, and is then multiplied by
// the scale factor: a way size of 80 with factor 50 gives 40. The sprite rectangle is updated
// after the size is stored, so that the service finds the new value.
void ScaleCharacters() {
    EEntityHub& hub = *EE();
    auto& onScene = hub.assure<ECharacterOnScene>();
    for (size_t i = onScene.Size(); i-- > 0;) {
        if (i >= onScene.Size())
            continue;
        const uint32_t e = onScene.Entities()[i];
        TBrennacObject* object = EObj(int(e));
        TGCharacter** character = hub.FGet<TGCharacter*>(e);
        EWalkPosition* walk = hub.FGet<EWalkPosition>(e);
        if (!object || !character || !walk)
            continue;
        float size = 100.0f;
        if (object->GetBool(TTCharacter::CharacterScale)) {
            TGWaySystem** way = hub.FGet<TGWaySystem*>(e);
            if (way && *way)
                size = ComponentServices().WayCalculatedSize(*way, walk->position);
        }
        const int factor = object->GetInt(TTCharacter::CharacterScaleFactor);
        if (factor != 100)
            size = size * static_cast<float>(factor) / 100.0f;
        object->SetValue(TTCharacter::CharacterSize, size, eSendNever);
        if (*character)
            ComponentServices().CharacterUpdateSpriteRect(*character);
    }
}

// The override is applied again every frame, so it replaces any position the animation was given
// since the last pass. The entry is copied first, because the service calls could move the pool's
// values.
void OverridePositions() {
    EEntityHub& hub = *EE();
    auto& overrides = hub.assure<ROverridePos>();
    for (size_t i = overrides.Size(); i-- > 0;) {
        if (i >= overrides.Size())
            continue;
        const uint32_t e = overrides.Entities()[i];
        const ROverridePos o = overrides.At(i);
        RAnimation* a = hub.FGet<RAnimation>(e);
        if (!a || !a->animation || !ComponentServices().AnimationHasData(a->animation))
            continue;
        ComponentServices().AnimationSetPosition(a->animation, o.position, o.size);
    }
}

void SortParents() {
    EEntityHub& hub = *EE();
    auto& parents = hub.assure<EParent>();
    // Most frames nothing moved in the order: a pass that finds every entry
    // in place keeps it as it is (a stable sort would leave it so too).
    bool sorted = true;
    // Only an entry that is strictly less than the one before it counts as out of place, so
    // entries with equal keys do not force a sort.
    for (size_t i = 1; i < parents.Size() && sorted; ++i)
        sorted = !ParentLess(parents.At(i), parents.At(i - 1));
    if (!sorted)
        parents.Sort([&](uint32_t a, uint32_t b) { return ParentLess(parents.Get(a), parents.Get(b)); });
    // Done even when the parents were already in order: components added since the last frame may
    // still stand out of order in these pools.
    hub.assure<ERenderable>().Respect(parents);
    hub.assure<EInteractionArea>().Respect(parents);
    hub.assure<RTransform>().Respect(parents);
    hub.assure<EActive>().Respect(parents);
}

// Whether a transform's inverse differs from the one it had: hit tests keep
// an index built from them while none changes.
bool InverseChanged(const TMatrix3& before, const TMatrix3& after) {
    // The comparison is exact, with no tolerance, so the smallest movement counts. A matrix
    // holding NaN counts as changed every time, since NaN is not equal to itself.
    return !std::equal(std::begin(before.m), std::end(before.m), std::begin(after.m));
}

void SceneMatrices(const wxPoint& shake) {
    bool changed = false;
    EE()->View<RSceneScroll, RTransform>([&](uint32_t, RSceneScroll& s, RTransform& t) {
        const TMatrix3 before = t.inverse;
        const float limitX = static_cast<float>(s.sceneSize.width - s.viewSize.width);
        const float limitY = static_cast<float>(s.sceneSize.height - s.viewSize.height);
        // The scroll is kept between 0 and scene size minus view size: a scene 1600 wide in a view
        // of 1280 allows 0 to 320, so 400 becomes 320. When the scene is smaller than the view the
        // limit is negative, and the outer max settles on 0. Shake is added only afterwards, so it
        // can move the view past the edges and does not alter the stored scroll.
        s.scroll.x = std::max(std::min(limitX, s.scroll.x), 0.0f);
        s.scroll.y = std::max(std::min(limitY, s.scroll.y), 0.0f);
        t.matrix.Translate(-(static_cast<float>(shake.x) + s.scroll.x), -(static_cast<float>(shake.y) + s.scroll.y));
        // Only a list of exactly nine values is used as a matrix. Points are row vectors
        // multiplied from the left, so the script's matrix acts after the scroll, and everything
        // below the scene inherits it.
        if (matrix1.size() == 9) {
            TMatrix3 script;
            std::copy(matrix1.begin(), matrix1.end(), script.m);
            t.matrix = t.matrix * script;
        }
        t.inverse = t.matrix;
        t.inverse.Inverse();
        changed |= InverseChanged(before, t.inverse);
    });
    if (changed)
        EE()->assure<RTransform>().Touch();
}

// Moves alpha in a straight line from start to target: from 0 to 1 over 400 ms, 100 ms gives 0.25.
// Without an RColor the fade waits and its time does not advance.
void RunFades(int ms) {
    EEntityHub& hub = *EE();
    auto& fades = hub.assure<RToDestAlpha>();
    for (size_t i = fades.Size(); i-- > 0;) {
        if (i >= fades.Size())
            continue;
        const uint32_t e = fades.Entities()[i];
        RToDestAlpha& f = fades.At(i);
        RColor* colour = hub.FGet<RColor>(e);
        if (!colour)
            continue;
        f.elapsed += ms;
        // At exactly the full duration the formula already gives the target; the component goes on
        // the next pass that adds time. f refers into the pool and must not be used after the
        // removal.
        if (f.elapsed > f.duration) {
            colour->alpha = f.targetAlpha;
            hub.FRemove<RToDestAlpha>(e);
        } else {
            colour->alpha =
                static_cast<float>(f.elapsed) / static_cast<float>(f.duration) * (f.targetAlpha - f.startAlpha) +
                f.startAlpha;
        }
        // The alpha is mirrored into the object's field as a whole percent, cut and not rounded:
        // 0.456 is stored as 45.
        const RAlphaField* field = hub.FGet<RAlphaField>(e);
        TBrennacObject* object = EObj(int(e));
        if (field && object)
            object->SetValue(field->field, static_cast<int>(colour->alpha * 100.0f), eSendNever);
    }
}

void UpdateParticles() {
    EEntityHub& hub = *EE();
    auto& particles = hub.assure<RParticles>();
    auto& active = hub.assure<EActive>();
    for (size_t i = particles.Size(); i-- > 0;) {
        if (i >= particles.Size())
            continue;
        const uint32_t e = particles.Entities()[i];
        ParticleContainer* c = particles.At(i).container;
        if (c && active.Contains(e))
            ComponentServices().ParticlesUpdate(c);
    }
}

}  // namespace

// The order matters. Deferred bodies can go only after the physics, when the world is no longer
// locked. SortParents must come before UpdateTransform, which needs parents ahead of children, and
// SceneMatrices must come before it too, because children start from the scene's matrix. Time
// arrives in milliseconds and physics takes seconds: 20 becomes 0.02.
void UpdateSystems(int ms, const wxPoint& shake) {
    EPhysicsSystem::instance.Update(static_cast<float>(ms) / 1000.0f);
    DestroyDeferredBodies();
    UpdateTexts(ms);
    ScaleCharacters();
    OverridePositions();
    SortParents();
    SceneMatrices(shake);
    UpdateTransform();
    RunFades(ms);
    UpdateParticles();
}

// One forward walk is enough because the pool is sorted by depth: a parent's matrix is finished
// before its children copy it. Entities with parent -1 are passed over and keep what they have,
// for scenes the matrix from SceneMatrices. A child whose parent has no transform keeps its matrix
// from before.
void UpdateTransform() {
    EEntityHub& hub = *EE();
    auto& parents = hub.assure<EParent>();
    auto& transforms = hub.assure<RTransform>();
    bool changed = false;
    for (size_t i = 0; i < parents.Size(); ++i) {
        const uint32_t e = parents.Entities()[i];
        RTransform* t = transforms.TryGet(e);
        const EParent& p = parents.At(i);
        if (!t || p.parent == -1)
            continue;
        const RTransform* pt = transforms.TryGet(static_cast<uint32_t>(p.parent));
        if (!pt)
            continue;
        const TMatrix3 before = t->inverse;
        t->matrix = pt->matrix;
        // An entity with neither scroll factor nor local transform shares its parent's matrix, so
        // the parent's inverse is copied and no inversion is needed. Both branches below change
        // the matrix and must compute the inverse again.
        t->inverse = pt->inverse;
        if (const RScrollFactor* f = hub.FGet<RScrollFactor>(e)) {
            // m[6] and m[7] hold the translation. With a parent moved by -200, a factor of 0.5
            // gives -100, so the entity scrolls at half speed; a factor of 0 keeps it in place.
            t->matrix.m[6] *= f->factorX;
            t->matrix.m[7] *= f->factorY;
            t->inverse = t->matrix;
            t->inverse.Inverse();
        }
        if (const RTransforms* local = hub.FGet<RTransforms>(e)) {
            wxPoint pivot = local->pivot;
            // -1 asks for the automatic value on that axis alone: a pivot of (-1, 30) takes x from
            // the sprite's centre and keeps 30. So -1 cannot be used as a real pivot coordinate.
            if (pivot.x == -1 || pivot.y == -1) {
                const wxPoint automatic = AutomaticPivot(e);
                if (pivot.x == -1)
                    pivot.x = automatic.x;
                if (pivot.y == -1)
                    pivot.y = automatic.y;
            }
            TMatrix3 l, step;
            // The steps act from left to right: pivot to the origin, scale, rotate, pivot back,
            // offset. With pivot 100, scale 2 and offset 5, x 110 goes to 10, 20, 120 and 125,
            // while the pivot itself only moves by the offset. Reusing step relies on each of its
            // calls setting the whole matrix and not adding to the last one.
            l.Translate(-static_cast<float>(pivot.x), -static_cast<float>(pivot.y));
            if (!(local->scaleX == 1.0f && local->scaleY == 1.0f)) {
                step.Scale(local->scaleX, local->scaleY);
                l = l * step;
            }
            if (!(local->rotation == 0.0f)) {
                step.RotationZ(local->rotation);
                l = l * step;
            }
            step.Translate(static_cast<float>(pivot.x), static_cast<float>(pivot.y));
            l = l * step;
            step.Translate(local->offsetX, local->offsetY);
            l = l * step;
            // The local matrix stands on the left so that it acts before the parent's; the other
            // way round, the pivot and offset would be taken in the parent's output space.
            t->matrix = l * t->matrix;
            t->inverse = t->matrix;
            t->inverse.Inverse();
        }
        changed |= InverseChanged(before, t->inverse);
    }
    if (changed)
        transforms.Touch();
}

// ---------------------------------------------------------------- drawing

#include <functional>

#include "data/schema/scene.h"
#include "player/components/basicComponents.h"

namespace {

// A channel of the draw colour; brightness above 1 or below 0 saturates.
unsigned Channel(float value, float brightness) {
    const float v = value * 255.0f * brightness;
    // Written as a negated test so that NaN also ends as 0; converting NaN to an integer is
    // undefined. In between, the fraction is cut: 0.5 at brightness 1 is 127.5 and gives 127.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned>(static_cast<int>(v));
}

int Direction(uint32_t e, TBrennacObject* object) {
    if (!object)
        return 0;
    switch (object->GetId().GetTable()) {
    case eCharacters: {
        TGCharacter** c = EE()->FGet<TGCharacter*>(e);
        return c && *c ? ComponentServices().CharacterGetDirection(*c) : 0;
    }
    case eObjects: return object->GetInt(TTObject::ObjectDirection);
    default: return 0;
    }
}

// Packs the arguments for CallTrapped, which passes on a single untyped pointer. It lives on
// DrawEntity's stack, so it must not be kept beyond the call.
struct RenderCall {
    EComponentServices* services;
    uint32_t entity;
};

// Render of the owner's behaviours, by the owner's kind.
void RenderBehaviours(void* context) {
    const RenderCall& call = *static_cast<RenderCall*>(context);
    EEntityHub& hub = *EE();
    if (TObject** o = hub.FGet<TObject*>(call.entity); o && *o)
        call.services->RenderObjectBehaviours(*o);
    else if (TButton** b = hub.FGet<TButton*>(call.entity); b && *b)
        call.services->RenderButtonBehaviours(*b);
    else if (TGInterface** i = hub.FGet<TGInterface*>(call.entity); i && *i)
        call.services->RenderInterfaceBehaviours(*i);
}

// Callbacks raised while drawing, run once the outermost drawing loop is done.
int drawingDepth = 0;
std::vector<std::function<void()>> afterDrawing;
// Shared by nested DrawEntity calls like a stack: each call appends its own range, draws it and
// cuts the list back to where it began. It is read by index, since a nested call may make it
// reallocate.
std::vector<uint32_t> drawList;

void RunQueuedCallbacks() {
    // Callbacks may draw and queue more; those run in this loop too.
    for (size_t i = 0; i < afterDrawing.size(); ++i) {
        std::function<void()> callback = std::move(afterDrawing[i]);
        callback();
    }
    afterDrawing.clear();
}

// The movie's end: its callbacks (typed script first, then Lua) run after
// drawing, each once; then its component goes unless a callback already
// removed or replaced the movie.
void MovieEnded(uint32_t e, TMovie* movie) {
    EComponentServices& s = ComponentServices();
    const EMovieEndCallbacks cb = s.MovieTakeEndCallbacks(movie);
    // The entity, movie and callbacks are captured by value, because the RMovie they came from may
    // have moved or gone by the time this runs.
    RunAfterDrawing([e, movie, cb] {
        EComponentServices& services = ComponentServices();
        if (cb.scriptCallback)
            services.CallScriptCallback(cb.scriptCallback);
        if (cb.luaRef != -1)
            LuaDoRef(cb.luaRef, 0);
        if (cb.scriptCallback)
            services.ReleaseScriptObject(cb.scriptCallback);
        ReleaseLuaRef(cb.luaRef);
        RMovie* now = EE()->FGet<RMovie>(e);
        // The old movie pointer is only compared, not followed, as a callback may have had the
        // movie deleted. If it is still the current one, removing the component runs ReleaseMovie,
        // which finishes and deletes it.
        if (now && now->movie == movie)
            EE()->FRemove<RMovie>(e);
    });
}

void DrawMovie(uint32_t e, const RMovie& m, const TMatrix3& M) {
    EComponentServices& s = ComponentServices();
    // The third component of 1 lets the matrix's translation act on the point. The size takes only
    // the diagonal entries: a movie 640 wide with m[0] of 2 and scale 0.5 is drawn 640 wide, as an
    // upright rectangle.
    const TVector3D p = TVector3D(m.x, m.y, 1.0f) * M;
    const wxSize size = s.MovieSize(m.movie);
    const float width = static_cast<float>(size.width) * M.m[0] * m.scale;
    const float height = static_cast<float>(size.height) * M.m[4] * m.scale;
    if (!s.MovieNowaitDraw(m.movie, p.x, p.y, width, height))
        MovieEnded(e, m.movie);
}

}  // namespace

// Outside drawing the callback runs at once, before this returns; inside, it is queued. Callers
// must be ready for both. An empty function is dropped here, since calling one would throw.
void RunAfterDrawing(std::function<void()> callback) {
    if (!callback)
        return;
    if (drawingDepth == 0) {
        callback();
        return;
    }
    afterDrawing.push_back(std::move(callback));
}

// Draws the root and its direct children that are renderable, in the order of the parent pool;
// grandchildren need a call of their own. The root's brightness applies to the whole list.
void DrawEntity(int root) {
    EEntityHub& hub = *EE();
    EComponentServices& s = ComponentServices();
    const uint32_t rootId = static_cast<uint32_t>(root);
    const RBrightness* b = hub.FGet<RBrightness>(rootId);
    const float brightness = b ? b->brightness : 1.0f;
    TGScene** scenePtr = hub.FGet<TGScene*>(rootId);
    TGScene* scene = scenePtr ? *scenePtr : nullptr;

    // The visit list first: script code run while drawing may change pools.
    const size_t listStart = drawList.size();
    {
        auto& parents = hub.assure<EParent>();
        auto& renderable = hub.assure<ERenderable>();
        for (size_t i = 0; i < parents.Size(); ++i) {
            const uint32_t e = parents.Entities()[i];
            const EParent& p = parents.At(i);
            if (e != rootId && static_cast<uint32_t>(p.parent) != rootId)
                continue;
            // Matters for a root of -1: cast to unsigned it equals the cast parent of every
            // parentless entity, and all of those would pass the test above.
            if (p.parent == -1 && e != rootId)
                continue;
            if (renderable.Contains(e))
                drawList.push_back(e);
        }
    }
    const size_t listEnd = drawList.size();
    ++drawingDepth;

    for (size_t k = listStart; k < listEnd; ++k) {
        const uint32_t e = drawList[k];
        // The list was made before any script ran, so an earlier entry's code may have destroyed
        // this entity or taken its ERenderable away.
        if (!hub.IsAlive(e) || !hub.Has<ERenderable>(e))
            continue;
        TBrennacObject* object = EObj(int(e));
        TShader* shader = nullptr;
        if (TShader** sh = hub.FGet<TShader*>(e); sh && *sh) {
            shader = *sh;
            // Comes before the active test, so the callback is made for inactive entities too, and
            // a change of the active state made in it counts for this same draw.
            s.ShaderCallback(shader, object);
        }
        if (!hub.Has<EActive>(e))
            continue;
        if (hub.Has<RObjBehRender>(e)) {
            RenderCall call{&s, e};
            s.CallTrapped(RenderBehaviours, &call);
            if (!hub.IsAlive(e))
                continue;
            // The behaviours may have changed the entity, so the object is looked up again, and
            // the colour and transform are fetched only after this point.
            object = EObj(int(e));
        }
        const RColor* c = hub.FGet<RColor>(e);
        const RTransform* t = hub.FGet<RTransform>(e);
        if (!c || !t)
            continue;
        const float alpha = c->alpha;
        // Packs the channels as 0xRRGGBB: red 1, green 0.5 and blue 0 at brightness 1 give
        // 0xFF7F00.
        unsigned colour =
            Channel(c->red, brightness) << 16 | Channel(c->green, brightness) << 8 | Channel(c->blue, brightness);
        // A copy: the tint hook and the draw calls may run script code that
        // moves the pool's values.
        const TMatrix3 M = t->matrix;
        const int direction = Direction(e, object);
        if (hub.Has<RLightmapAffected>(e) && object) {
            // Only characters have a tint of their own; asking an object for
            // it would log a missing field for every object every frame.
            const bool character = object->GetId().GetTable() == eCharacters;
            const uint32_t tint = character ? static_cast<uint32_t>(object->GetInt(TTCharacter::CharacterTint)) : ~0u;
            // A value from 0 to 0xFFFFFF is the character's own tint. A negative one becomes a
            // large unsigned number and falls to the scene's tint, as ~0u does for non-characters.
            // Either tint replaces the colour computed above, brightness included.
            if (character && tint < 0x1000000u) {
                colour = CharacterTintToDrawColour(tint);
            } else if (scene) {
                const EWalkPosition* walk = hub.FGet<EWalkPosition>(e);
                colour = s.SceneGetTint(scene, object, walk ? walk->position : wxPoint(0, 0));
            }
        }
        if (TMXRenderer** map = hub.FGet<TMXRenderer*>(e); map && *map)
            s.TileMapRender(*map, M);
        RAnimation* a = hub.FGet<RAnimation>(e);
        // The picture is a fallback, drawn only when there is no animation that can be drawn at
        // the moment.
        if (a && a->animation && s.AnimationCanDraw(a->animation)) {
            s.AnimationDraw(a->animation, M, alpha, colour, direction, shader);
        } else if (RSprite* sprite = hub.FGet<RSprite>(e); sprite && sprite->picture) {
            s.PictureDraw(sprite->picture, M, alpha, colour, 1.0f, shader);
        }
        if (RAnimations* more = hub.FGet<RAnimations>(e); more && more->animations) {
            // The list is copied because drawing may run script code that changes the original
            // while it is being walked.
            const std::vector<TGAnimation*> list = *more->animations;
            for (TGAnimation* anim : list)
                if (anim)
                    s.AnimationDraw(anim, M, alpha, colour, -1, shader);
        }
        if (RText* text = hub.FGet<RText>(e); text && text->text)
            s.TextDraw(text->text, M, alpha);
        if (RParticles* p = hub.FGet<RParticles>(e); p && p->container)
            s.ParticlesDraw(p->container, M, alpha);
        if (RMovie* m = hub.FGet<RMovie>(e); m && m->movie)
            DrawMovie(e, *m, M);
        if (TextScrollPane** pane = hub.FGet<TextScrollPane*>(e); pane && *pane)
            s.ScrollPaneRender(*pane);
        // Drawn at the end of the root's own turn, so children later in the list come over the
        // save games. The names wait until the whole list is done, and are drawn even if the root
        // itself was skipped.
        if (e == rootId && scene)
            s.SceneDrawSaveGames(scene);
    }
    // Gives an outer DrawEntity call its list back as it was, with its own range untouched.
    drawList.resize(listStart);
    if (scene)
        s.SceneDrawSaveGameNames(scene);
    if (--drawingDepth == 0)
        RunQueuedCallbacks();
}

// Works on a copy of the entity list and checks each entry again, as drawing one snoop may remove
// others. Matrix, animation and alpha are also copied out before the service calls. Counting in
// drawingDepth makes callbacks raised here wait until the loop is done.
void DrawSnoops() {
    EEntityHub& hub = *EE();
    EComponentServices& s = ComponentServices();
    auto& snoops = hub.assure<RSnoop>();
    std::vector<uint32_t> list(snoops.Entities().begin(), snoops.Entities().end());
    ++drawingDepth;
    for (const uint32_t e : list) {
        const RSnoop* snoop = hub.FGet<RSnoop>(e);
        if (!snoop || !snoop->animation || !hub.Has<EActive>(e))
            continue;
        const RTransform* t = hub.FGet<RTransform>(e);
        if (!t)
            continue;
        const TMatrix3 M = t->matrix;
        TGAnimation* anim = snoop->animation;
        const float alpha = snoop->alpha;
        s.AnimationSetPosition(anim, snoop->position, -1.0f);
        s.AnimationDraw(anim, M, alpha, 0xFFFFFF, -1, nullptr);
    }
    if (--drawingDepth == 0)
        RunQueuedCallbacks();
}
