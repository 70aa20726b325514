// Mouse, keyboard, text and controller input of game control, the script
// event-handler registries and the engine events: who sees each message and
// in which order.
#include <SDL2/SDL_keyboard.h>

#include <lua.hpp>

#include <algorithm>
#include <functional>

#include "base/wxlog.h"
#include "data/schema/interface.h"
#include "data/schema/schemahooks.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/text.h"
#include "player/components/basicComponents.h"
#include "player/control/conditionHooks.h"
#include "player/cursorControl.h"
#include "player/control/gameControl.h"
#include "player/control/gameController.h"
#include "player/control/gameRegistry.h"
#include "player/runtimeServices.h"
#include "player/textscrollpane.h"
#include "script/argument.h"
#include "script/brnLua.h"
#include "script/luadebug.h"

namespace {

// The object-manager event of a mouse message (TMouseEventEnum).
int ConvertToEvent(int msg) {
    switch (msg) {
    case eMouseLeftDouble: return 3;
    case eMouseLeftUp: return 1;
    case eMouseLeftUpAfterHold: return 4;
    case eMouseRightUp: return 2;
    case eMouseMiddleUp: return 7;
    case eMouseWheelUp: return 8;
    case eMouseWheelDown: return 9;
    // HandleMouseUp returns early for messages outside this list, so it does not send 0.
    default: return 0;
    }
}

// Ignores an empty link, so callers can pass an optional action straight from the data without
// testing it.
void startAction(const TBrnObjRef& action) {
    if (!action.IsEmpty())
        Runtime().actions->AddRunningAction(action);
}

// Removes at most one entry, which is enough because the register functions refuse duplicates. It
// returns right after the erase, since the iterator is no longer valid then.
template <class T>
bool removeFirst(std::vector<T>& list, const std::function<bool(const T&)>& match) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (match(*it)) {
            list.erase(it);
            return true;
        }
    return false;
}

}  // namespace

// ---- registries

void TGameControl::RegisterMouseEventHandler(const wxString& name, const std::vector<int>& messages) {
    // A name is registered once. A second call with other messages changes nothing, so the handler
    // must be unregistered first to get a new message list.
    for (const TMouseEventHandler& h : mouseEventHandlers)
        if (h.name == name)
            return;
    mouseEventHandlers.emplace_back(name, messages);
    // Kept beside the wide name because the Lua call takes the handler name in this form.
    mouseEventHandlers.back().utf8 = name.mb_str();
}

bool TGameControl::UnregisterMouseEventHandler(const wxString& name) {
    return removeFirst<TMouseEventHandler>(mouseEventHandlers,
                                           [&](const TMouseEventHandler& h) { return h.name == name; });
}

void TGameControl::RegisterKeyboardEventHandler(const wxString& name) {
    for (const TKeyboardEventHandler& h : keyboardEventHandlers)
        if (h.name == name)
            return;
    keyboardEventHandlers.emplace_back(name);
}

bool TGameControl::UnregisterKeyboardEventHandler(const wxString& name) {
    return removeFirst<TKeyboardEventHandler>(keyboardEventHandlers,
                                              [&](const TKeyboardEventHandler& h) { return h.name == name; });
}

void TGameControl::RegisterEngineEventHandler(const wxString& name) {
    // These handlers are stored as narrow strings, so the name is converted before the search.
    // Unregistering converts each stored name back for its comparison.
    const std::string utf8 = name.mb_str();
    if (std::find(engineEventHandlers.begin(), engineEventHandlers.end(), utf8) == engineEventHandlers.end())
        engineEventHandlers.push_back(utf8);
}

bool TGameControl::UnregisterEngineEventHandler(const wxString& name) {
    return removeFirst<std::string>(engineEventHandlers,
                                    [&](const std::string& h) { return wxString(h.c_str()) == name; });
}

void TGameControl::RegisterEventHandlerMainLoop(const std::string& name) {
    if (std::find(mainLoopHandlers.begin(), mainLoopHandlers.end(), name) == mainLoopHandlers.end())
        mainLoopHandlers.push_back(name);
}

