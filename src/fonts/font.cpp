/*
 * Opens font files with FreeType, rasterises glyphs to RGBA images, packs them into a texture
 * atlas and measures text. CreateFont must succeed first: it takes the file bytes from a
 * reference-counted cache shared by path and opens a face on them. After that GetChar,
 * GetSubtypeChar and GetCharIndex make glyphs on demand through CreateCharIndex, and a fallback
 * font and the subtypes draw into the atlas of the font that asked. Measuring and caret lookup
 * split text into runs; plain runs add up glyph advances, while right-to-left runs are shaped by
 * HarfBuzz first. CheckFillRate empties a full atlas, which ends the life of glyph pointers handed
 * out before.
 */
#include "fonts/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <map>

#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "base/wxthread.h"
#include "data/brennac.h"
#include "files/composedfileManager.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/texture.h"

// The bytes of one font file, shared by the fonts opened from the same path. FreeType reads them
// in place, so the entry must outlive each face made from it. The count starts at 1 for the font
// that loads the file.
struct FontCacheEntry {
    TMemoryFile fontData;
    int refCount = 1;
};

bool matricesActive = false;
std::vector<float> textMatrix;
TTextDrawStats g_textDrawStats;

namespace {

FT_Library freetype = nullptr;
// Stays false when the library fails to start; CreateFont then refuses to load anything.
bool freetypeinited = false;

// One FreeType library for the process; closed at exit after every static
// font is gone (fonts test the flag before closing their faces).
struct FreetypeHolder {
    FreetypeHolder() {
        if (FT_Init_FreeType(&freetype) == 0) {
            FT_Library_SetLcdFilter(freetype, FT_LCD_FILTER_DEFAULT);
            freetypeinited = true;
        }
    }
    ~FreetypeHolder() {
        // Cleared before the library goes, because FT_Done_FreeType also frees the faces still
        // open; a later closeFace must not free them again.
        freetypeinited = false;
        if (freetype)
            FT_Done_FreeType(freetype);
        freetype = nullptr;
    }
};
FreetypeHolder& holder() {
    static FreetypeHolder h;
    return h;
}
// Starts the library before curFont and scriptFont below are constructed. Statics are destroyed in
// reverse order, so those two can still close their faces.
const bool s_holderMade = (holder(), true);

// Keyed by path. Made by the first CreateFont and deleted with its last entry, so null means no
// file is loaded.
std::map<std::string, FontCacheEntry*>* font_cache = nullptr;

TFreetypeFont::Character s_emptyChar, s_emptySubChar, s_emptyIndexChar;

TFreetypeFont::Character* empty(TFreetypeFont::Character& c) {
    c = TFreetypeFont::Character();
    return &c;
}

// A horizontal run of pixels with one coverage value from 0 to 255. Here y grows upwards from the
// baseline, as in FreeType outlines.
struct Span {
    int x, y, width, coverage;
};

void RasterCallback(int y, int count, const FT_Span* spans, void* user) {
    auto* out = static_cast<std::vector<Span>*>(user);
    for (int i = 0; i < count; ++i)
        out->push_back(Span{spans[i].x, y, spans[i].len, spans[i].coverage});
}

void RenderSpans(FT_Library library, FT_Outline* outline, std::vector<Span>* spans) {
    FT_Raster_Params params{};
    // Direct mode sends spans to the callback instead of filling a bitmap, so no target size is
    // needed beforehand. Coordinates may be negative; RasterizeGlyph shifts them by the smallest x
    // and y.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
    params.gray_spans = RasterCallback;
    params.user = spans;
    FT_Outline_Render(library, outline, &params);
}

}  // namespace

void ReleaseEntry(FontCacheEntry* entry);
void ReleaseTextDrawState();  // fontrender.cpp

TFreetypeFont curFont;
TFreetypeFont scriptFont;

