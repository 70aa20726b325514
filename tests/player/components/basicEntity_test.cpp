// Basic entity operations: fades, activity from conditions and values,
// transforms and shaders from fields, interaction polygons and the watching
// of conditions.
#include <gtest/gtest.h>

#include "data/brennacobject.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/schema/polygons.h"
#include "data/schema/scene.h"
#include "graphics/graphicsSubSystem.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/components/renderComponents.h"
#include "recordingServices.h"
#include "testutil/capturedlog.h"

namespace {

// Field numbers on an eObjects record: the tests store links or values under them and pass the
// same numbers to IsActive, RegisterCondVal and UnregisterCondVal, so both sides must use the same
// constant.
constexpr int kObjectCondition = 169;
constexpr int kObjectConditionNegate = 359;
constexpr int kObjectValue = 846;

// Every test starts with one database object and one entity that already has an RColor, since
// fades read and write its alpha. The two aren't tied to each other here: calls that need both get
// them as separate arguments.
class BasicEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        EE()->Reset();
        InitSystems();
        element = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
        entity = EE()->CreateEntity();
        EE()->FAdd<RColor>(entity);
    }
    // EE(), shader_list and the log level are global and outlive the fixture, so each is put back
    // here. The shader list matters most: a test fills it with addresses of its own local shaders,
    // which are gone by the time this runs.
    void TearDown() override {
        EE()->Reset();
        shader_list.clear();
        wxLog::loglevel = 3;
    }
    // Builds either a variable, which carries its own value, or, with variable false, a combined
    // condition whose ConditionConditions list the test fills in afterwards. eSendNever keeps the
    // setup from raising events.
    TBrnObjRef Condition(bool variable, bool value) {
        TBrnObjRef c = game.CreateObject(eConditions, TBrnObjRef(), -1, false);
        c.GetObjectPointer()->SetValue(TTCondition::ConditionIsVariable, variable, eSendNever);
        c.GetObjectPointer()->SetValue(TTCondition::ConditionValue, value, eSendNever);
        return c;
    }
    TBrennacGame game;
    TBrnObjRef element;
    uint32_t entity = 0;
};

// The target is a percentage held to 0 to 100 and stored as a fraction: 150 becomes 1.0, 20
// becomes 0.2 and -20 becomes 0.
TEST_F(BasicEntityTest, SetDestAlphaStartsReplacesOrEndsFades) {
    EE()->FGet<RColor>(entity)->alpha = 0.3f;
    BasicEntity::SetDestAlpha(int(entity), 150, 500);
    RToDestAlpha* f = EE()->FGet<RToDestAlpha>(entity);
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->startAlpha, 0.3f);
    EXPECT_FLOAT_EQ(f->targetAlpha, 1.0f);
    EXPECT_EQ(f->duration, 500);

    // Mid-fade: a new fade starts from the alpha reached so far.
    f->elapsed = 250;
    EE()->FGet<RColor>(entity)->alpha = 0.6f;
    BasicEntity::SetDestAlpha(int(entity), 20, 1000);
    // The component is fetched again because the second call may have replaced it, which would
    // leave the old pointer stale.
    f = EE()->FGet<RToDestAlpha>(entity);
    EXPECT_FLOAT_EQ(f->startAlpha, 0.6f);
    EXPECT_FLOAT_EQ(f->targetAlpha, 0.2f);
    EXPECT_EQ(f->elapsed, 0);

    // A duration of zero leaves no fade behind: the running one is removed and the alpha jumps
    // straight to the target.
    BasicEntity::SetDestAlpha(int(entity), -20, 0);
    EXPECT_FALSE(EE()->Has<RToDestAlpha>(entity));
    EXPECT_FLOAT_EQ(EE()->FGet<RColor>(entity)->alpha, 0.0f);
}

// A fade takes its start alpha from RColor, so an entity without one gets a log line and no
// RToDestAlpha.
TEST_F(BasicEntityTest, SetDestAlphaWithoutColourLogsAndChangesNothing) {
    const uint32_t bare = EE()->CreateEntity();
    CapturedLog log;
    BasicEntity::SetDestAlpha(int(bare), 50, 100);
    EXPECT_FALSE(EE()->Has<RToDestAlpha>(bare));
    EXPECT_TRUE(log.Contains("has no colour"));
}

