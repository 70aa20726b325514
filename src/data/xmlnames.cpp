#include "data/xmlnames.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/hashmap.h"
#include "base/wxlog.h"
#include "data/datahooks.h"

namespace {

// Entry k - 1 is the name of number k. Function-local so that the registry is
// usable from any static initialiser.
std::vector<const char*>& namesUtf8() {
    static std::vector<const char*> names;
    return names;
}

// Name to number; a name registered twice keeps its later number.
StringHashMap<std::string, int>& namesMap() {
    static StringHashMap<std::string, int> map(1024);
    return map;
}

bool s_internRegistered = false;

const char* const kInternNames[] = {
    "x",           "y",
    "top",         "left",
    "bottom",      "right",
    "path",        "position",
    "cutting",     "transparent",
    "areaInFront", "name",
    "id",          "order",
    "Link",        "Links",
    "version",     "newId",
    "tableId",     "field",
    "parentLink",  "rect",
    "motiv",       "point",
    "string",      "text",
    "int",         "standing",
    "sprite",      "spritepart",
    "spriteparts", "pause",
    "SaveGame",    "float",
    "SavedObject", "LinkAny",
    "Clipboard",   "ClipboardObjects",
    "type",        "Structures",
    "Structure",   "Attribute",
    "Field",       "value",
    "ValidLinks",  "tablecount",
    "ObjFilter",   "ObjFilterPair",
    "ObjFilterArray", "Transparency",
    "TranspColor", "versionedId",
    "projectType", "revision",
    "lastModified", "ClipboardParentTable",
    "ClipboardParentField", "Text",
};
static_assert(sizeof(kInternNames) / sizeof(kInternNames[0]) == XML_InternLast);

wxString xmlNameHook(int id) { return TXMLNames::GetString(id); }

}  // namespace

bool TXMLNames::AddXMLName(const char* name, int nr, bool) {
    std::vector<const char*>& names = namesUtf8();
    if (name == nullptr || nr != static_cast<int>(names.size()) + 1) {
        if (wxLog::loglevel >= 0)
            wxLog::log(0, L"AddXMLName failed: %s", name ? name : "(null)");
        return false;
    }
    names.push_back(name);
    namesMap().put(std::string(name), nr);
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
    for (; nr <= XML_DSunused; ++nr)
        AddXMLName("DSunused", nr, true);
    brnDataHooks().xmlName = xmlNameHook;
}

const char* TXMLNames::GetStringUtf8(int nr) {
    const std::vector<const char*>& names = namesUtf8();
    if (nr <= 0 || nr > static_cast<int>(names.size()))
        return "";
    return names[static_cast<size_t>(nr - 1)];
}

wxString TXMLNames::GetString(int nr) { return wxString(GetStringUtf8(nr)); }

int TXMLNames::GetNr(const wxString& name) {
    int nr = -1;
    if (!namesMap().get(name.mb_str(), &nr))
        return -1;
    return nr;
}

int TXMLNames::GetNrByUtf8Name(const char* name, unsigned long len) {
    if (name == nullptr)
        return -1;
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
            if (value > XML_BrennacAdventureMax)
                return -1;
        }
        return value >= 1 ? static_cast<int>(value) : -1;
    }
    int nr = -1;
    if (!namesMap().get(std::string(name, static_cast<size_t>(len)), &nr))
        return -1;
    return nr;
}

int TXMLNames::GetCount() { return static_cast<int>(namesUtf8().size()); }

int ConvertToInt(const char* begin, const char* end) {
    if (begin == nullptr || end == nullptr || end <= begin)
        return 0;
    // A terminated copy: the span is not terminated and strtol would read on.
    const std::string text(begin, static_cast<size_t>(end - begin));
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
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return wxFileName(wxString(text));
}
