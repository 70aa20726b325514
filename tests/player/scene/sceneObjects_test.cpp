// Scene objects built from their components: the settings reader's values,
// construction cases, particles through Lua, objects that remove themselves
// during their own calls, and stale registrations.
#include <lua.hpp>

#include <cmath>
#include <limits>

#include "player/control/control_fixture.h"
#include "data/schema/brennacgame.h"
#include "data/schema/animation.h"
#include "data/schema/condition.h"
#include "data/schema/scene.h"
#include "data/schema/script.h"
#include "media/particleSystem.h"
#include "player/components/components.h"
#include "player/object/object.h"
#include "player/object/objectComponents.h"
#include "player/scene/sceneEvth.h"
#include "player/scene/sceneGame.h"
#include "script/brnLua.h"
#include "graphics/shaders/shaderloader.h"
#include "media/video.h"
#include "player/animation/animationGame.h"
#include "player/object/objectRuntime.h"
#include "testutil/capturedlog.h"
#include "testutil/recordingbackend.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/zbStruct.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbDefs.h"
#include "zorbel/zbTypes.h"
#include "player/components/componentServices.h"

using namespace controltest;

namespace {

// ---- the settings reader

class ComponentSettings : public ::testing::Test {
protected:
    // Builds a component in the fixture's game with its kind, settings text and a number of links
    // to fresh, empty components. The values are written without notification, so a test sees just
    // what TComponentSettings reads from them later.
    TBrnObjRef Component(const std::string& settings, int kind = 0, int links = 0) {
        TBrnObjRef c = game.CreateObject(eComponents, TBrnObjRef(), -1, false);
        c.GetObjectPointer()->SetValue(TTComponent::ComponentType, kind, eSendNever);
        c.GetObjectPointer()->SetValue(TTComponent::ComponentData, settings.c_str(), eSendNever);
        TBList list;
        // The linked objects carry no data of their own. A link test needs them only as distinct
        // pointers to compare, so Component(c.settings, 1, 2) gives valid indices 0 and 1 and
        // nothing else.
        for (int i = 0; i < links; ++i)
            list.push_back(game.CreateObject(eComponents, TBrnObjRef(), -1, false), false);
        c.SetValue(TTComponent::ComponentLinks, list, false);
        return c;
    }
    // googletest constructs a new fixture for each test, so objects made by one test are not seen
    // by the next.
    TBrennacGame game;
};

// Each row reads the same five keys with fallbacks, so a value that is refused shows up as its
// fallback: 7, 0.5, true, the point 0,0 or an empty string. The fallbacks 7 and 0.5 differ from
// the values in the rows, which is what tells a refused number from one that was read.
TEST_F(ComponentSettings, ValuesOfTheWrongTypeOrOutOfRangeReadAsAbsent) {
    struct Case {
        const char* settings;
        bool parses;
        int integer;       // "i", absent 7
        float number;      // "n", absent 0.5
        bool flag;         // "b", absent true
        int x, y;          // "p"
        const char* text;  // "s"
    } cases[] = {
        {"{'i':3,'n':2.5,'b':false,'p':{'x':1.9,'y':-2.9},'s':'ab'}", true, 3, 2.5f, false, 1, -2, "ab"},
        {"{\"i\":-4,\"n\":-1,\"b\":true,\"s\":\"it's\"}", true, -4, -1.0f, true, 0, 0, "it's"},  // apostrophe kept
        {"{'i':'3','n':'2','b':1,'p':5,'s':4}", true, 7, 0.5f, true, 0, 0, ""},                  // wrong types
        {"{'i':2147483648,'n':1e300,'p':{'x':1e300}}", true, 7, 0.5f, true, 0, 0, ""},           // beyond int/float
        {"{'i':1.5}", true, 7, 0.5f, true, 0, 0, ""},                                            // a fraction
        {"{'i':2147483647}", true, 2147483647, 0.5f, true, 0, 0, ""},
        {"{'i':", false, 0, 0, false, 0, 0, ""},
        {"[1,2]", false, 0, 0, false, 0, 0, ""},
        {"{'a':1,}", false, 0, 0, false, 0, 0, ""},  // strict: no trailing comma
    };
    for (const Case& c : cases) {
        TComponentSettings s;
        // Read reports whether the text parsed as an object; an array such as "[1,2]" counts as a
        // failure too. The rows that fail end here, so their remaining columns are fillers and say
        // nothing about the getters after a failed Read.
        ASSERT_EQ(s.Read(Component(c.settings)), c.parses) << c.settings;
        if (!c.parses)
            continue;
        EXPECT_EQ(s.Integer("i", 7), c.integer) << c.settings;
        // A whole number is accepted where a float is wanted, so 'n':-1 gives -1.0. The reverse
        // does not hold: 'i':1.5 is not rounded but falls back to 7.
        EXPECT_FLOAT_EQ(s.Number("n", 0.5f), c.number) << c.settings;
        EXPECT_EQ(s.Bool("b", true), c.flag) << c.settings;
        // Coordinates lose their fraction toward zero: 1.9 becomes 1 and -2.9 becomes -2, not -3.
        // A missing point, a plain number in its place or a coordinate beyond int gives 0.
        EXPECT_EQ(s.Point("p").x, c.x) << c.settings;
        EXPECT_EQ(s.Point("p").y, c.y) << c.settings;
        EXPECT_EQ(s.String("s"), c.text) << c.settings;
    }
}

// Each component here has two links, so 0 and 1 are accepted while 2 and -1 are refused. A missing
// key and a key of the wrong type both mean index 0, and neither counts as an error.
TEST_F(ComponentSettings, LinkIndicesOutsideTheLinksAreRefusedWithAWarning) {
    TBrnObjRef owner = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
    owner.SetValue(TTComponent::ComponentData, "", eSendNever);
    struct Case {
        const char* settings;
        bool found;
        int link;
    } cases[] = {
        {"{}", true, 0},         {"{'k':1}", true, 1},   {"{'k':2}", false, -1},
        {"{'k':-1}", false, -1}, {"{'k':'1'}", true, 0},  // not an integer: absent, the first link
    };
    for (const Case& c : cases) {
        TComponentSettings s;
        ASSERT_TRUE(s.Read(Component(c.settings, 1, 2)));
        // A new log for each row, made after Read, so that a warning from an earlier row cannot
        // satisfy the check of a later one.
        CapturedLog log;
        TBrnObjRef link;
        // The return value alone decides between the two checks below: on success the link must be
        // the very object in Links(), on refusal a warning must name the key.
        EXPECT_EQ(s.Link("k", owner, link), c.found) << c.settings;
        if (c.found)
            EXPECT_EQ(link.GetObjectPointer(), s.Links()[c.link]) << c.settings;
        else
            EXPECT_TRUE(log.Contains("\"k\" selects link")) << log.Text();
    }
}

// The sort has to be stable, because components of one kind are applied in list order and a later
// one can override an earlier one. With kinds 103, 0, 9, 0, 2, 0 the zeros at positions 1, 3 and 5
// come first in that order, then 2, 9 and 103 from positions 4, 2 and 0.
TEST_F(ComponentSettings, KindsKeepTheirListOrder) {
    TBList list;
    const int kinds[] = {103, 0, 9, 0, 2, 0};
    for (int k : kinds)
        list.push_back(Component("{}", k), false);
    // Pointers are kept from before the sort, since the three components of kind 0 have equal
    // kinds and equal settings and could not be told apart by value.
    std::vector<TBrennacObject*> before(list.begin(), list.end());
    SortComponentsByKind(list);
    const std::vector<TBrennacObject*> expected = {before[1], before[3], before[5], before[4], before[2], before[0]};
    EXPECT_EQ(std::vector<TBrennacObject*>(list.begin(), list.end()), expected);
}

// ---- construction on a shown scene

struct SceneRuntime : FakeRuntime {
    // Makes the control build a real scene instead of the fake runtime's own, so that ShowScene
    // creates entities the tests can inspect.
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
};

// Writes one component as project text. The settings go unescaped into an attribute in double
// quotes, so they must use single quotes inside. Links are always written for table 43; tests that
// need another table rewrite them afterwards. The call to controltest::links is qualified because
// the parameter hides the function.
std::string Component(int id, int kind, const std::string& data, const std::vector<int>& links = {}) {
    return "<Component id=\"" + std::to_string(id) + "\" name=\"C" + std::to_string(id) + "\" ComponentType=\"" +
           std::to_string(kind) + "\" ComponentData=\"" + data + "\">" +
           (links.empty() ? std::string() : controltest::links("ComponentLinks", links, 43)) + "</Component>";
}

class SceneObjects : public LuaControlTest {
protected:
    // The base set-up runs first and the scene runtime is installed after it, so that scenes shown
    // later come from NewScene above.
    void SetUp() override {
        LuaControlTest::SetUp();
        sceneRuntime.Install();
    }
    // One scene with the objects (each "<Object .../>" text) and components.
    bool Show(const std::string& objects, const std::vector<int>& objectIds, const std::string& components,
              const std::string& extra = "") {
        // Writes a project whose hero starts in scene 0, loads it and shows that scene. Returns
        // false when loading fails or when the shown scene is not a TGScene, so callers wrap it in
        // ASSERT_TRUE before they touch Scene(). Text in "extra" is appended as further tables.
        Project p = HeroProject();
        p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
                   "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
                   links("SceneObjects", objectIds, 6, true) + "</Scene></Scenes>\n<Objects tableId=\"6\">" + objects +
                   "</Objects>\n<Components tableId=\"43\">" + components + "</Components>\n" + extra;
        if (!LoadWithLua(p))
            return false;
        // Has to come after the Lua state was loaded and before the scene is shown, because
        // objects make their particle systems while the scene is being built.
        InstallParticleSystems();
        control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
        return Scene() != nullptr;
    }
    // Null when no scene is shown or when it is of another type.
    TGScene* Scene() { return dynamic_cast<TGScene*>(control->GetScene()); }
    // GetObject answers -1 for an object the scene does not hold, and the cast would turn that
    // into a huge entity number. Use it only for objects known to be on the scene.
    uint32_t EntityOf(int id) { return static_cast<uint32_t>(Scene()->GetObject(Object(eObjects, id))); }
    SceneRuntime sceneRuntime;
};

// Writes one object as project text. The order equals the id, so objects stack in the order of
// their ids, and the component links keep the order of the given list.
std::string ObjectWith(int id, const std::vector<int>& components, const std::string& attributes = "") {
    return "<Object id=\"" + std::to_string(id) + "\" order=\"" + std::to_string(id) + "\" name=\"O" +
           std::to_string(id) + "\" " + attributes + ">" +
           (components.empty() ? std::string() : links("ObjectComponents", components, 43)) + "</Object>";
}

// Shows three objects twice: once from the project, then again after their fields were given
// values outside the normal range. The first object covers component order and the other two cover
// visibility and scroll factors.
TEST_F(SceneObjects, ConstructionCases) {
    // Kinds in list order 9 (a movie without file), 0, 0: both transforms run
    // first, in list order, before the movie ends the reading.
    const std::string components = Component(0, 9, "{'m':''}") + Component(1, 0, "{'pos':{'x':10,'y':0},'sc':2}") +
                                   Component(2, 0, "{'pos':{'x':20,'y':5}}");
    ASSERT_TRUE(Show(ObjectWith(0, {0, 1, 2}) + ObjectWith(1, {}) + ObjectWith(2, {}), {0, 1, 2}, components));
    // Values the project cannot hold come from savegames: set, then shown anew.
    const int visibility[] = {150, -5, 100};
    // Percentages: 100 means that the object moves with the scene and needs no scroll component,
    // 50 means half the speed.
    const int scrollX[] = {100, 100, 50};
    // The writes send no notification, so the entities already on the scene keep their old state.
    // Only the second ShowScene below, which builds the objects anew, makes the values count.
    for (int i = 0; i < 3; ++i) {
        Object(eObjects, i).SetValue(TTObject::ObjectVisibility, visibility[i], eSendNever);
        Object(eObjects, i).SetValue(TTObject::ObjectDestVisibility, visibility[i], eSendNever);
        Object(eObjects, i).SetValue(TTObject::ObjectScrollFactorX, scrollX[i], eSendNever);
        Object(eObjects, i).SetValue(TTObject::ObjectScrollFactorY, 100, eSendNever);
    }
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    TBrnObjRef first = Object(eObjects, 0);
    // Both transforms ran and the later one won: 10,0 was replaced by 20,5. The second gives no
    // scale, so the 2 from the first must survive.
    EXPECT_EQ(first.GetPoint(TTObject::ObjectOffset), wxPoint(20, 5));
    EXPECT_FLOAT_EQ(first.GetFloat(TTObject::ObjectScaleX), 2.0f);  // the scale reached both fields
    EXPECT_FLOAT_EQ(first.GetFloat(TTObject::ObjectScaleY), 2.0f);
    struct Case {
        int object;
        float alpha;
        bool scroll;
    } cases[] = {{0, 1.0f, false}, {1, 0.0f, false}, {2, 1.0f, true}};
    for (const Case& c : cases) {
        const uint32_t e = EntityOf(c.object);
        // Visibility is limited to 0..100 before it becomes an alpha: 150 gives 1.0, -5 gives 0.0
        // and 100 gives 1.0.
        EXPECT_FLOAT_EQ(EE()->FGet<RColor>(e)->alpha, c.alpha) << c.object;
        // The scroll component exists only where a factor differs from 100, which here is object 2
        // with its 50.
        EXPECT_EQ(EE()->Has<RScrollFactor>(e), c.scroll) << c.object;
    }
    // The field holds a percentage and the component a fraction: 50 becomes 0.5.
    EXPECT_FLOAT_EQ(EE()->FGet<RScrollFactor>(EntityOf(2))->factorX, 0.5f);
    // No movie was made, no shader, no behaviour.
    EXPECT_FALSE(EE()->Has<RMovie>(EntityOf(0)));
    EXPECT_FALSE(EE()->Has<TShader*>(EntityOf(0)));
    EXPECT_FALSE(EE()->Has<TObjectBehaviour>(EntityOf(0)));
}

// A Lua table as text. It has no quotes in it, so it can stand inside an XML attribute as it is.
constexpr const char* kParticles = "{creationRate = 1, maximum = 4}";

// A particle container's settings are run as Lua and may yield anything. Whatever is not a
// particle system has to be refused, without replacing a system the object already has and without
// leaving values on the Lua stack.
TEST_F(SceneObjects, ParticlesComeOnlyFromParticleSystems) {
    // Five containers: 0 makes a system, 1 yields a Lua file handle, 2 a plain table, 3 has no
    // settings and 4 raises an error. The texts of 1 and 2 close one parenthesis and open another,
    // so that the surrounding expression yields their value instead of a system.
    const std::string extra = std::string("<ParticleContainers tableId=\"23\">") +
                              "<ParticleContainer id=\"0\" name=\"Good\" ParticleContainerSettings=\"" + kParticles +
                              "\"/><ParticleContainer id=\"1\" name=\"File\" "
                              "ParticleContainerSettings=\"nil) and io.stdout or (nil\"/>"
                              "<ParticleContainer id=\"2\" name=\"Table\" ParticleContainerSettings=\"nil) and {} or "
                              "(nil\"/><ParticleContainer id=\"3\" name=\"Empty\"/>"
                              "<ParticleContainer id=\"4\" name=\"Fails\" ParticleContainerSettings=\"error('x')\"/>"
                              "</ParticleContainers>\n";
    const std::string components = Component(0, 2, "{'pt':0}", {10}) + Component(1, 2, "{'pt':0}", {11}) +
                                   Component(2, 2, "{'pt':0}", {12}) + Component(3, 2, "{'pt':0}", {13}) +
                                   Component(4, 2, "{'pt':0}", {14}) + Component(5, 2, "{'pt':3}", {10});
    // Links of components point at particle systems (table 23) here.
    std::string fixed = components;
    // Component() wrote the links as ids 10 to 14 of table 43; they become ids 0 to 4 of table 23,
    // for example 12 becomes 2. The inner loop ends because the replacement names another table
    // and so cannot match the search text again.
    for (int i = 10; i <= 14; ++i) {
        const std::string from = "id=\"" + std::to_string(i) + "\" tableId=\"43\"";
        const std::string to = "id=\"" + std::to_string(i - 10) + "\" tableId=\"23\"";
        for (size_t at = fixed.find(from); at != std::string::npos; at = fixed.find(from))
            fixed.replace(at, from.size(), to);
    }
    // Before the project is loaded there may be no Lua state yet. The height is then taken as 0,
    // which is that of a new state.
    const int top = L ? lua_gettop(L) : 0;
    CapturedLog log;
    // Object 0 has a good system, then each bad one and an index past the
    // links: the good system stays.
    ASSERT_TRUE(
        Show(ObjectWith(0, {0, 1, 2, 3, 4, 5}) + ObjectWith(1, {1}) + ObjectWith(2, {2}), {0, 1, 2}, fixed, extra));
    // Neither the refused values nor the message of the failed script may stay on the stack.
    EXPECT_EQ(lua_gettop(L), top);
    const RParticles* p = EE()->FGet<RParticles>(EntityOf(0));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->container, nullptr);
    // A particle system makes its object drawable, although the object has no sprite or animation.
    EXPECT_TRUE(EE()->Has<ERenderable>(EntityOf(0)));
    // Objects 1 and 2 each have one bad container and no good one, so here a refusal must leave no
    // particle component at all.
    EXPECT_FALSE(EE()->Has<RParticles>(EntityOf(1)));  // a foreign userdata is not taken
    EXPECT_FALSE(EE()->Has<RParticles>(EntityOf(2)));
    EXPECT_TRUE(log.Contains("make no particle system")) << log.Text();
    // Component 5 asks for index 3 while it has a single link; the message gives both numbers.
    EXPECT_TRUE(log.Contains("\"pt\" selects link 3 of 1")) << log.Text();
    // The file handle still works: it was left to Lua.
    ASSERT_TRUE(LuaDoString("assert(io.type(io.stdout) == 'file')"));
}