// Condition and value are alternatives: one that holds is enough. With neither linked the object
// is active, unless the negation is set.
TEST_F(BasicEntityTest, IsActive) {
    struct Case {
        const char* name;
        int condition;  // -1 none, 0 false, 1 true
        bool negate;
        bool value;
        int op;
        bool expected;
    };
    // Both sides of the comparison are 5 throughout, so the operator alone decides the value part:
    // 0 (equal) holds, 1 (not equal) and 5 (greater) fail, and the unknown 6 counts as failed. In
    // the "true condition negated" row the condition turns false and 5 > 5 is false too, so
    // nothing is left to make the object active.
    const Case cases[] = {
        {"nothing", -1, false, false, 0, true},
        {"nothing, negated", -1, true, false, 0, false},
        {"false condition, equal value", 0, false, true, 0, true},
        {"false condition, unknown operator", 0, false, true, 6, false},
        {"only a value ignores the negation", -1, true, true, 0, true},
        {"only a value, not equal", -1, false, true, 1, false},
        {"true condition negated, value greater", 1, true, true, 5, false},
        {"true condition", 1, false, false, 0, true},
    };
    TBrnObjRef value = game.CreateObject(eValues, TBrnObjRef(), -1, false);
    value.GetObjectPointer()->SetValue(TTValue::ValueInt, 5, eSendNever);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBrnObjRef e = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
        // No link at all differs from a link to a false condition: without one, the negation is
        // ignored as soon as a value is linked.
        if (c.condition >= 0)
            e.SetLink(kObjectCondition, Condition(true, c.condition == 1), false);
        if (c.value)
            e.SetLink(kObjectValue, value, false);
        e.GetObjectPointer()->SetValue(kObjectConditionNegate, c.negate, eSendNever);
        e.GetObjectPointer()->SetValue(TTObject::ObjectValueInt, 5, eSendNever);
        e.GetObjectPointer()->SetValue(TTObject::ObjectValueOperator, c.op, eSendNever);
        EXPECT_EQ(BasicEntity::IsActive(e, kObjectCondition, kObjectConditionNegate, kObjectValue,
                                        TTObject::ObjectValueInt, TTObject::ObjectValueOperator),
                  c.expected);
    }
}

// A shader that does nothing, so it can stand in shader_list without any graphics set up. The
// tests compare its address only, and created is the one switch that changes how it is treated.
struct StubShader : TShader {
    bool created = true;
    bool Compile(const char*) override { return true; }
    bool CompileFromMemory(const std::string&, const char*) override { return true; }
    void Use() const override {}
    void BindTextures() override {}
    bool IsCreated() const override { return created; }
    void SetInt(int, int) const override {}
    void SetInt(const char*, int) const override {}
    void SetFloat(const char*, float) const override {}
    void SetFloat2(const char*, float, float) const override {}
    void SetFloat3(const char*, float, float, float) const override {}
    void SetFloat4(const char*, float, float, float, float) const override {}
    void SetFloat2(const char*, const float*) const override {}
    void SetFloat3(const char*, const float*) const override {}
    void SetFloat4(const char*, const float*) const override {}
    void SetMat3(const char*, float*) const override {}
    void SetMat3(const char*, const TMatrix3&) const override {}
    void SetMat4(const char*, float*) const override {}
    void SetMat4(const char*, int, float*) const override {}
    void SetMat4(const char*, const TMatrix4&) const override {}
    void SetTexture(const char*, const char*) override {}
    void SetTexture(const char*, TFramebuffer*) override {}
    void SetTextureAddressHandling(const char*, TAddressType, float, float, float, float) override {}
    int GetUniform(const char*) const override { return -1; }
    int GetAttrib(const char*) const override { return -1; }
};

