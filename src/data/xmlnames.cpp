/*
 * Keeps a registry that maps XML names to numbers and back: a list indexed by number and a hash
 * table keyed by text, both filled by AddXMLName. Numbers have to arrive from 1 without gaps, so
 * InitXMLNamesIntern has to run before names with higher numbers are added. Names are kept as
 * pointers and not copied, so their characters must outlive the registry. The converters at the
 * end turn unterminated character spans into numbers, strings and file names.
 */
#include "data/xmlnames.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/datahooks.h"

namespace {

// Entry k - 1 is the name of number k. Function-local so that the registry is
// usable from any static initialiser.
std::vector<const char*>& namesUtf8() {
    static std::vector<const char*> names;
    return names;
}

// Name to number, open addressing over the registered texts (looked up
// without building a string: project files name every field of every
// object); a name registered twice keeps its later number.
class NameTable {
public:
    void Put(const char* name, size_t len, int nr) {
        // Staying at most half full leaves the free slots that probe needs to end its search for
        // an absent name. With 2048 slots, 1024 names fit and the next call doubles the table.
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        Slot& s = m_slots[probe(name, len)];
        if (!s.name)
            ++m_count;
        s = Slot{name, static_cast<uint32_t>(len), nr};
    }
    int Get(const char* name, size_t len) const {
        // Without slots the mask in probe would wrap around and index into nothing.
        if (m_slots.empty())
            return -1;
        const Slot& s = m_slots[probe(name, len)];
        return s.name ? s.nr : -1;
    }

private:
    struct Slot {
        const char* name = nullptr;
        uint32_t len = 0;
        int nr = -1;
    };
    // Eight bytes a step: names are long ("ObjectLightmapAffected").
    static size_t hash(const char* p, size_t n) {
        // The length seeds the hash because the shortest branch below builds the same word for "a"
        // and "aa"; only the seed tells them apart.
        uint64_t h = n * 0x9E3779B97F4A7C15ull;
        auto mix = [&](uint64_t w) {
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        };
        auto load = [](const char* at, size_t bytes) {
            uint64_t w = 0;
            std::memcpy(&w, at, bytes);
            return w;
        };
        // A name of 22 bytes is read at offsets 0, 8 and 14. The overlap covers the odd tail
        // without reading past the end.
        if (n >= 8) {
            // Whole words, then the last eight bytes (overlapping).
            const char* last = p + n - 8;
            for (; p < last; p += 8)
                mix(load(p, 8));
            mix(load(last, 8));
        } else if (n >= 4) {
            // For 5 to 7 bytes the two halves overlap in the same way.
            mix(load(p, 4) | load(p + n - 4, 4) << 32);
        } else if (n > 0) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            // First, middle and last byte cover all of a name of up to three bytes; for one byte
            // they are the same.
            mix(uint64_t{u[0]} | uint64_t{u[n / 2]} << 8 | uint64_t{u[n - 1]} << 16);
        }
        return static_cast<size_t>(h);
    }
    // The slot holding the name, or the free slot where it belongs.
    size_t probe(const char* name, size_t len) const {
        // Works as a modulo only because the size is a power of two: 2048, then doubled.
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash(name, len) & mask;; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (!s.name || (s.len == len && std::memcmp(s.name, name, len) == 0))
                return i;
        }
    }
    void grow() {
        std::vector<Slot> old;
        // Slots depend on the table size, so the names are put in again one by one, and Put counts
        // them anew from 0. The doubled table has room for all of them, so Put does not call back
        // into grow.
        old.swap(m_slots);
        m_slots.resize(old.empty() ? 2048 : old.size() * 2);
        m_count = 0;
        for (const Slot& s : old)
            if (s.name)
                Put(s.name, s.len, s.nr);
    }
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

NameTable& namesMap() {
    static NameTable table;
    return table;
}

bool s_internRegistered = false;

const char* const kInternNames[] = {
    "x",
    "y",
    "top",
    "left",
    "bottom",
    "right",
    "path",
    "position",
    "cutting",
    "transparent",
    "areaInFront",
    "name",
    "id",
    "order",
    "Link",
    "Links",
    "version",
    "newId",
    "tableId",
    "field",
    "parentLink",
    "rect",
    "motiv",
    "point",
    "string",
    "text",
    "int",
    "standing",
    "sprite",
    "spritepart",
    "spriteparts",
    "pause",
    "SaveGame",
    "float",
    "SavedObject",
    "LinkAny",
    "Clipboard",
    "ClipboardObjects",
    "type",
    "Structures",
    "Structure",
    "Attribute",
    "Field",
    "value",
    "ValidLinks",
    "tablecount",
    "ObjFilter",
    "ObjFilterPair",
    "ObjFilterArray",
    "Transparency",
    "TranspColor",
    "versionedId",
    "projectType",
    "revision",
    "lastModified",
    "ClipboardParentTable",
    "ClipboardParentField",
    "Text",
};
static_assert(sizeof(kInternNames) / sizeof(kInternNames[0]) == XML_InternLast);

