// What running actions and animations ask of the running game: game
// control answers as the interpreter's default host.
#include "player/action/actionGame.h"

#include "data/schema/game.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"

// ---- the default host: the running game control

TBrennac* TActionHost::Game() {
    // The cast neither checks nor adjusts the pointer, so the result is right only as long as
    // GetGame returns the address of a TBrennac.
    return g_pGameControl ? reinterpret_cast<TBrennac*>(g_pGameControl->GetGame()) : nullptr;
}
TSoundInterface* TActionHost::Sound() { return g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr; }
// -1 stands both for no game and for an object without a running entity, the same value that
// TGameControl::GetObject gives.
int TActionHost::GetObject(const TBrnObjRef& object) { return g_pGameControl ? g_pGameControl->GetObject(object) : -1; }
void TActionHost::ClearText(const TBrnObjRef& text) {
    if (g_pGameControl)
        g_pGameControl->ClearText(text);
}
TBrnObjRef TActionHost::CurrentCharacter() {
    // The current character can be null while a game is running, so it gets a test of its own.
    TRuntimeCharacter* c = g_pGameControl ? g_pGameControl->GetCurrentCharacter() : nullptr;
    return c ? c->object : TBrnObjRef();
}
TBrnObjRef TActionHost::CurrentScene() {
    // Read from the field of the game object, not from scene control, so the answer is the stored
    // link even where the scene on screen is another one.
    return g_pGameControl ? g_pGameControl->GetGameObject().GetLink(TTGame::GameCurrentScene) : TBrnObjRef();
}
void TActionHost::SetAllCharactersOnDestination() {
    if (g_pGameControl)
        g_pGameControl->SetAllCharactersOnDestination();
}
void TActionHost::SetOnScrollDestination() {
    if (g_pGameControl)
        g_pGameControl->SetOnScrollDestination();
}
void TActionHost::ResetState() {
    if (g_pGameControl)
        g_pGameControl->ResetState();
}
void TActionHost::ChangeCharacter(const TBrnObjRef& character, bool fade, const TBrnObjRef& scene) {
    if (g_pGameControl)
        g_pGameControl->ChangeCharacter(character, fade, scene);
}
void TActionHost::SetNextStartScrollPos(const wxPoint& position) {
    // The position is handed to scene control, not applied to the present scroll here.
    if (g_pGameControl)
        g_pGameControl->GetSceneControl().SetNextStartScrollPos(position);
}

// ---- what the commands need of game control

bool TActionHost::LoadGame(int number) { return g_pGameControl && g_pGameControl->LoadGame(number); }
// False covers a missing game as well as a save that game control reports as failed; the caller
// cannot tell them apart.
bool TActionHost::SaveGame(int number) { return g_pGameControl && g_pGameControl->SaveGame(number); }
bool TActionHost::SavegameExists(int number) { return g_pGameControl && g_pGameControl->SavegameExists(number); }
bool TActionHost::DeleteSavegame(int number) { return g_pGameControl && g_pGameControl->DeleteSavegame(number); }
bool TActionHost::IsTalking(const TBrnObjRef& character) {
    return g_pGameControl && g_pGameControl->IsTalking(character);
}
bool TActionHost::IsBackgroundTextRunning() { return g_pGameControl && g_pGameControl->IsBackgroundTextRunning(); }
