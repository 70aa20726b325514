// The per-frame system pass: fades, character scale, overridden positions,
// parent order, the scene matrix, transforms, and the destroy callbacks that
// release what components own.
#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>

#include "data/brennacobject.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/polygons.h"
#include "data/schema/scene.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "player/components/renderComponents.h"
#include "recordingServices.h"
#include "script/brnLua.h"
#include "script/particlesLua.h"
#include "media/particleSystem.h"

namespace {

// The services member installs itself during construction, before SetUp runs, and is destroyed
// after TearDown, so every test body runs with the recorder in place.
class SystemPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        EE()->Reset();
        EPhysicsSystem::instance.Reset();
        InitSystems();
    }
    void TearDown() override {
        // The test's stand-ins are gone by now: release with the defaults.
        SetComponentServices(nullptr);
        // Has to follow the switch of services: components left over still point at fakes that
        // were locals of the test body, and the recorder would write into them.
        EE()->Reset();
        // This global outlives the test; left filled, it would bend the scene matrix of the next
        // one.
        matrix1.clear();
    }
    uint32_t Entity() { return EE()->CreateEntity(); }
    RecordingServices services;
    TBrennacGame game;
};

TEST_F(SystemPassTest, FadeAdvancesWritesItsFieldAndEnds) {
    TBrnObjRef object = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
    const uint32_t e = Entity();
    // Alpha starts at 0 and the target below is 100 percent over 300 ms, so each 100 ms update
    // adds a third.
    EE()->FAdd<RColor>(e, 1.0f, 1.0f, 1.0f, 0.0f);
    EE()->FAdd<TBrennacObject*>(e, object.GetObjectPointer());
    EE()->FAdd<RAlphaField>(e, int32_t(TTObject::ObjectVisibility));
    BasicEntity::SetDestAlpha(int(e), 100, 300);
    struct Step {
        float alpha;
        int field;
        bool running;
    };
    // The object field holds a whole percentage, cut rather than rounded: 2/3 gives 66. Landing
    // exactly on 300 ms keeps RToDestAlpha for that frame, and the following update removes it,
    // hence two steps with alpha 1.
    for (Step s : {Step{1.0f / 3, 33, true}, Step{2.0f / 3, 66, true}, Step{1.0f, 100, true}, Step{1.0f, 100, false}}) {
        UpdateSystems(100, wxPoint(0, 0));
        EXPECT_NEAR(EE()->FGet<RColor>(e)->alpha, s.alpha, 1e-6);
        EXPECT_EQ(object.GetInt(TTObject::ObjectVisibility), s.field);
        EXPECT_EQ(EE()->Has<RToDestAlpha>(e), s.running);
    }
}

TEST_F(SystemPassTest, FadesOfSeveralEntitiesEndingTogetherAllFinish) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(Entity());
        EE()->FAdd<RColor>(ids.back());
        // The targets are 0, 20, 40, 60 and 80 percent, each over 50 ms. A single 60 ms update
        // passes the end of all five, so they finish in the same pass; one skipped because its
        // neighbour was removed would still have its component.
        BasicEntity::SetDestAlpha(int(ids.back()), 20 * i, 50);
    }
    UpdateSystems(60, wxPoint(0, 0));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(EE()->Has<RToDestAlpha>(ids[i]));
        EXPECT_FLOAT_EQ(EE()->FGet<RColor>(ids[i])->alpha, 0.2f * i);
    }
}

TEST_F(SystemPassTest, CharacterScale) {
    struct Case {
        bool scale;
        int factor;
        float size;
    };
    FakeThing way{"way"};
    way.size = 80;
    FakeThing character{"hero"};
    // With scaling on, the size is the way system's size times the factor in percent: 80 * 150 /
    // 100 = 120. With it off, the factor is the size itself and the 80 plays no part.
    for (Case c : {Case{true, 150, 120}, Case{true, 100, 80}, Case{false, 50, 50}}) {
        TBrnObjRef object = game.CreateObject(eCharacters, TBrnObjRef(), -1, false);
        object.GetObjectPointer()->SetValue(TTCharacter::CharacterScale, c.scale, eSendNever);
        object.GetObjectPointer()->SetValue(TTCharacter::CharacterScaleFactor, c.factor, eSendNever);
        const uint32_t e = Entity();
        EE()->FAdd<TBrennacObject*>(e, object.GetObjectPointer());
        EE()->FAdd<TGCharacter*>(e, As<TGCharacter>(&character));
        EE()->FAdd<TGWaySystem*>(e, As<TGWaySystem>(&way));
        EE()->FAdd<EWalkPosition>(e);
        EE()->FAdd<ECharacterOnScene>(e);
        // The list grows across cases, and the check below expects exactly one call.
        services.calls.clear();
        UpdateSystems(10, wxPoint(0, 0));
        EXPECT_FLOAT_EQ(object.GetFloat(TTCharacter::CharacterSize), c.size);
        EXPECT_EQ(services.calls, std::vector<std::string>{"spriteRect:hero"});
        // Without this, the next update would also process this entity and log a second spriteRect
        // for the shared character.
        EE()->DestroyEntity(e);
    }
}

