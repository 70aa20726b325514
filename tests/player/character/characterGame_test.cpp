// Characters: outfit lists, comment groups, items, placement and the
// savegame round trip, with the hostile savegame values.
#include "player/character/character_fixture.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/dialog.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "player/components/components.h"
#include "player/control/behaviourAttach.h"
#include "player/object/objectManager.h"
#include "testutil/capturedlog.h"

using namespace chartest;

namespace {

// Puts a hero and a villain through changes of outfit, comments, items, scene and saved state, and
// checks the handler's own fields against those of its data object, which have to agree. Each test
// calls Build first, which sets up the scene and both characters. The last argument of SetLink and
// SetValue matters throughout: true or eSendChanged makes the handlers react at once, while false
// or eSendNever only plants a value. The savegame tests plant values that way and then call Load,
// which has to bring the handler in line with them.
class Characters : public CharacterTest {};

TEST_F(Characters, OutfitListsFollowOrderNumbersAndWriteTheirLoops) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object);
    TBrnObjRef walkB = NewAnim(outfit, TTOutfit::OutfitWalkAnimations, 180);
    TBrnObjRef walkA = NewAnim(outfit, TTOutfit::OutfitWalkAnimations, 0);
    // The 180 degree animation was created first but gets the higher order number, so a list in
    // creation order would read {180, 0} and fail below.
    walkA.GetObjectPointer()->SetOrder(0);
    walkB.GetObjectPointer()->SetOrder(5);
    TBrnObjRef stand = NewAnim(outfit, TTOutfit::OutfitStandingAnimations, 270);
    TBrnObjRef talk = NewAnim(outfit, TTOutfit::OutfitTalkAnimations, 90);
    TBrnObjRef turn = NewAnim(outfit, TTOutfit::OutfitTurnAnimations, 0, 2, 90);
    // Equal start and end directions (0 to 0, 45 to 45) make these two rotations: they stay out of
    // turnDirections, which holds just the pair {0, 90} of the turn above.
    TBrnObjRef rotation1 = NewAnim(outfit, TTOutfit::OutfitTurnAnimations, 0, 8, 0);
    TBrnObjRef rotation2 = NewAnim(outfit, TTOutfit::OutfitTurnAnimations, 45, 8, 45);
    // Linked last and with an event, so that the lists gathered now see all the animations and
    // their order numbers.
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);

    EXPECT_EQ(hero->walkDirections, (std::vector<int>{0, 180}));
    EXPECT_EQ(TBrnObjRef(hero->walkAnimations[0]), walkA);
    EXPECT_EQ(hero->standingDirections, std::vector<int>{270});
    EXPECT_EQ(hero->talkDirections, std::vector<int>{90});
    EXPECT_EQ(hero->turnDirections, (std::vector<std::pair<int, int>>{{0, 90}}));
    EXPECT_EQ(hero->rotationAnimation, rotation2);  // the later one wins
    // The first rotation has to carry the rotation values too, two loops and no moving, although
    // the hero keeps just the second one as its rotation animation.
    struct Case {
        TBrnObjRef animation;
        int loops;
        bool move;
    } cases[] = {{walkA, 0, true}, {stand, 0, true},      {talk, 0, true},
                 {turn, 1, false}, {rotation1, 2, false}, {rotation2, 2, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.animation.GetInt(TTAnimation::AnimationNumberOfLoops), c.loops) << Name(c.animation);
        EXPECT_EQ(c.animation.GetBool(TTAnimation::AnimationMove), c.move) << Name(c.animation);
    }
    // Standing: the standing animation runs; the same outfit again changes nothing.
    ASSERT_NE(hero->currentAnimation, nullptr);
    // Kept to compare addresses: putting on the same outfit again must not replace the running
    // animation object.
    TGAnimation* running = hero->currentAnimation;
    EXPECT_EQ(running->GetDataObject(), stand);
    hero->SetCurrentOutfit(outfit);
    EXPECT_EQ(hero->currentAnimation, running);
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterAnimState), eStandingAnim);
}