// RTransforms exists only while some field asks for a change, so each update may add, refresh or
// remove it. The steps build on each other through the fields left on the same object.
TEST_F(BasicEntityTest, UpdateTransformsFollowsTheFields) {
    TBrennacObject* o = element.GetObjectPointer();
    auto update = [&](TShader* fallback = nullptr) {
        BasicEntity::UpdateTransforms(element, int(entity), TTObject::ObjectRotation, TTObject::ObjectRotationCenter,
                                      TTObject::ObjectScaleX, TTObject::ObjectScaleY, TTObject::ObjectOffset,
                                      TTObject::ObjectShaderSet, fallback);
    };
    o->SetValue(TTObject::ObjectScaleX, 1.0f, eSendNever);
    o->SetValue(TTObject::ObjectScaleY, 1.0f, eSendNever);
    o->SetValue(TTObject::ObjectRotation, 0.0f, eSendNever);
    o->SetValue(TTObject::ObjectRotationCenter, wxPoint(10, 10), eSendNever);
    // Added by hand so that the update has something to take away; otherwise the check below would
    // pass even if removal never happened.
    EE()->FAdd<RTransforms>(entity);
    update();
    EXPECT_FALSE(EE()->Has<RTransforms>(entity));  // the pivot alone asks for nothing
    o->SetValue(TTObject::ObjectOffset, wxPoint(1, 0), eSendNever);
    update();
    ASSERT_TRUE(EE()->Has<RTransforms>(entity));
    EXPECT_EQ(EE()->FGet<RTransforms>(entity)->pivot, wxPoint(10, 10));
    EXPECT_FLOAT_EQ(EE()->FGet<RTransforms>(entity)->offsetX, 1.0f);

    // A character passes no rotation, pivot or offset.
    BasicEntity::UpdateTransforms(element, int(entity), -1, -1, TTObject::ObjectScaleX, TTObject::ObjectScaleY, -1,
                                  TTObject::ObjectShaderSet, nullptr);
    // The object still stores the offset (1, 0), but -1 as the field number means it isn't read,
    // and both scales are 1, so the component goes.
    EXPECT_FALSE(EE()->Has<RTransforms>(entity));
    o->SetValue(TTObject::ObjectScaleY, 2.0f, eSendNever);
    BasicEntity::UpdateTransforms(element, int(entity), -1, -1, TTObject::ObjectScaleX, TTObject::ObjectScaleY, -1,
                                  TTObject::ObjectShaderSet, nullptr);
    const RTransforms* t = EE()->FGet<RTransforms>(entity);
    ASSERT_NE(t, nullptr);
    // Fields passed as -1 give neutral values, not the stored ones: the pivot is (-1, -1) although
    // the object holds (10, 10).
    EXPECT_EQ(t->pivot, wxPoint(-1, -1));
    EXPECT_FLOAT_EQ(t->offsetX, 0.0f);
    EXPECT_FLOAT_EQ(t->rotation, 0.0f);

    StubShader a, b, notCreated, fallback;
    notCreated.created = false;
    // Shader numbers count from 1, so 1 is a, 2 is b and 3 is the one that was not created.
    shader_list = {&a, &b, &notCreated};
    struct Case {
        int number;
        TShader* fallback;
        TShader* expected;
    };
    // All cases run on one entity, so their order matters. Number 2 sets b; then 4, past the end
    // of the list, and 3, not created, still expect b, which the entity already holds. Zero takes
    // the fallback, and -1 without a fallback leaves no shader.
    for (Case c : {Case{2, nullptr, &b}, Case{4, nullptr, &b}, Case{3, nullptr, &b}, Case{1, nullptr, &a},
                   Case{0, &fallback, &fallback}, Case{-1, nullptr, nullptr}}) {
        SCOPED_TRACE(c.number);
        o->SetValue(TTObject::ObjectShaderSet, c.number, eSendNever);
        update(c.fallback);
        // The component is itself a pointer, so FGet returns a pointer to it, or null when there
        // is none. Both a missing component and a stored null count as no shader.
        TShader** held = EE()->FGet<TShader*>(entity);
        EXPECT_EQ(held ? *held : nullptr, c.expected);
    }
}

