/*
 * Keeps settings as a list of typed entries, parsed from INI-like text and written back whole.
 * Both constructors split their input into lines for parseLine, which carries the current section
 * along, so "[a]" followed by "b=1" is stored under "a/b". The Read calls search this list, and
 * the Write calls change or add an entry and then call Flush. Flush sorts the entries under
 * section lines and replaces the file, so lines that parseLine skipped do not survive a Write.
 */
#include "base/wxfileconfig.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unistd.h>

#include "base/atomicfile.h"
#include "base/wxfile.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"

namespace {

// Settings files are small; anything larger is not one.
constexpr long kMaxConfigFileSize = 16L * 1024 * 1024;

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Every pair of backslashes becomes one, scanning from the left.
wxString collapseBackslashes(const wxString& s) {
    wxString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        // Skipping the partner keeps it from starting another pair: three backslashes give two,
        // and four give two as well.
        if (s[i] == L'\\' && i + 1 < s.size() && s[i + 1] == L'\\')
            ++i;
    }
    return out;
}

wxString escapeForFile(const wxString& text) {
    // Two passes reduce a run of up to four backslashes to one, which is then doubled for the
    // file. At the start of the text one more is added: two leading backslashes are written as
    // three, and the collapse on reading makes them two again.
    wxString s = collapseBackslashes(collapseBackslashes(text));
    wxString out;
    out.reserve(s.size() + 4);
    if (!s.empty() && s[0] == L'\\')
        out.push_back(L'\\');
    for (wchar_t c : s) {
        out.push_back(c);
        if (c == L'\\')
            out.push_back(L'\\');
    }
    return out;
}

template <typename Char>
double parseDecimal(const Char* text, bool withFraction) {
    // Stops at the first character that does not fit, so "12abc" gives 12 and text without digits
    // 0. Exponents, blanks and '+' are not understood, and the locale's decimal point plays no
    // part.
    if (!text)
        return 0.0;
    const Char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
        value = value * 10.0 + static_cast<double>(*p++ - '0');
    if (withFraction && *p == '.') {
        ++p;
        double fraction = 0.0;
        double scale = 1.0;
        // Digits beyond double precision change nothing; stop counting there so
        // the scale never overflows.
        int counted = 0;
        while (*p >= '0' && *p <= '9') {
            if (counted < 20) {
                fraction = fraction * 10.0 + static_cast<double>(*p - '0');
                scale *= 10.0;
                ++counted;
            }
            ++p;
        }
        // "-3.25" arrives here with value 3, fraction 25 and scale 100, which makes 3.25; the sign
        // is applied last.
        value += fraction / scale;
    }
    return negative ? -value : value;
}

}  // namespace

// Digits and points in any arrangement pass, "1.2.3" included; a minus sign does not, so parseLine
// keeps "-5" as text.
bool couldBeNumber(wxString& text) {
    if (text.empty())
        return false;
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return isDigit(c) || c == L'.'; });
}

double a_stod(const char* text) { return parseDecimal(text, true); }

float w_stof(const wchar_t* text) { return static_cast<float>(parseDecimal(text, true)); }

