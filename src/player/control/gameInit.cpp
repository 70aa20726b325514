// Turning the loaded data into the running game's start state.
#include <iterator>

#include "audio/soundInterface.h"
#include "base/clock.h"
#include "base/wxlog.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "data/typegroup.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "player/control/gameControl.h"
#include "player/control/keyActions.h"
#include "player/runtimeServices.h"

namespace {

// Command numbers that InitGameActions looks for to decide which actions may run while a dialog or
// text is active.
constexpr int kSkipCurrentText = 107;
constexpr int kShowHideSnoopAnimations = 153;

void logInfo(const wchar_t* format, long ms) { BRN_LOG(wxLOG_Info, format, ms); }

}  // namespace

// Brings up the start state in a fixed order: scene, action areas, characters, interfaces, then
// fonts, key actions, scripts and consoles. Returns false only when InitCharacters fails, and the
// later steps are then not run.
bool TGameControl::Init() {
    TBrnObjRef game = GetGameObject();
    const TBrnObjRef first = game.GetLink(TTGame::GameFirstScene);
    if (first.IsEmpty()) {
        // Without this line a hand-made game shows a black window and says nothing.
        TBList scenes;
        m_game->GetList(eScenes, scenes, false);
        // A game without scenes gets no warning. In both cases Init goes on with an empty scene.
        if (!scenes.empty())
            BRN_LOG(wxLOG_Warning,
                    L"The game names no first scene (GameFirstScene): no scene is shown until an action, "
                    L"a script or the option -sc changes to one.");
    }
    m_sceneControl.Set(first);
    game.SetLink(TTGame::GameCurrentScene, first, false);
    game.SetValue(TTGame::GameScrollCenterCharacter, true, eSendNever);
    game.SetValue(TTGame::GameScrollTo, false, eSendNever);
    game.SetValue(TTGame::GameScrollPosition, wxPoint(0, 0), eSendNever);
    game.SetValue(TTGame::GameScrollDirectionHorizontal, 0, eSendNever);
    game.SetValue(TTGame::GameScrollDirectionVertical, 0, eSendNever);
    m_activeSceneControl = &m_sceneControl;
    m_currentCharacter = nullptr;
    // The point (-1, -1) stands for a mouse position not known yet. InitCharacters compares with
    // it before it replays a mouse move.
    m_cursorPos = m_lastMousePos = wxPoint(-1, -1);
    // The areas first: a character placed inside one enters it.
    Runtime().factory->InitActionAreas(GetGame());
    TTimer timer;
    // The interface steps below work from the current character, so there is nothing to show
    // without one.
    if (!InitCharacters())
        return false;
    // Creates the runtime interfaces that SetInterfaces later picks from, so it has to come before
    // it.
    InitInterfaces();
    SetCharacterInterfaces();
    SetInterfaces();
    SetCharacterActiveCommand();
    logInfo(L"Interfaces loaded. Needed time: %ld ms", static_cast<long>(timer.GetTime()));
    // Restarted so that the second message covers fonts, game actions and scripts without the time
    // for characters and interfaces.
    timer.SetTime();
    InitFonts();
    InitGameActions();
    InitScripts();
    logInfo(L"Scripts loaded. Needed time: %ld ms", static_cast<long>(timer.GetTime()));
    timer.SetTime();
    Runtime().consoles->Init();
    return true;
}

