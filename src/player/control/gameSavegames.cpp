// Saving the running game into a savegame or bookmark slot and restoring it:
// the run-time state of the engine objects goes into the game database (and
// comes back out of it), the script handlers and object tweens travel as one
// text in the game object, the Lua globals as script-variable objects.
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/tempfile.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/objectpath.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/projectload.h"
#include "files/tfile.h"
#include "files/xmlWriter.h"
#include "player/components/components.h"
#include "player/control/gameControl.h"
#include "player/control/gameControlLists.h"
#include "player/runtimeServices.h"
#include "player/savegame/savegameAuth.h"
#include "player/savegame/savegameManaged.h"
#include "player/savestate/savedHandlers.h"
#include "player/savestate/scriptingutils.h"
#include "player/texts/gameText.h"
#include "script/brnLua.h"
#include "script/scriptEvents.h"

namespace {

// A savegame stores an easing function as its position in EasingFunctions, and LoadEventHandlers
// indexes the same table to get it back. The order of that table is thus part of the save format:
// moving an entry changes the easing of tweens in existing saves.
int easingIndex(EasingFunction ease) {
    for (size_t i = 0; i < EasingFunctionCount; ++i)
        if (EasingFunctions[i] == ease)
            return static_cast<int>(i);
    // A function that is not in the table is saved as the first entry.
    return 0;
}

// A game file a savegame names: a plain file of the running game's folder.
bool plainFileName(const wxString& name) {
    // The dot names contain no separator, so the loop below would let them through although they
    // name folders.
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // Separators and the colon would lead to another folder or drive, and a zero character would
    // end the name early in C string calls. "part2.dat" passes; "sub/part2.dat" and "C:part2.dat"
    // do not.
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c == L':' || c == 0)
            return false;
    return true;
}

const wxString& password() { return TContainerPasswords::GetSavegamePassword(); }

// Whether the state entry of the savegame file is one this installation
// wrote: read as the load reads it (through the registered container), and
// checked against its codes.
bool writtenHere(const wxFileName& file, const wxFileName& entry) {
    // Uses a file object and content buffer of its own, so the check leaves the game data alone.
    // The savegame must already be registered through SetSavegameFile, since the entry is opened
    // by way of that container.
    TPkfFile pkf;
    pkf.SetSaveGame(true);
    TProjectContent content;
    return TComposedFileManager::Open(pkf, entry) && brnReadProjectContent(pkf, password(), content) &&
           TSavegameAuth::IsAuthentic(file, content.bytes(), content.size);
}

// A handler name from a savegame selects only a plain global name of a
// function the game's scripts defined: the savegame never brings the
// function itself, a name is looked up without metamethods, and neither a
// name the engine or a Lua library defined nor one of their functions (all
// of them C functions or recorded as protected) is ever called for it.
bool selectsFunction(const wxString& name) {
    const std::string utf8 = name.mb_str();
    // The name must look like a plain ASCII Lua identifier: "onClick2" passes, "2click" and
    // "ui.onClick" do not. Letters outside ASCII are refused too, as their UTF-8 bytes lie outside
    // the ranges tested.
    bool plain = !utf8.empty() && !(utf8[0] >= '0' && utf8[0] <= '9');
    for (char c : utf8)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            plain = false;
    // Both stay false when the name is not plain or there is no Lua state, so such a name is
    // reported below as naming no global function.
    bool function = false, library = false;
    if (plain && L) {
        // The raw lookup replaces the key with the value found, leaving the table and the value on
        // the stack. The pop of two restores the stack on both outcomes.
        lua_pushglobaltable(L);
        lua_pushlstring(L, utf8.data(), utf8.size());
        lua_rawget(L, -2);
        function = lua_isfunction(L, -1);
        library = function && (IsInternalGlobalVar(utf8) || lua_iscfunction(L, -1) || IsProtectedLuaValue(L, -1));
        lua_pop(L, 2);
    }
    if (library)
        BRN_LOG(wxLOG_Warning,
                L"The savegame's event handler '%s' is not restored: it names a function of the engine or a "
                L"Lua library.",
                name);
    else if (!function)
        BRN_LOG(wxLOG_Warning, L"The savegame's event handler '%s' is not restored: it names no global function.",
                name);
    return function && !library;
}

}  // namespace

// ---------------------------------------------------------------------------
// the handler text

