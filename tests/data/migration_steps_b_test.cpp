// The version steps 110 to 206 that restructure objects: standing
// animations, position frames, interface classes, relations, text languages,
// build rules, walk steps, conditions, buses and components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/migration/audiobuses.h"
#include "data/migration/migration.h"
#include "data/migration/migrationutil.h"
#include "data/migration/steps.h"
#include "data/schema/brennacgame.h"
#include "migrationfixture.h"
#include "testutil/capturedlog.h"

namespace {

// The tests follow one pattern: set the version, build objects in the shape that version had, run
// a single step by its threshold and read the result back. The helpers here turn lists into names,
// so that expected lists can be written out in full.
class MigrationStepsB : public MigrationFixture {
protected:
    static std::string Name(const TBrnObjRef& o) { return o.GetName().mb_str(); }
    // A null entry becomes "-", which keeps the positions of the other names right in the
    // comparison.
    static std::vector<std::string> Names(const TBList& list) {
        std::vector<std::string> names;
        for (TBrennacObject* o : list)
            names.push_back(o ? Name(TBrnObjRef(o)) : "-");
        return names;
    }
    // The order argument decides what is tested: eOrderStored gives the list as it was written,
    // eOrderByOrder sorts by the order numbers of the objects.
    std::vector<std::string> LinkNames(const TBrnObjRef& owner, const char* field, eTypeOrder order) {
        TBList list;
        owner.GetLinks(F(field), order, list);
        return Names(list);
    }
    // The defaults, no offset and a pause of -1, let a test name only the properties that its step
    // reads.
    static TSprite Sprite(const char* path, wxPoint position = wxPoint(0, 0), int pause = -1) {
        TSprite s{wxFileName(wxString(path))};
        s.SetPosition(position);
        s.SetPause(pause);
        return s;
    }
    // An outfit without the standard animations a new one gets.
    TBrnObjRef BareOutfit() {
        TBrnObjRef outfit = Make(eOutfits);
        // The three lists are emptied so that expected lists contain nothing but what the test
        // made and the step added. The callback removes objects from the very list being walked,
        // so it relies on brnForEachLink coping with that.
        for (const char* field : {"OutfitStandingAnimations", "OutfitWalkAnimations", "OutfitTalkAnimations"})
            brnForEachLink(outfit, F(field), eOrderStored, [](TBrnObjRef a) { a.Remove(); });
        return outfit;
    }
    // The reference is a handle to the object, so returning it by value lets Named wrap a Make
    // call in one expression.
    TBrnObjRef Named(TBrnObjRef o, const char* name) {
        o.SetName(TCharHolder(name));
        return o;
    }
};

// ---- 110 to 112 ----

TEST_F(MigrationStepsB, Step110MakesStandingAnimationsAndDropsEmptyWalks) {
    // A walk animation with a standing picture yields a standing animation for its direction
    // unless one exists. A mirrored walk yields one that mirrors the standing animation of its
    // source's direction. A walk with no sprites, standing picture or mirror is removed.
    Version(110);
    TBrnObjRef outfit = BareOutfit();
    // The two flags choose which pictures the walk has. The walk gets two sprites, different from
    // the standing picture, so that the test can tell later which of them was taken over.
    auto walk = [&](const char* name, int direction, bool standing, bool sprites) {
        TBrnObjRef w = Named(Make(eAnimations, outfit, "OutfitWalkAnimations"), name);
        w.SetValue(F("AnimationDirection"), direction, eSendNever);
        if (standing)
            w.SetValue(F("AnimationStandingSprite"), Sprite("stand.png"), eSendNever);
        if (sprites)
            w.SetValue(F("AnimationSprites"), std::vector<TSprite>{Sprite("a.png"), Sprite("b.png")}, eSendNever);
        w.SetValue(F("AnimationCenter"), wxPoint(5, 6), eSendNever);
        return w;
    };
    walk("Right", 90, true, true);
    // The direction 180 gets two standing animations below, so this walk must not add a third,
    // although it has a standing picture.
    walk("Down", 180, true, true);
    // With neither pictures nor a mirror this is the one walk missing from the list at the end.
    walk("Empty", 45, false, false);
    TBrnObjRef mirrored = walk("Left", 270, false, false);
    mirrored.SetLink(F("AnimationMirror"), walk("Up", 0, false, true), false);
    // Already has a standing animation for 180, twice, and none for 0.
    for (const char* name : {"Stand180a", "Stand180b"}) {
        TBrnObjRef s = Named(Make(eAnimations, outfit, "OutfitStandingAnimations"), name);
        s.SetValue(F("AnimationDirection"), 180, eSendNever);
    }
    // Shares direction 0 with Up. Up has no standing picture and makes no standing animation, so
    // the direction is still free and Left2 gets its own.
    TBrnObjRef left2 = walk("Left2", 0, false, false);
    // The result of the walk call for Down was not kept, so the object is searched by name in the
    // outfit's list.
    TBrnObjRef down = TBrnObjRef();
    brnForEachLink(outfit, F("OutfitWalkAnimations"), eOrderStored, [&](TBrnObjRef w) {
        if (Name(w) == "Down")
            down = w;
    });
    left2.SetLink(F("AnimationMirror"), down, false);

    Step(110);
    TBList standing;
    outfit.GetLinks(F("OutfitStandingAnimations"), eOrderStored, standing);
    ASSERT_EQ(Names(standing), (std::vector<std::string>{"Stand180a", "Stand180b", "Right", "Left2"}));
    // standing[1] is Stand180b: of two standing animations for the same direction, the later one
    // becomes the mirror source.
    EXPECT_TRUE(TBrnObjRef(standing[3]).GetLink(F("AnimationMirror")) == TBrnObjRef(standing[1]));
    const TBrnObjRef made(standing[2]);
    EXPECT_EQ(made.GetInt(F("AnimationDirection")), 90);
    // The order number of a made animation equals its direction, here 90.
    EXPECT_EQ(made.GetOrder(), 90);
    EXPECT_EQ(made.GetPoint(F("AnimationCenter")), wxPoint(5, 6));
    std::vector<TSprite> sprites;
    made.GetSprites(F("AnimationSprites"), sprites);
    // The new animation holds the standing picture alone, not the two sprites of the walk, and
    // takes the walk's centre.
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(std::string(sprites[0].GetPath().GetFullPath().mb_str()), "stand.png");
    // Left2 mirrors Down (180); 0 has no standing animation yet: it mirrors
    // the later of the two for 180. Left mirrors Up, which has no standing
    // picture: nothing.
    EXPECT_EQ(LinkNames(outfit, "OutfitWalkAnimations", eOrderStored),
              (std::vector<std::string>{"Right", "Down", "Left", "Up", "Left2"}));
}

// Here the mirrored walk's source has a standing picture and its direction already has standing
// animations, so the step must mirror one of these and add nothing for the source.
TEST_F(MigrationStepsB, Step110MirroredWalksGetMirroredStandingAnimations) {
    Version(110);
    TBrnObjRef outfit = BareOutfit();
    TBrnObjRef source = Named(Make(eAnimations, outfit, "OutfitWalkAnimations"), "Right");
    source.SetValue(F("AnimationDirection"), 90, eSendNever);
    source.SetValue(F("AnimationStandingSprite"), Sprite("stand.png"), eSendNever);
    source.SetValue(F("AnimationSprites"), std::vector<TSprite>{Sprite("a.png")}, eSendNever);
    // First and Later both stand for direction 90. They keep Right from getting an animation out
    // of stand.png, and the mirrored one has to pick Later.
    TBrnObjRef first = Named(Make(eAnimations, outfit, "OutfitStandingAnimations"), "First");
    first.SetValue(F("AnimationDirection"), 90, eSendNever);
    TBrnObjRef later = Named(Make(eAnimations, outfit, "OutfitStandingAnimations"), "Later");
    later.SetValue(F("AnimationDirection"), 90, eSendNever);
    TBrnObjRef mirror = Named(Make(eAnimations, outfit, "OutfitWalkAnimations"), "Left");
    mirror.SetValue(F("AnimationDirection"), 270, eSendNever);
    mirror.SetLink(F("AnimationMirror"), source, false);
    Step(110);
    TBList standing;
    outfit.GetLinks(F("OutfitStandingAnimations"), eOrderStored, standing);
    ASSERT_EQ(Names(standing), (std::vector<std::string>{"First", "Later", "Left"}));
    const TBrnObjRef made(standing[2]);
    EXPECT_TRUE(made.GetLink(F("AnimationMirror")) == later);
    EXPECT_EQ(made.GetInt(F("AnimationDirection")), 270);
    EXPECT_EQ(made.GetOrder(), 270);
    // A mirrored walk without sprites stays.
    EXPECT_EQ(LinkNames(outfit, "OutfitWalkAnimations", eOrderStored), (std::vector<std::string>{"Right", "Left"}));
}

// When an animation ends on a shifted last sprite, the step adds a command at that last frame that
// carries the offset. The test checks which animations qualify and where the command goes if the
// frame already has an action.
TEST_F(MigrationStepsB, Step110PositionFramesForSceneObjectsAndButtons) {
    Version(110);
    TBrnObjRef scene = Make(eScenes);
    TBrnObjRef object = Make(eObjects, scene, "SceneObjects");
    TBrnObjRef button = Make(eButtons);
    TBrnObjRef outfit = Make(eOutfits);
    const TActionPartFields f;
    struct Case {
        TBrnObjRef owner;
        const char* field;
        wxPoint last;
        bool reset;
        int loops;
        bool frames;  // expected
    };
    // The first two rows qualify. Each of the others breaks one condition: the last offset is
    // zero, the position is reset, the number of loops is not 0, or the owner is neither a scene
    // object nor a button.
    const std::vector<Case> cases = {
        {object, "ObjectAnimations", {12, -4}, false, 0, true},
        {button, "ButtonAnimations", {1, 1}, false, 0, true},
        {object, "ObjectAnimations", {0, 0}, false, 0, false},
        {object, "ObjectAnimations", {3, 3}, true, 0, false},
        {object, "ObjectAnimations", {3, 3}, false, 1, false},
        {outfit, "OutfitWalkAnimations", {3, 3}, false, 0, false},
    };
    std::vector<TBrnObjRef> animations;
    for (const Case& c : cases) {
        TBrnObjRef a = Make(eAnimations, c.owner, c.field);
        // Four sprites without offset and a fifth with the row's offset, so the last frame has
        // index 4, the number expected below.
        std::vector<TSprite> sprites(4, Sprite("s.png"));
        sprites.push_back(Sprite("s.png", c.last));
        a.SetValue(F("AnimationSprites"), sprites, eSendNever);
        a.SetValue(F("AnimationResetPosition"), c.reset, eSendNever);
        a.SetValue(F("AnimationNumberOfLoops"), c.loops, eSendNever);
        animations.push_back(a);
    }
    // The first already has frame 4 with an action and one part.
    TBrnObjRef frame = Make(eAnimationFrames, animations[0], "AnimationPropertyFrames");
    frame.SetValue(F("AnimationFrameIndex"), 4, eSendNever);
    TBrnObjRef action = Make(eActions, frame, "AnimationFrameAction");
    TBrnObjRef old = Make(eActionParts, action, "ActionActionParts");
    old.SetValue(f.command, 24, eSendNever);

    Step(110);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        TBList frames;
        animations[i].GetLinks(F("AnimationPropertyFrames"), eOrderStored, frames);
        // The first animation had a frame 4 before the step and still has just one: the step
        // reuses an existing frame instead of adding a second for the same index.
        ASSERT_EQ(frames.size(), cases[i].frames ? 1u : 0u);
        if (!cases[i].frames)
            continue;
        const TBrnObjRef fr(frames[0]);
        EXPECT_EQ(fr.GetInt(F("AnimationFrameIndex")), 4);
        TBList parts;
        fr.GetLink(F("AnimationFrameAction")).GetLinks(F("ActionActionParts"), eOrderByOrder, parts);
        ASSERT_GE(parts.size(), 1u);
        // The new part has to sort first, before any part that was there. For the first row it
        // holds 152 with x 12 in i, y -4 in altInt, and 1 in altInt2.
        const TBrnObjRef first(parts[0]);
        EXPECT_EQ(first.GetInt(f.command), 152);
        EXPECT_EQ(first.GetInt(f.i), cases[i].last.x);
        EXPECT_EQ(first.GetInt(f.altInt), cases[i].last.y);
        EXPECT_EQ(first.GetInt(f.altInt2), 1);
        if (i == 0) {
            // The part with command 24 is the same object as before and has moved to second place.
            ASSERT_EQ(parts.size(), 2u);
            EXPECT_TRUE(TBrnObjRef(parts[1]) == old);
        }
    }
}

