#pragma once
// The engine's behaviour base classes as scripts derive from them: their
// slot orders, tables of empty defaults read from static prototypes, slot
// calls under the trap, and the natives that find entities and walk the
// behaviours of scene objects.

#include <cstdint>
#include <vector>

#include "zorbel/zbStruct.h"

class TBrnObjRef;

// The six behaviour classes have the layout of an engine-object wrapper:
// table, count word, the engine object's handle, and (all but the game
// behaviour) the entity id.
struct ZbBehaviour : Struct {
    void* obj;   // TBrnObjRef: one counted pointer
    int32_t ID;  // entity id
};

enum class ZbBase : uint8_t {
    GameBehaviour,
    ObjectBehaviour,
    CharacterBehaviour,
    SceneBehaviour,
    ButtonBehaviour,
    InterfaceBehaviour,
    AudioSource,
    EditorPlugin,
};
constexpr int kZbBaseCount = 8;

// Slot positions (slots 0 and 1 are the destructors in every class).
namespace zbslot {
enum Game : int {
    GameAwake = 2,
    GameOnDestroy,
    GameFixedUpdate,
    GameUpdate,
    GameRender,
    GameMouseEvent,
    GameKeyboardEvent,
    GameControllerEvent,
    GameSceneChanged,
    GameSlots
};
enum Object : int {
    ObjectAwake = 2,
    ObjectOnDestroy,
    ObjectFixedUpdate,
    ObjectUpdate,
    ObjectRender,
    ObjectMouseEvent,
    ObjectOnContact,
    ObjectOnContactEnd,
    ObjectSlots
};
enum Character : int {
    CharacterAwake = 2,
    CharacterOnDestroy,
    CharacterOnStateChange,
    CharacterMouseEvent,
    CharacterRender,
    CharacterUpdate,
    CharacterFixedUpdate,
    CharacterSlots
};
enum Scene : int {
    SceneBeginScene = 2,
    SceneEndScene,
    SceneMouseEvent,
    SceneRender,
    SceneUpdate,
    SceneFixedUpdate,
    SceneSlots
};
enum Button : int {
    ButtonAwake = 2,
    ButtonOnDestroy,
    ButtonMouseEvent,
    ButtonRender,
    ButtonUpdate,
    ButtonFixedUpdate,
    ButtonSlots
};
enum Interface : int {
    InterfaceAwake = 2,
    InterfaceOnDestroy,
    InterfaceMouseEvent,
    InterfaceRender,
    InterfaceUpdate,
    InterfaceFixedUpdate,
    InterfaceSlots
};
enum Audio : int { AudioFillBuffer = 2, AudioSlots };
enum Plugin : int { PluginLoad = 2, PluginUpdate, PluginSlots };
}  // namespace zbslot

// The number of slots of a base class (destructors included).
int ZbBaseSlotCount(ZbBase base);
// The table of empty defaults, marked native: slot 0 does nothing, slot 1
// frees the object, every other slot does nothing (EditorPlugin::Load
// returns false).
void** ZbBaseTable(ZbBase base);
// A static prototype object of the class, for the class registration (its
// first word is the table).
void* ZbBasePrototype(ZbBase base);

// Calls a slot under a trap of its own; false after a script failure or a
// refused call. Null behaviours and empty slots are skipped (true).
bool ZbCallSlot(void* behaviour, int slot);
bool ZbCallSlot(void* behaviour, int slot, float value);
bool ZbCallSlot(void* behaviour, int slot, void* argument);
// The end of an owner's behaviours: each one's OnDestroy (the slot given),
// then its reference dropped under a trap. The list is taken out first, as
// OnDestroy may attach or remove behaviours; those attached meanwhile are
// dropped without an OnDestroy. The list ends empty.
void ZbDestroyBehaviours(std::vector<void*>& behaviours, int onDestroySlot);
// EditorPlugin::Load through the slot; false on failure.
bool ZbCallLoad(void* plugin);

// What the game control and the scenes supply: the entity of an engine
// object's scene entity (-1 when none); the entities whose scene objects
// have behaviours, in hub order; one entity's behaviour list, by its whole
// id (null for a stale id or an entity without a scene object).
using ZbEntityOfObject = int32_t (*)(const TBrnObjRef& object);
using ZbBehaviourEntities = void (*)(std::vector<uint32_t>& out);
using ZbEntityBehaviours = const std::vector<void*>* (*)(uint32_t entity);
extern ZbEntityOfObject gZbEntityOfObject;
extern ZbBehaviourEntities gZbBehaviourEntities;
extern ZbEntityBehaviours gZbEntityBehaviours;

// Object::GetEntity: the entity of the wrapped engine object, -1 when none.
int32_t ObjectGetEntity(void* wrapper);
// ObjectBehaviour::GetBehaviours: calls closure slot 2 with each behaviour
// of every entity (last entity first), or of one entity. Each call has a
// trap of its own: a failing call skips only that behaviour.
void GetBehaviours(void* closure);
void GetBehaviours_1(int32_t entity, void* closure);
