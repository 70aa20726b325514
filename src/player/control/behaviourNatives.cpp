// The typed-script natives of attaching and removing behaviours and of
// entity ids, handed to the class registration: generated code passes the
// engine-object wrapper, whose handle they read.
#include "player/control/behaviourNatives.h"

#include "player/control/behaviourAttach.h"
#include "player/object/objectPhysics.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelWrappers.h"

namespace {

// Adapts an attach or remove function to the wrapper object that generated code passes. The
// function is a template argument, so each instance is a plain function with an address of its
// own, as the table below needs. A null wrapper makes the call do nothing.
template <void (*F)(const TBrnObjRef&, void*)>
void Bound(BrnObj* self, void* behaviour) {
    if (self)
        F(self->obj, behaviour);
}

// A null wrapper gives -1, the same answer as an object without a running entity.
int32_t EntityId(BrnObj* self) { return self ? GetEntityId(self->obj) : -1; }

template <class T>
void* N(T f) {
    // The signature is lost here, so the class registration must call each entry with exactly the
    // parameters of its function: wrapper and behaviour for the bound ones, the wrapper alone for
    // EntityId.
    return reinterpret_cast<void*>(f);
}

}  // namespace

void InstallBehaviourNatives() {
    // Static storage keeps the rows valid after this function returns.
    static const ZbPlayerNative kNatives[] = {
        {"Game", "AttachBehaviour", N(&Bound<&AttachGameBehaviour>)},
        {"Game", "RemoveBehaviour", N(&Bound<&RemoveGameBehaviour>)},
        {"Scene", "AttachBehaviour", N(&Bound<&AttachSceneBehaviour>)},
        {"Scene", "RemoveBehaviour", N(&Bound<&RemoveSceneBehaviour>)},
        {"Object", "AttachBehaviour", N(&Bound<&AttachObjectBehaviour>)},
        {"Object", "RemoveBehaviour", N(&Bound<&RemoveObjectBehaviour>)},
        {"Character", "AttachBehaviour", N(&Bound<&AttachCharacterBehaviour>)},
        {"Character", "RemoveBehaviour", N(&Bound<&RemoveCharacterBehaviour>)},
        {"Button", "AttachBehaviour", N(&Bound<&AttachButtonBehaviour>)},
        {"Button", "RemoveBehaviour", N(&Bound<&RemoveButtonBehaviour>)},
        {"Interface", "AttachBehaviour", N(&Bound<&AttachInterfaceBehaviour>)},
        {"Interface", "RemoveBehaviour", N(&Bound<&RemoveInterfaceBehaviour>)},
        {"BrnObj", "EntityId", N(&EntityId)},
    };
    // The natives are appended to a list, so a second run would enter them twice; later calls
    // return here.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The count follows from the array size, so a new row needs no other change.
    ZbAppendPlayerNatives(kNatives, static_cast<int>(sizeof kNatives / sizeof kNatives[0]));
    InstallObjectPhysicsNatives();
}