std::string GetSystemFontFile(const std::string&) { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

int decode_utf8_next_char(const char** cursor, const char* end) {
    const unsigned char lead = static_cast<unsigned char>(**cursor);
    // The lead byte is consumed before anything is decoded, so loops over the text move on even
    // when the sequence is malformed and -1 comes back. The caller must make sure that at least
    // one byte is left.
    ++*cursor;
    if (lead < 0x80)
        return lead;
    const unsigned v = decode_utf8_char(lead, cursor, end);
    return v == 0xFFFFFFFFu ? -1 : int(v);
}

// ---------------------------------------------------------------- atlas

TSpritePartTexture::TSpritePartTexture() { binPacker.Init(0, 0, false); }

TSpritePartTexture::~TSpritePartTexture() { Delete(); }

void TSpritePartTexture::Create(int w, int h) {
    usedArea = 0;
    binPacker.Init(w, h, false);
    // Delete() also clears m_gpuWanted, so the flag has to be set after it. No texture is made
    // here; Set() does that at the first bind.
    Delete();
    m_gpuWanted = g_subSys != nullptr;
    texWidth = w;
    texHeight = h;
}

// Until the texture has been made, the answer is whether one is going to be.
bool TSpritePartTexture::OnGpu() const { return gpuTexture ? gpuTexture->IsCreated() : m_gpuWanted; }

void TSpritePartTexture::upload(const wxRect& place, int w, int h, const char* data) {
    wxCriticalSectionLocker lock(g_loadingScreenLock);
    if (gpuTexture) {
        gpuTexture->Update(place.x, place.y, w, h, data);
    } else if (m_gpuWanted) {
        // The pixels are copied because the caller's buffer may be gone by the time Set() makes
        // the texture. Four bytes per pixel: a 10 by 12 image takes 480 bytes.
        m_pending.push_back(Pending{place.x, place.y, w, h, std::vector<char>(data, data + size_t(w) * h * 4)});
    }
}

void TSpritePartTexture::Clear() {
    // Only the packing starts over. The texture and the queued images stay, and the queue is
    // replayed in order, so newer images overwrite older ones at the same place. Glyph records
    // that point into the atlas must be dropped by the caller.
    binPacker.Init(texWidth, texHeight, false);
    usedArea = 0;
}

void TSpritePartTexture::Set() {
    // The loading-screen thread may draw too: whether the texture exists is
    // asked under the lock that its making holds, or both would make one.
    wxCriticalSectionLocker lock(g_loadingScreenLock);
    if (!gpuTexture && m_gpuWanted && g_subSys) {
        gpuTexture = g_subSys->CreateTexture();
        if (gpuTexture) {
            gpuTexture->Create(eInterpolationLinear, eInterpolationLinear, false, false, 4, texWidth, texHeight);
            // Replays what was added before the texture existed, then drops the copies.
            for (const Pending& p : m_pending)
                gpuTexture->Update(p.x, p.y, p.w, p.h, p.pixels.data());
        }
        m_pending.clear();
    }
    if (gpuTexture)
        gpuTexture->Bind(0);
}

void TSpritePartTexture::Delete() {
    // The width and height are left alone; CreateFont relies on this when it creates the atlas
    // again at its old size.
    delete gpuTexture;
    gpuTexture = nullptr;
    m_pending.clear();
    m_gpuWanted = false;
}

FloatRect TSpritePartTexture::AddSprite(int w, int h, const char* data) {
    int bestY = 0, bestX = 0;
    // Reserves one extra column and row so that linear filtering does not pick up a neighbour. A
    // 10 by 12 image takes 11 by 13, adding 143 to usedArea, but the returned rectangle is 10 by
    // 12. A returned width of 0 means there was no room.
    const wxRect place = binPacker.FindPositionForNewNodeBottomLeft(w + 1, h + 1, bestY, bestX);
    if (place.width == 0 || place.height == 0)
        return FloatRect{};
    binPacker.PlaceRect(place);
    if (data && w > 0 && h > 0)
        upload(place, w, h, data);
    usedArea += (w + 1) * (h + 1);
    return FloatRect{float(place.x), float(place.y), float(w), float(h)};
}

FloatRect TSpritePartTexture::AddSpriteWithPad(int w, int h, const char* data) {
    // Unlike AddSprite, this refuses an atlas that has no texture and expects none. It also
    // reserves exactly w by h, so any spacing has to be part of the image.
    if (!gpuTexture && !m_gpuWanted)
        return FloatRect{};
    int bestY = 0, bestX = 0;
    const wxRect place = binPacker.FindPositionForNewNodeBottomLeft(w, h, bestY, bestX);
    if (place.width == 0 || place.height == 0)
        return FloatRect{};
    binPacker.PlaceRect(place);
    upload(place, w, h, data);
    usedArea += w * h;
    return FloatRect{float(place.x), float(place.y), float(w), float(h)};
}

// ---------------------------------------------------------------- file cache

void ReleaseEntry(FontCacheEntry* entry) {
    if (!entry || !font_cache)
        return;
    // Other fonts still read these bytes, so only the last user goes on to free them.
    if (--entry->refCount > 0)
        return;
    // The entry does not know its path, so it is searched for by pointer.
    for (auto it = font_cache->begin(); it != font_cache->end(); ++it)
        if (it->second == entry) {
            font_cache->erase(it);
            break;
        }
    entry->fontData.ReleaseMemory();
    delete entry;
    // With the last file gone, the shared text drawing state is released along with the map. The
    // next CreateFont makes a new map.
    if (font_cache->empty()) {
        ReleaseTextDrawState();
        delete font_cache;
        font_cache = nullptr;
    }
}

int TFreetypeFont::SharedFileUsers(const std::string& p) {
    if (!font_cache)
        return 0;
    auto it = font_cache->find(p);
    return it == font_cache->end() ? 0 : it->second->refCount;
}

size_t TFreetypeFont::SharedFileCount() { return font_cache ? font_cache->size() : 0; }

// ---------------------------------------------------------------- font object

TFreetypeFont::TFreetypeFont() = default;

TFreetypeFont::~TFreetypeFont() {
    // Has to come before the fallback is deleted, because hbFallbackFont reads the fallback's
    // face.
    closeFace();
    delete fallback;
    for (TFreetypeFont* s : subtypes)
        delete s;
}

void TFreetypeFont::clearGlyphMaps() {
    charIndices.clear();
    glyphs.clear();
    // These are pointers to records inside glyphs, so they must go whenever that map is emptied.
    std::fill(std::begin(asciiChars), std::end(asciiChars), nullptr);
}

void TFreetypeFont::forgetAtlasGlyphs() {
    clearGlyphMaps();
    // Subtypes and the fallback draw into this font's atlas, so their records go stale together
    // with its own.
    for (TFreetypeFont* f : subtypes)
        if (f)
            f->clearGlyphMaps();
    if (fallback)
        fallback->clearGlyphMaps();
}

// HarfBuzz fonts read the face, and the face reads the file bytes: close in
// that order before the bytes go.
void TFreetypeFont::closeFace() {
    if (hbFont)
        hb_font_destroy(hbFont);
    if (hbFallbackFont)
        hb_font_destroy(hbFallbackFont);
    hbFont = hbFallbackFont = nullptr;
    // Once the library has been closed its faces are already gone, so the pointer is only dropped.
    if (ftFace && freetypeinited)
        FT_Done_Face(ftFace);
    ftFace = nullptr;
    std::fill(std::begin(asciiChars), std::end(asciiChars), nullptr);
    if (cacheEntry)
        ReleaseEntry(cacheEntry);
    cacheEntry = nullptr;
    loaded = false;
}

bool TFreetypeFont::CreateFont(const wxString& fontPath, float size, int color, bool border, float borderSize,
                               int borderColor, bool withShadow, wxPoint offset, int colorOfShadow) {
    path = fontPath.mb_str();
    // Gives up the old file before the lookup. If this font was its only user, the entry is freed
    // and the same path is read afresh.
    closeFace();
    if (!freetypeinited)
        return false;
    // Tested after closeFace, which may just have deleted the map.
    if (!font_cache)
        font_cache = new std::map<std::string, FontCacheEntry*>();
    FontCacheEntry* entry = nullptr;
    auto it = font_cache->find(path);
    if (it != font_cache->end()) {
        entry = it->second;
        ++entry->refCount;
    } else {
        entry = new FontCacheEntry();
        TComposedFileManager::GetMemoryFile(entry->fontData, wxFileName(fontPath));
        // An empty or unreadable file is not cached, so a later call tries to read it again. A map
        // made just for this attempt is removed too.
        if (entry->fontData.GetSize() <= 0) {
            entry->fontData.ReleaseMemory();
            delete entry;
            if (font_cache->empty()) {
                delete font_cache;
                font_cache = nullptr;
            }
            return false;
        }
        (*font_cache)[path] = entry;
    }
    cacheEntry = entry;

    maxAscent = 0;
    FT_Face face = nullptr;
    // FreeType does not copy the buffer; the reference held in cacheEntry keeps it alive until
    // closeFace has closed the face.
    if (FT_New_Memory_Face(freetype, entry->fontData.GetBuffer(), FT_Long(entry->fontData.GetSize()), 0, &face) != 0) {
        BRN_LOG(0, L"The font file '%s' is not a font.", fontPath);
        ReleaseEntry(entry);
        cacheEntry = nullptr;
        return false;
    }
    ftFace = face;
    loaded = true;
    // An atlas that has been drawn into is replaced by an empty one of the same size; otherwise
    // resetting the packing is enough.
    if (atlas.usedArea > 0) {
        atlas.Delete();
        atlas.Create(atlas.texWidth, atlas.texHeight);
    } else {
        atlas.Clear();
    }
    letterSpacing = 0;
    pixelSize = int(size);
    textColor = color;
    outline = border;
    outlineWidth = borderSize;
    outlineColor = borderColor;
    shadow = withShadow;
    shadowOffset = offset;
    shadowColor = colorOfShadow;
    frozenMetrics = false;
    // FreeType takes sizes in 1/64 units, and a resolution of 0 means 72 dpi, so one point is one
    // pixel. A size of 12.5 passes 800 here, while pixelSize and the starting lineHeight are cut
    // to 12.
    FT_Set_Char_Size(ftFace, 0, FT_F26Dot6(size * 64), 0, 0);
    // Old records hold glyph indices of the previous face, which mean nothing in the new one.
    clearGlyphMaps();
    lineHeight = int(size);
    return true;
}

bool TFreetypeFont::fallbackUsable() const { return fallback && fallback->loaded; }

// Makes the glyph for a code point and notes its index in charIndices. A parent is given when this
// font serves another as fallback or subtype: the image then goes into the parent's atlas. Line
// ends get no glyph and return false, as does a character that cannot be found or drawn.
bool TFreetypeFont::CreateChar(unsigned codePoint, TFreetypeFont* parent, bool keepOutOfParent) {
    if (codePoint == 10 || codePoint == 13 || !loaded)
        return false;
    if (!parent && !atlas.Exists())
        atlas.Create(atlasWidth, atlasHeight);
    bool failed = FT_Load_Char(ftFace, codePoint, FT_LOAD_NO_BITMAP) != 0;
    if (subpixel && !failed)
        failed = FT_Render_Glyph(ftFace->glyph, FT_RENDER_MODE_LCD) != 0;
    const unsigned glyphIndex = FT_Get_Char_Index(ftFace, codePoint);
    // FreeType loads the "missing glyph" box without an error for an unknown character, so index
    // 0, not the load result, shows that the font lacks it.
    if (glyphIndex != 0) {
        // Several code points can share one glyph; the second needs only its own entry in
        // charIndices.
        if (glyphs.count(int(glyphIndex))) {
            charIndices[int(codePoint)] = int(glyphIndex);
            return true;
        }
        if (!failed) {
            CreateCharIndex(glyphIndex, parent, false, keepOutOfParent);
            charIndices[int(codePoint)] = int(glyphIndex);
            return true;
        }
    }
    // A font working for a parent stops here, so a fallback does not open a fallback of its own.
    if (parent || TBrennac::IsBrnPlayerMode())
        return false;
    // A fallback whose file failed to load is kept with loaded false, so the file is not opened
    // again for each missing character.
    if (!fallback) {
        fallback = new TFreetypeFont();
        fallback->subpixel = subpixel;
        fallback->CreateFont(wxString(GetSystemFontFile("")), float(pixelSize), textColor, outline, outlineWidth,
                             outlineColor, shadow, shadowOffset, 0);
    }
    if (!fallback->loaded)
        return false;
    return fallback->CreateChar(codePoint, this, keepOutOfParent);
}

// Draws one glyph as RGBA with the bottom row first. In the normal mode red holds the fill, green
// the outline and alpha both together; in subpixel mode the colours hold the three LCD coverages.
// A blank glyph gives true with an empty image. The glyph stays loaded in the face's slot, where
// CreateCharIndex reads its metrics afterwards.
bool TFreetypeFont::RasterizeGlyph(unsigned glyphIndex, std::vector<unsigned char>& rgba, int& w, int& h, int& left,
                                   int& top) {
    w = h = left = top = 0;
    rgba.clear();
    if (!loaded || FT_Load_Glyph(ftFace, glyphIndex, FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = ftFace->glyph;
    if (subpixel) {
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_LCD) != 0)
            return false;
        const FT_Bitmap& bm = slot->bitmap;
        const int rows = int(bm.rows);
        // An LCD bitmap has three samples per pixel, so a width of 30 is 10 pixels.
        const int pw = int(bm.width) / 3;
        h = rows;
        w = pw;
        left = slot->bitmap_left;
        top = slot->bitmap_top;
        if (rows * pw == 0)
            return true;
        rgba.assign(size_t(pw) * rows * 4, 0);
        const int pitch = std::abs(bm.pitch);
        for (int r = 0; r < rows; ++r) {
            const unsigned char* src = bm.buffer + size_t(r) * pitch;
            // Turns the image upside down: with 3 rows, source row 0 lands in row 2. The source
            // advances by pitch because its rows may be padded.
            unsigned char* dst = &rgba[size_t(rows - 1 - r) * pw * 4];
            for (int x = 0; x < pw; ++x) {
                const int R = src[3 * x], G = src[3 * x + 1], B = src[3 * x + 2];
                dst[x * 4] = static_cast<unsigned char>(R);
                dst[x * 4 + 1] = static_cast<unsigned char>(G);
                dst[x * 4 + 2] = static_cast<unsigned char>(B);
                dst[x * 4 + 3] = static_cast<unsigned char>((R + G + B) / 3);
            }
        }
        return true;
    }
    std::vector<Span> fill, border;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
        RenderSpans(freetype, &slot->outline, &fill);
    // Without an outline the stroker would only add stray coverage.
    if (outline && outlineWidth > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Stroker stroker = nullptr;
        if (FT_Stroker_New(freetype, &stroker) == 0) {
            // The radius is in 1/64 pixel: an outlineWidth of 1.5 passes 96.
            FT_Stroker_Set(stroker, FT_Fixed(outlineWidth * 64), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND,
                           0);
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(slot, &glyph) == 0) {
                // Takes the outer border only and replaces the glyph with it, freeing the old one,
                // so a single FT_Done_Glyph is enough. The shape also covers the letter's inside,
                // which the fill pass below takes out again.
                if (FT_Glyph_StrokeBorder(&glyph, stroker, false, true) == 0 &&
                    glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                    RenderSpans(freetype, &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &border);
                FT_Done_Glyph(glyph);
            }
            FT_Stroker_Done(stroker);
        }
    }
    // Nothing to draw, as for a space: w and h stay 0.
    if (fill.empty())
        return true;
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (const std::vector<Span>* list : {&fill, &border})
        for (const Span& s : *list) {
            minX = std::min(minX, s.x);
            maxX = std::max(maxX, s.x + s.width);
            minY = std::min(minY, s.y);
            maxY = std::max(maxY, s.y);
        }
    // maxX is already one past the last pixel, so the width gains an empty column: one span at x 2
    // of width 5 gives maxX 7 and w 6. maxY is the last row itself, so rows -2 to 9 give h 12 and
    // top 10.
    w = maxX + 1 - minX;
    h = maxY + 1 - minY;
    left = minX;
    top = maxY + 1;
    // Glyphs beyond any atlas are not rasterised (a broken face must not
    // make us allocate without bound).
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) {
        w = h = 0;
        return true;
    }
    rgba.assign(size_t(w) * h * 4, 0);
    auto pixel = [&](const Span& s, int i) -> unsigned char* {
        // Shifts by the smallest x and y, which makes the lowest row the first in the image.
        const long x = long(s.x) - minX + i, y = long(s.y) - minY;
        if (x < 0 || x >= w || y < 0 || y >= h)
            return nullptr;
        return &rgba[size_t(x + y * w) * 4];
    };
    // The border goes first because the fill pass reads its green and alpha values to blend over
    // them.
    for (const Span& s : border)
        for (int i = 0; i < s.width; ++i)
            if (unsigned char* p = pixel(s, i)) {
                p[1] = static_cast<unsigned char>(s.coverage);
                p[3] = static_cast<unsigned char>(s.coverage);
            }
    for (const Span& s : fill)
        for (int i = 0; i < s.width; ++i)
            if (unsigned char* p = pixel(s, i)) {
                p[0] = static_cast<unsigned char>(s.coverage);
                // Green keeps only the part of the outline that the fill leaves uncovered. With
                // outline 200 and fill 100, green becomes 155 * 200 / 255 = 121 and alpha is
                // capped at 255.
                p[1] = outline ? static_cast<unsigned char>((255 - s.coverage) * p[1] / 255) : 0;
                p[3] = static_cast<unsigned char>(std::min(255, p[3] + s.coverage));
            }
    return true;
}