// Three small steps share one test because each changes a single field. The version is set again
// before each group.
TEST_F(MigrationStepsB, Steps110To112GameAndAnimationFlags) {
    Version(110);
    struct Draw {
        // 3 and -1 are not kept and become 0; 2 and 0 pass through unchanged.
        int before, after;
    } draws[] = {{3, 0}, {-1, 0}, {2, 2}, {0, 0}};
    for (const Draw& d : draws) {
        Game().SetValue(F("GameDrawActionText"), d.before, eSendNever);
        Step(110);
        EXPECT_EQ(Game().GetInt(F("GameDrawActionText")), d.after) << d.before;
    }
    Version(111);
    struct Replay {
        bool random, opposite;
        // The two old flags become one number. Random order wins over opposite direction: with
        // both set the result is 2, with the latter alone 1, with neither 0.
        int replay;
    } replays[] = {{true, true, 2}, {true, false, 2}, {false, true, 1}, {false, false, 0}};
    std::vector<TBrnObjRef> animations;
    for (const Replay& r : replays) {
        animations.push_back(Make(eAnimations));
        animations.back().SetValue(F("AnimationRandomOrder"), r.random, eSendNever);
        animations.back().SetValue(F("AnimationOppositeDirection"), r.opposite, eSendNever);
    }
    Step(111);
    for (size_t i = 0; i < animations.size(); ++i)
        EXPECT_EQ(animations[i].GetInt(F("AnimationReplay")), replays[i].replay) << i;

    Version(112);
    // The centre stays where the owner is an outfit or a cursor. It is set to zero for an object's
    // animation and for one without an owner, which a table of -1 stands for.
    struct Center {
        int table;
        const char* field;
        wxPoint after;
    } centers[] = {{eOutfits, "OutfitWalkAnimations", {7, 7}},
                   {eCursors, "CursorActiveAnimation", {7, 7}},
                   {eObjects, "ObjectAnimations", {0, 0}},
                   {-1, nullptr, {0, 0}}};
    std::vector<TBrnObjRef> placed;
    for (const Center& c : centers) {
        // A negative table makes an animation that no list refers to; the others are created below
        // a fresh owner in the named field.
        TBrnObjRef a = c.table < 0 ? Make(eAnimations) : Make(eAnimations, Make(c.table), c.field);
        a.SetValue(F("AnimationCenter"), wxPoint(7, 7), eSendNever);
        placed.push_back(a);
    }
    Step(112);
    for (size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i].GetPoint(F("AnimationCenter")), centers[i].after) << i;
}