int a_stoi(const char* text) {
    if (!text)
        return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // 32-bit accumulation that wraps instead of overflowing.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    // Negation in unsigned arithmetic is defined for every value. "4294967295" without a sign
    // comes out as -1.
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

wxFileConfig::wxFileConfig(const wxFileName& file, bool allText) : m_fileName(file.GetFullPath()) {
    wxFile f;
    // m_fileName is set already, so after a failed open the list is empty but a later Write still
    // has a file to go to.
    if (!f.Open(m_fileName, "rb"))
        return;
    long n = f.Length();
    if (n <= 0)
        return;
    if (n > kMaxConfigFileSize) {
        BRN_LOG(0, L"settings file %s is too large (%d bytes), ignored", m_fileName,
                static_cast<int>(std::min<long>(n, INT_MAX)));
        return;
    }
    std::string bytes;
    readUpTo(f, static_cast<size_t>(n), bytes);
    f.Close();
    // The text ends at the first NUL byte; whatever follows is dropped.
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    // Lines end at LF; one CR before it is part of the line end.
    wxString section;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        size_t stop = end == std::string::npos ? bytes.size() : end;
        // For "ab=1\r\nc=2" the first len is 5, cut to 4 for the CR, and the next line starts at
        // 6.
        size_t len = stop - start;
        if (len > 0 && bytes[start + len - 1] == '\r')
            --len;
        wxString line;
        // Decoding after the split works because no byte of a multi-byte UTF-8 character equals CR
        // or LF.
        brnDecodeUTF8(bytes.data() + start, len, line);
        parseLine(line, section, allText);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// This constructor gives the settings no file name, and Flush refuses to write under an empty one.
wxFileConfig::wxFileConfig(const char* data, size_t size, bool allText) {
    if (!data)
        return;
    wxString text;
    brnDecodeUTF8(data, size, text);
    // Takes out every CR, even inside a value, where the file constructor drops only one before
    // the line end.
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    wxString section;
    size_t start = 0;
    // The <= lets a last empty line through after a final LF; parseLine ignores it.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        size_t stop = end == wxString::npos ? text.size() : end;
        parseLine(text.substr(start, stop - start), section, allText);
        if (end == wxString::npos)
            break;
        start = end + 1;
    }
}

void wxFileConfig::parseLine(const wxString& line, wxString& section, bool allText) {
    // "a=1" and "[a]" are the shortest lines that count. "a=" is dropped, while "ab=" becomes an
    // entry with empty text.
    if (line.size() < 3)
        return;
    if (line.front() == L'[' && line.back() == L']') {
        section = line.substr(1, line.size() - 2);
        return;
    }
    // Only the first '=' splits, so "u=a=b" has the value "a=b". Nothing is trimmed: "a = 1" gives
    // the key "a " and the text " 1".
    size_t eq = line.find(L'=');
    if (eq == wxString::npos)
        return;

    ConfigSetting s;
    if (!section.empty()) {
        s.key = section;
        s.key.push_back(L'/');
    }
    s.key.append(line, 0, eq);
    wxString value(line, eq + 1);
    s.type = ConfigEntryText;
    if (!allText) {
        if (value == L"0" || value == L"1") {
            s.type = ConfigEntryBool;
            s.value.b = value == L"1";
        } else if (couldBeNumber(value) && (value[0] != L'0' || (value.size() > 1 && value[1] == L'.'))) {
            // A leading zero is accepted only before a point: "007" stays text and keeps its
            // zeros, "0.5" becomes a number.
            if (value.find(L'.') == wxString::npos) {
                // Digits beyond the 32-bit range are no integer; they stay text.
                int64_t v = 0;
                bool fits = true;
                for (wchar_t c : value) {
                    // Checking after each digit keeps v from overflowing: 2147483647 fits,
                    // 2147483648 goes over at its last digit.
                    v = v * 10 + (c - L'0');
                    if (v > INT32_MAX) {
                        fits = false;
                        break;
                    }
                }
                if (fits) {
                    s.type = ConfigEntryInt;
                    s.value.i = static_cast<int32_t>(v);
                }
            } else {
                s.type = ConfigEntryFloat;
                // a_stod stops at a second point, so "1.2.3" is stored as 1.2.
                s.value.d = a_stod(value.mb_str().c_str());
            }
        }
    }
    if (s.type == ConfigEntryText)
        s.text = collapseBackslashes(value);
    // A repeated key is stored again, not merged; findFirst then returns the earlier entry.
    m_settings.push_back(std::move(s));
}

const ConfigSetting* wxFileConfig::findFirst(const wxString& key) const {
    for (const ConfigSetting& s : m_settings) {
        if (s.key == key)
            return &s;
    }
    return nullptr;
}

ConfigSetting* wxFileConfig::findKey(const wxString& key) {
    return const_cast<ConfigSetting*>(static_cast<const wxFileConfig*>(this)->findFirst(key));
}

// The type is part of the match: an entry of another type under this key is passed over and the
// search goes on. When nothing fits, *out is left alone.
bool wxFileConfig::Read(const wxString& key, bool* out) const {
    for (const ConfigSetting& s : m_settings) {
        if (s.type == ConfigEntryBool && s.key == key) {
            if (out)
                *out = s.value.b;
            return true;
        }
    }
    return false;
}

bool wxFileConfig::Read(const wxString& key, int* out) const {
    for (const ConfigSetting& s : m_settings) {
        // Bool entries count too, because parseLine stores "0" and "1" as Bool even where a number
        // is meant.
        if ((s.type == ConfigEntryBool || s.type == ConfigEntryInt) && s.key == key) {
            if (out)
                *out = s.type == ConfigEntryBool ? (s.value.b ? 1 : 0) : s.value.i;
            return true;
        }
    }
    return false;
}

bool wxFileConfig::Read(const wxString& key, double* out) const {
    for (const ConfigSetting& s : m_settings) {
        // Integers do not match: "s=2" is stored as Int and not found here, "s=2.0" is.
        if (s.type == ConfigEntryFloat && s.key == key) {
            if (out)
                *out = s.value.d;
            return true;
        }
    }
    return false;
}

// Unlike the other Read calls this one takes the first entry whatever its type and formats it, so
// 2.5 reads as "2.500000". A default is stored for a missing key, yet the result stays false.
bool wxFileConfig::Read(const wxString& key, wxString* out, const wchar_t* defaultValue) const {
    const ConfigSetting* s = findFirst(key);
    if (!s) {
        if (out && defaultValue)
            *out = defaultValue;
        return false;
    }
    if (!out)
        return true;
    switch (s->type) {
    case ConfigEntryBool: *out = wxString::Format(L"%d", s->value.b ? 1 : 0); break;
    case ConfigEntryInt: *out = wxString::Format(L"%d", static_cast<int>(s->value.i)); break;
    case ConfigEntryFloat: *out = wxString::Format(L"%f", s->value.d); break;
    default: *out = s->text; break;
    }
    return true;
}

int wxFileConfig::GetEntryType(const wxString& key) const {
    const ConfigSetting* s = findFirst(key);
    return s ? s->type : ConfigEntryNone;
}

bool wxFileConfig::Write(const wxString& key, const wxString& value) {
    ConfigSetting* s = findKey(key);
    if (!s) {
        m_settings.push_back(ConfigSetting{});
        s = &m_settings.back();
        s->key = key;
    }
    // The type changes with the value, so an entry that was a number becomes text even if the new
    // text is "5".
    s->type = ConfigEntryText;
    s->text = value;
    return Flush();
}

// Without this overload a wide string literal would pick the bool version, since pointer to bool
// is a standard conversion and goes before one through wxString. Null is stored as empty text.
bool wxFileConfig::Write(const wxString& key, const wchar_t* value) {
    return Write(key, value ? wxString(value) : wxString());
}

bool wxFileConfig::Write(const wxString& key, const bool& value) {
    ConfigSetting* s = findKey(key);
    if (!s) {
        m_settings.push_back(ConfigSetting{});
        s = &m_settings.back();
        s->key = key;
    }
    s->type = ConfigEntryBool;
    s->value.d = 0;
    s->value.b = value;
    return Flush();
}

bool wxFileConfig::Write(const wxString& key, const double& value) {
    ConfigSetting* s = findKey(key);
    if (!s) {
        m_settings.push_back(ConfigSetting{});
        s = &m_settings.back();
        s->key = key;
    }
    s->type = ConfigEntryFloat;
    s->value.d = value;
    return Flush();
}

bool wxFileConfig::Write(const wxString& key, const int& value) {
    ConfigSetting* s = findKey(key);
    if (!s) {
        m_settings.push_back(ConfigSetting{});
        s = &m_settings.back();
        s->key = key;
    }
    s->type = ConfigEntryInt;
    s->value.d = 0;
    s->value.i = value;
    return Flush();
}

bool wxFileConfig::Flush() {
    if (m_fileName.empty()) {
        BRN_LOG(0, L"settings have no file to be written to");
        return false;
    }
    // Pointers are sorted, so m_settings itself keeps its order.
    std::vector<const ConfigSetting*> order;
    order.reserve(m_settings.size());
    for (const ConfigSetting& s : m_settings)
        order.push_back(&s);
    // A key without a section ("k", or "/k" whose section would be empty) must
    // come before the first section line to read back under the same key.
    auto sectionEnd = [](const wxString& key) -> size_t {
        // "/k" counts as having no section and is written with its slash, because parseLine would
        // drop a "[]" line as too short.
        size_t slash = key.find(L'/');
        return slash == 0 ? wxString::npos : slash;
    };
    // Stable, so entries with equal keys keep their order and the same one is found first after
    // reading back.
    std::stable_sort(order.begin(), order.end(), [&](const ConfigSetting* a, const ConfigSetting* b) {
        bool bareA = sectionEnd(a->key) == wxString::npos;
        bool bareB = sectionEnd(b->key) == wxString::npos;
        if (bareA != bareB)
            return bareA;
        // Keys of one section share everything up to the '/', so plain order puts them side by
        // side and the section line is written once.
        return a->key < b->key;
    });

    std::string out;
    wxString current;
    bool inSection = false;
    for (const ConfigSetting* s : order) {
        // The keys "k", "a/x" and "a/y/z" come out as a "k" line, then "[a]", then lines for "x"
        // and "y/z".
        size_t slash = sectionEnd(s->key);
        wxString name = s->key;
        if (slash != wxString::npos) {
            wxString section = s->key.substr(0, slash);
            // Everything after the first '/' is the name, so keys with more
            // slashes read back unchanged.
            name = s->key.substr(slash + 1);
            if (!inSection || section != current) {
                current = section;
                inSection = true;
                out += '[';
                out += section.mb_str();
                out += "]\r\n";
            }
        }
        wxString value;
        switch (s->type) {
        case ConfigEntryBool: value = s->value.b ? L"1" : L"0"; break;
        case ConfigEntryInt: value = wxString::Format(L"%d", static_cast<int>(s->value.i)); break;
        // %g writes at most six significant digits without trailing zeros: 2.5 gives "2.5",
        // 0.1234567 gives "0.123457".
        case ConfigEntryFloat: value = wxString::Format(L"%g", s->value.d); break;
        default: value = escapeForFile(s->text); break;
        }
        out += name.mb_str() + "=" + value.mb_str() + "\r\n";
    }

    const std::string path = m_fileName.mb_str();
    TAtomicFileWriter writer;
    bool ok = writer.Open(path) && writer.Write(out.data(), out.size());
    if (ok && access(path.c_str(), F_OK) == 0) {
        // Keep the previous content as a backup; a missing backup does not stop the write.
        const std::string bak = path + ".bak";
        // link fails if the new name exists, so the old backup goes first. The hard link copies
        // nothing and is made before Commit, while path still names the previous content.
        unlink(bak.c_str());
        if (link(path.c_str(), bak.c_str()) != 0)
            BRN_LOG(1, L"cannot keep a backup of %s", m_fileName);
    }
    if (ok)
        ok = writer.Commit();
    // Failures of Open, Write and Commit all end here. The entries keep their new values in
    // memory, so the next Write tries the whole list again.
    if (!ok) {
        writer.Abort();
        BRN_LOG(0, L"cannot write settings file %s: %s", m_fileName, writer.Error());
        return false;
    }
    return true;
}
