// One frame of game logic, and the tween and delay lists it runs.
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

#include "audio/soundInterface.h"
#include "base/randomgen.h"
#include "base/wxlog.h"
#include "data/datakinds.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/picturePreloader.h"
#include "player/components/renderComponents.h"
#include "player/cursorControl.h"
#include "player/control/gameControl.h"
#include "player/control/gameControlLists.h"
#include "player/runtimeServices.h"
#include "player/scriptFrameHooks.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "store/eosSDK.h"
#include "store/galaxySDK.h"
#include "store/steamSDK.h"

// With no Lua state there is no registry to release the reference from, so nothing is done.
void luaUnrefIfOpen(int ref) {
    if (L)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

namespace {

bool finiteTween(const Tween& t) {
    return std::isfinite(t.from) && std::isfinite(t.to) && std::isfinite(t.duration) && std::isfinite(t.value);
}

// Returns true when the value is refused. The caller then has to release whatever reference came
// with it, because no list entry will do so. Such numbers must stay out: an infinite delay, for
// example, would never run down.
bool refuse(bool finite, const wchar_t* what) {
    if (finite)
        return false;
    BRN_LOG(wxLOG_Error, L"A %s with a number that is not finite is refused.", wxString(what));
    return true;
}

// A tween value as an int field value: toward zero, kept inside int.
int toInt(double v) {
    // The bounds are tested before the cast, because converting a double outside the range of int
    // is undefined. Inside, 50.9 becomes 50 and -2.7 becomes -2. NaN would pass both tests, so the
    // caller has to exclude it first, as TBrnObjTween::update does.
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// One named area of the frame profiler (kind 4: the update's steps).
class TUpdateArea {
public:
    // The object's lifetime is the area: it opens here and closes at the end of the block, also on
    // an early exit. Both hooks may be absent.
    explicit TUpdateArea(const char* name) {
        if (auto begin = brnLuaDebugHooks().beginArea)
            begin(4, name);
    }
    ~TUpdateArea() {
        if (auto end = brnLuaDebugHooks().endArea)
            end(4);
    }
    TUpdateArea(const TUpdateArea&) = delete;
    TUpdateArea& operator=(const TUpdateArea&) = delete;
};

// Gives each callback an empty stack, so values left behind by one do not pile up over the frames.
void clearLuaStack() {
    if (L)
        lua_settop(L, 0);
}

}  // namespace

// Advances both tweens and writes the field; false tells the list to remove the entry. That
// happens when the object is gone, a value is not finite, the field's type is not handled, the
// write fails or both tweens have finished.
bool TBrnObjTween::update(double ms) {
    x.Update(static_cast<float>(ms));
    y.Update(static_cast<float>(ms));
    TBrennacObject* target = object.GetObjectPointer();
    if (!target)
        return false;
    const bool finished = x.IsFinished() && y.IsFinished();
    // A finished tween lands on its end value: an easing's rounding at the
    // end would otherwise truncate 50 to 49.
    const double vx = x.IsFinished() && !x.loop ? x.to : x.value;
    const double vy = y.IsFinished() && !y.loop ? y.to : y.value;
    // A value that is no number is never written.
    if (!std::isfinite(vx) || !std::isfinite(vy))
        return false;
    const int f = field;
    // The value -2 marks a kind not looked up yet. The field's type is asked for once and then
    // kept for the following frames.
    if (m_kind == -2)
        m_kind = target->GetTypeField(f);
    // The write comes last: its change handlers may start tweens, which can
    // move this record (the list keeps the object referenced meanwhile). A
    // write that fails (the object was deleted) ends the tween.
    bool written = false;
    // A point takes both values, while float and int fields take only x. The y tween still counts
    // toward finishing, so for those fields it has to end as well.
    switch (m_kind) {
    case TYPE_POINT: written = target->SetValue(f, wxPoint(toInt(vx), toInt(vy)), eSendAlways); break;
    case TYPE_FLOAT: written = target->SetValue(f, static_cast<float>(vx), eSendAlways); break;
    case TYPE_INT: written = target->SetValue(f, toInt(vx), eSendAlways); break;
    default: return false;
    }
    // Only local values are read after the write, because the record may have moved by then.
    return written && !finished;
}

// ---- starting tweens and delays

void TGameControl::StartTween(const Tween& tween, const std::string& name) {
    if (refuse(finiteTween(tween), L"tween"))
        return;
    // A new tween replaces the one of the same name; two of them would overwrite each other's
    // value in every frame. A refused tween returns earlier and leaves the running one alone.
    m_lists->luaNameTweens.Remove([&](const TLuaNameTween& e) { return e.name == name; });
    m_lists->luaNameTweens.items.push_back(TLuaNameTween{tween, name});
}

// Takes over the registry reference: it is released here on refusal, otherwise by
// runTweensAndDelays when the tween ends. There is no search for duplicates, so one function may
// serve several tweens.
void TGameControl::StartTween(const Tween& tween, int luaRef) {
    if (refuse(finiteTween(tween), L"tween")) {
        luaUnrefIfOpen(luaRef);
        return;
    }
    m_lists->luaRefTweens.items.push_back(TLuaRefTween{tween, luaRef});
}

// Takes over the caller's reference to the closure, with the same two places of release as for a
// Lua reference.
void TGameControl::StartTween(const Tween& tween, void* closure) {
    if (refuse(finiteTween(tween), L"tween")) {
        Runtime().scripts->Release(closure);
        return;
    }
    m_lists->scriptTweens.items.push_back(TScriptTween{tween, closure});
}

// Keeps one tween per object and field, the newest. The index counts the live tweens for each key,
// so the list has to be searched only when there is something to replace. Whoever removes an entry
// must lower the count of its slot, or later starts would search in vain or miss a duplicate.
void TGameControl::StartTween(const TBrnObjTween& tween) {
    if (tween.object.IsEmpty())
        return;
    if (refuse(finiteTween(tween.x) && finiteTween(tween.y), L"tween"))
        return;
    TObjTweenIndex& index = m_lists->objectTweenIndex;
    TPassList<TObjTweenEntry>& list = m_lists->objectTweens;
    const uint64_t key = TObjTweenIndex::Key(tween);
    uint32_t slot = 0;
    if (!index.Find(key, slot)) {
        // Full of keys no tween has any more: made again from the live ones.
        index.Reset(list.items.size() + 1);
        // Rebuilding gives the keys new slots, so each live entry has its stored slot renewed and
        // is counted again.
        for (TObjTweenEntry& e : list.items)
            if (!e.dead && index.Find(TObjTweenIndex::Key(e.tween), e.slot))
                ++index.Count(e.slot);
        index.Find(key, slot);
    }
    if (index.Count(slot) > 0)
        list.Remove(
            [&](const TObjTweenEntry& e) { return e.tween.field == tween.field && e.tween.object == tween.object; },
            [&](const TObjTweenEntry& e) { --index.Count(e.slot); });
    // The slot is stored with the entry, so that removal can lower the right count without looking
    // up the key.
    list.items.push_back(TObjTweenEntry{tween, false, slot});
    list.items.back().tween.ResolveKind();
    ++index.Count(slot);
}

void TGameControl::SetDelay(double ms, const std::string& chunk) {
    if (refuse(std::isfinite(ms), L"delay"))
        return;
    m_lists->luaCodeDelays.items.push_back(TLuaCodeDelay{ms, chunk});
}

// Takes over the Lua reference, which is released on refusal or after the delay has fired.
void TGameControl::SetDelay(double ms, int luaRef) {
    if (refuse(std::isfinite(ms), L"delay")) {
        luaUnrefIfOpen(luaRef);
        return;
    }
    m_lists->luaRefDelays.items.push_back(TLuaRefDelay{ms, luaRef});
}

void TGameControl::SetDelay(double ms, void* stateMachine) {
    if (refuse(std::isfinite(ms), L"delay"))
        return;
    // Unlike the closure overload of StartTween, this one takes a reference of its own. It does so
    // after the check, so a refused delay has nothing to give back; runTweensAndDelays releases it
    // after the call.
    Runtime().scripts->AddRef(stateMachine);
    m_lists->scriptDelays.items.push_back(TScriptDelay{ms, stateMachine});
}

// ---- the frame

void TGameControl::Update() { UpdateAt(ControlTicks()); }

// Characters stand still while a menu scene runs. The size is read anew in each round, so the loop
// stays within bounds if an update changes the list.
void TGameControl::HandleCharacters(int ms) {
    const TRunningScene* scene = m_sceneControl.GetScene();
    if (scene && scene->IsMenu())
        return;
    for (size_t i = 0; i < m_characters.size(); ++i)
        m_characters[i]->UpdateCharacter(ms);
}

void TGameControl::SetAllCharactersOnDestination() {
    for (TRuntimeCharacter* c : m_characters)
        c->SetOnDestination();
}

// The cursor looks active over a part of a running dialog or over a detectable object, and
// inactive otherwise.
void TGameControl::updateCursorState() {
    if (!m_cursor)
        return;
    TDialogService& dialog = *Runtime().dialog;
    if ((dialog.IsRunning() && dialog.IsActiveDialogPart()) || Runtime().objects->IsCurrentObjectDetectable())
        m_cursor->SetActiveCursor();
    else
        m_cursor->SetInactiveCursor();
}

// Runs the frame in a fixed order: engine events, scene motion, conditions, animations and
// characters, texts, actions, scrolling, sound, sprites, tweens and delays, script loops, plugins,
// stores, and finally quake, systems and behaviours. Script code can run in between and change
// shared state, so pointers and flags are fetched again where they are needed.
void TGameControl::UpdateAt(uint64_t tick) {
    if (ScriptFrameHooks().pollDownloads)
        ScriptFrameHooks().pollDownloads();
    // The first call takes its own tick as the start, so its step is 0 and not the whole time
    // since the clock began.
    if (!m_clockStarted) {
        m_clockStarted = true;
        m_lastTick = tick;
    }
    const int64_t diff = static_cast<int64_t>(tick - m_lastTick);
    // Updated before the step is limited and before the return for the intro, so lost time is not
    // made up later. A gap of 299 ms counts in full, one of 5000 ms as 50.
    m_lastTick = tick;
    // A long stall (a hidden window, a blocking load) advances the game a little only.
    const int dt = diff < 300 ? static_cast<int>(diff) : 50;
    if (m_intro)
        return;
    // Counting stops a little above 899999, which keeps the int from overflowing in a long wait.
    if (m_textSkipTimer <= 899999)
        m_textSkipTimer += dt;

    // The queue is taken out under the lock and handled after it: a handler
    // that waits for a thread posting an event would otherwise deadlock.
    std::vector<EngineEvent> events;
    {
        wxCriticalSectionLocker lock(EngineEventLock);
        events.swap(EngineEvents);
    }
    // An event posted by one of these handlers goes into the emptied queue and is handled in the
    // next frame.
    for (const EngineEvent& e : events)
        HandleEngineEvent(e.name, e.argument);

    // The pause flag is read again before each paused step instead of once, because handlers
    // running in between may change it.
    if (!EngineUpdatePaused)
        MoveScene(dt);
    for (size_t i = 0; i < conditionObjects.size(); ++i)
        conditionObjects[i]->OnEvent(TTCondition::ConditionValue, nullptr);

    {
        TUpdateArea area("Animations");
        if (!EngineUpdatePaused)
            Runtime().animations->ContinueAnimations(dt);
        if (!EngineUpdatePaused)
            HandleCharacters(dt);
        updateCursorState();
    }
    {
        TUpdateArea area("Texts");
        if (!EngineUpdatePaused)
            UpdateTexts(dt);
    }
    // Actions may give the normal cursor back without the mouse moving. The last position is then
    // fed in again, so that what lies under the cursor is found in this frame and not at the next
    // mouse movement.
    const bool wasNormal = IsNormalCursor();
    Runtime().actions->ContinueRunningActions(dt, false);
    {
        TUpdateArea area("DeleteActions");
        Runtime().actions->DeleteFinishedActions();
    }
    if (!wasNormal && IsNormalCursor()) {
        HandleMouseMove(m_cursorPos);
        updateCursorState();
    }
    if (!EngineUpdatePaused) {
        ScrollUpdate(dt);
        if (!EngineUpdatePaused)
            if (TRunningScene* scene = m_sceneControl.GetScene())
                scene->UpdateSnoopAnimAlpha(dt);
    }
    {
        TUpdateArea area("Sound");
        if (m_sound)
            m_sound->Update();
    }
    if (graphics) {
        if (TPreloadedPicManager* preloader = graphics->GetPreloadedPicManager())
            for (TPictureIO* picture : preloader->GetPreloadedPictures()) {
                if (g_graphicsDiagnostics.beginArea)
                    g_graphicsDiagnostics.beginArea(
                        1, "create " + std::string(picture->GetPath().GetFullPath().mb_str()), -1);
                picture->CreateSprite(false);
                if (g_graphicsDiagnostics.endArea)
                    g_graphicsDiagnostics.endArea(1, -1);
            }
        const int count = graphics->GetCacheSpriteCount();
        // The cache is updated only in frames where the number of sprites differs from the one
        // last seen.
        if (count != m_spriteCount) {
            m_spriteCount = count;
            graphics->UpdateCache();
        }
    }
    {
        TUpdateArea area("Tweens");
        if (!EngineUpdatePaused)
            runTweensAndDelays(static_cast<float>(dt));
    }

    if (!mainLoopHandlers.empty() && !MainLoopsPaused && L) {
        LuaDebugName("MainLoop");
        for (size_t i = 0; i < mainLoopHandlers.size(); ++i) {
            // The name is copied because the handler may change mainLoopHandlers while it runs,
            // which would invalidate a reference into the list.
            const std::string name = mainLoopHandlers[i];
            lua_settop(L, 0);
            std::vector<TArgument*> none, results;
            LuaExecuteHandler(name, none, results);
        }
        LuaDebugName("");
    }
    TScriptCallService& scripts = *Runtime().scripts;
    for (size_t i = 0; i < plugins.size(); ++i) {
        void* plugin = plugins[i];
        // The extra reference keeps the plugin alive until its update returns, even if the update
        // removes it from the list. The behaviours below are held in the same way.
        scripts.AddRef(plugin);
        scripts.PluginUpdate(plugin);
        scripts.Release(plugin);
    }
    if (m_store) {
        if (m_store->steam && m_store->steam->GetStatus())
            m_store->steam->Update();
        if (m_store->galaxy && m_store->galaxy->IsActive())
            m_store->galaxy->Update();
        if (m_store->eos && m_store->eos->IsActive())
            m_store->eos->Update();
    }
    // Computed before UpdateSystems, which receives the offset. From here on, everything runs even
    // while EngineUpdatePaused is set.
    updateQuake(dt);
    UpdateSystems(dt, m_quakeOffset);
    for (size_t i = 0; i < gameBehaviours.size(); ++i) {
        void* behaviour = gameBehaviours[i];
        scripts.AddRef(behaviour);
        // Behaviours receive seconds: a step of 16 ms becomes 0.016.
        scripts.BehaviourUpdate(behaviour, static_cast<float>(dt / 1000.0));
        scripts.Release(behaviour);
    }
}

// Picks a new random offset each time the accumulated time exceeds GameQuakeSpeed and holds it in
// between. With a speed of 50 and steps of 16 ms, the sums 16, 32 and 48 keep the old offset and
// 64 brings a new one. Without a quake the offset returns to zero at once.
void TGameControl::updateQuake(int dt) {
    const TBrnObjRef game = GetGameObject();
    if (!game.GetBool(TTGame::GameQuake)) {
        m_quakeOffset = wxPoint(0, 0);
        return;
    }
    m_quakeAccumulator += dt;
    if (m_quakeAccumulator <= game.GetInt(TTGame::GameQuakeSpeed))
        return;
    m_quakeOffset = wxPoint(0, 0);
    // In 64 bits: twice the largest force still fits.
    auto offset = [](int64_t force) {
        return static_cast<int>(static_cast<int64_t>(generator.rand() % static_cast<uint64_t>(2 * force)) - force);
    };
    // The force must be positive, since offset takes a remainder by twice its value. A force of 5
    // gives 0 to 9 from the remainder, and so -5 to 4 after the subtraction. An axis without force
    // stays at 0.
    if (game.GetInt(TTGame::GameQuakeForceX) > 0)
        m_quakeOffset.x = offset(game.GetInt(TTGame::GameQuakeForceX));
    if (game.GetInt(TTGame::GameQuakeForceY) > 0)
        m_quakeOffset.y = offset(game.GetInt(TTGame::GameQuakeForceY));
    m_quakeAccumulator = 0;
}

// Advances the tween lists and then the delay lists. Each callback returns whether its entry
// stays, and an entry that leaves must first release the reference it holds.
void TGameControl::runTweensAndDelays(float dt) {
    Lists& lists = *m_lists;
    TScriptCallService& scripts = *Runtime().scripts;
    lists.luaRefTweens.Pass(true, [&](TLuaRefTween& e) {
        e.tween.Update(dt);
        clearLuaStack();
        bool goOn = false;
        // The function decides whether the tween goes on: a false result ends it before its time,
        // and so does a missing Lua state.
        if (L) {
            lua_pushnumber(L, e.tween.value);
            goOn = LuaDoRef(e.ref, 1);
        }
        if (!goOn || e.tween.IsFinished()) {
            luaUnrefIfOpen(e.ref);
            return false;
        }
        return true;
    });
    lists.scriptTweens.Pass(true, [&](TScriptTween& e) {
        e.tween.Update(dt);
        // Called before the test for the end, so the closure also receives the value of the last
        // step.
        scripts.CallFloat(e.closure, static_cast<float>(e.tween.value));
        if (e.tween.IsFinished()) {
            scripts.Release(e.closure);
            return false;
        }
        return true;
    });
    // The second callback lowers the count for an entry that leaves, which keeps the index used by
    // StartTween in step with the list.
    lists.objectTweens.PassInPlace([&](TObjTweenEntry& e) { return e.tween.update(dt); },
                                   [&](const TObjTweenEntry& e) { --lists.objectTweenIndex.Count(e.slot); });
    lists.luaNameTweens.Pass(true, [&](TLuaNameTween& e) {
        e.tween.Update(dt);
        if (L) {
            clearLuaStack();
            // A name with a dot, such as door.x, is a field in a table and cannot be set as a
            // global. It is run as an assignment instead, for example door.x = 12.500000. A plain
            // name is set directly, without compiling a chunk.
            if (e.name.find('.') != std::string::npos) {
                char value[64];
                std::snprintf(value, sizeof value, "%f", e.tween.value);
                LuaDoString(e.name + " = " + value, e.name);
            } else {
                lua_pushnumber(L, e.tween.value);
                lua_setglobal(L, e.name.c_str());
            }
        }
        return !e.tween.IsFinished();
    });
    lists.luaCodeDelays.Pass(false, [&](TLuaCodeDelay& e) {
        // Counts down in milliseconds and fires in the first frame that reaches zero or below: 100
        // ms in steps of 16 leaves 4 after six frames and fires in the seventh. A delay of 0 fires
        // in the first pass that handles it.
        e.remaining -= dt;
        if (e.remaining > 0)
            return true;
        clearLuaStack();
        if (L)
            LuaDoString(e.chunk, e.chunk);
        return false;
    });
    lists.scriptDelays.Pass(false, [&](TScriptDelay& e) {
        e.remaining -= dt;
        if (e.remaining > 0)
            return true;
        scripts.Call(e.machine);
        // Gives back the reference taken in SetDelay, and only after the call, so the state
        // machine is alive while it runs.
        scripts.Release(e.machine);
        return false;
    });
    lists.luaRefDelays.Pass(false, [&](TLuaRefDelay& e) {
        e.remaining -= dt;
        if (e.remaining > 0)
            return true;
        clearLuaStack();
        if (L)
            LuaDoRef(e.ref, 0);
        // The function is released after it has run; the entry is gone afterwards, so a delay
        // fires once.
        luaUnrefIfOpen(e.ref);
        return false;
    });
}