void TGameControl::SaveEventHandlers() {
    // Gathers the registered names and running tweens into one structure and stores its text in
    // the game object. It has to run before the game is serialised, as Save does, or the savegame
    // would carry the previous text.
    TSavedHandlers h;
    auto names = [](const std::vector<std::string>& list) {
        std::vector<wxString> out;
        for (const std::string& n : list)
            out.emplace_back(n);
        return out;
    };
    h.mainLoop = names(mainLoopHandlers);
    // Making the list present even when it is empty matters: on loading, a present empty list
    // clears the registry, while an absent one leaves the running handlers as they are.
    h.mouseEvent.emplace();
    for (const TMouseEventHandler& m : mouseEventHandlers)
        h.mouseEvent->push_back(TSavedMouseHandler{m.name, m.messages});
    h.keyEvent.emplace();
    for (const TKeyboardEventHandler& k : keyboardEventHandlers)
        h.keyEvent->push_back(k.name);
    h.engineEvent = names(engineEventHandlers);
    h.actionArea = names(actionAreaHandlers);
    h.animationStarted = animStartedHandler;
    h.animationStopped = animStoppedHandler;
    h.textStarted = TGText::GetEventHandlerTextStarted();
    h.textStopped = TGText::GetEventHandlerTextStopped();
    h.objtweens.emplace();
    for (const TObjTweenEntry& e : m_lists->objectTweens.items) {
        const TBrnObjTween& t = e.tween;
        // Looping tweens are not kept.
        if (e.dead || t.x.loop)
            continue;
        // Only the end points are stored for y. Duration, easing and elapsed time are taken from
        // x, and LoadEventHandlers gives them to both axes again.
        h.objtweens->push_back(TSavedTween{wxString(IdStr(t.object.GetId())), t.field, t.x.from, t.x.to, t.x.duration,
                                           easingIndex(t.x.ease), t.x.elapsed, t.y.from, t.y.to});
    }
    GetGameObject().SetValue(TTGame::GameRegisteredEventHandlers, SavedHandlersText(h), eSendNever);
}

void TGameControl::LoadEventHandlers() {
    const TSavedHandlers h = ParseSavedHandlers(GetGameObject().GetStr(TTGame::GameRegisteredEventHandlers));
    // The registry is emptied before the names are checked, so the running handlers go even if
    // every saved name is refused.
    auto names = [](const std::vector<wxString>& list, std::vector<std::string>& registry) {
        registry.clear();
        for (const wxString& n : list)
            if (selectsFunction(n))
                registry.push_back(std::string(n.mb_str()));
    };
    if (h.mainLoop)
        names(*h.mainLoop, mainLoopHandlers);
    if (h.engineEvent)
        names(*h.engineEvent, engineEventHandlers);
    if (h.actionArea)
        names(*h.actionArea, actionAreaHandlers);
    // The same rule as for the lists above: the section replaces the registry when present and
    // leaves it untouched when absent.
    if (h.keyEvent) {
        keyboardEventHandlers.clear();
        for (const wxString& n : *h.keyEvent)
            if (selectsFunction(n))
                keyboardEventHandlers.emplace_back(n);
    }
    if (h.mouseEvent) {
        mouseEventHandlers.clear();
        for (const TSavedMouseHandler& m : *h.mouseEvent) {
            if (!selectsFunction(m.name))
                continue;
            mouseEventHandlers.emplace_back(m.name, m.messages);
            // The converted name is stored beside the wide one, so the restored entry carries both
            // forms.
            mouseEventHandlers.back().utf8 = m.name.mb_str();
        }
    }
    // The running animations call the names they were told, as when a
    // script registers them.
    if (h.animationStarted && selectsFunction(*h.animationStarted)) {
        // Unlike the lists, a single handler is not cleared first: if the saved name is absent or
        // refused, the one registered now stays.
        animStartedHandler = *h.animationStarted;
        Runtime().animations->RegisterEventHandlerAnim(true, animStartedHandler);
    }
    if (h.animationStopped && selectsFunction(*h.animationStopped)) {
        animStoppedHandler = *h.animationStopped;
        Runtime().animations->RegisterEventHandlerAnim(false, animStoppedHandler);
    }
    if (h.textStarted && selectsFunction(*h.textStarted))
        TGText::RegisterEventHandlerTextStarted(*h.textStarted);
    if (h.textStopped && selectsFunction(*h.textStopped))
        TGText::RegisterEventHandlerTextStopped(*h.textStopped);
    if (h.objtweens) {
        // The predicate accepts every entry, so all running tweens are dropped and the index is
        // reset before the saved ones start. Otherwise tweens from before the load would go on
        // beside them.
        m_lists->objectTweens.Remove([](const TObjTweenEntry&) { return true; });
        m_lists->objectTweenIndex.Reset(0);
        for (const TSavedTween& t : *h.objtweens) {
            TBrnObjRef object;
            FindObjectByNameOrId(t.object, object, true);
            const EasingFunction ease = EasingFunctions[t.easing];
            Tween x(t.xFrom, t.xTo, t.duration, ease, false, false);
            Tween y(t.yFrom, t.yTo, t.duration, ease, false, false);
            // Both axes resume where they stood: with a duration of 1000 and 400 elapsed, 600
            // remain to run. This must be set before StartTween receives the pair.
            x.elapsed = y.elapsed = t.elapsed;
            StartTween(TBrnObjTween(x, y, object, t.field));
        }
    }
}

