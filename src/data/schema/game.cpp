#include "data/schema/game.h"

#include <ctime>
#include <random>

namespace {
const TFieldRow kGameFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    { 370, TYPE_STRING,   eAnyTable,          35,   -1, eSaveGameNo,      -1,   -1},  // GameId
    { 537, TYPE_STRING,   eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameSaveGameName
    { 117, TYPE_LINKS,    eScenes,             1,   -1, eSaveGameNo,      -1,   -1},  // GameSceneLinks
    { 118, TYPE_LINKS,    eCharacters,         1,   -1, eSaveGameNo,      -1,   -1},  // GameCharacterLinks
    { 662, TYPE_LINKS,    eInterfaces,        99,   -1, eSaveGameNo,      -1,   -1},  // GameInterfaces
    { 120, TYPE_LINKS,    eFonts,              1,   -1, eSaveGameNo,      -1,   -1},  // GameFontLinks
    { 259, TYPE_LINKS,    eLanguages,         23,   -1, eSaveGameNo,      -1,   -1},  // GameLanguages
    { 121, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameNo,      -1,   -1},  // GameFirstScene
    { 349, TYPE_LINKS,    eObjects,           26,   -1, eSaveGameNo,      -1,   -1},  // GameItems
    { 358, TYPE_LINK,     eAnyTable,          26,   -1, eSaveGameNo,      -1,   -1},  // GameLoading
    { 124, TYPE_STRING,   eAnyTable,           1,   -1, eSaveGameNo,      -1,   -1},  // GameDescription
    { 125, TYPE_STRING,   eAnyTable,           1,   -1, eSaveGameNo,      -1,   -1},  // GameAbout
    { 126, TYPE_POINT,    eAnyTable,           1,   -1, eSaveGameNo,      -1,   -1},  // GameWindowResolution
    { 215, TYPE_LINKS,    eCursors,            8,   -1, eSaveGameNo,      -1,   -1},  // GameCursors
    { 224, TYPE_PATH,     eAnyTable,          15,   -1, eSaveGameNo,      -1,   -1},  // GameIntro
    { 244, TYPE_INT,      eAnyTable,          21,   -1, eSaveGameBoth,   100,   -1},  // GameCommandBehaviour
    { 234, TYPE_INT,      eAnyTable,          17,   -1, eSaveGameBoth,    47,   -1},  // GameFadeDelay
    { 246, TYPE_INT,      eAnyTable,          22,   -1, eSaveGameBoth,   100,   -1},  // GameScrollSpeed
    { 247, TYPE_BOOL,     eAnyTable,          22,   -1, eSaveGameNo,      -1,   -1},  // GameFullScreenIntro
    { 303, TYPE_LINK,     eAnyTable,          23,   -1, eSaveGameNo,      -1,   -1},  // GameFirstCharacter
    { 304, TYPE_INT,      eAnyTable,          23,  171, eSaveGameBoth,   100,  171},  // GameRightMouseClick
    { 305, TYPE_BOOL,     eAnyTable,          23,   -1, eSaveGameBoth,   100,   -1},  // GameDraggableItems
    { 306, TYPE_LINK,     eAnyTable,          23,   -1, eSaveGameBoth,   100,   -1},  // GameStandardLanguage
    { 318, TYPE_LINKS,    eActions,           23,   -1, eSaveGameNo,      -1,   -1},  // GameActions
    { 368, TYPE_LINK,     eAnyTable,          34,   -1, eSaveGameNo,      -1,   -1},  // GameStartAction
    { 337, TYPE_LINK,     eAnyTable,          24,   -1, eSaveGameNo,      -1,   -1},  // GameRightClickAction
    { 369, TYPE_STRING,   eAnyTable,          35,   -1, eSaveGameNo,      -1,   -1},  // GameReserved
    { 377, TYPE_INT,      eAnyTable,          37,   -1, eSaveGameBoth,   100,   -1},  // GameHoldTime
    { 378, TYPE_INT,      eAnyTable,          37,  171, eSaveGameBoth,   100,  171},  // GameLeftMouseDblClick
    { 379, TYPE_LINK,     eAnyTable,          37,   -1, eSaveGameNo,      -1,   -1},  // GameLeftDblClickAction
    { 380, TYPE_INT,      eAnyTable,          37,  171, eSaveGameBoth,   100,  171},  // GameLeftMouseHold
    { 381, TYPE_LINK,     eAnyTable,          37,   -1, eSaveGameNo,      -1,   -1},  // GameLeftHoldAction
    { 385, TYPE_INT,      eAnyTable,          39,  171, eSaveGameBoth,   100,  171},  // GameLeftMouseHolding
    { 386, TYPE_LINK,     eAnyTable,          39,   -1, eSaveGameNo,      -1,   -1},  // GameLeftHoldingAction
    { 448, TYPE_LINKS,    eParticleContainers,   41,   -1, eSaveGameNo,      -1,   -1},  // GameParticleContainerLinks
    { 547, TYPE_INT,      eAnyTable,          44,   -1, eSaveGameBoth,    47,   -1},  // GameFadeEffect
    { 548, TYPE_INT,      eAnyTable,          45,   -1, eSaveGameNo,      -1,   -1},  // GameMinificationFilter
    { 549, TYPE_INT,      eAnyTable,          45,   -1, eSaveGameNo,      -1,   -1},  // GameMagnificationFilter
    { 468, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameCurrentCharacter
    { 469, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameCurrentScene
    { 470, TYPE_POINT,    eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameScrollPosition
    { 471, TYPE_POINT,    eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameScrollToPoint
    { 472, TYPE_BOOL,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameScrollTo
    { 473, TYPE_INT,      eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameScrollDirectionHorizontal
    { 474, TYPE_INT,      eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameScrollDirectionVertical
    { 475, TYPE_BOOL,     eAnyTable,          -1,   -1, eSaveGameOnly,    -1,   99},  // GameWaitForDialogSelection
    { 476, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameDialog
    { 477, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameCurrentText
    { 478, TYPE_LINKS,    eAnyTable,          -1,   -1, eSaveGameOnly,     1,   99},  // GameBackgroundTexts
    { 628, TYPE_BOOL,     eAnyTable,         100,   -1, eSaveGameBoth,   100,   -1},  // GameAutoHideInterfacesInMenu
    { 479, TYPE_BOOL,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameHideInterfaces
    { 480, TYPE_BOOL,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameHideCursor
    { 481, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameDialogAction
    { 482, TYPE_LINK,     eAnyTable,          -1,   -1, eSaveGameOnly,    99,   -1},  // GameCurrentDialogAction
    { 483, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameDestinationCommand
    { 484, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameDestinationItem
    { 485, TYPE_BOOL,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameDestinationItemPicked
    { 615, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   100,   -1},  // GameDestinationEvent
    { 486, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // GameSavedObject
    { 556, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,    47,   99},  // GameSceneBrightness
    { 487, TYPE_BOOL,     eAnyTable,          -1,   -1, eSaveGameOnly,    -1,   47},  // GameObjectSaved
    { 561, TYPE_BOOL,     eAnyTable,          -1,   -1, eSaveGameOnly,    50,   -1},  // GameScrollCenterCharacter
    { 611, TYPE_LINK,     eAnyTable,          -1,   -1, eSaveGameOnly,   100,   -1},  // GameScrollCharacter
    { 562, TYPE_INT,      eAnyTable,          51,  171, eSaveGameNo,      -1,   -1},  // GameLeftMouseClick
    { 563, TYPE_LINK,     eAnyTable,          51,   -1, eSaveGameNo,      -1,   -1},  // GameLeftClickAction
    { 565, TYPE_BOOL,     eAnyTable,          52,   -1, eSaveGameBoth,   100,   -1},  // GameAlwaysAllowSkipText
    { 578, TYPE_BOOL,     eAnyTable,          55,   -1, eSaveGameBoth,   100,   -1},  // GameExecuteActionsDuringDialog
    { 579, TYPE_LINK,     eAnyTable,          -1,   -1, eSaveGameOnly,    56,   -1},  // GameHiddenDialog
    { 582, TYPE_BOOL,     eAnyTable,          58,   -1, eSaveGameNo,      -1,   -1},  // GameAlignCharacterOnImExecution
    { 583, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,    59,   -1},  // GameTextOutput
    { 616, TYPE_PATH,     eAnyTable,          99,   -1, eSaveGameBoth,   169,   -1},  // GameComposedFile
    { 617, TYPE_INT,      eAnyTable,          99,   -1, eSaveGameNo,      -1,   -1},  // GameSceneComposedFiles
    { 618, TYPE_PATH,     eAnyTable,          99,   -1, eSaveGameNo,      -1,   -1},  // GameSceneComposedFile
    { 619, TYPE_INT,      eAnyTable,         100,   -1, eSaveGameNo,      -1,   -1},  // GameCharacterComposedFiles
    { 620, TYPE_PATH,     eAnyTable,         100,   -1, eSaveGameNo,      -1,   -1},  // GameCharacterComposedFile
    { 621, TYPE_INT,      eAnyTable,         100,   -1, eSaveGameNo,      -1,   -1},  // GameMovieComposedFiles
    { 622, TYPE_PATH,     eAnyTable,         100,   -1, eSaveGameNo,      -1,   -1},  // GameMovieComposedFile
    { 627, TYPE_STRING,   eAnyTable,         100,   -1, eSaveGameNo,      -1,   -1},  // GameVersion
    { 610, TYPE_LINK,     eAnyTable,          -1,   -1, eSaveGameOnly,   100,   -1},  // GameActiveCommand
    { 588, TYPE_INT,      eAnyTable,          99,   -1, eSaveGameBoth,   116,   -1},  // GameDrawActionText
    { 589, TYPE_LINK,     eAnyTable,          99,   -1, eSaveGameBoth,   139,   -1},  // GameActionTextFont
    { 590, TYPE_RECT,     eAnyTable,          99,   -1, eSaveGameNo,      -1,   -1},  // GameActionTextRect
    { 629, TYPE_BOOL,     eAnyTable,          99,   -1, eSaveGameNo,      -1,   -1},  // GameQuake
    { 630, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,    99,   -1},  // GameQuakeForce
    { 631, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,    99,   -1},  // GameQuakeSpeed
    { 592, TYPE_INT,      eAnyTable,          99,   -1, eSaveGameBoth,    99,   -1},  // GameSpeakerTextAlignment
    { 593, TYPE_INT,      eAnyTable,          99,   -1, eSaveGameBoth,    99,   -1},  // GameTextAlignment
    { 633, TYPE_LINK,     eAnyTable,          -1,   -1, eSaveGameOnly,    99,   -1},  // GameCutsceneAction
    { 642, TYPE_BOOL,     eAnyTable,          99,   -1, eSaveGameNo,      -1,   -1},  // GameKeepCharacterSpritesDuringMenus
    { 643, TYPE_INT,      eAnyTable,          99,   -1, eSaveGameNo,      -1,   -1},  // GameDisableInteractionDuringAnim
    { 646, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,    99,   -1},  // GameTextSpeed
    { 651, TYPE_LINKS,    eScripts,          100,   -1, eSaveGameNo,      -1,   -1},  // GameScriptLinks
    { 661, TYPE_LINKS,    eInterfaceClasses,  114,   -1, eSaveGameNo,      -1,   -1},  // GameInterfaceClasses
    { 667, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   119,   -1},  // GameHorizontalScrollDistance
    { 668, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   119,   -1},  // GameVerticalScrollDistance
    { 669, TYPE_INT,      eAnyTable,         118,   -1, eSaveGameNo,      -1,   -1},  // GamePictureCacheSize
    { 670, TYPE_INT,      eAnyTable,         119,   -1, eSaveGameNo,      -1,   -1},  // GameInterfaceComposedFiles
    { 671, TYPE_PATH,     eAnyTable,         119,   -1, eSaveGameNo,      -1,   -1},  // GameInterfaceComposedFile
    { 682, TYPE_INT,      eAnyTable,         121,   -1, eSaveGameNo,      -1,   -1},  // GameGameComposedFiles
    { 683, TYPE_PATH,     eAnyTable,         121,   -1, eSaveGameNo,      -1,   -1},  // GameGameComposedFile
    { 685, TYPE_LINK,     eAnyTable,         125,   -1, eSaveGameNo,      -1,   -1},  // GameObjectFont
    { 686, TYPE_LINK,     eAnyTable,          -1,   -1, eSaveGameOnly,   126,   -1},  // GameUsedItem
    { 687, TYPE_LINK,     eAnyTable,          -1,   -1, eSaveGameOnly,   126,   -1},  // GameCurrentObject
    { 689, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   132,   -1},  // GameCursorHorizontalScrollDistance
    { 690, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   132,   -1},  // GameCursorVerticalScrollDistance
    { 699, TYPE_BOOL,     eAnyTable,         134,   -1, eSaveGameNo,      -1,   -1},  // GameVideosEncrypted
    { 700, TYPE_STRING,   eAnyTable,         136,   -1, eSaveGameNo,      -1,   -1},  // GameCompanyName
    { 701, TYPE_STRING,   eAnyTable,         136,   -1, eSaveGameNo,      -1,   -1},  // GameGameName
    { 702, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,    59,   -1},  // GameObjectTextOutput
    { 717, TYPE_LINKS,    eModels,           141,  144, eSaveGameNo,      -1,   -1},  // GameModelLinks
    { 730, TYPE_BOOL,     eAnyTable,          -1,   -1, eSaveGameOnly,   146,   -1},  // GameUsedItemPicked
    { 731, TYPE_INT,      eAnyTable,         147,   -1, eSaveGameNo,      -1,   -1},  // GamePreloadPicThreads
    { 732, TYPE_INT,      eAnyTable,         147,   -1, eSaveGameNo,      -1,   -1},  // GamePreloadedPicBufferSize
    { 733, TYPE_INT,      eAnyTable,         147,   -1, eSaveGameNo,      -1,   -1},  // GamePicBufferSize
    { 735, TYPE_LINK,     eAnyTable,         151,   -1, eSaveGameBoth,   150,  151},  // GameVideoSubtitleFont
    { 736, TYPE_POINT,    eAnyTable,         151,   -1, eSaveGameBoth,   150,  151},  // GameVideoSubtitlePosition
    { 737, TYPE_STRING,   eAnyTable,         151,   -1, eSaveGameBoth,   150,  151},  // GameVideoSubtitleLanguage
    { 738, TYPE_STRING,   eAnyTable,         151,   -1, eSaveGameBoth,   150,  151},  // GameVideoAudioLanguage
    { 739, TYPE_INT,      eAnyTable,         151,  154, eSaveGameNo,      -1,   -1},  // GamePreallocatedTextures3Bpt
    { 740, TYPE_INT,      eAnyTable,         151,  154, eSaveGameNo,      -1,   -1},  // GamePreallocatedTextures4Bpt
    { 743, TYPE_INT,      eAnyTable,         154,   -1, eSaveGameNo,      -1,   -1},  // GamePreallocatedTextures
    { 745, TYPE_BOOL,     eAnyTable,         156,   -1, eSaveGameNo,      -1,   -1},  // GameNearestNeighborInterpolation
    { 755, TYPE_LINK,     eAnyTable,          -1,   -1, eSaveGameOnly,   162,   -1},  // GameSpeechLanguage
    { 758, TYPE_INT,      eAnyTable,         173,   -1, eSaveGameBoth,   164,   -1},  // SpeakerSoundPanFactor
    { 759, TYPE_STRING,   eAnyTable,          -1,   -1, eSaveGameOnly,   166,   -1},  // GameRegisteredEventHandlers
    { 763, TYPE_BOOL,     eAnyTable,         169,   -1, eSaveGameBoth,   169,   -1},  // GameShowBlackScreenAfterVideo
    { 764, TYPE_PATH,     eAnyTable,         170,   -1, eSaveGameNo,      -1,   -1},  // GameSavegameScreenshot
    { 766, TYPE_LINK,     eAnyTable,         171,   -1, eSaveGameNo,      -1,   -1},  // GameMiddleClickAction
    { 767, TYPE_LINK,     eAnyTable,         171,   -1, eSaveGameNo,      -1,   -1},  // GameMouseWheelUpAction
    { 768, TYPE_LINK,     eAnyTable,         171,   -1, eSaveGameNo,      -1,   -1},  // GameMouseWheelDownAction
    { 780, TYPE_INT,      eAnyTable,         173,   -1, eSaveGameNo,      -1,   -1},  // GameLeftHoldBehaviour
    { 781, TYPE_INT,      eAnyTable,         173,   -1, eSaveGameNo,      -1,   -1},  // GameMiddleClickBehaviour
    { 782, TYPE_INT,      eAnyTable,         173,   -1, eSaveGameNo,      -1,   -1},  // GameRightClickBehaviour
    { 787, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   173,   -1},  // GameShaderExclude
    { 788, TYPE_PATH,     eAnyTable,         175,   -1, eSaveGameNo,      -1,   -1},  // GameVideoPauseScreen
    { 790, TYPE_BOOL,     eAnyTable,         177,   -1, eSaveGameNo,      -1,   -1},  // GameExecuteCalledActionImmediately
    { 803, TYPE_VSTRING,  eAnyTable,         180,   -1, eSaveGameNo,      -1,   -1},  // GameContainers
    { 804, TYPE_VSTRING,  eAnyTable,         180,   -1, eSaveGameNo,      -1,   -1},  // GameBuildRules
    { 818, TYPE_PATH,     eAnyTable,         181,   -1, eSaveGameNo,      -1,   -1},  // GameIconFile
    { 819, TYPE_STRING,   eAnyTable,         181,   -1, eSaveGameNo,      -1,   -1},  // GameBuildOptions
    { 820, TYPE_LINKS,    eShaders,          181,   -1, eSaveGameNo,      -1,   -1},  // GameShaderLinks
    { 826, TYPE_BOOL,     eAnyTable,         183,   -1, eSaveGameNo,      -1,   -1},  // GameSmoothScrolling
    { 834, TYPE_LINKS,    eAudioBusses,      184,   -1, eSaveGameNo,      -1,   -1},  // GameAudioMixLinks
    { 835, TYPE_LINKS,    eAudioBusses,      184,   -1, eSaveGameNo,      -1,   -1},  // GameAudioContainerLinks
    { 840, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   186,   -1},  // GameOverlayVisibility
    { 841, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   186,   -1},  // GameOverlayColor
    { 843, TYPE_INT,      eAnyTable,         186,   -1, eSaveGameNo,      -1,   -1},  // GameSaveNameOffsetY
    { 851, TYPE_LINK,     eAnyTable,         188,   -1, eSaveGameBoth,   188,   -1},  // GameDefaultSpeechBus
    { 852, TYPE_LINK,     eAnyTable,         188,   -1, eSaveGameBoth,   188,   -1},  // GameDefaultSoundBus
    { 853, TYPE_LINK,     eAnyTable,         188,   -1, eSaveGameBoth,   188,   -1},  // GameWalksoundBus
    { 854, TYPE_LINK,     eAnyTable,         188,   -1, eSaveGameBoth,   188,   -1},  // GameDefaultMusicBus
    { 856, TYPE_LINK,     eAnyTable,         188,   -1, eSaveGameBoth,   188,   -1},  // GameCursor
    { 857, TYPE_VSTRING,  eAnyTable,         188,   -1, eSaveGameNo,      -1,   -1},  // GameCustomActionParts
    { 863, TYPE_LINKS,    ePlugins,          189,   -1, eSaveGameNo,      -1,   -1},  // GamePlugins
    { 877, TYPE_LINKS,    eBlockContainers,  192,   -1, eSaveGameNo,      -1,   -1},  // GameBlockContainers
    { 880, TYPE_LINK,     eAnyTable,         193,   -1, eSaveGameBoth,   193,   -1},  // GameWaitCursor
    { 890, TYPE_LINKS,    eBlocks,           195,   -1, eSaveGameNo,      -1,   -1},  // GameBehaviours
    { 891, TYPE_INT,      eAnyTable,         196,   -1, eSaveGameNo,      -1,   -1},  // GameLeftClickBehaviour
    { 914, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   199,   -1},  // GameQuakeForceX
    { 915, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   199,   -1},  // GameQuakeForceY
    { 911, TYPE_POINT,    eAnyTable,          -1,   -1, eSaveGameOnly,   199,   -1},  // GameFadeCenter
    { 912, TYPE_POINT,    eAnyTable,          -1,   -1, eSaveGameOnly,   199,   -1},  // GameFadeInCenter
    { 913, TYPE_INT,      eAnyTable,          -1,   -1, eSaveGameOnly,   199,   -1},  // GameFadeRadius
    { 918, TYPE_VPATH,    eAnyTable,         199,   -1, eSaveGameNo,      -1,   -1},  // GameAdditionalFolders
    { 924, TYPE_LINK,     eAnyTable,         203,   -1, eSaveGameBoth,   203,   -1},  // GameDefaultMovieBus
    { 926, TYPE_INT,      eAnyTable,         203,   -1, eSaveGameNo,      -1,   -1},  // GameMinimumTurnAngle
    { 927, TYPE_INT,      eAnyTable,         203,   -1, eSaveGameNo,      -1,   -1},  // GameMinimumWalkTurnAngle
    { 928, TYPE_INT,      eAnyTable,         203,   -1, eSaveGameNo,      -1,   -1},  // GameLimitFramerate
    { 935, TYPE_INT,      eAnyTable,         205,   -1, eSaveGameNo,      -1,   -1},  // GameMinDelayBetweenTextSkips
    { 936, TYPE_BOOL,     eAnyTable,         205,   -1, eSaveGameNo,      -1,   -1},  // GameSkipTextTransitionFirst
    { 937, TYPE_BOOL,     eAnyTable,         205,   -1, eSaveGameNo,      -1,   -1},  // GameActivateMipmapping
    { 938, TYPE_BOOL,     eAnyTable,         205,   -1, eSaveGameNo,      -1,   -1},  // GameActivateMultiresolution
    { 950, TYPE_BOOL,     eAnyTable,         207,   -1, eSaveGameNo,      -1,   -1},  // GameCommentWithStandardCommand
    { 951, TYPE_INT,      eAnyTable,         207,   -1, eSaveGameNo,      -1,   -1},  // GameDialogTextAlignment
};

// Fields of other tables that the creation hook fills.
constexpr int kInterfaceClassName = 660;

TBrnObjRef createChild(TBrennacObject* game, int table, int field) {
    TBrennac* database = game->GetBrennac();
    return database ? database->CreateObject(table, TBrnObjRef(game), field, false) : TBrnObjRef();
}
}  // namespace

TTypeGroup* TTGame::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 116, eGame, -1, -1); }

void TTGame::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kGameFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTGame::OnCreate(TBrennacObject* game) {
    if (!game || game->IsEmpty())
        return;
    createChild(game, eLoadings, GameLoading);

    game->SetValue(GameFadeDelay, 600, eSendNever);
    game->SetValue(GameFadeEffect, 3, eSendNever);
    game->SetValue(GameWindowResolution, wxPoint(640, 480), eSendNever);
    game->SetValue(GameScrollSpeed, 300, eSendNever);
    game->SetValue(GameHoldTime, 600, eSendNever);
    game->SetValue(GameMinificationFilter, 0, eSendNever);
    game->SetValue(GameMagnificationFilter, 0, eSendNever);
    game->SetValue(GameLeftClickBehaviour, 1, eSendNever);
    game->SetValue(GameLeftHoldBehaviour, 0, eSendNever);
    game->SetValue(GameMiddleClickBehaviour, 0, eSendNever);
    game->SetValue(GameRightClickBehaviour, 0, eSendNever);

    const TBrnObjRef language = createChild(game, eLanguages, GameLanguages);
    if (!language.IsEmpty())
        game->SetLink(GameStandardLanguage, language.GetId(), false);

    game->SetValue(GameCommandBehaviour, 2, eSendNever);
    game->SetValue(GameAlwaysAllowSkipText, false, eSendNever);
    game->SetValue(GameDrawActionText, 1, eSendNever);
    game->SetValue(GameSceneComposedFiles, 0, eSendNever);
    game->SetValue(GameCharacterComposedFiles, 0, eSendNever);
    game->SetValue(GameInterfaceComposedFiles, 0, eSendNever);
    game->SetValue(GameGameComposedFiles, 0, eSendNever);
    game->SetValue(GameMovieComposedFiles, 2, eSendNever);
    game->SetValue(GameSpeakerTextAlignment, 0, eSendNever);
    game->SetValue(GameTextAlignment, 2, eSendNever);
    game->SetValue(GameKeepCharacterSpritesDuringMenus, true, eSendNever);
    game->SetValue(GameDisableInteractionDuringAnim, 0, eSendNever);
    game->SetValue(GameAutoHideInterfacesInMenu, true, eSendNever);

    static const wchar_t* const kInterfaceClasses[] = {L"MainInterface", L"Inventory", L"SecondaryInterface",
                                                       L"OptionsInterface", L"Miscellaneous"};
    for (const wchar_t* className : kInterfaceClasses) {
        TBrnObjRef interfaceClass = createChild(game, eInterfaceClasses, GameInterfaceClasses);
        interfaceClass.SetValue(kInterfaceClassName, wxString(className), eSendChanged);
    }

    game->SetValue(GamePictureCacheSize, 40, eSendNever);
    game->SetValue(GameCursorHorizontalScrollDistance, 5, eSendNever);
    game->SetValue(GameCursorVerticalScrollDistance, 5, eSendNever);
    game->SetValue(GamePreloadPicThreads, 3, eSendNever);
    game->SetValue(GamePreloadedPicBufferSize, 16384, eSendNever);
    game->SetValue(GamePicBufferSize, 120000, eSendNever);
    game->SetValue(SpeakerSoundPanFactor, 8, eSendNever);
    game->SetValue(GameExecuteCalledActionImmediately, true, eSendNever);

    // Two games created in the same second get the same id.
    std::minstd_rand idGenerator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    game->SetValue(GameId, wxString::Format(L"%ld", static_cast<long>(idGenerator())), eSendNever);

    game->SetValue(GameMinimumTurnAngle, 30, eSendChanged);
    game->SetValue(GameMinimumWalkTurnAngle, 60, eSendChanged);
    game->SetValue(GameLimitFramerate, 0, eSendChanged);
}

void TTGame::OnInit(TBrennacObject* game) {
    if (!game || game->IsEmpty())
        return;
    game->SetValue(GameTextOutput, 0, eSendNever);
    game->SetValue(GameObjectTextOutput, 0, eSendNever);
    game->SetValue(GameHideCursor, false, eSendNever);
    game->SetValue(GameHideInterfaces, false, eSendNever);
    game->SetValue(GameQuake, false, eSendNever);
    game->SetValue(GameTextSpeed, 100, eSendNever);
    game->SetValue(GameVideoSubtitlePosition, wxPoint(-1, -1), eSendNever);
    game->SetValue(GameShaderExclude, 0, eSendNever);
    game->SetValue(GameOverlayVisibility, 0, eSendNever);
    game->SetValue(GameOverlayColor, 0, eSendNever);
    game->SetValue(GameFadeInCenter, wxPoint(-1, -1), eSendChanged);
    game->SetValue(GameFadeCenter, wxPoint(-1, -1), eSendChanged);
}
