#include "zorbel/zbNatives.h"

#include <utility>

PhysicsBodyLookup gPhysicsBodyLookup = nullptr;

void* ObjectBehaviour::F_Body(ObjectBehaviour* self) {
  if (!self || !gPhysicsBodyLookup) return nullptr;
  return gPhysicsBodyLookup(self->ID & kEntityIndexMask);
}

void** zb_ActionPartConfig::Table() { return NativeObjectTable<&Destroy>(); }

zb_ActionPartConfig* zb_ActionPartConfig::Init() {
  // Zero-filled: IsIf false, every string empty, every reference and number 0.
  auto* c = static_cast<zb_ActionPartConfig*>(zbAllocObject(sizeof(zb_ActionPartConfig)));
  if (!c) return nullptr;
  c->vtable = Table();
  c->count = 1;
  return c;
}

void zb_ActionPartConfig::Destroy(void* self) {
  auto* c = static_cast<zb_ActionPartConfig*>(self);
  for (void*& o : c->Link1Filter) StructDeref(std::exchange(o, nullptr));
  for (APConfigLinkP& p : c->Integer1.parts) StructDeref(std::exchange(p.object, nullptr));
  StructDeref(std::exchange(c->String.object, nullptr));
  for (zb_string* s : {&c->Group, &c->Link1.table, &c->Link1.field, &c->Integers.text, &c->Integer1.parts[0].text,
                       &c->Integer1.parts[1].text, &c->Integer1.parts[2].text, &c->Path.text, &c->String.text})
    zb_string::CleanUp(s);
}