// ---- 113 ----

TEST_F(MigrationStepsB, Step113SharesCharacterInterfacesWithClasses) {
    // The interfaces a character owns are copied to the game and given a class by their position
    // in the character's list. The old ones are deleted, so references from outside into them must
    // be moved to the matching child of the copy. The test sets up one reference of each kind and
    // follows them.
    Version(113);
    const TActionPartFields f;
    TBrnObjRef ann = Named(Make(eCharacters), "Ann");
    // The position decides the class: Main becomes MainInterface, Bag becomes Inventory, and both
    // Map and Extra become Miscellaneous.
    std::vector<TBrnObjRef> owned;
    for (const char* name : {"Main", "Bag", "Map", "Extra"}) {
        owned.push_back(Named(Make(eInterfaces, ann, "CharacterInterfaces"), name));
        owned.back().GetObjectPointer()->SetOrder(static_cast<int>(owned.size()));
    }
    // One interface the game owns, listed by a second character.
    TBrnObjRef shared = Named(Make(eInterfaces, Game(), "GameInterfaces"), "Shared");
    TBrnObjRef bob = Named(Make(eCharacters), "Bob");
    bob.SetLink(F("CharacterInterfaces"), shared, false);
    // Buttons and conditions of the main interface, referenced from outside.
    std::vector<TBrnObjRef> buttons;
    for (const char* name : {"B0", "B1", "B2"}) {
        buttons.push_back(Named(Make(eButtons, owned[0], "InterfaceButtons"), name));
        // The orders 1 to 3 give each button a definite position. Old and new buttons are matched
        // by it, so B1 has to be found again as the second button of the copy.
        buttons.back().GetObjectPointer()->SetOrder(static_cast<int>(buttons.size()));
    }
    TBrnObjRef condition = Named(Make(eConditions, owned[0], "InterfaceConditions"), "C0");
    TBrnObjRef foreign = Named(Make(eButtons, shared, "InterfaceButtons"), "Foreign");
    TBrnObjRef grouped = Named(Make(eButtons, shared, "InterfaceButtons"), "Grouped");
    // The group mixes members of the copied interface with one of the shared interface, which is
    // not copied. Foreign has to stay the same object while B0 and B2 are replaced.
    for (const TBrnObjRef& member : {buttons[2], foreign, buttons[0]})
        grouped.SetLink(F("ButtonGroup"), member, false);
    TBrnObjRef action = Make(eActions, Make(eScenes), "SceneActions");
    action.SetLink(F("ActionCommand"), buttons[1], false);
    TBrnObjRef object = Make(eObjects);
    object.SetLink(F("ObjectCondition"), condition, false);
    // A link from the interface to its own button. After copying, it must lead to the copy's
    // button and not back into the old interface.
    owned[0].SetLink(F("InterfaceStandardCommand"), buttons[2], false);

    // i, a, b and link are the values before the step; linkAfter and the new numbers are what it
    // must leave.
    struct Part {
        int command, i, a, b;
        TBrnObjRef link;
        const char* linkAfter;  // class name, button/condition name or interface name
        int newI, newA, newB;
    };
    // For 56 and 112 the interface, given by number or link, becomes a class link and the numbers
    // move down one field. With a 4 and b 9, 112 ends as 4, 9, 0, while 56 keeps only the 4. A
    // number is used where no link is set: 1 gives MainInterface, 2 Inventory, 7 Miscellaneous. 90
    // gets the copied interface and i 0; 45 and 10 keep their numbers and get just the replaced
    // link.
    const std::vector<Part> parts = {
        {56, 2, 4, 9, TBrnObjRef(), "Inventory", 4, 0, 0},
        {112, 1, 4, 9, TBrnObjRef(), "MainInterface", 4, 9, 0},
        {112, 7, 4, 9, TBrnObjRef(), "Miscellaneous", 4, 9, 0},
        {112, 0, 4, 9, owned[0], "MainInterface", 4, 9, 0},
        {56, 0, 4, 9, shared, "MainInterface", 4, 0, 0},
        {90, 3, 4, 9, owned[1], "Bag", 0, 4, 9},
        {45, 3, 4, 9, buttons[1], "B1", 3, 4, 9},
        {10, 3, 4, 9, condition, "C0", 3, 4, 9},
    };
    std::vector<TBrnObjRef> made;
    for (const Part& p : parts) {
        made.push_back(Make(eActionParts, action, "ActionActionParts"));
        made.back().SetValue(f.command, p.command, eSendNever);
        made.back().SetValue(f.i, p.i, eSendNever);
        made.back().SetValue(f.altInt, p.a, eSendNever);
        made.back().SetValue(f.altInt2, p.b, eSendNever);
        if (!p.link.IsEmpty())
            made.back().SetLink(f.link, p.link, false);
        // Only the part with command 90 has a second link, which the step has to clear.
        made.back().SetLink(f.altLink, p.command == 90 ? shared : TBrnObjRef(), false);
    }

    Step(113);
    // Five new classes after those the game had.
    std::vector<std::string> classNames;
    brnForEachLink(Game(), F("GameInterfaceClasses"), eOrderStored, [&](TBrnObjRef c) {
        classNames.push_back(std::string(c.GetStr(F("InterfaceClassName")).mb_str()));
    });
    // The game may have classes of its own already, so the last five are cut out and compared. The
    // assertion must come first, since end() - 5 needs at least five entries.
    ASSERT_GE(classNames.size(), 5u);
    classNames.erase(classNames.begin(), classNames.end() - 5);
    EXPECT_EQ(classNames, (std::vector<std::string>{"MainInterface", "Inventory", "SecondaryInterface",
                                                    "OptionsInterface", "Miscellaneous"}));
    // The class name is read through the interface's link, so this also fails when an interface
    // got no class.
    auto className = [&](const TBrnObjRef& interface) {
        return std::string(interface.GetLink(F("InterfaceInterfaceClass")).GetStr(F("InterfaceClassName")).mb_str());
    };
    TBList annList;
    ann.GetLinks(F("CharacterInterfaces"), eOrderStored, annList);
    ASSERT_EQ(Names(annList), (std::vector<std::string>{"Main", "Bag", "Map", "Extra"}));
    const char* expected[] = {"MainInterface", "Inventory", "Miscellaneous", "Miscellaneous"};
    // The copies keep the order of the character's list, so index k pairs each copy with its
    // original in owned.
    for (size_t k = 0; k < annList.size(); ++k) {
        const TBrnObjRef copy(annList[static_cast<int>(k)]);
        EXPECT_EQ(className(copy), expected[k]);
        EXPECT_EQ(copy.GetParent().GetId().table, -1);  // the game owns it
        EXPECT_TRUE(owned[k].IsEmpty()) << k;           // the old one is gone
    }
    // Main's copy is the target of most references checked below.
    const TBrnObjRef main(annList[0]);
    TBList newButtons;
    main.GetLinks(F("InterfaceButtons"), eOrderByOrder, newButtons);
    ASSERT_EQ(Names(newButtons), (std::vector<std::string>{"B0", "B1", "B2"}));
    // Bob's first interface: not copied, only classed.
    EXPECT_EQ(className(shared), "MainInterface");
    EXPECT_TRUE(shared.GetParent() == Game());
    EXPECT_EQ(LinkNames(bob, "CharacterInterfaces", eOrderStored), (std::vector<std::string>{"Shared"}));

    // buttons[1] was the target before, so the second button of the copy must be the target now.
    // The comparison is by object, because the old and new buttons have the same names.
    EXPECT_TRUE(action.GetLink(F("ActionCommand")) == TBrnObjRef(newButtons[1]));
    EXPECT_TRUE(main.GetLink(F("InterfaceStandardCommand")) == TBrnObjRef(newButtons[2]));
    EXPECT_EQ(Name(object.GetLink(F("ObjectCondition"))), "C0");
    EXPECT_TRUE(object.GetLink(F("ObjectCondition")).GetParent() == main);
    TBList group;
    grouped.GetLinks(F("ButtonGroup"), eOrderStored, group);
    ASSERT_EQ(group.size(), 3u);
    std::vector<std::string> owners;
    // Writes each member as button@interface. The old and new interface are both called Main, so
    // the names cannot tell them apart; the check of group[1] below does that by identity.
    for (TBrennacObject* member : group)
        owners.push_back(Name(TBrnObjRef(member)) + "@" + Name(TBrnObjRef(member).GetParent()));
    // Written in the order of the sorted list.
    EXPECT_EQ(owners, (std::vector<std::string>{"Foreign@Shared", "B0@Main", "B2@Main"}));
    EXPECT_TRUE(TBrnObjRef(group[1]) == TBrnObjRef(newButtons[0]));

    for (size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE(k);
        const TBrnObjRef link = made[k].GetLink(f.link);
        // A class keeps its name in a field of its own, the other link targets in the object name.
        // Choosing by table lets one expected string serve for both.
        const std::string linkName = link.GetId().table == eInterfaceClasses
                                         ? std::string(link.GetStr(F("InterfaceClassName")).mb_str())
                                         : Name(link);
        EXPECT_EQ(linkName, parts[k].linkAfter);
        EXPECT_EQ(made[k].GetInt(f.i), parts[k].newI);
        EXPECT_EQ(made[k].GetInt(f.altInt), parts[k].newA);
        EXPECT_EQ(made[k].GetInt(f.altInt2), parts[k].newB);
        if (parts[k].command == 90) {
            EXPECT_TRUE(made[k].GetLink(f.altLink).IsEmpty());
        }
    }
}