// ---------------------------------------------------------------------------
// collecting and restoring the run-time state

void TGameControl::Save() {
    // Writes the run-time state into the game database only; no file is touched here. SaveGame
    // serialises the database afterwards, so whatever should survive must be written by the end of
    // this method.
    if (!m_game)
        return;
    TBrnObjRef game = GetGameObject();
    const TBrnObjRef character = m_currentCharacter ? m_currentCharacter->object : TBrnObjRef();
    game.SetValue(TTGame::GameSaveGameName,
                  TMSavegame::MakeSaveGameName(character.GetLink(TTCharacter::CharacterScene)), eSendChanged);
    TBrnObjRef scene;
    wxPoint scroll(0, 0);
    // The last playable scene is saved, not necessarily the one on screen, so a save made from
    // another scene returns the player to the game itself. SaveGame points the link back at the
    // visible scene afterwards.
    m_sceneControl.GetLastPlayableSceneParams(scene, scroll);
    game.SetLink(TTGame::GameCurrentScene, scene, false);
    game.SetValue(TTGame::GameScrollPosition, scroll, eSendNever);
    game.SetLink(TTGame::GameDialog, Runtime().dialog->GetDialog(), false);
    if (m_currentText)
        m_currentText->Save();
    for (THText* t : m_backgroundTexts)
        t->Save();
    for (THText* t : m_objectTexts)
        t->Save();
    Runtime().actions->SaveActions();
    Runtime().animations->SaveAnimations();
    for (TRuntimeCharacter* c : m_characters)
        c->Save();
    SaveEventHandlers();
    SaveGlobalScriptVariables(*m_game);
}

