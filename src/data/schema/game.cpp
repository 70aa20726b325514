/*
 * Defines the table that describes a whole game, with its settings, the lists of objects it owns
 * and the state that goes into savegames, and fills in a newly created game. One array of rows
 * serves both InitType, which declares the fields to the type group, and Fields, which lets other
 * code read the same rows. OnCreate writes the settings and makes the first child objects through
 * createChild: a loading screen, a language and five interface classes. OnInit sets values for
 * playing, such as the overlay, text speed and fade centres. The settings are plain integers and
 * flags, and the notes in their rows explain the numbers that OnCreate writes.
 */
#include "data/schema/game.h"

#include "data/schema/interface.h"

#include <ctime>
#include <random>

namespace {
// A -1 in a version column sets no limit. Limits can meet: GamePreallocatedTextures3Bpt and
// GamePreallocatedTextures4Bpt go out at 154, where GamePreallocatedTextures comes in. The
// savegame columns have limits of their own, so GameFadeDelay enters game data at 17 but savegames
// at 47. TYPE_LINK rows take eAnyTable, while TYPE_LINKS rows name the table of their targets,
// except GameBackgroundTexts. The note and the path kind at the end of a row may be left out.
// Changing an id, a kind or a limit changes how existing files are read.
const TFieldRow kGameFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTGame::GameId, TYPE_STRING, eAnyTable, 35, -1, eSaveGameNo, -1, -1,
     "a number the game is known by, made when it is created; the player does not read it"},
    {TTGame::GameSaveGameName, TYPE_STRING, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameSceneLinks, TYPE_LINKS, eScenes, 1, -1, eSaveGameNo, -1, -1, "the game's scenes (it owns them)"},
    {TTGame::GameCharacterLinks, TYPE_LINKS, eCharacters, 1, -1, eSaveGameNo, -1, -1,
     "the game's characters (it owns them)"},
    {TTGame::GameInterfaces, TYPE_LINKS, eInterfaces, 99, -1, eSaveGameNo, -1, -1,
     "the game's interfaces (it owns them); a character shows those of his CharacterInterfaces"},
    {TTGame::GameFontLinks, TYPE_LINKS, eFonts, 1, -1, eSaveGameNo, -1, -1, "the game's fonts (it owns them)"},
    {TTGame::GameLanguages, TYPE_LINKS, eLanguages, 23, -1, eSaveGameNo, -1, -1,
     "the game's languages (it owns them); a text shows only in a language of the game"},
    {TTGame::GameFirstScene, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1, "the scene a new game starts on"},
    {TTGame::GameItems, TYPE_LINKS, eObjects, 26, -1, eSaveGameNo, -1, -1,
     "the game's items, objects with ObjectIsItem (it owns them)"},
    {TTGame::GameLoading, TYPE_LINK, eAnyTable, 26, -1, eSaveGameNo, -1, -1,
     "the loading screen shown while the game loads (a Loading object)"},
    {TTGame::GameDescription, TYPE_STRING, eAnyTable, 1, -1, eSaveGameNo, -1, -1,
     "a description of the game; the player does not show it"},
    {TTGame::GameAbout, TYPE_STRING, eAnyTable, 1, -1, eSaveGameNo, -1, -1,
     "a text about the game; the player does not show it"},
    {TTGame::GameWindowResolution, TYPE_POINT, eAnyTable, 1, -1, eSaveGameNo, -1, -1,
     "the game's size in pixels, which the window shows scaled (x wide, y high)"},
    {TTGame::GameCursors, TYPE_LINKS, eCursors, 8, -1, eSaveGameNo, -1, -1, "the game's mouse cursors (it owns them)"},
    {TTGame::GameIntro, TYPE_PATH, eAnyTable, 15, -1, eSaveGameNo, -1, -1,
     "a movie played before the game starts (unless -nv or the settings turn movies off)"},
    {TTGame::GameCommandBehaviour, TYPE_INT, eAnyTable, 21, -1, eSaveGameBoth, 100, -1,
     "after a click with a command: 0 the interface goes back to its standard command, 1 the command stays, 2 it "
     "goes back only when an action ran"},
    {TTGame::GameFadeDelay, TYPE_INT, eAnyTable, 17, -1, eSaveGameBoth, 47, -1,
     "how long a fade between scenes lasts, in ms"},
    {TTGame::GameScrollSpeed, TYPE_INT, eAnyTable, 22, -1, eSaveGameBoth, 100, -1,
     "how fast the scene scrolls after its character, in pixels per second"},
    {TTGame::GameFullScreenIntro, TYPE_BOOL, eAnyTable, 22, -1, eSaveGameNo, -1, -1,
     "T plays the intro movie over the whole screen"},
    {TTGame::GameFirstCharacter, TYPE_LINK, eAnyTable, 23, -1, eSaveGameNo, -1, -1,
     "the character the player controls when a new game starts"},
    {TTGame::GameRightMouseClick, TYPE_INT, eAnyTable, 23, 171, eSaveGameBoth, 100, 171},
    {TTGame::GameDraggableItems, TYPE_BOOL, eAnyTable, 23, -1, eSaveGameBoth, 100, -1,
     "T lets a command whose ButtonDraggable is set drag items with the mouse"},
    {TTGame::GameStandardLanguage, TYPE_LINK, eAnyTable, 23, -1, eSaveGameBoth, 100, -1,
     "the language texts show in unless the player chose another"},
    {TTGame::GameActions, TYPE_LINKS, eActions, 23, -1, eSaveGameNo, -1, -1,
     "the game's key actions: their ActionExecutionType is a key code (see the execution types)"},
    {TTGame::GameStartAction, TYPE_LINK, eAnyTable, 34, -1, eSaveGameNo, -1, -1,
     "an action that runs when a new game starts"},
    {TTGame::GameRightClickAction, TYPE_LINK, eAnyTable, 24, -1, eSaveGameNo, -1, -1,
     "an action every right click starts, wherever it is"},
    {TTGame::GameReserved, TYPE_STRING, eAnyTable, 35, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it"},
    {TTGame::GameHoldTime, TYPE_INT, eAnyTable, 37, -1, eSaveGameBoth, 100, -1,
     "how long, in ms, the left button must stay down to count as held; a shorter press is a click (with -1 or 0 "
     "every press is a hold, and a hold does not walk)"},
    {TTGame::GameLeftMouseDblClick, TYPE_INT, eAnyTable, 37, 171, eSaveGameBoth, 100, 171},
    {TTGame::GameLeftDblClickAction, TYPE_LINK, eAnyTable, 37, -1, eSaveGameNo, -1, -1,
     "an action every left double click starts"},
    {TTGame::GameLeftMouseHold, TYPE_INT, eAnyTable, 37, 171, eSaveGameBoth, 100, 171},
    {TTGame::GameLeftHoldAction, TYPE_LINK, eAnyTable, 37, -1, eSaveGameNo, -1, -1,
     "an action every left button release after a hold starts"},
    {TTGame::GameLeftMouseHolding, TYPE_INT, eAnyTable, 39, 171, eSaveGameBoth, 100, 171},
    {TTGame::GameLeftHoldingAction, TYPE_LINK, eAnyTable, 39, -1, eSaveGameNo, -1, -1,
     "an action that starts when the left button has been held for GameHoldTime"},
    {TTGame::GameParticleContainerLinks, TYPE_LINKS, eParticleContainers, 41, -1, eSaveGameNo, -1, -1,
     "the game's particle systems (it owns them)"},
    {TTGame::GameFadeEffect, TYPE_INT, eAnyTable, 44, -1, eSaveGameBoth, 47, -1,
     "how scene changes fade: 0 not at all, 1 fade in, 2 fade out, 3 out and in, 4 cross fade, 5 and 6 shift left "
     "and right, 9 and 10 up and down, 7, 11 and 12 tunnel effects, 8 a shader, 13 keep"},
    {TTGame::GameMinificationFilter, TYPE_INT, eAnyTable, 45, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it"},
    {TTGame::GameMagnificationFilter, TYPE_INT, eAnyTable, 45, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it"},
    {TTGame::GameCurrentCharacter, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameCurrentScene, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameScrollPosition, TYPE_POINT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameScrollToPoint, TYPE_POINT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameScrollTo, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameScrollDirectionHorizontal, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameScrollDirectionVertical, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameWaitForDialogSelection, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, -1, 99},
    {TTGame::GameDialog, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameCurrentText, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameBackgroundTexts, TYPE_LINKS, eAnyTable, -1, -1, eSaveGameOnly, 1, 99},
    {TTGame::GameAutoHideInterfacesInMenu, TYPE_BOOL, eAnyTable, 100, -1, eSaveGameBoth, 100, -1,
     "T hides the interfaces on menu scenes (SceneIsMenu)"},
    {TTGame::GameHideInterfaces, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameHideCursor, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameDialogAction, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameCurrentDialogAction, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},
    {TTGame::GameDestinationCommand, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameDestinationItem, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameDestinationItemPicked, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameDestinationEvent, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 100, -1},
    {TTGame::GameSavedObject, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TTGame::GameSceneBrightness, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 47, 99},
    {TTGame::GameObjectSaved, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, -1, 47},
    {TTGame::GameScrollCenterCharacter, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 50, -1},
    {TTGame::GameScrollCharacter, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 100, -1},
    {TTGame::GameLeftMouseClick, TYPE_INT, eAnyTable, 51, 171, eSaveGameNo, -1, -1},
    {TTGame::GameLeftClickAction, TYPE_LINK, eAnyTable, 51, -1, eSaveGameNo, -1, -1,
     "an action every left click starts, wherever it is"},
    {TTGame::GameAlwaysAllowSkipText, TYPE_BOOL, eAnyTable, 52, -1, eSaveGameBoth, 100, -1,
     "T lets clicks and the skip keys skip texts also while the cursor is hidden (in a cutscene)"},
    {TTGame::GameExecuteActionsDuringDialog, TYPE_BOOL, eAnyTable, 55, -1, eSaveGameBoth, 100, -1,
     "T lets key actions run while a dialog is shown"},
    {TTGame::GameHiddenDialog, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 56, -1},
    {TTGame::GameAlignCharacterOnImExecution, TYPE_BOOL, eAnyTable, 58, -1, eSaveGameNo, -1, -1,
     "T turns the character towards an object whose action runs at once (without walking)"},
    {TTGame::GameTextOutput, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 59, -1},
    {TTGame::GameComposedFile, TYPE_PATH, eAnyTable, 99, -1, eSaveGameBoth, 169, -1,
     "the game file a savegame belongs to; brn-build-game writes it", ePathOutside},
    {TTGame::GameSceneComposedFiles, TYPE_INT, eAnyTable, 99, -1, eSaveGameNo, -1, -1,
     "how scene files are packed: 0 in the main container, 1 in one more, 2 in several; brn-build-game writes it"},
    {TTGame::GameSceneComposedFile, TYPE_PATH, eAnyTable, 99, -1, eSaveGameNo, -1, -1,
     "the container file of the scenes' files; brn-build-game writes it", ePathOutside},
    {TTGame::GameCharacterComposedFiles, TYPE_INT, eAnyTable, 100, -1, eSaveGameNo, -1, -1,
     "how character files are packed (as GameSceneComposedFiles); brn-build-game writes it"},
    {TTGame::GameCharacterComposedFile, TYPE_PATH, eAnyTable, 100, -1, eSaveGameNo, -1, -1,
     "the container file of the characters' files; brn-build-game writes it", ePathOutside},
    {TTGame::GameMovieComposedFiles, TYPE_INT, eAnyTable, 100, -1, eSaveGameNo, -1, -1,
     "how movies are packed (as GameSceneComposedFiles); brn-build-game writes it"},
    {TTGame::GameMovieComposedFile, TYPE_PATH, eAnyTable, 100, -1, eSaveGameNo, -1, -1,
     "the container file of the movies; brn-build-game writes it", ePathOutside},
    {TTGame::GameVersion, TYPE_STRING, eAnyTable, 100, -1, eSaveGameNo, -1, -1,
     "the game's version text; the player does not read it"},
    {TTGame::GameActiveCommand, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 100, -1},
    {TTGame::GameDrawActionText, TYPE_INT, eAnyTable, 99, -1, eSaveGameBoth, 116, -1,
     "the action text (what a click would do, as \"use lamp\"): 0 not shown, 1 at the mouse, 2 in "
     "GameActionTextRect"},
    {TTGame::GameActionTextFont, TYPE_LINK, eAnyTable, 99, -1, eSaveGameBoth, 139, -1,
     "the font of the action text, and of the texts of Lua text panes"},
    {TTGame::GameActionTextRect, TYPE_RECT, eAnyTable, 99, -1, eSaveGameNo, -1, -1,
     "where the action text shows when GameDrawActionText is 2"},
    {TTGame::GameQuake, TYPE_BOOL, eAnyTable, 99, -1, eSaveGameNo, -1, -1,
     "T shakes the scene from the start (StartStopEarthquake starts and stops it)"},
    {TTGame::GameQuakeForce, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},
    {TTGame::GameQuakeSpeed, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},
    {TTGame::GameSpeakerTextAlignment, TYPE_INT, eAnyTable, 99, -1, eSaveGameBoth, 99, -1,
     "how texts shown at a point (ShowTextXy) are aligned: 0 left, 1 right, 2 centred, 3 to 5 aligned to the left "
     "or right of a centre"},
    {TTGame::GameTextAlignment, TYPE_INT, eAnyTable, 99, -1, eSaveGameBoth, 99, -1,
     "how spoken texts are aligned over the speaker: 0 left, 1 right, 2 centred, 3 to 5 as "
     "GameSpeakerTextAlignment"},
    {TTGame::GameCutsceneAction, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},
    {TTGame::GameKeepCharacterSpritesDuringMenus, TYPE_BOOL, eAnyTable, 99, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it"},
    {TTGame::GameDisableInteractionDuringAnim, TYPE_INT, eAnyTable, 99, -1, eSaveGameNo, -1, -1,
     "clicks are ignored while the current character plays: 0 never, 1 a character animation, 2 a character or "
     "random animation"},
    {TTGame::GameTextSpeed, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 99, -1},
    {TTGame::GameScriptLinks, TYPE_LINKS, eScripts, 100, -1, eSaveGameNo, -1, -1,
     "the game's scripts (Scripts); those of ScriptType 1 run once, in order, when the game starts"},
    {TTGame::GameInterfaceClasses, TYPE_LINKS, eInterfaceClasses, 114, -1, eSaveGameNo, -1, -1,
     "the game's interface classes (it owns them); ChangeInterface and ShowHideInterface name them"},
    {TTGame::GameHorizontalScrollDistance, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 119, -1},
    {TTGame::GameVerticalScrollDistance, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 119, -1},
    {TTGame::GamePictureCacheSize, TYPE_INT, eAnyTable, 118, -1, eSaveGameNo, -1, -1,
     "how many pictures the player keeps loaded"},
    {TTGame::GameInterfaceComposedFiles, TYPE_INT, eAnyTable, 119, -1, eSaveGameNo, -1, -1,
     "how interface files are packed (as GameSceneComposedFiles); brn-build-game writes it"},
    {TTGame::GameInterfaceComposedFile, TYPE_PATH, eAnyTable, 119, -1, eSaveGameNo, -1, -1,
     "the container file of the interfaces' files; brn-build-game writes it", ePathOutside},
    {TTGame::GameGameComposedFiles, TYPE_INT, eAnyTable, 121, -1, eSaveGameNo, -1, -1,
     "how the other files are packed (as GameSceneComposedFiles); brn-build-game writes it"},
    {TTGame::GameGameComposedFile, TYPE_PATH, eAnyTable, 121, -1, eSaveGameNo, -1, -1,
     "the container file of the other files; brn-build-game writes it", ePathOutside},
    {TTGame::GameObjectFont, TYPE_LINK, eAnyTable, 125, -1, eSaveGameNo, -1, -1,
     "the font of texts shown at objects (ShowObjectText) that name none"},
    {TTGame::GameUsedItem, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 126, -1},
    {TTGame::GameCurrentObject, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 126, -1},
    {TTGame::GameCursorHorizontalScrollDistance, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 132, -1},
    {TTGame::GameCursorVerticalScrollDistance, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 132, -1},
    {TTGame::GameVideosEncrypted, TYPE_BOOL, eAnyTable, 134, -1, eSaveGameNo, -1, -1,
     "T: the movies in the game's containers are encrypted"},
    {TTGame::GameCompanyName, TYPE_STRING, eAnyTable, 136, -1, eSaveGameNo, -1, -1,
     "the maker's name: with GameGameName it names the folders of settings, savegames and log"},
    {TTGame::GameGameName, TYPE_STRING, eAnyTable, 136, -1, eSaveGameNo, -1, -1,
     "the game's name: with GameCompanyName it names the folders of settings, savegames and log"},
    {TTGame::GameObjectTextOutput, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 59, -1},
    {TTGame::GameModelLinks, TYPE_LINKS, eModels, 141, 144, eSaveGameNo, -1, -1},
    {TTGame::GameUsedItemPicked, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 146, -1},
    {TTGame::GamePreloadPicThreads, TYPE_INT, eAnyTable, 147, -1, eSaveGameNo, -1, -1,
     "how many threads load pictures ahead"},
    {TTGame::GamePreloadedPicBufferSize, TYPE_INT, eAnyTable, 147, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it"},
    {TTGame::GamePicBufferSize, TYPE_INT, eAnyTable, 147, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it"},
    {TTGame::GameVideoSubtitleFont, TYPE_LINK, eAnyTable, 151, -1, eSaveGameBoth, 150, 151,
     "the font of movie subtitles; none: GameActionTextFont"},
    {TTGame::GameVideoSubtitlePosition, TYPE_POINT, eAnyTable, 151, -1, eSaveGameBoth, 150, 151,
     "where movie subtitles show"},
    {TTGame::GameVideoSubtitleLanguage, TYPE_STRING, eAnyTable, 151, -1, eSaveGameBoth, 150, 151,
     "the language of movie subtitles"},
    {TTGame::GameVideoAudioLanguage, TYPE_STRING, eAnyTable, 151, -1, eSaveGameBoth, 150, 151,
     "the language of the movies' sound"},
    {TTGame::GamePreallocatedTextures3Bpt, TYPE_INT, eAnyTable, 151, 154, eSaveGameNo, -1, -1},
    {TTGame::GamePreallocatedTextures4Bpt, TYPE_INT, eAnyTable, 151, 154, eSaveGameNo, -1, -1},
    {TTGame::GamePreallocatedTextures, TYPE_INT, eAnyTable, 154, -1, eSaveGameNo, -1, -1,
     "how many textures the player makes ready at start"},
    {TTGame::GameNearestNeighborInterpolation, TYPE_BOOL, eAnyTable, 156, -1, eSaveGameNo, -1, -1,
     "T draws scaled pictures with hard pixels instead of smoothed"},
    {TTGame::GameSpeechLanguage, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 162, -1},
    {TTGame::SpeakerSoundPanFactor, TYPE_INT, eAnyTable, 173, -1, eSaveGameBoth, 164, -1,
     "how much a speaker's place on the screen moves his speech to the left or right"},
    {TTGame::GameRegisteredEventHandlers, TYPE_STRING, eAnyTable, -1, -1, eSaveGameOnly, 166, -1},
    {TTGame::GameShowBlackScreenAfterVideo, TYPE_BOOL, eAnyTable, 169, -1, eSaveGameBoth, 169, -1,
     "T keeps the window black when a movie has ended, until the next frame is drawn"},
    {TTGame::GameSavegameScreenshot, TYPE_PATH, eAnyTable, 170, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it", ePathKept},
    {TTGame::GameMiddleClickAction, TYPE_LINK, eAnyTable, 171, -1, eSaveGameNo, -1, -1,
     "an action every middle click starts"},
    {TTGame::GameMouseWheelUpAction, TYPE_LINK, eAnyTable, 171, -1, eSaveGameNo, -1, -1,
     "an action every turn of the wheel up starts"},
    {TTGame::GameMouseWheelDownAction, TYPE_LINK, eAnyTable, 171, -1, eSaveGameNo, -1, -1,
     "an action every turn of the wheel down starts"},
    {TTGame::GameLeftHoldBehaviour, TYPE_INT, eAnyTable, 173, -1, eSaveGameNo, -1, -1,
     "a left button release after a hold: 0 does not walk, 1 walks the character to the mouse, 2 only to objects"},
    {TTGame::GameMiddleClickBehaviour, TYPE_INT, eAnyTable, 173, -1, eSaveGameNo, -1, -1,
     "a middle click: 0 does not walk, 1 walks the character to the mouse, 2 only to objects"},
    {TTGame::GameRightClickBehaviour, TYPE_INT, eAnyTable, 173, -1, eSaveGameNo, -1, -1,
     "a right click: 0 does not walk, 1 walks the character to the mouse, 2 only to objects"},
    {TTGame::GameShaderExclude, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 173, -1},
    {TTGame::GameVideoPauseScreen, TYPE_PATH, eAnyTable, 175, -1, eSaveGameNo, -1, -1,
     "a picture shown over a paused movie"},
    {TTGame::GameExecuteCalledActionImmediately, TYPE_BOOL, eAnyTable, 177, -1, eSaveGameNo, -1, -1,
     "T runs an action CallExitAction starts at once, in the same frame; F in the next"},
    {TTGame::GameContainers, TYPE_VSTRING, eAnyTable, 180, -1, eSaveGameNo, -1, -1,
     "the further containers of a compiled game, beside it; brn-build-game writes them"},
    {TTGame::GameBuildRules, TYPE_VSTRING, eAnyTable, 180, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it"},
    {TTGame::GameIconFile, TYPE_PATH, eAnyTable, 181, -1, eSaveGameNo, -1, -1,
     "the window's icon, a picture in the game's files (\"pics/icon.png\")"},
    {TTGame::GameBuildOptions, TYPE_STRING, eAnyTable, 181, -1, eSaveGameNo, -1, -1,
     "how brn-build-game packs the game"},
    {TTGame::GameShaderLinks, TYPE_LINKS, eShaders, 181, -1, eSaveGameNo, -1, -1, "the game's shaders (it owns them)"},
    {TTGame::GameSmoothScrolling, TYPE_BOOL, eAnyTable, 183, -1, eSaveGameNo, -1, -1,
     "T scrolls the scene smoothly after its character"},
    {TTGame::GameAudioMixLinks, TYPE_LINKS, eAudioBusses, 184, -1, eSaveGameNo, -1, -1,
     "the game's audio buses (it owns them)"},
    {TTGame::GameAudioContainerLinks, TYPE_LINKS, eAudioBusses, 184, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it"},
    {TTGame::GameOverlayVisibility, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 186, -1},
    {TTGame::GameOverlayColor, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 186, -1},
    {TTGame::GameSaveNameOffsetY, TYPE_INT, eAnyTable, 186, -1, eSaveGameNo, -1, -1,
     "how far below a savegame's picture its name shows on a menu scene, in pixels"},
    {TTGame::GameDefaultSpeechBus, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,
     "the audio bus speech plays on"},
    {TTGame::GameDefaultSoundBus, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,
     "the audio bus sounds play on"},
    {TTGame::GameWalksoundBus, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,
     "the audio bus the characters' steps play on"},
    {TTGame::GameDefaultMusicBus, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,
     "the audio bus music plays on"},
    {TTGame::GameCursor, TYPE_LINK, eAnyTable, 188, -1, eSaveGameBoth, 188, -1,
     "the mouse cursor shown when nothing chooses another"},
    {TTGame::GameCustomActionParts, TYPE_VSTRING, eAnyTable, 188, -1, eSaveGameNo, -1, -1,
     "the names of the action parts plug-ins add; the n-th (from 0) has the command number 1000 + n"},
    {TTGame::GamePlugins, TYPE_LINKS, ePlugins, 189, -1, eSaveGameNo, -1, -1, "the game's plug-ins (it owns them)"},
    {TTGame::GameBlockContainers, TYPE_LINKS, eBlockContainers, 192, -1, eSaveGameNo, -1, -1,
     "the game's block containers (it owns them); the player loads the typed-script code of every block container"},
    {TTGame::GameWaitCursor, TYPE_LINK, eAnyTable, 193, -1, eSaveGameBoth, 193, -1,
     "the mouse cursor shown while the player waits (loading)"},
    {TTGame::GameBehaviours, TYPE_LINKS, eBlocks, 195, -1, eSaveGameNo, -1, -1,
     "components of the game itself: those of ComponentType 8 run a typed-script GameBehaviour class"},
    {TTGame::GameLeftClickBehaviour, TYPE_INT, eAnyTable, 196, -1, eSaveGameNo, -1, -1,
     "a left click or double click on the floor: 0 does not walk, 1 walks the current character there, 2 walks "
     "only to objects"},
    {TTGame::GameQuakeForceX, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},
    {TTGame::GameQuakeForceY, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},
    {TTGame::GameFadeCenter, TYPE_POINT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},
    {TTGame::GameFadeInCenter, TYPE_POINT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},
    {TTGame::GameFadeRadius, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 199, -1},
    {TTGame::GameAdditionalFolders, TYPE_VPATH, eAnyTable, 199, -1, eSaveGameNo, -1, -1,
     "kept with the game; the player does not read it", ePathOutside},
    {TTGame::GameDefaultMovieBus, TYPE_LINK, eAnyTable, 203, -1, eSaveGameBoth, 203, -1,
     "the audio bus the movies' sound plays on"},
    {TTGame::GameMinimumTurnAngle, TYPE_INT, eAnyTable, 203, -1, eSaveGameNo, -1, -1,
     "the smallest turn, in degrees, for which a standing character plays a turning animation"},
    {TTGame::GameMinimumWalkTurnAngle, TYPE_INT, eAnyTable, 203, -1, eSaveGameNo, -1, -1,
     "the smallest turn, in degrees, for which a walking character plays a turning animation"},
    {TTGame::GameLimitFramerate, TYPE_INT, eAnyTable, 203, -1, eSaveGameNo, -1, -1,
     "at most this many frames a second; 0 or less: no limit"},
    {TTGame::GameMinDelayBetweenTextSkips, TYPE_INT, eAnyTable, 205, -1, eSaveGameNo, -1, -1,
     "clicks skip texts at most this often, in ms"},
    {TTGame::GameSkipTextTransitionFirst, TYPE_BOOL, eAnyTable, 205, -1, eSaveGameNo, -1, -1,
     "T: the first click finishes a text's transition effect, the next one skips the text"},
    {TTGame::GameActivateMipmapping, TYPE_BOOL, eAnyTable, 205, -1, eSaveGameNo, -1, -1,
     "T draws scaled-down pictures with mipmaps"},
    {TTGame::GameActivateMultiresolution, TYPE_BOOL, eAnyTable, 205, -1, eSaveGameNo, -1, -1,
     "T renders texts at the window's full size instead of the game's"},
    {TTGame::GameCommentWithStandardCommand, TYPE_BOOL, eAnyTable, 207, -1, eSaveGameNo, -1, -1,
     "T lets the character comment (his comment set) also on clicks with the standard command"},
    {TTGame::GameDialogTextAlignment, TYPE_INT, eAnyTable, 207, -1, eSaveGameNo, -1, -1,
     "how the lines of a dialog are aligned in the dialog area: 0 left, 1 right, 2 centred"},
};

// Makes an object in the given table with the game as its parent and the given field as its place
// there. It works for a single link such as GameLoading as well as for a list such as
// GameLanguages, where repeated calls make one object each. The table should suit the field:
// eLanguages goes with GameLanguages, eInterfaceClasses with GameInterfaceClasses.
TBrnObjRef createChild(TBrennacObject* game, int table, int field) {
    TBrennac* database = game->GetBrennac();
    // A game that belongs to no database yields an empty reference instead of a child. A caller
    // that needs the new object's id has to test for that, as OnCreate does for the language.
    return database ? database->CreateObject(table, TBrnObjRef(game), field, false) : TBrnObjRef();
}
}  // namespace

// Where the font and loading groups pass eSaveGameNo, this one passes -1. The choice is made row
// by row instead: kGameFields mixes eSaveGameNo, eSaveGameOnly and eSaveGameBoth, because one game
// object holds fixed settings as well as the state of play.
TTypeGroup* TTGame::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 116, eGame, -1, -1); }

// Returns a view of the constant array, not a copy. The array lasts as long as the program, so the
// span may be kept, and its length comes from the array itself, so an added row is included
// without a count to update.
std::span<const TFieldRow> TTGame::Fields() { return kGameFields; }

// Prepares a group for one format version. Nothing is created here: the two callbacks are only
// registered, and the group calls for them later with the object concerned.
void TTGame::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // This uses the same array that Fields returns, so what is declared and what other code reads
    // about the fields cannot drift apart. The loaded and the current version are passed on as
    // they come, and the limits in the rows are judged against them there.
    brnDeclareFields(group, loadedVersion, currentVersion, kGameFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Fills in a game that has just been made, so that it can be opened and edited without further
// set-up. Fields not named here, such as GameFirstScene or GameSmoothScrolling, keep the initial
// value of their kind. Changing a number here affects games created from then on, not games
// already saved with their own values.
void TTGame::OnCreate(TBrennacObject* game) {
    // The null test must come first, since IsEmpty is called through the pointer. With no usable
    // game the method ends before it has made a child or written a value.
    if (!game || game->IsEmpty())
        return;
    // The returned reference is not needed: the parent and the field given to CreateObject say
    // where the loading screen belongs. The language further down is different, because a second
    // field has to point to it as well.
    createChild(game, eLoadings, GameLoading);

    // With the effect set to 3 in the next line, a scene change fades out and in again, and the
    // 600 is its length in milliseconds.
    game->SetValue(GameFadeDelay, 600, eSendNever);
    game->SetValue(GameFadeEffect, 3, eSendNever);
    game->SetValue(GameWindowResolution, wxPoint(640, 480), eSendNever);
    // The speed is in pixels of the game's own resolution per second. At 300, scrolling across one
    // full width of 640 pixels takes a little over two seconds.
    game->SetValue(GameScrollSpeed, 300, eSendNever);
    // A left press of 400 ms counts as a click and one of 700 ms as a hold. The value has to be
    // above zero: with 0 or -1 every press would be a hold, and the click behaviour set below
    // would not come into play.
    game->SetValue(GameHoldTime, 600, eSendNever);
    game->SetValue(GameMinificationFilter, 0, eSendNever);
    game->SetValue(GameMagnificationFilter, 0, eSendNever);
    // Of the four mouse behaviours only the left click starts at 1, which walks the character to
    // the spot. The others start at 0, so a hold, a middle click or a right click does not move
    // him; the actions linked to those buttons are separate fields and do not depend on these
    // numbers.
    game->SetValue(GameLeftClickBehaviour, 1, eSendNever);
    game->SetValue(GameLeftHoldBehaviour, 0, eSendNever);
    game->SetValue(GameMiddleClickBehaviour, 0, eSendNever);
    game->SetValue(GameRightClickBehaviour, 0, eSendNever);

    // A game needs at least one language, because a text shows only in a language the game owns.
    // The reference is kept, since its id is wanted for the standard language.
    const TBrnObjRef language = createChild(game, eLanguages, GameLanguages);
    // Being in the list GameLanguages does not make a language the standard one; that is a link of
    // its own, set here to the same object. If no language could be made, the link stays unset
    // rather than pointing to an empty id.
    if (!language.IsEmpty())
        game->SetLink(GameStandardLanguage, language.GetId(), false);

    // With 2, a click that runs no action leaves the chosen command active, so the player can try
    // it on another object. Only an action that ran brings the standard command back.
    game->SetValue(GameCommandBehaviour, 2, eSendNever);
    game->SetValue(GameAlwaysAllowSkipText, false, eSendNever);
    // The 1 shows the action text at the mouse. GameActionTextRect is therefore not needed at
    // first; it counts only once this value is changed to 2.
    game->SetValue(GameDrawActionText, 1, eSendNever);
    // Scene, character, interface and other files start with 0, which packs them into the main
    // container. Movies alone start with 2, which spreads them over several containers. The five
    // fields share one set of numbers, explained in the row of GameSceneComposedFiles.
    game->SetValue(GameSceneComposedFiles, 0, eSendNever);
    game->SetValue(GameCharacterComposedFiles, 0, eSendNever);
    game->SetValue(GameInterfaceComposedFiles, 0, eSendNever);
    game->SetValue(GameGameComposedFiles, 0, eSendNever);
    game->SetValue(GameMovieComposedFiles, 2, eSendNever);
    // The two alignments use the same numbers but start differently: texts shown at a point begin
    // at its left edge with 0, while spoken texts are centred over the speaker with 2.
    game->SetValue(GameSpeakerTextAlignment, 0, eSendNever);
    game->SetValue(GameTextAlignment, 2, eSendNever);
    game->SetValue(GameKeepCharacterSpritesDuringMenus, true, eSendNever);
    // With 0, clicks count even while the current character plays an animation. The values 1 and 2
    // would block them step by step, first for character animations and then for random ones too.
    game->SetValue(GameDisableInteractionDuringAnim, 0, eSendNever);
    game->SetValue(GameAutoHideInterfacesInMenu, true, eSendNever);

    // The names are stored as plain text in the new objects and are not translated here. Commands
    // that change, show or hide an interface refer to these classes, so a renamed entry gives new
    // games a different class from the one that existing games have.
    static const wchar_t* const kInterfaceClasses[] = {L"MainInterface", L"Inventory", L"SecondaryInterface",
                                                       L"OptionsInterface", L"Miscellaneous"};
    // Makes one class object for each name, in the order of the array, so MainInterface is created
    // first and Miscellaneous last. To give new games another class, a further name in the array
    // is enough; the loop takes its length from it.
    for (const wchar_t* className : kInterfaceClasses) {
        TBrnObjRef interfaceClass = createChild(game, eInterfaceClasses, GameInterfaceClasses);
        // The name is written to the child, not to the game, so the field id comes from
        // TTInterfaceClass and the value goes through the returned reference.
        interfaceClass.SetValue(TTInterfaceClass::InterfaceClassName, wxString(className), eSendChanged);
    }

    // The player keeps up to 40 pictures loaded. This is a number of pictures and not an amount of
    // memory, so what it costs depends on how large the game's pictures are.
    game->SetValue(GamePictureCacheSize, 40, eSendNever);
    // By their rows, this distance and the vertical one below belong to savegames only, from
    // version 132. The other values this method writes to the game each have a version in game
    // data as well.
    game->SetValue(GameCursorHorizontalScrollDistance, 5, eSendNever);
    game->SetValue(GameCursorVerticalScrollDistance, 5, eSendNever);
    // Three threads load pictures ahead. The two buffer sizes that follow have no such effect on
    // playing: their rows say that they are only kept with the game.
    game->SetValue(GamePreloadPicThreads, 3, eSendNever);
    game->SetValue(GamePreloadedPicBufferSize, 16384, eSendNever);
    game->SetValue(GamePicBufferSize, 120000, eSendNever);
    game->SetValue(SpeakerSoundPanFactor, 8, eSendNever);
    // An action started by CallExitAction runs in the same frame as the one that calls it. With
    // false it would wait for the next frame, which changes the order of what the player sees when
    // actions call each other.
    game->SetValue(GameExecuteCalledActionImmediately, true, eSendNever);

    // Two games created in the same second get the same id.
    std::minstd_rand idGenerator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    // The generator multiplies its seed by 48271 and takes the remainder by 2147483647. A time of
    // 100000 seconds gives 532132706, and one second later the id is 48271 higher, so ids follow
    // from the creation time and are not random. For a seed that is not a multiple of the modulus,
    // the result lies between 1 and 2147483646, which fits a 32-bit long and matches the %ld in
    // the format. It is stored as text because GameId is a string field.
    game->SetValue(GameId, wxString::Format(L"%ld", static_cast<long>(idGenerator())), eSendNever);

    // With 30 for standing and 60 for walking, a turn of 45 degrees plays a turning animation when
    // the character stands, but not while he walks. A turn of 20 degrees plays none in either
    // case.
    game->SetValue(GameMinimumTurnAngle, 30, eSendChanged);
    game->SetValue(GameMinimumWalkTurnAngle, 60, eSendChanged);
    // Zero means no limit. A positive number caps the frames drawn per second, so 60 would allow
    // at most 60.
    game->SetValue(GameLimitFramerate, 0, eSendChanged);
}

// Sets values that belong to playing rather than to the game's design. Ten of the twelve fields
// are marked eSaveGameOnly; GameQuake and GameVideoSubtitlePosition also have rows for game data.
// For those two a loaded value and the one set here share a field, so whichever is written last
// counts. Creating the children is left to OnCreate, so running this method again does not add
// another language or interface class.
void TTGame::OnInit(TBrennacObject* game) {
    if (!game || game->IsEmpty())
        return;
    game->SetValue(GameTextOutput, 0, eSendNever);
    game->SetValue(GameObjectTextOutput, 0, eSendNever);
    // Cursor and interfaces start visible. Both flags count as state of play and go into
    // savegames, so a game saved during a cutscene can come back with them hidden.
    game->SetValue(GameHideCursor, false, eSendNever);
    game->SetValue(GameHideInterfaces, false, eSendNever);
    game->SetValue(GameQuake, false, eSendNever);
    // Unlike its neighbours, the text speed does not start at zero or false but at 100.
    game->SetValue(GameTextSpeed, 100, eSendNever);
    // The point (-1, -1) lies outside the picture, whose pixels count from 0, so it differs from a
    // position chosen at the upper left corner, (0, 0).
    game->SetValue(GameVideoSubtitlePosition, wxPoint(-1, -1), eSendNever);
    game->SetValue(GameShaderExclude, 0, eSendNever);
    // Visibility and colour both start at 0 and are two separate fields: changing the colour alone
    // leaves the visibility at 0.
    game->SetValue(GameOverlayVisibility, 0, eSendNever);
    game->SetValue(GameOverlayColor, 0, eSendNever);
    // The two fade centres start at (-1, -1) too, so neither holds a point inside the picture
    // until one is set. They are separate because a change of scene can fade out around one point
    // and in around another.
    game->SetValue(GameFadeInCenter, wxPoint(-1, -1), eSendChanged);
    game->SetValue(GameFadeCenter, wxPoint(-1, -1), eSendChanged);
}