// References are moved by position in the old interface's list. Here that list and the copy's list
// need not match, because one entry is listed but not owned.
TEST_F(MigrationStepsB, Step113GroupMembersBeyondTheCopyDropOut) {
    Version(113);
    TBrnObjRef ann = Make(eCharacters);
    TBrnObjRef main = Make(eInterfaces, ann, "CharacterInterfaces");
    TBrnObjRef button = Make(eButtons, main, "InterfaceButtons");
    TBrnObjRef other = Make(eButtons);
    // A stray entry that the old interface lists but that it does not own:
    // the copy does not hold it.
    main.SetLink(F("InterfaceButtons"), other, false);
    TBrnObjRef grouped = Make(eButtons);
    // The stray button comes first in the group, so the step meets it before the one that was
    // really copied.
    grouped.SetLink(F("ButtonGroup"), other, false);
    grouped.SetLink(F("ButtonGroup"), button, false);
    Step(113);
    TBList group;
    grouped.GetLinks(F("ButtonGroup"), eOrderStored, group);
    TBList copies;
    ann.GetLinks(F("CharacterInterfaces"), eOrderStored, copies);
    ASSERT_EQ(copies.size(), 1u);
    TBList copied;
    TBrnObjRef(copies[0]).GetLinks(F("InterfaceButtons"), eOrderByOrder, copied);
    // Every member of the old interface's list at a position the copy has
    // is replaced; the others drop out.
    for (TBrennacObject* member : group)
        EXPECT_NE(TBrnObjRef(member).GetParent().GetId(), main.GetId());
    // A member survives by being replaced with a button of the copy, so the group cannot end up
    // longer than the copy's button list.
    EXPECT_LE(group.size(), copied.size());
}

TEST_F(MigrationStepsB, Step113CopiesAnInterfaceWhoseChildrenLeadBackToIt) {
    // Copying follows child links, and here these form a circle from Main to B and back to Main.
    // The step must notice objects it has visited, or it would never return. What counts is that
    // it ends with one copy holding one button.
    Version(113);
    TBrnObjRef ann = Make(eCharacters);
    TBrnObjRef main = Named(Make(eInterfaces, ann, "CharacterInterfaces"), "Main");
    TBrnObjRef button = Named(Make(eButtons, main, "InterfaceButtons"), "B");
    // Bad data: the button holds its own interface as a child.
    button.GetObjectPointer()->SetLink(F("ButtonAnimation"), main.GetId(), true, false);
    Step(113);
    TBList copies;
    ann.GetLinks(F("CharacterInterfaces"), eOrderStored, copies);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(LinkNames(TBrnObjRef(copies[0]), "InterfaceButtons", eOrderStored), (std::vector<std::string>{"B"}));
}

// ---- 114 to 172 ----

