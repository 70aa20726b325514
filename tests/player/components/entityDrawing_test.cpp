// Entity drawing: the recorded draw list of a frame, colours, lightmap tints,
// behaviour Render by owner kind, and movie-end callbacks run after drawing.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "data/brennacobject.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "player/components/renderComponents.h"
#include "recordingServices.h"
#include "script/brnLua.h"

namespace {

// Slot of the object value that holds the facing direction. FrameDrawList stores 3 there and
// expects d=3 on that object's main animation.
constexpr int kObjectDirection = 222;

// Builds a small scene and compares the calls recorded by the services with an expected list. The
// root carries the scene, a background picture and a brightness of 0.5; tests hang children under
// it with Drawn, run Frame so the update pass settles order and transforms, then call DrawEntity
// on the root. The fakes are passed as engine pointers through As, and the order of the recorded
// strings is the order of drawing.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is emptied before the systems are set up and the root is created, so nothing
        // from an earlier test remains in it.
        EE()->Reset();
        InitSystems();
        root = Drawn(-1, 0, 0);
        EE()->FAdd<RBrightness>(root, 0.5f);
        EE()->FAdd<TGScene*>(root, As<TGScene>(&scene));
        EE()->FAdd<RSprite>(root, As<TPictureIO>(&background));
        scene.tint = 0x123456;
    }
    void TearDown() override {
        SetComponentServices(nullptr);
        EE()->Reset();
    }
    // An active, renderable entity under parent at x.
    uint32_t Drawn(int parent, float order, float x, float alpha = 1.0f) {
        // The parent is a setting of the store that applies to entities created next. It goes back
        // to -1 at once so that later entities do not end up under this parent by accident.
        EE()->SetParent(parent);
        const uint32_t e = EE()->CreateEntity();
        EE()->SetParent(-1);
        // Siblings are drawn in ascending order of this key.
        EE()->FGet<EParent>(e)->order = order;
        EE()->FAdd<ERenderable>(e);
        EE()->FAdd<EActive>(e);
        EE()->FAdd<RColor>(e, 1.0f, 1.0f, 1.0f, alpha);
        EE()->FAdd<RTransform>(e);
        if (x != 0)
            EE()->FAdd<RTransforms>(e, x, 0.0f, 1.0f, 1.0f, 0.0f, wxPoint(0, 0));
        return e;
    }
    // The frame's order as the update pass leaves it.
    void Frame() {
        // The update must follow every change to the entities and come before DrawEntity. Calls it
        // records are dropped, leaving only those made by drawing.
        UpdateSystems(0, wxPoint(0, 0));
        services.calls.clear();
    }
    RecordingServices services;
    TBrennacGame game;
    FakeThing scene{"scene"};
    FakeThing background{"background"};
    uint32_t root = 0;
};

