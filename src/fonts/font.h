// TrueType fonts: one face at one pixel size with its style (colour, outline,
// shadow), its glyph cache and glyph atlas; measuring, caret positions, and
// laying out and drawing UTF-8 text with per-glyph effects.
//
// Colours are ints 0xAABBGGRR (red in the low byte); text is drawn with
// premultiplied alpha, every colour multiplied by the font's alpha. Glyph
// images are stored bottom-up in the atlas: red = fill coverage, green =
// outline coverage without the fill, alpha = both.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "fonts/fxtags.h"
#include "graphics/mathtypes.h"
#include "graphics/packing/maxrects.h"

class TBuffer;
class TTexture;
struct FT_FaceRec_;
struct hb_font_t;

// A widget's cache of one laid-out text. count: position floats of the text
// quads (8 a quad, 0 empty: the owner sets 0 when text or font change).
// The shadow quads of a shadowed font are kept in the same buffer behind the
// text quads (shadowCount floats), so a cached shadow is never stale.
// Every live buffer is listed in a registry, so that a change of the
// toolkit's fonts (a skin load) can make all of them lay their text out anew.
struct GLCharBuffer {
    GLCharBuffer();
    ~GLCharBuffer();
    // Empties every live buffer (count 0): each lays its text out again.
    static void ResetAll();
    static size_t LiveCount();
    static bool IsRegistered(const GLCharBuffer* b);
    GLCharBuffer(const GLCharBuffer&) = delete;
    GLCharBuffer& operator=(const GLCharBuffer&) = delete;
    TBuffer* buffer = nullptr;
    int count = 0;
    int shadowCount = 0;
};

// The glyph atlas of one font: an RGBA texture, a packer over it and the
// area handed out since the last Create or Clear.
class TSpritePartTexture {
public:
    TSpritePartTexture();
    virtual ~TSpritePartTexture();
    TSpritePartTexture(const TSpritePartTexture&) = delete;
    TSpritePartTexture& operator=(const TSpritePartTexture&) = delete;

    // Packer over w x h; the texture too when a backend is there, made
    // when it is first drawn from (a font that is only measured, as every
    // font is at start-up, never holds one).
    void Create(int w, int h);
    // Packer and used area reset; texture and its pixels kept.
    void Clear();
    // Binds the texture for drawing, made and filled first if need be.
    void Set();
    void Delete();
    // A place for w x h pixels plus a one-pixel gap; the pixels (rows of w
    // RGBA pixels, bottom row first) are uploaded there. (0, 0, 0, 0): no room.
    FloatRect AddSprite(int w, int h, const char* data);
    // For images that carry their gap already.
    FloatRect AddSpriteWithPad(int w, int h, const char* data);
    bool Exists() const { return texWidth > 0; }
    // Whether the pixels are (or go, at the first Set) to a backend's texture.
    bool OnGpu() const;

    TTexture* gpuTexture = nullptr;
    int texWidth = 0, texHeight = 0;
    MaxRectsBinPack binPacker;
    int usedArea = 0;

private:
    void upload(const wxRect& place, int w, int h, const char* data);

    // Pixels added before the texture is made, uploaded when it is.
    struct Pending {
        int x, y, w, h;
        std::vector<char> pixels;
    };
    std::vector<Pending> m_pending;
    bool m_gpuWanted = false;
};

// One font file in memory, shared by every font object that uses its path.
struct FontCacheEntry;

class TFreetypeFont {
public:
    struct Character {
        int glyphId = -1;  // -1 no glyph, -2 the synthetic tab
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        int bearingX = 0, bearingY = 0, advance = 0;
    };

    TFreetypeFont();
    virtual ~TFreetypeFont();
    TFreetypeFont(const TFreetypeFont&) = delete;
    TFreetypeFont& operator=(const TFreetypeFont&) = delete;

    // Opens the path through the game's files (container entry or plain
    // file) at size pixels; false when missing, empty or not a face.
    bool CreateFont(const wxString& path, float size, int color, bool border, float borderSize, int borderColor,
                    bool shadow, wxPoint shadowOffset, int shadowColor);
    bool CreateChar(unsigned codePoint, TFreetypeFont* parent, bool keepOutOfParent);
    bool CreateCharIndex(unsigned glyphIndex, TFreetypeFont* parent, bool useFallback, bool keepOutOfParent);
    // Never null: a shared empty record when there is no glyph.
    Character* GetChar(unsigned codePoint);
    Character* GetSubtypeChar(unsigned codePoint, int subtype);
    Character* GetCharIndex(unsigned glyphIndex, bool useFallback);
    // Between frames: starts the cache over when the atlas is 90 % used or
    // overflowed (also the glyphs of sub-fonts and fallback, whose images
    // live in this atlas).
    void CheckFillRate();
    void AddSubtype(TFreetypeFont* sub) { subtypes.push_back(sub); }

    // ---- measuring (pixels at the font's size)
    int StringLength(const std::string& text);
    int StringLength(const char* begin, const char* end);
    int StringLengthShaped(const char* begin, const char* end);
    size_t GetCharAtPixel(const std::string& text, size_t offset, size_t length, int x);
    size_t GetPixelAtChar(const std::string& text, size_t offset, size_t length, int index, std::vector<int>* edges);