bool TGameControl::UnregisterEventHandlerMainLoop(const std::string& name) {
    return removeFirst<std::string>(mainLoopHandlers, [&](const std::string& h) { return h == name; });
}

void TGameControl::RegisterEventHandlerActionArea(const std::string& name) {
    if (std::find(actionAreaHandlers.begin(), actionAreaHandlers.end(), name) == actionAreaHandlers.end())
        actionAreaHandlers.push_back(name);
}

bool TGameControl::UnregisterEventHandlerActionArea(const std::string& name) {
    return removeFirst<std::string>(actionAreaHandlers, [&](const std::string& h) { return h == name; });
}

// Only the pointer is kept, so an object has to unregister before it is destroyed.
void TGameControl::RegisterLuaConditionObject(TEventHandlerInterface* object) {
    if (std::find(conditionObjects.begin(), conditionObjects.end(), object) == conditionObjects.end())
        conditionObjects.push_back(object);
}

void TGameControl::UnregisterLuaConditionObject(TEventHandlerInterface* object) {
    removeFirst<TEventHandlerInterface*>(conditionObjects,
                                         [&](TEventHandlerInterface* const& o) { return o == object; });
}

void InstallConditionHooks() {
    // Conditions whose text is Lua are decided by the one Lua state.
    brnSchemaHooks().luaDoStringBoolean = LuaDoStringReturnsBoolean;
    // Elements guarded by such a condition are told once per frame; at
    // shutdown game control may already be gone.
    luaConditionWatchers.registerObject = [](TEventHandlerInterface* object) {
        // The global is read at each call and not captured, so the hooks may be installed before
        // game control exists.
        if (g_pGameControl)
            g_pGameControl->RegisterLuaConditionObject(object);
    };
    luaConditionWatchers.unregisterObject = [](TEventHandlerInterface* object) {
        if (g_pGameControl)
            g_pGameControl->UnregisterLuaConditionObject(object);
    };
}

// Calls each action area handler with three arguments: the word ENTER or LEAVE, the area and the
// character.
void TGameControl::ActionAreaEvent(bool entered, const TBrnObjRef& area, const TBrnObjRef& character) {
    for (size_t i = 0; i < actionAreaHandlers.size(); ++i) {
        // Copied, because a handler that registers or unregisters another one can move or destroy
        // the stored string during the call.
        const std::string name = actionAreaHandlers[i];
        TArgument what, a, c;
        what.Set(wxString(entered ? "ENTER" : "LEAVE"));
        a.Set(area);
        c.Set(character);
        std::vector<TArgument*> in{&what, &a, &c}, out;
        LuaDebugName("ActionAreaEvent");
        LuaExecuteHandler(name, in, out);
    }
}

// ---- engine events

void TGameControl::PushEngineEvent(const std::string& name, const std::string& argument) {
    // Guards the queue against pushes from different threads, and is held just for the append.
    wxCriticalSectionLocker lock(EngineEventLock);
    EngineEvents.push_back(EngineEvent{name, argument});
}

void TGameControl::HandleEngineEvent(const std::string& name, const std::string& argument) {
    // By index, the count read again: a handler may change the list.
    for (size_t i = 0; i < engineEventHandlers.size(); ++i) {
        // Copied for the case that the handler unregisters itself while it runs.
        const std::string handler = engineEventHandlers[i];
        TArgument n, a;
        n.Set(wxString(name.c_str()));
        a.Set(wxString(argument.c_str()));
        std::vector<TArgument*> in{&n, &a}, out;
        LuaDebugName("EngineEventHandler");
        LuaExecuteHandler(handler, in, out);
    }
}

// ---- behaviours

template <class Call>
void TGameControl::callBehaviours(const std::vector<void*>& list, Call call) {
    // Calls each behaviour in the list, though scripts may change that list meanwhile. With A, B
    // and C listed, if A removes B, then A and C are called. One added during the calls has to
    // wait for the next event. The list is read again before each call, so it must outlive the
    // loop.
    if (list.empty())
        return;
    TScriptCallService& scripts = *Runtime().scripts;
    const std::vector<void*> snapshot(list);
    // All are referenced before the first call, so that a removed behaviour still has a valid
    // pointer for the comparison and the final release.
    for (void* b : snapshot)
        scripts.AddRef(b);
    for (void* b : snapshot) {
        // One removed by an earlier call is not called again.
        if (std::find(list.begin(), list.end(), b) == list.end())
            continue;
        call(b);
    }
    // Works on the snapshot, so removed behaviours give back their reference too.
    for (void* b : snapshot)
        scripts.Release(b);
}