TEST_F(MigrationStepsB, GameAndOutfitDefaultsByThreshold) {
    // The value is a double so that one column can hold whole numbers, floats, colours and
    // booleans; the field's type decides below how it is read.
    struct Case {
        int threshold;
        const char* field;
        bool outfit;
        double value;
    } cases[] = {
        {117, "GamePictureCacheSize", false, 40},
        {118, "GameInterfaceComposedFiles", false, 0},
        {120, "GameGameComposedFiles", false, 0},
        {133, "GameVideosEncrypted", false, 1},
        {136, "GameObjectTextOutput", false, 0},
        {146, "GamePreloadPicThreads", false, 3},
        {146, "GamePreloadedPicBufferSize", false, 16384},
        {146, "GamePicBufferSize", false, 120000},
        {163, "SpeakerSoundPanFactor", false, 8},
        {172, "GameLeftHoldBehaviour", false, 0},
        {172, "GameMiddleClickBehaviour", false, 0},
        {172, "GameRightClickBehaviour", false, 0},
        {139, "OutfitCameraHeight", true, 0},
        {139, "OutfitLightPosY", true, 1.0},
        {139, "OutfitLightColor", true, 0x99998E},
        {141, "OutfitModelScaleFactor", true, 100},
        {141, "OutfitModelToonNuances", true, 3},
        {141, "OutfitModelOutlineWidth", true, 20},
        {143, "OutfitAmbientLightColor", true, 0x7F7F66},
        {159, "OutfitModelShadow", true, 2},
        {159, "OutfitModelAmbientOcclusion", true, 50},
        {162, "OutfitRandomMinTime", true, 10000},
        {162, "OutfitRandomMaxTime", true, 30000},
        {167, "OutfitSlideWalkAnimation", true, 1},
        {114, "CharacterTint", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Each row starts from an empty database, so a default written for one threshold cannot
        // make a later row pass.
        db.Clear();
        Version(c.threshold);
        TBrnObjRef target = c.outfit ? Make(eOutfits) : Game();
        TBrnObjRef character = Make(eCharacters);
        // This row belongs to a character, which the outfit flag cannot express, so the target is
        // replaced here.
        if (std::string(c.field) == "CharacterTint")
            target = character;
        const int field = F(c.field);
        const int kind = target.GetTypeField(field);
        // The field first gets a value that differs from the expected one: 77, which no row
        // expects, or the opposite for a boolean. GameVideosEncrypted, for instance, expects 1 and
        // starts as false. A step that writes nothing therefore fails.
        if (kind == TYPE_FLOAT)
            target.SetValue(field, 77.0f, eSendNever);
        else if (kind == TYPE_BOOL)
            target.SetValue(field, c.value == 0, eSendNever);
        else
            target.SetValue(field, 77, eSendNever);
        // Runs the step registered for the row's threshold, so a default moved to another step is
        // noticed as well.
        Step(c.threshold);
        if (kind == TYPE_FLOAT)
            EXPECT_FLOAT_EQ(target.GetFloat(field), static_cast<float>(c.value));
        else if (kind == TYPE_BOOL)
            EXPECT_EQ(target.GetBool(field), c.value != 0);
        else
            EXPECT_EQ(target.GetInt(field), static_cast<int>(c.value));
    }
}

// From the list point, other, character, other, the step keeps point and other: the character is
// no point and the second mention of other is a duplicate. A relation of a point to itself is left
// alone.
TEST_F(MigrationStepsB, Step126CleansPointRelations) {
    Version(126);
    TBrnObjRef point = Make(ePoints), other = Make(ePoints), character = Make(eCharacters);
    for (const TBrnObjRef& r : {point, other, character, other})
        point.SetLink(F("PointRelations"), r, false);
    // A list without anything to clean must come through with its one entry.
    TBrnObjRef clean = Make(ePoints);
    clean.SetLink(F("PointRelations"), other, false);
    Step(126);
    TBList relations;
    point.GetLinks(F("PointRelations"), eOrderStored, relations);
    ASSERT_EQ(relations.size(), 2u);
    EXPECT_TRUE(TBrnObjRef(relations[0]) == point);
    EXPECT_TRUE(TBrnObjRef(relations[1]) == other);
    EXPECT_EQ(clean.GetLinksListSize(F("PointRelations")), 1);
}

TEST_F(MigrationStepsB, Steps130And134RemoveTemporaryAnimationsAndStrayFrames) {
    Version(130);
    // The animation is recognised by this exact name. The references are handles, so temp turns
    // empty once its object has been removed.
    TBrnObjRef temp = Named(Make(eAnimations), "<TempMirroredAnimation>");
    TBrnObjRef kept = Named(Make(eAnimations), "Walk");
    Step(130);
    EXPECT_TRUE(temp.IsEmpty());
    EXPECT_FALSE(kept.IsEmpty());

    Version(134);
    // Three sprites make 0, 1 and 2 the valid frame indices.
    kept.SetValue(F("AnimationSprites"), std::vector<TSprite>(3, Sprite("s.png")), eSendNever);
    std::vector<TBrnObjRef> frames;
    for (int index : {0, 1, 2, 3, -1}) {
        frames.push_back(Make(eAnimationFrames, kept, "AnimationPropertyFrames"));
        frames.back().SetValue(F("AnimationFrameIndex"), index, eSendNever);
    }
    Step(134);
    // Index 3 is one past the last sprite and -1 lies before the first, so these two frames go and
    // the other three stay in the list.
    const bool removed[] = {false, false, false, true, true};
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].IsEmpty(), removed[i]) << i;
    EXPECT_EQ(kept.GetLinksListSize(F("AnimationPropertyFrames")), 3);
}

TEST_F(MigrationStepsB, Steps148To159CharactersParticlesTexturesAndShadows) {
    Version(151);
    TBrnObjRef character = Make(eCharacters);
    character.SetValue(F("CharacterActionDestPosition"), wxPoint(4, 5), eSendNever);
    TBrnObjRef particle = Make(eParticles);
    // The positions become whole numbers by cutting off the fraction, not by rounding down: 12.7
    // gives 12 and -3.9 gives -3, where rounding down would give -4.
    particle.SetValue(F("ParticleXPos"), 12.7f, eSendNever);
    particle.SetValue(F("ParticleYPos"), -3.9f, eSendNever);
    // The two old counts are added up into a single one, 5 + 6 = 11.
    Game().SetValue(F("GamePreallocatedTextures3Bpt"), 5, eSendNever);
    Game().SetValue(F("GamePreallocatedTextures4Bpt"), 6, eSendNever);
    Step(148);
    Step(151);
    // The second argument is the version the data comes from. It differs from the threshold here
    // because the step applies to a range of versions.
    Step(153, 151);
    EXPECT_EQ(character.GetPoint(F("CharacterActionDestPosition")), wxPoint(-1, -1));
    EXPECT_EQ(particle.GetInt(F("ParticlePosX")), 12);
    EXPECT_EQ(particle.GetInt(F("ParticlePosY")), -3);
    EXPECT_EQ(Game().GetInt(F("GamePreallocatedTextures")), 11);
    // Version 150 did not store the two counts: the row does not run.
    for (const TMigrationStep& step : brnEarlyMigrationSteps())
        if (step.threshold == 153) {
            // Tests the table entry itself instead of running the step: 150 must lie outside the
            // range from lowest to threshold.
            EXPECT_FALSE(150 >= step.lowest && 150 <= step.threshold);
        }

    // Visibility is 100 minus translucency, so 30 gives 70 and 0 gives 100. The values -1 and 130
    // have no sensible counterpart and give -1. Version 142 gets 100 whatever is stored; the
    // subtraction would have made 70 of its 30.
    struct Shadow {
        int version, translucency, visibility;
    } shadows[] = {{142, 30, 100}, {150, 30, 70}, {150, 130, -1}, {150, -1, -1}, {159, 0, 100}};
    for (const Shadow& s : shadows) {
        SCOPED_TRACE(s.translucency);
        db.Clear();
        Version(s.version);
        TBrnObjRef outfit = Make(eOutfits);
        outfit.SetValue(F("OutfitModelShadowTranslucency"), s.translucency, eSendNever);
        // The same step runs for each row, told a different source version, since the result
        // depends on it.
        Step(159, s.version);
        EXPECT_EQ(outfit.GetInt(F("OutfitModelShadowVisibility")), s.visibility);
    }
}

// 282 to 293 is one continuous range that maps onto 0x4000003A to 0x40000045. 273 to 276 are
// mapped one by one, as their targets are not in sequence. 294 lies just past the range and 97 is
// outside it too, so both stay.
TEST_F(MigrationStepsB, Step164KeySymbolsBecomeKeyCodes) {
    Version(164);
    struct Case {
        int before, after;
    } cases[] = {{273, 0x40000052}, {274, 0x40000051}, {275, 0x4000004F}, {276, 0x40000050},
                 {282, 0x4000003A}, {293, 0x40000045}, {294, 294},        {97, 97}};
    std::vector<TBrnObjRef> actions;
    for (const Case& c : cases) {
        actions.push_back(Make(eActions, Game(), "GameActions"));
        actions.back().SetValue(F("ActionExecutionType"), c.before, eSendNever);
    }
    // An action that is not in the game's own list keeps its 273, because the step goes through
    // GameActions and not through the whole table.
    TBrnObjRef elsewhere = Make(eActions);
    elsewhere.SetValue(F("ActionExecutionType"), 273, eSendNever);
    Step(164);
    for (size_t i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions[i].GetInt(F("ActionExecutionType")), cases[i].after) << i;
    EXPECT_EQ(elsewhere.GetInt(F("ActionExecutionType")), 273);
}

