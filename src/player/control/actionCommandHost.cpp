// The commands' default host: the running game control, its scene control,
// running scene, runtime characters, object manager and cursor.
#include "base/wxlog.h"
#include "data/schema/character.h"
#include "data/schema/polygons.h"
#include "data/schema/scene.h"
#include "fonts/cfont.h"
#include "player/action/actionCommands.h"
#include "player/action/actionGame.h"
#include "player/animation/animationGame.h"
#include "player/character/characterGame.h"
#include "player/components/components.h"
#include "player/cursorControl.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"
#include "player/object/objectManager.h"
#include "player/scene/sceneLook.h"

namespace {

// Forwards what the commands ask to the running game control, which gc() fetches anew on every
// call. With no game control, a request to it does nothing and a query returns a neutral value
// such as an empty link, 0 or false. Character links are turned into runtime characters first, by
// runtimeCharacterOf, or by playedOf where a TGCharacter is needed. The item calls go to the
// object manager and the animation calls to TGAnimation without asking game control.
TCommandHost defaultCommandHost;
// Never null: it starts at the default host and SetCommandHost turns null back into that host, so
// CommandHost can dereference it unchecked.
TCommandHost* commandHost = &defaultCommandHost;

TGameControl* gc() { return g_pGameControl; }

// An empty or unknown link does not give null here: GetCharacterPointer falls back to the current
// character. Null means that there is no game control, or no match and no current character
// either.
TRuntimeCharacter* runtimeCharacterOf(const TBrnObjRef& link) {
    return gc() ? gc()->GetCharacterPointer(link) : nullptr;
}
// A dynamic_cast of null yields null, so one test by the caller covers both a missing character
// and a runtime character that is no TGCharacter.
TGCharacter* playedOf(const TBrnObjRef& link) { return dynamic_cast<TGCharacter*>(runtimeCharacterOf(link)); }
// Null without a game, without a running scene, or when the scene is not a TSceneLook; callers
// need only the one test.
TSceneLook* lookOf() { return gc() ? dynamic_cast<TSceneLook*>(gc()->GetScene()) : nullptr; }

}  // namespace

TCommandHost& CommandHost() { return *commandHost; }
// The host is not owned: only its address is kept, so it must outlive its use here. Null brings
// the default host back.
void SetCommandHost(TCommandHost* host) { commandHost = host ? host : &defaultCommandHost; }

void TCommandHost::ChangeScene(const TBrnObjRef& character, const TBrnObjRef& object, bool fade, int direction) {
    if (gc())
        gc()->GetSceneControl().ChangeScene(character, object, fade, direction);
}
void TCommandHost::ShowScene(const TBrnObjRef& scene, bool fade) {
    if (gc())
        gc()->GetSceneControl().ShowScene(scene, fade, false);
}
bool TCommandHost::FadingToNewScene() { return gc() && gc()->GetSceneControl().FadingToNewScene(); }

// Unlike the other queries, this one answers true without a game: where nothing runs, no text is
// displayed, and a caller waiting for the text to end is not held up.
bool TCommandHost::IsNoTextDisplayed() { return !gc() || gc()->IsNoTextDisplayed(); }
void TCommandHost::StartDialog(const TBrnObjRef& dialog) {
    if (gc())
        gc()->StartDialog(dialog);
}
void TCommandHost::EndDialog() {
    if (gc())
        gc()->EndDialog();
}
void TCommandHost::QuitGame() {
    if (gc())
        gc()->QuitGame();
}
void TCommandHost::StartText(const TBrnObjRef& text, const TBrnObjRef& speaker, int alignment, const TBrnObjRef& font,
                             const wxPoint& position, bool background) {
    if (!gc())
        return;
    // The empty speaker is sorted out before the lookup, because runtimeCharacterOf would answer
    // it with the current character and give a text without a speaker to that one.
    TRuntimeCharacter* c = speaker.IsEmpty() ? nullptr : runtimeCharacterOf(speaker);
    TTextSpeaker* s = c ? c->GetSpeaker() : nullptr;
    const auto a = static_cast<TextAlignmentEnum>(alignment);
    if (background)
        gc()->StartBackgroundText(text, s, a, font, position);
    else
        gc()->StartText(text, s, a, font, position);
}
bool TCommandHost::IsTextActive(const TBrnObjRef& text) { return gc() && gc()->IsTextActive(text); }
void TCommandHost::SkipCurrentText() {
    if (gc())
        gc()->SkipCurrentText(false);
}
void TCommandHost::StartObjectText(const TBrnObjRef& text, const TBrnObjRef& object, int alignment,
                                   const TBrnObjRef& font, const wxPoint& position) {
    if (gc())
        gc()->StartObjectText(text, object, static_cast<TextAlignmentEnum>(alignment), font, position, false);
}
void TCommandHost::ClearObjectText(const TBrnObjRef& object) {
    if (gc())
        gc()->ClearObjectText(object);
}
bool TCommandHost::IsVideoPlaying() { return gc() && gc()->IsVideoPlaying(); }
void TCommandHost::PlayAVI(const wxFileName& file, bool flag, int soundMode) {
    if (gc())
        gc()->PlayAVI(file, flag, soundMode);
}
void TCommandHost::StartTween(const TBrnObjTween& tween) {
    if (gc())
        gc()->StartTween(tween);
}

