// Settings files written by the settings writer: sections, texts, numbers and
// flags. The target's first byte chooses typed or all-text reading.

#include <string>

#include "base/wxfileconfig.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    wxLog::loglevel = -1;
    const std::string path = seeds.Scratch() + "/settings.ini";
    wxFileConfig config(wxFileName(wxString(path)), false);
    config.Write(L"Settings/language", wxString(L"de"));
    config.Write(L"Video/fullscreen", true);
    config.Write(L"Video/width", 1280);
    config.Write(L"Audio/volume", 0.75);
    config.Write(L"a", wxString(L"plain text = with signs [x] ; and \u00fc"));
    config.Write(L"S/a", wxString(L""));
    const std::string written = TFuzzSeeds::ReadFile(path);
    if (written.empty())
        return;
    seeds.Add("typed", std::string(1, '\0') + written);
    seeds.Add("all-text", std::string(1, '\1') + written);
}