TEST_F(MigrationStepsB, Step166FoldsTextLanguagesIntoTheirTexts) {
    Version(166);
    TBrnObjRef language = Make(eLanguages);
    TBrnObjRef text = Make(eTexts), silent = Make(eTexts);
    // From here on this local type hides the fixture's Version function, so the call that sets the
    // version has to stand above it.
    struct Version {
        const char* text;
        const char* sound;
        bool language;
    } versions[] = {{"Hello", "", true}, {"", "", true}, {"", "hi.ogg", false}};
    // The first entry has text and language and is kept. The second has neither text nor sound and
    // is dropped, although it has a language. The third has a sound alone and is kept without a
    // language.
    for (const Version& v : versions) {
        TBrnObjRef tl = Make(eTextLanguages, text, "TextAll");
        tl.SetValue(F("TextLanguageText"), wxString(v.text), eSendNever);
        if (*v.sound)
            tl.SetValue(F("TextLanguageSound"), wxFileName(wxString(v.sound)), eSendNever);
        if (v.language)
            tl.SetLink(F("TextLanguageLanguage"), language, false);
    }
    // The only entry of this text is empty, so its folded list must end up empty too.
    Make(eTextLanguages, silent, "TextAll");
    Step(166);
    std::vector<TTextLanguage> entries;
    text.GetTextsCopy(F("TextTextLanguages"), entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].text.mb_str()), "Hello");
    // The folded entry stores the bare number of the language object, and -1 where no language was
    // linked, as the second entry shows.
    EXPECT_EQ(entries[0].language, language.GetId().nr);
    EXPECT_EQ(std::string(entries[1].speech.mb_str()), "hi.ogg");
    EXPECT_EQ(entries[1].language, -1);
    silent.GetTextsCopy(F("TextTextLanguages"), entries);
    EXPECT_TRUE(entries.empty());
    // The separate objects are all gone after folding, the dropped ones included.
    EXPECT_EQ(db.GetListSize(eTextLanguages), 0);
}