// ---- mouse

bool TGameControl::ConsumeEvent(SDL_Event& event) {
    // The consoles come first. Video controls see an event only if the consoles left it and a
    // movie is playing. True means that the event is used up.
    if (Runtime().consoles->ProcessSDLEvent(event))
        return true;
    return m_moviePlaying && ProcessVideoEvent(event);
}

// Passes a mouse message through the game in a fixed order: game behaviours, Lua handlers, the
// game's own handling, then the behaviours of the scene, the interface and the entity under the
// pointer. A playing movie or a text pane that takes the message ends the chain early.
void TGameControl::ProcessMessage(TMouseMessageEnum msg, const wxPoint& pos) {
    TScriptCallService& scripts = *Runtime().scripts;
    // 1. Game behaviours.
    if (!gameBehaviours.empty()) {
        TBehaviourMouseEvent e;
        e.Position = pos;
        switch (msg) {
        case eMouseMove: e.Type = eEvtMouseMove; break;
        case eMouseLeftDouble: e.Type = eEvtMouseDouble; break;
        case eMouseLeftDown: e.Type = eEvtMouseDown; break;
        case eMouseLeftUp:
        case eMouseLeftUpAfterHold: e.Type = eEvtMouseUp; break;
        case eMouseRightUp:
            e.Type = eEvtMouseUp;
            // Button is 1 for the right button and 2 for the middle one. Left button events leave
            // it at its default.
            e.Button = 1;
            break;
        case eMouseMiddleUp:
            e.Type = eEvtMouseUp;
            e.Button = 2;
            break;
        case eMouseWheelUp: e.Type = eEvtWheelUp; break;
        case eMouseWheelDown: e.Type = eEvtWheelDown; break;
        default: e.Type = eEvtMouseOut; break;
        }
        callBehaviours(gameBehaviours, [&](void* b) {
            // Each behaviour gets its own copy, so a change made by one does not reach the next.
            TBehaviourMouseEvent copy = e;
            scripts.BehaviourMouseEvent(b, eGameBehaviour, copy);
        });
    }
    // 2. Lua mouse handlers.
    if (!mouseEventHandlers.empty() && L) {
        TArgument message, point;
        message.Set(static_cast<int>(msg));
        point.Set(pos);
        // The arguments are the same for all handlers and so are built once, outside the loop.
        std::vector<TArgument*> in{&message, &point}, out;
        // The size is read again each round, since a handler may register or unregister others.
        for (size_t i = 0; i < mouseEventHandlers.size(); ++i) {
            const std::vector<int>& wanted = mouseEventHandlers[i].messages;
            if (std::find(wanted.begin(), wanted.end(), static_cast<int>(msg)) == wanted.end())
                continue;
            // A copy, because the entry may vanish while its handler runs.
            const std::string name = mouseEventHandlers[i].utf8;
            // Clears what an earlier call may have left on the Lua stack, so it does not pile up
            // from handler to handler.
            lua_settop(L, 0);
            LuaDebugName("MouseMoveHandler");
            LuaExecuteHandler(name, in, out);
        }
    }
    // 3. A playing movie keeps the rest.
    if (m_moviePlaying)
        return;
    m_mousePos = pos;
    TBehaviourMouseEvent record;
    if (msg == eMouseMove) {
        // Comes before the entity is read further down, so the behaviours are sent to what is
        // under the pointer now, not to what was there before the move.
        HandleMouseMove(pos);
        record.Type = eEvtMouseMove;
    } else {
        const std::vector<TextScrollPane*>& panes = TextScrollPane::Shown();
        // Goes from the last pane to the first. The list is live and a pane may close others while
        // handling the message, so the index is tested again before use.
        for (size_t i = panes.size(); i-- > 0;)
            if (i < panes.size() && panes[i]->HandleMouse(msg, pos))
                return;
        // This switch does the game's own work, while the next one only fills the record for the
        // behaviours. A left button press, for example, has no effect of its own here but is still
        // reported.
        switch (msg) {
        case eMouseLeftDouble:
        case eMouseLeftUp:
        case eMouseLeftUpAfterHold:
        case eMouseRightUp:
        case eMouseMiddleUp:
        case eMouseWheelUp:
        case eMouseWheelDown: HandleMouseUp(pos, msg); break;
        case eMouseLeftHold: HandleMouseHolding(pos); break;
        default: break;
        }
        switch (msg) {
        case eMouseLeftDouble: record.Type = eEvtMouseDouble; break;
        case eMouseLeftDown: record.Type = eEvtMouseDown; break;
        case eMouseLeftUp: record.Type = eEvtMouseUp; break;
        case eMouseRightDouble:
            record.Type = eEvtMouseDouble;
            record.Button = 1;
            break;
        case eMouseRightDown:
            record.Type = eEvtMouseDown;
            record.Button = 1;
            break;
        case eMouseRightUp:
            record.Type = eEvtMouseUp;
            record.Button = 1;
            break;
        case eMouseMiddleDown:
            record.Type = eEvtMouseDown;
            record.Button = 2;
            break;
        case eMouseMiddleUp:
            record.Type = eEvtMouseUp;
            record.Button = 2;
            break;
        case eMouseWheelUp: record.Type = eEvtWheelUp; break;
        case eMouseWheelDown: record.Type = eEvtWheelDown; break;
        case eMouseMultiGesture: record.Type = eEvtMultiGesture; break;
        case eMouseDollarGesture: record.Type = eEvtDollarGesture; break;
        case eMouseTouchDown: record.Type = eEvtTouchDown; break;
        case eMouseTouchUp: record.Type = eEvtTouchUp; break;
        case eMouseTouchMove: record.Type = eEvtTouchMove; break;
        default: record.Type = eEvtMouseMove; break;
        }
    }
    // 8. The scene-level behaviours.
    record.Position = m_mousePos;
    // Read once, so the scene and interface behaviours cannot change which entity gets the event.
    // A negative value means there is none.
    const int entity = Runtime().objects->GetCurrentEntity();
    auto send = [&](TBehaviourKind kind) {
        // The kind is captured by value because the returned lambda is used after send has ended.
        // A reference to the parameter would dangle.
        return [&, kind](void* b) {
            TBehaviourMouseEvent copy = record;
            scripts.BehaviourMouseEvent(b, kind, copy);
        };
    };
    if (TRunningScene* scene = GetScene())
        callBehaviours(scene->behaviours, send(eSceneBehaviour));
    if (TRuntimeInterface* iface = GetInterfaceAtCursor())
        callBehaviours(iface->behaviours, send(eInterfaceBehaviour));
    if (entity < 0)
        return;
    // Behaviours above may have destroyed the entity: its id says so.
    for (TBehaviourKind kind : {eObjectBehaviour, eButtonBehaviour, eCharacterBehaviour}) {
        // Asked again before each kind, because the object behaviours may destroy the entity
        // before its button or character behaviours get their turn.
        if (!EE()->IsAlive(static_cast<uint32_t>(entity)))
            return;
        if (std::vector<void*>* list = Runtime().objects->EntityBehaviours(entity, kind))
            callBehaviours(*list, send(kind));
    }
}