TEST_F(Characters, CommentGroupsGatherTheEntriesOfOneCommand) {
    // Four entries share three commands: E0 and E2 have none, E1 has button 0 (Look) and E3 has
    // button 1 (Group). The expected groups are therefore no command with T0 and T2, Look with T1,
    // and Group with T3.
    Build("<Buttons tableId=\"2\"><Button id=\"0\" name=\"Look\" ButtonType=\"3\"/>"
          "<Button id=\"1\" name=\"Group\" ButtonType=\"5\">" +
          links("ButtonGroup", {2}, 2) +
          "</Button><Button id=\"2\" name=\"Push\" ButtonType=\"6\"/></Buttons>\n"
          "<Texts tableId=\"14\"><Text id=\"0\" name=\"T0\"/><Text id=\"1\" name=\"T1\"/><Text id=\"2\" "
          "name=\"T2\"/><Text id=\"3\" name=\"T3\"/></Texts>\n"
          "<CommentSets tableId=\"16\"><CommentSet id=\"0\" name=\"Full\">" +
          links("CommentSetEntries", {0, 1, 2, 3}, 27, true) +
          "</CommentSet><CommentSet id=\"1\" name=\"Empty\"/></CommentSets>\n"
          "<CommentSetEntries tableId=\"27\">"
          "<CommentSetEntry id=\"0\" name=\"E0\">" +
          link("CommentSetEntryText", 0, 14) +
          "</CommentSetEntry>"
          "<CommentSetEntry id=\"1\" name=\"E1\">" +
          link("CommentSetEntryText", 1, 14) + link("CommentSetEntryCommand", 0, 2) +
          "</CommentSetEntry>"
          "<CommentSetEntry id=\"2\" name=\"E2\">" +
          link("CommentSetEntryText", 2, 14) +
          "</CommentSetEntry>"
          "<CommentSetEntry id=\"3\" name=\"E3\">" +
          link("CommentSetEntryText", 3, 14) + link("CommentSetEntryCommand", 1, 2) +
          "</CommentSetEntry></CommentSetEntries>\n");
    hero->object.SetLink(TTCharacter::CharacterCurrentCommentSet, Object(eCommentSets, 0), true);
    ASSERT_EQ(hero->commentGroups.size(), 3u);
    // Entries without a command join the first group, in stored order.
    EXPECT_TRUE(hero->commentGroups[0]->command.IsEmpty());
    // T2 comes from the third entry, so the first group is still being filled after E1 has opened
    // a group of its own.
    ASSERT_EQ(hero->commentGroups[0]->texts.size(), 2u);
    EXPECT_EQ(Name(TBrnObjRef(hero->commentGroups[0]->texts[1])), "T2");
    EXPECT_EQ(Name(hero->commentGroups[1]->command), "Look");
    EXPECT_EQ(Name(hero->commentGroups[2]->command), "Group");

    hero->object.SetLink(TTCharacter::CharacterCurrentCommentSet, Object(eCommentSets, 1), true);
    // The new set replaces the three old groups instead of adding to them. Even a set without
    // entries leaves one group, so index 0 stays valid and only its text list is empty.
    ASSERT_EQ(hero->commentGroups.size(), 1u);
    EXPECT_TRUE(hero->commentGroups[0]->texts.empty());
    // Look had a text in the previous set; that group went with the set, so asking for it now must
    // not start any talking.
    hero->ShowComment(Object(eButtons, 0));  // nothing to say
    EXPECT_FALSE(control->IsTalking(hero->object));
}