TEST_F(SystemPassTest, OverriddenPositionReachesAnimationsWithData) {
    FakeAnimation withData{"a"}, without{"b"};
    // Everything else is the same for both entities, so this flag alone decides that the second
    // animation keeps its position of (0, 0).
    without.hasData = false;
    const uint32_t e = Entity(), f = Entity();
    EE()->FAdd<RAnimation>(e, As<TGAnimation>(&withData));
    EE()->FAdd<ROverridePos>(e, wxPoint(5, 6), 75.0f);
    EE()->FAdd<RAnimation>(f, As<TGAnimation>(&without));
    EE()->FAdd<ROverridePos>(f, wxPoint(5, 6), 75.0f);
    UpdateSystems(10, wxPoint(0, 0));
    EXPECT_EQ(withData.position, wxPoint(5, 6));
    EXPECT_FLOAT_EQ(withData.size, 75.0f);
    EXPECT_EQ(without.position, wxPoint(0, 0));
}

// A scene root with the scroll record and a transform.
uint32_t Scene(wxPoint scroll, wxSize view, wxSize scene) {
    const uint32_t e = EE()->CreateEntity();
    // The scroll is stored as given, even out of range; limiting it is left to the next
    // UpdateSystems.
    RSceneScroll s;
    s.scroll.x = float(scroll.x);
    s.scroll.y = float(scroll.y);
    s.viewSize.width = view.width;
    s.viewSize.height = view.height;
    s.sceneSize.width = scene.width;
    s.sceneSize.height = scene.height;
    EE()->FAdd<RSceneScroll>(e, s);
    EE()->FAdd<RTransform>(e);
    return e;
}

TEST_F(SystemPassTest, SceneScrollIsClampedAndShakes) {
    // Across, the scroll may go up to 1600 - 800 = 800, so 500 stands. Down, the scene's 400 is
    // less than the view's 600, which leaves no range at all.
    const uint32_t e = Scene({500, 30}, {800, 600}, {1600, 400});
    UpdateSystems(10, wxPoint(3, 4));
    const RSceneScroll* s = EE()->FGet<RSceneScroll>(e);
    EXPECT_FLOAT_EQ(s->scroll.x, 500);
    EXPECT_FLOAT_EQ(s->scroll.y, 0);  // smaller than the view: 0 whatever was set
    const RTransform* t = EE()->FGet<RTransform>(e);
    // The matrix moves the scene against scroll and shake together: -(500 + 3) = -503, and -(0 +
    // 4) = -4 down. The shake goes into the matrix only, as the stored scroll is still 500.
    EXPECT_FLOAT_EQ(t->matrix.m[6], -503);
    EXPECT_FLOAT_EQ(t->matrix.m[7], -4);
    EXPECT_FLOAT_EQ(t->inverse.m[6], 503);
    // The pointer is given up before the next update, and the record is fetched again from here
    // on.
    s = nullptr;
    // Past the right end, so it is pulled back to the limit of 800.
    EE()->FGet<RSceneScroll>(e)->scroll.x = 2000;
    UpdateSystems(10, wxPoint(0, 0));
    EXPECT_FLOAT_EQ(EE()->FGet<RSceneScroll>(e)->scroll.x, 800);
}