TEST_F(DrawingTest, FrameDrawList) {
    TBrnObjRef door = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
    door.GetObjectPointer()->SetValue(kObjectDirection, 3, eSendNever);
    FakeAnimation walking{"walk"}, still{"still"}, hidden{"hidden"}, extra{"extra"};
    // An animation that cannot draw makes the entity fall back to its picture; b has both, and the
    // picture is what appears.
    still.canDraw = false;
    FakeText caption{"caption"};
    FakeThing sparks{"sparks"}, map{"map"}, pane{"pane"};

    const uint32_t a = Drawn(int(root), 2, 10, 0.5f);
    EE()->FAdd<TBrennacObject*>(a, door.GetObjectPointer());
    EE()->FAdd<RAnimation>(a, As<TGAnimation>(&walking));
    std::vector<TGAnimation*> more = {As<TGAnimation>(&extra)};
    EE()->FAdd<RAnimations>(a, &more);
    EE()->FAdd<RText>(a, As<TGText>(&caption));
    EE()->FAdd<RParticles>(a, As<ParticleContainer>(&sparks));
    EE()->FAdd<TextScrollPane*>(a, As<TextScrollPane>(&pane));
    EE()->FAdd<TMXRenderer*>(a, As<TMXRenderer>(&map));

    const uint32_t b = Drawn(int(root), 1, 20);  // drawn before a: lower order key
    EE()->FAdd<RAnimation>(b, As<TGAnimation>(&still));
    EE()->FAdd<RSprite>(b, As<TPictureIO>(&background));
    *EE()->FGet<RColor>(b) = RColor{1.0f, 0.0f, 0.2f, 1.0f};

    const uint32_t inactive = Drawn(int(root), 3, 30);
    EE()->FRemove<EActive>(inactive);
    // The inactive child has a shader and an animation; only the shader callback may show up in
    // the list.
    EE()->FAdd<TShader*>(inactive, reinterpret_cast<TShader*>(&pane));
    EE()->FAdd<RAnimation>(inactive, As<TGAnimation>(&hidden));

    // A child of a, not of the root. Drawing the root covers its direct children only, so this
    // animation must stay out of the list.
    const uint32_t grandchild = Drawn(int(a), 0, 40);
    EE()->FAdd<RAnimation>(grandchild, As<TGAnimation>(&hidden));
    // Its order 0 would put it first among the children, so its absence comes from the missing
    // ERenderable alone.
    const uint32_t notRenderable = Drawn(int(root), 0, 50);
    EE()->FRemove<ERenderable>(notRenderable);
    EE()->FAdd<RAnimation>(notRenderable, As<TGAnimation>(&hidden));

    Frame();
    DrawEntity(int(root));
    // Colours are component times brightness times 255, cut to an integer: 1 * 0.5 * 255 = 127 is
    // 7F, and b's blue of 0.2 gives 25, which is 19 in hex.
    const std::vector<std::string> expected = {
        "picture a=1 c=7F7F7F x=0",  // the root's background, brightness 0.5
        "saveGames",
        "picture a=1 c=7F0019 x=20",  // no drawable animation: the picture
        "shaderCallback",             // inactive: only its shader callback
        "tilemap:map",
        "anim:walk a=0.5 c=7F7F7F d=3 x=10",
        "anim:extra a=0.5 c=7F7F7F d=-1 x=10",
        "text:caption",
        "particles:sparks",
        "pane:pane",
        "saveGameNames",
    };
    // b (order 1) comes before a (order 2); the inactive entity (order 3) last.
    std::vector<std::string> reordered = expected;
    // Moves the entry at index 3, the shader callback, to just before the closing "saveGameNames"
    // and shifts the entries between one place forward.
    std::rotate(reordered.begin() + 3, reordered.begin() + 4, reordered.end() - 1);
    EXPECT_EQ(services.calls, reordered);
}

// An inactive root suppresses the background, but the slot names are still drawn as long as the
// scene component is there. Without that component nothing is recorded.
TEST_F(DrawingTest, InactiveOrHiddenRootStillDrawsSlotNames) {
    EE()->FRemove<EActive>(root);
    Frame();
    DrawEntity(int(root));
    EXPECT_EQ(services.calls, std::vector<std::string>{"saveGameNames"});
    services.calls.clear();
    EE()->FRemove<TGScene*>(root);
    DrawEntity(int(root));
    EXPECT_TRUE(services.calls.empty());
}

