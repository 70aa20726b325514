// Reading config.ini and rewriting its volume lines.
#include "player/main/configfile.h"

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/atomicfile.h"
#include "base/standardpaths.h"
#include "base/wxtextfile.h"

namespace {

// Reads config.ini into the settings and rewrites its volume lines. LoadConfigFile cuts each line
// into key and value and stores through the caller's pointers, where null means the setting must
// not be touched. The parsers leave their output as it was when they reject a text, so earlier
// values and defaults survive a bad entry; the command line uses three of them as well.
// WriteVolumeFile goes the other way: it keeps the lines that are not volumes, appends the five
// current ones and writes only if the bytes differ.
bool isDigits(const wxString& s, size_t from, size_t to) {
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < L'0' || s[i] > L'9')
            return false;
    return true;
}

// Parses into a local first, so "101", "-1" or "loud" leave the caller's value unchanged.
bool parsePercent(const wxString& s, long& out) {
    long v = 0;
    if (!ParseDecimal(s, v) || v < 0 || v > 100)
        return false;
    out = v;
    return true;
}

bool isWord(const wxString& value, const wchar_t* word) { return value.CmpNoCase(word) == 0; }

// Yes / No (or Enabled / Disabled) into *target; other words change nothing.
void setSwitch(const wxString& value, const wchar_t* on, const wchar_t* off, bool* target) {
    // A null target is a setting the caller does not want changed.
    if (!target)
        return;
    if (isWord(value, on))
        *target = true;
    else if (isWord(value, off))
        *target = false;
}

void warn(const wchar_t* text) { BRN_LOG(wxLOG_Warning, text); }

// Only the line is put into lower case, so the prefix must be given in lower case. It tests just
// the beginning: what follows the prefix does not matter.
bool startsWithNoCase(const wxString& line, const wchar_t* prefix) {
    const size_t n = std::wcslen(prefix);
    if (line.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<wchar_t>(std::towlower(line[i])) != prefix[i])
            return false;
    return true;
}

// These must stay in lower case for startsWithNoCase and must match the keys that WriteVolumeFile
// appends. A key missing here would leave its old line in the file and gain another one with each
// changed save.
const wchar_t* const kVolumePrefixes[] = {L"musicvolume", L"soundvolume", L"speechvolume", L"movievolume",
                                          L"globalvolume"};

}  // namespace

// Takes an optional minus and one to nine digits, nothing else: "-12" passes, while "", "-", "+5"
// and " 5" do not. Nine digits give at most 999999999, which fits a 32-bit long, so std::stol
// cannot throw.
bool ParseDecimal(const wxString& s, long& out) {
    const size_t start = (!s.empty() && s[0] == L'-') ? 1 : 0;
    if (!isDigits(s, start, s.size()) || s.size() - start > 9)
        return false;
    out = std::stol(std::wstring(s));
    return true;
}

bool ParseResolution(const wxString& text, eResolution& mode, wxSize& size) {
    if (isWord(text, L"Desktop")) {
        mode = eResolutionDesktop;
        return true;
    }
    if (isWord(text, L"Game")) {
        mode = eResolutionGame;
        return true;
    }
    if (isWord(text, L"Auto")) {
        mode = eResolutionAuto;
        return true;
    }
    // For "640x480" x is 3, so the digits are checked in 0 to 3 and 4 to 7. "x480" and "640x" fail
    // because isDigits rejects an empty range, and "640X480" fails because only a small x
    // separates. At most five digits a side keep std::stol within range.
    const size_t x = text.find(L'x');
    if (x == wxString::npos || !isDigits(text, 0, x) || !isDigits(text, x + 1, text.size()) || x > 5 ||
        text.size() - x - 1 > 5)
        return false;
    const long w = std::stol(std::wstring(text.substr(0, x)));
    const long h = std::stol(std::wstring(text.substr(x + 1)));
    // A window larger than any texture the backend can draw into is no size.
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    // Mode and size are written together and only after all checks, so a rejected text changes
    // neither.
    size = wxSize(static_cast<int>(w), static_cast<int>(h));
    mode = eResolutionSize;
    return true;
}

bool ParseLogLevel(const wxString& text, wxLogLevel& level) {
    static const struct {
        const wchar_t* word;
        wxLogLevel level;
    } kLevels[] = {{L"Error", wxLOG_Error}, {L"Warning", wxLOG_Warning}, {L"Info", wxLOG_Info}, {L"Max", wxLOG_Max}};
    // The words are compared without regard to case, and an unknown word leaves the level
    // untouched.
    for (const auto& l : kLevels)
        if (isWord(text, l.word)) {
            level = l.level;
            return true;
        }
    return false;
}

