/*
 * Changes from one scene to the next, with or without a fade. ToScene queues a request, StartFade
 * takes the front one, MidFade puts the new scene in place and AfterFade cleans up and removes the
 * request, so the front of m_queue is the running change until then. DrawFade measures the
 * progress and calls MidFade or AfterFade when a half ends. While m_fading is set new requests
 * wait, and m_inAfterFade leaves the start of the next one to the caller.
 */
#include "player/control/sceneControl.h"

#include <SDL2/SDL_timer.h>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "graphics/graphics.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/cursorControl.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"

namespace {

uint64_t sdlTicks() { return SDL_GetTicks64(); }
uint64_t (*g_ticks)() = sdlTicks;

TBrnObjRef gameObject() { return g_pGameControl ? g_pGameControl->GetGameObject() : TBrnObjRef(); }

TSoundInterface* sound() { return g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr; }

void setNormalCursor(bool on) {
    if (g_pGameControl && g_pGameControl->GetCursorControl())
        g_pGameControl->GetCursorControl()->normalCursor = on;
}

void fadeAllSounds(int ms) {
    if (TSoundInterface* s = sound())
        s->FadeAll(ms, 0);
}

// Kinds the graphics interface composes as a fade; any other kind is shown
// by a plain composition.
bool composesAsFade(int kind) { return kind >= 1 && kind <= 12 && kind != 3 && kind != 7; }

// The cast to TFadeEnum happens only for the kinds that composesAsFade accepts, so other numbers
// from the game object never reach FadeIn.
void drawKind(int kind, float progress) {
    if (!graphics)
        return;
    if (composesAsFade(kind))
        graphics->FadeIn(static_cast<TFadeEnum>(kind), progress);
    else
        graphics->AfterDrawScene(false, true);
}

void setTunnel(const TBrnObjRef& game) {
    if (!graphics)
        return;
    graphics->fadeCenter = game.GetPoint(TTGame::GameFadeCenter);
    graphics->fadeCenter2 = game.GetPoint(TTGame::GameFadeInCenter);
    graphics->fadeBlurWidth = game.GetInt(TTGame::GameFadeRadius);
}

}  // namespace

uint64_t ControlTicks() { return g_ticks(); }
// Null brings back SDL's clock. Change clocks only between fades: DrawFade subtracts a start tick
// of the earlier clock, and the unsigned difference wraps if the new one is behind it.
void SetControlTicks(uint64_t (*ticks)()) { g_ticks = ticks ? ticks : sdlTicks; }

// The factory installed at this moment makes the first scene, so other services have to be set
// before the control is built. The methods below rely on m_current not being null.
TSceneControl::TSceneControl() : m_current(Runtime().factory->NewScene()) {}

TSceneControl::~TSceneControl() {
    if (m_old)
        m_old->ClearCharacters();
    if (m_current)
        m_current->ClearCharacters();
}

// Leaves m_current null, which Set, StartFade and Draw use without a check, so this belongs at the
// end of the control's use.
void TSceneControl::ClearScenes() {
    if (m_old)
        m_old->ClearCharacters();
    if (m_current)
        m_current->ClearCharacters();
    m_old.reset();
    m_current.reset();
    m_queue.clear();
    lastPlayableScene = TBrnObjRef();
}

void TSceneControl::Set(const TBrnObjRef& scene) { m_current->SetObject(scene); }

// The index is 1 only while Draw paints the old scene, so code that asks for the scene during
// DrawOld gets the old one.
TRunningScene* TSceneControl::GetScene() const { return m_drawIndex == 1 ? m_old.get() : m_current.get(); }

const TBrnObjRef& TSceneControl::GetSceneObject() const {
    // A static empty handle, because the method returns a reference that must outlive the call.
    static const TBrnObjRef none;
    const TRunningScene* scene = GetScene();
    return scene ? scene->GetObject() : none;
}

void TSceneControl::GetLastPlayableSceneParams(TBrnObjRef& scene, wxPoint& scroll) const {
    scene = lastPlayableScene;
    // A menu's own scroll position says nothing about the scene played before it, so the stored
    // one is given instead.
    const TRunningScene* running = GetScene();
    if (running && running->IsMenu())
        scroll = lastPlayableScrollPos;
    else
        scroll = running ? running->GetScrollPos() : wxPoint(0, 0);
}

void TSceneControl::ToScene(bool fade, const TBrnObjRef& scene, const TBrnObjRef& character, const wxPoint& position,
                            int direction, bool keepSceneMusic) {
    TFadeInfo info;
    info.fade = fade;
    info.scene = scene;
    info.character = character;
    info.position = position;
    info.direction = direction;
    info.keepSceneMusic = keepSceneMusic;
    m_queue.push_back(std::move(info));
    // During a fade the request just waits in the queue; it is started once the running change is
    // done.
    if (!m_fading)
        StartFade();
}

