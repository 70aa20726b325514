#pragma once
// Small natives behind members of built-in script classes: hash codes,
// texts of bytes and pointers, the script clock, pi, the native halves of
// two script base classes, and synthetic input events. Natives returning a
// string receive its storage as a hidden first pointer.

#include <cstdint>

#include "base/wxgeometry.h"
#include "zorbel/zbStruct.h"

struct zb_Math {
  static float F_Pi();
};

int32_t GetHashCodeS(const zb_string& s);
int32_t GetHashCodeI(int32_t v);
int32_t GetHashCodeF(float v);
int32_t GetHashCodeD(double v);
int64_t GetHashCodeL(int64_t v);

void ByteToString(zb_string* result, int8_t v);
// The format takes one integer conversion; anything else stops the script.
void ByteToString2(zb_string* result, int8_t v, const zb_string& format);
void zb_ptr_ToString(zb_string* result, void* p);

// Seconds since the first call, from a 64-bit millisecond clock.
float zb_gettime();

void* ConstructAudioSource(void* object);
void DeconstructAudioSource(void* object);
void* ConstructEditorPlugin(void* object);

// The synthetic event types of the "createEvent" command.
enum zbe_CreateEventType : int32_t {};

// Pushes a synthetic input event; filled by the input layer. Unset, events
// cannot be pushed (logged).
using ZbCreateEventHook = bool (*)(int32_t type, const wxPoint& point, int32_t first, int32_t second);
extern ZbCreateEventHook gZbCreateEvent;

bool CreateEvent0(zbe_CreateEventType type, const wxPoint& point, int32_t first, int32_t second);
bool CreateEvent1(zbe_CreateEventType type, const wxPoint& point);
bool CreateEvent2(zbe_CreateEventType type);

// The native tables the two base-class constructors write.
void** ZbAudioSourceTable();
void** ZbEditorPluginTable();
