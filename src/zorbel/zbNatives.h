#pragma once
// Small natives of the script runtime: the mouse-event record's methods, the
// "Body" property of scene-object behaviours, and the action-part
// configuration object that script plug-ins fill in.

#include <cstdint>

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

// Configuration records held by value inside the configuration object.
struct APConfigLink {
  zb_string table;
  zb_string field;
  int32_t flags;
  int32_t reserved;
};
struct APConfigIntegers {
  zb_string text;
};
struct APConfigLinkP {
  zb_string text;
  void* object;  // counted
};
struct APConfigInteger {
  APConfigLinkP parts[3];
};
struct APConfigLinkS {
  zb_string text;
  void* object;  // counted
};

// Script class "ActionPartConfig": owns nine strings and seven objects.
struct zb_ActionPartConfig : Struct {
  bool IsIf;
  zb_string Group;
  APConfigLink Link1;
  APConfigIntegers Integers;
  APConfigInteger Integer1;
  APConfigIntegers Path;
  APConfigLinkS String;
  void* Link1Filter[3];  // counted

  static zb_ActionPartConfig* Init();
  // Table slot 0: releases what the object holds, memory stays.
  static void Destroy(void* self);
  // The table shared by every configuration object; marked native.
  static void** Table();
};
