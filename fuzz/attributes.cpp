// links: brn_data
// Attribute texts of the project readers: every value kind read from random
// text, the number and path helpers, and the name-to-number lookup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/datakinds.h"
#include "data/xmlnames.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        wxLog::loglevel = -1;
        TBrennacGame::InitXMLNames();
        return true;
    }();
    (void)once;
    // A private copy so that reading one byte past the span is caught.
    std::unique_ptr<char[]> owned(new char[size ? size : 1]);
    if (size)
        std::memcpy(owned.get(), data, size);
    const char* begin = owned.get();
    const char* end = begin + size;

    alignas(std::max_align_t) unsigned char place[256];
    for (int k = 0; k <= TYPE_COUNT; ++k) {
        const eTypeData kind = static_cast<eTypeData>(k);
        check(TData::GetDataSize(kind) <= sizeof place);
        TData::CreateDataInstance(kind, place);
        TData::SerializeParam(begin, end, kind, place);
        // Reversed and empty spans are no text.
        TData::SerializeParam(end, begin, kind, place);
        TData::SerializeParam(begin, end, kind, place);
        if (TData::GetDataSize(kind) > 0) {
            TData::ToString(kind, place, nullptr);
            TData::GetSizeMemory(kind, place);
        }
        if (kind == TYPE_BOOL)
            check(GetRefBool(place) == (size == 1 && (data[0] == 'T' || data[0] == 't')));
        if (kind == TYPE_PATH)
            check(TData::ToString(kind, place, nullptr).find(L'\\') == wxString::npos);
        TData::DeleteDataInstance(kind, place, nullptr);
    }
    TData::SerializeParam(begin, end, static_cast<eTypeData>(-1), place);
    TData::SerializeParam(begin, end, static_cast<eTypeData>(1000), place);

    check(ConvertToBool(begin, end) == (size == 1 && (data[0] == 'T' || data[0] == 't')));
    ConvertToFloat(begin, end);
    ConvertToInt(begin, end);
    ConvertToString(begin, end);
    const wxFileName name = ConvertToFileName(begin, end);
    check(name.GetFullPath().find(L'\\') == wxString::npos);

    std::string text(begin, size);
    dtol(text.c_str());
    normalizepath(text.data());
    // In place up to the terminator; what follows a NUL is not part of the text.
    check(std::strchr(text.c_str(), '\\') == nullptr && text.size() == size);

    const int nr = TXMLNames::GetNrByUtf8Name(begin, size);
    check(nr == -1 || (nr >= 1 && nr <= XML_BrennacAdventureMax));
    if (nr > 0 && !(size >= 3 && data[0] == 'T' && data[1] >= '0' && data[1] <= '9')) {
        const char* back = TXMLNames::GetStringUtf8(nr);
        check(back && std::strlen(back) == size && std::memcmp(back, begin, size) == 0);
    }
    TXMLNames::GetNrByUtf8Name(begin, size > 0 ? size - 1 : 0);
    return 0;
}