TEST_F(Characters, GiveAndGiveAllMoveItemsWithoutDuplicates) {
    Build("<Objects tableId=\"6\"><Object id=\"0\" name=\"Key\" ObjectIsItem=\"T\"/>"
          "<Object id=\"1\" name=\"Coin\" ObjectIsItem=\"T\"/></Objects>\n");
    TBrnObjRef key = Object(eObjects, 0), coin = Object(eObjects, 1);
    TTCharacter(hero->object).AddItem(key, false);
    TTCharacter(hero->object).AddItem(coin, false);
    // The villain already owns a coin before the hero hands his over, which sets up the duplicate
    // for GiveAllItemsTo.
    TTCharacter(villain->object).AddItem(coin, false);
    // An empty receiver or an empty item is refused with false. The hero holds the key during both
    // rows, so a missing item is not what makes the first one fail.
    struct Case {
        TBrnObjRef receiver, item;
        bool result;
    } cases[] = {{TBrnObjRef(), key, false}, {villain->object, TBrnObjRef(), false}};
    for (const Case& c : cases)
        EXPECT_EQ(hero->GiveItemTo(c.receiver, c.item), c.result);
    EXPECT_TRUE(hero->GiveItemTo(villain->object, key));
    EXPECT_FALSE(TTCharacter(hero->object).HasItem(key));
    EXPECT_TRUE(TTCharacter(villain->object).HasItem(key));

    // With the key back, the hero holds key and coin, and the villain holds the same two. Handing
    // everything over must leave the villain with two links, not four.
    TTCharacter(hero->object).AddItem(key, false);
    hero->GiveAllItemsTo(villain->object);
    TBList items;
    villain->object.GetLinks(TTCharacter::CharacterItems, eOrderStored, items);
    EXPECT_EQ(items.size(), 2u);  // coin and key once each
    // The list still contains the villain's two items here, so the check for empty also relies on
    // GetLinks replacing the old content.
    hero->object.GetLinks(TTCharacter::CharacterItems, eOrderStored, items);
    EXPECT_TRUE(items.empty());
}

TEST_F(Characters, AssignToSceneEntersAreasAndFacesTheDirection) {
    Build();
    hero->AssignToScene(room, wxPoint(40, 50), 90);
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterPosition), wxPoint(40, 50));
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterDirection), 90);
    // The position is held twice, in the data object and in the entity's walk component, and one
    // call has to set both.
    EXPECT_EQ(EE()->FGet<EWalkPosition>(hero->entity)->position, wxPoint(40, 50));
    // The order among the scene's children is the y coordinate, 50, and not x, which is 40.
    EXPECT_FLOAT_EQ(EE()->FGet<EParent>(hero->entity)->order, 50.0f);
    EXPECT_EQ(hero->object.GetLink(TTCharacter::CharacterScene), room);
    EXPECT_EQ(hero->scene, room);
    // The scene's set of characters holds it.
    EXPECT_NE(EE()->FGet<ECharacterOnScene>(hero->entity), nullptr);
    EXPECT_EQ(EE()->FGet<EParent>(hero->entity)->parent, control->GetScene()->GetEntity());
}

// The frame asks this of every character through a place it keeps: the
// answer follows the game's current scene and the character's own.
TEST_F(Characters, OnTheCurrentSceneFollowsTheGamesSceneAndTheCharacters) {
    Build();
    EXPECT_TRUE(hero->IsOnCurrentScene());
    const TBrnObjRef garden = Object(eScenes, 1);
    // Written without a change event: the answer has to come from the link's present value, and
    // one refreshed only by events would still say true.
    control->GetGameObject().SetLink(TTGame::GameCurrentScene, garden, false);
    EXPECT_FALSE(hero->IsOnCurrentScene());
    hero->AssignToScene(garden, wxPoint(40, 50), -1);
    EXPECT_TRUE(hero->IsOnCurrentScene());
    EXPECT_FALSE(villain->IsOnCurrentScene());
    // The hero stays in the garden while the game goes back to the room, so the answers of both
    // characters flip although neither has moved.
    control->GetGameObject().SetLink(TTGame::GameCurrentScene, room, false);
    EXPECT_FALSE(hero->IsOnCurrentScene());
    EXPECT_TRUE(villain->IsOnCurrentScene());
}