TEST_F(MigrationStepsB, Step170FontsMouseActionsAndEmptySprites) {
    Version(170);
    const TActionPartFields f;
    TBrnObjRef font = Make(eFonts);
    font.SetValue(F("FontTrueTypeFont"), true, eSendNever);
    // The old setting decides whether the action linked beside it survives: with 3 and 4 the link
    // stays, with 1 and 0 it is cleared.
    struct Mouse {
        const char* setting;
        const char* action;
        int value;
        bool keeps;
    } mice[] = {{"GameLeftMouseClick", "GameLeftClickAction", 3, true},
                {"GameLeftMouseDblClick", "GameLeftDblClickAction", 1, false},
                {"GameLeftMouseHold", "GameLeftHoldAction", 4, true},
                {"GameLeftMouseHolding", "GameLeftHoldingAction", 0, false}};
    std::vector<TBrnObjRef> actions;
    for (const Mouse& m : mice) {
        Game().SetValue(F(m.setting), m.value, eSendNever);
        actions.push_back(Make(eActions));
        Game().SetLink(F(m.action), actions.back(), false);
    }
    // Here the setting is 2 and no action is linked. The step has to make one, with a single part
    // of command 45 that carries the 2 in its i field.
    Game().SetValue(F("GameRightMouseClick"), 2, eSendNever);
    TBrnObjRef object = Make(eObjects), drawn = Make(eObjects);
    // A sprite object without a picture is removed, while the one that gets x.png below stays.
    TBrnObjRef empty = Make(eSprites, object, "ObjectSprite");
    TBrnObjRef full = Make(eSprites, drawn, "ObjectSprite");
    full.SetValue(F("SpriteSprite"), Sprite("x.png"), eSendNever);
    Step(170);
    // The font starts with the flag set, so the step must clear it and fill in the size 12 and the
    // border 2.
    EXPECT_FALSE(font.GetBool(F("FontTrueTypeFont")));
    EXPECT_FLOAT_EQ(font.GetFloat(F("FontSize")), 12.0f);
    EXPECT_FLOAT_EQ(font.GetFloat(F("FontBorderSize")), 2.0f);
    for (size_t i = 0; i < std::size(mice); ++i)
        EXPECT_EQ(Game().GetLink(F(mice[i].action)) == actions[i], mice[i].keeps) << i;
    const TBrnObjRef right = Game().GetLink(F("GameRightClickAction"));
    TBList parts;
    right.GetLinks(F("ActionActionParts"), eOrderStored, parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(TBrnObjRef(parts[0]).GetInt(f.command), 45);
    EXPECT_EQ(TBrnObjRef(parts[0]).GetInt(f.i), 2);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(full.IsEmpty());
}

// ---- 179 to 206 ----

TEST_F(MigrationStepsB, Step179BuildRulesFollowTheContainerExtensions) {
    // The counts choose the form of each rule. 0 and -1 give no rule, 1 gives the plain path, and
    // more than 1 adds an extension with a number pattern. So three scene containers give
    // packs/s.bs<3i>, but one gives packs/s. The rule for the game itself comes last, even when it
    // is the only one.
    struct Case {
        int movies, scenes, characters, interfaces, games;
        std::vector<std::string> rules;
    } cases[] = {
        {0, 0, 0, 0, 0, {"\\eGame;<Main.brn>"}},
        {1,
         3,
         0,
         0,
         -1,
         {"\\eActionParts(BActionPartCommand=66);movies/m;copy", "\\eScenes;packs/s.bs<3i>", "\\eGame;<Main.brn>"}},
        {2,
         1,
         2,
         2,
         2,
         {"\\eActionParts(BActionPartCommand=66);movies/m.bv<3c>;copy", "\\eScenes;packs/s", "\\eCharacters;c.bc<3i>",
          "\\eInterfaces;i.bi<3i>", "\\eObjects;g.bo<3i>", "\\eGame;<Main.brn>"}},
    };
    for (const Case& c : cases) {
        // The same game object serves all rows. Each row sets every count and path, and the exact
        // comparison at the end fails if a run appended to the rules of the row before instead of
        // replacing them.
        Version(179);
        TBrnObjRef game = Game();
        const std::pair<const char*, int> counts[] = {{"GameMovieComposedFiles", c.movies},
                                                      {"GameSceneComposedFiles", c.scenes},
                                                      {"GameCharacterComposedFiles", c.characters},
                                                      {"GameInterfaceComposedFiles", c.interfaces},
                                                      {"GameGameComposedFiles", c.games}};
        for (const auto& [field, count] : counts)
            game.SetValue(F(field), count, eSendNever);
        // The paths have no extension, so the ones in the expected rules come from the step.
        const std::pair<const char*, const char*> paths[] = {{"GameMovieComposedFile", "movies/m"},
                                                             {"GameSceneComposedFile", "packs/s"},
                                                             {"GameCharacterComposedFile", "c"},
                                                             {"GameInterfaceComposedFile", "i"},
                                                             {"GameGameComposedFile", "g"}};
        for (const auto& [field, path] : paths)
            game.SetValue(F(field), wxFileName(wxString(path)), eSendNever);
        Step(179);
        std::vector<TCharHolder> rules;
        game.GetStrings(F("GameBuildRules"), rules);
        std::vector<std::string> texts;
        for (const TCharHolder& r : rules)
            texts.push_back(r.mb_str());
        EXPECT_EQ(texts, c.rules);
    }
}

// Steps are scaled by pause / 1000: with a pause of 100, 2 becomes 0.2 and 3 becomes 0.3, while
// the 0 is dropped. With individual pauses a step takes the pause of the sprite before it and the
// first takes its own, so 50, 80, 120 give 0.05, 0.05, 0.08. Steps beyond the number of sprites
// are cut off, and without sprites none remain.
TEST_F(MigrationStepsB, Step184ScalesWalkStepsByPauses) {
    struct Case {
        std::vector<float> steps;
        std::vector<int> pauses;  // one sprite each
        bool individual;
        int pause;
        std::vector<float> after;
    } cases[] = {
        {{2, 0, 3}, {-1, -1, -1}, false, 100, {0.2f, 0.3f}},
        {{1, 1, 1}, {50, 80, 120}, true, 100, {0.05f, 0.05f, 0.08f}},
        {{1, 2, 3, 4}, {-1, -1}, false, 1000, {1.0f, 2.0f}},
        {{1, 2}, {}, false, 100, {}},
    };
    Version(184);
    // The two outfits differ in one flag alone, which must keep the step away from the walks of
    // the sliding one.
    TBrnObjRef outfit = BareOutfit(), sliding = BareOutfit();
    outfit.SetValue(F("OutfitSlideWalkAnimation"), false, eSendNever);
    sliding.SetValue(F("OutfitSlideWalkAnimation"), true, eSendNever);
    std::vector<TBrnObjRef> walks;
    for (const Case& c : cases) {
        TBrnObjRef w = Make(eAnimations, outfit, "OutfitWalkAnimations");
        w.SetValue(F("AnimationWalkSteps"), c.steps, eSendNever);
        std::vector<TSprite> sprites;
        for (int p : c.pauses)
            sprites.push_back(Sprite("s.png", wxPoint(0, 0), p));
        w.SetValue(F("AnimationSprites"), sprites, eSendNever);
        w.SetValue(F("AnimationUseIndividualPause"), c.individual, eSendNever);
        w.SetValue(F("AnimationPause"), c.pause, eSendNever);
        walks.push_back(w);
    }
    TBrnObjRef slid = Make(eAnimations, sliding, "OutfitWalkAnimations");
    slid.SetValue(F("AnimationWalkSteps"), std::vector<float>{5}, eSendNever);
    // A mirrored walk keeps its steps although its outfit does not slide. It has no sprites, so
    // without this exception its list would come out empty.
    TBrnObjRef mirrored = Make(eAnimations, outfit, "OutfitWalkAnimations");
    mirrored.SetValue(F("AnimationWalkSteps"), std::vector<float>{5}, eSendNever);
    mirrored.SetLink(F("AnimationMirror"), walks[0], false);
    Step(184);
    for (size_t i = 0; i < walks.size(); ++i) {
        std::vector<float> steps;
        walks[i].GetFloats(F("AnimationWalkSteps"), steps);
        ASSERT_EQ(steps.size(), cases[i].after.size()) << i;
        for (size_t k = 0; k < steps.size(); ++k)
            EXPECT_FLOAT_EQ(steps[k], cases[i].after[k]) << i << " " << k;
    }
    for (const TBrnObjRef& untouched : {slid, mirrored}) {
        std::vector<float> steps;
        untouched.GetFloats(F("AnimationWalkSteps"), steps);
        EXPECT_EQ(steps, std::vector<float>{5});
    }
}

// Two single links with a negate flag each become one list of links and one list of flags. Both
// lists must stay parallel, so an empty link is left out together with its flag.
TEST_F(MigrationStepsB, Step186CollectsConditionLinks) {
    Version(186);
    TBrnObjRef a = Make(eConditions), b = Make(eConditions);
    // The first row gives a negated and b plain, flags true and false. With the first link empty a
    // single true remains, not two. A condition marked as a variable collects nothing, even with
    // both links set.
    struct Case {
        bool variable;
        TBrnObjRef first, second;
        bool firstNegate, secondNegate;
        size_t entries;
        std::vector<bool> flags;
    };
    const std::vector<Case> cases = {{false, a, b, true, false, 2, {true, false}},
                                     {false, TBrnObjRef(), b, true, true, 1, {true}},
                                     {false, TBrnObjRef(), TBrnObjRef(), true, true, 0, {}},
                                     {true, a, b, true, true, 0, {}}};
    std::vector<TBrnObjRef> conditions;
    for (const Case& c : cases) {
        TBrnObjRef cond = Make(eConditions);
        cond.SetValue(F("ConditionIsVariable"), c.variable, eSendNever);
        if (!c.first.IsEmpty())
            cond.SetLink(F("ConditionCondition1"), c.first, false);
        if (!c.second.IsEmpty())
            cond.SetLink(F("ConditionCondition2"), c.second, false);
        cond.SetValue(F("ConditionCondition1Negate"), c.firstNegate, eSendNever);
        cond.SetValue(F("ConditionCondition2Negate"), c.secondNegate, eSendNever);
        conditions.push_back(cond);
    }
    Step(186);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        TBList list;
        conditions[i].GetLinks(F("ConditionConditions"), eOrderStored, list);
        EXPECT_EQ(list.size(), cases[i].entries);
        std::vector<bool> flags;
        conditions[i].GetBools(F("ConditionConditionsNegate"), flags);
        EXPECT_EQ(flags, cases[i].flags);
    }
    TBList list;
    // Counting alone would not show which link was kept when the first was empty, so the entry is
    // compared with b.
    conditions[1].GetLinks(F("ConditionConditions"), eOrderStored, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(TBrnObjRef(list[0]) == b);
}

// The conversion is 20 * log10(percent / 100), rounded: 50 gives -6.02 and so -6, 200 gives 6, 10
// gives -20 and 1 gives -40. The logarithm does not exist at 0 or below, so such values are set to
// -100.
TEST_F(MigrationStepsB, Step190VolumesBecomeDecibels) {
    Version(190);
    struct Case {
        int percent, decibel;
    } cases[] = {{100, 0}, {50, -6}, {200, 6}, {1, -40}, {0, -100}, {-3, -100}, {10, -20}};
    // Scenes and animation frames store the volume in different fields but have to be converted
    // alike, so each row is checked on both.
    std::vector<TBrnObjRef> scenes, frames;
    for (const Case& c : cases) {
        scenes.push_back(Make(eScenes));
        scenes.back().SetValue(F("SceneMusicVolume"), c.percent, eSendNever);
        frames.push_back(Make(eAnimationFrames));
        frames.back().SetValue(F("AnimationFrameSoundVolume"), c.percent, eSendNever);
    }
    Step(190);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(scenes[i].GetInt(F("SceneMusicVolume")), cases[i].decibel) << cases[i].percent;
        EXPECT_EQ(frames[i].GetInt(F("AnimationFrameSoundVolume")), cases[i].decibel) << cases[i].percent;
    }
}