// A behaviour made of native slots: Update removes its object from the
// scene, OnDestroy counts.
int g_destroyed = 0;
// Globals, because the native slots receive just the behaviour's own pointer. The test sets both
// before it sends the event and empties them at its end, so that no reference stays behind after
// it.
TBrnObjRef g_scene;
TBrnObjRef g_removed;
// Runs as the behaviour's Update. The link is removed with notification, so the scene drops the
// object while a call on that object is still on the stack.
void removeSelf(void*, float) { g_scene.RemoveLink(TTScene::SceneObjects, g_removed.GetId(), true); }
void countDestroy(void*) { ++g_destroyed; }

// Makes a script object without any script class: a Struct whose table leads to the plain
// functions above. The slots not set here stay null.
Struct* FakeBehaviour() {
    // The locator marks the table as one of native functions and says how many slots it has. It is
    // static, as is the table, because objects keep pointing at them after this function has
    // returned.
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = zbslot::ObjectSlots;
        return l;
    }();
    static NativeTable<zbslot::ObjectSlots> table = [] {
        NativeTable<zbslot::ObjectSlots> t{&locator, {}};
        for (void*& s : t.slots)
            s = nullptr;
        t.slots[0] = reinterpret_cast<void*>(+[](void*) {});
        // Slot 1 gives the memory back with zbFreeObject, the counterpart of the zbAllocObject
        // call below.
        t.slots[1] = reinterpret_cast<void*>(+[](void* self) { zbFreeObject(self); });
        t.slots[zbslot::ObjectUpdate] = reinterpret_cast<void*>(&removeSelf);
        t.slots[zbslot::ObjectOnDestroy] = reinterpret_cast<void*>(&countDestroy);
        return t;
    }();
    auto* s = static_cast<Struct*>(zbAllocObject(sizeof(Struct)));
    s->vtable = table.Table();
    // One reference, which passes to whoever takes the object; the test hands it to the behaviours
    // list and does not release it itself.
    s->count = 1;
    return s;
}