TEST_F(Characters, LoadResumesTheWalkTheIdleAndTheFade) {
    Build();
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, NewOutfit(hero->object, 200), true);
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(300, 100), eSendChanged);
    EXPECT_EQ(hero->state, eStateWalking);
    Frame(100);
    // Save has to run before the position is read back, as the checks after Load compare against
    // what it left in the data object.
    hero->Save();
    const wxPoint saved = hero->object.GetPoint(TTCharacter::CharacterPosition);
    // What a savegame hands back: walking, an idle animation, a fade.
    hero->object.SetValue(TTCharacter::CharacterAnimState, int(eRandomAnim), eSendNever);
    hero->object.SetValue(TTCharacter::CharacterVisibility, 20, eSendNever);
    hero->object.SetValue(TTCharacter::CharacterDestVisibility, 80, eSendNever);
    hero->object.SetValue(TTCharacter::CharacterTimeToDestVisibility, 1000, eSendNever);
    // The handler is set to standing behind the data object's back, so the walk after Load can
    // come only from the saved fields.
    hero->state = eStateStanding;
    hero->Load();
    EXPECT_EQ(hero->state, eStateWalking);
    EXPECT_EQ(hero->position, saved);
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterDestination), wxPoint(300, 100));
    // The random animation is not resumed: its saved state comes back as the standing one.
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterAnimState), eStandingAnim);
    // Visibility is a percentage and alpha a fraction, so 20 gives 0.2. The fade towards 80 starts
    // from there, and its component on the entity shows that it is running.
    EXPECT_FLOAT_EQ(EE()->FGet<RColor>(hero->entity)->alpha, 0.2f);
    EXPECT_NE(EE()->FGet<RToDestAlpha>(hero->entity), nullptr);
    // The cap of 100 frames of 100 ms keeps a walk that never ends from hanging the test; the
    // position check then fails instead.
    for (int i = 0; i < 100 && hero->state == eStateWalking; ++i)
        Frame(100);
    EXPECT_EQ(hero->position, wxPoint(300, 100));
}

// Fault: putting on a loaded outfit runs a state update that writes the
// character's state back; a walk saved in another outfit still goes on.
TEST_F(Characters, AWalkSavedInAnotherOutfitResumes) {
    Build();
    TBrnObjRef before = NewOutfit(hero->object, 200), saved = NewOutfit(hero->object, 200);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, before, true);
    // What the savegame hands back: walking to (300, 100) in the other outfit.
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, saved, false);
    // The handler itself is still standing in the first outfit. Load must take the saved state and
    // destination before it changes the outfit, or it would read back the standing state written
    // by that change.
    hero->object.SetValue(TTCharacter::CharacterState, int(eStateWalking), eSendNever);
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(300, 100), eSendNever);
    hero->Load();
    EXPECT_EQ(hero->currentOutfit, saved);
    EXPECT_EQ(hero->state, eStateWalking);
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterDestination), wxPoint(300, 100));
    for (int i = 0; i < 100 && hero->state == eStateWalking; ++i)
        Frame(100);
    EXPECT_EQ(hero->position, wxPoint(300, 100));
}

// Fault: values of a savegame outside their range are brought back with a
// warning each.
TEST_F(Characters, HostileSavegameValuesAreBroughtIntoRange) {
    Build();
    // Directions wrap by full turns: 725 - 720 = 5 and -90 + 360 = 270. A bad state becomes 2, and
    // that includes 1, although 0 and 5 are kept. Animation state 6 is still accepted, while 7 and
    // -5 count as 0.
    struct Case {
        int state, anim, direction;
        int wantState, wantAnim, wantDirection;
    } cases[] = {{99, -5, 725, 2, 0, 5}, {1, 7, -90, 2, 0, 270}, {5, 6, 359, 5, 6, 359}, {0, 3, 0, 0, 3, 0}};
    for (const Case& c : cases) {
        // A fresh log for each row, so that a warning from an earlier row cannot satisfy a later
        // one.
        CapturedLog log;
        hero->object.SetValue(TTCharacter::CharacterState, c.state, eSendNever);
        hero->object.SetValue(TTCharacter::CharacterAnimState, c.anim, eSendNever);
        hero->object.SetValue(TTCharacter::CharacterDirection, c.direction, eSendNever);
        hero->Load();
        EXPECT_EQ(hero->state, c.wantState) << c.state;
        EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterDirection), c.wantDirection) << c.direction;
        // Works both ways: the last two rows change nothing and must load without a savegame
        // warning.
        const bool warned = c.state != c.wantState || c.anim != c.wantAnim || c.direction != c.wantDirection;
        EXPECT_EQ(log.Contains("savegame"), warned) << log.Text();
        if (c.anim != c.wantAnim) {
            EXPECT_TRUE(log.Contains("animation state")) << log.Text();
        }
    }
}

