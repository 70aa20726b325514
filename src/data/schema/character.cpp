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
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 271, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,  // CharacterName
      "the character's name as players see it (a text, Texts)"},
    { 272, TYPE_PATH,   eAnyTable,              23,   -1, eSaveGameBoth,   -1,   -1,  // CharacterWalkingSound
      "the sound of his steps, a path in the game's files"},
    { 585, TYPE_LINKS,  eInterfaces,             2,   -1, eSaveGameNo,     -1,   -1,  // CharacterInterfaces
      "the interfaces shown while he is the current character"},
    { 275, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,  // CharacterFont
      "the font he speaks in; without one his texts do not show"},
    { 276, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameBoth,   -1,   -1,  // CharacterCurrentOutfit
      "the outfit he wears at the start (one of CharacterOutfits)"},
    { 277, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameBoth,   -1,   -1,  // CharacterCurrentCommentSet
      "the comment set he answers clicks with that run no action"},
    { 283, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogCursor
      "the mouse cursor while a dialog runs in which he chooses"},
    { 278, TYPE_LINKS,  eDialogs,               23,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogs
      "his dialogs (he owns them): he is the one who answers in them"},
    { 279, TYPE_LINKS,  eTexts,                 23,   32, eSaveGameNo,     -1,   -1},  // CharacterTexts
    { 280, TYPE_LINKS,  eActions,               23,   -1, eSaveGameNo,     -1,   -1,  // CharacterActions
      "his actions: each runs on the event its ActionExecutionType names (clicks on him need an active command)"},
    { 281, TYPE_LINKS,  eOutfits,               23,   -1, eSaveGameNo,     -1,   -1,  // CharacterOutfits
      "his outfits (he owns them): animations and walking speed"},
    { 282, TYPE_LINKS,  eCommentSets,           23,   -1, eSaveGameNo,     -1,   -1,  // CharacterCommentSets
      "his comment sets (he owns them)"},
    { 311, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,  // CharacterStartObject
      "an object he starts at (its scene and position), when CharacterStartScene is none"},
    { 334, TYPE_LINKS,  eValues,                24,   -1, eSaveGameNo,     -1,   -1,  // CharacterValues
      "his values (he owns them)"},
    { 331, TYPE_LINKS,  eConditions,            24,   -1, eSaveGameNo,     -1,   -1,  // CharacterConditions
      "his conditions (he owns them)"},
    { 456, TYPE_BOOL,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterScale
      "T scales him by where he stands in the way system, as the way system's points say"},
    { 457, TYPE_LINK,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterActiveDialogFont
      "the font of the dialog line under the mouse when he chooses; needed to show the lines"},
    { 581, TYPE_LINK,   eAnyTable,              57,   -1, eSaveGameNo,     -1,   -1,  // CharacterInactiveDialogFont
      "the font of the other dialog lines when he chooses; needed to show the lines"},
    { 458, TYPE_RECT,   eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogArea
      "where the dialog lines show when he chooses (left, top, right, bottom); none: the whole window"},
    { 459, TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogActiveScrollUp
      "the picture of the dialog's scroll-up button under the mouse"},
    { 460, TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogInactiveScrollUp
      "the picture of the dialog's scroll-up button"},
    { 461, TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogActiveScrollDown
      "the picture of the dialog's scroll-down button under the mouse"},
    { 462, TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogInactiveScrollDown
      "the picture of the dialog's scroll-down button"},
    { 463, TYPE_SPRITE, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogSprite
      "a picture drawn behind the dialog lines"},
    { 464, TYPE_INT,    eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1,  // CharacterDialogVerticalSpace
      "the space between two dialog lines, in pixels"},
    { 502, TYPE_BOOL,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterActive
    { 503, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterScene
    { 504, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterFollowCharacter
    { 505, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterActionCharacter
    { 506, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterFollowAction
    { 507, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterFollowReachDistance
    { 508, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterAnimState
    { 599, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterDirection
    { 511, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterState
    { 512, TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterPosition
    { 513, TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterDestination
    { 515, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterDestinationObject
    { 517, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // CharacterActiveCommand
    { 598, TYPE_LINK,   eAnyTable,              -1,   -1, eSaveGameOnly,  100,  114},  // CharacterInterfaceWithItems
    { 553, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   47,  100},  // CharacterAlpha
    { 554, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   47,  100},  // CharacterDestAlpha
    { 555, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   47,  100},  // CharacterTimeToDestAlpha
    { 564, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   51,   -1},  // CharacterAnimIndex
    { 566, TYPE_INT,    eAnyTable,              52,   -1, eSaveGameBoth,   52,   -1,  // CharacterScaleFactor
      "his size in percent of his pictures' size"},
    { 595, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // CharacterVisibility
    { 596, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // CharacterDestVisibility
    { 597, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // CharacterTimeToDestVisibility
    { 663, TYPE_LINKS,  eObjects,               -1,   -1, eSaveGameOnly,  114,   -1},  // CharacterItems
    { 664, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  115,   -1},  // CharacterTint
    { 734, TYPE_POINT,  eAnyTable,             149,   -1, eSaveGameBoth,  148,   -1,  // CharacterActionDestPosition
      "where other characters walk to for his actions; (-1, -1): his position"},
    { 749, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  158,   -1},  // CharacterSize
    { 793, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  178,   -1},  // CharacterMatrixId
    { 795, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  179,   -1},  // CharacterShaderSet
    { 801, TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // CharacterLightmapActive
    { 839, TYPE_BOOL,   eAnyTable,             186,   -1, eSaveGameNo,     -1,   -1,  // CharacterHarmonizeWalkAnimations
      "T lets a new walk animation go on from the frame the old one was at"},
    { 855, TYPE_LINK,   eAnyTable,              -1,   -1, eSaveGameBoth,  188,   -1,  // CharacterAudioBus
      "the audio bus his speech and sounds play on"},
    { 907, TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1,  // CharacterComponents
      "his components: those of ComponentType 8 run a typed-script CharacterBehaviour class"},
    { 920, TYPE_LINK,   eAnyTable,             201,   -1, eSaveGameNo,     -1,   -1,  // CharacterActiveUsedDialogFont
      "the font of a dialog line he already chose, under the mouse; none: CharacterActiveDialogFont"},
    { 919, TYPE_LINK,   eAnyTable,             201,   -1, eSaveGameNo,     -1,   -1,  // CharacterInactiveUsedDialogFont
      "the font of the other dialog lines he already chose; none: CharacterInactiveDialogFont"},
    { 932, TYPE_LINK,   eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1,  // CharacterStartScene
      "the scene he starts on"},
    { 933, TYPE_POINT,  eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1,  // CharacterStartPos
      "the point he starts at, in scene pixels"},
    { 941, TYPE_LINK,   eWaySystems,            -1,   -1, eSaveGameOnly,   -1,  206},  // CharacterWaySystem
    { 942, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  206,   -1},  // CharacterScaleX
    { 943, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  206,   -1},  // CharacterScaleY
    { 944, TYPE_LINK,   eAnimations,           206,   -1, eSaveGameNo,     -1,   -1,  // CharacterSnoopAnimation
      "an animation that marks him while the player asks to see the hot spots"},
    { 945, TYPE_POINT,  eAnyTable,             206,   -1, eSaveGameNo,     -1,   -1,  // CharacterSnoopAnimationOffsetPos
      "where CharacterSnoopAnimation shows, from his position"},
    { 946, TYPE_BOOL,   eAnyTable,             206,   -1, eSaveGameBoth,  206,   -1,  // CharacterRandomAnimationDisabled
      "T keeps him from playing his outfit's random animations"},
};

// Outfit (17): game data from version 23, savegames from version 100.
const TFieldRow kOutfitFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 267, TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},  // OutfitWalkAnimations
    { 268, TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},  // OutfitTalkAnimations
    { 321, TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},  // OutfitRandomAnimations
    { 269, TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},  // OutfitCharacterAnimations
    { 383, TYPE_LINKS,  eAnimations,            38,   -1, eSaveGameNo,     -1,   -1},  // OutfitStandingAnimations
    { 270, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameBoth,   -1,   -1},  // OutfitCharacterSpeed
    { 708, TYPE_PATH,   eAnyTable,             140,   -1, eSaveGameNo,     -1,   -1},  // OutfitModel
    { 709, TYPE_FLOAT,  eAnyTable,             140,  142, eSaveGameNo,     -1,   -1},  // OutfitCameraDistance
    { 710, TYPE_INT,    eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},  // OutfitCameraHeight
    { 711, TYPE_INT,    eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},  // OutfitCameraAngle
    { 712, TYPE_BOOL,   eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},  // OutfitUseLight
    { 713, TYPE_FLOAT,  eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},  // OutfitLightPosX
    { 714, TYPE_FLOAT,  eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},  // OutfitLightPosY
    { 715, TYPE_FLOAT,  eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},  // OutfitLightPosZ
    { 716, TYPE_INT,    eAnyTable,             140,   -1, eSaveGameBoth,  144,   -1},  // OutfitLightColor
    { 718, TYPE_INT,    eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},  // OutfitModelScaleFactor
    { 719, TYPE_BOOL,   eAnyTable,             142,  160, eSaveGameBoth,  144,  160},  // OutfitModelShowShadow
    { 720, TYPE_INT,    eAnyTable,             142,  160, eSaveGameBoth,  144,  160},  // OutfitModelShadowTranslucency
    { 721, TYPE_BOOL,   eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},  // OutfitModelUseToonShading
    { 722, TYPE_INT,    eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},  // OutfitModelToonNuances
    { 723, TYPE_BOOL,   eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},  // OutfitModelShowOutline
    { 724, TYPE_INT,    eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},  // OutfitModelOutlineColor
    { 725, TYPE_INT,    eAnyTable,             142,   -1, eSaveGameBoth,  144,   -1},  // OutfitModelOutlineWidth
    { 728, TYPE_VPATH,  eAnyTable,             143,   -1, eSaveGameNo,     -1,   -1},  // OutfitModelTextures
    { 729, TYPE_INT,    eAnyTable,             144,   -1, eSaveGameBoth,  144,   -1},  // OutfitAmbientLightColor
    { 750, TYPE_INT,    eAnyTable,             160,   -1, eSaveGameBoth,  160,   -1},  // OutfitModelShadowVisibility
    { 753, TYPE_VFLOAT, eAnyTable,             161,  162, eSaveGameNo,     -1,   -1},  // OutfitWalkCycleCurve
    { 754, TYPE_VINT,   eAnyTable,             161,  162, eSaveGameNo,     -1,   -1},  // OutfitWalkCyclePoints
    { 756, TYPE_INT,    eAnyTable,             163,   -1, eSaveGameNo,     -1,   -1},  // OutfitRandomMinTime
    { 757, TYPE_INT,    eAnyTable,             163,   -1, eSaveGameNo,     -1,   -1},  // OutfitRandomMaxTime
    { 751, TYPE_INT,    eAnyTable,             160,   -1, eSaveGameNo,     -1,   -1},  // OutfitModelShadow
    { 752, TYPE_INT,    eAnyTable,             160,   -1, eSaveGameNo,     -1,   -1},  // OutfitModelAmbientOcclusion
    { 762, TYPE_BOOL,   eAnyTable,             168,   -1, eSaveGameNo,     -1,   -1},  // OutfitSlideWalkAnimation
    { 807, TYPE_VPATH,  eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},  // OutfitModelFiles
    { 810, TYPE_LINKS,  eAnimations,           180,   -1, eSaveGameNo,     -1,   -1},  // OutfitTurnAnimations
    { 867, TYPE_INT,    eAnyTable,             190,   -1, eSaveGameNo,     -1,   -1},  // OutfitModelTurnSpeed
};
// clang-format on

bool containsId(const TBList& list, const TId& id) {
    for (const TBrennacObject* entry : list)
        if (entry && entry->GetId() == id)
            return true;
    return false;
}

// Moves the item window of the character's first interface with item slots
// so that the last of itemCount items shows.
void scrollToLastItem(const TTCharacter& character, size_t itemCount) {
    TBList interfaces;
    character.GetLinks(TTCharacter::CharacterInterfaces, eOrderStored, interfaces);
    for (TBrennacObject* entry : interfaces) {
        if (!entry)
            continue;
        TBrnObjRef ui(entry);
        TBList buttons;
        ui.GetLinks(TTInterface::InterfaceButtons, eOrderStored, buttons);
        int64_t slots = 0;
        for (const TBrennacObject* button : buttons)
            if (button && button->GetInt(TTButton::ButtonType) == TTButton::ButtonTypeItem)
                ++slots;
        if (slots == 0)
            continue;
        // The position moves in whole steps; computed in one go rather than
        // step by step, so a stored position far out of range cannot stall.
        const int64_t step = std::abs(static_cast<int64_t>(ui.GetInt(TTInterface::InterfaceScrollStepSize)));
        int64_t position = ui.GetInt(TTInterface::InterfaceItemsScrollPosition);
        const int64_t count = static_cast<int64_t>(itemCount);
        if (step != 0 && slots + position < count) {
            const int64_t missing = count - slots - position;
            position += (missing + step - 1) / step * step;
            ui.SetValue(TTInterface::InterfaceItemsScrollPosition,
                        static_cast<int>(std::min<int64_t>(position, INT_MAX)), eSendChanged);
        }
        return;
    }
}

const struct {
    int direction;
    const char* name;
} kOutfitDirections[] = {{270, "front"}, {90, "back"}, {180, "left"}, {0, "right"}};

}  // namespace

// ---------------------------------------------------------------------------
// TTCharacter

TTypeGroup* TTCharacter::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 148, eCharacters, -1, -1);
}

std::span<const TFieldRow> TTCharacter::Fields() { return kCharacterFields; }

void TTCharacter::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kCharacterFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTCharacter::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    TBrennac* db = object->GetBrennac();
    const TBrnObjRef self(object);
    db->CreateObject(eTexts, self, CharacterName, false);
    const TBrnObjRef outfit = db->CreateObject(eOutfits, self, CharacterOutfits, false);
    if (!outfit.IsEmpty())
        object->SetLink(CharacterCurrentOutfit, outfit.GetId(), true);
    object->SetValue(CharacterScale, true, eSendNever);
    object->SetValue(CharacterScaleFactor, 100, eSendNever);
    object->SetValue(CharacterDialogVerticalSpace, 10, eSendNever);
    object->SetValue(CharacterActionDestPosition, wxPoint(-1, -1), eSendNever);
}

void TTCharacter::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(CharacterActive, true, eSendNever);
    object->SetValue(CharacterAnimIndex, 0, eSendNever);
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
    if (containsId(items, item.GetId()))
        return false;
    items.push_back(item, false);
    SetValue(CharacterItems, items, true);
    if (scroll)
        scrollToLastItem(*this, items.size());
    return true;
}

void TTCharacter::AddItems(const TBList& add) {
    TBList items;
    GetLinks(CharacterItems, eOrderStored, items);
    for (TBrennacObject* entry : add)
        if (entry && !entry->IsEmpty() && !containsId(items, entry->GetId()))
            items.push_back(entry);
    SetValue(CharacterItems, items, true);
}

bool TTCharacter::RemoveItem(const TBrnObjRef& item) {
    TBList items;
    GetLinks(CharacterItems, eOrderStored, items);
    const TId id = item.GetId();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (*it && (*it)->GetId() == id) {
            items.erase(it);
            SetValue(CharacterItems, items, true);
            return true;
        }
    }
    return false;
}

bool TTCharacter::HasItem(const TBrnObjRef& item) const {
    TBList items;
    GetLinks(CharacterItems, eOrderStored, items);
    return containsId(items, item.GetId());
}

void TTCharacter::PrintCharacters(std::vector<wxString>& lines, const TBrennac& game) {
    TBList characters;
    game.GetList(eCharacters, characters, false);
    if (characters.empty()) {
        lines.push_back(L"This Game Has No Characters");
        return;
    }
    lines.push_back(L"All Characters:");
    std::sort(characters.begin(), characters.end(), cmpName);
    for (TBrennacObject* object : characters) {
        if (!object)
            continue;
        const TTCharacter character(object);
        const TBrnObjRef scene = character.GetLink(CharacterScene);
        lines.push_back(wxString::Format(L"Character: \"%s\" (Id: %d), Current Scene: \"%s\" (Id: %d)",
                                         character.GetName().c_str(), character.GetId().nr, scene.GetName().c_str(),
                                         scene.GetId().nr));
        lines.push_back(wxString::Format(L"Active: %s, Visibility: %d%%",
                                         character.GetBool(CharacterActive) ? L"True" : L"False",
                                         character.GetInt(CharacterVisibility)));
        lines.push_back(wxString());
    }
}

// ---------------------------------------------------------------------------
// TTOutfit

TTypeGroup* TTOutfit::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 266, eOutfits, eSaveGameBoth, 23, -1, 100, -1);
}

void TTOutfit::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kOutfitFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTOutfit::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    object->SetValue(OutfitCharacterSpeed, 350, eSendChanged);
    object->SetValue(OutfitSlideWalkAnimation, true, eSendChanged);

    TBrennac* db = object->GetBrennac();
    const TBrnObjRef self(object);
    for (int field : {static_cast<int>(OutfitWalkAnimations), static_cast<int>(OutfitStandingAnimations)}) {
        for (const auto& d : kOutfitDirections) {
            TBrnObjRef animation = db->CreateObject(eAnimations, self, field, false);
            animation.SetValue(TTAnimation::AnimationDirection, d.direction);
            animation.SetName(TCharHolder(d.name));
        }
    }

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
    object->SetValue(OutfitRandomMinTime, 10000, eSendChanged);
    object->SetValue(OutfitRandomMaxTime, 30000, eSendChanged);
    object->SetValue(OutfitModelTurnSpeed, 100, eSendChanged);
}

void TTOutfit::OnInit(TBrennacObject*) {}
