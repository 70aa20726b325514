// links: brn_base
// Random bytes as config.ini: the reader takes every key into its settings,
// and the volume rewrite keeps the other lines and reads back its volumes.
#include <cstdint>
#include <cstdlib>
#include <string>

// The reader lives with the player program; it needs only the base layer.
#include "player/main/configfile.cpp"
#include "fuzzscratch.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = brnFuzzScratchPath("configini", ".ini");
    wxLog::SetLogLevel(wxLOG_Error);
    if (!brnFuzzWriteFile(path, data, size))
        return 0;
    wxString file, language, password;
    bool full = true, resizable = false, intro = true, compression = false, lock = false;
    eResolution resolution = eResolutionAuto;
    wxSize sizeValue;
    wxLogLevel level = wxLOG_Info;
    long savegame = -1, volumes[5] = {100, 100, 100, 100, 100}, brightness = 100;
    eGraphicsInterface device = eGraphicsNone;
    LoadConfigFile(wxString(path), &file, &full, &resizable, &intro, &resolution, sizeValue, &level, &savegame,
                   &language, &volumes[0], &volumes[1], &volumes[2], &volumes[3], &volumes[4], &brightness,
                   &compression, &device, &lock, &password);
    for (long v : volumes)
        check(v >= 0 && v <= 100);
    check(brightness >= 0 && brightness <= 100 && savegame == -1);
    if (resolution == eResolutionSize)
        check(sizeValue.width >= 1 && sizeValue.height >= 1 && sizeValue.width <= 16384 && sizeValue.height <= 16384);

    if (WriteVolumeFile(wxString(path), 1, 2, 3, 4, 5)) {
        long back[5] = {0, 0, 0, 0, 0};
        LoadConfigFile(wxString(path), nullptr, nullptr, nullptr, nullptr, nullptr, sizeValue, nullptr, nullptr,
                       nullptr, &back[0], &back[1], &back[2], &back[3], &back[4], nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        for (int i = 0; i < 5; ++i)
            check(back[i] == i + 1);
    }
    return 0;
}
