// Settings from an ini-like text: "[Section]" lines and "key=value" lines,
// each setting addressed as "Section/key". Values are typed when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/wxstring.h"

class wxFileName;

enum ConfigEntryType {
    ConfigEntryNone = 0,
    ConfigEntryText = 1,
    ConfigEntryBool = 2,
    ConfigEntryInt = 3,
    ConfigEntryFloat = 4,
};

struct ConfigSetting {
    int type = ConfigEntryText;
    wxString key;
    union {
        bool b;
        int32_t i;
        double d;
    } value{};
    wxString text;
};

class wxFileConfig {
public:
    wxFileConfig() = default;
    // Reads the file (disk or network); a missing, empty or oversized file gives an empty store.
    wxFileConfig(const wxFileName& file, bool allText);
    // Reads `size` bytes of UTF-8 text, stopping early at a NUL byte.
    wxFileConfig(const char* data, size_t size, bool allText);
    ~wxFileConfig() = default;

    // Each finds the first setting with exactly this key (and a matching type).
    bool Read(const wxString& key, bool* out) const;
    bool Read(const wxString& key, int* out) const;
    bool Read(const wxString& key, double* out) const;
    // Any type, as text; when the key is missing *out becomes defaultValue (if given).
    bool Read(const wxString& key, wxString* out, const wchar_t* defaultValue = nullptr) const;
    // ConfigEntryType of the first setting with the key, 0 when there is none.
    int GetEntryType(const wxString& key) const;

    // Changes the first setting with the key (or adds one), then rewrites the
    // file. Returns whether the file was written.
    bool Write(const wxString& key, const wxString& value);
    bool Write(const wxString& key, const wchar_t* value);
    bool Write(const wxString& key, const bool& value);
    bool Write(const wxString& key, const double& value);
    bool Write(const wxString& key, const int& value);
    // A narrow literal would silently become a bool.
    bool Write(const wxString& key, const char* value) = delete;

    // Rewrites the whole file safely: the old file stays as it was unless the
    // new one is complete on disk; the previous content is kept as "<file>.bak".
    // False (with a log line) when the file could not be written.
    bool Flush();

    const wxString& GetFileName() const { return m_fileName; }
    const std::vector<ConfigSetting>& GetSettings() const { return m_settings; }

private:
    void parseLine(const wxString& line, wxString& section, bool allText);
    ConfigSetting* findKey(const wxString& key);
    const ConfigSetting* findFirst(const wxString& key) const;

    std::vector<ConfigSetting> m_settings;
    wxString m_fileName;
};

// True when text is not empty and holds only digits and '.'.
bool couldBeNumber(wxString& text);
// An optional '-', digits, and (for the floating forms) '.' and more digits;
// stops at any other character. No digits give 0.
double a_stod(const char* text);
float w_stof(const wchar_t* text);
int a_stoi(const char* text);