// Creates a runtime character for each character in the data, puts it in its start scene and then
// picks the current one. Fails when there are no characters or when the game's first character is
// not among them.
bool TGameControl::InitCharacters() {
    TBList characters;
    m_game->GetList(eCharacters, characters, false);
    if (characters.empty()) {
        BRN_LOG(wxLOG_Error, L"There must be at least one character for a valid game.");
        return false;
    }
    for (TBrennacObject* c : characters) {
        const TBrnObjRef character(c);
        const TBrnObjRef start = character.GetLink(TTCharacter::CharacterStartObject);
        // A start object supplies the scene through its parent, along with position and direction.
        // Without one, all three are replaced below by the character's own start values.
        TBrnObjRef scene = start.GetParent();
        std::unique_ptr<TRuntimeCharacter> runtime = Runtime().factory->NewCharacter(character);
        wxPoint position = start.IsEmpty() ? wxPoint(0, 0) : start.GetPoint(TTObject::ObjectPosition);
        int direction = start.IsEmpty() ? -1 : start.GetInt(TTObject::ObjectDirection);
        if (start.IsEmpty()) {
            scene = character.GetLink(TTCharacter::CharacterStartScene);
            position = character.GetPoint(TTCharacter::CharacterStartPos);
            direction = -1;
        }
        runtime->Init();
        // A direction of -1 means none was given and becomes 270.
        runtime->AssignToScene(scene, position, direction == -1 ? 270 : direction);
        // Taken before the push, so the size is the index the character is about to get. The map
        // leads from the object's id number to that index.
        m_characterIndex[character.GetId().nr] = static_cast<int>(m_characters.size());
        // The list holds raw pointers, so ownership passes from the unique_ptr to it here.
        m_characters.push_back(runtime.release());
    }
    TBrnObjRef game = GetGameObject();
    const TBrnObjRef firstCharacter = game.GetLink(TTGame::GameFirstCharacter);
    for (TRuntimeCharacter* c : m_characters)
        if (!firstCharacter.IsEmpty() && c->object == firstCharacter) {
            m_currentCharacter = c;
            m_scrollCharacter = c;
            game.SetLink(TTGame::GameCurrentCharacter, c->object, false);
            game.SetLink(TTGame::GameScrollCharacter, c->object, false);
            // The game's active command starts as the one stored with the first character.
            // SetCharacterActiveCommand may replace it later in Init.
            game.SetLink(TTGame::GameActiveCommand, c->object.GetLink(TTCharacter::CharacterActiveCommand), false);
        }
    if (m_currentCharacter) {
        // Replays the last known position so that whatever lies under the pointer is found for the
        // new character.
        if (m_lastMousePos != wxPoint(-1, -1))
            HandleMouseMove(m_lastMousePos);
    } else {
        BRN_LOG(wxLOG_Error, L"An active character must be defined for a valid game.");
    }
    return m_currentCharacter != nullptr;
}

// Builds one runtime interface for each interface linked to the game. They stay in m_allInterfaces
// whether shown or not, and SetInterfaces only refers to them.
void TGameControl::InitInterfaces() {
    TBList interfaces;
    GetGameObject().GetLinks(TTGame::GameInterfaces, eOrderByOrder, interfaces);
    for (TBrennacObject* i : interfaces)
        m_allInterfaces.push_back(Runtime().factory->NewInterface(TBrnObjRef(i)).release());
}

void TGameControl::SetCharacterInterfaces() {
    for (TRuntimeCharacter* c : m_characters)
        c->SetInterfaces();
}

// Makes the shown list match the interfaces of the current character. StartScene calls it again
// after switching characters, so it also has to tidy up what was shown before.
void TGameControl::SetInterfaces() {
    if (!m_currentCharacter)
        return;
    TBList wanted;
    m_currentCharacter->GetInterfaces(wanted);
    auto wantedHas = [&](const TBrnObjRef& object) {
        for (TBrennacObject* o : wanted)
            if (object == TBrnObjRef(o))
                return true;
        return false;
    };
    // Has to run before the list is cleared, as the list is the only record here of what was on
    // screen. Interfaces that stay keep their sprites.
    for (TRuntimeInterface* shown : m_shownInterfaces)
        if (!wantedHas(shown->object))
            shown->RemoveSpritesAndAnimations();
    m_shownInterfaces.clear();
    // The shown list takes the order of the character's own list, which decides drawing and mouse
    // order. A wanted interface with no runtime counterpart is passed over.
    for (TBrennacObject* o : wanted) {
        const TBrnObjRef object(o);
        for (TRuntimeInterface* i : m_allInterfaces)
            if (i->object == object) {
                i->SetObjectsActive(false);
                m_shownInterfaces.push_back(i);
                break;
            }
    }
}

