// Behaviours scripts attach to engine objects, the lookup from game objects
// to entities, and text scroll panes on interface elements.
#include "input_fixture.h"

#include "player/components/components.h"
#include "player/control/behaviourAttach.h"

namespace controltest {
namespace {

// Turns a number into a behaviour handle that is compared and logged but points at nothing. The
// number shows up in the recorded calls, so B(5) ends an entry as in "onDestroy 4 5".
void* B(intptr_t n) { return reinterpret_cast<void*>(n); }

// A scene with an interface whose buttons the tests place on entities.
struct EntityInterface : InputInterface {
    using InputInterface::InputInterface;
    std::map<int, int> buttons;  // object number -> entity
    // Answers only for table 2, where the project below keeps its buttons. An object of another
    // table, or a button the test has not placed, gives -1, the same answer as for no entity.
    int GetObject(const TBrnObjRef& o) const override {
        auto it = buttons.find(o.GetId().nr);
        return o.GetId().table == 2 && it != buttons.end() ? it->second : -1;
    }
    using InputInterface::GetObject;
};

// Makes the interfaces the control asks for of the type whose button map the tests can fill; the
// cast in Bar relies on it.
struct AttachRuntime : InputRuntime {
    std::unique_ptr<TRuntimeInterface> NewInterface(const TBrnObjRef& i) override {
        return std::make_unique<EntityInterface>(i);
    }
};

class Attach : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // Comes before LoadInput, so that the interface built from the project goes through
        // NewInterface above.
        attach.InstallInput();
        Project p = HeroProject();
        // Adds the interface as table 1 and its buttons as table 2, so Object(1, 0) is Bar,
        // Object(2, 0) is Ok and Object(2, 1) is Gone.
        p.game += links("GameInterfaces", {0}, 1);
        p.tables += "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\"/></Interfaces>\n"
                    "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Ok\"/><Button id=\"1\" name=\"Gone\"/></Buttons>\n";
        ASSERT_TRUE(LoadInput(p));
        // Discards what loading recorded, so each test starts from an empty list.
        Clear();
    }
    // Valid only while the project has its one interface and the runtime above made it; the
    // static_cast checks neither.
    EntityInterface* Bar() { return static_cast<EntityInterface*>(control->GetAllInterfaces()[0]); }
    AttachRuntime attach;
};

TEST_F(Attach, GameObjectsFindTheirEntities) {
    const uint32_t sceneEntity = EE()->CreateEntity(), barEntity = EE()->CreateEntity(),
                   okEntity = EE()->CreateEntity();
    Scene()->entity = int(sceneEntity);
    Bar()->entity = int(barEntity);
    Bar()->buttons[0] = int(okEntity);
    // A plain number is enough, since the lookup just passes on what the character holds.
    static_cast<FakeCharacter*>(control->GetCurrentCharacter())->entity = 77;
    struct {
        TBrnObjRef object;
        int entity;
    } cases[] = {
        {Scene()->GetObject(), int(sceneEntity)},
        {Object(4, 1), -1},  // another scene
        {Object(1, 0), int(barEntity)},
        {Object(2, 0), int(okEntity)},
        {Object(2, 1), -1},
        {control->GetCurrentCharacter()->object, 77},
        {TBrnObjRef(), -1},
    };
    // Both ways of asking, through the control and through the free function, have to agree on
    // every case. Gone exists in the project but was not placed, so it gives -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.object));
        EXPECT_EQ(control->GetObject(c.object), c.entity);
        EXPECT_EQ(GetEntityId(c.object), c.entity);
    }
    // A character without an entity must give -1 as well, even though it is still the current one.
    static_cast<FakeCharacter*>(control->GetCurrentCharacter())->entity = -1;
    EXPECT_EQ(control->GetObject(control->GetCurrentCharacter()->object), -1);
}

TEST_F(Attach, GameAndSceneBehavioursFollowTheRules) {
    // The game needs no object to name it, so an empty reference is passed.
    AttachGameBehaviour(TBrnObjRef(), B(1));
    EXPECT_EQ(Seen(), std::vector<std::string>{"awake 0 1"});
    EXPECT_EQ(control->gameBehaviours, std::vector<void*>{B(1)});
    // A scene that is not the current one keeps nothing and takes no reference.
    Clear();
    AttachSceneBehaviour(Object(4, 1), B(2));
    EXPECT_TRUE(recorder.calls.empty());
    // The full recording is compared here because the reference itself is the point: attaching to
    // the running scene takes exactly one.
    AttachSceneBehaviour(Scene()->GetObject(), B(2));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"ref 2"});  // no BeginScene, no Awake
    EXPECT_EQ(Scene()->behaviours, std::vector<void*>{B(2)});
    Clear();
    RemoveSceneBehaviour(Scene()->GetObject(), B(2));
    RemoveGameBehaviour(TBrnObjRef(), B(1));
    EXPECT_TRUE(Seen().empty());  // neither EndScene nor OnDestroy
    EXPECT_TRUE(Scene()->behaviours.empty());
    EXPECT_TRUE(control->gameBehaviours.empty());
}