// The form for messages with extra values. It reaches only the Lua handlers that asked for the
// message, with five arguments in place of two, and neither behaviours nor the game's own handling
// see it.
void TGameControl::ProcessMessage(TMouseMessageEnum msg, const wxPoint& pos, float value1, float value2, int value3) {
    if (!L)
        return;
    for (size_t i = 0; i < mouseEventHandlers.size(); ++i) {
        const std::vector<int>& wanted = mouseEventHandlers[i].messages;
        if (std::find(wanted.begin(), wanted.end(), static_cast<int>(msg)) == wanted.end())
            continue;
        const std::string name = mouseEventHandlers[i].utf8;
        // Built anew for each handler, so that none sees values altered by the one before.
        TArgument m, p, a, b, c;
        m.Set(static_cast<int>(msg));
        p.Set(pos);
        a.Set(static_cast<double>(value1));
        b.Set(static_cast<double>(value2));
        c.Set(value3);
        std::vector<TArgument*> in{&m, &p, &a, &b, &c}, out;
        LuaDebugName("MouseEventHandler");
        LuaExecuteHandler(name, in, out);
    }
}

// Updates the cursor and finds what lies under it. The first taker wins: a running dialog, then a
// text pane, then the interfaces, then the scene.
void TGameControl::HandleMouseMove(const wxPoint& pos) {
    // The position is kept up to date even while the wait cursor shows or a dialog runs. Only the
    // search for objects depends on those states.
    if (m_cursor)
        m_cursor->SetCursorPosition(pos.x, pos.y);
    m_cursorPos = m_lastMousePos = pos;
    if (!IsNormalCursor())
        return;
    if (Runtime().dialog->IsRunning()) {
        Runtime().dialog->HandleMouseMove(pos);
        return;
    }
    const std::vector<TextScrollPane*>& panes = TextScrollPane::Shown();
    // Returning here leaves the entered interfaces as they were. Their leave actions start only
    // with a later move that gets past the panes.
    for (size_t i = panes.size(); i-- > 0;)
        if (i < panes.size() && panes[i]->HandleMouse(eMouseMove, pos))
            return;
    const std::vector<TBrnObjRef> before = std::move(m_enteredInterfaces);
    // A moved-from vector is valid but its content is not specified, so it is emptied explicitly
    // before it is filled again.
    m_enteredInterfaces.clear();
    const TBrnObjRef game = GetGameObject();
    TRunningScene* scene = GetScene();
    // With the interfaces hidden none can be entered, so those entered before count as left and
    // start their leave actions below.
    const bool hidden = game.GetBool(TTGame::GameHideInterfaces) ||
                        (game.GetBool(TTGame::GameAutoHideInterfacesInMenu) && scene && scene->IsMenu());
    TObjectManagerService& objects = *Runtime().objects;
    if (!hidden) {
        // The list may change under the calls: walked by index.
        for (size_t i = 0; i < m_shownInterfaces.size(); ++i) {
            TRuntimeInterface* iface = m_shownInterfaces[i];
            if (!iface->IsInside(pos))
                continue;
            m_enteredInterfaces.push_back(iface->object);
            // All interfaces under the pointer are noted as entered, but only the first passes on
            // its object. It is the one DrawInterfaces draws on top.
            if (m_enteredInterfaces.size() == 1)
                objects.MouseMove(iface->GetObject(pos));
        }
    }
    // The scene gets the pointer only when no interface covers it and updates are not paused.
    if (m_enteredInterfaces.empty() && !EngineUpdatePaused && scene)
        objects.MouseMove(scene->GetObject(pos));
    // If A and B were entered before and only B is now, just A's leave action starts. An interface
    // without such an action is ignored by startAction.
    for (const TBrnObjRef& left : before)
        if (std::find(m_enteredInterfaces.begin(), m_enteredInterfaces.end(), left) == m_enteredInterfaces.end())
            startAction(left.GetLink(TTInterface::InterfaceLeaveAction));
}