wxString xmlNameHook(int id) { return TXMLNames::GetString(id); }

}  // namespace

bool TXMLNames::AddXMLName(const char* name, int nr, bool) {
    std::vector<const char*>& names = namesUtf8();
    // Only the next free number is taken, because a name's place in the list is its number less
    // one. A refused name changes neither the list nor the table.
    if (name == nullptr || nr != static_cast<int>(names.size()) + 1) {
        BRN_LOG(0, L"AddXMLName failed: %s", name ? name : "(null)");
        return false;
    }
    names.push_back(name);
    namesMap().Put(name, std::strlen(name), nr);
    return true;
}

void TXMLNames::InitXMLNamesIntern() {
    if (s_internRegistered)
        return;
    s_internRegistered = true;
    namesUtf8().reserve(1000);
    int nr = 1;
    for (const char* name : kInternNames)
        AddXMLName(name, nr++, true);
    // Fills the remaining numbers up to XML_DSunused, since AddXMLName would refuse the next real
    // name after a gap.
    for (; nr <= XML_DSunused; ++nr)
        AddXMLName("DSunused", nr, true);
    brnDataHooks().xmlName = xmlNameHook;
    brnDataHooks().xmlNamesCleanUp = &TXMLNames::CleanUp;
}

const char* TXMLNames::GetStringUtf8(int nr) {
    const std::vector<const char*>& names = namesUtf8();
    // Numbers outside the registry give an empty string, so callers do not get a null pointer.
    if (nr <= 0 || nr > static_cast<int>(names.size()))
        return "";
    return names[static_cast<size_t>(nr - 1)];
}

wxString TXMLNames::GetString(int nr) { return wxString(GetStringUtf8(nr)); }

int TXMLNames::GetNr(const wxString& name) {
    const std::string utf8(name.mb_str());
    return namesMap().Get(utf8.data(), utf8.size());
}

int TXMLNames::GetNrByUtf8Name(const char* name, unsigned long len) {
    if (name == nullptr)
        return -1;
    // "T12" gives 12, while "T0" and "T1x" give -1 without a look into the table. "T5" is too
    // short for this branch and is looked up as an ordinary name.
    if (len >= 3 && name[0] == 'T' && name[1] >= '0' && name[1] <= '9') {
        // A number spelled as a name. Only a plain decimal number of a name
        // the schema can have is taken; anything else would hand readers an
        // id outside every table they index with it.
        long value = 0;
        for (unsigned long i = 1; i < len; ++i) {
            const char c = name[i];
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
            // Tested after each digit, so a long run of digits ends here before the value can
            // overflow.
            if (value > XML_BrennacAdventureMax)
                return -1;
        }
        return value >= 1 ? static_cast<int>(value) : -1;
    }
    return namesMap().Get(name, static_cast<size_t>(len));
}

int TXMLNames::GetCount() { return static_cast<int>(namesUtf8().size()); }

int ConvertToInt(const char* begin, const char* end) {
    if (begin == nullptr || end == nullptr || end <= begin)
        return 0;
    // A terminated copy: the span is not terminated and strtol would read on.
    const std::string text(begin, static_cast<size_t>(end - begin));
    // strtol stops at the first character that is no digit: "12px" gives 12. Text without a
    // leading number gives 0, the same as an empty span.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

wxString ConvertToString(const char* begin, const char* end) {
    if (begin == nullptr || end == nullptr || end <= begin)
        return wxString();
    return wxString(std::string(begin, static_cast<size_t>(end - begin)));
}

wxFileName ConvertToFileName(const char* begin, const char* end) {
    if (begin == nullptr || end == nullptr || end <= begin)
        return wxFileName();
    std::string text(begin, static_cast<size_t>(end - begin));
    // Backslashes are turned before wxFileName splits the path, so "maps\town.png" is also split
    // into folder and file where only "/" separates them.
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return wxFileName(wxString(text));
}
