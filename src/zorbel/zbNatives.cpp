/*
 * Serves a body lookup that goes through a replaceable hook, and a configuration object whose
 * table, creation and destruction have to agree on its fields.
 */
#include "zorbel/zbNatives.h"

#include <utility>

PhysicsBodyLookup gPhysicsBodyLookup = nullptr;

void* ObjectBehaviour::F_Body(ObjectBehaviour* self) {
    if (!self || !gPhysicsBodyLookup)
        return nullptr;
    // The mask drops the bits above the index: ID 0x300005 looks up entity 5.
    return gPhysicsBodyLookup(self->ID & kEntityIndexMask);
}

void** zb_ActionPartConfig::Table() { return NativeObjectTable<&Destroy>(); }

zb_ActionPartConfig* zb_ActionPartConfig::Init() {
    // Zero-filled: IsIf false, every string empty, every reference and number 0.
    auto* c = static_cast<zb_ActionPartConfig*>(zbAllocObject(sizeof(zb_ActionPartConfig)));
    if (!c)
        return nullptr;
    c->vtable = Table();
    c->count = 1;
    return c;
}

void zb_ActionPartConfig::Destroy(void* self) {
    auto* c = static_cast<zb_ActionPartConfig*>(self);
    // Each field is nulled before its reference is released, so the object holds no stale pointer
    // while StructDeref runs.
    for (varr** a : {&c->Integer1.Options, &c->Integer2.Options, &c->Integer3.Options, &c->String.Options,
                     &c->Link1Filter, &c->Link2Filter, &c->Link3Filter})
        StructDeref(std::exchange(*a, nullptr));
    for (zb_string* s : {&c->Group, &c->Link1.Text, &c->Link2.Text, &c->Integers.PointLabel, &c->Integer1.Text,
                         &c->Integer2.Text, &c->Integer3.Text, &c->Path.Text, &c->String.Text})
        zb_string::CleanUp(s);
}