// Goes to the scene that is the object's parent and puts the character at the object's position.
// An empty character means the game's current one, and an object without a parent does nothing.
void TSceneControl::ChangeScene(const TBrnObjRef& character, const TBrnObjRef& object, bool fade, int direction) {
    const TBrnObjRef scene = object.GetParent();
    if (scene.IsEmpty())
        return;
    if (direction == -1) {
        // The opposite of the way the object faces.
        const int d = object.GetInt(TTObject::ObjectDirection);
        // An object facing 270 gives (270 + 180) % 360 = 90. A negative direction stays -1, as the
        // sum would turn it into a real angle.
        direction = d < 0 ? -1 : (d + 180) % 360;
    }
    const TBrnObjRef who = character.IsEmpty() ? gameObject().GetLink(TTGame::GameCurrentCharacter) : character;
    ToScene(fade, scene, who, object.GetPoint(TTObject::ObjectPosition), direction, false);
}

void TSceneControl::ChangeScene(const TBrnObjRef& character, const TBrnObjRef& scene, bool fade,
                                const wxPoint& position, int direction) {
    if (scene.IsEmpty())
        return;
    const TBrnObjRef who = character.IsEmpty() ? gameObject().GetLink(TTGame::GameCurrentCharacter) : character;
    ToScene(fade, scene, who, position, direction, false);
}

void TSceneControl::ShowScene(const TBrnObjRef& scene, bool fade, bool keepSceneMusic) {
    if (scene.IsEmpty())
        return;
    // With an empty character MidFade neither places nor clones one.
    ToScene(fade, scene, TBrnObjRef(), wxPoint(0, 0), -1, keepSceneMusic);
}

void TSceneControl::StartFade() {
    // Changes that finish at once start the next request here, in a loop:
    // AfterFade never starts one itself while this loop runs.
    while (!m_fading && !m_queue.empty()) {
        const TFadeInfo info = m_queue.front();
        const TBrnObjRef game = gameObject();
        const int effect = game.GetInt(TTGame::GameFadeEffect);
        const int delay = game.GetInt(TTGame::GameFadeDelay);
        if (info.fade && (effect < 0 || effect > 13))
            BRN_LOG(wxLOG_Warning, L"Unknown fade effect %d: the scenes blend without a fade.", effect);
        m_fading = true;
        setNormalCursor(false);
        // Copies the music path of the scene being left into the new scene, so that MidFade reads
        // the same path when it starts the scene's music.
        if (!info.keepSceneMusic && info.scene.GetBool(TTScene::SceneContinueMusic)) {
            TBrnObjRef target = info.scene;
            target.SetValue(TTScene::SceneBackgroundMusic,
                            m_current->GetObject().GetPath(TTScene::SceneBackgroundMusic), eSendNever);
        }
        // Taken only on the way from a playable scene into a menu, and before MidFade makes the
        // menu the current scene.
        if (!m_current->IsMenu() && info.scene.GetBool(TTScene::SceneIsMenu) && graphics)
            graphics->MakeSnapshotForSavegame(false);
        m_inAfterFade = true;
        // Here MidFade finishes the whole change through AfterFade, which clears m_fading, and the
        // loop goes on with the next request.
        if (effect == 0 || !info.fade) {
            fadeAllSounds(20);
            MidFade();
            m_inAfterFade = false;
            continue;
        }
        switch (effect) {
        case 2:
        case 5:
        case 6:
        case 8:
        case 9:
        case 10: fadeAllSounds(delay); break;
        case 3:
        case 7: fadeAllSounds(delay / 2); break;
        default: break;
        }
        // This reset has to come before the branches below, since MidFade sets m_secondHalf again.
        m_secondHalf = false;
        m_restartTimer = true;
        m_startTick = ControlTicks();
        m_duration = delay;
        // Effect 2 has only a first half: the old scene fades for the whole delay and DrawFade
        // then calls MidFade. Effect 1 swaps at once and has only a second half. Effect 3 has
        // both, each of delay / 2, so 1000 gives 500 and 500. The others swap at once and set
        // m_blend, which keeps the old scene alive beside the new one for the delay.
        if (effect == 2) {
        } else if (effect == 1) {
            MidFade();
        } else if (effect == 3) {
            m_duration = delay / 2;
        } else {
            m_blend = true;
            MidFade();
        }
        m_inAfterFade = false;
    }
}