TEST_F(BasicEntityTest, SetPolygonKeepsIllegalPolygonsAndWarns) {
    const uint32_t e = EE()->CreateEntity();
    std::vector<wxPoint> none;
    // An empty border gives the entity neither of the two components, so it takes no part in
    // interaction.
    BasicEntity::SetPolygon(int(e), element, none);
    EXPECT_FALSE(EE()->Has<EInteractable>(e));
    EXPECT_FALSE(EE()->Has<EInteractionArea>(e));

    element.SetName(TCharHolder("Door"));
    // The point (-10000, -10000) separates polygons. This makes a triangle and then a piece of
    // only two points, which is too few and causes the warning.
    std::vector<wxPoint> points = {{0, 0}, {10, 0}, {10, 10}, {-10000, -10000}, {5, 5}, {16, 6}};
    {
        CapturedLog log;
        BasicEntity::SetPolygon(int(e), element, points);
        EXPECT_TRUE(log.Contains("Illegal polygon border for object '"));
        EXPECT_TRUE(log.Contains("Door"));
    }
    const EInteractionArea* area = EE()->FGet<EInteractionArea>(e);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(EE()->Has<EInteractable>(e));
    EXPECT_EQ(area->polygons->size(), 2u);
    // The bounds include the last pixel and the illegal piece: x runs from 0 to 16, giving width
    // 17, and y from 0 to 10, giving height 11. The 16 comes from the two-point piece.
    EXPECT_EQ(area->bounds, wxRect(0, 0, 17, 11));

    // Two separators in a row make no empty polygon and no warning; the same
    // list is refilled.
    TPolygonList* same = area->polygons;
    std::vector<wxPoint> twice = {{0, 0}, {4, 0}, {4, 4}, {-10000, -10000}, {-10000, -10000}, {8, 8}, {9, 8}, {9, 9}};
    CapturedLog log;
    BasicEntity::SetPolygon(int(e), element, twice);
    EXPECT_FALSE(log.Contains("Illegal"));
    EXPECT_EQ(EE()->FGet<EInteractionArea>(e)->polygons, same);
    EXPECT_EQ(same->size(), 2u);
}

TEST_F(BasicEntityTest, CurrentSpriteRect) {
    RecordingServices services;
    // Without an RAnimation the result is an empty rectangle, not an error.
    EXPECT_EQ(BasicEntity::GetCurrentSpriteRect(int(entity)), wxRect(0, 0, 0, 0));
    TSprite frame;
    frame.SetImageSize(41, 21);
    FakeAnimation anim{"a"};
    anim.sprite = &frame;
    anim.spritePos = wxPoint(3, 4);
    anim.sizePercent = 50;
    // The component refers to anim itself, so the later changes to anim show up without adding it
    // again.
    EE()->FAdd<RAnimation>(entity, As<TGAnimation>(&anim));
    // Only the size is scaled, and fractions are dropped: 50 percent of 41 by 21 is 20.5 by 10.5,
    // so 20 by 10. The position stays (3, 4).
    EXPECT_EQ(BasicEntity::GetCurrentSpriteRect(int(entity)), wxRect(3, 4, 20, 10));
    anim.sprite = nullptr;
    EXPECT_EQ(BasicEntity::GetCurrentSpriteRect(int(entity)), wxRect(0, 0, 0, 0));
    anim.bones = true;
    anim.bonesRect = wxRect(1, 2, 3, 4);
    // With bones the rectangle is taken as it is: no sprite is needed, and the 50 percent still
    // set on the animation doesn't shrink it.
    EXPECT_EQ(BasicEntity::GetCurrentSpriteRect(int(entity)), wxRect(1, 2, 3, 4));
}

// Counts events without looking at their source, enough to tell whether a registration is alive.
struct Handler : TEventHandlerInterface {
    void OnEvent(int, TBrennacObject*) override { ++events; }
    int events = 0;
};