TEST_F(SystemPassTest, ScriptMatrixOnlyWithNineNumbers) {
    const uint32_t e = Scene({10, 0}, {100, 100}, {200, 100});
    // The valid length comes last, after one too short and one too long, which must both leave the
    // plain scroll matrix.
    for (size_t n : {8u, 10u, 9u}) {
        matrix1.assign(n, 0.0f);
        matrix1[0] = 2;
        matrix1[4] = 2;
        // Element 8 exists only from nine numbers up; writing it for n = 8 would run past the end.
        if (n > 8)
            matrix1[8] = 1;
        UpdateSystems(0, wxPoint(0, 0));
        // The script matrix doubles x and is applied after the scroll: -10 * 2 = -20. When it is
        // ignored, -10 remains.
        EXPECT_FLOAT_EQ(EE()->FGet<RTransform>(e)->matrix.m[6], n == 9 ? -20.0f : -10.0f) << n;
    }
}

TEST_F(SystemPassTest, ParentOrderAndTransformsPropagate) {
    // Created children first, so only the sort puts the parents before them.
    const uint32_t grand = Entity();
    const uint32_t child = Entity();
    const uint32_t loose = Entity();
    const uint32_t orphanParent = Entity();
    const uint32_t root = Scene({40, 0}, {100, 100}, {300, 100});
    *EE()->FGet<EParent>(child) = EParent{int32_t(root), 1, 2.0f};
    *EE()->FGet<EParent>(loose) = EParent{int32_t(root), 1, 1.0f};
    *EE()->FGet<EParent>(grand) = EParent{int32_t(child), 2, 0.0f};
    *EE()->FGet<EParent>(orphanParent) = EParent{int32_t(loose), 2, 0.0f};
    for (uint32_t e : {grand, child, loose, orphanParent}) {
        EE()->FAdd<ERenderable>(e);
        // loose goes without a transform on purpose, so that orphanParent has a parent but no
        // matrix to inherit.
        if (e != loose)
            EE()->FAdd<RTransform>(e);
    }
    EE()->FAdd<ERenderable>(root);
    // A recognisable value set before the update, to show afterwards that it was left alone.
    EE()->FGet<RTransform>(orphanParent)->matrix.Translate(7, 7);
    // Half the horizontal scroll reaches child: -40 * 0.5 = -20. grand adds nothing of its own and
    // so ends at -20 too.
    EE()->FAdd<RScrollFactor>(child, 0.5f, 1.0f);
    UpdateSystems(0, wxPoint(0, 0));

    // Depth first, then the parent id (no parent first), then the order key.
    std::vector<uint32_t> expected = {root, loose, child, grand, orphanParent};
    // At depth 2 the parent id decides: grand hangs under child, orphanParent under loose. The
    // list above assumes child has the lower id, so the last two trade places if it is the other
    // way round.
    if (int32_t(loose) < int32_t(child))
        std::swap(expected[3], expected[4]);
    // The pool's own sequence is the draw order, so it is read directly instead of through a
    // lookup per entity.
    const auto& order = EE()->assure<ERenderable>().Entities();
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.end()), expected);
    EXPECT_FLOAT_EQ(EE()->FGet<RTransform>(child)->matrix.m[6], -20.0f);
    EXPECT_FLOAT_EQ(EE()->FGet<RTransform>(grand)->matrix.m[6], -20.0f);
    EXPECT_FLOAT_EQ(EE()->FGet<RTransform>(child)->inverse.m[6], 20.0f);
    // Its parent has no transform: it keeps what it had.
    EXPECT_FLOAT_EQ(EE()->FGet<RTransform>(orphanParent)->matrix.m[6], 7.0f);
}

TEST_F(SystemPassTest, DrawOrderFollowsAMoveAndAPoolJoinedLater) {
    // Frames where nothing moved keep the order; a moved key, and an entity
    // that joins a drawing pool out of place, still land where they sort.
    const uint32_t root = Entity();
    std::vector<uint32_t> kids;
    // The order keys run 10, 9, 8, 7, the reverse of creation, so an unsorted pool would fail the
    // first check.
    for (int i = 0; i < 4; ++i) {
        kids.push_back(Entity());
        *EE()->FGet<EParent>(kids.back()) = EParent{int32_t(root), 1, float(10 - i)};
        EE()->FAdd<ERenderable>(kids.back());
    }
    // Returns a copy, because the pool itself is rearranged by later updates.
    auto drawn = [] {
        const auto& order = EE()->assure<ERenderable>().Entities();
        return std::vector<uint32_t>(order.begin(), order.end());
    };
    UpdateSystems(0, wxPoint(0, 0));
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{kids[3], kids[2], kids[1], kids[0]}));
    UpdateSystems(0, wxPoint(0, 0));
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{kids[3], kids[2], kids[1], kids[0]}));
    // The key goes from 7 to 20, above the remaining 8, 9 and 10, so this entity moves from first
    // to last.
    EE()->FGet<EParent>(kids[3])->order = 20.0f;
    UpdateSystems(0, wxPoint(0, 0));
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{kids[2], kids[1], kids[0], kids[3]}));
    EE()->FAdd<ERenderable>(root);  // appended last, drawn first
    UpdateSystems(0, wxPoint(0, 0));
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{root, kids[2], kids[1], kids[0], kids[3]}));
}

