#include "zorbel/runtime/ZorbelScope.h"

#include "zorbel/runtime/ZorbelBehaviours.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "base/wxlog.h"
#include "base/wxthread.h"
#include "zorbel/runtime/ZorbelRuntime.h"

ZbCreateEventHook gZbCreateEvent = nullptr;

float zb_Math::F_Pi() {
  const uint32_t bits = 0x40490FDB;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

int32_t GetHashCodeS(const zb_string& s) {
  uint64_t h = 0;
  const char* p = s.data;
  for (uint64_t i = 0; p && i < s.size && p[i]; ++i) {
    h += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(p[i])));
    h += h << 10;
    h ^= h >> 6;
  }
  h *= 9;
  uint32_t r = static_cast<uint32_t>(h ^ (h >> 11));
  r += r << 15;
  return static_cast<int32_t>(r);
}

int32_t GetHashCodeI(int32_t v) { return v; }

int32_t GetHashCodeF(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

int32_t GetHashCodeD(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return static_cast<int32_t>(static_cast<uint32_t>(bits) << 1);
}

int64_t GetHashCodeL(int64_t v) { return v; }

namespace {

void SetResult(zb_string* result, const char* text) {
  if (!result) return;
  zb_string::Init(result);
  result->Set(text);
}

// One integer conversion with flags, width and precision of at most two
// digits each; "%%" is text.
bool OneIntegerConversion(std::string_view f) {
  int conversions = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (i + 1 < f.size() && f[i + 1] == '%') {
      ++i;
      continue;
    }
    ++i;
    while (i < f.size() && std::strchr("-+ #0", f[i])) ++i;
    for (int d = 0; d < 2 && i < f.size() && f[i] >= '0' && f[i] <= '9'; ++d) ++i;
    if (i < f.size() && f[i] == '.') {
      ++i;
      for (int d = 0; d < 2 && i < f.size() && f[i] >= '0' && f[i] <= '9'; ++d) ++i;
    }
    if (i >= f.size() || !std::strchr("diouxXc", f[i])) return false;
    ++conversions;
  }
  return conversions == 1 && f.find('\0') == std::string_view::npos;
}

}  // namespace

void ByteToString(zb_string* result, int8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
  SetResult(result, text);
}

void ByteToString2(zb_string* result, int8_t v, const zb_string& format) {
  // Checked and copied on the stack: a failure abandons this frame.
  const std::string_view f = format.View();
  char text[256];
  if (f.size() >= 64 || !OneIntegerConversion(f)) {
    std::snprintf(text, sizeof text, "invalid format %.*s for type byte", static_cast<int>(std::min<size_t>(f.size(), 200)),
                  f.data() ? f.data() : "");
    jit_fail(text);
  }
  char copy[64];
  std::memcpy(copy, f.data(), f.size());
  copy[f.size()] = 0;
  // Bounded: the width is at most two digits, and the buffer cuts the rest.
  std::snprintf(text, sizeof text, copy, static_cast<int>(v));
  SetResult(result, text);
}

void zb_ptr_ToString(zb_string* result, void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  SetResult(result, text);
}

// The whole 64-bit count of milliseconds: no wrap after 24.8 days.
float zb_gettime() {
  static const TTimer timer;
  return static_cast<float>(static_cast<double>(timer.GetTime()) / 1000.0);
}

// The base tables carry the empty defaults of every slot.
void** ZbAudioSourceTable() { return ZbBaseTable(ZbBase::AudioSource); }

void** ZbEditorPluginTable() { return ZbBaseTable(ZbBase::EditorPlugin); }

namespace {

void* WriteHeader(void* object, void** table, uint64_t count) {
  if (!object) return object;
  auto* s = static_cast<Struct*>(object);
  s->vtable = table;
  s->count = count;
  return object;
}

}  // namespace

void* ConstructAudioSource(void* object) { return WriteHeader(object, ZbAudioSourceTable(), 0); }

void DeconstructAudioSource(void*) {}

void* ConstructEditorPlugin(void* object) { return WriteHeader(object, ZbEditorPluginTable(), 1); }

bool CreateEvent0(zbe_CreateEventType type, const wxPoint& point, int32_t first, int32_t second) {
  if (gZbCreateEvent) return gZbCreateEvent(type, point, first, second);
  if (wxLog::loglevel >= wxLOG_Error) wxLog::log(wxLOG_Error, L"Event can't be pushed: %s", "no event queue");
  return false;
}

bool CreateEvent1(zbe_CreateEventType type, const wxPoint& point) { return CreateEvent0(type, point, 0, 0); }

bool CreateEvent2(zbe_CreateEventType type) { return CreateEvent0(type, wxPoint(), 0, 0); }