// Draws a glyph by index and stores its record. "render" is the font whose face is used, "target"
// the font that receives the image and, unless kept out, a copy of the record. Without a target
// the font uses its own atlas.
bool TFreetypeFont::CreateCharIndex(unsigned glyphIndex, TFreetypeFont* parent, bool useFallback,
                                    bool keepOutOfParent) {
    TFreetypeFont* render = this;
    TFreetypeFont* target = parent;
    if (useFallback && fallback) {
        render = fallback;
        target = this;
        // GetCharIndex looks for fallback glyphs in this font's map, so the copy must be stored
        // whatever the caller asked.
        keepOutOfParent = false;
    }
    TFreetypeFont* atlasOwner = target ? target : render;
    if (!atlasOwner->atlas.Exists())
        atlasOwner->atlas.Create(atlasOwner->atlasWidth, atlasOwner->atlasHeight);

    std::vector<unsigned char> image;
    int w = 0, h = 0, left = 0, top = 0;
    render->RasterizeGlyph(glyphIndex, image, w, h, left, top);
    Character rec;
    rec.glyphId = int(glyphIndex);
    if (render->loaded) {
        // These are the metrics of the glyph RasterizeGlyph has just loaded, so they must be read
        // before another load. They are in 1/64 pixel and cut down: 650 becomes 10.
        const FT_Glyph_Metrics& m = render->ftFace->glyph->metrics;
        rec.bearingX = int(m.horiBearingX / 64);
        rec.bearingY = int(m.horiBearingY / 64);
        rec.advance = int(m.horiAdvance / 64);
    }
    if (!image.empty()) {
        const FloatRect spot = atlasOwner->atlas.AddSprite(w, h, reinterpret_cast<const char*>(image.data()));
        if (spot.width > 0) {
            rec.x0 = int(spot.x);
            rec.x1 = int(spot.x) + w;
            rec.y0 = int(spot.y);
            rec.y1 = int(spot.y) + h;
        } else {
            // The record is still stored with its advance, so measuring goes on working; the flag
            // makes the next CheckFillRate empty the atlas.
            atlasOwner->atlasFull = true;
        }
    }
    render->glyphs[int(glyphIndex)] = rec;
    if (target && !keepOutOfParent) {
        // Fallback indices are shifted by kFallbackKey, as both faces number their glyphs from 0
        // and would otherwise overwrite each other.
        const int key = target->fallback == render ? int(glyphIndex) + kFallbackKey : int(glyphIndex);
        target->glyphs[key] = rec;
    }
    // Line height and ascent grow as larger glyphs turn up, unless frozen. A 20 pixel high glyph
    // asks for a line of 21.
    if (!render->frozenMetrics && (!image.empty() || render->subpixel)) {
        render->maxAscent = std::max(render->maxAscent, rec.bearingY);
        render->lineHeight = std::max(render->lineHeight, h + 1);
    }
    return true;
}

