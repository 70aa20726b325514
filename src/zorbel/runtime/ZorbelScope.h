#pragma once
// Small natives behind members of built-in script classes: hash codes,
// texts of bytes and pointers, the script clock, pi, the native halves of
// two script base classes, and synthetic input events. Natives returning a
// string receive its storage as a hidden first pointer.

#include <cstdint>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------
// Stored compiled code: the container around the node records, the built-in
// modules and the loading of a game's scripts.

class TBList;
class INode;
class ClassDef;
class ExtensionDef;

// A payload (the bytes under the base64 text): its int32 body length, then a
// zlib stream of the body. Opens it into `body` and sets INode::Version from
// the body's header, leaving `pos` at the first record. A damaged payload is
// logged ("decompressing code failed") and false, and nothing is set.
bool ZbOpenPayload(const std::string& payload, std::string& body, int& pos);
// Reads every record from `pos` to the end of the body, the unknown kinds
// skipped. Damaged records: false with `error`, every node read freed and
// `out` left as it was.
bool ZbReadRecords(const std::string& body, int pos, std::vector<INode*>& out, std::string& error);
// The payload of a body: length prefix and zlib stream; empty when the
// compressor fails.
std::string ZbPackBody(const std::string& body);
// A new body: the mark and the code version ZbOpenPayload reads back.
std::string ZbNewBody();
// The base64 text of a body's payload. Empty, with the cause logged, when
// the records were not all written (`error` says why) or packing fails.
std::string ZbEncodeBody(const std::string& body, bool written, std::string& error);

// The classes and extensions of a built-in module's payload bytes (base64
// decoded), the other records dropped; false, logged, when it is damaged.
bool ZbReadModule(std::string& payload, std::vector<ClassDef*>& classes, std::vector<ExtensionDef*>& extensions);
// Loads one built-in module from its payload bytes (base64 decoded).
void LoadZB(std::string& payload);

// Reads the compiled code ("#" text in "BlockContainerCode") of a game's
// block containers, registers, analyses and compiles it and runs the static
// constructors. `source`: source text of compile units, empty from the player.
void LoadZorbelClasses(TBList& objects, const std::string& source);