// Sends the current character to a window position by setting its destination, which is converted
// to scene coordinates.
void TGameControl::walkTo(const wxPoint& pos) {
    TRunningScene* scene = GetScene();
    if (!m_currentCharacter || !scene)
        return;
    TBrnObjRef character = m_currentCharacter->object;
    // A character in another scene than the shown one must not walk, since the clicked point means
    // nothing there.
    if (character.GetLink(TTCharacter::CharacterScene) == scene->GetObject())
        character.SetValue(TTCharacter::CharacterDestination, scene->GetRelativePoint(pos), eSendChanged);
}

// Handles releases, double clicks and wheel turns. It starts the action set for the button, lets
// the character walk if that applies, and passes the event to the object under the pointer.
void TGameControl::HandleMouseUp(const wxPoint& pos, TMouseMessageEnum msg) {
    // Without the normal cursor a left click can only skip the current text. Other buttons do
    // nothing.
    if (!IsNormalCursor()) {
        if (msg == eMouseLeftUp || msg == eMouseLeftDouble)
            SkipCurrentText(false);
        return;
    }
    TDialogService& dialog = *Runtime().dialog;
    // A dialog takes left clicks and the wheel and swallows the rest, so no game action starts
    // behind it.
    if (dialog.IsRunning()) {
        if (msg == eMouseLeftUp || msg == eMouseLeftDouble)
            dialog.HandleMouseClick();
        else if (msg == eMouseWheelUp || msg == eMouseWheelDown)
            dialog.HandleMouseWheel(msg);
        return;
    }
    const TBrnObjRef game = GetGameObject();
    if (m_currentCharacter) {
        const int lock = game.GetInt(TTGame::GameDisableInteractionDuringAnim);
        const int state = m_currentCharacter->GetAnimState();
        // Setting 1 blocks clicks in animation state 4 only, setting 2 in states 4 and 5. With
        // setting 1 and state 5 the click goes through.
        if ((lock == 2 && (state == 4 || state == 5)) || (lock == 1 && state == 4))
            return;
    }
    TObjectManagerService& objects = *Runtime().objects;
    int behaviour = 0;
    switch (msg) {
    case eMouseLeftDouble:
        startAction(game.GetLink(TTGame::GameLeftDblClickAction));
        // A double click has its own action but shares the behaviour setting of the single left
        // click.
        behaviour = game.GetInt(TTGame::GameLeftClickBehaviour);
        break;
    case eMouseLeftUp:
        startAction(game.GetLink(TTGame::GameLeftClickAction));
        behaviour = game.GetInt(TTGame::GameLeftClickBehaviour);
        break;
    case eMouseLeftUpAfterHold:
        startAction(game.GetLink(TTGame::GameLeftHoldAction));
        behaviour = game.GetInt(TTGame::GameLeftHoldBehaviour);
        break;
    case eMouseRightUp:
        // While an item is being moved, the right button puts it away and the right click action
        // is not started.
        if (m_cursor && m_cursor->IsActiveMoveObject())
            objects.RemoveItem(true);
        else
            startAction(game.GetLink(TTGame::GameRightClickAction));
        // Right and middle clicks send their object event here, ahead of any walking. The last
        // lines of the method leave them out so that they are not sent twice.
        objects.HandleEvent(ConvertToEvent(msg));
        behaviour = game.GetInt(TTGame::GameRightClickBehaviour);
        break;
    case eMouseMiddleUp:
        startAction(game.GetLink(TTGame::GameMiddleClickAction));
        objects.HandleEvent(ConvertToEvent(msg));
        behaviour = game.GetInt(TTGame::GameMiddleClickBehaviour);
        break;
    case eMouseWheelUp:
    case eMouseWheelDown:
        startAction(
            game.GetLink(msg == eMouseWheelUp ? TTGame::GameMouseWheelUpAction : TTGame::GameMouseWheelDownAction));
        objects.HandleEvent(ConvertToEvent(msg));
        // The wheel ends here, so it neither makes the character walk nor selects a savegame.
        return;
    default: return;
    }
    TRunningScene* scene = GetScene();
    if (scene && scene->IsMenu())
        scene->SelectSavegame(pos);
    // A behaviour of 1 means walking on a click into empty space, that is with no object and no
    // interface under the pointer and updates not paused.
    if (objects.IsCurrentObjectEmpty() && m_enteredInterfaces.empty() && !EngineUpdatePaused && behaviour == 1)
        walkTo(pos);
    if (m_enteredInterfaces.empty() && objects.IsCurrentObjectWalkable()) {
        if (!EngineUpdatePaused)
            walkTo(pos);
        // A left click on a walkable object is used up by the walk, so the object gets no event.
        // This holds even when the pause prevents the walk.
        return;
    }
    if (msg != eMouseRightUp && msg != eMouseMiddleUp)
        objects.HandleEvent(ConvertToEvent(msg));
}