// Tab and space get an advance of their own when their glyph has none.
void TFreetypeFont::applyBlankRules(unsigned codePoint, TFreetypeFont* owner) {
    // owner: the font whose maps hold the records (this or a sub-font).
    if (codePoint == 9) {
        // Fetched before any iterator or reference is held, because GetChar may add records to the
        // same maps. A space of 5 with letterSpacing 1 makes a tab of 11.
        const int adv = 2 * GetChar(32)->advance + letterSpacing;
        auto it = owner->charIndices.find(9);
        if (it != owner->charIndices.end()) {
            Character& c = owner->glyphs[it->second];
            if (c.advance == 0)
                c.advance = adv;
        } else {
            Character c;
            // Keys -2 for the tab and -1 for the space cannot clash with glyph indices, which are
            // not negative.
            c.glyphId = -2;
            c.advance = adv;
            owner->glyphs[-2] = c;
            owner->charIndices[9] = -2;
        }
    } else if (codePoint == 32) {
        auto it = owner->charIndices.find(32);
        if (it == owner->charIndices.end()) {
            owner->glyphs[-1] = Character();
            owner->charIndices[32] = -1;
            it = owner->charIndices.find(32);
        }
        Character& c = owner->glyphs[it->second];
        // For pixelSize 24 and letterSpacing 1 this is 1 + 5.71, cut to 6.
        if (c.advance == 0)
            c.advance = int(letterSpacing + pixelSize / 4.2);
    }
}

