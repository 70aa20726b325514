// Saving the running game into a savegame or bookmark slot and restoring it:
// the run-time state of the engine objects goes into the game database (and
// comes back out of it), the script handlers and object tweens travel as one
// text in the game object, the Lua globals as script-variable objects.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/tempfile.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/objectpath.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/xmlWriter.h"
#include "player/components/components.h"
#include "player/control/gameControl.h"
#include "player/control/fieldIds.h"
#include "player/control/gameControlLists.h"
#include "player/control/runtimeServices.h"
#include "player/savegameManaged.h"
#include "player/scripting/scriptingutils.h"
#include "player/texts/gameText.h"

namespace {

constexpr int kCharacterScene = 503;

// Characters that separate the sections, entries and values of the handler
// text: a name holding one would not read back.
bool separatorFree(const wxString& name) {
    for (wchar_t c : name)
        if (c == L';' || c == L':' || c == L',' || c == L'|')
            return false;
    return true;
}

bool keepName(const wxString& name) {
    if (separatorFree(name))
        return true;
    if (wxLog::loglevel >= wxLOG_Warning)
        wxLog::log(wxLOG_Warning, L"The script handler '%s' is not saved: its name holds one of ; : , |", name);
    return false;
}

void appendNames(wxString& text, const std::vector<std::string>& names) {
    bool first = true;
    for (const std::string& n : names) {
        const wxString name(n);
        if (!keepName(name))
            continue;
        if (!first)
            text += L",";
        text += name;
        first = false;
    }
}

// The one-name sections: a name that cannot be saved leaves the value empty.
wxString single(const wxString& name) { return keepName(name) ? name : wxString(); }

int easingIndex(EasingFunction ease) {
    for (size_t i = 0; i < EasingFunctionCount; ++i)
        if (EasingFunctions[i] == ease)
            return static_cast<int>(i);
    return 0;
}

std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// An optional minus, then digits; anything else ends the number.
long plainDecimal(const wxString& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == L'-') {
        negative = true;
        ++i;
    }
    long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        if (value < 100000000000L)
            value = value * 10 + (text[i] - L'0');
    return negative ? -value : value;
}

// atof in the C locale (the player never changes LC_NUMERIC).
double real(const wxString& text) { return std::atof(std::string(text.mb_str()).c_str()); }

// A message number as strtol reads it: a token without digits gives 0.
int messageNumber(const wxString& text) {
    const std::string s = text.mb_str();
    const long value = std::strtol(s.c_str(), nullptr, 10);
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

std::vector<wxString> tokens(const wxString& text, wchar_t separator) {
    std::vector<wxString> out;
    wxStringTokenizer t(text, separator);
    while (t.HasMoreTokens())
        out.push_back(t.GetNextToken());
    return out;
}

// A game file a savegame names: a plain file of the running game's folder.
bool plainFileName(const wxString& name) {
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c == L':' || c == 0)
            return false;
    return true;
}

const wxString& password() { return TContainerPasswords::GetSavegamePassword(); }

}  // namespace

// ---------------------------------------------------------------------------
// the handler text