// The object's own Update takes it off the scene. The scene has to forget it at once, but the
// entity and its behaviours must stay until the call has returned, or the running code would use
// freed memory.
TEST_F(SceneObjects, AnObjectRemovedDuringItsOwnCallGoesAfterIt) {
    ASSERT_TRUE(Show(ObjectWith(0, {}) + ObjectWith(1, {}), {0, 1}, ""));
    g_destroyed = 0;
    g_scene = Object(eScenes, 0);
    g_removed = Object(eObjects, 0);
    const uint32_t e = EntityOf(0);
    TObject* object = TObject::OfEntity(static_cast<int>(e));
    ASSERT_NE(object, nullptr);
    object->behaviours.push_back(FakeBehaviour());
    // Through the hub, as the frame sends it.
    EE()->SendEvent<::Update>(e, 0.02f);
    // The scene answers -1 for an object it no longer holds, and the other object is still there.
    EXPECT_EQ(Scene()->GetObject(g_removed), -1);
    EXPECT_EQ(Scene()->GetObjects().size(), 1u);
    EXPECT_FALSE(EE()->IsAlive(e));  // deleted once the call returned
    // OnDestroy ran exactly once, although the removal began inside Update and was finished after
    // it.
    EXPECT_EQ(g_destroyed, 1);
    g_scene = TBrnObjRef();
    g_removed = TBrnObjRef();
}