// Looks in the ASCII table, then in the maps, and makes the glyph only if both fail. The result is
// not null, and it is valid until the glyph maps are cleared.
TFreetypeFont::Character* TFreetypeFont::GetChar(unsigned codePoint) {
    if (!loaded)
        return empty(s_emptyChar);
    if (codePoint == 10 || codePoint == 13)
        return empty(s_emptyChar);
    if (codePoint < 128 && asciiChars[codePoint])
        return asciiChars[codePoint];
    auto lookup = [&]() -> Character* {
        auto it = charIndices.find(int(codePoint));
        if (it != charIndices.end())
            return &glyphs[it->second];
        if (fallback) {
            // The fallback knows the glyph index, but the record with its place in this atlas is
            // in this font's own map under the shifted key.
            auto f = fallback->charIndices.find(int(codePoint));
            if (f != fallback->charIndices.end())
                return &glyphs[f->second + kFallbackKey];
        }
        return nullptr;
    };
    auto remember = [&](Character* c) {
        if (codePoint < 128)
            asciiChars[codePoint] = c;
        return c;
    };
    if (Character* c = lookup())
        return remember(c);
    const bool made = CreateChar(codePoint, nullptr, false);
    // Runs even when no glyph could be made, since it adds a record for tab and space itself.
    if (codePoint == 9 || codePoint == 32)
        applyBlankRules(codePoint, this);
    else if (!made)
        return empty(s_emptyChar);
    if (Character* c = lookup())
        return remember(c);
    return empty(s_emptyChar);
}

