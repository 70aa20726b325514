#include "data/schema/game.h"

#include <ctime>
#include <random>

namespace {
const TFieldRow kGameFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {370, TYPE_STRING, eAnyTable, 35, -1, eSaveGameNo, -1, -1,  // GameId
     "a number the game is known by, made when it is created; the player does not read it"},
    {537, TYPE_STRING, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},  // GameSaveGameName
    {117, TYPE_LINKS, eScenes, 1, -1, eSaveGameNo, -1, -1,        // GameSceneLinks
     "the game's scenes (it owns them)"},
    {118, TYPE_LINKS, eCharacters, 1, -1, eSaveGameNo, -1, -1,  // GameCharacterLinks
     "the game's characters (it owns them)"},
    {662, TYPE_LINKS, eInterfaces, 99, -1, eSaveGameNo, -1, -1,  // GameInterfaces
     "the game's interfaces (it owns them); a character shows those of his CharacterInterfaces"},
    {120, TYPE_LINKS, eFonts, 1, -1, eSaveGameNo, -1, -1,  // GameFontLinks
     "the game's fonts (it owns them)"},
    {259, TYPE_LINKS, eLanguages, 23, -1, eSaveGameNo, -1, -1,  // GameLanguages
     "the game's languages (it owns them); a text shows only in a language of the game"},
    {121, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1,  // GameFirstScene
     "the scene a new game starts on"},
    {349, TYPE_LINKS, eObjects, 26, -1, eSaveGameNo, -1, -1,  // GameItems
     "the game's items, objects with ObjectIsItem (it owns them)"},
    {358, TYPE_LINK, eAnyTable, 26, -1, eSaveGameNo, -1, -1,  // GameLoading
     "the loading screen shown while the game loads (a Loading object)"},
    {124, TYPE_STRING, eAnyTable, 1, -1, eSaveGameNo, -1, -1,  // GameDescription
     "a description of the game; the player does not show it"},
    {125, TYPE_STRING, eAnyTable, 1, -1, eSaveGameNo, -1, -1,  // GameAbout
     "a text about the game; the player does not show it"},
    {126, TYPE_POINT, eAnyTable, 1, -1, eSaveGameNo, -1, -1,  // GameWindowResolution
     "the game's size in pixels, which the window shows scaled (x wide, y high)"},
    {215, TYPE_LINKS, eCursors, 8, -1, eSaveGameNo, -1, -1,  // GameCursors
     "the game's mouse cursors (it owns them)"},
    {224, TYPE_PATH, eAnyTable, 15, -1, eSaveGameNo, -1, -1,  // GameIntro
     "a movie played before the game starts (unless -nv or the settings turn movies off)"},
    {244, TYPE_INT, eAnyTable, 21, -1, eSaveGameBoth, 100, -1,  // GameCommandBehaviour
     "after a click with a command: 0 the interface goes back to its standard command, 1 the command stays, 2 it "
     "goes back only when an action ran"},
    {234, TYPE_INT, eAnyTable, 17, -1, eSaveGameBoth, 47, -1,  // GameFadeDelay
     "how long a fade between scenes lasts, in ms"},
    {246, TYPE_INT, eAnyTable, 22, -1, eSaveGameBoth, 100, -1,  // GameScrollSpeed
     "how fast the scene scrolls after its character, in pixels per second"},
    {247, TYPE_BOOL, eAnyTable, 22, -1, eSaveGameNo, -1, -1,  // GameFullScreenIntro
     "T plays the intro movie over the whole screen"},
    {303, TYPE_LINK, eAnyTable, 23, -1, eSaveGameNo, -1, -1,  // GameFirstCharacter
     "the character the player controls when a new game starts"},
    {304, TYPE_INT, eAnyTable, 23, 171, eSaveGameBoth, 100, 171},  // GameRightMouseClick
    {305, TYPE_BOOL, eAnyTable, 23, -1, eSaveGameBoth, 100, -1,    // GameDraggableItems
     "T lets a command whose ButtonDraggable is set drag items with the mouse"},
    {306, TYPE_LINK, eAnyTable, 23, -1, eSaveGameBoth, 100, -1,  // GameStandardLanguage
     "the language texts show in unless the player chose another"},
    {318, TYPE_LINKS, eActions, 23, -1, eSaveGameNo, -1, -1,  // GameActions
     "the game's key actions: their ActionExecutionType is a key code (see the execution types)"},
    {368, TYPE_LINK, eAnyTable, 34, -1, eSaveGameNo, -1, -1,  // GameStartAction
     "an action that runs when a new game starts"},
    {337, TYPE_LINK, eAnyTable, 24, -1, eSaveGameNo, -1, -1,  // GameRightClickAction
     "an action every right click starts, wherever it is"},
    {369, TYPE_STRING, eAnyTable, 35, -1, eSaveGameNo, -1, -1,  // GameReserved
     "kept with the game; the player does not read it"},
    {377, TYPE_INT, eAnyTable, 37, -1, eSaveGameBoth, 100, -1,  // GameHoldTime
     "how long, in ms, the left button must stay down to count as held; a shorter press is a click (with -1 or 0 "
     "every press is a hold, and a hold does not walk)"},
    {378, TYPE_INT, eAnyTable, 37, 171, eSaveGameBoth, 100, 171},  // GameLeftMouseDblClick
    {379, TYPE_LINK, eAnyTable, 37, -1, eSaveGameNo, -1, -1,       // GameLeftDblClickAction
     "an action every left double click starts"},
    {380, TYPE_INT, eAnyTable, 37, 171, eSaveGameBoth, 100, 171},  // GameLeftMouseHold
    {381, TYPE_LINK, eAnyTable, 37, -1, eSaveGameNo, -1, -1,       // GameLeftHoldAction
     "an action every left button release after a hold starts"},
    {385, TYPE_INT, eAnyTable, 39, 171, eSaveGameBoth, 100, 171},  // GameLeftMouseHolding
    {386, TYPE_LINK, eAnyTable, 39, -1, eSaveGameNo, -1, -1,       // GameLeftHoldingAction
     "an action that starts when the left button has been held for GameHoldTime"},
    {448, TYPE_LINKS, eParticleContainers, 41, -1, eSaveGameNo, -1, -1,  // GameParticleContainerLinks
     "the game's particle systems (it owns them)"},
    {547, TYPE_INT, eAnyTable, 44, -1, eSaveGameBoth, 47, -1,  // GameFadeEffect
     "how scene changes fade: 0 not at all, 1 fade in, 2 fade out, 3 out and in, 4 cross fade, 5 and 6 shift left "
     "and right, 9 and 10 up and down, 7, 11 and 12 tunnel effects, 8 a shader, 13 keep"},
    {548, TYPE_INT, eAnyTable, 45, -1, eSaveGameNo, -1, -1,  // GameMinificationFilter
     "kept with the game; the player does not read it"},
    {549, TYPE_INT, eAnyTable, 45, -1, eSaveGameNo, -1, -1,  // GameMagnificationFilter
     "kept with the game; the player does not read it"},
    {468, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameCurrentCharacter
    {469, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameCurrentScene
    {470, TYPE_POINT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},   // GameScrollPosition
    {471, TYPE_POINT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},   // GameScrollToPoint
    {472, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameScrollTo
    {473, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},     // GameScrollDirectionHorizontal
    {474, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},     // GameScrollDirectionVertical
    {475, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, -1, 99},   // GameWaitForDialogSelection
    {476, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameDialog
    {477, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameCurrentText
    {478, TYPE_LINKS, eAnyTable, -1, -1, eSaveGameOnly, 1, 99},   // GameBackgroundTexts
    {628, TYPE_BOOL, eAnyTable, 100, -1, eSaveGameBoth, 100, -1,  // GameAutoHideInterfacesInMenu
     "T hides the interfaces on menu scenes (SceneIsMenu)"},
    {479, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameHideInterfaces
    {480, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameHideCursor
    {481, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameDialogAction
    {482, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},   // GameCurrentDialogAction
    {483, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameDestinationCommand
    {484, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameDestinationItem
    {485, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameDestinationItemPicked
    {615, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 100, -1},   // GameDestinationEvent
    {486, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},    // GameSavedObject
    {556, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 47, 99},    // GameSceneBrightness
    {487, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, -1, 47},   // GameObjectSaved
    {561, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 50, -1},   // GameScrollCenterCharacter
    {611, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 100, -1},  // GameScrollCharacter
    {562, TYPE_INT, eAnyTable, 51, 171, eSaveGameNo, -1, -1},     // GameLeftMouseClick
    {563, TYPE_LINK, eAnyTable, 51, -1, eSaveGameNo, -1, -1,      // GameLeftClickAction
     "an action every left click starts, wherever it is"},
    {565, TYPE_BOOL, eAnyTable, 52, -1, eSaveGameBoth, 100, -1,  // GameAlwaysAllowSkipText
     "T lets clicks and the skip keys skip texts also while the cursor is hidden (in a cutscene)"},
    {578, TYPE_BOOL, eAnyTable, 55, -1, eSaveGameBoth, 100, -1,  // GameExecuteActionsDuringDialog
     "T lets key actions run while a dialog is shown"},
    {579, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 56, -1},  // GameHiddenDialog
    {582, TYPE_BOOL, eAnyTable, 58, -1, eSaveGameNo, -1, -1,     // GameAlignCharacterOnImExecution
     "T turns the character towards an object whose action runs at once (without walking)"},
    {583, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 59, -1},   // GameTextOutput
    {616, TYPE_PATH, eAnyTable, 99, -1, eSaveGameBoth, 169, -1,  // GameComposedFile
     "the game file a savegame belongs to; brn-build-game writes it", ePathOutside},
    {617, TYPE_INT, eAnyTable, 99, -1, eSaveGameNo, -1, -1,  // GameSceneComposedFiles
     "how scene files are packed: 0 in the main container, 1 in one more, 2 in several; brn-build-game writes it"},
    {618, TYPE_PATH, eAnyTable, 99, -1, eSaveGameNo, -1, -1,  // GameSceneComposedFile
     "the container file of the scenes' files; brn-build-game writes it", ePathOutside},
    {619, TYPE_INT, eAnyTable, 100, -1, eSaveGameNo, -1, -1,  // GameCharacterComposedFiles
     "how character files are packed (as GameSceneComposedFiles); brn-build-game writes it"},
    {620, TYPE_PATH, eAnyTable, 100, -1, eSaveGameNo, -1, -1,  // GameCharacterComposedFile
     "the container file of the characters' files; brn-build-game writes it", ePathOutside},
    {621, TYPE_INT, eAnyTable, 100, -1, eSaveGameNo, -1, -1,  // GameMovieComposedFiles
     "how movies are packed (as GameSceneComposedFiles); brn-build-game writes it"},
    {622, TYPE_PATH, eAnyTable, 100, -1, eSaveGameNo, -1, -1,  // GameMovieComposedFile
     "the container file of the movies; brn-build-game writes it", ePathOutside},
    {627, TYPE_STRING, eAnyTable, 100, -1, eSaveGameNo, -1, -1,  // GameVersion
     "the game's version text; the player does not read it"},
    {610, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 100, -1},  // GameActiveCommand
    {588, TYPE_INT, eAnyTable, 99, -1, eSaveGameBoth, 116, -1,    // GameDrawActionText
     "the action text (what a click would do, as \"use lamp\"): 0 not shown, 1 at the mouse, 2 in "
     "GameActionTextRect"},
    {589, TYPE_LINK, eAnyTable, 99, -1, eSaveGameBoth, 139, -1,  // GameActionTextFont
     "the font of the action text, and of the texts of Lua text panes"},
    {590, TYPE_RECT, eAnyTable, 99, -1, eSaveGameNo, -1, -1,  // GameActionTextRect
     "where the action text shows when GameDrawActionText is 2"},
    {629, TYPE_BOOL, eAnyTable, 99, -1, eSaveGameNo, -1, -1,  // GameQuake
     "T shakes the scene from the start (StartStopEarthquake starts and stops it)"},
    {630, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},  // GameQuakeForce
    {631, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},  // GameQuakeSpeed
    {592, TYPE_INT, eAnyTable, 99, -1, eSaveGameBoth, 99, -1,   // GameSpeakerTextAlignment
     "how texts shown at a point (ShowTextXy) are aligned: 0 left, 1 right, 2 centred, 3 to 5 aligned to the left "
     "or right of a centre"},
    {593, TYPE_INT, eAnyTable, 99, -1, eSaveGameBoth, 99, -1,  // GameTextAlignment
     "how spoken texts are aligned over the speaker: 0 left, 1 right, 2 centred, 3 to 5 as "
     "GameSpeakerTextAlignment"},
    {633, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},  // GameCutsceneAction
    {642, TYPE_BOOL, eAnyTable, 99, -1, eSaveGameNo, -1, -1,     // GameKeepCharacterSpritesDuringMenus
     "kept with the game; the player does not read it"},
    {643, TYPE_INT, eAnyTable, 99, -1, eSaveGameNo, -1, -1,  // GameDisableInteractionDuringAnim
     "clicks are ignored while the current character plays: 0 never, 1 a character animation, 2 a character or "
     "random animation"},
    {646, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},  // GameTextSpeed
    {651, TYPE_LINKS, eScripts, 100, -1, eSaveGameNo, -1, -1,   // GameScriptLinks
     "the game's scripts (Scripts); those of ScriptType 1 run once, in order, when the game starts"},
    {661, TYPE_LINKS, eInterfaceClasses, 114, -1, eSaveGameNo, -1, -1,  // GameInterfaceClasses
     "the game's interface classes (it owns them); ChangeInterface and ShowHideInterface name them"},
    {667, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 119, -1},  // GameHorizontalScrollDistance
    {668, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 119, -1},  // GameVerticalScrollDistance
    {669, TYPE_INT, eAnyTable, 118, -1, eSaveGameNo, -1, -1,     // GamePictureCacheSize
     "how many pictures the player keeps loaded"},
    {670, TYPE_INT, eAnyTable, 119, -1, eSaveGameNo, -1, -1,  // GameInterfaceComposedFiles
     "how interface files are packed (as GameSceneComposedFiles); brn-build-game writes it"},
    {671, TYPE_PATH, eAnyTable, 119, -1, eSaveGameNo, -1, -1,  // GameInterfaceComposedFile
     "the container file of the interfaces' files; brn-build-game writes it", ePathOutside},
    {682, TYPE_INT, eAnyTable, 121, -1, eSaveGameNo, -1, -1,  // GameGameComposedFiles
     "how the other files are packed (as GameSceneComposedFiles); brn-build-game writes it"},
    {683, TYPE_PATH, eAnyTable, 121, -1, eSaveGameNo, -1, -1,  // GameGameComposedFile
     "the container file of the other files; brn-build-game writes it", ePathOutside},
    {685, TYPE_LINK, eAnyTable, 125, -1, eSaveGameNo, -1, -1,  // GameObjectFont
     "the font of texts shown at objects (ShowObjectText) that name none"},
    {686, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 126, -1},  // GameUsedItem
    {687, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 126, -1},  // GameCurrentObject
    {689, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 132, -1},   // GameCursorHorizontalScrollDistance
    {690, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 132, -1},   // GameCursorVerticalScrollDistance
    {699, TYPE_BOOL, eAnyTable, 134, -1, eSaveGameNo, -1, -1,     // GameVideosEncrypted
     "T: the movies in the game's containers are encrypted"},
    {700, TYPE_STRING, eAnyTable, 136, -1, eSaveGameNo, -1, -1,  // GameCompanyName
     "the maker's name: with GameGameName it names the folders of settings, savegames and log"},
    {701, TYPE_STRING, eAnyTable, 136, -1, eSaveGameNo, -1, -1,  // GameGameName
     "the game's name: with GameCompanyName it names the folders of settings, savegames and log"},
    {702, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 59, -1},    // GameObjectTextOutput
    {717, TYPE_LINKS, eModels, 141, 144, eSaveGameNo, -1, -1},    // GameModelLinks
    {730, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 146, -1},  // GameUsedItemPicked
    {731, TYPE_INT, eAnyTable, 147, -1, eSaveGameNo, -1, -1,      // GamePreloadPicThreads
     "how many threads load pictures ahead"},
    {732, TYPE_INT, eAnyTable, 147, -1, eSaveGameNo, -1, -1,  // GamePreloadedPicBufferSize
     "kept with the game; the player does not read it"},
    {733, TYPE_INT, eAnyTable, 147, -1, eSaveGameNo, -1, -1,  // GamePicBufferSize
     "kept with the game; the player does not read it"},
    {735, TYPE_LINK, eAnyTable, 151, -1, eSaveGameBoth, 150, 151,  // GameVideoSubtitleFont
     "the font of movie subtitles; none: GameActionTextFont"},
    {736, TYPE_POINT, eAnyTable, 151, -1, eSaveGameBoth, 150, 151,  // GameVideoSubtitlePosition
     "where movie subtitles show"},
    {737, TYPE_STRING, eAnyTable, 151, -1, eSaveGameBoth, 150, 151,  // GameVideoSubtitleLanguage
     "the language of movie subtitles"},
    {738, TYPE_STRING, eAnyTable, 151, -1, eSaveGameBoth, 150, 151,  // GameVideoAudioLanguage
     "the language of the movies' sound"},
    {739, TYPE_INT, eAnyTable, 151, 154, eSaveGameNo, -1, -1},  // GamePreallocatedTextures3Bpt
    {740, TYPE_INT, eAnyTable, 151, 154, eSaveGameNo, -1, -1},  // GamePreallocatedTextures4Bpt
    {743, TYPE_INT, eAnyTable, 154, -1, eSaveGameNo, -1, -1,    // GamePreallocatedTextures
     "how many textures the player makes ready at start"},
    {745, TYPE_BOOL, eAnyTable, 156, -1, eSaveGameNo, -1, -1,  // GameNearestNeighborInterpolation
     "T draws scaled pictures with hard pixels instead of smoothed"},
    {755, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 162, -1},  // GameSpeechLanguage
    {758, TYPE_INT, eAnyTable, 173, -1, eSaveGameBoth, 164, -1,   // SpeakerSoundPanFactor
     "how much a speaker's place on the screen moves his speech to the left or right"},
    {759, TYPE_STRING, eAnyTable, -1, -1, eSaveGameOnly, 166, -1},  // GameRegisteredEventHandlers
    {763, TYPE_BOOL, eAnyTable, 169, -1, eSaveGameBoth, 169, -1,    // GameShowBlackScreenAfterVideo
     "T keeps the window black when a movie has ended, until the next frame is drawn"},
    {764, TYPE_PATH, eAnyTable, 170, -1, eSaveGameNo, -1, -1,  // GameSavegameScreenshot
     "kept with the game; the player does not read it", ePathKept},
    {766, TYPE_LINK, eAnyTable, 171, -1, eSaveGameNo, -1, -1,  // GameMiddleClickAction
     "an action every middle click starts"},
    {767, TYPE_LINK, eAnyTable, 171, -1, eSaveGameNo, -1, -1,  // GameMouseWheelUpAction
     "an action every turn of the wheel up starts"},
    {768, TYPE_LINK, eAnyTable, 171, -1, eSaveGameNo, -1, -1,  // GameMouseWheelDownAction
     "an action every turn of the wheel down starts"},
    {780, TYPE_INT, eAnyTable, 173, -1, eSaveGameNo, -1, -1,  // GameLeftHoldBehaviour
     "a left button release after a hold: 0 does not walk, 1 walks the character to the mouse, 2 only to objects"},
    {781, TYPE_INT, eAnyTable, 173, -1, eSaveGameNo, -1, -1,  // GameMiddleClickBehaviour
     "a middle click: 0 does not walk, 1 walks the character to the mouse, 2 only to objects"},
    {782, TYPE_INT, eAnyTable, 173, -1, eSaveGameNo, -1, -1,  // GameRightClickBehaviour
     "a right click: 0 does not walk, 1 walks the character to the mouse, 2 only to objects"},
    {787, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 173, -1},  // GameShaderExclude
    {788, TYPE_PATH, eAnyTable, 175, -1, eSaveGameNo, -1, -1,    // GameVideoPauseScreen
     "a picture shown over a paused movie"},
    {790, TYPE_BOOL, eAnyTable, 177, -1, eSaveGameNo, -1, -1,  // GameExecuteCalledActionImmediately
     "T runs an action CallExitAction starts at once, in the same frame; F in the next"},
    {803, TYPE_VSTRING, eAnyTable, 180, -1, eSaveGameNo, -1, -1,  // GameContainers
     "the further containers of a compiled game, beside it; brn-build-game writes them"},
    {804, TYPE_VSTRING, eAnyTable, 180, -1, eSaveGameNo, -1, -1,  // GameBuildRules
     "kept with the game; the player does not read it"},
    {818, TYPE_PATH, eAnyTable, 181, -1, eSaveGameNo, -1, -1,  // GameIconFile
     "the window's icon, a picture in the game's files (\"pics/icon.png\")"},
    {819, TYPE_STRING, eAnyTable, 181, -1, eSaveGameNo, -1, -1,  // GameBuildOptions
     "how brn-build-game packs the game"},
    {820, TYPE_LINKS, eShaders, 181, -1, eSaveGameNo, -1, -1,  // GameShaderLinks
     "the game's shaders (it owns them)"},
    {826, TYPE_BOOL, eAnyTable, 183, -1, eSaveGameNo, -1, -1,  // GameSmoothScrolling
     "T scrolls the scene smoothly after its character"},
    {834, TYPE_LINKS, eAudioBusses, 184, -1, eSaveGameNo, -1, -1,  // GameAudioMixLinks
     "the game's audio buses (it owns them)"},
    {835, TYPE_LINKS, eAudioBusses, 184, -1, eSaveGameNo, -1, -1,  // GameAudioContainerLinks
     "kept with the game; the player does not read it"},
    {840, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 186, -1},  // GameOverlayVisibility
    {841, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 186, -1},  // GameOverlayColor
    {843, TYPE_INT, eAnyTable, 186, -1, eSaveGameNo, -1, -1,     // GameSaveNameOffsetY
     "how far below a savegame's picture its name shows on a menu scene, in pixels"},
    {851, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,  // GameDefaultSpeechBus
     "the audio bus speech plays on"},
    {852, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,  // GameDefaultSoundBus
     "the audio bus sounds play on"},
    {853, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,  // GameWalksoundBus
     "the audio bus the characters' steps play on"},
    {854, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,  // GameDefaultMusicBus
     "the audio bus music plays on"},
    {856, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,  // GameCursor
     "the mouse cursor shown when nothing chooses another"},
    {857, TYPE_VSTRING, eAnyTable, 188, -1, eSaveGameNo, -1, -1,  // GameCustomActionParts
     "the names of the action parts plug-ins add; the n-th (from 0) has the command number 1000 + n"},
    {863, TYPE_LINKS, ePlugins, 189, -1, eSaveGameNo, -1, -1,  // GamePlugins
     "the game's plug-ins (it owns them)"},
    {877, TYPE_LINKS, eBlockContainers, 192, -1, eSaveGameNo, -1, -1,  // GameBlockContainers
     "the game's block containers (it owns them); the player loads the typed-script code of every block container"},
    {880, TYPE_LINK, eAnyTable, 193, -1, eSaveGameBoth, 193, -1,  // GameWaitCursor
     "the mouse cursor shown while the player waits (loading)"},
    {890, TYPE_LINKS, eBlocks, 195, -1, eSaveGameNo, -1, -1,  // GameBehaviours
     "components of the game itself: those of ComponentType 8 run a typed-script GameBehaviour class"},
    {891, TYPE_INT, eAnyTable, 196, -1, eSaveGameNo, -1, -1,  // GameLeftClickBehaviour
     "a left click or double click on the floor: 0 does not walk, 1 walks the current character there, 2 walks "
     "only to objects"},
    {914, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},    // GameQuakeForceX
    {915, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},    // GameQuakeForceY
    {911, TYPE_POINT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},  // GameFadeCenter
    {912, TYPE_POINT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},  // GameFadeInCenter
    {913, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},    // GameFadeRadius
    {918, TYPE_VPATH, eAnyTable, 199, -1, eSaveGameNo, -1, -1,     // GameAdditionalFolders
     "kept with the game; the player does not read it", ePathOutside},
    {924, TYPE_LINK, eAnyTable, 203, -1, eSaveGameBoth, 203, -1,  // GameDefaultMovieBus
     "the audio bus the movies' sound plays on"},
    {926, TYPE_INT, eAnyTable, 203, -1, eSaveGameNo, -1, -1,  // GameMinimumTurnAngle
     "the smallest turn, in degrees, for which a standing character plays a turning animation"},
    {927, TYPE_INT, eAnyTable, 203, -1, eSaveGameNo, -1, -1,  // GameMinimumWalkTurnAngle
     "the smallest turn, in degrees, for which a walking character plays a turning animation"},
    {928, TYPE_INT, eAnyTable, 203, -1, eSaveGameNo, -1, -1,  // GameLimitFramerate
     "at most this many frames a second; 0 or less: no limit"},
    {935, TYPE_INT, eAnyTable, 205, -1, eSaveGameNo, -1, -1,  // GameMinDelayBetweenTextSkips
     "clicks skip texts at most this often, in ms"},
    {936, TYPE_BOOL, eAnyTable, 205, -1, eSaveGameNo, -1, -1,  // GameSkipTextTransitionFirst
     "T: the first click finishes a text's transition effect, the next one skips the text"},
    {937, TYPE_BOOL, eAnyTable, 205, -1, eSaveGameNo, -1, -1,  // GameActivateMipmapping
     "T draws scaled-down pictures with mipmaps"},
    {938, TYPE_BOOL, eAnyTable, 205, -1, eSaveGameNo, -1, -1,  // GameActivateMultiresolution
     "T renders texts at the window's full size instead of the game's"},
    {950, TYPE_BOOL, eAnyTable, 207, -1, eSaveGameNo, -1, -1,  // GameCommentWithStandardCommand
     "T lets the character comment (his comment set) also on clicks with the standard command"},
    {951, TYPE_INT, eAnyTable, 207, -1, eSaveGameNo, -1, -1,  // GameDialogTextAlignment
     "how the lines of a dialog are aligned in the dialog area: 0 left, 1 right, 2 centred"},
};

// Fields of other tables that the creation hook fills.
constexpr int kInterfaceClassName = 660;

TBrnObjRef createChild(TBrennacObject* game, int table, int field) {
    TBrennac* database = game->GetBrennac();
    return database ? database->CreateObject(table, TBrnObjRef(game), field, false) : TBrnObjRef();
}
}  // namespace

TTypeGroup* TTGame::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 116, eGame, -1, -1); }

std::span<const TFieldRow> TTGame::Fields() { return kGameFields; }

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