// Returns the object of the character that was found, which for an unknown link is the current
// character and so may differ from the link passed in.
TBrnObjRef TCommandHost::Character(const TBrnObjRef& link) {
    TRuntimeCharacter* c = runtimeCharacterOf(link);
    return c ? c->object : TBrnObjRef();
}
void TCommandHost::AllCharacters(TBList& out) {
    // Cleared before the game is asked, so without a game the caller gets an empty list and not
    // its old contents.
    out.clear();
    if (gc())
        for (TRuntimeCharacter* c : gc()->GetCharacters())
            out.push_back(c->object, false);
}
void TCommandHost::CharacterInterfaces(const TBrnObjRef& character, TBList& out) {
    out.clear();
    if (TRuntimeCharacter* c = runtimeCharacterOf(character))
        c->GetInterfaces(out);
}
bool TCommandHost::IsWalking(const TBrnObjRef& character) {
    TGCharacter* c = playedOf(character);
    return c && c->IsWalking();
}
// 0 is also the answer when no character is found, so it does not prove that one exists.
int TCommandHost::CharacterStateOf(const TBrnObjRef& character) {
    TRuntimeCharacter* c = runtimeCharacterOf(character);
    return c ? c->GetState() : 0;
}
void TCommandHost::StopWalking(const TBrnObjRef& character) {
    if (TRuntimeCharacter* c = runtimeCharacterOf(character))
        c->StopWalking(true);
}
void TCommandHost::GiveAllItemsTo(const TBrnObjRef& giver, const TBrnObjRef& receiver) {
    // The giver must be a TGCharacter, while any runtime character can receive. The receiver's
    // resolved object is passed on, not the link of the command.
    TGCharacter* from = playedOf(giver);
    TRuntimeCharacter* to = runtimeCharacterOf(receiver);
    if (from && to)
        from->GiveAllItemsTo(to->object);
}
void TCommandHost::SetWaySystem(const TBrnObjRef& character, const TBrnObjRef& waySystem) {
    if (TGCharacter* c = playedOf(character))
        c->SetWaySystem(waySystem, true);
}

// A character put at a point of a scene: on its own scene only its position
// and direction change; onto another scene it is assigned there, and the
// running scene takes it in or lets it go.
void TCommandHost::SetCharacterAtPoint(const TBrnObjRef& character, const TBrnObjRef& scene, const wxPoint& point,
                                       int direction) {
    TRuntimeCharacter* c = runtimeCharacterOf(character);
    if (!c)
        return;
    TBrnObjRef object = c->object;
    // Read before the character is moved, since it later tells whether the running scene is the
    // one being left.
    const TBrnObjRef own = object.GetLink(TTCharacter::CharacterScene);
    // An empty scene means that the character stays where it is. This path returns early, so
    // neither the characters of the running scene nor the event info are refreshed.
    if (scene.IsEmpty() || apc::Same(scene, own)) {
        object.SetValue(TTCharacter::CharacterPosition, point, eSendChanged);
        // A direction of -1 keeps the present one.
        if (direction != -1)
            object.SetValue(TTCharacter::CharacterDirection, direction, eSendChanged);
        return;
    }
    TRunningScene* running = gc() ? gc()->GetScene() : nullptr;
    // True when the running scene is either the target or the scene being left. With A running, a
    // move from A to B or from B to A counts; a move from B to C does not and leaves the running
    // scene alone.
    const bool touchesRunning =
        running && (apc::Same(running->GetObject(), scene) || apc::Same(running->GetObject(), own));
    if (running && apc::Same(running->GetObject(), scene)) {
        running->InitialiseCharacter(object, point, direction);
    } else {
        // The target is not on screen, so the character is only assigned to it. (-1, -1) and (0,
        // 0) count as no point given, and the scene's first stored object then supplies one.
        wxPoint p = point;
        if (p == wxPoint(-1, -1) || p == wxPoint(0, 0)) {
            TBList objects;
            scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
            if (!objects.empty()) {
                const wxPoint first = TBrnObjRef(objects.front()).GetPoint(TTObject::ObjectPosition);
                // Used only when both coordinates are positive: a first object at (120, 340) moves
                // p there, one at (0, 340) leaves p as it was passed in.
                if (first.x > 0 && first.y > 0)
                    p = first;
            }
        }
        c->AssignToScene(scene, p, direction);
    }
    // Comes after the move, so that the scene rebuilds its characters from the new assignment. The
    // flag implies that running is not null.
    if (touchesRunning)
        running->SetCharacters();
    Runtime().objects->ResetEventInfo();
}
void TCommandHost::SetCharacterAtObject(const TBrnObjRef& character, const TBrnObjRef& object, int direction) {
    if (object.IsEmpty())
        return;
    TRuntimeCharacter* c = runtimeCharacterOf(character);
    if (!c)
        return;
    // The parent of the object is taken as the scene to go to.
    const TBrnObjRef scene = object.GetParent();
    // Within the same scene the bare object position is used, on a change of scene the position
    // plus offset. An object at (100, 50) with offset (10, 20) gives (100, 50) in the first case
    // and (110, 70) in the second.
    if (apc::Same(scene, c->object.GetLink(TTCharacter::CharacterScene)))
        SetCharacterAtPoint(c->object, scene, object.GetPoint(TTObject::ObjectPosition), direction);
    else
        SetCharacterAtPoint(c->object, scene, apc::PlacedAt(object), direction);
}
bool TCommandHost::IsMenuScene() {
    TRunningScene* s = gc() ? gc()->GetScene() : nullptr;
    return s && s->IsMenu();
}
wxSize TCommandHost::WindowSize() {
    // The view size of the scene scroll takes precedence; the game size serves while there is no
    // scene scroll, and 0 by 0 without a game.
    RSceneScroll* s = gc() ? gc()->GetSceneScroll() : nullptr;
    if (s)
        return wxSize(s->viewSize.width, s->viewSize.height);
    return gc() ? gc()->GetGameSize() : wxSize(0, 0);
}
void TCommandHost::ScrollSavegames(bool back) {
    if (TSceneLook* s = lookOf())
        s->ScrollSavegames(back);
}
void TCommandHost::ShowSnoopAnimations(bool show, int ms) {
    if (TSceneLook* s = lookOf())
        s->ShowSnoopAnimations(show, ms);
}
void TCommandHost::UpdateSnoopAnimAlpha(int ms) {
    // Asks the running scene directly, so a scene that is no TSceneLook is updated too, unlike in
    // the calls around it.
    if (TRunningScene* s = gc() ? gc()->GetScene() : nullptr)
        s->UpdateSnoopAnimAlpha(ms);
}
void TCommandHost::SetLightmapFadeTime(int ms) {
    if (TSceneLook* s = lookOf())
        s->SetLightmapFadeTime(ms);
}