// Starts the holding action for each hold message that arrives while the normal cursor is active.
void TGameControl::HandleMouseHolding(const wxPoint& /*pos*/) {
    if (IsNormalCursor())
        startAction(GetGameObject().GetLink(TTGame::GameLeftHoldingAction));
}

// ---- keys, text and controllers

void TGameControl::HandleKeyEvent(TKeyboardMessageEnum type, const wxString& text, int keyCode,
                                  unsigned short modifiers, bool repeat, int axis) {
    // The single path for keys, text and controllers. An open console can take the event. After it
    // come game behaviours, Lua handlers and last the actions bound to keys.
    if (Runtime().consoles->HandleKeyEvent(type, wxString(text), keyCode, modifiers))
        return;
    // Text input and axis moves bring their own string. For other events the name is looked up
    // from the key code.
    const bool named = type == eKeyText || type == eControllerAxisMoved;
    const wxString character = named ? text : wxString(SDL_GetKeyName(static_cast<SDL_Keycode>(keyCode)));
    if (!gameBehaviours.empty()) {
        TScriptCallService& scripts = *Runtime().scripts;
        if (type == eKeyDown || type == eKeyUp || type == eKeyText) {
            TBehaviourKeyEvent e;
            e.Type = type == eKeyDown ? eEvtKeyDown : type == eKeyUp ? eEvtKeyUp : eEvtTextInput;
            e.KeyCode = keyCode;
            e.Char = character.mb_str();
            e.Mod = modifiers;
            callBehaviours(gameBehaviours, [&](void* b) {
                TBehaviourKeyEvent copy = e;
                scripts.BehaviourKeyboardEvent(b, copy);
            });
        } else {
            TBehaviourControllerEvent e;
            // For axis events keyCode carries a percentage, so 50 becomes 0.5. For buttons it
            // carries a code, and Button undoes the offset: 1000004 gives 3. Both fields are
            // filled each time, and the event type tells which one counts.
            e.Value = static_cast<float>(keyCode / 100.0);
            e.Axis = axis;
            // Controller events carry the device number in the modifiers parameter.
            e.Device = modifiers;
            e.Button = keyCode - 1000001;
            switch (type) {
            case eControllerButtonUp: e.Type = eEvtControllerUp; break;
            case eControllerAxisMoved: e.Type = eEvtControllerAxis; break;
            case eControllerAdded: e.Type = eEvtControllerConnected; break;
            case eControllerRemoved: e.Type = eEvtControllerDisconnected; break;
            default: e.Type = eEvtControllerDown; break;
            }
            callBehaviours(gameBehaviours, [&](void* b) {
                TBehaviourControllerEvent copy = e;
                scripts.BehaviourControllerEvent(b, copy);
            });
        }
    }
    if (!keyboardEventHandlers.empty() && L) {
        for (size_t i = 0; i < keyboardEventHandlers.size(); ++i) {
            const std::string name = keyboardEventHandlers[i].utf8;
            TArgument t, c, k, m, r, result;
            t.Set(static_cast<int>(type));
            c.Set(character);
            k.Set(keyCode);
            m.Set(static_cast<int>(modifiers));
            r.Set(repeat);
            // The type is set in advance so that the handler's answer is read back as a boolean.
            result.SetType(eArgBool);
            std::vector<TArgument*> in{&t, &c, &k, &m, &r}, out{&result};
            lua_settop(L, 0);
            LuaDebugName("KeyEventHandler");
            // A handler that returns true uses up the event: later handlers and the key actions do
            // not see it. A failed call counts as false.
            if (LuaExecuteHandler(name, in, out) && result.GetBool())
                return;
        }
    }
    // Scripts have heard the event by now, but during a fade or a movie no bound action starts.
    if (m_sceneControl.FadingToNewScene() || m_moviePlaying)
        return;
    const TBrnObjRef game = GetGameObject();
    if (game.GetLink(TTGame::GameCutsceneAction).IsEmpty()) {
        // With no cutscene and a visible cursor, normal key actions apply. With a hidden cursor
        // only the text skipping below remains.
        if (!game.GetBool(TTGame::GameHideCursor)) {
            StartGameAction(type, text, keyCode, 0);
            return;
        }
    } else if (type == eKeyUp && keyCode == 27) {
        Runtime().actions->SkipCutscene();
        return;
    }
    if (!game.GetBool(TTGame::GameAlwaysAllowSkipText))
        return;
    // The first record for this key decides, even if it does not start. It needs
    // runsDuringDialogs, which InitGameActions sets, and a text that is active now.
    for (const SGameAction& a : m_gameActions)
        if (a.key == keyCode && a.messageKind == type) {
            const TBrnObjRef current = game.GetLink(TTGame::GameCurrentText);
            if (a.runsDuringDialogs && !current.IsEmpty() && current.GetBool(TSText::TextActive))
                startAction(a.action);
            return;
        }
}

