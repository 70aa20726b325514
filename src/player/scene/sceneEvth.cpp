// The running scene follows changes of its scene object's fields.
#include "player/scene/sceneEvth.h"

#include <algorithm>

#include "audio/soundInterface.h"
#include "data/schema/character.h"
#include "data/schema/scene.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"

namespace {}  // namespace

// Carries field changes of the scene object over to the running scene while the handler is
// registered. RegisterEvents needs m_scene to be set; after that OnEvent picks the work by field
// id and reads the new value back from m_scene. Results go to components of the scene entity, the
// sound manager, the characters or methods of TGScene. Unregistering here comes before the base
// destructor deletes the scene's objects, so no event reaches a half-destroyed handler.
THScene::~THScene() { UnregisterEvents(); }

// The handler is removed from the object it was put on, remembered, not
// from whatever the scene refers to by then.
void THScene::RegisterEvents() {
    if (m_scene.IsEmpty())
        return;
    // Dropping the old registration first keeps the handler on one object at most, even when
    // called twice.
    UnregisterEvents();
    m_registered = m_scene;
    m_registered.RegisterEventHandler(this, false);
}

void THScene::UnregisterEvents() {
    if (!m_registered.IsEmpty())
        m_registered.UnRegisterEventHandler(this);
    // Emptied so that a second call, such as the destructor's, does nothing.
    m_registered = TBrnObjRef();
}

void THScene::OnEvent(int field, TBrennacObject*) {
    RSceneScroll* scroll = m_entity >= 0 ? EE()->FGet<RSceneScroll>(static_cast<uint32_t>(m_entity)) : nullptr;
    switch (field) {
    // Does nothing while Clear is deleting the objects, since m_clearing is then above zero.
    case TTScene::SceneObjects: syncObjects(); break;
    case TTScene::SceneScrollOnEdges:
        if (scroll)
            scroll->scrollOnEdges = m_scene.GetBool(TTScene::SceneScrollOnEdges);
        break;
    case TTScene::SceneScrollableArea:
        // As it is: only the scene's start fills in the whole picture.
        if (scroll)
            scroll->scrollArea = m_scene.GetRect(TTScene::SceneScrollableArea);
        break;
    case TTScene::SceneBrightness: {
        const int value = m_scene.GetInt(TTScene::SceneBrightness);
        const int clamped = std::clamp(value, 0, 100);
        // A value of 140 is stored back as 100, and the component below then gets 1.0.
        if (clamped != value)
            m_scene.SetValue(TTScene::SceneBrightness, clamped, eSendNever);
        if (m_entity >= 0)
            EE()->FAssignOrReplace<RBrightness>(static_cast<uint32_t>(m_entity),
                                                RBrightness{static_cast<float>(clamped) / 100.0f});
        break;
    }
    case TTScene::SceneBackgroundMusic:
        if (TSoundInterface* sound = GameParts() ? GameParts()->GetSoundManager() : nullptr)
            sound->Play(m_scene.GetPath(TTScene::SceneBackgroundMusic), TBrnObjRef(),
                        m_scene.GetInt(TTScene::SceneMusicVolume), m_scene.GetInt(TTScene::SceneMusicBalance), false,
                        eSoundMusic, 3000, 0);
        break;
    case TTScene::SceneMusicVolume:
    case TTScene::SceneMusicBalance:
        if (TSoundInterface* sound = GameParts() ? GameParts()->GetSoundManager() : nullptr)
            sound->SetStats(m_scene.GetPath(TTScene::SceneBackgroundMusic), m_scene.GetInt(TTScene::SceneMusicVolume),
                            m_scene.GetInt(TTScene::SceneMusicBalance), eSoundMusic, true, 0);
        break;
    case TTScene::SceneCurrentWaySystem: {
        const TBrnObjRef way = m_scene.GetLink(TTScene::SceneCurrentWaySystem);
        if (way.IsEmpty() || !GameParts())
            break;
        const TBrnObjRef wayScene = way.GetParent();
        // A copy: a character may change the list while it takes the way.
        const std::vector<TRuntimeCharacter*> characters = GameParts()->GetCharacters();
        // The way system's parent scene decides who takes it, not m_scene; characters on other
        // scenes keep theirs.
        for (TRuntimeCharacter* c : characters)
            if (c && !wayScene.IsEmpty() && c->object.GetLink(TTCharacter::CharacterScene) == wayScene)
                c->SetWaySystem(way, true);
        break;
    }
    case TTScene::SceneAudioBusses:
        if (TSoundInterface* sound = GameParts() ? GameParts()->GetSoundManager() : nullptr) {
            TBList buses;
            m_scene.GetLinks(TTScene::SceneAudioBusses, eOrderStored, buses);
            // Passed even when no bus is linked. The list is local, so the pointer is good only
            // during the call.
            sound->BusActivate(&buses);
        }
        break;
    case TTScene::SceneLightMap: SetCurrentLightmap(); break;
    default: break;
    }
}