TEST_F(Attach, ObjectBehavioursAttachedTwiceAreDestroyedTwice) {
    const uint32_t e = EE()->CreateEntity();
    Bar()->buttons[0] = int(e);
    // Both behaviour lists of the entity start out empty, so what is found in them later came from
    // the attach calls.
    attach.entityLists[{int(e), eButtonBehaviour}] = {};
    attach.entityLists[{int(e), eObjectBehaviour}] = {};
    AttachButtonBehaviour(Object(2, 0), B(5));
    AttachButtonBehaviour(Object(2, 0), B(5));
    const std::pair<int, int> buttons{int(e), eButtonBehaviour};
    EXPECT_EQ(attach.entityLists[buttons], (std::vector<void*>{B(5), B(5)}));
    Clear();
    // One call takes out both entries of the same behaviour, and onDestroy runs once for each.
    RemoveButtonBehaviour(Object(2, 0), B(5));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"onDestroy 4 5", "onDestroy 4 5"}));
    EXPECT_TRUE(attach.entityLists[buttons].empty());
    // An object behaviour marks the entity.
    AttachObjectBehaviour(Object(2, 0), B(6));
    EXPECT_TRUE(EE()->Has<TObjectBehaviour>(e));
    // No running engine object: nothing happens, no Awake.
    Clear();
    AttachButtonBehaviour(Object(2, 1), B(7));
    AttachCharacterBehaviour(control->GetCurrentCharacter()->object, B(7));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(Attach, InterfaceBehavioursAndOneRemovingItselfDuringItsOwnCall) {
    AttachInterfaceBehaviour(Object(1, 0), B(8));
    AttachInterfaceBehaviour(Object(1, 0), B(9));
    ASSERT_EQ(Bar()->behaviours, (std::vector<void*>{B(8), B(9)}));
    // A game behaviour that removes itself mid-pass: kept alive by the pass.
    control->gameBehaviours = {B(10), B(11)};
    // This hook runs inside the behaviour's own call, so the list changes while the pass is going
    // through it. B(11) must still get its turn, which it would miss if the pass stepped through
    // the shrinking list.
    attach.during = [&](void* b) {
        if (b == B(10))
            RemoveGameBehaviour(TBrnObjRef(), B(10));
    };
    Clear();
    control->ProcessMessage(eMouseLeftDown, wxPoint(1, 1));
    // The list's reference goes during the call; the pass's own goes last.
    const std::vector<std::string> game(recorder.calls.begin(), recorder.calls.begin() + 9);
    // The pass first takes a reference to both. Within the first call the removal takes one of its
    // own, then that one and the list's are released, which is the pair in the middle. The last
    // two releases are the pass's. The list was filled directly, so its own references were never
    // logged.
    EXPECT_EQ(game, (std::vector<std::string>{"ref 10", "ref 11", "mouse 0 10 3 0", "ref 10", "release 10",
                                              "release 10", "mouse 0 11 3 0", "release 10", "release 11"}));
    // B(11) is still listed and is no real object, so the list is emptied before the fixture is
    // torn down.
    control->gameBehaviours.clear();
}

TEST_F(Attach, APaneShownOnTwoElementsMarksBothAndLeavesOnlyItsOwnMarks) {
    const uint32_t one = EE()->CreateEntity(), two = EE()->CreateEntity();
    Bar()->buttons[0] = int(one);
    Bar()->buttons[1] = int(two);
    auto pane = std::make_unique<TextScrollPane>(wxRect(0, 0, 10, 10), 0);
    pane->Link(Object(2, 0));
    pane->Link(Object(2, 1));
    pane->Show();
    // The first linked element stays the pane's object; the second link adds to it.
    EXPECT_EQ(name(pane->object), "Ok");
    // Two elements show the pane, but the control lists it once.
    ASSERT_EQ(control->GetTextScrollPanes().size(), 1u);
    ASSERT_NE(EE()->FGet<TextScrollPane*>(one), nullptr);
    EXPECT_EQ(*EE()->FGet<TextScrollPane*>(two), pane.get());
    EXPECT_TRUE(EE()->Has<ERenderable>(one));
    // The second element shows another pane meanwhile.
    TextScrollPane other(wxRect(0, 0, 10, 10), 0);
    other.Link(Object(2, 1));
    // Showing this pane replaces the pointer on the second entity, while the first still carries
    // the old pane.
    other.Show();
    // Destruction takes back the pointer and ERenderable only where the entity still shows this
    // very pane. Clearing both without a look would blank the second element, which now belongs to
    // other.
    pane.reset();
    EXPECT_FALSE(EE()->Has<TextScrollPane*>(one));
    EXPECT_FALSE(EE()->Has<ERenderable>(one));
    EXPECT_EQ(*EE()->FGet<TextScrollPane*>(two), &other);
    EXPECT_EQ(control->GetTextScrollPanes(), std::vector<TextScrollPane*>{&other});
}

TEST_F(Attach, ScriptsMakeAndShowPanes) {
    ASSERT_TRUE(Run("pane = TextScrollPane.new(0, 0, 100, 20)\n"
                    "pane:setText('one\\ntwo\\nthree')\n"
                    "pane:show()\n"));
    ASSERT_EQ(control->GetTextScrollPanes().size(), 1u);
    // The point lies inside the pane's 100 by 20 rectangle, so the wheel message is meant for it.
    control->ProcessMessage(eMouseWheelDown, wxPoint(5, 5));
    ASSERT_TRUE(Run("first = pane:firstLine()\npane:delete()\n"));
    EXPECT_EQ(Global("first"), "1");
    // Deleting from the script takes the pane off the control's list at once, without waiting for
    // Lua to collect it.
    EXPECT_TRUE(control->GetTextScrollPanes().empty());
    // Deleted: an error, no crash; so is a pane of no width.
    ASSERT_TRUE(Run("shown = pcall(function() pane:show() end)\n"
                    "made = pcall(function() TextScrollPane.new(0, 0, 0, 5) end)\n"));
    // pcall turns a raised error into false, so the script as a whole still runs through and each
    // failure can be read from its own global.
    EXPECT_EQ(Global("shown"), "false");
    EXPECT_EQ(Global("made"), "false");
}

}  // namespace
}  // namespace controltest