// A shown object registers handlers on its sprite and its value. On clearing, these must come off
// the objects they were put on, not off those the links name by then.
TEST_F(SceneObjects, RegistrationsAreUndoneOnTheObjectsRegisteredOn) {
    const std::string extra = "<Sprites tableId=\"13\"><Sprite id=\"0\" name=\"A\"/><Sprite id=\"1\" name=\"B\"/>"
                              "</Sprites>\n<Values tableId=\"20\"><Value id=\"0\" name=\"V\"/><Value id=\"1\" "
                              "name=\"W\"/></Values>\n";
    ASSERT_TRUE(Show("<Object id=\"0\" order=\"0\" name=\"O\">" + link("ObjectSprite", 0, 13) +
                         link("ObjectValue", 0, 20) + "</Object>",
                     {0}, "", extra));
    TBrnObjRef object = Object(eObjects, 0);
    TBrnObjRef oldSprite = Object(13, 0);
    TBrnObjRef oldValue = Object(20, 0);
    // One handler each once the scene is shown. Without this check the zeros after Clear would
    // prove nothing.
    ASSERT_EQ(oldSprite.GetObjectPointer()->GetEventHandlerCount(), 1u);
    ASSERT_EQ(oldValue.GetObjectPointer()->GetEventHandlerCount(), 1u);
    // Links rewritten without notification: the handler must still leave
    // the objects it was put on.
    object.SetLink(170, Object(13, 1), false);
    object.SetLink(846, Object(20, 1), false);
    // By now the links lead to sprite 1 and value 1. Code that followed them to unregister would
    // leave its handlers on sprite 0 and value 0.
    Scene()->Clear();
    EXPECT_EQ(oldSprite.GetObjectPointer()->GetEventHandlerCount(), 0u);
    EXPECT_EQ(oldValue.GetObjectPointer()->GetEventHandlerCount(), 0u);
    EXPECT_EQ(object.GetObjectPointer()->GetEventHandlerCount(), 0u);
    // A write now reaches no freed handler (AddressSanitizer).
    oldSprite.SetValue(TTSprite::SpriteSprite, TSprite(), eSendAlways);
    oldValue.SetValue(TTValue::ValueInt, 5, eSendAlways);
}

// A shader container: both stages of one API, the pixel stage with the
// float uniforms "time", "color", "glow", and a float vector "tint".
std::string ShaderText(const std::string& api) {
    ShaderInfo ps;
    for (auto [name, type] : {std::pair<const char*, UniformType>{"time", eUniformFloat},
                              {"color", eUniformFloat},
                              {"glow", eUniformFloat},
                              {"tint", eUniformFloat4}}) {
        ShaderInfo::Uniform u;
        u.name = name;
        u.type = type;
        // The offset is taken before the uniform is added, so it counts the ones already there:
        // "time" lies at 0, "color" at 4 and "glow" at 8.
        u.offset = static_cast<int>(ps.uniforms.size()) * 4;
        ps.uniforms.push_back(u);
    }
    ps.blockSize = 16;
    // The container is the magic, then one section for each stage, and the whole is encoded as
    // base64 so that it fits into an attribute. The stage bodies are single letters, as the
    // recording backend gets them and no GPU does.
    std::string c(kShaderMagic);
    AppendShaderSection(c, api, "vs", FormatShaderHeader(ShaderInfo(), false, false), "v");
    AppendShaderSection(c, api, "ps", FormatShaderHeader(ps, true, true), "p");
    return EncodeBase64Shader(c);
}