// One transform with a probe point: in is a point in the entity's own space, out where the
// finished matrix must put it. The local values are offset, scale, rotation in radians and pivot;
// a pivot of (-1, -1) means none was set.
struct LocalCase {
    const char* name;
    RTransforms local;
    wxPoint spriteSize;  // of the animation's frame; (0, 0): no animation
    wxPoint in, out;
};

TEST_F(SystemPassTest, LocalTransforms) {
    const float half = float(M_PI / 2);
    // In the last case the 20 by 20 frame gives the pivot (10, 10). The point (20, 10) lies 10 to
    // its right, and a quarter turn puts it 10 below, at (10, 20). The third case names the same
    // pivot although its 40 by 40 frame has its centre at (20, 20), so an explicit pivot wins; its
    // offset of 1 then gives (11, 20).
    const LocalCase cases[] = {
        {"offset only", {5, 6, 1, 1, 0, {-1, -1}}, {0, 0}, {1, 1}, {6, 7}},
        {"scale about the origin", {0, 0, 2, 3, 0, {0, 0}}, {0, 0}, {1, 1}, {2, 3}},
        {"rotation about an explicit pivot", {1, 0, 1, 1, half, {10, 10}}, {40, 40}, {20, 10}, {11, 20}},
        {"pivot from the animation frame", {0, 0, 1, 1, half, {-1, -1}}, {20, 20}, {20, 10}, {10, 20}},
    };
    TSprite sprite;
    FakeAnimation anim{"a"};
    anim.sprite = &sprite;
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EE()->Reset();
        const uint32_t root = Entity();
        EE()->FAdd<RTransform>(root);
        // Entities created from here on get root as their parent, until the -1 below ends that.
        EE()->SetParent(int(root));
        const uint32_t e = Entity();
        EE()->SetParent(-1);
        EE()->FAdd<RTransform>(e);
        EE()->FAdd<RTransforms>(e, c.local);
        if (c.spriteSize.x) {
            // All cases share one sprite, so its size is set anew before the update reads it.
            sprite.SetImageSize(c.spriteSize.x, c.spriteSize.y);
            EE()->FAdd<RAnimation>(e, As<TGAnimation>(&anim));
        }
        UpdateSystems(0, wxPoint(0, 0));
        // Points are row vectors multiplied from the left; the third component of 1 makes the
        // translation count.
        const TVector3D p = TVector3D(float(c.in.x), float(c.in.y), 1) * EE()->FGet<RTransform>(e)->matrix;
        EXPECT_NEAR(p.x, c.out.x, 1e-4);
        EXPECT_NEAR(p.y, c.out.y, 1e-4);
    }
}

TEST_F(SystemPassTest, TextsAndParticlesAdvanceOnlyWhenActive) {
    FakeText t1{"t1"}, t2{"t2"};
    FakeThing p1{"p1"}, p2{"p2"};
    const uint32_t on = Entity(), off = Entity();
    // Only one of the two entities gets EActive; otherwise they carry the same components.
    EE()->FAdd<EActive>(on);
    EE()->FAdd<RText>(on, As<TGText>(&t1));
    EE()->FAdd<RText>(off, As<TGText>(&t2));
    EE()->FAdd<RParticles>(on, As<ParticleContainer>(&p1));
    EE()->FAdd<RParticles>(off, As<ParticleContainer>(&p2));
    UpdateSystems(40, wxPoint(0, 0));
    EXPECT_EQ(t1.elapsed, 40);
    EXPECT_EQ(t2.elapsed, 0);
    EXPECT_EQ(services.calls, std::vector<std::string>{"particlesUpdate:p1"});
}

