// Attribute texts as the project writers make them: sample values read into
// every value kind and written back as text, and names of the XML vocabulary.

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/datakinds.h"
#include "data/xmlnames.h"
#include "seeds.h"

// Collects texts in a set before adding any seed, so a text that several kinds write alike becomes
// one seed. Seeds are numbered in the set's byte order, so a new text shifts the numbers of those
// sorting after it.
void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    wxLog::loglevel = -1;
    TBrennacGame::InitXMLNames();
    const char* samples[] = {"12", "-3.5e2", "T", "false", "dir\\pic.png", "1;2;3;4", "a b \xc3\xa4", "0x1F", ""};
    std::set<std::string> texts;
    alignas(std::max_align_t) unsigned char place[256];
    for (const char* sample : samples) {
        texts.insert(sample);
        for (int k = 0; k < TYPE_COUNT; ++k) {
            const eTypeData kind = static_cast<eTypeData>(k);
            // Skipped before anything is constructed, since a larger value would run past the 256
            // bytes that the kinds share.
            if (TData::GetDataSize(kind) > sizeof place)
                continue;
            TData::CreateDataInstance(kind, place);
            TData::SerializeParam(sample, sample + std::strlen(sample), kind, place);
            if (TData::GetDataSize(kind) > 0)
                texts.insert(TData::ToString(kind, place, nullptr).mb_str());
            // Ends this value before the next kind is built in the same bytes.
            TData::DeleteDataInstance(kind, place, nullptr);
        }
    }
    for (int nr : {1, 2, 100, 500, static_cast<int>(XML_BrennacAdventureMax)})
        if (const char* name = TXMLNames::GetStringUtf8(nr))
            texts.insert(name);
    int n = 0;
    for (const std::string& t : texts)
        seeds.Add("text" + std::to_string(n++), t);
}
