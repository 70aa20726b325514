// The sprite value (one image with offset, mirroring and an optional pause),
// one language version of a text, and element-wise list comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/charholder.h"

class TSprite {
public:
    enum : uint8_t { FlagMirrored = 2 };

    TSprite() = default;
    explicit TSprite(const wxFileName& path);
    // Copies through TSprite::Set: the image size is not copied.
    TSprite(const TSprite& other);
    // Copies every field, the image size included.
    TSprite& operator=(const TSprite& other);
    virtual ~TSprite();

    // Copies position, path, flags, pause and name; not the image size.
    virtual void Set(const TSprite& other);
    // Resets everything but the image size.
    void Clear();

    wxString GetName() const { return m_name.c_str(); }
    void SetName(const TCharHolder& name) { m_name = name; }
    TCharHolder& GetNameNonConst() { return m_name; }
    const TCharHolder& GetNameHolder() const { return m_name; }

    wxFileName GetPath() const { return static_cast<wxFileName>(m_path); }
    void SetPath(const TCharHolder& path) { m_path = path; }
    TCharHolder& GetPathNonConst() { return m_path; }
    const TCharHolder& GetPathHolder() const { return m_path; }
    bool IsEmpty() const { return !m_path.IsOk(); }

    void SetImageSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    void SetPosition(const wxPoint& p) { m_position = p; }
    const wxPoint& GetPosition() const { return m_position; }

    void SetMirrored(bool mirrored);
    bool IsMirrored() const { return (m_flags & FlagMirrored) != 0; }

    // Kept in 16 bits: the low 16 bits of the argument, read back signed.
    void SetPause(int pause) { m_pause = static_cast<int16_t>(static_cast<uint16_t>(pause)); }
    int GetPause() const { return m_pause; }

    // Pause, path, position, mirrored bit and name; not the image size nor
    // the other flag bits.
    bool operator==(const TSprite& other) const;
    bool operator!=(const TSprite& other) const { return !(*this == other); }
    // True when the paths differ, i.e. the picture must be loaded again.
    bool CmpReloadNeeded(const TSprite& other) const;

    // "{path='%s',position={x=%d,y=%d},pause=%d}" with '/' separators and
    // escaped apostrophes in the path.
    wxString ToLuaString() const;
    // Runs the text as a script chunk returning a table of that form and
    // takes path, position and pause from it. False, and the sprite
    // unchanged, when no script reader is installed or the chunk gives no
    // usable table.
    bool SetFromLuaString(const wxString& text);

protected:
    TCharHolder m_name;
    int32_t m_width = 0;
    int32_t m_height = 0;
    wxPoint m_position;
    TCharHolder m_path;
    uint8_t m_flags = 0;
    int16_t m_pause = -1;
};

// Filled by the script layer: runs the UTF-8 chunk, reads path, position and
// pause of the table it returns into the sprite and leaves the script stack
// as it found it. Returns false (sprite untouched) when the chunk fails or
// gives no table with a path.
using TSpriteFromLuaFn = bool (*)(const std::string& utf8Chunk, TSprite& sprite);
// Installs the reader (null removes it); returns the one installed before.
TSpriteFromLuaFn SetSpriteLuaReader(TSpriteFromLuaFn reader);

// One language version of a text.
class TTextLanguage {
public:
    TCharHolder text;
    TCharHolder speech;  // speech file path
    int32_t language = -1;

    TTextLanguage() = default;
    TTextLanguage(const TTextLanguage&) = default;
    TTextLanguage& operator=(const TTextLanguage&) = default;

    // "{text='%s',sound='%s',language=%d}": the text with backslashes doubled
    // and apostrophes escaped, the sound path as it is.
    wxString ToLuaString() const;
};

// Same number of elements, equal position by position.
bool SameList(const std::vector<wxRect>& a, const std::vector<wxRect>& b);
bool SameList(const std::vector<wxPoint>& a, const std::vector<wxPoint>& b);
bool SameList(const std::vector<TSprite>& a, const std::vector<TSprite>& b);
bool SameList(const std::vector<TCharHolder>& a, const std::vector<TCharHolder>& b);
bool SameList(const std::vector<int>& a, const std::vector<int>& b);
// NaN equals nothing, 0.0 equals -0.0.
bool SameList(const std::vector<float>& a, const std::vector<float>& b);
bool SameList(const std::vector<wxString>& a, const std::vector<wxString>& b);
