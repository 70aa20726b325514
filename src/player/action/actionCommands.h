// The built-in action-part commands that change game state or test it: the
// cases the interpreter dispatches to, grouped by number range, and what
// they need of game control, scenes, characters and the object manager.
#pragma once

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "data/brnobjref.h"

#include <cstdint>

class TGAction;
struct TActionRun;
struct TBrnObjTween;
enum class eActionOutcome;

// What the commands need of the running game. The defaults reach game
// control, its scene control, the running scene, the runtime characters,
// the object manager and the cursor; tests install a recording fake. The
// game database, the sound manager, the current character and scene come
// from the interpreter's host (ActionHost).
class TCommandHost {
public:
    virtual ~TCommandHost() = default;
    // ---- scene control
    virtual void ChangeScene(const TBrnObjRef& character, const TBrnObjRef& object, bool fade, int direction);
    virtual void ShowScene(const TBrnObjRef& scene, bool fade);
    virtual bool FadingToNewScene();
    // ---- texts, dialogs, movies, tweens
    virtual bool IsNoTextDisplayed();
    virtual void StartDialog(const TBrnObjRef& dialog);
    virtual void EndDialog();
    virtual void QuitGame();
    // speaker: a character object, or empty for no speaker.
    virtual void StartText(const TBrnObjRef& text, const TBrnObjRef& speaker, int alignment, const TBrnObjRef& font,
                           const wxPoint& position, bool background);
    virtual bool IsTextActive(const TBrnObjRef& text);
    virtual void SkipCurrentText();
    virtual void StartObjectText(const TBrnObjRef& text, const TBrnObjRef& object, int alignment,
                                 const TBrnObjRef& font, const wxPoint& position);
    virtual void ClearObjectText(const TBrnObjRef& object);
    virtual bool IsVideoPlaying();
    virtual void PlayAVI(const wxFileName& file, bool flag, int soundMode);
    virtual void StartTween(const TBrnObjTween& tween);
    // ---- characters
    // The runtime character's object: the current character when the link
    // is empty or names none.
    virtual TBrnObjRef Character(const TBrnObjRef& link);
    virtual void AllCharacters(TBList& out);
    virtual void CharacterInterfaces(const TBrnObjRef& character, TBList& out);
    virtual bool IsWalking(const TBrnObjRef& character);
    // The runtime state (TCharacterStateEnum).
    virtual int CharacterStateOf(const TBrnObjRef& character);
    virtual void StopWalking(const TBrnObjRef& character);
    virtual void GiveAllItemsTo(const TBrnObjRef& giver, const TBrnObjRef& receiver);
    virtual void SetWaySystem(const TBrnObjRef& character, const TBrnObjRef& waySystem);
    // ---- the running scene
    virtual void SetCharacterAtObject(const TBrnObjRef& character, const TBrnObjRef& object, int direction);
    virtual void SetCharacterAtPoint(const TBrnObjRef& character, const TBrnObjRef& scene, const wxPoint& point,
                                     int direction);
    virtual bool IsMenuScene();
    // The window onto the running scene.
    virtual wxSize WindowSize();
    virtual void ScrollSavegames(bool back);
    virtual void ShowSnoopAnimations(bool show, int ms);
    virtual void UpdateSnoopAnimAlpha(int ms);
    virtual void SetLightmapFadeTime(int ms);
    // ---- interfaces and the cursor
    virtual void ShownInterfaces(TBList& out);
    virtual void SetActiveSprite(const TBrnObjRef& button, bool active);
    virtual void SetCursor(const TBrnObjRef& cursor);
    // ---- the object manager
    virtual TBrnObjRef CurrentObject();
    virtual void RemoveHeldItem();
    virtual void RemoveItem(const TBrnObjRef& item);
    virtual void SetItem(const TBrnObjRef& item, bool picked);
    virtual void SaveCurrentObject();
    virtual void ExecuteSavedObject();
    // ---- animations
    virtual void PreloadAnimation(const TBrnObjRef& animation);
    virtual void UnloadAnimation(const TBrnObjRef& animation);
};
TCommandHost& CommandHost();
// Null restores the default. The caller keeps ownership.
void SetCommandHost(TCommandHost* host);

// Fill the interpreter's dispatch table: commands 0 to 58, 59 to 89, and the
// state changes and conditions of 90 to 174.
void InstallActionCommands0();
void InstallActionCommands59();
void InstallActionCommandsState();
void InstallActionCommands();

// Helpers the command sources share.
namespace apc {
// Two handles name the same object; every empty handle counts as the same
// (an unset link and a null handle are both "none").
inline bool Same(const TBrnObjRef& a, const TBrnObjRef& b) {
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    return a == b;
}
bool Started(const TGAction& action);
void SetStarted(TGAction& action, bool started);
// Whole degrees 0 to 359 of the vector from one point to another.
int AngleTo(const wxPoint& from, const wxPoint& to);
// An object's position plus its offset.
wxPoint PlacedAt(const TBrnObjRef& object);
// The walk of CharacterGoto and its kin: to the target, waiting with wait.
eActionOutcome GotoPoint(TGAction& action, TActionRun& run, const TBrnObjRef& characterLink, const wxPoint& target,
                         bool wait);
// ShowText and ShowTextXy: a text shown in the background starts and the
// action goes on; any other starts once and the action waits while it
// shows. A skip run starts none and clears one started before. start(part,
// background) shows the part's text.
eActionOutcome RunTextPart(TGAction& action, TActionRun& run, const TBrnObjRef& part, const TBrnObjRef& text,
                           bool background, void (*start)(const TBrnObjRef& part, bool background));
// SetValue's arithmetic: false when the operation changes nothing.
bool ValueOperation(int operation, int32_t current, int32_t operand, int32_t& result);
// SetVolume's new volume of one kind; false for a kind outside 0..4.
bool VolumeAfter(int kind, int operation, int amount, int sound, int music, int speech, int movie, int global,
                 int& volume);
}  // namespace apc