TEST_F(SystemPassTest, DestroyCallbacksReleaseWhatComponentsOwn) {
    FakeText text{"t"};
    FakeThing particles{"p"}, map{"m"};
    FakeAnimation snoop{"s"};
    FakeThing endScript{"end"};
    FakeMovie movie{"mv"};
    // Gives the movie a script object to release when it ends; its Lua reference stays at -1,
    // meaning none.
    movie.scriptCallback = &endScript;
    const uint32_t e = Entity();
    // The fake detaches only from a matching owner, so without this the check for -1 would pass
    // with nothing done.
    text.owner = int(e);
    EE()->FAdd<RText>(e, As<TGText>(&text));
    EE()->FAdd<RParticles>(e, As<ParticleContainer>(&particles));
    EE()->FAdd<TMXRenderer*>(e, As<TMXRenderer>(&map));
    EE()->FAdd<RSnoop>(e, 0.0f, wxPoint(0, 0), As<TGAnimation>(&snoop));
    EE()->FAdd<RMovie>(e, As<TMovie>(&movie), 0.0f, 0.0f, 1.0f);
    EE()->FAdd<EInteractionArea>(e, new TPolygonList, wxRect());

    // Single removal: the text lives on without an owner.
    EE()->FRemove<RText>(e);
    EXPECT_EQ(text.owner, -1);
    EE()->FRemove<RParticles>(e);
    EXPECT_TRUE(particles.deleted);
    // Takes the remaining components in one go, unlike the single removals above.
    EE()->DestroyEntity(e);
    EXPECT_TRUE(map.deleted);
    EXPECT_TRUE(movie.deleted);
    const std::vector<std::string> expected = {"hide:s@" + std::to_string(int(e)), "release:end", "movieDelete:mv"};
    // Both lists are sorted first, so the test fixes which releases happen and how often, but not
    // the order in which components are torn down.
    std::vector<std::string> seen = services.calls;
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(seen, sortedExpected);
}

// A particle-system stand-in: the userdata's first word points at it, as the
// script library's particles userdata does.
class ParticleUserdataTest : public SystemPassTest {
protected:
    // Swaps the global Lua state for a fresh one, so references and globals of one test can't
    // reach another. The old pointer is kept for TearDown.
    void SetUp() override {
        SystemPassTest::SetUp();
        saved = L;
        L = luaL_newstate();
    }
    void TearDown() override {
        // The state closes before the base class resets the entities, so a test should leave no
        // component with a live reference into it.
        lua_close(L);
        L = saved;
        SystemPassTest::TearDown();
    }
    // Builds a one-pointer userdata with the given metatable and returns its registry reference,
    // leaving the stack as it was. The global keeps the block from being collected, so
    // lastUserdata can still be read after the reference is gone.
    int Userdata(const char* metatable, void* pointee) {
        *static_cast<void**>(lua_newuserdatauv(L, sizeof(void*), 0)) = pointee;
        luaL_newmetatable(L, metatable);
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lastUserdata = lua_touserdata(L, -1);
        lua_setglobal(L, "kept");  // a script keeps the userdata
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // A freed registry slot no longer holds the userdata, so comparing addresses is enough. The
    // value read is popped again, as callers compare stack heights.
    bool Released(int ref) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        const bool gone = lua_touserdata(L, -1) != lastUserdata;
        lua_pop(L, 1);
        return gone;
    }
    lua_State* saved = nullptr;
    void* lastUserdata = nullptr;
    // Never used as a number; its address is just something for the userdata to point at.
    int stand = 0;
};

TEST_F(ParticleUserdataTest, DestroyEmptiesTheScriptsUserdata) {
    const uint32_t e = Entity();
    // The handle a script gets for a scene object's system: it borrows it.
    luaopen_Particles(L);
    ParticleContainer system;
    PushBorrowedParticleSystem(L, BorrowParticleContainer(&system));
    // Nobody can take it over to own: the object keeps its system.
    EXPECT_EQ(TakeParticleSystem(L, -1), nullptr);
    lastUserdata = lua_touserdata(L, -1);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "kept");
    // luaL_ref pops the handle, and from here the registry and the global each hold it.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    EE()->FAdd<RParticlesLuaIndex>(e, ref);
    // Measured after the setup, so only values left behind by the destroy callback would show.
    const int top = lua_gettop(L);
    EE()->DestroyEntity(e);
    // Reading the block is fine here because the global still keeps it alive.
    EXPECT_EQ(*static_cast<void**>(lastUserdata), nullptr);
    EXPECT_TRUE(Released(ref));
    EXPECT_EQ(lua_gettop(L), top);
    // The emptied handle does nothing; the script still holds it.
    EXPECT_EQ(luaL_dostring(L, "kept:update() kept:draw()"), LUA_OK) << lua_tostring(L, -1);
}

