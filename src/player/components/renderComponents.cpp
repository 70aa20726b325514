#include "player/components/renderComponents.h"

#include <cstdio>

#include "base/wxlog.h"
#include "data/brennacobject.h"
#include "player/components/entitySystem.h"

std::string EscapeListingName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (c == ',' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

namespace {

// Type names of 31 bytes or more are owner records; names with a blank show
// the part after it.
std::string DisplayName(const std::string& typeName) {
    if (typeName.size() >= 31) return "EComponents";
    const size_t blank = typeName.find(' ');
    return blank == std::string::npos ? typeName : typeName.substr(blank + 1);
}

} // namespace

std::string EntityListing(int filter) {
    EEntityHub* hub = EE();
    auto& parents = hub->assure<EParent>();
    auto& objects = hub->assure<TBrennacObject*>();
    std::string text;
    const auto& ids = parents.Entities();
    for (size_t i = ids.size(); i-- > 0;) {
        const uint32_t e = ids[i];
        const EParent& p = parents.At(i);
        if (filter != -1 && p.parent != filter && int(e) != filter) continue;
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%d,%d,%d,%g,", int(e), p.depth, p.parent, double(p.order));
        text += numbers;
        if (TBrennacObject** object = objects.TryGet(e)) {
            if (*object) text += EscapeListingName(std::string((*object)->GetName()));
            text += ' ';
        }
        for (size_t slot = 0; slot < hub->PoolCount(); ++slot) {
            const brn::SparseSetBase* pool = hub->Pool(slot);
            if (!pool || !pool->Contains(e)) continue;
            text += DisplayName(hub->TypeName(slot));
            text += ',';
        }
        text += '\n';
    }
    return text;
}

void GetEntityInfo(int entity) {
    const std::string text = EntityListing(entity);
    if (wxLog::loglevel >= wxLOG_Info) wxLog::log(wxLOG_Info, L"%s", text);
}

void PrintAll() { GetEntityInfo(-1); }