// Makes the new scene current, places the character, switches the music and then either starts the
// second half or ends the change. It runs from StartFade when there is no first half, from
// DrawFade when that half is over, or from FinishFade.
void TSceneControl::MidFade() {
    if (m_queue.empty())
        return;
    const TBrnObjRef game = gameObject();
    const int effect = game.GetInt(TTGame::GameFadeEffect);
    const int delay = game.GetInt(TTGame::GameFadeDelay);
    const TFadeInfo info = m_queue.front();

    m_old = std::move(m_current);
    m_current = Runtime().factory->NewScene();
    m_current->SetObject(info.scene);
    m_current->RegisterEvents();
    // Without notification: the change handler would queue this scene again.
    TBrnObjRef(game).SetLink(TTGame::GameCurrentScene, info.scene, false);

    if (!info.character.IsEmpty()) {
        TRuntimeCharacter* character = g_pGameControl ? g_pGameControl->FindCharacter(info.character) : nullptr;
        if (character && character->GetEntity() >= 0) {
            // A clone left from an earlier change is destroyed first, as m_cloneEntity can
            // remember only one.
            if (m_cloneEntity >= 0 && EE()->IsAlive(static_cast<uint32_t>(m_cloneEntity)))
                EE()->DestroyEntity(static_cast<uint32_t>(m_cloneEntity));
            // The copy has to be made before InitialiseCharacter gives the character its new
            // position: it carries the transform, colour and animation the character had in the
            // old scene.
            m_cloneEntity = CloneEntity(character->GetEntity());
        }
        m_current->InitialiseCharacter(info.character, info.position, info.direction);
    }
    if (m_blend) {
        m_current->SetCharacters();
        // The new scene begins while the old one still blends out: it must
        // already know what it leaves, or leaving a menu would not resume
        // the game's actions, texts and dialog.
        if (m_old) {
            m_oldSceneWasMenu = m_old->IsMenu();
            oldSceneScrollPos = m_old->GetScrollPos();
        }
    } else if (m_old) {
        // Without blending the old scene ends completely before the new one begins.
        endOld();
    }
    m_current->BeginScene();

    if (TSoundInterface* s = sound()) {
        TBList buses;
        info.scene.GetLinks(TTScene::SceneAudioBusses, eOrderStored, buses);
        s->BusActivate(&buses);
        const wxFileName music = info.scene.GetPath(TTScene::SceneBackgroundMusic);
        if (music.GetFullName().empty())
            s->StopBackgroundMusic(effect != 2);
        else
            s->Play(music, TBrnObjRef(), info.scene.GetInt(TTScene::SceneMusicVolume),
                    info.scene.GetInt(TTScene::SceneMusicBalance), true, eSoundMusic, effect == 3 ? delay / 2 : delay,
                    0);
    }

    // Effect 2 has already spent its delay on the first half, so it ends here like a change
    // without a fade.
    if (effect != 0 && effect != 2 && info.fade) {
        m_secondHalf = true;
        m_restartTimer = true;
        m_startTick = ControlTicks();
        if (effect == 3)
            m_duration = delay / 2;
    } else {
        AfterFade();
    }
}

// Needs m_old to be set. The menu flag and the scroll position are read first, before EndScene and
// the reset take the scene apart.
void TSceneControl::endOld() {
    m_oldSceneWasMenu = m_old->IsMenu();
    oldSceneScrollPos = m_old->GetScrollPos();
    m_old->UnregisterEvents();
    m_old->EndScene();
    m_old->ClearCharacters();
    m_old.reset();
}

void TSceneControl::DrawFade() {
    const TBrnObjRef game = gameObject();
    const int effect = game.GetInt(TTGame::GameFadeEffect);
    const uint64_t now = ControlTicks();
    // A half counts from its first DrawFade, so the time MidFade spends on loading the new scene
    // does not use up the fade.
    if (m_restartTimer) {
        m_startTick = now;
        m_restartTimer = false;
    }
    // A delay of 0 or less ends the half at once.
    float progress = 1.0f;
    if (m_duration > 0) {
        // 125 ticks into a duration of 500 give 0.25; late frames are cut to 1, which ends the
        // half.
        progress = static_cast<float>(now - m_startTick) / static_cast<float>(m_duration);
        if (progress > 1.0f)
            progress = 1.0f;
    }
    if (m_secondHalf) {
        // Effect 3 is put together from two kinds: 2 while the old scene goes, 1 while the new one
        // comes. Effect 7 needs its centres and radius set before it is drawn.
        if (effect == 1 || effect == 3) {
            drawKind(1, progress);
        } else if (effect == 7) {
            setTunnel(game);
            drawKind(12, progress);
        } else {
            drawKind(effect, progress);
        }
        if (progress >= 1.0f)
            AfterFade();
    } else {
        if (effect == 2 || effect == 3) {
            drawKind(2, progress);
        } else if (effect == 7) {
            setTunnel(game);
            drawKind(11, progress);
        } else if (graphics) {
            graphics->AfterDrawScene(false, true);
        }
        if (progress >= 1.0f) {
            // MidFade can end the change by itself, as with effect 2. The flag keeps AfterFade
            // from starting the next request inside that call; it is started below once MidFade
            // has returned.
            m_inAfterFade = true;
            MidFade();
            m_inAfterFade = false;
            if (!m_fading)
                StartFade();
        }
    }
}

