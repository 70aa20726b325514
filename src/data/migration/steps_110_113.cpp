// Version steps 110 to 113: standing animations and position frames made
// from what walk and scene animations carried themselves, the replay mode,
// and the move of character-owned interfaces into shared game interfaces
// with interface classes.
#include <vector>

#include "data/migration/migrationutil.h"
#include "data/migration/steps.h"
#include "data/schema/brennacgame.h"

namespace {

constexpr int kSetAnimationPosition = 152;

// Whether an animation of the list has the direction.
bool hasDirection(const TBList& animations, int directionField, int direction) {
    // Unset and empty entries are skipped, so they do not count as having direction 0.
    for (const TBrennacObject* a : animations)
        if (a && !a->IsEmpty() && a->GetInt(directionField) == direction)
            return true;
    return false;
}

// Each outfit gets three passes whose order matters. The first makes standing animations from the
// walks' own standing sprites, the second adds mirrored ones that link to those, and the third
// removes walks left without a purpose, which the first two still had to read.
void makeStandingAnimations(TBrennacGame& game) {
    const int walkField = brnField("OutfitWalkAnimations"), standingField = brnField("OutfitStandingAnimations"),
              standingSprite = brnField("AnimationStandingSprite"), mirrorField = brnField("AnimationMirror"),
              direction = brnField("AnimationDirection"), sprites = brnField("AnimationSprites"),
              center = brnField("AnimationCenter"), loops = brnField("AnimationNumberOfLoops");
    brnForEachObject(game, eOutfits, [&](TBrnObjRef outfit) {
        TBList walks;
        outfit.GetLinks(walkField, eOrderStored, walks);
        for (TBrennacObject* w : walks) {
            const TBrnObjRef walk(w);
            if (!w || walk.GetSprite(standingSprite).IsEmpty() || !walk.GetLink(mirrorField).IsEmpty())
                continue;
            const int d = walk.GetInt(direction);
            // The list is read anew for each walk, so it includes what earlier rounds made. Two
            // walks of direction 3 give one standing animation, and one that the outfit already
            // had for that direction is kept.
            TBList standing;
            outfit.GetLinks(standingField, eOrderStored, standing);
            if (hasDirection(standing, direction, d))
                continue;
            TBrnObjRef made = game.CreateObject(eAnimations, outfit, standingField, false);
            made.SetName(walk.GetName());
            made.SetValue(sprites, std::vector<TSprite>{walk.GetSprite(standingSprite)}, eSendNever);
            made.SetValue(center, walk.GetPoint(center), eSendNever);
            made.SetValue(direction, d, eSendNever);
            made.SetValue(loops, 0, eSendNever);
            // The direction also serves as the order number within the standing animations.
            made.GetObjectPointer()->SetOrder(d);
        }
        for (TBrennacObject* w : walks) {
            const TBrnObjRef walk(w);
            const TBrnObjRef mirror = walk.GetLink(mirrorField);
            if (!w || mirror.IsEmpty() || mirror.GetSprite(standingSprite).IsEmpty())
                continue;
            // Example: a walk of direction 2 mirrors one of direction 4. The first pass made the
            // standing animation for 4; this one makes a standing animation for 2 that has no
            // sprites of its own and links to it as its mirror.
            const int dw = walk.GetInt(direction), dm = mirror.GetInt(direction);
            TBList standing;
            outfit.GetLinks(standingField, eOrderStored, standing);
            if (hasDirection(standing, direction, dw))
                continue;
            TBrnObjRef source;
            // The loop does not stop at a hit, so the last standing animation with the mirror's
            // direction becomes the source.
            for (TBrennacObject* s : standing)
                if (s && !s->IsEmpty() && s->GetInt(direction) == dm)
                    source = TBrnObjRef(s);
            // Without a source there is nothing to mirror. This happens, for instance, when the
            // mirror is itself a mirrored walk, which the first pass skips.
            if (source.IsEmpty())
                continue;
            TBrnObjRef made = game.CreateObject(eAnimations, outfit, standingField, false);
            made.SetName(walk.GetName());
            made.SetValue(direction, dw, eSendNever);
            made.SetLink(mirrorField, source, false);
            made.GetObjectPointer()->SetOrder(dw);
        }
        for (TBrennacObject* w : walks) {
            TBrnObjRef walk(w);
            std::vector<TSprite> list;
            walk.GetSprites(sprites, list);
            // A walk with neither sprites nor a mirror had at most its standing sprite to offer,
            // and that has been taken over by now.
            if (w && !w->IsEmpty() && list.empty() && walk.GetLink(mirrorField).IsEmpty())
                walk.Remove();
        }
    });
}

// Scene animations moved their owner by the last sprite's offset; now a
// frame on the last sprite does that through an action part.
void makePositionFrames(TBrennacGame& game) {
    const int reset = brnField("AnimationResetPosition"), loops = brnField("AnimationNumberOfLoops"),
              spritesField = brnField("AnimationSprites"), framesField = brnField("AnimationPropertyFrames"),
              frameIndex = brnField("AnimationFrameIndex"), frameAction = brnField("AnimationFrameAction"),
              partsField = brnField("ActionActionParts");
    const TActionPartFields f;
    brnForEachObject(game, eAnimations, [&](TBrnObjRef animation) {
        const TBrnObjRef parent = animation.GetParent();
        const int parentTable = parent.IsEmpty() ? -1 : parent.GetId().table;
        // An object counts only when its own parent is a scene, so objects held elsewhere are left
        // out. For buttons the parent's own place does not matter.
        const bool sceneObject =
            parentTable == eObjects && !parent.GetParent().IsEmpty() && parent.GetParent().GetId().table == eScenes;
        if (!sceneObject && parentTable != eButtons)
            return;
        std::vector<TSprite> sprites;
        animation.GetSprites(spritesField, sprites);
        // The test for an empty list must come before the last sprite is read below.
        if (animation.GetBool(reset) || animation.GetInt(loops) == 1 || sprites.empty())
            return;
        const wxPoint p = sprites.back().GetPosition();
        // A zero offset moved nothing, so it needs no frame.
        if (p == wxPoint(0, 0))
            return;
        // Frame indices count from 0: with 8 sprites the frame sits at index 7.
        const int last = static_cast<int>(sprites.size()) - 1;
        TBrnObjRef frame;
        brnForEachLink(animation, framesField, eOrderStored, [&](TBrnObjRef candidate) {
            // The walk cannot be left early, so the test for an unset frame makes the first match
            // in stored order win.
            if (frame.IsEmpty() && candidate.GetInt(frameIndex) == last)
                frame = candidate;
        });
        if (frame.IsEmpty()) {
            frame = game.CreateObject(eAnimationFrames, animation, framesField, false);
            frame.SetValue(frameIndex, last, eSendNever);
        }
        // An existing frame and its action are reused, so the parts already in that action remain
        // and the new one joins them.
        TBrnObjRef action = frame.GetLink(frameAction);
        if (action.IsEmpty())
            action = game.CreateObject(eActions, frame, frameAction, false);
        TBrnObjRef part = game.CreateObject(eActionParts, action, partsField, false);
        part.SetValue(f.command, kSetAnimationPosition, eSendNever);
        // The offset goes into Int and AltInt as x and y.
        part.SetValue(f.i, p.x, eSendNever);
        part.SetValue(f.altInt, p.y, eSendNever);
        part.SetValue(f.altInt2, 1, eSendNever);
        // To the front; never more moves than the action has parts.
        for (int moves = action.GetLinksListSize(partsField); moves > 0 && part.ChangeOrder(eMoveUp); --moves) {
        }
    });
}

void step110(TBrennacGame& game, int) {
    makeStandingAnimations(game);
    makePositionFrames(game);
    TBrnObjRef settings = game.GetGame();
    const int drawText = brnField("GameDrawActionText");
    // The cast folds two tests into one: a negative number becomes a very large unsigned one, so
    // -1 is reset to 0 just as 3 is, while 0, 1 and 2 stay.
    if (static_cast<unsigned>(settings.GetInt(drawText)) > 2u)
        settings.SetValue(drawText, 0, eSendNever);
}

void step111(TBrennacGame& game, int) {
    const int random = brnField("AnimationRandomOrder"), opposite = brnField("AnimationOppositeDirection"),
              replay = brnField("AnimationReplay");
    brnForEachObject(game, eAnimations, [&](TBrnObjRef a) {
        // Random order wins when both flags are set: the result is 2 for random, 1 for opposite
        // direction alone and 0 for neither.
        a.SetValue(replay, a.GetBool(random) ? 2 : a.GetBool(opposite) ? 1 : 0, eSendNever);
    });
}

void step112(TBrennacGame& game, int) {
    const int center = brnField("AnimationCenter");
    brnForEachObject(game, eAnimations, [&](TBrnObjRef a) {
        const TBrnObjRef parent = a.GetParent();
        const int table = parent.IsEmpty() ? -1 : parent.GetId().table;
        // Animations of outfits and cursors keep their center, among them the standing animations
        // made in step 110. An animation without a parent gets table -1 and is therefore reset as
        // well.
        if (table != eOutfits && table != eCursors)
            a.SetValue(center, wxPoint(0, 0), eSendNever);
    });
}

// ---- step 113 ----

// The position of object in the list, or -1.
int positionIn(const TBList& list, const TBrnObjRef& object) {
    // An unset link must not match an entry, so it is answered before the search. Unset list
    // entries are passed over but still count, which keeps the result usable as an index into the
    // parallel list.
    if (object.IsEmpty())
        return -1;
    for (size_t p = 0; p < list.size(); ++p)
        if (list[static_cast<int>(p)] && object == *list[static_cast<int>(p)])
            return static_cast<int>(p);
    return -1;
}

// One old interface and its copy, with the lists the relinking matches by
// position.
struct TInterfaceMove {
    TBrnObjRef old, copy;
    // Each old list and its new partner are read in the same order, so index p in one stands for
    // index p in the other. This holds only as long as neither interface gains, loses or reorders
    // children before the relinking is done.
    TBList oldButtons, newButtons, oldConditions, newConditions, oldValues, newValues;
};

// The entry of to at the position of target in from; empty when target is
// not in from or to is shorter.
TBrnObjRef samePosition(const TBList& from, const TBList& to, const TBrnObjRef& target) {
    const int p = positionIn(from, target);
    // The sign is tested before the cast, because -1 as an unsigned number would look like a huge
    // position.
    if (p < 0 || static_cast<size_t>(p) >= to.size())
        return TBrnObjRef();
    return TBrnObjRef(to[p]);
}

void relinkByPosition(TBrnObjRef object, int field, const TBList& from, const TBList& to) {
    // A link that does not point into the old list yields no target and is left as it is, so this
    // can be called on every object of a table.
    const TBrnObjRef moved = samePosition(from, to, object.GetLink(field));
    if (!moved.IsEmpty())
        object.SetLink(field, moved, false);
}

// Redirects links across the whole game from the old interface, its buttons, conditions and values
// to the copy. It compares against the old objects, so it has to run while they still exist; step
// 113 removes the old interface only afterwards.
void relinkInterface(TBrennacGame& game, const TInterfaceMove& m) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        // These three commands link to an interface itself, the three below to one of its buttons.
        if (command == 56 || command == 90 || command == 112) {
            if (part.GetLink(f.link) == m.old)
                part.SetLink(f.link, m.copy, false);
        } else if (command == 45 || command == 95 || command == 105) {
            relinkByPosition(part, f.link, m.oldButtons, m.newButtons);
        }
    });
    const int actionCommand = brnField("ActionCommand");
    brnForEachObject(game, eActions,
                     [&](TBrnObjRef action) { relinkByPosition(action, actionCommand, m.oldButtons, m.newButtons); });
    const int standard = brnField("InterfaceStandardCommand");
    brnForEachObject(game, eInterfaces,
                     [&](TBrnObjRef i) { relinkByPosition(i, standard, m.oldButtons, m.newButtons); });
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int) {
        // Either link field may point to a condition or a value, whatever the command, so both are
        // checked for each part. Links to other objects match neither list and stay.
        for (int field : {f.link, f.altLink}) {
            const TBrnObjRef target = part.GetLink(field);
            if (positionIn(m.oldConditions, target) >= 0)
                relinkByPosition(part, field, m.oldConditions, m.newConditions);
            else if (positionIn(m.oldValues, target) >= 0)
                relinkByPosition(part, field, m.oldValues, m.newValues);
        }
    });
    const int objectCondition = brnField("ObjectCondition");
    brnForEachObject(game, eObjects, [&](TBrnObjRef object) {
        relinkByPosition(object, objectCondition, m.oldConditions, m.newConditions);
    });
    const int buttonCondition = brnField("ButtonCondition"), group = brnField("ButtonGroup");
    brnForEachObject(game, eButtons, [&](TBrnObjRef button) {
        relinkByPosition(button, buttonCondition, m.oldConditions, m.newConditions);
    });
    brnForEachObject(game, eButtons, [&](TBrnObjRef button) {
        // A button group is a list, so it is rebuilt as a whole with its order kept. With old
        // buttons at positions 0 and 1, a group of a foreign button and those two becomes the
        // foreign button followed by the two new ones. A member without a counterpart is dropped.
        TBList members, rebuilt;
        button.GetLinks(group, eOrderByOrder, members);
        bool found = false;
        for (TBrennacObject* member : members) {
            const int p = positionIn(m.oldButtons, TBrnObjRef(member));
            if (p < 0) {
                rebuilt.push_back(member);
                continue;
            }
            found = true;
            if (static_cast<size_t>(p) < m.newButtons.size())
                rebuilt.push_back(m.newButtons[p]);
        }
        // Groups that hold none of the old buttons are not written.
        if (found)
            button.SetValue(group, rebuilt, false);
    });
}