// Expects the savegame's data to be in m_game already, and rebuilds the running objects from it.
// Texts, actions, animations, characters and interfaces come first, then script handlers and
// globals, and the scene is shown last. The flag withFunctions is only handed on to the restoring
// of the script variables.
void TGameControl::Load(bool withFunctions) {
    if (!m_game)
        return;
    TBrnObjRef game = GetGameObject();
    m_scrollSpeed = ScrollSpeedFromField(game.GetInt(TTGame::GameScrollSpeed));
    // Read before the texts are cleared: clearing a running text unlinks
    // the game's current text.
    const TBrnObjRef scene = game.GetLink(TTGame::GameCurrentScene);
    const TBrnObjRef currentText = game.GetLink(TTGame::GameCurrentText);
    ClearTexts();
    // If the saved character is not found, the current one is kept.
    if (TRuntimeCharacter* c = FindCharacter(game.GetLink(TTGame::GameCurrentCharacter)))
        m_currentCharacter = c;
    Runtime().dialog->SetDialog(game.GetLink(TTGame::GameDialog));
    {
        TBList active;
        m_game->GetList(24, active, false);
        for (TBrennacObject* raw : active) {
            const TBrnObjRef text(raw);
            const TBrnObjRef saved = text.GetLink(TSText::TextSavedObject);
            // Only texts that have a saved object get a running counterpart.
            if (saved.IsEmpty())
                continue;
            THText* t = new THText(text, saved);
            t->Load();
            // A text a character says names the character as its owner:
            // only texts of other objects go back to their objects.
            const TBrnObjRef owner = text.GetLink(TSText::TextOwner);
            // The first text matching the saved link becomes the current one; the check for an
            // existing m_currentText keeps a second match from replacing it.
            if (!currentText.IsEmpty() && text == currentText && !m_currentText) {
                m_currentText = t;
            } else if (owner.IsEmpty() || owner.GetId().table == eCharacters) {
                m_backgroundTexts.push_back(t);
            } else {
                m_objectTexts.push_back(t);
                // A text whose owner has no entity stays in the object text list and is just not
                // attached to anything.
                const int entity = GetObject(owner);
                if (entity >= 0)
                    SetText(entity, t);
            }
        }
    }
    for (TRuntimeInterface* i : m_allInterfaces)
        i->RemoveAllItems();
    Runtime().actions->LoadActions();
    Runtime().animations->LoadAnimations();
    for (TRuntimeCharacter* c : m_characters)
        c->Load();
    for (TRuntimeInterface* i : m_allInterfaces)
        i->Load();
    Runtime().objects->SavedObjectChanged();
    SetInterfaces();
    // The handlers come before the globals, so names are checked against the functions the game's
    // scripts defined and not against values the savegame brings. Swapping the two lines would
    // lose that.
    LoadEventHandlers();
    LoadGlobalScriptVariables(*m_game, withFunctions);
    // The applied variables go, as after a save: a later save collects the
    // running game's globals alone.
    m_game->ResetActiveData(eScriptVariables);
    // Cleared before the scene is shown, although LoadGame(int) set it for the whole load. That
    // caller clears it again, which covers the paths that fail before reaching this point.
    m_clearingAnimations = false;
    // The position has to be set before ShowScene, which starts the scene it applies to.
    m_sceneControl.SetNextStartScrollPos(game.GetPoint(TTGame::GameScrollPosition));
    m_sceneControl.ShowScene(scene, true, true);
    if (RSceneScroll* s = GetSceneScroll())
        // "GameScrollTo" is a flag: while the view scrolls to a point the
        // edges keep still.
        s->scrollOnEdges = game.GetBool(TTGame::GameScrollTo)
                               ? false
                               : m_sceneControl.GetSceneObject().GetBool(TTScene::SceneScrollOnEdges);
    TRuntimeCharacter* scrollCharacter = FindCharacter(game.GetLink(TTGame::GameScrollCharacter));
    m_scrollCharacter = scrollCharacter ? scrollCharacter : m_currentCharacter;
    // The link is emptied first so that setting it again is a change even when the language is the
    // same as before. Only the second call passes true.
    const TBrnObjRef language = game.GetLink(TTGame::GameStandardLanguage);
    game.SetLink(TTGame::GameStandardLanguage, TBrnObjRef(), false);
    game.SetLink(TTGame::GameStandardLanguage, language, true);
    // The position (-1, -1) means there is no mouse position to replay. Otherwise the last move is
    // handled again, because the objects under the pointer may have changed with the scene.
    if (m_lastMousePos != wxPoint(-1, -1))
        HandleMouseMove(m_lastMousePos);
}

// ---------------------------------------------------------------------------
// requests

bool TGameControl::SaveGame(TMSavegame* slot) {
    if (!slot || !m_game)
        return false;
    // The state must be collected before the writer runs, since brnSaveSaveGame sees only the
    // database.
    Save();
    TXMLStringWriter writer;
    const bool serialised = brnSaveSaveGame(*m_game, writer);
    // The slot is written only after the whole state has been serialised, so a failure there
    // leaves an existing savegame untouched.
    const bool ok = serialised && slot->SaveGame(writer);
    if (!serialised)
        BRN_LOG(wxLOG_Error, L"The game state could not be serialised; %s is left as it was.",
                slot->GetFileName().GetFullPath());
    // The cleanup runs after success and failure alike: Save has already changed the database, and
    // the game goes on running with it.
    TTempFile::DeleteTempFiles();
    m_game->ResetActiveData(eScriptVariables);
    GetGameObject().SetLink(TTGame::GameCurrentScene, m_sceneControl.GetSceneObject(), false);
    return ok;
}