// Ends the running change: drops the old scene and the clone, gives the cursor back and takes the
// request off the queue. With an empty queue there is no change to end.
void TSceneControl::AfterFade() {
    if (m_queue.empty())
        return;
    // Only a blended change still has its old scene here; otherwise endOld has already removed it.
    if (m_blend && m_old) {
        m_old->EndScene();
        m_old->UnregisterEvents();
    }
    if (m_old) {
        m_oldSceneWasMenu = m_old->IsMenu();
        oldSceneScrollPos = m_old->GetScrollPos();
        m_old->ClearCharacters();
        m_old.reset();
    }
    if (m_cloneEntity >= 0) {
        const auto clone = static_cast<uint32_t>(m_cloneEntity);
        if (EE()->IsAlive(clone)) {
            // The copied animation is hidden first, because its pointer is read from the entity
            // that is destroyed next.
            if (RAnimation* a = EE()->FGet<RAnimation>(clone); a && a->animation)
                Runtime().animations->HideAnimation(a->animation, m_cloneEntity);
            EE()->DestroyEntity(clone);
        }
        m_cloneEntity = -1;
    }
    m_blend = false;
    m_current->SetCharacters();
    const TBrnObjRef game = gameObject();
    setNormalCursor(!game.GetBool(TTGame::GameHideCursor));
    m_fading = false;
    m_secondHalf = false;
    if (g_pGameControl) {
        g_pGameControl->SetClearMessage(true);
        g_pGameControl->ScrollToCharacterIfNeeded(game.GetLink(TTGame::GameScrollCharacter));
    }
    m_queue.pop_front();
    // The next request starts in the loop of StartFade when one runs.
    if (!m_inAfterFade && !m_queue.empty())
        StartFade();
}

// Brings a running fade to its end at once. Queued requests are not skipped: the next one starts
// with its own fade.
void TSceneControl::FinishFade() {
    if (!m_fading)
        return;
    m_inAfterFade = true;
    if (!m_secondHalf)
        MidFade();
    // Asked again because MidFade may have finished the change already; a second AfterFade would
    // then remove the next request from the queue.
    if (m_fading)
        AfterFade();
    m_inAfterFade = false;
    if (!m_fading)
        StartFade();
}

void TSceneControl::Draw() {
    // For a blend both scenes are drawn, the old one after the call with 1 and the new one after
    // the call with 2; the call with 0 follows when both are done.
    if (m_blend && graphics) {
        graphics->BeforeDrawScene(false, 1);
        m_drawIndex = 1;
        if (m_old)
            m_old->DrawOld();
        m_drawIndex = 0;
        graphics->BeforeDrawScene(false, 2);
    }
    m_current->Draw();
    if (m_blend && graphics)
        graphics->BeforeDrawScene(false, 0);
}

// Makes an entity that looks like the source, for MidFade to keep while the character moves on.
// Components the source lacks are left out, and -1 means that no entity could be made.
int TSceneControl::CloneEntity(int source) {
    EEntityHub& hub = *EE();
    const auto from = static_cast<uint32_t>(source);
    const uint32_t clone = hub.CreateEntity();
    if (!hub.IsAlive(clone))
        return -1;
    if (const EParent* p = hub.FGet<EParent>(from))
        hub.FAssignOrReplace<EParent>(clone, *p);
    if (const RColor* c = hub.FGet<RColor>(from))
        hub.FAssignOrReplace<RColor>(clone, *c);
    if (const RTransform* t = hub.FGet<RTransform>(from))
        hub.FAssignOrReplace<RTransform>(clone, t->matrix, t->inverse, false);
    if (const RAnimation* a = hub.FGet<RAnimation>(from); a && a->animation) {
        wxPoint position;
        float size = -1;
        // The clone gets its own animation, so AfterFade can hide it without touching the
        // character's. The position and size that CloneAnimation fills in go into ROverridePos; if
        // it returns null, the clone has neither component.
        if (TGAnimation* copy = Runtime().animations->CloneAnimation(a->animation, &position, &size)) {
            hub.FAssignOrReplace<ROverridePos>(clone, position, size);
            hub.FAssignOrReplace<RAnimation>(clone, copy);
        }
    }
    hub.FAssignOrReplace<ERenderable>(clone);
    hub.FAssignOrReplace<EActive>(clone);
    return static_cast<int>(clone);
}