// Covers the whole way of a shader: choosing the component, compiling, setting values from the
// settings, and what an object keeps when its container has no usable stages.
TEST_F(SceneObjects, ShadersComeFromTheFirstComponentThatNamesOne) {
    brntest::RecordingBackend backend;
    TGraphicsSubSystem* old = g_subSys;
    // Shaders are made through this global, so the recording backend must be in place before the
    // scene is shown.
    g_subSys = &backend;
    const std::string extra = "<Shaders tableId=\"36\"><Shader id=\"0\" name=\"Glow\" ShaderCompiled=\"" +
                              ShaderText("glsl") + "\"/><Shader id=\"1\" name=\"Other\" ShaderCompiled=\"" +
                              ShaderText("hlsl4") +
                              "\"/><Shader id=\"2\" name=\"Broken\" ShaderCompiled=\"QZCBINxx\"/>"
                              "</Shaders>\n";
    // Object 0: an index past the links, then the first real shader (with
    // "U"), then a second one. Object 1: a container without usable stages.
    std::string components = Component(0, 7, "{'sh':5}", {10, 11}) +
                             Component(1, 7, "{'sh':0,'U':{'glow':0.25,'color':9,'tint':3,'time':7}}", {10}) +
                             Component(2, 7, "{'sh':0}", {11}) + Component(3, 7, "{}", {12}) +
                             Component(4, 7, "{}", {11});
    // Turns the links into shaders of table 36 in the same way as the particle test does: 10, 11
    // and 12 become 0, 1 and 2.
    for (int i = 10; i <= 12; ++i) {
        const std::string from = "id=\"" + std::to_string(i) + "\" tableId=\"43\"";
        const std::string to = "id=\"" + std::to_string(i - 10) + "\" tableId=\"36\"";
        for (size_t at = components.find(from); at != std::string::npos; at = components.find(from))
            components.replace(at, from.size(), to);
    }
    CapturedLog log;
    ASSERT_TRUE(Show(ObjectWith(0, {0, 1, 2}) + ObjectWith(1, {3}) + ObjectWith(2, {4}), {0, 1, 2}, components, extra));
    TObject* glowing = TObject::OfEntity(static_cast<int>(EntityOf(0)));
    ASSERT_NE(glowing, nullptr);
    ASSERT_NE(glowing->shader, nullptr);
    // The entity's component is itself a pointer, hence the double pointer. It must be the same
    // shader that the object holds, not a second one.
    TShader** attached = EE()->FGet<TShader*>(EntityOf(0));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(*attached, glowing->shader);
    // Object 0 compiles once although two of its components name a shader, and the container
    // without usable stages is still passed to the compiler.
    EXPECT_EQ(backend.Calls("Shader.CompileFromMemory").size(), 3u);  // once for each object
    // Stages of "hlsl4" are taken as well, without a message for the probe.
    EXPECT_TRUE(EE()->Has<TShader*>(EntityOf(2)));
    EXPECT_EQ(log.Text().find("doesnt contain hlsl4"), std::string::npos) << log.Text();
    // Only "glow" is set from the settings; "time" is left to the callback.
    const std::vector<std::string> floats = backend.Calls("Shader.SetFloat ");
    // The settings of object 0 name four uniforms but one call arrives. "color" and "time" are
    // floats too and are still not taken from the settings, and "tint" is a vector, so no single
    // float is set for it.
    ASSERT_EQ(floats.size(), 1u);  // object 2 gives no values
    EXPECT_EQ(floats[0].rfind("Shader.SetFloat", 0), 0u);
    EXPECT_NE(floats[0].find("glow 0.25"), std::string::npos) << floats[0];
    ASSERT_TRUE(glowing->shader->boundCallback);
    // Called by hand here, with nothing being drawn. It adds one float call, the one for "time",
    // which makes two.
    glowing->shader->boundCallback();
    ASSERT_EQ(backend.Calls("Shader.SetFloat ").size(), 2u);
    EXPECT_NE(backend.Calls("Shader.SetFloat ")[1].find(" time "), std::string::npos);
    // No stages: the object keeps its shader but does not draw with it.
    TObject* broken = TObject::OfEntity(static_cast<int>(EntityOf(1)));
    ASSERT_NE(broken, nullptr);
    // The two places differ on purpose: the object's pointer is set even when compiling gave
    // nothing, while the entity gets its component only for a usable shader. Whether an object
    // draws with a shader is therefore read from the entity.
    EXPECT_NE(broken->shader, nullptr);
    EXPECT_FALSE(EE()->Has<TShader*>(EntityOf(1)));
    // The scene is left and the control deleted while the recording backend is still installed,
    // since freeing the shaders may call it. Only then does the old subsystem return. The control
    // is set to null so that it is not deleted a second time.
    control->GetSceneControl().ShowScene(TBrnObjRef(), false, false);
    delete control;
    control = nullptr;
    g_subSys = old;
}

// Calls the functions behind the script's scene and object properties directly and checks what
// they answer when there is nothing to give, and who owns what they return.
TEST_F(SceneObjects, NativesSeeOnlyTheShownSceneAndLiveMovies) {
    ASSERT_TRUE(Show(ObjectWith(0, {}) + ObjectWith(1, {}) +
                         "<Object id=\"2\" order=\"2\" name=\"O2\"><ObjectPolygon><Point x=\"0\" y=\"0\"/>"
                         "<Point x=\"10\" y=\"0\"/><Point x=\"10\" y=\"10\"/></ObjectPolygon></Object>",
                     {0, 1, 2}, ""));
    // ActiveObjects: active children of the scene with an interaction area.
    BrnLinks* active = SceneGetActiveObjects(nullptr);
    ASSERT_NE(active, nullptr);
    // Objects 0 and 1 are on the scene but have no polygon, so object 2 is the only one in the
    // list.
    ASSERT_EQ(active->list.size(), 1u);
    EXPECT_EQ(active->list[0], Object(eObjects, 2).GetObjectPointer());
    // The list is put together for the caller and is not the value of a link field, so it carries
    // no field number.
    EXPECT_EQ(active->field, -1);
    // The result arrives with a reference that belongs to the caller, which has to release it.
    StructDeref(active);

    // Uncached wrappers: a cached one and its object would keep each other
    // alive past the game.
    BrnObj* wrapper = BrnObj::Construct(TBrnObjRef());
    ASSERT_NE(wrapper, nullptr);
    // The wrapper is constructed on an empty reference and given its object afterwards, which
    // keeps it out of the cache.
    wrapper->obj = Object(eObjects, 0);
    EXPECT_EQ(ObjectGetMovie(wrapper), nullptr);  // no movie
    const uint32_t e = EntityOf(0);
    // The component takes over the movie made here: the test removes the component and never
    // deletes the movie itself.
    EE()->FAdd<RMovie>(e, RMovie{new TMovie(), 0, 0, 1});
    zb_Movie* movie = ObjectGetMovie(wrapper);
    ASSERT_NE(movie, nullptr);
    // The script's object merely points at the movie. If it owned it, the movie would be freed by
    // both the component and the script.
    EXPECT_FALSE(movie->owning);
    EXPECT_EQ(movie->movie, EE()->FGet<RMovie>(e)->movie);
    // The movie ends with its component: the script's pointer goes with it.
    EE()->FRemove<RMovie>(e);
    EXPECT_EQ(movie->movie, nullptr);
    EXPECT_EQ(CurrentScriptMovie(movie), nullptr);
    // It shows whatever movie its object plays now.
    EE()->FAdd<RMovie>(e, RMovie{new TMovie(), 0, 0, 1});
    // This is a second movie, made after the script object. It is found because the lookup goes
    // through the object each time instead of trusting the stored pointer.
    EXPECT_EQ(CurrentScriptMovie(movie), EE()->FGet<RMovie>(e)->movie);
    EE()->FRemove<RMovie>(e);
    EXPECT_EQ(CurrentScriptMovie(movie), nullptr);
    StructDeref(movie);
    StructDeref(wrapper);
    // An object that is not on the shown scene has no movie to start.
    BrnObj* other = BrnObj::Construct(TBrnObjRef());
    // The reference names a scene, which is no object on the shown scene, so no entity belongs to
    // it.
    other->obj = Object(eScenes, 0);
    // There is no result to check; the call has to return without touching an entity that does not
    // exist.
    ObjectStartMovie(other, nullptr, false, 1.0f, nullptr, false);
    StructDeref(other);
}