TFreetypeFont::Character* TFreetypeFont::GetSubtypeChar(unsigned codePoint, int subtype) {
    if (!loaded)
        return empty(s_emptySubChar);
    // An unknown or empty subtype slot falls back to the normal character.
    if (subtype < 0 || size_t(subtype) >= subtypes.size() || !subtypes[size_t(subtype)])
        return GetChar(codePoint);
    TFreetypeFont* sub = subtypes[size_t(subtype)];
    auto it = sub->charIndices.find(int(codePoint));
    if (it != sub->charIndices.end())
        return &sub->glyphs[it->second];
    // The image goes into this font's atlas, but the record stays in the subtype's maps: its glyph
    // indices would collide with this font's own.
    const bool made = sub->CreateChar(codePoint, this, true);
    if (codePoint == 9 || codePoint == 32)
        applyBlankRules(codePoint, sub);
    else if (!made)
        return empty(s_emptySubChar);
    it = sub->charIndices.find(int(codePoint));
    if (it != sub->charIndices.end())
        return &sub->glyphs[it->second];
    return empty(s_emptySubChar);
}

// Fetches a glyph by the index that shaping delivers. With useFallback set and a fallback present,
// the index is one of the fallback's face.
TFreetypeFont::Character* TFreetypeFont::GetCharIndex(unsigned glyphIndex, bool useFallback) {
    if (!loaded)
        return empty(s_emptyIndexChar);
    const bool viaFallback = useFallback && fallback;
    const int key = viaFallback ? int(glyphIndex) + kFallbackKey : int(glyphIndex);
    auto it = glyphs.find(key);
    if (it != glyphs.end())
        return &it->second;
    CreateCharIndex(glyphIndex, nullptr, viaFallback, false);
    it = glyphs.find(key);
    return it != glyphs.end() ? &it->second : empty(s_emptyIndexChar);
}

void TFreetypeFont::CheckFillRate() {
    if (!loaded)
        return;
    // Restarts above 90 percent use, or once a glyph found no room. For a 1024 by 1024 atlas the
    // limit is 943718 pixels.
    if (atlas.usedArea <= int(atlas.texWidth * atlas.texHeight * 0.9) && !atlasFull)
        return;
    atlasFull = false;
    atlas.Clear();
    // The places of all old glyphs are free again, so the records must go too; characters are
    // redrawn when next asked for.
    forgetAtlasGlyphs();
}

// ---------------------------------------------------------------- shaping

hb_font_t* TFreetypeFont::shapingFont() {
    // A usable fallback is preferred for shaping, so the resulting indices belong to its face and
    // must be looked up as fallback glyphs. The HarfBuzz fonts do not own the faces and are kept
    // until closeFace.
    if (fallbackUsable()) {
        if (!hbFallbackFont)
            hbFallbackFont = hb_ft_font_create(fallback->ftFace, nullptr);
        return hbFallbackFont;
    }
    if (!hbFont && ftFace)
        hbFont = hb_ft_font_create(ftFace, nullptr);
    return hbFont;
}