// False means that the file could not be opened, a line lacks its "=" or a key is unknown. In the
// last two cases reading goes on and the other lines still take effect, so false does not mean
// that nothing was set. A bad value for a known key does not change the result. The savegame
// pointer is accepted but not used.
bool LoadConfigFile(const wxString& path, wxString* file, bool* fullScreen, bool* resizable, bool* intro,
                    eResolution* resolution, wxSize& size, wxLogLevel* logLevel, long* /*savegame*/, wxString* language,
                    long* musicVolume, long* soundVolume, long* speechVolume, long* movieVolume, long* globalVolume,
                    long* brightness, bool* textureCompression, eGraphicsInterface* device, bool* lockCursor,
                    wxString* password, wxString* eosEncryptionKey, wxString* savegamePassword) {
    wxTextFile text;
    if (!text.Open(path)) {
        BRN_LOG(wxLOG_Info, L"No config.ini in %s", path);
        return false;
    }
    BRN_LOG(wxLOG_Info, L"Loading from %s", path);

    bool ok = true;
    // When a key appears twice, the later valid line wins, since each one overwrites the setting.
    for (int n = 0; n < text.GetLineCount(); ++n) {
        const wxString& line = text.GetLine(n);
        // The comment sign counts only as the very first character of the line.
        if (line.empty() || line[0] == L'\'' || line[0] == L'#')
            continue;
        const size_t eq = line.find(L'=');
        if (eq == wxString::npos) {
            // A password or key typed without its "=" is still a secret.
            wxString shown = line;
            if (startsWithNoCase(line, L"password"))
                shown = L"Password (value not shown)";
            else if (startsWithNoCase(line, L"savegamepassword"))
                shown = L"SavegamePassword (value not shown)";
            else if (startsWithNoCase(line, L"eosencryptionkey"))
                shown = L"EOSEncryptionKey (value not shown)";
            BRN_LOG(wxLOG_Error, L"config.ini: Missing =: %s", shown);
            ok = false;
            continue;
        }
        // The key ends at the first space or at the "=", whichever comes first. In "MusicVolume =
        // 80" the space is at 11 and the "=" at 12, so the key is "MusicVolume"; the value begins
        // at 14 and is "80". An indented line gets an empty key and counts as unknown.
        const size_t keyEnd = std::min(eq, line.find(L' '));
        const wxString key = line.substr(0, keyEnd);
        const size_t valueStart = line.find_first_not_of(L' ', eq + 1);
        wxString value;
        // The value ends at the next space, so "Language = en us" gives "en". Without a further
        // space the length is huge and substr cuts it at the end of the line.
        if (valueStart != wxString::npos)
            value = line.substr(valueStart, line.find(L' ', valueStart) - valueStart);

        long number = 0;
        if (isWord(key, L"Language")) {
            if (language)
                *language = value;
        } else if (isWord(key, L"File")) {
            // A path may hold spaces, so it is taken from the whole line, between the first and
            // the last quote. A single quote gives an empty name, and without quotes the value up
            // to its first space is used.
            const size_t q1 = line.find(L'"'), q2 = line.rfind(L'"');
            if (file)
                *file = q1 == wxString::npos ? value : line.substr(q1 + 1, q2 > q1 ? q2 - q1 - 1 : 0);
        } else if (isWord(key, L"MusicVolume")) {
            // For the volumes a value outside 0 to 100 is passed over without a warning.
            if (musicVolume && parsePercent(value, number))
                *musicVolume = number;
        } else if (isWord(key, L"SoundVolume")) {
            if (soundVolume && parsePercent(value, number))
                *soundVolume = number;
        } else if (isWord(key, L"SpeechVolume")) {
            if (speechVolume && parsePercent(value, number))
                *speechVolume = number;
        } else if (isWord(key, L"MovieVolume")) {
            if (movieVolume && parsePercent(value, number))
                *movieVolume = number;
        } else if (isWord(key, L"GlobalVolume")) {
            if (globalVolume && parsePercent(value, number))
                *globalVolume = number;
        } else if (isWord(key, L"Fullscreen")) {
            setSwitch(value, L"Yes", L"No", fullScreen);
        } else if (isWord(key, L"Resizeable")) {
            setSwitch(value, L"Yes", L"No", resizable);
        } else if (isWord(key, L"Intro")) {
            setSwitch(value, L"Yes", L"No", intro);
        } else if (isWord(key, L"Resolution")) {
            // The null test comes first: if an option gave the resolution, the value is not even
            // checked and gives no warning.
            if (resolution && !ParseResolution(value, *resolution, size))
                warn(L"Invalid value for parameter Resolution in config file.");
        } else if (isWord(key, L"UseTextureCompression")) {
            setSwitch(value, L"Enabled", L"Disabled", textureCompression);
        } else if (isWord(key, L"Brightness")) {
            if (brightness) {
                if (parsePercent(value, number))
                    *brightness = number;
                else
                    warn(L"Invalid value for parameter Brightness in config file.");
            }
        } else if (isWord(key, L"LogLevel")) {
            if (logLevel && !ParseLogLevel(value, *logLevel))
                warn(L"Invalid value for parameter LogLevel in config file.");
        } else if (isWord(key, L"LockCursor")) {
            setSwitch(value, L"Enabled", L"Disabled", lockCursor);
        } else if (isWord(key, L"Device")) {
            static const struct {
                const wchar_t* word;
                eGraphicsInterface device;
            } kDevices[] = {{L"DX9", eGraphicsDX9},
                            {L"DX11", eGraphicsDX11},
                            {L"DX12", eGraphicsDX12},
                            {L"OGL", eGraphicsOGL},
                            {L"Metal", eGraphicsMetal}};
            // A name that is not in the table leaves the device as it was.
            for (const auto& d : kDevices)
                if (device && isWord(value, d.word))
                    *device = d.device;
        } else if (isWord(key, L"Password")) {
            if (password)
                *password = value;
        } else if (isWord(key, L"EOSEncryptionKey")) {
            if (eosEncryptionKey)
                *eosEncryptionKey = value;
        } else if (isWord(key, L"SavegamePassword")) {
            if (savegamePassword)
                *savegamePassword = value;
        } else {
            ok = false;
        }
    }
    return ok;
}

