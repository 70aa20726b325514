/*
 * Implements the sprite value with its copying, comparison and conversion to and from Lua table
 * text, the Lua form of a text's language version, and the list comparisons. Writing Lua needs
 * nothing but the value itself, while reading goes through a process-wide function pointer.
 * SetSpriteLuaReader must therefore install a reader before SetFromLuaString can succeed. The
 * SameList overloads share one template and differ in how they compare two elements.
 */
#include "data/sprite.h"

namespace {
TSpriteFromLuaFn g_luaReader = nullptr;

template <class T, class Eq>
bool SameElements(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
    // Comparing the sizes first keeps b[i] within range; two empty lists count as equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!eq(a[i], b[i]))
            return false;
    }
    return true;
}
}  // namespace

TSprite::TSprite(const wxFileName& path) : m_path(path) {}

// The width and height keep their initial 0, because Set leaves them out. The picture size of a
// copied sprite must be set anew, unlike after an assignment.
TSprite::TSprite(const TSprite& other) { TSprite::Set(other); }

TSprite& TSprite::operator=(const TSprite& other) {
    if (this == &other)
        return *this;
    m_name = other.m_name;
    m_width = other.m_width;
    m_height = other.m_height;
    m_position = other.m_position;
    m_path = other.m_path;
    m_flags = other.m_flags;
    m_pause = other.m_pause;
    return *this;
}

TSprite::~TSprite() = default;

void TSprite::Set(const TSprite& other) {
    if (this == &other)
        return;
    m_position = other.m_position;
    m_path = other.m_path;
    m_flags = other.m_flags;
    m_pause = other.m_pause;
    m_name = other.m_name;
}

void TSprite::Clear() {
    m_position = wxPoint(0, 0);
    m_path.Clear();
    m_flags = 0;
    m_pause = -1;
    m_name.Clear();
}

// Touches just the mirrored bit: flags 5 become 7 when set and 5 again when cleared. The casts
// bring the int result back to 8 bits.
void TSprite::SetMirrored(bool mirrored) {
    if (mirrored)
        m_flags = static_cast<uint8_t>(m_flags | FlagMirrored);
    else
        m_flags = static_cast<uint8_t>(m_flags & ~FlagMirrored);
}

bool TSprite::operator==(const TSprite& other) const {
    return m_pause == other.m_pause && m_path.SameAs(other.m_path) && m_position == other.m_position &&
           IsMirrored() == other.IsMirrored() && m_name.SameAs(other.m_name);
}

// Compares the full path texts, so a change of position, mirroring, pause or name alone does not
// ask for a reload.
bool TSprite::CmpReloadNeeded(const TSprite& other) const {
    const wxFileName mine = static_cast<wxFileName>(m_path);
    const wxFileName theirs = static_cast<wxFileName>(other.m_path);
    return mine.GetFullPath().Cmp(theirs.GetFullPath()) != 0;
}

wxString TSprite::ToLuaString() const {
    // Forward slashes leave no backslash in the path, so the escaped
    // apostrophe cannot be undone and the path stays one Lua string.
    const wxString raw = m_path.GetFullPath(1);
    wxString path;
    path.reserve(raw.size());
    for (wchar_t c : raw) {
        // The path stands between apostrophes in the output, so one inside it would end the string
        // early: a'b.png is written as a\'b.png.
        if (c == L'\'')
            path += L'\\';
        path += c;
    }
    return wxString::Format(L"{path='%s',position={x=%d,y=%d},pause=%d}", path, m_position.x, m_position.y,
                            static_cast<int>(m_pause));
}

bool TSprite::SetFromLuaString(const wxString& text) {
    if (g_luaReader == nullptr)
        return false;
    // Read into a scratch copy so that a failing chunk leaves us untouched.
    TSprite read(*this);
    if (!g_luaReader(text.mb_str(), read))
        return false;
    // Just these three fields are taken over. Name, flags and image size stay as they were, even
    // if the reader changed them in the scratch copy.
    m_path = read.m_path;
    m_position = read.m_position;
    m_pause = read.m_pause;
    return true;
}

wxString TTextLanguage::ToLuaString() const {
    const wxString raw = text.c_str();
    wxString escaped;
    escaped.reserve(raw.size());
    for (wchar_t c : raw) {
        // Backslashes are doubled as well, since a text ending in one would otherwise escape the
        // closing apostrophe. The text it's becomes it\'s.
        if (c == L'\\')
            escaped += L'\\';
        else if (c == L'\'')
            escaped += L'\\';
        escaped += c;
    }
    const wxString sound = speech.IsOk() ? speech.GetFullPath() : wxString();
    return wxString::Format(L"{text='%s',sound='%s',language=%d}", escaped, sound, static_cast<int>(language));
}

// Handing back the previous reader lets a caller install its own for a while and restore the old
// one afterwards.
TSpriteFromLuaFn SetSpriteLuaReader(TSpriteFromLuaFn reader) {
    TSpriteFromLuaFn before = g_luaReader;
    g_luaReader = reader;
    return before;
}

bool SameList(const std::vector<wxRect>& a, const std::vector<wxRect>& b) {
    return SameElements(a, b, [](const wxRect& x, const wxRect& y) {
        return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height;
    });
}

bool SameList(const std::vector<wxPoint>& a, const std::vector<wxPoint>& b) {
    return SameElements(a, b, [](const wxPoint& x, const wxPoint& y) { return x.x == y.x && x.y == y.y; });
}

// Uses the sprite's own equality, so lists whose pictures differ just in image size count as the
// same.
bool SameList(const std::vector<TSprite>& a, const std::vector<TSprite>& b) {
    return SameElements(a, b, [](const TSprite& x, const TSprite& y) { return x == y; });
}

bool SameList(const std::vector<TCharHolder>& a, const std::vector<TCharHolder>& b) {
    return SameElements(a, b, [](const TCharHolder& x, const TCharHolder& y) { return x.SameAs(y); });
}

bool SameList(const std::vector<int>& a, const std::vector<int>& b) {
    return SameElements(a, b, [](int x, int y) { return x == y; });
}

bool SameList(const std::vector<float>& a, const std::vector<float>& b) {
    return SameElements(a, b, [](float x, float y) { return x == y; });
}

bool SameList(const std::vector<wxString>& a, const std::vector<wxString>& b) {
    return SameElements(a, b, [](const wxString& x, const wxString& y) {
        // Comparing as std::wstring covers the full length, so characters behind an embedded null
        // count too.
        return x.size() == y.size() && static_cast<const std::wstring&>(x) == static_cast<const std::wstring&>(y);
    });
}