void TGameControl::SaveEventHandlers() {
    wxString text = L"mainLoop:";
    appendNames(text, mainLoopHandlers);
    text += L";mouseEvent:";
    bool first = true;
    for (const TMouseEventHandler& h : mouseEventHandlers) {
        if (!keepName(h.name))
            continue;
        if (!first)
            text += L",";
        first = false;
        text += h.name;
        for (int m : h.messages)
            text += wxString::Format(L"|%d", m);
    }
    text += L";keyEvent:";
    first = true;
    for (const TKeyboardEventHandler& h : keyboardEventHandlers) {
        if (!keepName(h.name))
            continue;
        if (!first)
            text += L",";
        first = false;
        text += h.name;
    }
    text += L";engineEvent:";
    appendNames(text, engineEventHandlers);
    text += L";actionArea:";
    appendNames(text, actionAreaHandlers);
    text += L";animationStarted:" + single(animStartedHandler);
    text += L";animationStopped:" + single(animStoppedHandler);
    text += L";textStarted:" + single(TGText::GetEventHandlerTextStarted());
    text += L";textStopped:" + single(TGText::GetEventHandlerTextStopped());
    text += L";objtweens:";
    std::string tweens;
    for (const TObjTweenEntry& e : m_lists->objectTweens.items) {
        const TBrnObjTween& t = e.tween;
        if (e.dead || t.x.loop)
            continue;
        const TId id = t.object.GetId();
        tweens += "(" + std::to_string(id.table) + "," + std::to_string(id.nr) + ")#" + std::to_string(t.field) +
                  "#" + number(t.x.from) + "#" + number(t.x.to) + "#" + number(t.x.duration) + "#" +
                  std::to_string(easingIndex(t.x.ease)) + "#" + number(t.x.elapsed) + "#" + number(t.y.from) + "#" +
                  number(t.y.to) + "|";
    }
    text += wxString(tweens);
    GetGameObject().SetValue(TTGame::GameRegisteredEventHandlers, text, eSendNever);
}