// An object's own animation becomes its current one, while others shown on it go to a list of
// extras. The entity's components have to follow both places through each start and stop.
TEST_F(SceneObjects, ObjectsFollowTheAnimationsShownOnThem) {
    const std::string extra = "<Animations tableId=\"9\"><Animation id=\"0\" name=\"Own\"/>"
                              "<Animation id=\"1\" name=\"Extra\"/></Animations>\n";
    ASSERT_TRUE(
        Show("<Object id=\"0\" order=\"0\" name=\"O\">" + link("ObjectAnimation", 0, 9) + "</Object>", {0}, "", extra));
    const uint32_t e = EntityOf(0);
    TObject* object = TObject::OfEntity(static_cast<int>(e));
    ASSERT_NE(object, nullptr);
    // Not one of the object's ObjectAnimations: activation started nothing.
    EXPECT_EQ(object->currentAnimation, nullptr);
    TBrennac* db = control->GetGame();
    TBrnObjRef own = Object(9, 0), extraData = Object(9, 1);
    // The animations live on the test's stack and are not owned by the object. The steps therefore
    // end with both stopped, so that the object holds no pointer to them when they go.
    TGAnimation ownAnimation(db->CreateActiveObject(eActiveAnimations, own), own);
    TGAnimation extraAnimation(db->CreateActiveObject(eActiveAnimations, extraData), extraData);
    TGAnimation* ownPtr = &ownAnimation;
    TGAnimation* extraPtr = &extraAnimation;
    TGAnimation* none = nullptr;
    // The steps run in order on one object, so each expects the state that the ones before it left
    // behind. "extras" counts the list without the current animation.
    struct Step {
        const char* what;
        TGAnimation* animation;
        bool set;  // SetAnimation, else AnimationStopped
        TGAnimation* current;
        size_t extras;
        bool snoop;
    } steps[] = {
        {"null", none, true, nullptr, 0, false},
        {"own", ownPtr, true, ownPtr, 0, false},
        {"extra", extraPtr, true, ownPtr, 1, false},
        {"extra again", extraPtr, true, ownPtr, 1, false},
        {"snoop stops", extraPtr, false, ownPtr, 1, true},  // only the snoop goes
        {"extra stops", extraPtr, false, ownPtr, 0, false},
        {"own stops", ownPtr, false, nullptr, 0, false},
    };
    for (const Step& step : steps) {
        // Puts a snoop with the same animation in place just before the stop. That one event then
        // has two places to clear, and only the snoop may go; the extra needs the next stop.
        if (step.snoop)
            EE()->FAssignOrReplace<RSnoop>(e, RSnoop{1.0f, wxPoint(0, 0), step.animation});
        if (step.set)
            EE()->SendEvent<::SetAnimation>(e, step.animation);
        else
            EE()->SendEvent<::AnimationStopped>(e, step.animation);
        EXPECT_EQ(object->currentAnimation, step.current) << step.what;
        EXPECT_EQ(object->animations.size(), step.extras) << step.what;
        // The components mirror the object: RAnimation exists exactly while there is a current
        // animation, and RAnimations exactly while the list of extras is not empty. Showing the
        // same extra twice must not add a second entry.
        EXPECT_EQ(EE()->Has<RAnimation>(e), step.current != nullptr) << step.what;
        EXPECT_EQ(EE()->Has<RAnimations>(e), step.extras > 0) << step.what;
        EXPECT_FALSE(EE()->Has<RSnoop>(e)) << step.what;
    }
    // Stopping the last animation does not take the object's place among the drawable ones.
    EXPECT_TRUE(EE()->Has<ERenderable>(e));
}

// Behaviour classes whose constructors the services answer with native
// objects: "Plain" keeps the base's Render, "Painter" has its own.
int g_awakeEntity = -2;
TBrnObjRef g_awakeObject;
// Looks up its own object through the running control, as a script would. The number tells what
// happened: -2 means that Awake never ran, -3 that there was no control, -1 that the object was
// not found.
void awake(void*) { g_awakeEntity = g_pGameControl ? g_pGameControl->GetObject(g_awakeObject) : -3; }
// Empty, because only its address matters: it differs from the base's Render, which marks the
// class as one that draws.
void paint(void*) {}

// Gives the function table for one of the two classes. It starts as a copy of the base's slots, so
// what is not replaced behaves as in the base class. Refilling it on a later call writes the same
// values again.
void** BehaviourTable(bool painter) {
    static NativeTable<zbslot::ObjectSlots> tables[2];
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = zbslot::ObjectSlots;
        return l;
    }();
    NativeTable<zbslot::ObjectSlots>& t = tables[painter ? 1 : 0];
    t.locator = &locator;
    // "Plain" must keep the base's own Render pointer, since comparing that slot is what tells the
    // two classes apart.
    void** base = ZbBaseTable(ZbBase::ObjectBehaviour);
    for (int i = 0; i < zbslot::ObjectSlots; ++i)
        t.slots[i] = base[i];
    t.slots[zbslot::ObjectAwake] = reinterpret_cast<void*>(&awake);
    if (painter)
        t.slots[zbslot::ObjectRender] = reinterpret_cast<void*>(&paint);
    return t.Table();
}