// The character's tint has red in its low byte and the recorded colour has it in the high byte, so
// 0x123456 is drawn as 563412. A tint of -1 means none and falls back to the scene's tint, which
// is drawn unswapped as 123456.
TEST_F(DrawingTest, LightmapTintKeepsRedInTheLowByte) {
    struct Case {
        int tint;
        int table;
        const char* colour;
    };
    FakeThing hero{"hero"};
    for (Case c :
         {Case{0x00FF00, eCharacters, "00FF00"}, Case{0x0000FF, eCharacters, "FF0000"},
          Case{0x123456, eCharacters, "563412"}, Case{-1, eCharacters, "123456"}, Case{0x0000FF, eObjects, "123456"}}) {
        SCOPED_TRACE(c.tint);
        TBrnObjRef object = game.CreateObject(c.table, TBrnObjRef(), -1, false);
        // The tint is also set on the plain object, so that case shows that the table, not the
        // value, decides whether it is used.
        object.GetObjectPointer()->SetValue(TTCharacter::CharacterTint, c.tint, eSendNever);
        const uint32_t e = Drawn(int(root), 1, 0);
        EE()->FAdd<TBrennacObject*>(e, object.GetObjectPointer());
        EE()->FAdd<RLightmapAffected>(e);
        EE()->FAdd<EWalkPosition>(e, wxPoint(4, 5));
        if (c.table == eCharacters)
            EE()->FAdd<TGCharacter*>(e, As<TGCharacter>(&hero));
        FakeAnimation anim{"a"};
        EE()->FAdd<RAnimation>(e, As<TGAnimation>(&anim));
        // Keeps the background out of the calls. From the second case on it is already gone, and
        // removing it again does nothing.
        EE()->FRemove<ERenderable>(root);
        Frame();
        DrawEntity(int(root));
        ASSERT_FALSE(services.calls.empty());
        // The slot names are always the last call here, so the animation is the one before them.
        const std::string& drawn = services.calls[services.calls.size() - 2];
        EXPECT_NE(drawn.find(std::string("c=") + c.colour), std::string::npos) << drawn;
        // The animation and object belong to this pass of the loop, so the entity must go before
        // they do; it also leaves the root childless for the next case.
        EE()->DestroyEntity(e);
    }
    // Both paths read one order: the colour component gets the same channels.
    float r, g, b;
    CharacterTintToColour(0x0000FF, r, g, b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_EQ(CharacterTintToDrawColour(0x0000FF), 0xFF0000u);
}

// Each Render runs between "trap{" and "}trap". An entity without a known owner still opens and
// closes the trap but renders nothing, and the destroyed b leaves no trace at all.
TEST_F(DrawingTest, RenderRunsTrappedAndByOwnerKind) {
    FakeThing object{"o"}, button{"b"}, panel{"i"};
    const uint32_t o = Drawn(int(root), 1, 0), b = Drawn(int(root), 2, 0), i = Drawn(int(root), 3, 0),
                   none = Drawn(int(root), 4, 0);
    EE()->FAdd<TObject*>(o, As<TObject>(&object));
    EE()->FAdd<TButton*>(b, As<TButton>(&button));
    EE()->FAdd<TGInterface*>(i, As<TGInterface>(&panel));
    for (uint32_t e : {o, b, i, none})
        EE()->FAdd<RObjBehRender>(e);
    // A Render that destroys a later sibling: it is skipped, nothing breaks.
    object.onRender = [&] { EE()->DestroyEntity(b); };
    EE()->FRemove<ERenderable>(root);
    Frame();
    DrawEntity(int(root));
    const std::vector<std::string> expected = {"trap{",
                                               "render:object:o trapped",
                                               "}trap",
                                               "trap{",
                                               "render:interface:i trapped",
                                               "}trap",
                                               "trap{",
                                               "}trap",
                                               "saveGameNames"};
    EXPECT_EQ(services.calls, expected);
}

// Swaps the global Lua state for a fresh one, so the counter starts unset in every test.
class MovieDrawingTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        saved = L;
        L = luaL_newstate();
        EE()->FRemove<ERenderable>(root);
    }
    void TearDown() override {
        // The base teardown empties the entity store while L still points to an open state; only
        // then is the state closed and the saved one restored.
        DrawingTest::TearDown();
        lua_close(L);
        L = saved;
    }
    int LuaCounter() {
        // Running the chunk leaves the counting function on the stack; luaL_ref pops it and
        // returns its registry reference, the form in which a movie holds its callback.
        luaL_dostring(L, "return function() ended = (ended or 0) + 1 end");
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    int Ended() {
        lua_getglobal(L, "ended");
        // Before the first callback the global is nil, which reads as 0. The pop keeps the stack
        // balanced.
        const int n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }
    lua_State* saved = nullptr;
};

TEST_F(MovieDrawingTest, EndCallbacksRunOnceAfterTheDrawingLoop) {
    FakeMovie movie{"mv"};
    FakeThing callback{"cb"};
    movie.scriptCallback = &callback;
    movie.luaRef = LuaCounter();
    const uint32_t e = Drawn(int(root), 1, 0);
    EE()->FAdd<RMovie>(e, As<TMovie>(&movie), 10.0f, 5.0f, 2.0f);
    // The entity's scale of 0.5 applies to the movie's position as well: 10 and 5 are drawn at 5
    // and 2.5.
    EE()->FAssignOrReplace<RTransforms>(e, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, wxPoint(0, 0));
    FakeAnimation after{"after"};
    const uint32_t later = Drawn(int(root), 2, 0);
    EE()->FAdd<RAnimation>(later, As<TGAnimation>(&after));
    // Starts at -1 so that the 0 expected later also proves that the script callback ran.
    int luaRunsSeenByScript = -1;
    callback.onRender = [&] { luaRunsSeenByScript = Ended(); };

    Frame();
    // A movie still playing is drawn and left alone. Only the second draw, with ended set,
    // triggers the callbacks and the deletion.
    DrawEntity(int(root));
    EXPECT_FALSE(movie.deleted);
    movie.ended = true;
    services.calls.clear();
    DrawEntity(int(root));
    const std::vector<std::string> expected = {
        "movie:mv 5,2.5 100x50", "anim:after a=1 c=7F7F7F d=0 x=0", "saveGameNames", "script:cb", "release:cb",
        "movieDelete:mv"};
    EXPECT_EQ(services.calls, expected);
    EXPECT_EQ(luaRunsSeenByScript, 0);  // the typed-script callback first, then Lua
    EXPECT_EQ(Ended(), 1);
    EXPECT_TRUE(movie.deleted);
    EXPECT_FALSE(EE()->Has<RMovie>(e));
    // The component went with the movie, so a third draw finds nothing to end and the count stays
    // at 1.
    DrawEntity(int(root));
    EXPECT_EQ(Ended(), 1);
}