// A sound engine's serialiser, as the audio code registers it.
class FakeBusSerializer : public TAudioBusSerializer {
public:
    // The prefix makes visible in the stored text whether the step asked for a mixer or a plain
    // bus, and the name shows which bus was passed in.
    bool Serialize(const TBrnObjRef& bus, bool mixer, std::string& text, std::vector<TId>& ids) const override {
        text = std::string(mixer ? "mixer:" : "bus:") + std::string(bus.GetName().mb_str());
        ids = refers;
        return true;
    }
    // Handed back for every bus; the test fills it before registering the serialiser.
    std::vector<TId> refers;
};

TEST_F(MigrationStepsB, Step193WritesBusesAnew) {
    Version(193);
    TBrnObjRef scene = Make(eScenes);
    // Types 1 and 6 must be written as mixers and type 0 as a plain bus.
    struct Case {
        int type;
        const char* name;
        const char* text;
    } cases[] = {{1, "Music", "mixer:Music"}, {6, "Six", "mixer:Six"}, {0, "Plain", "bus:Plain"}};
    std::vector<TBrnObjRef> buses;
    for (const Case& c : cases) {
        buses.push_back(Named(Make(eAudioBusses, Game(), "GameAudioMixLinks"), c.name));
        buses.back().SetValue(F("AudioBusType"), c.type, eSendNever);
    }
    FakeBusSerializer fake;
    fake.refers = {scene.GetId(), TId(999, eScenes)};  // the second finds nothing
    // The registration is global and holds a pointer to a local object, so it has to be taken back
    // right after the step. The second run below also depends on no serialiser being set.
    brnSetAudioBusSerializer(&fake);
    Step(193);
    brnSetAudioBusSerializer(nullptr);
    for (size_t i = 0; i < buses.size(); ++i) {
        EXPECT_EQ(std::string(buses[i].GetStr(F("AudioBusSettings")).mb_str()), cases[i].text);
        TBList linked;
        buses[i].GetLinks(F("AudioBusLinkedObjects"), eOrderStored, linked);
        // Of the two ids handed back, the one without an object is left out, so a single link to
        // the scene remains.
        ASSERT_EQ(linked.size(), 1u);
        EXPECT_TRUE(TBrnObjRef(linked[0]) == scene);
    }
    // Without a sound engine the bus keeps its meaning: compact settings,
    // the same linked objects.
    buses[0].SetValue(F("AudioBusSettings"), wxString(L"{ \"gain\" : 0.5 }"), eSendNever);
    buses[1].SetValue(F("AudioBusSettings"), wxString(L"not json"), eSendNever);
    Step(193);
    EXPECT_EQ(std::string(buses[0].GetStr(F("AudioBusSettings")).mb_str()), "{\"gain\":0.5}");
    EXPECT_EQ(std::string(buses[1].GetStr(F("AudioBusSettings")).mb_str()), "not json");
    // The step has now run twice on this bus. The linked objects are still one, so the second run
    // did not add the scene again.
    EXPECT_EQ(buses[0].GetLinksListSize(F("AudioBusLinkedObjects")), 1);
}

// Step 197 turns an object's particle system link into a component, and step 198 marks the model
// path inside the component data. The second part makes its own components and does not build on
// the first.
TEST_F(MigrationStepsB, Steps197And198Components) {
    Version(197);
    TBrnObjRef system = Make(eParticleContainers);
    TBrnObjRef object = Make(eObjects), plain = Make(eObjects);
    object.SetLink(F("ObjectParticleSystem"), system, false);
    Step(197);
    TBList components;
    object.GetLinks(F("ObjectComponents"), eOrderStored, components);
    ASSERT_EQ(components.size(), 1u);
    const TBrnObjRef component(components[0]);
    // The new component has type 2 and fixed data, and refers to the particle system through its
    // own link list.
    EXPECT_EQ(component.GetInt(F("ComponentType")), 2);
    EXPECT_EQ(std::string(component.GetStr(F("ComponentData")).mb_str()), "{'pt':0}");
    TBList links;
    component.GetLinks(F("ComponentLinks"), eOrderStored, links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(TBrnObjRef(links[0]) == system);
    // The old link is kept beside the new component, and an object without a particle system gets
    // no component.
    EXPECT_TRUE(object.GetLink(F("ObjectParticleSystem")) == system);
    EXPECT_EQ(plain.GetLinksListSize(F("ObjectComponents")), 0);

    Version(198);
    // Only a string under 'm' in a type 9 object gets the prefix, and one that has it already gets
    // no second. Both are written back without spaces. Data that does not fit, such as a number
    // under 'm', an array or plain text, stays untouched down to its spaces, and so does type 2.
    struct Case {
        int type;
        const char* before;
        const char* after;
    } cases[] = {
        {9, "{'m': 'models/a.mdl', 'k': 1}", "{'m':'brnpath:models/a.mdl','k':1}"},
        {9, "{ 'm' : 'brnpath:x' }", "{'m':'brnpath:x'}"},
        {9, "not json", "not json"},
        {9, "{'m': 3}", "{'m': 3}"},
        {9, "['m']", "['m']"},
        {2, "{'m': 'x'}", "{'m': 'x'}"},
    };
    std::vector<TBrnObjRef> made;
    for (const Case& c : cases) {
        made.push_back(Make(eComponents));
        made.back().SetValue(F("ComponentType"), c.type, eSendNever);
        made.back().SetValue(F("ComponentData"), wxString(std::string(c.before)), eSendNever);
    }
    Step(198);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(std::string(made[i].GetStr(F("ComponentData")).mb_str()), cases[i].after) << i;
}

TEST_F(MigrationStepsB, LateGameAndFontDefaults) {
    // The fields are whole numbers or booleans, so an int is enough for the value. The shadow
    // colour does not fit into a signed int as written and is cast, which makes it -16777216.
    struct Case {
        int threshold;
        const char* field;
        int value;
        bool font;
    } cases[] = {{182, "GameSmoothScrolling", 1, false},
                 {195, "GameLeftClickBehaviour", 1, false},
                 {202, "GameMinimumTurnAngle", 30, false},
                 {202, "GameMinimumWalkTurnAngle", 60, false},
                 {202, "GameLimitFramerate", 0, false},
                 {205, "FontShadowColor", static_cast<int>(0xFF000000u), true},
                 {206, "GameCommentWithStandardCommand", 1, false},
                 {206, "GameDialogTextAlignment", 0, false},
                 {189, "OutfitModelTurnSpeed", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        db.Clear();
        Version(c.threshold);
        TBrnObjRef target = c.font ? Make(eFonts) : Game();
        // The turn speed belongs to an outfit, which the font flag cannot express, so the target
        // is replaced.
        if (std::string(c.field) == "OutfitModelTurnSpeed")
            target = Make(eOutfits);
        const int field = F(c.field);
        const bool isBool = target.GetTypeField(field) == TYPE_BOOL;
        // As in the earlier table of defaults, the field starts with a value the row does not
        // expect, so that a step that leaves it alone is caught.
        if (isBool)
            target.SetValue(field, c.value == 0, eSendNever);
        else
            target.SetValue(field, 77, eSendNever);
        Step(c.threshold);
        if (isBool)
            EXPECT_EQ(target.GetBool(field), c.value != 0);
        else
            EXPECT_EQ(target.GetInt(field), c.value);
    }
}

}  // namespace
