// links: brn_base
// Random bytes as a settings file: the in-memory reader and the file reader,
// then typed look-ups of the keys found and of a few fixed keys.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/wxfileconfig.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "fuzzscratch.h"

namespace {

std::string scratchPath() {
    // Built on the first call and kept, so each run in this process reuses one path.
    static const std::string path = brnFuzzScratchPath("settings", ".ini");
    return path;
}

// Aborts instead of using assert, so a broken rule stops the fuzzer even in builds with NDEBUG.
void check(bool ok) {
    if (!ok)
        std::abort();
}

void lookUp(const wxFileConfig& config) {
    static const wchar_t* fixed[] = {L"", L"a", L"S/a", L"Settings/language", L"Video/fullscreen", L"/x"};
    for (const wchar_t* k : fixed) {
        bool b = false;
        int i = 0;
        double d = 0;
        wxString s;
        config.Read(k, &b);
        config.Read(k, &i);
        config.Read(k, &d);
        // Read's result has to agree with GetEntryType, and a key that isn't found must leave the
        // default in s.
        const bool found = config.Read(k, &s, L"default");
        check(found == (config.GetEntryType(k) != ConfigEntryNone));
        if (!found)
            check(s == L"default");
    }
    size_t n = 0;
    for (const ConfigSetting& setting : config.GetSettings()) {
        // Bounds the time on long inputs: the 65th setting ends the loop unchecked.
        if (++n > 64)
            break;
        const int type = config.GetEntryType(setting.key);
        check(type >= ConfigEntryText && type <= ConfigEntryFloat);
        wxString text;
        check(config.Read(setting.key, &text));
        bool b = false;
        int i = 0;
        double d = 0;
        // A bool entry must also read as an int; nothing asks the reverse of an int entry.
        if (type == ConfigEntryBool)
            check(config.Read(setting.key, &b) && config.Read(setting.key, &i));
        if (type == ConfigEntryInt)
            check(config.Read(setting.key, &i) && i >= 0);
        if (type == ConfigEntryFloat)
            check(config.Read(setting.key, &d) && d >= 0);
        // Compared by address, so just the first setting must give back its own text; a later one
        // may repeat an earlier key.
        if (type == ConfigEntryText && &setting == &*config.GetSettings().begin())
            check(text == setting.text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 1)
        return 0;
    // The lowest bit of the first byte picks the mode: 0x03 asks for text entries only, 0x02 does
    // not.
    const bool allText = (data[0] & 1) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    // A one-byte input gives n = 0, an empty settings text.
    const size_t n = size - 1;
    {
        wxFileConfig config(text, n, allText);
        lookUp(config);
        if (allText)
            for (const ConfigSetting& s : config.GetSettings())
                check(s.type == ConfigEntryText);
    }
    const std::string path = scratchPath();
    if (!brnFuzzWriteFile(path, text, n))
        return 0;
    wxFileConfig config(wxFileName(wxString(path)), allText);
    // Removed before the look-ups, so a failing check leaves no scratch file behind.
    unlink(path.c_str());
    lookUp(config);
    return 0;
}