// Registers itself as the component services for as long as it lives, so it has to be made before
// the scene is shown and must outlive the objects it makes.
class BehaviourServices : public EComponentServices {
public:
    BehaviourServices() { SetComponentServices(this); }
    ~BehaviourServices() override { SetComponentServices(nullptr); }
    // Stands in for running a script constructor. The constructor's identity alone picks the
    // table; the arguments are ignored. The object returned carries one reference for the caller.
    void* ConstructScriptObject(FunctionDef* ctor, unsigned long, MIR_val_t*) override {
        auto* s = static_cast<Struct*>(zbAllocObject(sizeof(Struct)));
        s->vtable = BehaviourTable(ctor == painter);
        s->count = 1;
        return s;
    }
    // Set while the classes are being registered. Until then it is null and matches no real
    // constructor.
    FunctionDef* painter = nullptr;
};

// Registers two script classes and shows two objects whose components name them. Checks how many
// behaviours each object gets, whether its entity is marked for rendering, and that Awake can
// already find the entity.
TEST_F(SceneObjects, BehavioursAwakeFindingTheirObjectAndMarkTheEntity) {
    std::vector<std::unique_ptr<ClassDef>> classes;
    BehaviourServices services;
    for (const char* name : {"Plain", "Painter"}) {
        auto* cls = new ClassDef();
        classes.emplace_back(cls);
        cls->name = TypeLookup(name);
        auto* ctor = new FunctionDef();
        ctor->params.push_back(new bpParam(TypeLookup("this"), bpType(bpObject)));
        ctor->params.push_back(new bpParam(TypeLookup("owner"), bpType(bpObject)));
        ctor->params.push_back(new bpParam(TypeLookup("entity"), bpType(bpInt)));
        // Gives the constructor a non-null code address. It is never run, because
        // ConstructScriptObject above answers without looking at it.
        ctor->generatedCode = &services;
        cls->constructors = new OverloadNode(ctor, true);
        bpBlocksClasses().put(cls->name, cls);
        if (std::string(name) == "Painter")
            services.painter = ctor;
    }
    // "Missing" names no registered class and the last component names none at all. Both are
    // skipped, so object 0 with components 0, 2 and 3 ends up with one behaviour.
    const std::string components = Component(0, 8, "{'sh':'Plain'}") + Component(1, 8, "{'sh':'Painter'}") +
                                   Component(2, 8, "{'sh':'Missing'}") + Component(3, 8, "{'n':1}");
    g_awakeEntity = -2;
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneObjects", {0, 1}, 6, true) + "</Scene></Scenes>\n<Objects tableId=\"6\">" +
               ObjectWith(0, {0, 2, 3}) + ObjectWith(1, {0, 1}) + "</Objects>\n<Components tableId=\"43\">" +
               components + "</Components>\n";
    ASSERT_TRUE(Load(p));
    // Set between loading and showing: the object exists only after Load, and Awake already runs
    // inside ShowScene. That is why this test does not use Show.
    g_awakeObject = Object(eObjects, 1);
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    ASSERT_NE(Scene(), nullptr);
    struct Case {
        int object;
        size_t behaviours;
        bool render;
    } cases[] = {{0, 1, false}, {1, 2, true}};
    for (const Case& c : cases) {
        TObject* o = TObject::OfEntity(static_cast<int>(EntityOf(c.object)));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->behaviours.size(), c.behaviours) << c.object;
        EXPECT_TRUE(EE()->Has<TObjectBehaviour>(EntityOf(c.object))) << c.object;
        // One behaviour with its own Render is enough to mark the entity: object 1 has a "Plain"
        // and a "Painter", object 0 just a "Plain".
        EXPECT_EQ(EE()->Has<RObjBehRender>(EntityOf(c.object)), c.render) << c.object;
    }
    // Awake found the object's entity though the scene did not know it yet.
    EXPECT_EQ(g_awakeEntity, static_cast<int>(EntityOf(1)));
    // The scene and the control go first, while the services, the classes and their tables still
    // exist, because freeing the behaviours uses them.
    control->GetSceneControl().ShowScene(TBrnObjRef(), false, false);
    delete control;
    control = nullptr;
    g_awakeObject = TBrnObjRef();
    // The registry holds plain pointers to classes that the vector owns. They have to be taken out
    // before the vector deletes them.
    for (auto& cls : classes)
        bpBlocksClasses().remove(cls->name);
}

// A scene behaviour that writes down its calls.
std::vector<std::string> g_sceneCalls;
void sceneBegin(void*) { g_sceneCalls.push_back("begin"); }
void sceneEnd(void*) { g_sceneCalls.push_back("end"); }
void sceneUpdate(void*, float) { g_sceneCalls.push_back("update"); }
void sceneFixed(void*) { g_sceneCalls.push_back("fixed"); }

class SceneBehaviourServices : public EComponentServices {
public:
    SceneBehaviourServices() { SetComponentServices(this); }
    ~SceneBehaviourServices() override { SetComponentServices(nullptr); }
    // Answers with a scene behaviour whatever constructor is asked for: the base's slots with four
    // of them replaced by the functions that write down their calls.
    void* ConstructScriptObject(FunctionDef*, unsigned long, MIR_val_t*) override {
        static NativeTable<zbslot::SceneSlots> table;
        static CompleteObjectLocator locator = [] {
            CompleteObjectLocator l;
            l.signature = kNativeTableMark;
            l.nativeSlots = zbslot::SceneSlots;
            return l;
        }();
        table.locator = &locator;
        void** base = ZbBaseTable(ZbBase::SceneBehaviour);
        for (int i = 0; i < zbslot::SceneSlots; ++i)
            table.slots[i] = base[i];
        table.slots[zbslot::SceneBeginScene] = reinterpret_cast<void*>(&sceneBegin);
        table.slots[zbslot::SceneEndScene] = reinterpret_cast<void*>(&sceneEnd);
        table.slots[zbslot::SceneUpdate] = reinterpret_cast<void*>(&sceneUpdate);
        table.slots[zbslot::SceneFixedUpdate] = reinterpret_cast<void*>(&sceneFixed);
        auto* s = static_cast<Struct*>(zbAllocObject(sizeof(Struct)));
        s->vtable = table.Table();
        s->count = 1;
        return s;
    }
};