// Starts the first action bound to this key and message kind. If that one is blocked by a dialog
// or text, later records for the same key are not tried.
void TGameControl::StartGameAction(TKeyboardMessageEnum type, const wxString& /*text*/, int keyCode,
                                   unsigned short /*modifiers*/) {
    const TBrnObjRef game = GetGameObject();
    const bool duringDialog = game.GetBool(TTGame::GameExecuteActionsDuringDialog);
    for (const SGameAction& a : m_gameActions) {
        if (a.key != keyCode || a.messageKind != type)
            continue;
        if (!a.runsDuringDialogs) {
            const TBrnObjRef current = game.GetLink(TTGame::GameCurrentText);
            const bool textActive = !current.IsEmpty() && current.GetBool(TSText::TextActive);
            // GameExecuteActionsDuringDialog lifts only the block by a running dialog. An active
            // text blocks the action regardless.
            if ((Runtime().dialog->IsRunning() && !duringDialog) || textActive)
                return;
        }
        startAction(a.action);
        return;
    }
}

int TGameControl::ConvertControllerButtonToSymKey(const SDL_ControllerButtonEvent& event) {
    // Moves button numbers far above ordinary character codes, so button 0 becomes 1000001.
    // HandleKeyEvent subtracts the same number, so both places must agree.
    return event.button + 1000001;
}