// Shapes one run as right-to-left Arabic. Glyphs come out in visual order from left to right,
// cluster gives the character's position in the run, and offsets and advances are in 1/64 pixel.
void TFreetypeFont::shapeRun(const wxString& run, std::vector<ShapedGlyph>& out) {
    out.clear();
    hb_font_t* font = shapingFont();
    if (!font)
        return;
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_set_direction(buf, HB_DIRECTION_RTL);
    hb_buffer_set_script(buf, HB_SCRIPT_ARABIC);
    hb_buffer_set_language(buf, hb_language_from_string("ar", -1));
    std::vector<uint32_t> cps(run.begin(), run.end());
    hb_buffer_add_utf32(buf, cps.data(), int(cps.size()), 0, -1);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        out.push_back(ShapedGlyph{info[i].codepoint, info[i].cluster, pos[i].x_offset, pos[i].y_offset,
                                  pos[i].x_advance, pos[i].y_advance});
    hb_buffer_destroy(buf);
}

// ---------------------------------------------------------------- measuring

namespace {

// Code points with the byte index each starts at.
void decodeWithOffsets(const char* begin, const char* end, std::vector<int>& cps, std::vector<size_t>& at) {
    cps.clear();
    at.clear();
    const char* p = begin;
    while (p < end) {
        at.push_back(size_t(p - begin));
        cps.push_back(decode_utf8_next_char(&p, end));
    }
}

// One wide character per code point, so position i here is still cps[i] and at[i].
wxString toWide(const std::vector<int>& cps) {
    wxString s;
    s.reserve(cps.size());
    for (int c : cps)
        s.push_back(static_cast<wchar_t>(c));
    return s;
}

}  // namespace

int TFreetypeFont::StringLength(const std::string& text) {
    return StringLength(text.data(), text.data() + text.size());
}

// Returns the width of the widest line. letterSpacing is added after each character, the last one
// included: advances 10 and 12 with spacing 1 give 24.
int TFreetypeFont::StringLength(const char* begin, const char* end) {
    if (!loaded || !begin || end < begin)
        return 0;
    int width = 0, widest = 0;
    const char* p = begin;
    while (p < end) {
        const int c = decode_utf8_next_char(&p, end);
        if (c == 32) {
            const int adv = GetChar(32)->advance;
            if (adv != 0)
                width += adv + letterSpacing;
            else
                width = int(width + letterSpacing + pixelSize / 4.2);
        } else if (c == 10) {
            if (width >= widest)
                widest = width;
            // The next line starts from the newline's own advance plus spacing, while the widest
            // line so far is kept aside.
            width = GetChar(10)->advance + letterSpacing;
        } else {
            width += GetChar(unsigned(c))->advance + letterSpacing;
        }
    }
    return std::max(width, widest);
}

int TFreetypeFont::StringLengthShaped(const char* begin, const char* end) {
    if (!loaded || !begin || end < begin)
        return 0;
    std::vector<int> cps;
    std::vector<size_t> at;
    decodeWithOffsets(begin, end, cps, at);
    const std::vector<IItem> runs = itemize(toWide(cps));
    // A direction of 1 marks a run that needs shaping; 0 and -1 are measured character by
    // character. A lone plain run can be added up in whole numbers.
    if (runs.size() == 1 && runs[0].direction <= 0) {
        long sum = 0;
        for (wchar_t c : runs[0].text)
            sum += GetChar(unsigned(c))->advance + letterSpacing;
        return int(sum);
    }
    float x = 0;
    std::vector<ShapedGlyph> shaped;
    for (const IItem& run : runs) {
        if (run.direction == 0 || run.direction == -1) {
            for (wchar_t c : run.text)
                x += float(GetChar(unsigned(c))->advance + letterSpacing);
        } else if (run.direction == 1) {
            shapeRun(run.text, shaped);
            for (const ShapedGlyph& g : shaped)
                x += float(g.xOffset / 64 + g.xAdvance / 64);
        }
    }
    return int(x);
}

// Returns the byte offset, counted from the start of text, of the first character whose right edge
// lies beyond x. With advances 10 and 12 and no spacing, x 15 gives the second character. Past the
// end it returns offset + length.
size_t TFreetypeFont::GetCharAtPixel(const std::string& text, size_t offset, size_t length, int x) {
    if (x <= 0)
        return offset;
    if (offset > text.size())
        return offset + length;
    length = std::min(length, text.size() - offset);
    if (length == 0)
        return offset + length;
    const char* base = text.data() + offset;
    std::vector<int> cps;
    std::vector<size_t> at;
    decodeWithOffsets(base, base + length, cps, at);
    const std::vector<IItem> runs = itemize(toWide(cps));
    const size_t lastByte = length - 1;
    if (runs.size() == 1 && runs[0].direction <= 0) {
        int sum = 0;
        for (size_t i = 0; i < cps.size(); ++i) {
            sum += GetChar(unsigned(cps[i]))->advance;
            if (sum > x)
                return offset + at[i];
            // A newline that ends the range is returned itself, so a click right of the text stays
            // on this line instead of moving to the next.
            if (at[i] == lastByte && cps[i] == 10)
                return offset + at[i];
        }
        return offset + length;
    }
    if (runs.empty())
        return offset + length;
    float sum = 0;
    size_t ci = 0;  // character position moving along with the runs
    std::vector<ShapedGlyph> shaped;
    for (const IItem& run : runs) {
        const size_t n = run.text.size();
        if (run.direction == 0 || run.direction == -1) {
            for (size_t k = 0; k < n && ci < cps.size(); ++k, ++ci) {
                sum += float(letterSpacing + GetChar(unsigned(run.text[k]))->advance);
                if (sum > float(x))
                    return offset + at[ci];
                if (at[ci] == lastByte && cps[ci] == 10)
                    return offset + at[ci];
            }
        } else if (run.direction == 1) {
            if (sum >= float(x))
                return offset + (ci < at.size() ? at[ci] : length);
            shapeRun(run.text, shaped);
            // g is the first glyph from the left whose right edge passes x. The whole run is still
            // added to sum, for the runs after it.
            long g = -1;
            for (size_t k = 0; k < shaped.size(); ++k) {
                sum += float(shaped[k].xOffset / 64 + shaped[k].xAdvance / 64);
                if (g < 0 && sum > float(x))
                    g = long(k);
            }
            if (g >= 0) {
                // Glyphs run left to right but characters run right to left, so i counts down
                // while k counts up. With 4 glyphs for 4 characters, g 1 is reached at k 2, the
                // third character.
                long i = long(shaped.size()) - 1;
                for (size_t k = 0; k < n && ci + k < cps.size(); ++k, --i) {
                    if (i == g)
                        return offset + at[ci + k];
                    if (at[ci + k] == lastByte && cps[ci + k] == 10)
                        return offset + at[ci + k];
                }
            }
            ci += n;
        } else {
            ci += n;
        }
    }
    return offset + length;
}