// Takes the active command from the first of the character's interfaces that names one. Interfaces
// after it are not looked at.
void TGameControl::SetCharacterActiveCommand() {
    if (!m_currentCharacter)
        return;
    TBList interfaces;
    m_currentCharacter->GetInterfaces(interfaces);
    for (TBrennacObject* o : interfaces) {
        const TBrnObjRef command = TBrnObjRef(o).GetLink(TTInterface::InterfaceActiveCommand);
        if (command.IsEmpty())
            continue;
        TBrnObjRef character = m_currentCharacter->object;
        // If the character already holds this command, the game's link is set directly. Otherwise
        // only the character's link is written here.
        if (character.GetLink(TTCharacter::CharacterActiveCommand) == command)
            GetGameObject().SetLink(TTGame::GameActiveCommand, command, true);
        else
            character.SetLink(TTCharacter::CharacterActiveCommand, command, true);
        return;
    }
}

void TGameControl::InitFonts() {
    // The font manager is optional, and DrawFrame likewise tests for it before it draws action
    // text.
    if (!m_fonts)
        return;
    TBList fonts;
    m_game->GetList(eFonts, fonts, true);
    m_fonts->Initialize(fonts);
}

// Turns the actions linked to the game into records of message kind and key, which HandleKeyEvent
// and StartGameAction compare with incoming events. The old records are dropped first, so it can
// be called again.
void TGameControl::InitGameActions() {
    m_gameActions.clear();
    // The keys and buttons whose release can start an action.
    std::vector<int> codes;
    for (const TKeyActionCode& k : kKeyActionReleaseKeys)
        codes.push_back(k.code);
    // Both ends of the range belong to it, and the same holds for the letters.
    for (int c = kKeyActionDigits[0]; c <= kKeyActionDigits[1]; ++c)
        codes.push_back(c);
    for (int c = kKeyActionLetters[0]; c <= kKeyActionLetters[1]; ++c)
        codes.push_back(c);
    for (const TKeyActionCode& b : kKeyActionControllerButtons)
        codes.push_back(b.code);
    TBList actions;
    GetGameObject().GetLinks(TTGame::GameActions, eOrderStored, actions);
    for (TBrennacObject* a : actions) {
        SGameAction record;
        record.action = TBrnObjRef(a);
        // One number holds both key and direction: a plain code means the press, and a code plus
        // kKeyActionRelease means the release.
        const int t = record.action.GetInt(TTAction::ActionExecutionType);
        const auto isButton = [](int code) {
            // Compares with the first and last table entry only, so the button table must stay in
            // ascending order and without gaps that other codes could fall into.
            return code >= std::begin(kKeyActionControllerButtons)->code &&
                   code <= std::prev(std::end(kKeyActionControllerButtons))->code;
        };
        // Assumes a press first. The loop below changes this only when the number is a known code
        // with the release offset, so an unlisted number stays a press of that number.
        record.messageKind = isButton(t) ? eControllerButtonDown : eKeyDown;
        record.key = t;
        for (int c : codes)
            if (t == c + kKeyActionRelease) {
                record.messageKind = isButton(c) ? eControllerButtonUp : eKeyUp;
                record.key = c;
                break;
            }
        TBList parts;
        record.action.GetLinks(TTAction::ActionActionParts, eOrderStored, parts);
        for (TBrennacObject* p : parts) {
            const TBrnObjRef part(p);
            const int command = part.GetInt(TTActionPart::ActionPartCommand);
            // One such part is enough to mark the whole action. Command 153 counts only when its
            // integer argument is 1.
            if (command == kSkipCurrentText ||
                (command == kShowHideSnoopAnimations && part.GetInt(TTActionPart::ActionPartInt) == 1)) {
                record.runsDuringDialogs = true;
                break;
            }
        }
        // The stored order matters, because StartGameAction stops at the first record that fits
        // the key.
        m_gameActions.push_back(std::move(record));
    }
}

