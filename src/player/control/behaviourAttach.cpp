// Typed-script behaviours attached to engine objects by scripts, and the
// lookup from a game object to the entity of its running engine object.
#include "player/control/behaviourAttach.h"

#include <algorithm>

#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"

// Finds the entity of a game object by asking in a fixed order: the running scene, what the scene
// holds, the object being loaded, the characters, then the interfaces and what they hold. The
// first hit wins and -1 means none. The attach and remove functions below build on this, so an
// object that is not running has no behaviour list to change.
int TGameControl::GetObject(const TBrnObjRef& object) const {
    if (object.IsEmpty())
        return -1;
    TRunningScene* scene = GetScene();
    if (scene && scene->GetObject() == object)
        return scene->GetEntity();
    if (scene) {
        const int e = scene->GetObject(object);
        if (e != -1)
            return e;
    }
    // Catches an object that is still loading and that the scene lookup did not find. IsAlive
    // comes first because the entity may have been destroyed since the pointer was set, and EObj
    // must not be asked about a dead one.
    if (currentlyLoading && EE()->IsAlive(currentlyLoading->entity) &&
        EObj(static_cast<int>(currentlyLoading->entity)) == object.GetObjectPointer())
        return static_cast<int>(currentlyLoading->entity);
    if (object.GetId().table == 0) {
        // A character made at run time has no runtime character.
        const TRuntimeCharacter* c = FindCharacter(object);
        // A character without an entity does not end the search; the interfaces are still asked.
        if (c && c->GetEntity() != -1)
            return c->GetEntity();
    }
    for (const TRuntimeInterface* i : m_allInterfaces) {
        if (i->object == object)
            return i->GetEntity();
        // An interface is asked about its contents right after its own object, so with several
        // holding the same object the first in the list decides.
        const int e = i->GetObject(object);
        if (e != -1)
            return e;
    }
    return -1;
}

// Only an exact match counts. Unlike GetCharacterPointer, there is no fallback to a current one.
TRuntimeInterface* TGameControl::GetInterface(const TBrnObjRef& object) const {
    for (TRuntimeInterface* i : m_allInterfaces)
        if (i->object == object)
            return i;
    return nullptr;
}

namespace {

// Gives the behaviour list of the object's entity, or null when there is no game, no entity or
// only a dead one. The entity is written out only once it is known to be alive, so callers preset
// it to -1.
std::vector<void*>* entityList(const TBrnObjRef& object, TBehaviourKind kind, int* entityOut = nullptr) {
    if (!g_pGameControl)
        return nullptr;
    const int entity = g_pGameControl->GetObject(object);
    if (entity < 0 || !EE()->IsAlive(static_cast<uint32_t>(entity)))
        return nullptr;
    if (entityOut)
        *entityOut = entity;
    return Runtime().objects->EntityBehaviours(entity, kind);
}

// Each list entry owns one reference, taken here and released in remove. Attaching the same
// behaviour twice makes two entries with two references. Awake runs before the entry exists, so
// script code in it does not yet find the behaviour in the list.
void attach(std::vector<void*>& list, void* behaviour, TBehaviourKind kind, int entity) {
    if (entity >= 0)
        EE()->Listen(static_cast<uint32_t>(entity));
    TScriptCallService& scripts = *Runtime().scripts;
    // A script error in Awake does not keep the behaviour out.
    scripts.BehaviourAwake(behaviour, kind);
    scripts.AddRef(behaviour);
    list.push_back(behaviour);
}

// Every entry equal to the behaviour leaves, in list order.
void remove(std::vector<void*>* list, void* behaviour, TBehaviourKind kind, bool destroy) {
    TScriptCallService& scripts = *Runtime().scripts;
    // The index moves on only past entries that stay, since erasing shifts the next entry into the
    // same place. Removing A from [A, B, A] erases index 0, steps over B, then erases index 1 and
    // leaves [B]. A null list ends the loop at once.
    for (size_t i = 0; list && i < list->size();) {
        if ((*list)[i] != behaviour) {
            ++i;
            continue;
        }
        // The entry goes before OnDestroy runs, so script code called from there no longer finds
        // it in the list.
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
        // The list keeps no reference now: one more keeps the behaviour
        // alive through its own OnDestroy.
        scripts.AddRef(behaviour);
        if (destroy)
            scripts.BehaviourOnDestroy(behaviour, kind);
        // Two releases for two references: the one just taken and the one that the list entry had
        // held since it was attached.
        scripts.Release(behaviour);
        scripts.Release(behaviour);
    }
}

TRunningScene* sceneOf(const TBrnObjRef& object) {
    // Only the scene now running has a behaviour list to offer; for any other scene the request
    // comes to nothing.
    TRunningScene* scene = g_pGameControl ? g_pGameControl->GetScene() : nullptr;
    return scene && scene->GetObject() == object ? scene : nullptr;
}

}  // namespace

