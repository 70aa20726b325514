#pragma once
// Small natives of the script runtime: the mouse-event record's methods, the
// "Body" property of scene-object behaviours, and the action-part
// configuration object that script plug-ins fill in.

#include <cstdint>

#include "zorbel/zbActionPartConfig.h"
#include "zorbel/zbStruct.h"

// The mouse-event record passed to behaviours.
struct zbs_MouseEvent {
    void Capture() {}
    void Skip() {}
};

// The entity-side state of a scene-object behaviour: the layout of an
// engine-object wrapper (the handle), then the entity id.
struct ObjectBehaviour : Struct {
    void* obj;    // the engine object's handle
    uint32_t ID;  // entity id; its low 20 bits are the index

    // The physics body of the behaviour's entity, or null.
    static void* F_Body(ObjectBehaviour* self);
};

// Finds the physics body component of an entity index, or null. Filled by
// the entity hub; unset, no entity has a body.
using PhysicsBodyLookup = void* (*)(uint32_t entityIndex);
extern PhysicsBodyLookup gPhysicsBodyLookup;
constexpr uint32_t kEntityIndexMask = 0xFFFFF;