void TGameControl::LoadEventHandlers() {
    const wxString text = GetGameObject().GetStr(TTGame::GameRegisteredEventHandlers);
    for (const wxString& section : tokens(text, L';')) {
        const std::vector<wxString> parts = tokens(section, L':');
        if (parts.size() != 2)
            continue;
        const wxString& key = parts[0];
        const wxString& value = parts[1];
        auto names = [&](std::vector<std::string>& list) {
            list.clear();
            for (const wxString& n : tokens(value, L','))
                list.push_back(std::string(n.mb_str()));
        };
        if (key == L"mainLoop") {
            names(mainLoopHandlers);
        } else if (key == L"engineEvent") {
            names(engineEventHandlers);
        } else if (key == L"actionArea") {
            names(actionAreaHandlers);
        } else if (key == L"keyEvent") {
            keyboardEventHandlers.clear();
            for (const wxString& n : tokens(value, L','))
                keyboardEventHandlers.emplace_back(n);
        } else if (key == L"mouseEvent") {
            mouseEventHandlers.clear();
            for (const wxString& entry : tokens(value, L',')) {
                const std::vector<wxString> fields = tokens(entry, L'|');
                if (fields.size() < 2)
                    continue;
                std::vector<int> messages;
                for (size_t i = 1; i < fields.size(); ++i)
                    messages.push_back(messageNumber(fields[i]));
                mouseEventHandlers.emplace_back(fields[0], messages);
                mouseEventHandlers.back().utf8 = fields[0].mb_str();
            }
        } else if (key == L"animationStarted") {
            animStartedHandler = value;
        } else if (key == L"animationStopped") {
            animStoppedHandler = value;
        } else if (key == L"textStarted") {
            TGText::RegisterEventHandlerTextStarted(value);
        } else if (key == L"textStopped") {
            TGText::RegisterEventHandlerTextStopped(value);
        } else if (key == L"objtweens") {
            m_lists->objectTweens.Remove([](const TObjTweenEntry&) { return true; });
            m_lists->objectTweenIndex.Reset(0);
            for (const wxString& entry : tokens(value, L'|')) {
                const std::vector<wxString> f = tokens(entry, L'#');
                if (f.size() < 9)
                    continue;
                const double values[] = {real(f[2]), real(f[3]), real(f[4]), real(f[6]), real(f[7]), real(f[8])};
                bool finite = true;
                for (double v : values)
                    finite = finite && std::isfinite(v);
                if (!finite) {
                    if (wxLog::loglevel >= wxLOG_Warning)
                        wxLog::log(wxLOG_Warning, L"An object tween of the savegame holds no number: %s", entry);
                    continue;
                }
                TBrnObjRef object;
                FindObjectByNameOrId(f[0], object, true);
                const long easing = plainDecimal(f[5]);
                // An index outside the table eases linearly.
                const EasingFunction ease =
                    easing >= 0 && easing < static_cast<long>(EasingFunctionCount) ? EasingFunctions[easing]
                                                                                   : Easing::LinearIn;
                Tween x(values[0], values[1], values[2], ease, false, false);
                Tween y(values[4], values[5], values[2], ease, false, false);
                x.elapsed = y.elapsed = values[3];
                StartTween(TBrnObjTween(x, y, object, static_cast<int>(plainDecimal(f[1]))));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// collecting and restoring the run-time state

void TGameControl::Save() {
    if (!m_game)
        return;
    TBrnObjRef game = GetGameObject();
    const TBrnObjRef character = m_currentCharacter ? m_currentCharacter->object : TBrnObjRef();
    game.SetValue(TTGame::GameSaveGameName, TMSavegame::MakeSaveGameName(character.GetLink(kCharacterScene)),
                  eSendChanged);
    TBrnObjRef scene;
    wxPoint scroll(0, 0);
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

void TGameControl::Load() {
    if (!m_game)
        return;
    TBrnObjRef game = GetGameObject();
    m_scrollSpeed = ScrollSpeedFromField(game.GetInt(TTGame::GameScrollSpeed));
    // Read before the texts are cleared: clearing a running text unlinks
    // the game's current text.
    const TBrnObjRef scene = game.GetLink(TTGame::GameCurrentScene);
    const TBrnObjRef currentText = game.GetLink(TTGame::GameCurrentText);
    ClearTexts();
    if (TRuntimeCharacter* c = FindCharacter(game.GetLink(TTGame::GameCurrentCharacter)))
        m_currentCharacter = c;
    Runtime().dialog->SetDialog(game.GetLink(TTGame::GameDialog));
    {
        TBList active;
        m_game->GetList(24, active, false);
        for (TBrennacObject* raw : active) {
            const TBrnObjRef text(raw);
            const TBrnObjRef saved = text.GetLink(TSText::TextSavedObject);
            if (saved.IsEmpty())
                continue;
            THText* t = new THText(text, saved);
            t->Load();
            // A text a character says names the character as its owner:
            // only texts of other objects go back to their objects.
            const TBrnObjRef owner = text.GetLink(TSText::TextOwner);
            if (!currentText.IsEmpty() && text == currentText && !m_currentText) {
                m_currentText = t;
            } else if (owner.IsEmpty() || owner.GetId().table == eCharacters) {
                m_backgroundTexts.push_back(t);
            } else {
                m_objectTexts.push_back(t);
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
    LoadEventHandlers();
    LoadGlobalScriptVariables(*m_game);
    // The applied variables go, as after a save: a later save collects the
    // running game's globals alone.
    m_game->ResetActiveData(eScriptVariables);
    m_clearingAnimations = false;
    m_sceneControl.SetNextStartScrollPos(game.GetPoint(TTGame::GameScrollPosition));
    m_sceneControl.ShowScene(scene, true, true);
    if (RSceneScroll* s = GetSceneScroll())
        s->scrollOnEdges = game.GetLink(TTGame::GameScrollTo).IsEmpty()
                               ? m_sceneControl.GetSceneObject().GetBool(kSceneScrollOnEdges)
                               : false;
    TRuntimeCharacter* scrollCharacter = FindCharacter(game.GetLink(TTGame::GameScrollCharacter));
    m_scrollCharacter = scrollCharacter ? scrollCharacter : m_currentCharacter;
    const TBrnObjRef language = game.GetLink(TTGame::GameStandardLanguage);
    game.SetLink(TTGame::GameStandardLanguage, TBrnObjRef(), false);
    game.SetLink(TTGame::GameStandardLanguage, language, true);
    if (m_lastMousePos != wxPoint(-1, -1))
        HandleMouseMove(m_lastMousePos);
}

// ---------------------------------------------------------------------------
// requests

bool TGameControl::SaveGame(TMSavegame* slot) {
    if (!slot || !m_game)
        return false;
    Save();
    TXMLStringWriter writer;
    const bool serialised = m_game->SaveSaveGame(writer);
    const bool ok = serialised && slot->SaveGame(writer);
    if (!serialised && wxLog::loglevel >= wxLOG_Error)
        wxLog::log(wxLOG_Error, L"The game state could not be serialised; %s is left as it was.",
                   slot->GetFileName().GetFullPath());
    TTempFile::DeleteTempFiles();
    m_game->ResetActiveData(eScriptVariables);
    GetGameObject().SetLink(TTGame::GameCurrentScene, m_sceneControl.GetSceneObject(), false);
    return ok;
}

bool TGameControl::LoadGame(TMSavegame* slot) {
    if (!slot || !m_game)
        return false;
    const wxFileName file = slot->GetFileName();
    if (wxLog::loglevel >= wxLOG_Info)
        wxLog::log(wxLOG_Info, L"Loading savegame %s", file.GetFullPath());
    const std::string eventArgument = file.GetFullPath().mb_str();
    const wxString current = GetGameObject().GetPath(TTGame::GameComposedFile).GetFullName();
    const wxString saved = slot->GetSavegameComposedFile();
    const bool otherGame = !saved.empty() && TComposedFileManager::IsGameCompiled() && saved != current;
    auto fail = [&](const wchar_t* why) {
        if (why && wxLog::loglevel >= wxLOG_Error)
            wxLog::log(wxLOG_Error, why, file.GetFullPath());
        HandleEngineEvent("LoadingSavegameFailed", eventArgument);
        return false;
    };
    if (!TComposedFileManager::SetSavegameFile(file, password()))
        return fail(L"The savegame %s cannot be opened.");
    wxFileName entry = file;
    entry.SetFullName(L"btp_savedata.xml#g#-01#00000#");
    if (otherGame) {
        // Another game is started only for a save whose state reads, and
        // only from a game file beside the running one.
        if (!plainFileName(saved))
            return fail(L"The savegame %s names a game outside the game's folder.");
        {
            TBrennacGame probe;
            if (!probe.LoadSaveGame(entry, password()))
                return fail(L"The savegame %s cannot be read.");
        }
        if (!ReplaceGame(wxFileName(saved), false))
            return fail(nullptr);
        // The new game's containers replaced the registration.
        if (!TComposedFileManager::SetSavegameFile(file, password()))
            return fail(L"The savegame %s cannot be opened.");
    }
    if (!m_game->LoadSaveGame(entry, password()))
        return fail(L"The savegame %s cannot be read.");
    Load();
    HandleEngineEvent("LoadingSavegameSuccess", eventArgument);
    return true;
}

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

bool TGameControl::SaveGame(int number) {
    if (number == -1) {
        TMSavegame* selected = GetScene() ? GetScene()->GetSelectedSavegame(true) : nullptr;
        return selected && SaveGame(selected);
    }
    TMSavegame slot(true, number, 0, 0, m_game);
    return SaveGame(&slot);
}

bool TGameControl::SavegameExists(int number) {
    if (number >= 0)
        return TMSavegame(true, number, 0, 0, m_game).Exists();
    TMSavegame* slot = nullptr;
    switch (number) {
    case -1:
        slot = GetScene() ? GetScene()->GetSelectedSavegame(false) : nullptr;
        break;
    case -2:
        slot = GetScene() ? GetScene()->GetSavegameAt(m_lastMousePos) : nullptr;
        break;
    case -3:
        return TMSavegame::SavegameExists();
    default:
        return false;
    }
    return slot && slot->Exists();
}

bool TGameControl::DeleteSavegame(int number) {
    if (number == -1) {
        TRunningScene* scene = GetScene();
        TMSavegame* selected = scene ? scene->GetSelectedSavegame(false) : nullptr;
        if (!selected || !selected->Delete())
            return false;
        scene->DeleteSelectedSavegame();
        return true;
    }
    return TMSavegame(true, number, 0, 0, m_game).Delete();
}
