// JSON documents for scripts. Parsing is iterative, so the nesting depth of
// a text cannot exhaust the stack; the values live in the document's pool,
// which frees them without walking the tree.

#include "zorbel/runtime/library/ZbJson.h"

#include <cstring>
#include <new>
#include <string_view>

#include <rapidjson/document.h>

#include "base/wxlog.h"
#include "zorbel/runtime/ZorbelRuntime.h"

namespace {

using Document = rapidjson::Document;

void Destroy(void* self) {
    auto* d = static_cast<zb_JsonDocument*>(self);
    delete static_cast<Document*>(d->document);
    d->document = nullptr;
}

const Document* DocumentOf(const zb_JsonDocument* self) {
    return self ? static_cast<const Document*>(self->document) : nullptr;
}

}  // namespace

void** zb_JsonDocument::Table() { return NativeObjectTable<&Destroy>(); }

void* zb_Json::Parse(const zb_string* json) {
    const std::string_view text = json ? json->View() : std::string_view();
    const size_t length = text.empty() ? 0 : strnlen(text.data(), text.size());
    auto* object = static_cast<zb_JsonDocument*>(zbAllocObject(sizeof(zb_JsonDocument)));
    if (!object)
        jit_fail("out of memory");
    object->vtable = zb_JsonDocument::Table();
    object->count = 1;
    // The document owns a pool of 64 KiB chunks and a parse stack of 1 KiB.
    bool failed = false;
    size_t code = 0, offset = 0;
    ZbNoThrow([&] {
        auto* document = new Document(nullptr, 1024);
        object->document = document;
        document->Parse<rapidjson::kParseIterativeFlag>(text.data() ? text.data() : "", length);
        failed = document->HasParseError();
        code = static_cast<size_t>(document->GetParseError());
        offset = document->GetErrorOffset();
        return 0;
    });
    if (!failed)
        return object;
    BRN_LOG(0, L"json parse error %d, at %d", static_cast<int>(code), static_cast<int>(offset));
    StructDeref(object);
    return nullptr;
}

void zb_Json::Serialize(zb_string* out, void*) { zb_string::Init(out); }
void* zb_Json::Deserialize(const zb_string*) { return nullptr; }

int32_t zb_JsonDocument::Len(zb_JsonDocument*) { return 0; }
void* zb_JsonDocument::IndexInt(zb_JsonDocument*, int32_t) { return nullptr; }
int32_t zb_JsonDocument::GetInt(zb_JsonDocument*, const zb_string*) { return 0; }

void zb_JsonDocument::GetString(zb_string* out, zb_JsonDocument* self, const zb_string* name) {
    zb_string::Init(out);
    const Document* document = DocumentOf(self);
    // A missing member, a member that is no string, or a top level that is no
    // object gives empty text.
    if (!document || !document->IsObject())
        return;
    const std::string_view wanted = name ? name->View() : std::string_view();
    for (auto m = document->MemberBegin(); m != document->MemberEnd(); ++m) {
        const std::string_view key(m->name.GetString(), m->name.GetStringLength());
        if (key != wanted)
            continue;
        if (!m->value.IsString())
            return;
        const char* s = m->value.GetString();
        out->Set(std::string_view(s, strnlen(s, m->value.GetStringLength())));
        return;
    }
}
