// Where characters meet the running scene and game control: the scene's set
// of characters, placing a character on a scene, and the factory that makes
// game control's characters.
#include "data/schema/character.h"
#include "data/schema/scene.h"
#include "player/character/characterEvth.h"
#include "player/components/components.h"
#include "player/components/behaviourComponents.h"
#include "player/gameParts.h"
#include "player/scene/sceneGame.h"
#include "data/schema/script.h"
#include "zorbel/runtime/ZorbelBehaviours.h"

// Sorts the characters into three cases by the scene link in their data: on this scene, on the old
// scene during a fade, or elsewhere. A character without an entity is passed over, since there is
// nothing to tag.
void TGScene::SetCharacters() {
    if (!GameParts())
        return;
    EEntityHub* hub = EE();
    const TRunningScene* old = GameParts()->GetOldScene();
    const bool fading = GameParts()->FadingToNewScene();
    for (TRuntimeCharacter* r : GameParts()->GetCharacters()) {
        auto* c = dynamic_cast<TGCharacter*>(r);
        if (!c || c->entity == kNoEntity)
            continue;
        const uint32_t e = c->entity;
        const TBrnObjRef own = c->object.GetLink(TTCharacter::CharacterScene);
        // The IsEmpty test keeps a character without a scene from matching a scene object that is
        // empty as well.
        if (!m_scene.IsEmpty() && own == m_scene) {
            hub->FAssignOrReplace<ERenderable>(e);
            hub->FAssignOrReplace<ECharacterOnScene>(e);
            if (EParent* parent = hub->FGet<EParent>(e)) {
                parent->parent = m_entity;
                parent->depth = 1;
            }
            c->CheckWalkingSound();
            c->SetRandomTime();
            c->InitWaySystem(0);
            continue;
        }
        // During a fade the old scene's characters keep their tags, parent, sound and animations.
        // They are taken off by a later call, once the fade is over.
        if (fading && old && !old->GetObject().IsEmpty() && own == old->GetObject())
            continue;
        if (hub->FGet<ERenderable>(e))
            hub->FRemove<ERenderable>(e);
        if (hub->FGet<ECharacterOnScene>(e))
            hub->FRemove<ECharacterOnScene>(e);
        c->StopWalkingSound();
        c->RemoveAnimations();
        // Parent -1 detaches the entity from the scene entity that the first case attached it to.
        if (EParent* parent = hub->FGet<EParent>(e)) {
            parent->parent = -1;
            parent->depth = 1;
        }
    }
}

// Treats both (-1, -1) and (0, 0) as "no position given" and then tries the scene's first stored
// object. With that object at (120, 300) the character goes there; with it at (0, 300) the given
// point is passed on unchanged, because both coordinates must be above zero.
void TGScene::InitialiseCharacter(const TBrnObjRef& character, const wxPoint& pos, int direction) {
    TRuntimeCharacter* c = GameParts() ? GameParts()->GetCharacterPointer(character) : nullptr;
    if (!c)
        return;
    wxPoint point = pos;
    if (point == wxPoint(-1, -1) || point == wxPoint(0, 0)) {
        TBList objects;
        m_scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
        if (!objects.empty()) {
            const wxPoint first = TBrnObjRef(objects.front()).GetPoint(TTObject::ObjectPosition);
            if (first.x > 0 && first.y > 0)
                point = first;
        }
    }
    c->AssignToScene(m_scene, point, direction);
}

void TGCharacter::LoadBehaviours() {
    TBList components;
    object.GetLinks(TTCharacter::CharacterComponents, eOrderStored, components);
    for (TBrennacObject* component : components) {
        if (TBrnObjRef(component).GetInt(TTComponent::ComponentType) != kBehaviourComponentType)
            continue;
        // Awake runs before the behaviour joins the list, so code that walks behaviours during
        // Awake does not see it yet. A component that yields no behaviour is skipped.
        if (Struct* behaviour = LoadBehaviour(object, component, GetEntity())) {
            // A failing Awake is trapped and logged; the behaviour stays.
            ZbCallSlot(behaviour, zbslot::CharacterAwake);
            behaviours.push_back(behaviour);
        }
    }
}

namespace {

// Makes THCharacter; scenes and interfaces come from the factory installed
// before.
class TCharacterFactory : public TRuntimeFactory {
public:
    // Not owned. It must be set before this factory is put to use, because the forwarding methods
    // call it without a test.
    TRuntimeFactory* previous = nullptr;
    std::unique_ptr<TRunningScene> NewScene() override { return previous->NewScene(); }
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& character) override {
        // The scene is set when the character is placed.
        return std::make_unique<THCharacter>(character, TBrnObjRef());
    }
    std::unique_ptr<TRuntimeInterface> NewInterface(const TBrnObjRef& iface) override {
        return previous->NewInterface(iface);
    }
    void InitActionAreas(TBrennac* game) override { previous->InitActionAreas(game); }
    void ClearActionAreas() override { previous->ClearActionAreas(); }
};

// Has static storage because the runtime services keep a plain pointer to it.
TCharacterFactory characterFactory;

}  // namespace

// Wraps the factory that is installed at the time of the call, so that one has to be in place
// first. A repeated call must return early: previous would otherwise point at this factory itself,
// and NewScene would call itself without end.
void InstallCharacterRuntime() {
    TRuntimeServices services = Runtime();
    if (services.factory == &characterFactory)
        return;
    characterFactory.previous = services.factory;
    services.factory = &characterFactory;
    SetRuntimeServices(services);
}