// A new system for the object (its settings changed) ends the one the
// script's handle drove: the handle must not reach the deleted one.
TEST_F(ParticleUserdataTest, ReplacingTheSystemEmptiesTheScriptsHandle) {
    const uint32_t e = Entity();
    luaopen_Particles(L);
    // The component holds this fake while the handle drives a real container. The two are tied
    // only through the entity, so removing the component has to find the handle by way of
    // RParticlesLuaIndex.
    FakeThing old("old");
    EE()->FAdd<RParticles>(e, As<ParticleContainer>(&old));
    ParticleContainer system;
    PushBorrowedParticleSystem(L, BorrowParticleContainer(&system));
    lastUserdata = lua_touserdata(L, -1);
    EE()->FAdd<RParticlesLuaIndex>(e, luaL_ref(L, LUA_REGISTRYINDEX));
    EE()->FRemove<RParticles>(e);
    EXPECT_TRUE(old.deleted);
    EXPECT_EQ(*static_cast<void**>(lastUserdata), nullptr);
    ASSERT_NE(EE()->FGet<RParticlesLuaIndex>(e), nullptr);
    // The index component stays on the entity, but -1 marks it as holding nothing, so a later
    // removal has no reference to free twice.
    EXPECT_EQ(EE()->FGet<RParticlesLuaIndex>(e)->luaRef, -1);
}

TEST_F(ParticleUserdataTest, AReferenceToAnotherValueIsReleasedWithoutRaising) {
    const uint32_t e = Entity();
    // A metatable of another kind, so the callback must drop the reference but leave the first
    // word alone.
    const int ref = Userdata("Other.Kind", &stand);
    EE()->FAdd<RParticlesLuaIndex>(e, ref);
    const int top = lua_gettop(L);
    // No protected call surrounds this, so a raised Lua error would end the whole test program.
    EE()->FRemove<RParticlesLuaIndex>(e);  // luaL_checkudata would have raised here
    EXPECT_EQ(*static_cast<void**>(lastUserdata), &stand);
    EXPECT_TRUE(Released(ref));
    EXPECT_EQ(lua_gettop(L), top);
}

}  // namespace

namespace {

TEST_F(SystemPassTest, StaleParentIdNeverReachesTheEntityThatReusesIt) {
    const uint32_t parent = Entity();
    EE()->FAdd<RTransform>(parent);
    EE()->SetParent(int(parent));
    const uint32_t child = Entity();
    EE()->SetParent(-1);
    // The child's own offset is 1; had it inherited from the entity created below, x would become
    // 51.
    EE()->FAdd<RTransform>(child)->matrix.Translate(1, 1);
    EE()->FAdd<ERenderable>(child);
    EE()->FAdd<EActive>(child);
    EE()->FAdd<RColor>(child);
    EE()->DestroyEntity(parent);
    const uint32_t reuser = Entity();
    // The test means something only if the slot really is reused under a new id: same index bits,
    // different whole value. Hence assertions that stop it otherwise.
    ASSERT_EQ(reuser & kEntityIndexMask, parent & kEntityIndexMask);
    ASSERT_NE(reuser, parent);
    EE()->FAdd<RTransform>(reuser)->matrix.Translate(50, 50);
    EE()->FAdd<ERenderable>(reuser);
    EE()->FAdd<EActive>(reuser);
    EE()->FAdd<RColor>(reuser);
    FakeAnimation anim{"child"};
    // The child is the only one with something to draw, so any logged call would mean it was drawn
    // as part of the wrong parent.
    EE()->FAdd<RAnimation>(child, As<TGAnimation>(&anim));
    UpdateSystems(0, wxPoint(0, 0));
    EXPECT_FLOAT_EQ(EE()->FGet<RTransform>(child)->matrix.m[6], 1.0f);
    // Drops what the update logged, leaving only the calls of DrawEntity.
    services.calls.clear();
    DrawEntity(int(reuser));
    EXPECT_TRUE(services.calls.empty());
}

}  // namespace