TEST_F(BasicEntityTest, CyclicConditionsAreReportedOnceAndCut) {
    TBrnObjRef a = Condition(false, false), b = Condition(false, false), variable = Condition(true, false);
    a.SetName(TCharHolder("A"));
    b.SetName(TCharHolder("B"));
    TBList la, lb;
    // B lists A first, so the walk meets the cycle before it reaches the variables. They must
    // still be registered, which shows that only the cyclic branch is cut.
    lb.push_back(a, false);
    lb.push_back(variable, false);
    lb.push_back(variable, false);
    la.push_back(b, false);
    a.SetValue(TTCondition::ConditionConditions, la, false);
    b.SetValue(TTCondition::ConditionConditions, lb, false);
    element.SetLink(kObjectCondition, a, false);

    Handler handler;
    TBList watched;
    CapturedLog log;
    BasicEntity::RegisterCondVal(element, &handler, kObjectCondition, kObjectValue, watched);
    const std::string text = log.Text();
    // The reported chain runs from the condition met twice through the path back to itself: A, B,
    // A.
    const std::string chain = "'A' (id: " + std::to_string(a.GetId().GetNr()) +
                              ") - 'B' (id: " + std::to_string(b.GetId().GetNr()) +
                              ") - 'A' (id: " + std::to_string(a.GetId().GetNr()) + ")";
    EXPECT_NE(
        text.find("Condition 'A' (id: " + std::to_string(a.GetId().GetNr()) + ") has a cyclic reference: " + chain),
        std::string::npos)
        << text;
    // First and last match at the same position mean the word occurs once, so the cycle isn't
    // reported again from B.
    EXPECT_EQ(text.find("cyclic"), text.rfind("cyclic"));
    // The variable listed twice is watched twice.
    EXPECT_EQ(watched.size(), 2u);
    // eSendChanged lets the change from false to true reach the handler. The check asks for at
    // least one event, leaving open whether a double registration delivers two.
    variable.GetObjectPointer()->SetValue(TTCondition::ConditionValue, true, eSendChanged);
    EXPECT_GE(handler.events, 1);

    // Unregistering needs the same list that registering filled, and empties it.
    BasicEntity::UnregisterCondVal(element, &handler, kObjectValue, watched);
    EXPECT_TRUE(watched.empty());
    const int before = handler.events;
    variable.GetObjectPointer()->SetValue(TTCondition::ConditionValue, false, eSendChanged);
    EXPECT_EQ(handler.events, before);
}

TEST_F(BasicEntityTest, ScriptConditionEntriesRegisterWithGameControl) {
    // Static, so the lambdas below can use it without capturing anything. It is cleared first
    // because it would keep its content if the test ran again in the same process.
    static std::vector<TEventHandlerInterface*> watchers;
    watchers.clear();
    // Registering the same handler twice keeps one entry, so the list shows who watches, not how
    // often they asked.
    luaConditionWatchers.registerObject = [](TEventHandlerInterface* h) {
        if (std::find(watchers.begin(), watchers.end(), h) == watchers.end())
            watchers.push_back(h);
    };
    luaConditionWatchers.unregisterObject = [](TEventHandlerInterface* h) { std::erase(watchers, h); };
    TBrnObjRef combined = Condition(false, false), variable = Condition(true, false);
    TBList links;
    links.push_back(TBrnObjRef(), true);  // a script condition
    links.push_back(variable, false);
    links.push_back(TBrnObjRef(), true);  // empty, no text: skipped
    combined.SetValue(TTCondition::ConditionConditions, links, false);
    // One text per link, in the same order, so the script at index 0 belongs to the first, empty
    // link.
    combined.GetObjectPointer()->SetValue(
        TTCondition::ConditionSettings,
        std::vector<TCharHolder>{TCharHolder("return x > 1"), TCharHolder(""), TCharHolder("")}, eSendNever);
    element.SetLink(kObjectCondition, combined, false);
    Handler handler;
    TBList watched;
    BasicEntity::RegisterCondVal(element, &handler, kObjectCondition, kObjectValue, watched);
    // Empty links must stay in the stored list: if they were dropped, links and texts would no
    // longer line up by index.
    ASSERT_EQ(combined.GetLinksListSize(TTCondition::ConditionConditions), 3);
    // The two kinds take different routes: the script condition hands the handler to
    // luaConditionWatchers, while the variable goes into watched, which therefore holds one entry
    // and not two.
    EXPECT_EQ(watchers, std::vector<TEventHandlerInterface*>{&handler});
    EXPECT_EQ(watched.size(), 1u);
    BasicEntity::UnregisterCondVal(element, &handler, kObjectValue, watched);
    EXPECT_TRUE(watchers.empty());
    // The hooks are global, so they are set back to their defaults to keep later tests from
    // calling the lambdas above.
    luaConditionWatchers = ELuaConditionWatchers{};
}

}  // namespace