void step113(TBrennacGame& game, int) {
    TBrnObjRef settings = game.GetGame();
    // The order of the names matters, as the classes are picked by index below: 0, 1 and 4. The
    // classes at 2 and 3 are created but assigned to no interface here.
    static const char* const kClassNames[] = {"MainInterface", "Inventory", "SecondaryInterface", "OptionsInterface",
                                              "Miscellaneous"};
    const int classesField = brnField("GameInterfaceClasses"), className = brnField("InterfaceClassName");
    std::vector<TBrnObjRef> classes;
    for (const char* name : kClassNames) {
        classes.push_back(game.CreateObject(eInterfaceClasses, settings, classesField, false));
        classes.back().SetValue(className, wxString(name), eSendChanged);
    }
    // The references are taken after the loop because a growing vector may move its elements and
    // leave earlier references dangling.
    const TBrnObjRef& mainClass = classes[0];
    const TBrnObjRef& inventoryClass = classes[1];
    const TBrnObjRef& otherClass = classes[4];

    const int interfacesField = brnField("CharacterInterfaces"), gameInterfaces = brnField("GameInterfaces"),
              classField = brnField("InterfaceInterfaceClass"), buttons = brnField("InterfaceButtons"),
              conditions = brnField("InterfaceConditions"), values = brnField("InterfaceValues");
    brnForEachObject(game, eCharacters, [&](TBrnObjRef character) {
        TBList interfaces, moved;
        character.GetLinks(interfacesField, eOrderByOrder, interfaces);
        int k = 0;
        for (TBrennacObject* entry : interfaces) {
            if (!entry || entry->IsEmpty())
                continue;
            // The position within the character's list decides the class: the first interface
            // becomes the main one, the second the inventory, later ones miscellaneous. Unset
            // entries do not count.
            ++k;
            TBrnObjRef interface(entry);
            const TBrnObjRef parent = interface.GetParent();
            const bool owned = !parent.IsEmpty() && parent.GetId().table == eCharacters;
            // An interface owned by a character is copied into the game; one with another parent
            // is already shared and only gets its class. The original stays alive until its links
            // have been redirected.
            TBrnObjRef n = owned ? game.CopyObject(interface, settings, gameInterfaces) : interface;
            if (n.IsEmpty())
                continue;
            moved.push_back(n, false);
            n.SetLink(classField, k == 1 ? mainClass : k == 2 ? inventoryClass : otherClass, false);
            if (!owned)
                continue;
            TInterfaceMove m;
            m.old = interface;
            m.copy = n;
            interface.GetLinks(buttons, eOrderByOrder, m.oldButtons);
            n.GetLinks(buttons, eOrderByOrder, m.newButtons);
            interface.GetLinks(conditions, eOrderByOrder, m.oldConditions);
            n.GetLinks(conditions, eOrderByOrder, m.newConditions);
            interface.GetLinks(values, eOrderByOrder, m.oldValues);
            n.GetLinks(values, eOrderByOrder, m.newValues);
            relinkInterface(game, m);
            interface.Remove();
        }
        // The list is replaced once all interfaces are handled, so it holds the copies and the
        // shared interfaces in their old order.
        character.SetValue(interfacesField, moved, false);
    });

    const TActionPartFields f;
    // This walk needs the interfaces moved first: the links now lead to the copies, and their
    // class can be read from them.
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command == 90) {  // ChangeInterface
            part.ClearLink(f.altLink, false);
            part.SetValue(f.i, 0, eSendNever);
        } else if (command == 56 || command == 112) {  // ShowHideInterface, FadeInterface
            const TBrnObjRef linked = part.GetLink(f.link);
            TBrnObjRef target;
            if (linked.IsEmpty()) {
                // Without a link, Int holds the position that step 106 put there, and the same
                // rule as above turns it into a class.
                const int position = part.GetInt(f.i);
                target = position == 1 ? mainClass : position == 2 ? inventoryClass : otherClass;
            } else {
                target = linked.GetLink(classField);
                if (target.IsEmpty())
                    target = otherClass;
            }
            part.SetLink(f.link, target, false);
            // Int is used up as a position, so the other arguments move down by one; both are read
            // before the writes. A 112 with 2, 1, 300 and no link now links to the inventory class
            // and holds 1, 300, 0. For 56 only the old AltInt survives.
            const int a = part.GetInt(f.altInt), b = part.GetInt(f.altInt2);
            part.SetValue(f.i, a, eSendNever);
            part.SetValue(f.altInt, command == 112 ? b : 0, eSendNever);
            part.SetValue(f.altInt2, 0, eSendNever);
        }
    });
}

// The unnamed namespace keeps this table apart from the one of the same name in the other group.
// As lowest is 0, data of version 112 runs 112 and 113 only from this group.
constexpr TMigrationStep kSteps[] = {
    {110, 0, step110},
    {111, 0, step111},
    {112, 0, step112},
    {113, 0, step113},
};

}  // namespace

std::span<const TMigrationStep> brnMigrationSteps110To113() { return kSteps; }
