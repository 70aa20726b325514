// What every part of a running game may ask of the game it runs in: the
// game's data, its sound and fonts, the running scene, the characters and
// the mouse. Game control owns all of these and answers; the runtime's files
// include this header, never game control's own, so that they stand below it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/wxgeometry.h"
#include "data/brnobjref.h"

class TBrennacGame;
class TCursorControl;
class TFontManager;
class TRunningScene;
class TRuntimeCharacter;
class TRuntimeInterface;
class TSoundInterface;
class TSteamSDK;
class TTextSpeaker;
enum TextAlignmentEnum : int;
struct RSceneScroll;

// The millisecond clock of game control's frames and fades (64-bit).
uint64_t ControlTicks();
// Tests drive the clock; null restores the real one.
void SetControlTicks(uint64_t (*ticks)());

class TGameParts {
public:
    virtual ~TGameParts() = default;

    // The running game's database; null before a game is loaded.
    virtual TBrennacGame* GetGame() const = 0;
    // The game's own object (BrennacGame table row); empty without a game.
    virtual TBrnObjRef GetGameObject() const = 0;
    // Null in tools that run without sound.
    virtual TSoundInterface* GetSoundManager() const = 0;
    virtual TFontManager* GetFontManager() const = 0;
    // The scene being played; null between scenes.
    virtual TRunningScene* GetScene() const = 0;
    // The entity of the running engine object of a game object; -1 when none.
    virtual int GetObject(const TBrnObjRef& object) const = 0;
    virtual const std::vector<TRuntimeCharacter*>& GetCharacters() const = 0;
    virtual TRuntimeCharacter* GetCurrentCharacter() const = 0;
    virtual TRuntimeCharacter* FindCharacter(const TBrnObjRef& character) const = 0;
    // The mouse in game coordinates, as the last input left it.
    virtual const wxPoint& GetMousePos() const = 0;
    // The runtime character of the object; the current one when there is none.
    virtual TRuntimeCharacter* GetCharacterPointer(const TBrnObjRef& character) const = 0;
    // The game's picture size: the window onto the scene.
    virtual const wxSize& GetGameSize() const = 0;
    virtual TCursorControl* GetCursorControl() const = 0;
    // The Steam integration; null when it is not active.
    virtual TSteamSDK* GetSteam() const = 0;
    virtual bool AreMoviesEnabled() const = 0;
    // Set while game control clears every animation.
    virtual bool IsClearingAnimations() const = 0;

    // ---- scene changes and the scroll of the running scene
    virtual void ChangeScene(const TBrnObjRef& character, const TBrnObjRef& scene, bool fade, const wxPoint& position,
                             int direction) = 0;
    virtual bool FadingToNewScene() const = 0;
    // The scene that is being left while two scenes blend; null otherwise.
    virtual TRunningScene* GetOldScene() const = 0;
    virtual bool OldSceneIsMenu() const = 0;
    // A scene that begins takes the scroll it starts at (-1,-1: centred),
    // and the playable scene behind a menu is remembered with its scroll.
    virtual wxPoint TakeStartScroll(const TBrnObjRef& scene, bool menu) = 0;
    virtual void CenterScene() = 0;
    virtual void ScrollToCharacterIfNeeded(const TBrnObjRef& character) = 0;
    // The scroll component of the running scene's entity; null without one.
    virtual RSceneScroll* GetSceneScroll() const = 0;
    virtual void ActionAreaEvent(bool entered, const TBrnObjRef& area, const TBrnObjRef& character) = 0;

    // ---- texts and the dialog
    virtual void StartText(const TBrnObjRef& text, TTextSpeaker* speaker, TextAlignmentEnum alignment,
                           const TBrnObjRef& font, const wxPoint& position) = 0;
    virtual void StartObjectText(const TBrnObjRef& text, const TBrnObjRef& owner, TextAlignmentEnum alignment,
                                 const TBrnObjRef& font, const wxPoint& position, bool flag) = 0;
    virtual void ReattachSceneObjectTexts() = 0;
    virtual bool IsNoTextDisplayed() const = 0;
    virtual bool IsTalking(const TBrnObjRef& character) const = 0;
    virtual void StartDialog(const TBrnObjRef& dialog) = 0;
    virtual void EndDialog() = 0;

    // ---- interfaces and the object under the cursor
    virtual const std::vector<TRuntimeInterface*>& GetAllInterfaces() const = 0;
    virtual const std::vector<TRuntimeInterface*>& GetShownInterfaces() const = 0;
    // The current character's interfaces are shown.
    virtual void SetInterfaces() = 0;
    virtual void AdjustInterfacesOnScreen(bool dragging, TRuntimeInterface* moved) = 0;
    // The object under the cursor is detected anew at the last mouse position.
    virtual void UpdateCurrentObject() = 0;
};

// The running game's parts; null outside a running game.
TGameParts* GameParts();
