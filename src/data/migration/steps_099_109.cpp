// Version steps 99 to 109: mostly the command numbering and argument layout
// of action parts of those versions, and defaults of settings they added.
#include <initializer_list>
#include <string>
#include <vector>

#include "data/migration/migrationutil.h"
#include "data/migration/steps.h"
#include "data/schema/brennacgame.h"
#include "data/schema/dialog.h"

namespace {

// A link write that also empties the field when the target is not set.
void setOrClearLink(TBrnObjRef& object, int field, const TBrnObjRef& target) {
    if (target.IsEmpty())
        object.ClearLink(field, false);
    else
        object.SetLink(field, target, false);
}

// Both targets are read before the first write, because writing a would otherwise lose its old
// target. An unset side moves too: with a set and b unset, a ends up cleared and b holds the old
// target of a.
void swapLinks(TBrnObjRef& part, int a, int b) {
    const TBrnObjRef first = part.GetLink(a), second = part.GetLink(b);
    setOrClearLink(part, a, second);
    setOrClearLink(part, b, first);
}

// The search resumes behind the inserted text, so a replacement that contains the search text is
// not matched again: after a hit at index 1 and a five-character replacement, the next search
// starts at index 6. from must not be empty, since an empty text is found at every position and
// the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void setAll(TBrennacGame& game, int table, std::initializer_list<const char*> fields, int value) {
    std::vector<int> ids;
    for (const char* name : fields)
        ids.push_back(brnField(name));
    // The names are resolved to ids ahead of the walk, so the registry lookup happens once per
    // field and not once per object.
    brnForEachObject(game, table, [&](TBrnObjRef object) {
        for (int id : ids)
            object.SetValue(id, value, eSendNever);
    });
}

void step99(TBrennacGame& game, int) {
    setAll(game, eCharacters, {"CharacterVisibility", "CharacterDestVisibility"}, 100);
    setAll(game, eObjects, {"ObjectVisibility", "ObjectDestVisibility"}, 100);
    setAll(game, eScenes, {"SceneBrightness"}, 100);

    const int type = brnField("ButtonType"), action = brnField("ButtonAction"),
              commandType = brnField("ButtonCommandType"), own = brnField("ButtonUseOnOwnCharacter"),
              current = brnField("ButtonUseOnCurrentCharacter");
    brnForEachObject(game, eButtons, [&](TBrnObjRef button) {
        // The old type has to reach ButtonCommandType before ButtonAction overwrites ButtonType. A
        // button with type 2 and action 5 ends with command type 2 and type 5; the other order
        // would leave 5 in both.
        button.SetValue(commandType, button.GetInt(type), eSendNever);
        button.SetValue(type, button.GetInt(action), eSendNever);
        button.SetValue(current, button.GetBool(own), eSendNever);
    });

    const int conditionValue = brnField("DialogPartConditionValue"), negate = brnField("DialogPartConditionNegate");
    brnForEachObject(game, eDialogParts,
                     [&](TBrnObjRef part) { part.SetValue(negate, !part.GetBool(conditionValue), eSendNever); });

    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        switch (command) {
        case 80:  // RemoveAllItemsFromCharacter
            // The target moves from the alternate link to the link, so it is read before the
            // alternate link is cleared. What the link held before is dropped, and with no
            // alternate link both fields end up empty.
            setOrClearLink(part, f.link, part.GetLink(f.altLink));
            part.ClearLink(f.altLink, false);
            break;
        case 31:
        case 50:
        case 81:
        case 97:
        // 97 and 119 are swapped along with 31 because steps 101 and 104 turn them into 31; all
        // three then reach that number with the same link layout.
        case 119: swapLinks(part, f.link, f.altLink); break;
        case 11:  // ChangeMusic became SetMusic
            // Step 108 later exchanges Int and AltInt of the 59 parts, those converted here
            // included.
            part.SetValue(f.command, 59, eSendNever);
            break;
        default: break;
        }
    });

    // The space is as wide as the letter a, or the first letter.
    const int alphabet = brnField("FontAlphabet"), letters = brnField("FontLetters"),
              spaceWidth = brnField("FontSpaceWidth");
    brnForEachObject(game, eFonts, [&](TBrnObjRef font) {
        // The position in the alphabet is used as the index into the letter rectangles. A missing
        // letter a falls back to index 0, and a rectangle list too short for the index gives the
        // fixed width 10.
        const int found = font.GetStr(alphabet).Find(wxString(L"a"));
        const size_t i = found < 0 ? 0 : static_cast<size_t>(found);
        std::vector<wxRect> rects;
        font.GetRects(letters, rects);
        font.SetValue(spaceWidth, rects.size() > i ? rects[i].width : 10, eSendNever);
    });

    TBrnObjRef settings = game.GetGame();
    for (const char* name : {"GameSceneComposedFiles", "GameCharacterComposedFiles", "GameMovieComposedFiles"})
        settings.SetValue(brnField(name), 0, eSendNever);
    settings.SetValue(brnField("GameKeepCharacterSpritesDuringMenus"), true, eSendNever);
    const int visible = brnField("InterfaceVisible");
    brnForEachObject(game, eInterfaces, [&](TBrnObjRef interface) { interface.SetValue(visible, true, eSendNever); });
    settings.SetValue(brnField("GameAutoHideInterfacesInMenu"), true, eSendNever);

    const int about = brnField("GameAbout");
    settings.SetValue(about, wxString(replaceAll(settings.GetStr(about).mb_str(), "<br>", "<br/>")), eSendChanged);

    const int text = brnField("TextLanguageText");
    brnForEachObject(game, eTextLanguages, [&](TBrnObjRef language) {
        std::string value = language.GetStr(text).mb_str();
        if (value.empty())
            return;
        value = replaceAll(value, "<br>", "<br/>");
        size_t end = value.size();
        // Trailing spaces and line breaks are cut, but the first character always stays, so a text
        // of three spaces becomes one space and a text that was not empty does not turn empty.
        while (end > 1 && (value[end - 1] == ' ' || value[end - 1] == '\n'))
            --end;
        value.resize(end);
        language.SetValue(text, wxString(value), eSendChanged);
    });

    const int hotspot = brnField("CursorHotspot"), center = brnField("AnimationCenter"),
              loops = brnField("AnimationNumberOfLoops");
    brnForEachObject(game, eCursors, [&](TBrnObjRef cursor) {
        // Both animations of the cursor take its hotspot as their center. If several cursors link
        // one animation, the cursor with the highest object number decides, as the walk ascends.
        // Step 112 keeps this center only for animations whose parent is a cursor or an outfit.
        const wxPoint h = cursor.GetPoint(hotspot);
        for (const char* name : {"CursorActiveAnimation", "CursorInactiveAnimation"}) {
            TBrnObjRef animation = cursor.GetLink(brnField(name));
            animation.SetValue(center, h, eSendChanged);
            animation.SetValue(loops, 0, eSendChanged);
        }
    });
}

void step100(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command < 1 || command > 4)
            return;
        // Four commands fold into two, with the odd or even old number kept in Int: 1 gives 139
        // with 1, 2 gives 139 with 0, 3 gives 140 with 1 and 4 gives 140 with 0. Step 108 inverts
        // this Int afterwards.
        part.SetValue(f.command, command <= 2 ? 139 : 140, eSendNever);  // SetCondition, IfCondition
        part.SetValue(f.i, command % 2 == 1 ? 1 : 0, eSendNever);
    });
    TBrnObjRef settings = game.GetGame();
    settings.SetValue(brnField("GameDisableInteractionDuringAnim"), 0, eSendNever);
    const int holding = brnField("GameLeftMouseHolding");
    // The fallback -1 cannot equal 3, so a game whose schema does not place this field is left
    // alone.
    if (brnIntOr(settings, holding, -1) == 3)
        settings.SetValue(holding, 4, eSendNever);
}

// 96 merges into 47 and 97 into 31, with a zero in AltInt2 or Int. Step 104 merges 120 and 119
// into the same two numbers with a one there. This step must therefore run first: its zeros for 31
// and 47 would otherwise wipe out those ones.
void step101(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        switch (command) {
        case 31: part.SetValue(f.i, 0, eSendNever); break;
        case 47: part.SetValue(f.altInt2, 0, eSendNever); break;
        case 96:
            part.SetValue(f.command, 47, eSendNever);
            part.SetValue(f.altInt2, 0, eSendNever);
            break;
        case 97:
            part.SetValue(f.command, 31, eSendNever);
            part.SetValue(f.i, 0, eSendNever);
            break;
        default: break;
        }
    });
}

void step102(TBrennacGame& game, int) {
    const int isItem = brnField("ObjectIsItem"), actions = brnField("ObjectActions"),
              execution = brnField("ActionExecutionType");
    brnForEachObject(game, eObjects, [&](TBrnObjRef object) {
        // Only the actions of items change; the same execution types on other objects keep their
        // numbers.
        if (!object.GetBool(isItem))
            return;
        brnForEachLink(object, actions, eOrderStored, [&](TBrnObjRef action) {
            const int type = action.GetInt(execution);
            if (type == 3)
                action.SetValue(execution, 20, eSendNever);
            else if (type == 6)
                action.SetValue(execution, 17, eSendNever);
        });
    });
}

// The action of a dialog part becomes its linked action. An action the part
// owns stays owned, so that moving the link never drops it.
void step103(TBrennacGame& game, int) {
    const int action = brnField("DialogPartAction"), linked = brnField("DialogPartLinkedAction"),
              execution = brnField("ActionExecutionType");
    brnForEachObject(game, eDialogParts, [&](TBrnObjRef part) {
        TBrnObjRef a = part.GetLink(action);
        // A part without an action keeps its linked action as it is. Otherwise the name and
        // execution type are written through the handle taken from the old field, before the
        // transfer moves the link.
        if (a.IsEmpty())
            return;
        a.SetName(part.GetName());
        a.SetValue(execution, 5, eSendNever);
        part.TransferLink(action, linked, false);
    });
}

// Later steps build on these numbers. An old 41 becomes 141 with Int 1 here, and step 105 inverts
// that to 0. An old 118 with Int 7 becomes 19 with AltInt 1, which step 105 shifts to Int 0,
// AltInt 7 and AltInt2 1.
void step104(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        switch (command) {
        case 104: part.SetValue(f.command, 30, eSendNever); break;
        case 118:
            part.SetValue(f.command, 19, eSendNever);
            part.SetValue(f.altInt, 1, eSendNever);
            break;
        case 119:
            part.SetValue(f.command, 31, eSendNever);
            part.SetValue(f.i, 1, eSendNever);
            break;
        case 120:
            part.SetValue(f.command, 47, eSendNever);
            part.SetValue(f.altInt2, 1, eSendNever);
            break;
        case 41:
        case 42:
            part.SetValue(f.command, 141, eSendNever);
            part.SetValue(f.i, command == 41 ? 1 : 0, eSendNever);
            break;
        case 43:
        case 44:
            part.SetValue(f.command, 142, eSendNever);
            part.SetValue(f.i, command == 43 ? 1 : 0, eSendNever);
            break;
        default: break;
        }
    });
}

// How step 105 rewrites one old command: the new command (-1 keeps it), the
// new Int (kKeep keeps it, kInvert inverts the old one) and what happens to
// the other arguments.
constexpr int kKeep = -1000, kInvert = -1001;
// eArgsShift moves Int to AltInt and AltInt to AltInt2, losing the old AltInt2, to make room for
// the new Int. eArgsAltFromInt copies only Int to AltInt and leaves AltInt2 alone. The remaining
// ones write constants or nothing.
enum TArgs { eArgsKeep, eArgsShift, eArgsAltFromInt, eArgsAlt2Zero, eArgsAlt2One, eArgsAltsZero };
struct TRenumbering {
    int oldCommand, newCommand, newInt;
    TArgs args;
};
// Each old command has one row. Some new numbers are old numbers of other rows: 102 becomes 71
// with AltInt2 1, while an old 71 gets AltInt2 0. The rows are matched against the command read
// before any write, so a converted part does not run through a second row.
constexpr TRenumbering kStep105[] = {
    {108, 143, 0, eArgsShift},      {109, 143, 1, eArgsShift},     {67, 144, 0, eArgsKeep},
    {68, 144, 1, eArgsKeep},        {64, 145, 1, eArgsShift},      {65, 145, 0, eArgsShift},
    {35, 146, 1, eArgsAltFromInt},  {36, 146, 0, eArgsAltFromInt}, {74, 147, 0, eArgsShift},
    {75, 147, 1, eArgsShift},       {76, 147, 2, eArgsShift},      {15, 148, 0, eArgsKeep},
    {93, 148, 1, eArgsKeep},        {128, 149, 0, eArgsKeep},      {129, 149, 1, eArgsKeep},
    {17, 150, 0, eArgsAltFromInt},  {18, 150, 1, eArgsAltFromInt}, {71, -1, kKeep, eArgsAlt2Zero},
    {102, 71, kKeep, eArgsAlt2One}, {101, 23, 1, eArgsKeep},       {23, -1, 0, eArgsKeep},
    {19, -1, 0, eArgsShift},        {20, 19, 1, eArgsAltsZero},    {21, 19, 1, eArgsAltsZero},
    {62, 151, 0, eArgsKeep},        {63, 151, 1, eArgsKeep},       {141, -1, kInvert, eArgsKeep},
    {142, -1, kInvert, eArgsKeep},
};

void step105(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        // The old arguments are saved first, as Int is overwritten before the shift uses it. An
        // old 108 with Int 5 and AltInt 2 becomes 143 with Int 0, AltInt 5 and AltInt2 2.
        const int oldInt = part.GetInt(f.i), oldAlt = part.GetInt(f.altInt);
        for (const TRenumbering& r : kStep105) {
            if (r.oldCommand != command)
                continue;
            if (r.newCommand >= 0)
                part.SetValue(f.command, r.newCommand, eSendNever);
            if (r.newInt == kInvert)
                part.SetValue(f.i, oldInt == 0 ? 1 : 0, eSendNever);
            else if (r.newInt != kKeep)
                part.SetValue(f.i, r.newInt, eSendNever);
            switch (r.args) {
            case eArgsShift:
                part.SetValue(f.altInt, oldInt, eSendNever);
                part.SetValue(f.altInt2, oldAlt, eSendNever);
                break;
            case eArgsAltFromInt: part.SetValue(f.altInt, oldInt, eSendNever); break;
            case eArgsAlt2Zero:
            case eArgsAlt2One: part.SetValue(f.altInt2, r.args == eArgsAlt2One ? 1 : 0, eSendNever); break;
            case eArgsAltsZero:
                part.SetValue(f.altInt, 0, eSendNever);
                part.SetValue(f.altInt2, 0, eSendNever);
                break;
            case eArgsKeep: break;
            }
            break;
        }
    });
}

void step106(TBrennacGame& game, int) {
    TBrnObjRef settings = game.GetGame();
    TBList interfaces;
    // The game takes the action text font from the first interface, by order number, of the first
    // character; without an interface its font link stays as it is. Step 113 removes interfaces
    // owned by characters after copying them, so this reads them while they are still in place.
    settings.GetLink(brnField("GameFirstCharacter"))
        .GetLinks(brnField("CharacterInterfaces"), eOrderByOrder, interfaces);
    if (!interfaces.empty())
        settings.SetLink(brnField("GameActionTextFont"),
                         TBrnObjRef(interfaces[0]).GetLink(brnField("InterfaceActionTextFont")), false);

    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        // For both commands Int receives the number that step 113 reads as the position of the
        // interface when the part has no link. A 112 with 1, 300, 2 in Int, AltInt and AltInt2
        // becomes 2, 1, 300.
        const int i = part.GetInt(f.i), a = part.GetInt(f.altInt), b = part.GetInt(f.altInt2);
        if (command == 112) {  // FadeInterface
            part.SetValue(f.i, b, eSendNever);
            part.SetValue(f.altInt, i, eSendNever);
            part.SetValue(f.altInt2, a, eSendNever);
        } else if (command == 56) {  // ShowHideInterface
            part.SetValue(f.i, a, eSendNever);
            // The old Int moves to AltInt with 0 and 1 exchanged; other values pass unchanged.
            part.SetValue(f.altInt, i == 0 ? 1 : i == 1 ? 0 : i, eSendNever);
        }
    });

    const int individual = brnField("AnimationUseIndividualPause");
    brnForEachObject(game, eCursors, [&](TBrnObjRef cursor) {
        for (const char* name : {"CursorActiveAnimation", "CursorInactiveAnimation"})
            cursor.GetLink(brnField(name)).SetValue(individual, true, eSendNever);
    });
}

void step107(TBrennacGame& game, int) {
    // The parts are named first because the second walk copies those names to the dialogs beneath
    // them. Dialogs with another parent, or none, keep their names.
    brnForEachObject(game, eDialogParts, [&](TBrnObjRef part) { part.SetName(TTDialogPart(part).GenerateName()); });
    brnForEachObject(game, eDialogs, [&](TBrnObjRef dialog) {
        const TBrnObjRef parent = dialog.GetParent();
        if (!parent.IsEmpty() && parent.GetId().table == eDialogParts)
            dialog.SetName(parent.GetName());
    });
}

void step108(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        switch (command) {
        case 24:
        case 59:
        case 72:
        case 77: {
            const int i = part.GetInt(f.i), a = part.GetInt(f.altInt);
            part.SetValue(f.i, a, eSendNever);
            part.SetValue(f.altInt, i, eSendNever);
            break;
        }
        case 139:
        // This turns round the Int that step 100 wrote: an old command 1, there 139 with Int 1,
        // ends as 139 with Int 0. Values other than 0 become 0.
        case 140: part.SetValue(f.i, part.GetInt(f.i) == 0 ? 1 : 0, eSendNever); break;
        default: break;
        }
    });
}

// Pause durations get a unit in AltInt: 0 milliseconds, 1 seconds, 2 minutes.
void step109(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command != 30)
            return;
        // With a link set, Int is not converted and the unit is 0.
        if (!part.GetLink(f.link).IsEmpty()) {
            part.SetValue(f.altInt, 0, eSendNever);
            return;
        }
        const int t = part.GetInt(f.i);
        // The largest unit that divides evenly is chosen, so no duration is rounded: 120000
        // becomes 2 minutes, 90000 becomes 90 seconds, 1500 stays in milliseconds and 0 becomes 0
        // minutes. Minutes are tested first because every multiple of 60000 is also one of 1000. A
        // second run would read converted numbers as milliseconds again.
        if (t % 60000 == 0) {
            part.SetValue(f.i, t / 60000, eSendNever);
            part.SetValue(f.altInt, 2, eSendNever);
        } else if (t % 1000 == 0) {
            part.SetValue(f.i, t / 1000, eSendNever);
            part.SetValue(f.altInt, 1, eSendNever);
        } else {
            part.SetValue(f.altInt, 0, eSendNever);
        }
    });
}

// With lowest 0 the threshold alone decides: data of version 105 gets the steps 105 to 109 and
// skips 99 to 104. A new row has to keep the ascending order.
constexpr TMigrationStep kSteps[] = {
    {99, 0, step99},   {100, 0, step100}, {101, 0, step101}, {102, 0, step102}, {103, 0, step103}, {104, 0, step104},
    {105, 0, step105}, {106, 0, step106}, {107, 0, step107}, {108, 0, step108}, {109, 0, step109},
};

}  // namespace

// The span refers to an array of static storage duration, so it stays valid after the call.
std::span<const TMigrationStep> brnMigrationSteps99To109() { return kSteps; }