bool WriteVolumeFile(const wxString& path, int music, int sound, int speech, int movie, int global) {
    const std::string target = path.mb_str();
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(target).parent_path();
    // A bare file name has no parent directory, so there is nothing to create.
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        // Whether the directory exists now decides, not the result of create_directories, which is
        // also false for a directory that is already there.
        if (!std::filesystem::is_directory(dir, ec)) {
            BRN_LOG(wxLOG_Error, L"cannot create directory (%s) for logfile", dir.string());
            return false;
        }
    }

    wxTextFile old;
    if (std::filesystem::exists(target, ec) && std::filesystem::file_size(target, ec) > 0 && !old.Open(path)) {
        // The file is there but cannot be read: writing would lose its lines.
        BRN_LOG(wxLOG_Error, L"The volumes were not saved: %s cannot be read.", path);
        return false;
    }

    std::string out;
    // Other settings and comment lines keep their order, while the volumes move to the end. If
    // there was no file or an empty one, this loop does nothing and only the volumes are written.
    for (int n = 0; n < old.GetLineCount(); ++n) {
        const wxString& line = old.GetLine(n);
        bool volume = false;
        for (const wchar_t* prefix : kVolumePrefixes)
            volume = volume || startsWithNoCase(line, prefix);
        if (!volume)
            out += line.mb_str() + "\r\n";
    }
    // The keys must be the ones LoadConfigFile knows, or the saved volumes would not be read back.
    out += wxString::Format(L"MusicVolume = %d\r\nSoundVolume = %d\r\nSpeechVolume = %d\r\nMovieVolume = "
                            L"%d\r\nGlobalVolume = %d\r\n",
                            music, sound, speech, movie, global)
               .mb_str();

    // A file that holds these very bytes already keeps them: nothing to save,
    // and no flush to the disk at every quit with unchanged volumes.
    if (std::filesystem::file_size(target, ec) == out.size() && !ec) {
        std::ifstream in(target, std::ios::binary);
        std::string now(out.size(), '\0');
        // The sizes matched a moment ago, but the file may have changed since: the read must fill
        // the whole buffer and peek must find the end before the bytes are compared.
        if (in.read(now.data(), std::streamsize(now.size())) && in.peek() == std::char_traits<char>::eof() &&
            now == out)
            return true;
    }

    std::string error;
    if (!brnWriteFileAtomic(target, out.data(), out.size(), &error)) {
        BRN_LOG(wxLOG_Error, L"The volumes were not saved to %s: %s", path, error);
        return false;
    }
    return true;
}

bool WriteVolume(int music, int sound, int speech, int movie, int global) {
    TStandardPaths paths;
    // The file name is appended without a separator, so this relies on GetConfigDir ending its
    // path with one.
    return WriteVolumeFile(paths.GetConfigDir() + L"config.ini", music, sound, speech, movie, global);
}