// Fault: a savegame that dresses the character differently moves the
// handler to the new outfit; destroying the character then leaves no
// handler behind on either outfit (AddressSanitizer watches the writes).
TEST_F(Characters, LoadedOutfitChangeThenDestructionLeavesNoHandler) {
    Build();
    TBrnObjRef person = Object(eCharacters, 1);
    TBrnObjRef first = NewOutfit(person), second = NewOutfit(person);
    TBrnObjRef walk = NewAnim(second, TTOutfit::OutfitWalkAnimations, 0);
    // Two planted steps act as a probe: a speed change on the outfit the handler watches clears
    // them.
    walk.SetValue(TTAnimation::AnimationWalkSteps, std::vector<float>{4, 4}, eSendNever);
    person.SetLink(TTCharacter::CharacterCurrentOutfit, first, false);
    // Held by a plain pointer because the test has to destroy the handler at a chosen moment,
    // before the last writes.
    auto* c = new THCharacter(person, room);
    c->Init();
    EXPECT_EQ(c->GetWatchedOutfit(), first);
    person.SetLink(TTCharacter::CharacterCurrentOutfit, second, false);  // as a savegame writes it
    c->Load();
    EXPECT_EQ(c->GetWatchedOutfit(), second);
    EXPECT_EQ(c->currentOutfit, second);
    // Sent with an event, since only a handler listening to the second outfit can empty the walk
    // steps.
    second.SetValue(TTOutfit::OutfitCharacterSpeed, 300, eSendChanged);
    std::vector<float> steps;
    EXPECT_EQ(walk.GetFloats(TTAnimation::AnimationWalkSteps, steps), 0);  // the handler heard it
    delete c;
    // Nobody listens any more: these writes reach no freed handler.
    first.SetValue(TTOutfit::OutfitCharacterSpeed, 10, eSendChanged);
    second.SetValue(TTOutfit::OutfitCharacterSpeed, 20, eSendChanged);
    // The character's own data object is written as well, because the handler listened there
    // besides the outfit.
    person.SetValue(TTCharacter::CharacterPosition, wxPoint(5, 5), eSendChanged);
}

// A character's entity answers for its behaviour list, so that scripts can
// attach behaviours to a character and its events reach them.
TEST_F(Characters, ACharactersEntityHoldsItsBehaviourList) {
    Build();
    // Has to come before the next line, which dereferences the service in the runtime.
    InstallObjectManager();
    TObjectManagerService& objects = *Runtime().objects;
    EXPECT_EQ(objects.EntityBehaviours(hero->GetEntity(), eCharacterBehaviour), &hero->behaviours);
    EXPECT_EQ(objects.EntityBehaviours(villain->GetEntity(), eCharacterBehaviour), &villain->behaviours);
    // The kind must fit the entity: a character asked for object behaviours, a scene asked for
    // character behaviours and the invalid entity -1 all give null, not an empty list.
    EXPECT_EQ(objects.EntityBehaviours(hero->GetEntity(), eObjectBehaviour), nullptr);
    EXPECT_EQ(objects.EntityBehaviours(control->GetScene()->GetEntity(), eCharacterBehaviour), nullptr);
    EXPECT_EQ(objects.EntityBehaviours(-1, eCharacterBehaviour), nullptr);

    // Any address will do as a behaviour here, as the test only compares the pointer.
    int script = 0;
    void* behaviour = &script;
    AttachCharacterBehaviour(villain->object, behaviour);
    EXPECT_EQ(villain->behaviours, std::vector<void*>{behaviour});
    EXPECT_TRUE(hero->behaviours.empty());
    // Removal also keeps the villain's list from holding the address of a local variable after the
    // test body ends.
    RemoveCharacterBehaviour(villain->object, behaviour);
    EXPECT_TRUE(villain->behaviours.empty());
}

}  // namespace
