// Uncompressed bodies of binary projects written by the project's own
// writer, as game data (first byte 0) and as a savegame state (first byte 1).

#include <cstdint>
#include <cstring>
#include <string>

#include "base/membuffer.h"
#include "files/binaryProjectReader.h"
#include "projectsample.h"
#include "seeds.h"

namespace {

// The body of a written image, inflated when it was stored compressed.
std::string bodyOf(const std::string& image) {
    if (image.size() < 16 || std::memcmp(image.data(), "BBIN", 4) != 0)
        return {};
    uint32_t bodyLength = 0, storedLength = 0;
    std::memcpy(&bodyLength, image.data() + 8, 4);
    std::memcpy(&storedLength, image.data() + 12, 4);
    if (storedLength > image.size() - 16)
        return {};
    TMemoryBuffer stored;
    stored.AppendData(image.data() + 16, storedLength);
    if (storedLength != bodyLength && !stored.Uncompress(static_cast<long>(bodyLength)))
        return {};
    return std::string(reinterpret_cast<const char*>(stored.GetData()), stored.GetLen());
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    for (int scenes : {1, 3}) {
        TBrennacGame db;
        BrnFillSampleProject(db, scenes);
        const std::string game = seeds.Scratch() + "/game" + std::to_string(scenes) + ".pkb";
        const std::string save = seeds.Scratch() + "/save" + std::to_string(scenes) + ".pkb";
        if (brnBinarySave(db, wxFileName(wxString(game)), nullptr, false, nullptr)) {
            const std::string body = bodyOf(TFuzzSeeds::ReadFile(game));
            if (!body.empty())
                seeds.Add("game" + std::to_string(scenes), std::string(1, '\0') + body);
        }
        if (brnBinarySave(db, wxFileName(wxString(save)), nullptr, true, nullptr)) {
            const std::string body = bodyOf(TFuzzSeeds::ReadFile(save));
            if (!body.empty())
                seeds.Add("save" + std::to_string(scenes), std::string(1, '\1') + body);
        }
    }
}