// Returns the x of the caret before the byte at index. If edges is given, it collects run borders
// up to the run that holds the caret: start then end for plain runs, right then left for shaped
// ones.
size_t TFreetypeFont::GetPixelAtChar(const std::string& text, size_t offset, size_t length, int index,
                                     std::vector<int>* edges) {
    if (offset > text.size())
        return 0;
    // The line runs to offset + length inclusive, so the caret after its last
    // character is measured with that character.
    const size_t rest = text.size() - offset;
    // With 6 bytes left, a length of 3 becomes 4 and a length of 100 becomes 6, so the range
    // cannot pass the end of the text.
    length = rest == 0 ? 0 : std::min(length, rest - 1) + 1;
    const char* base = text.data() + offset;
    std::vector<int> cps;
    std::vector<size_t> at;
    decodeWithOffsets(base, base + length, cps, at);
    const std::vector<IItem> runs = itemize(toWide(cps));
    const long rel = long(index) - long(offset);
    if (runs.size() == 1 && runs[0].direction <= 0) {
        if (index < 1)
            return 0;
        long sum = 0;
        for (size_t i = 0; i < cps.size() && long(at[i]) < rel; ++i)
            sum += GetChar(unsigned(cps[i]))->advance;
        return size_t(sum);
    }
    // Characters touched by the first index bytes.
    long n = 0;
    // With characters starting at bytes 0, 2 and 4, a relative index of 3 gives n = 2.
    for (size_t i = 0; i < at.size(); ++i)
        if (long(at[i]) < rel)
            n = long(i) + 1;
    auto push = [&](double v) {
        // Converting a double outside the int range is undefined, so such an edge is stored as
        // INT_MIN.
        if (edges)
            edges->push_back(v >= double(INT_MIN) && v <= double(INT_MAX) ? int(v) : INT_MIN);
    };
    double x = 0;
    long count = 0;
    std::vector<ShapedGlyph> shaped;
    for (const IItem& run : runs) {
        if (run.direction == 0 || run.direction == -1) {
            push(x);
            // The caret stands at the start of this run; the characters before it are already in
            // x.
            if (count >= n)
                return size_t(long(x));
            for (wchar_t c : run.text) {
                x += letterSpacing + GetChar(unsigned(c))->advance;
                if (++count >= n)
                    return size_t(long(x));
            }
            push(x);
        } else if (run.direction == 1) {
            shapeRun(run.text, shaped);
            const long L = long(run.text.size());
            bool marked = false;
            double mark = 0;
            // The caret follows the last character of the run, which in right-to-left text is at
            // the left edge, here plus one pixel.
            if (count + L == n) {
                marked = true;
                mark = x + 1;
            }
            double xr = x;
            bool firstInside = false;
            for (const ShapedGlyph& g : shaped) {
                xr += g.xOffset / 64 + g.xAdvance / 64;
                const long c = count + long(g.cluster);
                // The caret before a right-to-left character is at the right edge of its glyph, so
                // an exact cluster match wins.
                if (c == n) {
                    marked = true;
                    mark = xr;
                } else if (!firstInside && n < count + L && c <= n) {
                    // Without an exact match, as when several characters form one glyph, the first
                    // glyph from the left that starts at or before n is taken. With count 2, a run
                    // of 4 characters, clusters 3, 1, 0 and n 4, the positions are 5, 3, 2 and the
                    // second glyph is marked.
                    firstInside = true;
                    marked = true;
                    mark = xr;
                }
            }
            // The right edge goes first because reading starts there.
            push(xr);
            push(x);
            if (marked)
                return size_t(long(mark));
            // The last glyph in visual order normally belongs to the run's first character,
            // cluster 0, so usually just the run's length is added.
            count += L + (shaped.empty() ? 0 : long(shaped.back().cluster));
            if (count == n)
                return size_t(long(xr));
            x = xr;
        }
    }
    return size_t(long(x));
}