TEST_F(MovieDrawingTest, CallbackThatReplacesTheMovieIsRespected) {
    FakeMovie first{"first"}, second{"second"};
    FakeThing callback{"cb"};
    first.scriptCallback = &callback;
    first.ended = true;
    const uint32_t e = Drawn(int(root), 1, 0);
    EE()->FAdd<RMovie>(e, As<TMovie>(&first), 0.0f, 0.0f, 1.0f);
    // The callback swaps the component while the first movie is being finished. Cleanup must
    // therefore delete the movie that ended but keep the component, which by then holds the second
    // one.
    callback.onRender = [&] {
        EE()->FRemove<RMovie>(e);
        EE()->FAdd<RMovie>(e, As<TMovie>(&second), 0.0f, 0.0f, 1.0f);
    };
    Frame();
    DrawEntity(int(root));
    EXPECT_TRUE(first.deleted);
    EXPECT_FALSE(second.deleted);
    ASSERT_TRUE(EE()->Has<RMovie>(e));
    EXPECT_EQ(EE()->FGet<RMovie>(e)->movie, As<TMovie>(&second));
}

// Snoops ignore the root's brightness: the colour is FFFFFF rather than 7F7F7F, with only the
// component's alpha applied. An inactive one is skipped.
TEST_F(DrawingTest, SnoopsDrawWhiteAtTheirPosition) {
    FakeAnimation glow{"glow"}, off{"off"};
    const uint32_t e = Drawn(int(root), 1, 3);
    EE()->FAdd<RSnoop>(e, 0.25f, wxPoint(7, 8), As<TGAnimation>(&glow));
    const uint32_t f = Drawn(int(root), 1, 3);
    EE()->FAdd<RSnoop>(f, 0.25f, wxPoint(7, 8), As<TGAnimation>(&off));
    EE()->FRemove<EActive>(f);
    Frame();
    DrawSnoops();
    EXPECT_EQ(services.calls, std::vector<std::string>{"anim:glow a=0.25 c=FFFFFF d=-1 x=3"});
    EXPECT_EQ(glow.position, wxPoint(7, 8));
}

}  // namespace

namespace {

TEST_F(DrawingTest, CallbacksRaisedWhileDrawingRunAfterTheLoop) {
    FakeThing object{"o"};
    FakeAnimation later{"later"};
    const uint32_t o = Drawn(int(root), 1, 0);
    EE()->FAdd<TObject*>(o, As<TObject>(&object));
    EE()->FAdd<RObjBehRender>(o);
    const uint32_t next = Drawn(int(root), 2, 0);
    EE()->FAdd<RAnimation>(next, As<TGAnimation>(&later));
    EE()->FRemove<ERenderable>(root);
    // An animation that ends while it is drawn tells its owner, which removes
    // the component; here the behaviour raises that through the queue.
    object.onRender = [&] {
        // The queued callback runs after the outer one has returned, but still inside DrawEntity.
        // Its references reach the test's own variables, which are alive until then.
        RunAfterDrawing([&] {
            services.calls.push_back("stopped");
            EE()->FRemove<RAnimation>(next);
        });
    };
    Frame();
    DrawEntity(int(root));
    const std::vector<std::string> expected = {
        "trap{", "render:object:o trapped", "}trap", "anim:later a=1 c=7F7F7F d=0 x=0", "saveGameNames", "stopped"};
    // The animation of the later sibling is still drawn, because its removal waits until the loop
    // and the slot names are done.
    EXPECT_EQ(services.calls, expected);
    EXPECT_FALSE(EE()->Has<RAnimation>(next));
    // Outside drawing a callback runs at once.
    bool ran = false;
    RunAfterDrawing([&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace
