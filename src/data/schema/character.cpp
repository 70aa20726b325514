/*
 * Declares the stored fields of characters and their outfits, gives new objects their defaults and
 * manages the items a character carries. The two field arrays are the single source for the
 * schema: each InitType passes its array to brnDeclareFields together with the version being read,
 * and then installs the OnCreate and OnInit hooks. OnCreate fills in game data, including the
 * outfit and animations a new character needs, while a character's OnInit sets state that belongs
 * to savegames only. The item methods share one pattern: read the CharacterItems links into a
 * local list, change the list, and write it back whole.
 */
#include "data/schema/character.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>

#include "base/wxlog.h"
#include "data/schema/animation.h"
#include "data/schema/interface.h"

namespace {

// clang-format off
// Character (0): game data and savegames, all versions.
const TFieldRow kCharacterFields[] = {
    // id                                             kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTCharacter::CharacterName,                     TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,
      "the character's name as players see it (a text, Texts)"},
    { TTCharacter::CharacterWalkingSound,             TYPE_PATH,   eAnyTable,              23,   -1, eSaveGameBoth,   -1,   -1,
      "the sound of his steps, a path in the game's files"},
    { TTCharacter::CharacterInterfaces,               TYPE_LINKS,  eInterfaces,             2,   -1, eSaveGameNo,     -1,   -1,
      "the interfaces shown while he is the current character"},
    { TTCharacter::CharacterFont,                     TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,
      "the font he speaks in; without one his texts do not show"},
    { TTCharacter::CharacterCurrentOutfit,            TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameBoth,   -1,   -1,
      "the outfit he wears at the start (one of CharacterOutfits)"},
    { TTCharacter::CharacterCurrentCommentSet,        TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameBoth,   -1,   -1,
      "the comment set he answers clicks with that run no action"},
    { TTCharacter::CharacterDialogCursor,             TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,
      "the mouse cursor while a dialog runs in which he chooses"},
    { TTCharacter::CharacterDialogs,                  TYPE_LINKS,  eDialogs,               23,   -1, eSaveGameNo,     -1,   -1,
      "his dialogs (he owns them): he is the one who answers in them"},
    { TTCharacter::CharacterTexts,                    TYPE_LINKS,  eTexts,                 23,   32, eSaveGameNo,     -1,   -1},
    { TTCharacter::CharacterActions,                  TYPE_LINKS,  eActions,               23,   -1, eSaveGameNo,     -1,   -1,
      "his actions: each runs on the event its ActionExecutionType names (clicks on him need an active command)"},
    { TTCharacter::CharacterOutfits,                  TYPE_LINKS,  eOutfits,               23,   -1, eSaveGameNo,     -1,   -1,
      "his outfits (he owns them): animations and walking speed"},
    { TTCharacter::CharacterCommentSets,              TYPE_LINKS,  eCommentSets,           23,   -1, eSaveGameNo,     -1,   -1,
      "his comment sets (he owns them)"},
    { TTCharacter::CharacterStartObject,              TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,
      "an object he starts at (its scene and position), when CharacterStartScene is none"},
    { TTCharacter::CharacterValues,                   TYPE_LINKS,  eValues,                24,   -1, eSaveGameNo,     -1,   -1,
      "his values (he owns them)"},
    { TTCharacter::CharacterConditions,               TYPE_LINKS,  eConditions,            24,   -1, eSaveGameNo,     -1,   -1,
      "his conditions (he owns them)"},
    { TTCharacter::CharacterScale,                    TYPE_BOOL,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "T scales him by where he stands in the way system, as the way system's points say"},
    { TTCharacter::CharacterActiveDialogFont,         TYPE_LINK,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "the font of the dialog line under the mouse when he chooses; needed to show the lines"},
    { TTCharacter::CharacterInactiveDialogFont,       TYPE_LINK,   eAnyTable,              57,   -1, eSaveGameNo,     -1,   -1,
      "the font of the other dialog lines when he chooses; needed to show the lines"},
    { TTCharacter::CharacterDialogArea,               TYPE_RECT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "where the dialog lines show when he chooses (left, top, right, bottom); none: the whole window"},
    { TTCharacter::CharacterDialogActiveScrollUp,     TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "the picture of the dialog's scroll-up button under the mouse"},
    { TTCharacter::CharacterDialogInactiveScrollUp,   TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "the picture of the dialog's scroll-up button"},
    { TTCharacter::CharacterDialogActiveScrollDown,   TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "the picture of the dialog's scroll-down button under the mouse"},
    { TTCharacter::CharacterDialogInactiveScrollDown, TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "the picture of the dialog's scroll-down button"},
    { TTCharacter::CharacterDialogSprite,             TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "a picture drawn behind the dialog lines"},
    { TTCharacter::CharacterDialogVerticalSpace,      TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,
      "the space between two dialog lines, in pixels"},
    { TTCharacter::CharacterActive,                   TYPE_BOOL,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterScene,                    TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterFollowCharacter,          TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterActionCharacter,          TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterFollowAction,             TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterFollowReachDistance,      TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterAnimState,                TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterDirection,                TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterState,                    TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterPosition,                 TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterDestination,              TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterDestinationObject,        TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterActiveCommand,            TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTCharacter::CharacterInterfaceWithItems,       TYPE_LINK,   eAnyTable,              -1,   -1, eSaveGameOnly,  100,  114},
    { TTCharacter::CharacterAlpha,                    TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   47,  100},
    { TTCharacter::CharacterDestAlpha,                TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   47,  100},
    { TTCharacter::CharacterTimeToDestAlpha,          TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   47,  100},
    { TTCharacter::CharacterAnimIndex,                TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   51,   -1},
    { TTCharacter::CharacterScaleFactor,              TYPE_INT,    eAnyTable,              52,   -1, eSaveGameBoth,   52,   -1,
      "his size in percent of his pictures' size"},
    { TTCharacter::CharacterVisibility,               TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTCharacter::CharacterDestVisibility,           TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTCharacter::CharacterTimeToDestVisibility,     TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTCharacter::CharacterItems,                    TYPE_LINKS,  eObjects,               -1,   -1, eSaveGameOnly,  114,   -1},
    { TTCharacter::CharacterTint,                     TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  115,   -1},
    { TTCharacter::CharacterActionDestPosition,       TYPE_POINT,  eAnyTable,             149,   -1, eSaveGameBoth,  148,   -1,
      "where other characters walk to for his actions; (-1, -1): his position"},
    { TTCharacter::CharacterSize,                     TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  158,   -1},
    { TTCharacter::CharacterMatrixId,                 TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  178,   -1},
    { TTCharacter::CharacterShaderSet,                TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  179,   -1},
    { TTCharacter::CharacterLightmapActive,           TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTCharacter::CharacterHarmonizeWalkAnimations,  TYPE_BOOL,   eAnyTable,             186,   -1, eSaveGameNo,     -1,   -1,
      "T lets a new walk animation go on from the frame the old one was at"},
    { TTCharacter::CharacterAudioBus,                 TYPE_LINK,   eAnyTable,              -1,   -1, eSaveGameBoth,  188,   -1,
      "the audio bus his speech and sounds play on"},
    { TTCharacter::CharacterComponents,               TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1,
      "his components: those of ComponentType 8 run a typed-script CharacterBehaviour class"},
    { TTCharacter::CharacterActiveUsedDialogFont,     TYPE_LINK,   eAnyTable,             201,   -1, eSaveGameNo,     -1,   -1,
      "the font of a dialog line he already chose, under the mouse; none: CharacterActiveDialogFont"},
    { TTCharacter::CharacterInactiveUsedDialogFont,   TYPE_LINK,   eAnyTable,             201,   -1, eSaveGameNo,     -1,   -1,
      "the font of the other dialog lines he already chose; none: CharacterInactiveDialogFont"},
    { TTCharacter::CharacterStartScene,               TYPE_LINK,   eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1,
      "the scene he starts on"},
    { TTCharacter::CharacterStartPos,                 TYPE_POINT,  eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1,
      "the point he starts at, in scene pixels"},
    { TTCharacter::CharacterWaySystem,                TYPE_LINK,   eWaySystems,            -1,   -1, eSaveGameOnly,   -1,  206},
    { TTCharacter::CharacterScaleX,                   TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  206,   -1},
    { TTCharacter::CharacterScaleY,                   TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  206,   -1},
    { TTCharacter::CharacterSnoopAnimation,           TYPE_LINK,   eAnimations,           206,   -1, eSaveGameNo,     -1,   -1,
      "an animation that marks him while the player asks to see the hot spots"},
    { TTCharacter::CharacterSnoopAnimationOffsetPos,  TYPE_POINT,  eAnyTable,             206,   -1, eSaveGameNo,     -1,   -1,
      "where CharacterSnoopAnimation shows, from his position"},
    { TTCharacter::CharacterRandomAnimationDisabled,  TYPE_BOOL,   eAnyTable,             206,   -1, eSaveGameBoth,  206,   -1,
      "T keeps him from playing his outfit's random animations"},
};

// Outfit (17): game data from version 23, savegames from version 100.
const TFieldRow kOutfitFields[] = {
    // id                                      kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTOutfit::OutfitWalkAnimations,          TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitTalkAnimations,          TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitRandomAnimations,        TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitCharacterAnimations,     TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitStandingAnimations,      TYPE_LINKS,  eAnimations,            38,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitCharacterSpeed,          TYPE_INT,    eAnyTable,               1,   -1, eSaveGameBoth,   -1,   -1},
    { TTOutfit::OutfitModel,                   TYPE_PATH,   eAnyTable,             140,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitCameraDistance,          TYPE_FLOAT,  eAnyTable,             140,  142, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitCameraHeight,            TYPE_INT,    eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitCameraAngle,             TYPE_INT,    eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitUseLight,                TYPE_BOOL,   eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitLightPosX,               TYPE_FLOAT,  eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitLightPosY,               TYPE_FLOAT,  eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitLightPosZ,               TYPE_FLOAT,  eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitLightColor,              TYPE_INT,    eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitModelScaleFactor,        TYPE_INT,    eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitModelShowShadow,         TYPE_BOOL,   eAnyTable,             142,  160, eSaveGameBoth,  144,  160},
    { TTOutfit::OutfitModelShadowTranslucency, TYPE_INT,    eAnyTable,             142,  160, eSaveGameBoth,  144,  160},
    { TTOutfit::OutfitModelUseToonShading,     TYPE_BOOL,   eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitModelToonNuances,        TYPE_INT,    eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitModelShowOutline,        TYPE_BOOL,   eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitModelOutlineColor,       TYPE_INT,    eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitModelOutlineWidth,       TYPE_INT,    eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitModelTextures,           TYPE_VPATH,  eAnyTable,             143,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitAmbientLightColor,       TYPE_INT,    eAnyTable,             144,   -1, eSaveGameBoth,  144,   -1},
    { TTOutfit::OutfitModelShadowVisibility,   TYPE_INT,    eAnyTable,             160,   -1, eSaveGameBoth,  160,   -1},
    { TTOutfit::OutfitWalkCycleCurve,          TYPE_VFLOAT, eAnyTable,             161,  162, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitWalkCyclePoints,         TYPE_VINT,   eAnyTable,             161,  162, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitRandomMinTime,           TYPE_INT,    eAnyTable,             163,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitRandomMaxTime,           TYPE_INT,    eAnyTable,             163,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitModelShadow,             TYPE_INT,    eAnyTable,             160,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitModelAmbientOcclusion,   TYPE_INT,    eAnyTable,             160,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitSlideWalkAnimation,      TYPE_BOOL,   eAnyTable,             168,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitModelFiles,              TYPE_VPATH,  eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitTurnAnimations,          TYPE_LINKS,  eAnimations,           180,   -1, eSaveGameNo,     -1,   -1},
    { TTOutfit::OutfitModelTurnSpeed,          TYPE_INT,    eAnyTable,             190,   -1, eSaveGameNo,     -1,   -1},
};
// clang-format on

bool containsId(const TBList& list, const TId& id) {
    // Compares ids rather than pointers and passes over null entries. The item methods rely on it
    // to keep CharacterItems free of duplicates, so a change to what counts as equal here changes
    // what AddItem, AddItems and HasItem accept or report.
    for (const TBrennacObject* entry : list)
        if (entry && entry->GetId() == id)
            return true;
    return false;
}

// Moves the item window of the character's first interface with item slots
// so that the last of itemCount items shows.
void scrollToLastItem(const TTCharacter& character, size_t itemCount) {
    // Interfaces are tried in their stored order, and this order decides which one is scrolled
    // when a character has several with item slots.
    TBList interfaces;
    character.GetLinks(TTCharacter::CharacterInterfaces, eOrderStored, interfaces);
    for (TBrennacObject* entry : interfaces) {
        if (!entry)
            continue;
        TBrnObjRef ui(entry);
        TBList buttons;
        ui.GetLinks(TTInterface::InterfaceButtons, eOrderStored, buttons);
        int64_t slots = 0;
        // Each button of type ButtonTypeItem counts as one slot, so the count is the number of
        // items the interface can show at once. Other buttons and null entries do not count.
        for (const TBrennacObject* button : buttons)
            if (button && button->GetInt(TTButton::ButtonType) == TTButton::ButtonTypeItem)
                ++slots;
        // An interface without slots cannot show items, so the search goes on. If none has any,
        // nothing is changed.
        if (slots == 0)
            continue;
        // The position moves in whole steps; computed in one go rather than
        // step by step, so a stored position far out of range cannot stall.
        const int64_t step = std::abs(static_cast<int64_t>(ui.GetInt(TTInterface::InterfaceScrollStepSize)));
        // Position and counts are held in 64 bits, so that adding and rounding below cannot
        // overflow even with stored values at the ends of the int range.
        int64_t position = ui.GetInt(TTInterface::InterfaceItemsScrollPosition);
        const int64_t count = static_cast<int64_t>(itemCount);
        // Moves only when the last item lies beyond the window, and only forward; a window already
        // far enough on stays where it is. A step size of 0 would divide by zero below, so such an
        // interface is never scrolled. A negative step size works like its positive value because
        // of the abs above.
        if (step != 0 && slots + position < count) {
            const int64_t missing = count - slots - position;
            // Rounds the missing distance up to whole steps. With 5 slots, position 0, step 2 and
            // 8 items, 3 places are missing; (3 + 2 - 1) / 2 * 2 gives 4, so the window covers
            // positions 4 to 8 and the last item, at position 7, shows. Rounding down would give 2
            // and leave that item hidden.
            position += (missing + step - 1) / step * step;
            ui.SetValue(TTInterface::InterfaceItemsScrollPosition,
                        static_cast<int>(std::min<int64_t>(position, INT_MAX)), eSendChanged);
        }
        // Ends the search at the first interface with slots, even when it did not need to move, so
        // later interfaces keep their positions.
        return;
    }
}

// Directions in degrees with the name the matching animation gets. TTOutfit::OnCreate creates the
// animations in this sequence, front first; before a save, BeforeSave renumbers them by angle,
// which puts right (0) first and front (270) last. The names are labels only, while the ordering
// rests on the angle.
const struct {
    int direction;
    const char* name;
} kOutfitDirections[] = {{270, "front"}, {90, "back"}, {180, "left"}, {0, "right"}};

}  // namespace

// ---------------------------------------------------------------------------
// TTCharacter

TTypeGroup* TTCharacter::CreateTypeGroup(TBrennac* database) {
    // A new group is allocated at each call and bound to the given database. The raw pointer goes
    // to the caller, and brnRegisterGameTables passes it straight on to AddTable. The fields are
    // not declared here but in InitType, because they depend on the data version. The two -1
    // values set no version bounds, in line with the "all versions" above kCharacterFields.
    return new TTypeGroup(database, 148, eCharacters, -1, -1);
}

// Returns a view of the static array, not a copy. It stays valid for the whole run of the program,
// and a caller cannot change the rows through it.
std::span<const TFieldRow> TTCharacter::Fields() { return kCharacterFields; }

// Runs once for each schema build, so also whenever a file of another version is read and again on
// the way back to the current one. It must therefore give the same result on a group that was
// declared before. The hooks are installed here rather than in CreateTypeGroup, so every build
// sets them again along with the fields.
void TTCharacter::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kCharacterFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTCharacter::OnCreate(TBrennacObject* object) {
    // The text and the outfit below are created through the character's own database, so an object
    // without one gets no defaults at all rather than a part of them.
    if (!object || !object->GetBrennac())
        return;
    TBrennac* db = object->GetBrennac();
    const TBrnObjRef self(object);
    // Creates an entry in Texts and ties it to the character through CharacterName. The name is a
    // link, not a string, so without this text a new character would have nothing to hold its
    // name.
    db->CreateObject(eTexts, self, CharacterName, false);
    const TBrnObjRef outfit = db->CreateObject(eOutfits, self, CharacterOutfits, false);
    // CharacterCurrentOutfit has to point to one of the character's own outfits. The one just made
    // under CharacterOutfits is the only candidate, so it becomes the current one. If the creation
    // gave nothing, the link stays unset.
    if (!outfit.IsEmpty())
        object->SetLink(CharacterCurrentOutfit, outfit.GetId(), true);
    // These defaults are game data, the part of a character a project stores. CharacterScaleFactor
    // counts in percent, so 100 shows him at the size of his pictures, and (-1, -1) is the mark
    // for using his own position instead of a fixed point.
    object->SetValue(CharacterScale, true, eSendNever);
    object->SetValue(CharacterScaleFactor, 100, eSendNever);
    object->SetValue(CharacterDialogVerticalSpace, 10, eSendNever);
    object->SetValue(CharacterActionDestPosition, wxPoint(-1, -1), eSendNever);
}

// Sets only fields marked eSaveGameOnly in kCharacterFields, so it gives a character his starting
// state in a running game and leaves the project's data untouched. A new field of that kind that
// must not start at zero needs its value here, while a default for project data belongs in
// OnCreate.
void TTCharacter::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(CharacterActive, true, eSendNever);
    object->SetValue(CharacterAnimIndex, 0, eSendNever);
    // Current and target visibility are equal and no time is left, so the character starts fully
    // visible with no fade under way. These three values belong together: a different target with
    // time 0 would describe a fade that has no duration.
    object->SetValue(CharacterVisibility, 100, eSendNever);
    object->SetValue(CharacterDestVisibility, 100, eSendNever);
    object->SetValue(CharacterTimeToDestVisibility, 0, eSendNever);
    object->SetValue(CharacterDirection, 0, eSendNever);
    object->SetValue(CharacterFollowReachDistance, -1, eSendNever);
    object->SetValue(CharacterTint, -1, eSendNever);
    object->SetValue(CharacterSize, 100.0f, eSendNever);

    object->SetValue(CharacterMatrixId, 1, eSendChanged);
    object->SetValue(CharacterShaderSet, -1, eSendChanged);
    object->SetValue(CharacterLightmapActive, true, eSendChanged);
    object->SetValue(CharacterScaleX, 1.0f, eSendChanged);
    object->SetValue(CharacterScaleY, 1.0f, eSendChanged);
}

// Returns true only when the item was really added. A missing character or item is logged and
// refused, and an item he already carries is refused without a log entry. In all three cases
// neither the stored list nor any interface changes.
bool TTCharacter::AddItem(const TBrnObjRef& item, bool scroll) {
    if (IsEmpty()) {
        BRN_LOG(1, L"TTCharacter::AddItem: no character to give item %d to", item.GetId().nr);
        return false;
    }
    if (item.IsEmpty()) {
        BRN_LOG(1, L"TTCharacter::AddItem: character \"%s\" was given no item", GetName().c_str());
        return false;
    }
    TBList items;
    GetLinks(CharacterItems, eOrderStored, items);
    // Keeps each item in the list at most once. This also stops a second AddItem of the same item
    // from scrolling the interface.
    if (containsId(items, item.GetId()))
        return false;
    items.push_back(item, false);
    // The list is a local copy, so the new item belongs to the character only once the list is
    // written back. This comes before the scrolling, so that the items are already stored when the
    // scroll position changes.
    SetValue(CharacterItems, items, true);
    // Uses the size after the addition. The new item stands at the end of the list, so showing the
    // last item shows the new one.
    if (scroll)
        scrollToLastItem(*this, items.size());
    return true;
}

// Adds many items with a single write. Unlike AddItem it neither logs nor scrolls, and it does not
// report which items were added. Each entry is checked against the growing list, so duplicates
// within the argument are caught too: a character holding item 3 who is given 3, 5 and 5 ends up
// with 3 and 5. The list is written back even when nothing was new.
void TTCharacter::AddItems(const TBList& add) {
    TBList items;
    GetLinks(CharacterItems, eOrderStored, items);
    for (TBrennacObject* entry : add)
        if (entry && !entry->IsEmpty() && !containsId(items, entry->GetId()))
            items.push_back(entry);
    SetValue(CharacterItems, items, true);
}

// Returns false, without writing anything, when the character does not carry the item. Unlike
// AddItem it does not touch the scroll position of any interface, so a window scrolled to the end
// stays there after the list has become shorter.
bool TTCharacter::RemoveItem(const TBrnObjRef& item) {
    TBList items;
    GetLinks(CharacterItems, eOrderStored, items);
    const TId id = item.GetId();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (*it && (*it)->GetId() == id) {
            // The erase may leave the iterator unusable, so the method returns right after the
            // write instead of going on with the loop. One removal is enough, since AddItem and
            // AddItems keep an item from being listed twice.
            items.erase(it);
            SetValue(CharacterItems, items, true);
            return true;
        }
    }
    return false;
}

// Decides by id, so any reference to the same object finds the item. It looks only at this
// character's list; items held by other characters do not count.
bool TTCharacter::HasItem(const TBrnObjRef& item) const {
    TBList items;
    GetLinks(CharacterItems, eOrderStored, items);
    return containsId(items, item.GetId());
}

// Appends to lines and never clears it, so a caller can collect several reports in one vector.
// Without characters it adds a single line and stops; otherwise it adds a heading and then three
// lines per character, the last of them blank as a separator.
void TTCharacter::PrintCharacters(std::vector<wxString>& lines, const TBrennac& game) {
    TBList characters;
    game.GetList(eCharacters, characters, false);
    if (characters.empty()) {
        lines.push_back(L"This Game Has No Characters");
        return;
    }
    lines.push_back(L"All Characters:");
    // Sorted with cmpName to make a character easy to find in the output. Only the local list is
    // sorted; the order in the database stays as it is.
    std::sort(characters.begin(), characters.end(), cmpName);
    for (TBrennacObject* object : characters) {
        if (!object)
            continue;
        const TTCharacter character(object);
        const TBrnObjRef scene = character.GetLink(CharacterScene);
        lines.push_back(wxString::Format(L"Character: \"%s\" (Id: %d), Current Scene: \"%s\" (Id: %d)",
                                         character.GetName().c_str(), character.GetId().nr, scene.GetName().c_str(),
                                         scene.GetId().nr));
        // The doubled percent sign prints a single one, so a character fresh from OnInit is listed
        // as "Active: True, Visibility: 100%".
        lines.push_back(wxString::Format(L"Active: %s, Visibility: %d%%",
                                         character.GetBool(CharacterActive) ? L"True" : L"False",
                                         character.GetInt(CharacterVisibility)));
        lines.push_back(wxString());
    }
}

// ---------------------------------------------------------------------------
// TTOutfit

TTypeGroup* TTOutfit::CreateTypeGroup(TBrennac* database) {
    // The last four numbers are the version bounds named above kOutfitFields: game data from
    // version 23 and savegames from version 100, both without an upper end. They apply to the
    // table as a whole, while each row of kOutfitFields has bounds of its own.
    return new TTypeGroup(database, 266, eOutfits, eSaveGameBoth, 23, -1, 100, -1);
}

// Follows the same pattern as TTCharacter::InitType and likewise runs again at each version
// switch.
void TTOutfit::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kOutfitFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Gives a new outfit a usable set of values in the fields that current data still has. Fields with
// an end version in kOutfitFields, such as OutfitCameraDistance or OutfitModelShowShadow, get no
// default here. An object without a database is left untouched, because the animations have to be
// created through it.
void TTOutfit::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    object->SetValue(OutfitCharacterSpeed, 350, eSendChanged);
    object->SetValue(OutfitSlideWalkAnimation, true, eSendChanged);

    TBrennac* db = object->GetBrennac();
    const TBrnObjRef self(object);
    // Two lists times four directions make eight animations, so a new outfit can walk and stand
    // facing every side in kOutfitDirections. The talk, random, character and turn lists start
    // empty.
    for (int field : {static_cast<int>(OutfitWalkAnimations), static_cast<int>(OutfitStandingAnimations)}) {
        for (const auto& d : kOutfitDirections) {
            TBrnObjRef animation = db->CreateObject(eAnimations, self, field, false);
            // The direction is what tells the four animations of a list apart, and
            // cmpCharacterAnim sorts by it before a save. The name is only a label; walking and
            // standing animations of one direction share the same one.
            animation.SetValue(TTAnimation::AnimationDirection, d.direction);
            animation.SetName(TCharHolder(d.name));
        }
    }

    // The model, light and camera values are set even though a new outfit has no model file yet,
    // so that one added later starts from these values and not from zeros.
    object->SetValue(OutfitCameraHeight, 0, eSendChanged);
    object->SetValue(OutfitCameraAngle, 0, eSendChanged);
    object->SetValue(OutfitLightPosX, 1.0f, eSendChanged);
    object->SetValue(OutfitLightPosY, 1.0f, eSendChanged);
    object->SetValue(OutfitLightPosZ, 1.0f, eSendChanged);
    object->SetValue(OutfitLightColor, 0x8E9999, eSendChanged);
    object->SetValue(OutfitModelScaleFactor, 100, eSendChanged);
    object->SetValue(OutfitModelShadowVisibility, 50, eSendChanged);
    object->SetValue(OutfitModelShadow, 2, eSendChanged);
    object->SetValue(OutfitModelUseToonShading, false, eSendChanged);
    object->SetValue(OutfitModelToonNuances, 3, eSendChanged);
    object->SetValue(OutfitModelShowOutline, false, eSendChanged);
    object->SetValue(OutfitModelOutlineColor, 0, eSendChanged);
    object->SetValue(OutfitModelOutlineWidth, 5, eSendChanged);
    object->SetValue(OutfitAmbientLightColor, 0x667F7F, eSendChanged);
    object->SetValue(OutfitModelAmbientOcclusion, 50, eSendChanged);
    // Lower and upper limit of one time range. They have to be changed together, with the minimum
    // not above the maximum.
    object->SetValue(OutfitRandomMinTime, 10000, eSendChanged);
    object->SetValue(OutfitRandomMaxTime, 30000, eSendChanged);
    object->SetValue(OutfitModelTurnSpeed, 100, eSendChanged);
}

// Stays empty because no row of kOutfitFields is marked eSaveGameOnly, so an outfit has no state
// that exists in a running game alone. InitType installs it all the same, which makes this the
// place for such a starting value if a field of that kind is added.
void TTOutfit::OnInit(TBrennacObject*) {}
