#pragma once
// Script JSON: parsing into a document object and reading string members of
// its top-level object.

#include <cstdint>

#include "zorbel/zbStruct.h"

namespace rapidjson {
template <typename Encoding, typename Allocator, typename StackAllocator>
class GenericDocument;
}

struct zb_Json {
    // A new document (count 1), or null with a log line on a syntax error.
    static void* Parse(const zb_string* json);
    static void Serialize(zb_string* out, void* obj);
    static void* Deserialize(const zb_string* json);
};

struct zb_JsonDocument : Struct {
    void* document;  // the parsed document, owned

    static int32_t Len(zb_JsonDocument* self);
    static void* IndexInt(zb_JsonDocument* self, int32_t index);
    static void GetString(zb_string* out, zb_JsonDocument* self, const zb_string* name);
    static int32_t GetInt(zb_JsonDocument* self, const zb_string* name);
    static void** Table();
};