wxString TGameControl::ConvertControllerAxisToUnicode(int axis) {
    // The order follows SDL's axis numbering, so the axis serves directly as index. Outside 0 to 5
    // the result is empty, and HandleControllerAxis drops such a move.
    static const char* const names[] = {"LEFTX", "LEFTY", "RIGHTX", "RIGHTY", "TRIGGERLEFT", "TRIGGERRIGHT"};
    return axis >= 0 && axis < 6 ? wxString(names[axis]) : wxString();
}

void TGameControl::HandleControllerButtonHit(const SDL_ControllerButtonEvent& event, int device) {
    // The device number travels in the modifiers parameter, from which HandleKeyEvent takes it
    // again.
    HandleKeyEvent(eControllerButtonDown, wxString(), ConvertControllerButtonToSymKey(event),
                   static_cast<unsigned short>(device), false, 0);
}

void TGameControl::HandleControllerButtonRelease(const SDL_ControllerButtonEvent& event, int device) {
    HandleKeyEvent(eControllerButtonUp, wxString(), ConvertControllerButtonToSymKey(event),
                   static_cast<unsigned short>(device), false, 0);
}

void TGameControl::HandleControllerAxis(int axis, int value, int device) {
    // Scales the raw value to -100 to 100. The signed 16-bit range is uneven, hence two divisors:
    // dividing 32767 by 32768 would give 99 at full deflection. The division drops fractions, so
    // 16384 gives 50 and a small value such as 300 gives 0.
    const int percent = value > 0 ? value * 100 / 32767 : value * 100 / 32768;
    const wxString name = ConvertControllerAxisToUnicode(axis);
    if (name.empty())
        return;
    // The percentage goes in as the key code and the axis name as the text, which is how
    // HandleKeyEvent expects an axis event.
    HandleKeyEvent(eControllerAxisMoved, name, percent, static_cast<unsigned short>(device), false, axis);
}

// Passes straight on to the controller object, which must exist by the time devices are reported.
int TGameControl::AddGameController(int deviceIndex) { return m_gameController->AddGameController(deviceIndex); }

void TGameControl::RemoveGameController(int instance) { m_gameController->RemoveGameController(instance); }

// ---- text scroll panes

const std::vector<TextScrollPane*>& TGameControl::GetTextScrollPanes() const { return TextScrollPane::Shown(); }