// Follows a scene behaviour from the showing of its scene to the change to another one, by the
// order of the calls it wrote down.
TEST_F(SceneObjects, SceneBehavioursBeginUpdateAndEnd) {
    std::unique_ptr<ClassDef> cls(new ClassDef());
    SceneBehaviourServices services;
    cls->name = TypeLookup("Weather");
    auto* ctor = new FunctionDef();
    ctor->params.push_back(new bpParam(TypeLookup("this"), bpType(bpObject)));
    ctor->params.push_back(new bpParam(TypeLookup("owner"), bpType(bpObject)));
    ctor->params.push_back(new bpParam(TypeLookup("entity"), bpType(bpInt)));
    ctor->generatedCode = &services;
    cls->constructors = new OverloadNode(ctor, true);
    bpBlocksClasses().put(cls->name, cls.get());
    // Cleared before the scene is shown, because "begin" is written during ShowScene.
    g_sceneCalls.clear();
    // A behaviour, one that does not parse and one of another kind.
    const std::string components =
        Component(0, 8, "{'sh':'Weather'}") + Component(1, 8, "{'sh':") + Component(2, 2, "{'sh':'Weather'}");
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneComponents", {0, 1, 2}, 43) +
               "</Scene><Scene id=\"1\" name=\"Hall\"/></Scenes>\n<Components tableId=\"43\">" + components +
               "</Components>\n";
    ASSERT_TRUE(Load(p));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    ASSERT_NE(Scene(), nullptr);
    // One of three: the settings of the second do not parse, and the third names the same class
    // but has kind 2 and so is not read as a behaviour.
    EXPECT_EQ(Scene()->behaviours.size(), 1u);
    EE()->SendEventAll<::FixedUpdate>();
    EE()->SendEventAll<::Update>(0.02f);
    // "begin" was already there before the first frame event. The other two follow the order in
    // which the events were sent.
    EXPECT_EQ(g_sceneCalls, (std::vector<std::string>{"begin", "fixed", "update"}));
    control->GetSceneControl().ShowScene(Object(eScenes, 1), false, false);
    // The old scene ends as part of showing the next, without another frame in between.
    EXPECT_EQ(g_sceneCalls.back(), "end");
    // The scene that was left gets no more frames.
    const size_t calls = g_sceneCalls.size();
    EE()->SendEventAll<::Update>(0.02f);
    EXPECT_EQ(g_sceneCalls.size(), calls);
    // Deleted while the class and the services still exist; the class leaves the registry
    // afterwards, before its owner frees it.
    delete control;
    control = nullptr;
    bpBlocksClasses().remove(cls->name);
}

// Characters that record the way systems they are given.
std::vector<std::string> g_ways;
struct WayCharacter : FakeCharacter {
    using FakeCharacter::FakeCharacter;
    // Writes one line for each call, such as "Hero Floor reset", so a test can compare who was
    // given which way system and whether the reset was asked for.
    void SetWaySystem(const TBrnObjRef& way, bool reset) override {
        g_ways.push_back(name(object) + " " + name(way) + (reset ? " reset" : ""));
    }
};
// Derives from SceneRuntime so that scenes stay real ones while the characters are replaced by
// recording ones.
struct WayRuntime : SceneRuntime {
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& c) override {
        return std::make_unique<WayCharacter>(c);
    }
};

class SceneChanges : public SceneObjects {
protected:
    // Installed after the base's set-up so that this runtime replaces the one installed there. The
    // list is emptied last, so nothing from an earlier test remains.
    void SetUp() override {
        SceneObjects::SetUp();
        wayRuntime.Install();
        g_ways.clear();
    }
    WayRuntime wayRuntime;
};

// Each scene has its own way system and its own character: Hero and Floor belong to scene 0,
// Elsewhere and Stairs to scene 1.
TEST_F(SceneChanges, AWaySystemGoesToTheCharactersOfItsScene) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               link("CharacterScene", 0, 4) + "</Character><Character id=\"1\" name=\"Elsewhere\">" +
               link("CharacterScene", 1, 4) +
               "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneWaySystems", {0}, 29, true) + "</Scene><Scene id=\"1\" name=\"Hall\">" +
               links("SceneWaySystems", {1}, 29, true) +
               "</Scene></Scenes>\n<WaySystems tableId=\"29\"><WaySystem id=\"0\" name=\"Floor\"/>"
               "<WaySystem id=\"1\" name=\"Stairs\"/></WaySystems>\n";
    ASSERT_TRUE(LoadWithLua(p));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    ASSERT_NE(Scene(), nullptr);
    struct Case {
        int scene, way;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 0, {"Hero Floor reset"}}, {0, 1, {"Elsewhere Stairs reset"}},  // the way's own scene decides
    };
    for (const Case& c : cases) {
        // Showing the scene or the previous row may already have written lines, so the list is
        // emptied right before the link changes.
        g_ways.clear();
        // The link is set on scene 0 in both rows, with notification. For Stairs the characters
        // are still looked up in scene 1, so Hero gets nothing.
        Object(eScenes, 0).SetLink(641, Object(29, c.way), true);
        EXPECT_EQ(g_ways, c.expected) << c.way;
    }
}

TEST_F(SceneObjects, TheSceneParticleSystemSitsAboveItsObjects) {
    const std::string extra = std::string("<ParticleContainers tableId=\"23\">") +
                              "<ParticleContainer id=\"0\" name=\"Rain\" ParticleContainerSettings=\"" + kParticles +
                              "\"/></ParticleContainers>\n";
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               link("SceneParticleSystem", 0, 23) + links("SceneObjects", {0}, 6, true) +
               "</Scene><Scene id=\"1\" name=\"Hall\"/></Scenes>\n<Objects tableId=\"6\">" + ObjectWith(0, {}) +
               "</Objects>\n" + extra;
    ASSERT_TRUE(LoadWithLua(p));
    // As in Show: after the Lua state exists and before the scene makes its particle system.
    InstallParticleSystems();
    const int top = lua_gettop(L);
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    ASSERT_NE(Scene(), nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    const int particles = Scene()->GetParticleEntity();
    // The entity is signed here, and a negative number means that the scene has no particle
    // system. It has to be ruled out before the cast below.
    ASSERT_GE(particles, 0);
    const uint32_t e = static_cast<uint32_t>(particles);
    EXPECT_EQ(EE()->FGet<EParent>(e)->parent, Scene()->GetEntity());
    // The particles are a child of the scene's entity like its objects, and this large order puts
    // them above the object here, whose order is 0.
    EXPECT_FLOAT_EQ(EE()->FGet<EParent>(e)->order, 10000.0f);
    ASSERT_NE(EE()->FGet<RParticles>(e), nullptr);
    EXPECT_NE(EE()->FGet<RParticles>(e)->container, nullptr);
    // Leaving the scene frees it.
    control->GetSceneControl().ShowScene(Object(eScenes, 1), false, false);
    // The second scene has no particle system of its own, so the old entity has to be removed, not
    // taken over.
    EXPECT_FALSE(EE()->IsAlive(e));
}

}  // namespace