// Shows the scene that Init has only set. With no first scene nothing is shown.
void TGameControl::InitAfterLoadingScreen() {
    if (m_sound)
        m_sound->CleanUp();
    const TBrnObjRef scene = m_sceneControl.GetSceneObject();
    if (!scene.IsEmpty())
        m_sceneControl.ShowScene(scene, false, false);
}

void TGameControl::ExecuteStartingAction() {
    const TBrnObjRef action = GetGameObject().GetLink(TTGame::GameStartAction);
    if (action.IsEmpty())
        return;
    Runtime().actions->AddRunningAction(action);
    // Continued at once, so the action gets going here and does not wait for the next regular
    // update.
    Runtime().actions->ContinueRunningActions(0, false);
}

// Jumps to a scene by name: lets running actions finish, finds the scene, switches to its test
// character and places the character at a suitable object. An unknown name ends it without a
// message.
void TGameControl::StartScene(const wxString& name) {
    if (graphics) {
        // Opens and closes a pass with no scene drawn in between.
        graphics->BeforeDrawScene(true, 0);
        graphics->AfterDrawScene(true, true);
    }
    TActionService& actions = *Runtime().actions;
    std::vector<wxString> running = actions.RunningActions();
    // At most 200 rounds with 10 ms of sleep after each, so about 2 seconds of sleeping plus the
    // time the actions take. The list is fetched again each round because finished actions are
    // deleted.
    for (int i = 0; i < 200 && !running.empty(); ++i) {
        actions.ContinueRunningActions(5000, false);
        actions.DeleteFinishedActions();
        running = actions.RunningActions();
        if (!running.empty())
            wxMilliSleep(10);
    }
    // Only a warning: the change goes ahead with actions still running. The first of them stands
    // for all in the message.
    if (!running.empty())
        BRN_LOG(wxLOG_Warning, L"Change to scene took longer because the action '%s' failed to become idle.",
                running.front());
    TBList scenes;
    m_game->GetList(eScenes, scenes, false);
    TBrnObjRef scene;
    // The name must match exactly, and the first match is taken.
    for (TBrennacObject* s : scenes)
        if (wxString(TBrnObjRef(s).GetName().c_str()) == name) {
            scene = TBrnObjRef(s);
            break;
        }
    if (scene.IsEmpty())
        return;
    // Changing the controlled character belongs to the character layer; the
    // scene's test character is made current when it has a runtime character.
    const TBrnObjRef test = scene.GetLink(TTScene::SceneTestCharacter);
    // Stays null when the scene has no test character or that one has no runtime character. The
    // current character is then kept.
    if (TRuntimeCharacter* c = test.IsEmpty() ? nullptr : FindCharacter(test)) {
        m_currentCharacter = m_scrollCharacter = c;
        GetGameObject().SetLink(TTGame::GameCurrentCharacter, c->object, false);
        GetGameObject().SetLink(TTGame::GameScrollCharacter, c->object, false);
        // The shown interfaces belong to the current character and must be rebuilt after the
        // switch.
        SetInterfaces();
    }
    TBList objects;
    scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
    for (TBrennacObject* o : objects) {
        const TBrnObjRef object(o);
        const wxPoint p = object.GetPoint(TTObject::ObjectPosition);
        // The first object with both coordinates above zero serves as the place to arrive at. One
        // at (0, 50) is passed over, as is one left at (0, 0).
        if (p.x > 0 && p.y > 0) {
            m_sceneControl.ChangeScene(m_currentCharacter ? m_currentCharacter->object : TBrnObjRef(), object, false,
                                       -1);
            return;
        }
    }
    // Reached when no object has a usable position. The scene is shown without moving a character
    // into it.
    m_sceneControl.ShowScene(scene, false, false);
}