bool TGameControl::LoadGame(TMSavegame* slot) {
    if (!slot || !m_game)
        return false;
    // What is needed from the slot is copied out at the start. The slot may belong to the running
    // scene, and ReplaceGame may end that scene, so the slot is not used after its game file name
    // has been read.
    const wxFileName file = slot->GetFileName();
    BRN_LOG(wxLOG_Info, L"Loading savegame %s", file.GetFullPath());
    const std::string eventArgument = file.GetFullPath().mb_str();
    const wxString current = GetGameObject().GetPath(TTGame::GameComposedFile).GetFullName();
    const wxString saved = slot->GetSavegameComposedFile();
    // A save without a game name counts as one of the running game, and a game that is not
    // compiled never switches to another.
    const bool otherGame = !saved.empty() && TComposedFileManager::IsGameCompiled() && saved != current;
    // Each failure after this point goes through here, so scripts get the failure event whatever
    // the cause. A null reason sends the event without a log line.
    auto fail = [&](const wchar_t* why) {
        if (why)
            BRN_LOG(wxLOG_Error, why, file.GetFullPath());
        HandleEngineEvent(EngineEventName(eEngineEventLoadingSavegameFailed), eventArgument);
        return false;
    };
    if (wxFile::IsNoRegularFile(file.GetFullPath()))
        return fail(L"The savegame %s is no regular file: it is not opened.");
    if (!TComposedFileManager::SetSavegameFile(file, password()))
        return fail(L"The savegame %s cannot be opened.");
    wxFileName entry = file;
    // The entry keeps the savegame's path and replaces only the file name, which selects the state
    // inside the container.
    entry.SetFullName(L"btp_savedata.xml#g#-01#00000#");
    if (otherGame) {
        // Another game is started only for a save whose state reads, and
        // only from a game file beside the running one.
        if (!plainFileName(saved))
            return fail(L"The savegame %s names a game outside the game's folder.");
        {
            // The state is read into a throwaway game first, so an unreadable save leaves the
            // running game in place instead of ending it for nothing.
            TBrennacGame probe;
            if (!brnLoadSaveGame(probe, entry, password()))
                return fail(L"The savegame %s cannot be read.");
        }
        if (!ReplaceGame(wxFileName(saved), false))
            return fail(nullptr);
        // The new game's containers replaced the registration.
        if (!TComposedFileManager::SetSavegameFile(file, password()))
            return fail(L"The savegame %s cannot be opened.");
    }
    // A false result does not refuse the savegame; it only makes the load restore the script
    // variables without functions.
    const bool withFunctions = writtenHere(file, entry);
    if (!brnLoadSaveGame(*m_game, entry, password()))
        return fail(L"The savegame %s cannot be read.");
    Load(withFunctions);
    HandleEngineEvent(EngineEventName(eEngineEventLoadingSavegameSuccess), eventArgument);
    return true;
}

// The number -1 means the slot selected in the running scene; any other number is taken as a slot
// number. Both ways hold m_clearingAnimations set during the load and reset it afterwards, whether
// or not the load succeeded.
bool TGameControl::LoadGame(int number) {
    if (number == -1) {
        TMSavegame* selected = GetScene() ? GetScene()->GetSelectedSavegame(false) : nullptr;
        if (!selected)
            return false;
        m_clearingAnimations = true;
        const bool ok = LoadGame(selected);
        m_clearingAnimations = false;
        return ok;
    }
    TMSavegame slot(true, number, 0, 0, m_game);
    slot.CheckBrnPaths();
    m_clearingAnimations = true;
    const bool ok = LoadGame(&slot);
    m_clearingAnimations = false;
    return ok;
}

// The number -1 saves into the scene's selected slot and fails when there is no scene or
// selection. Other numbers address a slot directly.
bool TGameControl::SaveGame(int number) {
    if (number == -1) {
        TMSavegame* selected = GetScene() ? GetScene()->GetSelectedSavegame(true) : nullptr;
        return selected && SaveGame(selected);
    }
    TMSavegame slot(true, number, 0, 0, m_game);
    return SaveGame(&slot);
}

// Numbers from 0 up are slots. Of the negative ones, -1 asks for the selected slot, -2 for the
// slot under the last mouse position and -3 whether TMSavegame reports any savegame; the rest give
// false.
bool TGameControl::SavegameExists(int number) {
    if (number >= 0)
        return TMSavegame(true, number, 0, 0, m_game).Exists();
    TMSavegame* slot = nullptr;
    switch (number) {
    case -1: slot = GetScene() ? GetScene()->GetSelectedSavegame(false) : nullptr; break;
    case -2: slot = GetScene() ? GetScene()->GetSavegameAt(m_lastMousePos) : nullptr; break;
    case -3: return TMSavegame::SavegameExists();
    default: return false;
    }
    return slot && slot->Exists();
}

bool TGameControl::DeleteSavegame(int number) {
    if (number == -1) {
        TRunningScene* scene = GetScene();
        TMSavegame* selected = scene ? scene->GetSelectedSavegame(false) : nullptr;
        if (!selected || !selected->Delete())
            return false;
        // The scene drops its entry only once the deletion has succeeded. It cannot be null here,
        // because the selected slot came from it.
        scene->DeleteSelectedSavegame();
        return true;
    }
    return TMSavegame(true, number, 0, 0, m_game).Delete();
}