void TCommandHost::ShownInterfaces(TBList& out) {
    out.clear();
    if (gc())
        for (TRuntimeInterface* i : gc()->GetShownInterfaces())
            out.push_back(i->object, false);
}
void TCommandHost::SetActiveSprite(const TBrnObjRef& button, bool active) {
    // The parent of the button is taken as its interface. GetInterface has no fallback, so a
    // button whose parent is not among the game's interfaces is ignored.
    if (TRuntimeInterface* i = gc() ? gc()->GetInterface(button.GetParent()) : nullptr)
        i->SetButtonActiveSprite(button, active);
}
void TCommandHost::SetCursor(const TBrnObjRef& cursor) {
    if (TCursorControl* c = gc() ? gc()->GetCursorControl() : nullptr)
        c->SetCursor(cursor);
}

TBrnObjRef TCommandHost::CurrentObject() { return ObjectManager().GetCurrentObject(); }
void TCommandHost::RemoveHeldItem() { ObjectManager().RemoveItem(false); }
void TCommandHost::RemoveItem(const TBrnObjRef& item) { ObjectManager().RemoveItem(item); }
void TCommandHost::SetItem(const TBrnObjRef& item, bool picked) { ObjectManager().SetItem(item, picked); }
void TCommandHost::SaveCurrentObject() { ObjectManager().SaveCurrentObject(); }
void TCommandHost::ExecuteSavedObject() { ObjectManager().ExecuteSavedObject(); }

void TCommandHost::PreloadAnimation(const TBrnObjRef& animation) { TGAnimation::PreloadAnimation(animation); }
void TCommandHost::UnloadAnimation(const TBrnObjRef& animation) { TGAnimation::UnloadAnimation(animation); }

// ---- helpers of the command sources

namespace apc {

// The mark is kept in the data of the action itself, so a command needs no state of its own to
// know on a later call that it has begun.
bool Started(const TGAction& action) { return action.GetBool(TSAction::ActionActionPartStarted); }
void SetStarted(TGAction& action, bool started) {
    action.SetValue(TSAction::ActionActionPartStarted, started, eSendChanged);
}
int AngleTo(const wxPoint& from, const wxPoint& to) {
    // Passes the vector from the first point to the second: from (10, 10) to (40, 50) it is (30,
    // 40). Swapping the arguments turns the direction round.
    return GetAngle(static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y));
}
wxPoint PlacedAt(const TBrnObjRef& object) {
    const wxPoint p = object.GetPoint(TTObject::ObjectPosition);
    const wxPoint o = object.GetPoint(TTObject::ObjectOffset);
    return wxPoint(p.x + o.x, p.y + o.y);
}

}  // namespace apc

void InstallActionCommands() {
    InstallActionCommands0();
    InstallActionCommands59();
    InstallActionCommandsState();
}