    // ---- drawing: (x, y) is the top-left corner of the text.
    void RenderString(float x, float y, const std::string& text, float scale, GLCharBuffer* buffer, bool singleLine,
                      const TMatrix3* transform, std::vector<region>* regions, int firstChar);
    void RenderString_i(float x, float y, const char* begin, const char* end, float scale, std::vector<region>* regions,
                        int firstChar, GLCharBuffer* buffer, bool singleLine, const TMatrix3* transform);

    // The RGBA image (bottom row first) of a glyph of this face as the atlas
    // gets it; false without a face or for a glyph that cannot be loaded.
    bool RasterizeGlyph(unsigned glyphIndex, std::vector<unsigned char>& rgba, int& w, int& h, int& left, int& top);
    bool IsLoaded() const { return loaded; }
    // Glyph counts of the maps (for the fill check's callers and tests).
    size_t CachedGlyphs() const { return glyphs.size(); }
    size_t CachedChars() const { return charIndices.size(); }
    const std::string& GetPath() const { return path; }
    // The bytes in memory for a path, and how many fonts share them (0: none).
    static int SharedFileUsers(const std::string& path);
    static size_t SharedFileCount();

    int atlasWidth = 1024, atlasHeight = 1024;
    TSpritePartTexture atlas;
    std::unordered_map<int, int> charIndices;
    std::unordered_map<int, Character> glyphs;
    int lineHeight = 30;
    int maxAscent = 0;
    float alpha = 1.0f;
    float outlineWidth = 0;
    bool outline = false;
    bool shadow = false;
    int outlineColor = 0;
    int textColor = 0;
    // Where a developer-tools widget keeps the colour it replaced, to restore it.
    int prevTextColor = 0;
    int bgColor = 0;
    int shadowColor = static_cast<int>(0xff000000u);
    wxPoint shadowOffset;
    int letterSpacing = 0;
    bool loaded = false;
    bool subpixel = false;
    bool frozenMetrics = false;
    bool atlasFull = false;
    FT_FaceRec_* ftFace = nullptr;
    int pixelSize = 0;
    TFreetypeFont* fallback = nullptr;
    std::vector<TFreetypeFont*> subtypes;
    std::string path;
    hb_font_t* hbFont = nullptr;
    hb_font_t* hbFallbackFont = nullptr;
    FontCacheEntry* cacheEntry = nullptr;

    // Glyphs of the fallback face live in this font's map under their glyph
    // index plus this key, so they never meet the own face's indices.
    static constexpr int kFallbackKey = 1 << 24;

private:
    void closeFace();
    // Empties both glyph maps and the quick records below.
    void clearGlyphMaps();
    // Forgets the glyphs placed in the atlas: this font's, its sub-fonts' and
    // the fallback's (their images share the atlas).
    void forgetAtlasGlyphs();
    hb_font_t* shapingFont();
    // One shaped right-to-left run.
    struct ShapedGlyph {
        unsigned glyph;
        unsigned cluster;
        int xOffset, yOffset, xAdvance, yAdvance;  // 26.6
    };
    void shapeRun(const wxString& run, std::vector<ShapedGlyph>& out);
    void applyBlankRules(unsigned codePoint, TFreetypeFont* owner);
    bool fallbackUsable() const;
    // The records of code points below 128 once found: pointers into glyphs,
    // whose nodes stay where they are until the maps are emptied.
    Character* asciiChars[128] = {};
    friend struct FontRenderer;
};

// The face used for characters a font lacks while the player mode is off.
std::string GetSystemFontFile(const std::string& name);
// One code point from UTF-8; -1 for a malformed sequence. Advances *cursor.
int decode_utf8_next_char(const char** cursor, const char* end);

// Renderer state the text drawing reads: true while the scene pass draws,
// and the scripts' text transform (nine floats when one matrix is set).
extern bool matricesActive;
extern std::vector<float> textMatrix;

// Developer tools' default fonts.
extern TFreetypeFont curFont;
extern TFreetypeFont scriptFont;

// Draw calls and passes of the last RenderString (for diagnostics and tests).
struct TTextDrawStats {
    int drawCalls = 0;
    int shadowPasses = 0;
    int effectBatches = 0;
    bool effectText = false;
    bool layoutSkipped = false;
    std::vector<int> colourRuns;  // the colour word of each colour-run draw, in order
};
extern TTextDrawStats g_textDrawStats;

// The scratch storage of the last layout (shared by every font and call).
struct TTextLayout {
    std::vector<float> vertices;   // 8 a quad: (left, top), (right, top), (right, bottom), (left, bottom)
    std::vector<float> svertices;  // the same moved by the shadow offset
    std::vector<float> texcoords;  // 8 a quad
    std::vector<uint8_t> mask;     // 1 a character with a quad, 0 a blank
    std::vector<int> shapedMarks;  // quad counts before and after each shaped run
    std::vector<shaderfxoptions> options;
    std::vector<int> tempIndizes;
    int quads = 0;
    bool effectText = false;
};
const TTextLayout& LastTextLayout();
