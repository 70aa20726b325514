// The Character and Outfit tables. A character's name text, fonts, dialogs,
// actions and outfits are game data; its scene, position, state, visibility,
// inventory and current outfit are run-time state kept in savegames. An
// outfit is one appearance of a character: its animations, walking speed and
// the settings of a 3D or skeletal model.
#pragma once

#include <vector>

#include "data/schema/tabletypes.h"

class TTCharacter : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        CharacterName = 271,
        CharacterWalkingSound = 272,
        CharacterInterfaces = 585,
        CharacterFont = 275,
        CharacterCurrentOutfit = 276,
        CharacterCurrentCommentSet = 277,
        CharacterDialogCursor = 283,
        CharacterDialogs = 278,
        CharacterTexts = 279,
        CharacterActions = 280,
        CharacterOutfits = 281,
        CharacterCommentSets = 282,
        CharacterStartObject = 311,
        CharacterValues = 334,
        CharacterConditions = 331,
        CharacterScale = 456,
        CharacterActiveDialogFont = 457,
        CharacterInactiveDialogFont = 581,
        CharacterDialogArea = 458,
        CharacterDialogActiveScrollUp = 459,
        CharacterDialogInactiveScrollUp = 460,
        CharacterDialogActiveScrollDown = 461,
        CharacterDialogInactiveScrollDown = 462,
        CharacterDialogSprite = 463,
        CharacterDialogVerticalSpace = 464,
        CharacterActive = 502,
        CharacterScene = 503,
        CharacterFollowCharacter = 504,
        CharacterActionCharacter = 505,
        CharacterFollowAction = 506,
        CharacterFollowReachDistance = 507,
        CharacterAnimState = 508,
        CharacterDirection = 599,
        CharacterState = 511,
        CharacterPosition = 512,
        CharacterDestination = 513,
        CharacterDestinationObject = 515,
        CharacterActiveCommand = 517,
        CharacterInterfaceWithItems = 598,
        CharacterAlpha = 553,
        CharacterDestAlpha = 554,
        CharacterTimeToDestAlpha = 555,
        CharacterAnimIndex = 564,
        CharacterScaleFactor = 566,
        CharacterVisibility = 595,
        CharacterDestVisibility = 596,
        CharacterTimeToDestVisibility = 597,
        CharacterItems = 663,
        CharacterTint = 664,
        CharacterActionDestPosition = 734,
        CharacterSize = 749,
        CharacterMatrixId = 793,
        CharacterShaderSet = 795,
        CharacterLightmapActive = 801,
        CharacterHarmonizeWalkAnimations = 839,
        CharacterAudioBus = 855,
        CharacterComponents = 907,
        CharacterActiveUsedDialogFont = 920,
        CharacterInactiveUsedDialogFont = 919,
        CharacterStartScene = 932,
        CharacterStartPos = 933,
        CharacterWaySystem = 941,
        CharacterScaleX = 942,
        CharacterScaleY = 943,
        CharacterSnoopAnimation = 944,
        CharacterSnoopAnimationOffsetPos = 945,
        CharacterRandomAnimationDisabled = 946,
    };

    TTCharacter() = default;
    TTCharacter(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    // The field rows, with what each means to game makers.
    static std::span<const TFieldRow> Fields();
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // ---- inventory (items are matched by id) ----
    // Appends the item; false when the character already has it, when the
    // item handle is empty, or on an empty character handle. With scroll the
    // item window of the first interface with item slots moves so that the
    // new last item shows.
    bool AddItem(const TBrnObjRef& item, bool scroll);
    // Appends every listed object the character does not have yet.
    void AddItems(const TBList& items);
    // Removes the first entry of the item; false when it was not there.
    bool RemoveItem(const TBrnObjRef& item);
    bool HasItem(const TBrnObjRef& item) const;

    // Appends the console listing of every character of the database.
    static void PrintCharacters(std::vector<wxString>& lines, const TBrennac& game);
};

class TTOutfit : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        OutfitWalkAnimations = 267,
        OutfitTalkAnimations = 268,
        OutfitRandomAnimations = 321,
        OutfitCharacterAnimations = 269,
        OutfitStandingAnimations = 383,
        OutfitCharacterSpeed = 270,
        OutfitModel = 708,
        OutfitCameraDistance = 709,
        OutfitCameraHeight = 710,
        OutfitCameraAngle = 711,
        OutfitUseLight = 712,
        OutfitLightPosX = 713,
        OutfitLightPosY = 714,
        OutfitLightPosZ = 715,
        OutfitLightColor = 716,
        OutfitModelScaleFactor = 718,
        OutfitModelShowShadow = 719,
        OutfitModelShadowTranslucency = 720,
        OutfitModelUseToonShading = 721,
        OutfitModelToonNuances = 722,
        OutfitModelShowOutline = 723,
        OutfitModelOutlineColor = 724,
        OutfitModelOutlineWidth = 725,
        OutfitModelTextures = 728,
        OutfitAmbientLightColor = 729,
        OutfitModelShadowVisibility = 750,
        OutfitWalkCycleCurve = 753,
        OutfitWalkCyclePoints = 754,
        OutfitRandomMinTime = 756,
        OutfitRandomMaxTime = 757,
        OutfitModelShadow = 751,
        OutfitModelAmbientOcclusion = 752,
        OutfitSlideWalkAnimation = 762,
        OutfitModelFiles = 807,
        OutfitTurnAnimations = 810,
        OutfitModelTurnSpeed = 867,
    };

    TTOutfit() = default;
    TTOutfit(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