void AttachGameBehaviour(const TBrnObjRef& /*game*/, void* behaviour) {
    // There is one running game control, so the game passed in is not looked at.
    if (g_pGameControl && behaviour)
        attach(g_pGameControl->gameBehaviours, behaviour, eGameBehaviour, static_cast<int>(g_pGameControl->entity));
}

void RemoveGameBehaviour(const TBrnObjRef& /*game*/, void* behaviour) {
    if (g_pGameControl)
        remove(&g_pGameControl->gameBehaviours, behaviour, eGameBehaviour, false);
}

void AttachSceneBehaviour(const TBrnObjRef& scene, void* behaviour) {
    TRunningScene* running = sceneOf(scene);
    if (!running || !behaviour)
        return;
    // BeginScene is not called: the scene runs already.
    if (running->GetEntity() >= 0)
        EE()->Listen(static_cast<uint32_t>(running->GetEntity()));
    // Scene behaviours do not go through attach, so no Awake is called either. The reference is
    // taken by hand because remove releases one for each entry.
    Runtime().scripts->AddRef(behaviour);
    running->behaviours.push_back(behaviour);
}

void RemoveSceneBehaviour(const TBrnObjRef& scene, void* behaviour) {
    if (TRunningScene* running = sceneOf(scene))
        remove(&running->behaviours, behaviour, eSceneBehaviour, false);
}

void AttachObjectBehaviour(const TBrnObjRef& object, void* behaviour) {
    int entity = -1;
    std::vector<void*>* list = entityList(object, eObjectBehaviour, &entity);
    if (!list || !behaviour)
        return;
    attach(*list, behaviour, eObjectBehaviour, entity);
    // Asked again because Awake has run script code in between, which may have destroyed the
    // entity. Assign-or-replace lets a second behaviour on the same entity pass through here as
    // well.
    if (EE()->IsAlive(static_cast<uint32_t>(entity)))
        EE()->FAssignOrReplace<TObjectBehaviour>(static_cast<uint32_t>(entity));
}

void RemoveObjectBehaviour(const TBrnObjRef& object, void* behaviour) {
    // The list may be null here; remove accepts that and does nothing.
    remove(entityList(object, eObjectBehaviour), behaviour, eObjectBehaviour, true);
}

void AttachCharacterBehaviour(const TBrnObjRef& character, void* behaviour) {
    int entity = -1;
    if (std::vector<void*>* list = entityList(character, eCharacterBehaviour, &entity); list && behaviour)
        attach(*list, behaviour, eCharacterBehaviour, entity);
}

void RemoveCharacterBehaviour(const TBrnObjRef& character, void* behaviour) {
    remove(entityList(character, eCharacterBehaviour), behaviour, eCharacterBehaviour, true);
}

void AttachButtonBehaviour(const TBrnObjRef& button, void* behaviour) {
    int entity = -1;
    if (std::vector<void*>* list = entityList(button, eButtonBehaviour, &entity); list && behaviour)
        attach(*list, behaviour, eButtonBehaviour, entity);
}

void RemoveButtonBehaviour(const TBrnObjRef& button, void* behaviour) {
    remove(entityList(button, eButtonBehaviour), behaviour, eButtonBehaviour, true);
}

void AttachInterfaceBehaviour(const TBrnObjRef& iface, void* behaviour) {
    // An interface keeps its behaviours itself, so it is found by GetInterface and not through an
    // entity. One without an entity still takes the behaviour; attach then skips Listen.
    TRuntimeInterface* running = g_pGameControl ? g_pGameControl->GetInterface(iface) : nullptr;
    if (running && behaviour)
        attach(running->behaviours, behaviour, eInterfaceBehaviour, running->GetEntity());
}

void RemoveInterfaceBehaviour(const TBrnObjRef& iface, void* behaviour) {
    TRuntimeInterface* running = g_pGameControl ? g_pGameControl->GetInterface(iface) : nullptr;
    if (running)
        remove(&running->behaviours, behaviour, eInterfaceBehaviour, true);
}

int GetEntityId(const TBrnObjRef& object) { return g_pGameControl ? g_pGameControl->GetObject(object) : -1; }
