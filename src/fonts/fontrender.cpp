// Layout and drawing of one UTF-8 string with a TrueType font.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/textglobals.h"
#include "fonts/font.h"
#include "graphics/graphics.h"
#include "graphics/shaders/shaderloader.h"

namespace {

// Uncached strings take these buffers in turn, so a buffer that was just drawn from is filled
// again only after nine other uploads have gone to the rest.
constexpr int kRingBuffers = 10;
// Size of the effects and pseffects arrays as this code fills them. Record r goes to slot r % 40,
// so record 45 lands in slot 5 of the second batch.
constexpr int kEffectSlots = 40;

// One scratch object serves every font and call, and its vectors keep their capacity between
// strings. Whatever must outlive the next layout has to be copied out.
TTextLayout s_layout;
// The code points of the string being laid out (kept, so no allocation).
// This state and the vertex data below live until the process ends: a
// global font (the toolkit's) releases them from its own destructor at exit,
// possibly after this file's objects would have been destroyed.
wxString& s_text = *new wxString;
TBuffer* mVertexBuffer[kRingBuffers] = {};
int current_buffer = 0;
// Marks whether the ring buffers exist: -1 before ensureDrawState and after ReleaseTextDrawState,
// 0 in between.
int VboID = -1;
// Interleaved vertex data; grows with the text (long console logs).
std::vector<float>& mVertexData = *new std::vector<float>;
TShader* fontFxShader = nullptr;

struct Colour4 {
    float r, g, b, a;
};

// Red is taken from the low byte and each channel is multiplied by a. The colour's own top byte is
// ignored, so a caller who wants it must pass it in a, as the shadow pass does. For example
// 0xff0000ff with a = 0.5 gives (0.5, 0, 0, 0.5).
Colour4 convert(int colour, float a) {
    const unsigned c = static_cast<unsigned>(colour);
    return Colour4{float(c & 0xff) / 255.0f * a, float((c >> 8) & 0xff) / 255.0f * a,
                   float((c >> 16) & 0xff) / 255.0f * a, a};
}

void setColour(TShader* shader, const char* name, const Colour4& c) { shader->SetFloat4(name, c.r, c.g, c.b, c.a); }

// An empty run is not a line break run, otherwise the loop would accept it without seeing a
// character.
bool isLineBreakRun(const wxString& s) {
    if (s.empty())
        return false;
    for (wchar_t c : s)
        if (c != 10 && c != 13)
            return false;
    return true;
}

// Regions active at a character position: start <= pos < end.
class RegionTracker {
public:
    // The regions must be sorted by start, since take stops at the first one that begins later.
    // The active list holds pointers into the vector, so the vector must not change while the
    // tracker lives. Starting at firstChar takes the regions opened earlier and drops those
    // already over.
    RegionTracker(std::vector<region>* regions, int firstChar) : m_regions(regions), m_first(firstChar) {
        if (!m_regions || m_regions->empty())
            return;
        take(firstChar);
        drop(firstChar);
    }
    // Positions must be visited in order, with Before(i), the queries and then After(i). A region
    // from 2 to 5 is taken by Before(2) and dropped by After(4), with firstChar 0.
    void Before(long i) {
        if (m_regions)
            take(m_first + i);
    }
    void After(long i) {
        if (m_regions)
            drop(m_first + i + 1);
    }
    // The search runs from the region taken last, so an inner region wins over the one around it.
    // A region with -1 sets no subfont and lets the outer one show through.
    int Subfont() const {
        for (auto it = m_active.rbegin(); it != m_active.rend(); ++it)
            if ((*it)->subfont != -1)
                return (*it)->subfont;
        return -1;
    }
    int Colour() const {
        for (auto it = m_active.rbegin(); it != m_active.rend(); ++it)
            if ((*it)->colour != -1)
                return (*it)->colour;
        return -1;
    }

private:
    // m_next only moves forward, so each region is taken once and a whole string costs one pass
    // over the list.
    void take(long pos) {
        while (m_next < m_regions->size() && long((*m_regions)[m_next].start) <= pos)
            m_active.push_back(&(*m_regions)[m_next++]);
    }
    void drop(long pos) {
        m_active.erase(
            std::remove_if(m_active.begin(), m_active.end(), [pos](const region* r) { return long(r->end) <= pos; }),
            m_active.end());
    }
    std::vector<region>* m_regions;
    long m_first;
    size_t m_next = 0;
    std::vector<region*> m_active;
};

// Texture coordinates are atlas pixels over the atlas size; for the usual
// power-of-two sizes the product with the inverse is the same number.
struct AtlasScale {
    // A size of 0 becomes 1 to avoid a division by zero. The bit test finds powers of two: 1024 &
    // 1023 is 0, so the inverse is exact, while 1000 & 999 is not 0 and the coordinates are
    // divided instead.
    explicit AtlasScale(int width, int height)
        : w(float(std::max(1, width))),
          h(float(std::max(1, height))),
          invW(1.0f / w),
          invH(1.0f / h),
          exact((std::max(1, width) & (std::max(1, width) - 1)) == 0 &&
                (std::max(1, height) & (std::max(1, height) - 1)) == 0) {}
    float U(int x) const { return exact ? float(x) * invW : float(x) / w; }
    float V(int y) const { return exact ? float(y) * invH : float(y) / h; }
    float w, h, invW, invH;
    bool exact;
};

// One glyph quad at the origin (ox, oy): corners, texture coordinates and,
// when shadow is given, the corners moved by the shadow offset.
inline void writeQuad(float* __restrict v, float* __restrict t, float* __restrict shadow, float ox, float oy,
                      const TFreetypeFont::Character& ch, float scale, const AtlasScale& atlas, float sx, float sy) {
    // oy is the baseline and y grows downwards. At origin (10, 0) and scale 1, an 8 x 14 glyph
    // with bearings 1 and 12 spans x 11 to 19 and y -12 to 2. The three output arrays are declared
    // __restrict and must not overlap.
    const float w = float(ch.x1 - ch.x0), h = float(ch.y1 - ch.y0);
    const float left = ox + float(ch.bearingX) * scale, right = left + w * scale;
    const float top = oy - float(ch.bearingY) * scale, bottom = top + h * scale;
    v[0] = left, v[1] = top, v[2] = right, v[3] = top, v[4] = right, v[5] = bottom, v[6] = left, v[7] = bottom;
    if (shadow)
        for (int k = 0; k < 8; k += 2) {
            shadow[k] = v[k] + sx;
            shadow[k + 1] = v[k + 1] + sy;
        }
    const float uL = atlas.U(ch.x0), uR = atlas.U(ch.x1);
    // Atlas images are stored bottom row first, so y0 belongs to the lower corners and y1 to the
    // upper ones. Swapping them would turn the glyphs upside down.
    const float vB = atlas.V(ch.y0), vT = atlas.V(ch.y1);
    t[0] = uL, t[1] = vT, t[2] = uR, t[3] = vT, t[4] = uR, t[5] = vB, t[6] = uL, t[7] = vB;
}

void ensureDrawState() {
    // Runs once until ReleaseTextDrawState sets VboID back to -1; the next draw then builds the
    // ring again.
    if (VboID != -1)
        return;
    for (TBuffer*& b : mVertexBuffer)
        b = g_subSys->CreateBuffer(false, true, 200000);
    current_buffer = 0;
    if (mVertexBuffer[0])
        mVertexBuffer[0]->Bind();
    mVertexData.reserve(900000 / sizeof(float));
    VboID = 0;
}

TBuffer* nextRingBuffer() {
    // The index moves before use, so the first string after a start goes to buffer 1, and buffer 0
    // follows buffer 9.
    current_buffer = (current_buffer + 1) % kRingBuffers;
    return mVertexBuffer[current_buffer];
}

int draw(int firstQuad, int quads) {
    if (quads <= 0)
        return 0;
    // Six indices make the two triangles of a quad, so quad n starts at index 6 * n. The shadow
    // quads are reached in the same way, by a first quad past the text quads.
    g_subSys->DrawIndexedTriangles(6 * firstQuad, 6 * quads);
    ++g_textDrawStats.drawCalls;
    return 1;
}

void setupArrays(TShader* shader, bool effect) {
    // A vertex is four floats (position and uv, 16 bytes), or five with the effect slot at byte
    // 16. This must match the stride used when RenderString_i fills mVertexData.
    const int stride = effect ? 20 : 16;
    const VertexArray pos{shader->GetAttrib("position"), 0, stride, 2, 4};
    const VertexArray uv{shader->GetAttrib("uv"), 8, stride, 2, 4};
    if (effect)
        g_subSys->SetupArrays(pos, uv, VertexArray{shader->GetAttrib("vertexId"), 16, stride, 1, 4});
    else
        g_subSys->SetupArrays(pos, uv);
}

// The shader is created once and kept. If it did not compile, the null result makes RenderString_i
// draw the text plainly.
TShader* effectShader() {
    if (!fontFxShader) {
        fontFxShader = g_subSys->CreateShader();
        std::string container;
        if (fontFxShader && BuiltinShader(container, "texfx.bin"))
            fontFxShader->CompileFromMemory(container, "texfx");
    }
    return fontFxShader && fontFxShader->IsCreated() ? fontFxShader : nullptr;
}

// Records [k, k + 40) into their slots, then the quads that use them.
void drawEffectBatches(TShader* shader, int baseQuad, int quads) {
    const std::vector<int>& idx = fontShaderIndizes;
    const int R = int(s_layout.tempIndizes.size());
    char name[64];
    int s = 0;
    // Each batch overwrites the slots of the one before, so its quads must be drawn before the
    // next records are set. The scan for e relies on fontShaderIndizes never decreasing.
    for (int k = 0; k < R; k += kEffectSlots) {
        const int last = std::min(k + kEffectSlots, R);
        for (int r = k; r < last && size_t(r) < s_layout.options.size(); ++r) {
            const shaderfxoptions& o = s_layout.options[size_t(r)];
            const int slot = r % kEffectSlots;
            snprintf(name, sizeof name, "effects[%d].x_y_sX_sY", slot);
            shader->SetFloat4(name, o.x_y_sX_sY);
            snprintf(name, sizeof name, "effects[%d].color", slot);
            shader->SetFloat4(name, o.color);
            snprintf(name, sizeof name, "effects[%d].rZ_cX_cY_", slot);
            shader->SetFloat4(name, o.rZ_cX_cY_);
            snprintf(name, sizeof name, "pseffects[%d].cut_smooth_dirx_diry", slot);
            shader->SetFloat4(name, o.cut_smooth_dirx_diry);
        }
        // Records without glyphs may be skipped: stop at the first quad of a
        // later batch.
        int e = s;
        // Quads past the end of the index list stay in the current batch. That fits the vertex
        // data, where they carry the slot of the last listed record.
        while (e < quads && (size_t(e) >= idx.size() || idx[size_t(e)] < k + kEffectSlots))
            ++e;
        draw(baseQuad + s, e - s);
        ++g_textDrawStats.effectBatches;
        s = e;
    }
}

}  // namespace

// The contents last until the next layout. A call served from a GLCharBuffer leaves the vertices
// of the string laid out before it, though effectText is updated.
const TTextLayout& LastTextLayout() { return s_layout; }

namespace {
// Main thread only, like the toolkit that owns the buffers.
std::unordered_set<const GLCharBuffer*>& charBuffers() {
    // The set is allocated and never destroyed, so a global GLCharBuffer can still remove itself
    // while the process exits.
    static std::unordered_set<const GLCharBuffer*>* set = new std::unordered_set<const GLCharBuffer*>(4096);
    return *set;
}
}  // namespace

GLCharBuffer::GLCharBuffer() { charBuffers().insert(this); }

GLCharBuffer::~GLCharBuffer() {
    charBuffers().erase(this);
    delete buffer;
}

void GLCharBuffer::ResetAll() {
    for (const GLCharBuffer* b : charBuffers()) {
        // The set holds const pointers so that IsRegistered can look up a const buffer. Only the
        // counts are cleared: the TBuffer stays and is filled again at the next draw.
        GLCharBuffer* w = const_cast<GLCharBuffer*>(b);
        w->count = 0;
        w->shadowCount = 0;
    }
}

size_t GLCharBuffer::LiveCount() { return charBuffers().size(); }

bool GLCharBuffer::IsRegistered(const GLCharBuffer* b) { return charBuffers().count(b) != 0; }

// Called when the last font file goes.
void ReleaseTextDrawState() {
    for (TBuffer*& b : mVertexBuffer) {
        delete b;
        b = nullptr;
    }
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<float>().swap(mVertexData);
    wxString().swap(s_text);
    VboID = -1;
}

void TFreetypeFont::RenderString(float x, float y, const std::string& text, float scale, GLCharBuffer* buffer,
                                 bool singleLine, const TMatrix3* transform, std::vector<region>* regions,
                                 int firstChar) {
    if (!loaded)
        return;
    RenderString_i(x, y, text.data(), text.data() + text.size(), scale, regions, firstChar, buffer, singleLine,
                   transform);
}

void TFreetypeFont::RenderString_i(float x, float y, const char* begin, const char* end, float scale,
                                   std::vector<region>* regions, int firstChar, GLCharBuffer* buffer, bool singleLine,
                                   const TMatrix3* transform) {
    // Reset before the early returns, so a call that draws nothing reports zeros and not the
    // counts of the previous string.
    g_textDrawStats = TTextDrawStats();
    if (!loaded)
        return;
    const bool gpu = g_subSys && graphics;
    // An atlas set up without a backend is made anew once there is one. The packer then starts
    // empty, so the glyph records have to go too, because their places belong to the old packing.
    if (gpu && !atlas.OnGpu()) {
        atlas.Create(atlasWidth, atlasHeight);
        forgetAtlasGlyphs();
    } else if (!atlas.Exists()) {
        atlas.Create(atlasWidth, atlasHeight);
    }
    // Whole pixels for the subpixel text; the baseline is rounded again below because maxAscent *
    // scale may add a fraction.
    if (subpixel) {
        x = std::floor(x);
        y = std::floor(y);
    }
    if (gpu)
        g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    if (!begin || end <= begin)
        return;

    // One region with a tag is enough to send the whole string through the effect shader.
    bool effectText = false;
    if (regions)
        for (const region& r : *regions)
            if (r.tag)
                effectText = true;
    // Effect records change every frame: such text is never taken from a cache.
    if (effectText)
        buffer = nullptr;
    TTextLayout& L = s_layout;
    L.effectText = effectText;
    int quads = 0;
    // Cached quads are relative to the baseline origin, so the text may move without a new layout,
    // and colours are set at each draw. Scale, letter spacing, line breaks and shadow offset are
    // part of the quads, so a change of these shows only after count is set to 0.
    const bool cached = buffer && buffer->count > 0;
    g_textDrawStats.layoutSkipped = cached;
    g_textDrawStats.effectText = effectText;

    if (cached) {
        quads = buffer->count / 8;
    } else {
        // Room for one quad a byte; shaping may give more glyphs, and then the
        // vectors grow, never overflow. Quads are written in place and the
        // vectors cut to the quads laid out at the end.
        const size_t bytes = size_t(end - begin);
        size_t room = 0;
        float *V = nullptr, *S = nullptr, *T = nullptr;
        // resize may move the storage, so V, T and S are fetched again each time. Quads already
        // written are kept.
        auto makeRoom = [&](size_t n) {
            room = n;
            L.vertices.resize(room * 8);
            L.texcoords.resize(room * 8);
            if (shadow)
                L.svertices.resize(room * 8);
            V = L.vertices.data();
            T = L.texcoords.data();
            S = L.svertices.data();
        };
        if (!shadow)
            L.svertices.clear();
        makeRoom(bytes);
        L.mask.clear();
        L.shapedMarks.clear();

        const AtlasScale atlasScale(atlas.texWidth, atlas.texHeight);
        const float shadowX = float(shadowOffset.x) * scale, shadowY = float(shadowOffset.y) * scale;
        auto addQuad = [&](float ox, float oy, const Character* ch) {
            if (size_t(quads) == room)
                makeRoom(2 * room + 1);
            writeQuad(V + size_t(quads) * 8, T + size_t(quads) * 8, shadow ? S + size_t(quads) * 8 : nullptr, ox, oy,
                      *ch, scale, atlasScale, shadowX, shadowY);
            L.mask.push_back(1);
            ++quads;
        };

        // The code points of the string; text without right-to-left
        // characters is one ordinary run in reading order, laid out without
        // splitting it into runs.
        wxString& text = s_text;
        text.resize(bytes);
        size_t count = 0;
        bool rightToLeft = false;
        // Bytes below 0x80 are taken directly and the rest are decoded. Each code point uses at
        // least one byte, so the resize above leaves enough room. A malformed sequence stays in
        // the text as -1 and keeps its position.
        for (const char* p = begin; p < end;) {
            const unsigned char b = static_cast<unsigned char>(*p);
            const int c = b < 0x80 ? (++p, b) : decode_utf8_next_char(&p, end);
            rightToLeft = rightToLeft || (c >= 0x600 && isArabic(static_cast<wchar_t>(c)));
            text[count++] = static_cast<wchar_t>(c);
        }
        text.resize(count);
        RegionTracker tracker(regions, firstChar);
        const bool tracking = regions && !regions->empty();
        float penX = 0, penY = 0;
        long i = 0;
        const float spacing = float(letterSpacing) * scale;
        // Lays one run in reading order from the shared pen. The locals are loaded at the start
        // and must be written back at the end, since the next run, shaped or not, continues from
        // penX, penY, quads and i.
        auto layOrdinary = [&](const wchar_t* run, size_t n) {
            // The pen and the counters in locals: the quad stores cannot
            // touch them, so they stay in registers.
            float px = penX, py = penY;
            int q = quads;
            long pos = i;
            const float sc = scale, sp = spacing, sx = shadowX, sy = shadowY;
            // At most one mask byte a code point.
            const size_t maskStart = L.mask.size();
            L.mask.resize(maskStart + n);
            uint8_t* mask = L.mask.data() + maskStart;
            size_t masked = 0;
            for (size_t k = 0; k < n; ++k, ++pos) {
                const unsigned c = static_cast<unsigned>(run[k]);
                int sub = -1;
                if (tracking) {
                    tracker.Before(pos);
                    sub = tracker.Subfont();
                }
                if (c == 10 || c == 13) {
                    // A carriage return and line feed pair is one break.
                    const bool pairStart = c == 13 && k + 1 < n && run[k + 1] == 10;
                    // Only the line feed of a pair moves the pen, while a lone carriage return
                    // breaks as well. With singleLine neither moves it. Breaks give no quad and no
                    // mask byte, but still count as a position for the regions.
                    if (!singleLine && !pairStart) {
                        px = 0;
                        py += float(lineHeight) * sc;
                    }
                } else {
                    const bool blank = c == 32 || c == 9;
                    const Character* ch = nullptr;
                    // Spaces and tabs take their advance from this font even inside a subfont
                    // region. The c < 128 test must come first because it guards the index into
                    // asciiChars.
                    if (blank || sub == -1)
                        ch = c < 128 && asciiChars[c] ? asciiChars[c] : GetChar(c);
                    else
                        ch = GetSubtypeChar(c, sub);
                    if (blank) {
                        mask[masked++] = 0;
                    } else {
                        if (size_t(q) == room)
                            makeRoom(2 * room + 1);
                        writeQuad(V + size_t(q) * 8, T + size_t(q) * 8, shadow ? S + size_t(q) * 8 : nullptr, px, py,
                                  *ch, sc, atlasScale, sx, sy);
                        mask[masked++] = 1;
                        ++q;
                    }
                    px += float(ch->advance) * sc + sp;
                }
                if (tracking)
                    tracker.After(pos);
            }
            // Cuts off the bytes reserved for line breaks, so that the next run's mask follows
            // directly.
            L.mask.resize(maskStart + masked);
            penX = px;
            penY = py;
            quads = q;
            i = pos;
        };
        if (!rightToLeft) {
            layOrdinary(text.data(), text.size());
        } else {
            const std::vector<IItem> runs = itemize(text);
            std::vector<ShapedGlyph> shaped;
            for (const IItem& run : runs) {
                // A run of line breaks carries the direction of the text before
                // it; it is never shaped, so lines of Arabic text still break.
                const bool ordinary = run.direction == 0 || run.direction == -1 || isLineBreakRun(run.text);
                if (ordinary) {
                    layOrdinary(run.text.data(), run.text.size());
                } else if (run.direction == 1) {
                    // Marks come in pairs, the quad count before and after the run, and the effect
                    // code below reads them in steps of two.
                    L.shapedMarks.push_back(quads);
                    shapeRun(run.text, shaped);
                    const bool viaFallback = fallbackUsable();
                    for (const ShapedGlyph& g : shaped) {
                        const Character* ch = GetCharIndex(g.glyph, viaFallback);
                        addQuad(penX + float(g.xOffset / 64), penY + float(g.yOffset / 64), ch);
                        // Advances are 26.6 fixed point and the integer division drops the
                        // fraction: 650 / 64 moves the pen by 10 pixels at scale 1.
                        penX += float(g.xAdvance / 64) * scale;
                        penY += float(g.yAdvance / 64) * scale;
                    }
                    L.shapedMarks.push_back(quads);
                    // Glyphs and characters may differ in number, so the position and the tracker
                    // advance by the code points of the run. Otherwise regions in later runs would
                    // shift.
                    for (size_t k = 0; k < run.text.size(); ++k, ++i) {
                        tracker.Before(i);
                        tracker.After(i);
                    }
                } else {
                    // A run of another direction gets no quads, but its characters still count as
                    // positions.
                    i += long(run.text.size());
                }
            }
        }
        L.quads = quads;
        L.vertices.resize(size_t(quads) * 8);
        L.texcoords.resize(size_t(quads) * 8);
        if (shadow)
            L.svertices.resize(size_t(quads) * 8);
        // Text of blanks alone ends here. Its buffer keeps count 0, so it is laid out again at
        // every call.
        if (quads == 0)
            return;

        if (effectText) {
            L.tempIndizes = GenerateTagIndizes(regions, L.mask.size(), size_t(quads), firstChar, L.mask);
            if (L.options.size() < L.tempIndizes.size())
                L.options.resize(L.tempIndizes.size());
            // Turns the quads per record into one record number per quad: counts 2, 0, 3 become 0,
            // 0, 2, 2, 2. The numbers never decrease, which drawEffectBatches needs.
            fontShaderIndizes.clear();
            for (size_t k = 0; k < L.tempIndizes.size(); ++k)
                fontShaderIndizes.insert(fontShaderIndizes.end(), size_t(std::max(0, L.tempIndizes[k])), int(k));
            // Alpha 1 leaves the channels unmultiplied; the font's alpha goes into the record's
            // fourth component instead.
            const Colour4 base = convert(textColor, 1.0f);
            for (size_t k = 0; k < L.tempIndizes.size(); ++k) {
                shaderfxoptions& o = L.options[k];
                o = shaderfxoptions();
                // Plain colour with the font's alpha: the shader premultiplies.
                o.color[0] = base.r;
                o.color[1] = base.g;
                o.color[2] = base.b;
                o.color[3] = alpha;
            }
            ApplyValues(firstChar, quads, regions, L.options, fontShaderIndizes, L.mask, L.vertices, float(lineHeight));
            // Reverses the effect records within each shaped run: records 3 to 6 become 6, 5, 4,
            // 3. Must follow ApplyValues, which fills them. Empty runs and runs reaching past the
            // index list are left alone.
            for (size_t k = 0; k + 1 < L.shapedMarks.size(); k += 2) {
                const int a = L.shapedMarks[k], b = L.shapedMarks[k + 1];
                if (b - 1 < 0 || size_t(b - 1) >= fontShaderIndizes.size() || a >= b)
                    continue;
                int lo = fontShaderIndizes[size_t(a)], hi = fontShaderIndizes[size_t(b - 1)];
                while (lo < hi && size_t(hi) < L.options.size()) {
                    std::swap(L.options[size_t(lo)], L.options[size_t(hi)]);
                    ++lo;
                    --hi;
                }
            }
        }
    }

    if (!gpu || quads == 0)
        return;

    // ---- drawing
    graphics->FlushPolygons();
    ensureDrawState();
    // A cached buffer can lack shadow quads if the shadow was switched on after it was filled.
    // Drawing them would read past its data, so the shadow waits for the next layout.
    const bool withShadow = shadow && (!cached || buffer->shadowCount > 0);
    graphics->BindIndizesBuffer(static_cast<unsigned long>(withShadow ? 2 * quads : quads));
    // y is the top of the text, but the quads hang on the baseline: y = 100, maxAscent = 20 and
    // scale 1.5 put it at 130.
    const float baseline = y + float(maxAscent) * scale;
    TMatrix4 mvp;
    // With a transform the position goes into this matrix; without one it goes through SetOffset,
    // and the projection is read only after that call.
    if (transform) {
        TMatrix4 t;
        t.TranslateMatrix(x, baseline, 0);
        mvp = t * transform->ExpandTo4() * graphics->projection;
    }
    TShader* shader = nullptr;
    if (subpixel) {
        shader = graphics->textShader;
        if (!shader)
            return;
        shader->Use();
        atlas.Set();
        setColour(shader, "bg", convert(bgColor, alpha));
        // The glyph quads are laid out from the origin; the text shader has
        // no offset of its own, so the projection carries the whole pixels.
        if (!transform) {
            graphics->SetOffset(std::floor(x), std::floor(baseline));
            shader->Use();
            mvp = graphics->projection;
        }
    } else {
        if (!transform) {
            graphics->SetOffset(x, baseline);
            mvp = graphics->projection;
        }
        atlas.Set();
        // fontShader counts from 1. Zero, a number past the list, or a shader that was not created
        // falls back to the outline shader.
        if (fontShader >= 1 && size_t(fontShader) <= shader_list.size() && shader_list[size_t(fontShader - 1)] &&
            shader_list[size_t(fontShader - 1)]->IsCreated())
            shader = shader_list[size_t(fontShader - 1)];
        else
            shader = graphics->outlineShader;
        if (!shader)
            return;
        shader->Use();
    }
    shader->SetMat4("mvp_mat", mvp);
    TShader* outlineShader = graphics->outlineShader;
    auto setBorder = [&](TShader* s, const Colour4& c) {
        // The built-in outline shader names it outlineColor.
        setColour(s, s == outlineShader ? "outlineColor" : "borderColor", c);
    };
    TShader* fx = effectText ? effectShader() : nullptr;
    if (effectText && !fx)
        effectText = false;  // no effect shader: plain drawing

    // Vertex data: the text quads, then the shadow quads, in one upload.
    if (!cached) {
        const int stride = effectText ? 5 : 4;
        const std::vector<int>& idx = fontShaderIndizes;
        const int lastSlot = idx.empty() ? 0 : idx.back() % kEffectSlots;
        // Four vertices a quad: 10 quads take 160 floats, 200 with the effect slot, and twice that
        // with a shadow.
        mVertexData.resize(size_t(quads) * 4 * size_t(stride) * (withShadow ? 2 : 1));
        float* out = mVertexData.data();
        auto emit = [&](const std::vector<float>& pos) {
            for (int q = 0; q < quads; ++q) {
                // Stores the slot within a batch, not the record number, so record 45 gives 5.
                // Quads beyond the list take the slot of the last record.
                const float slot = float(size_t(q) < idx.size() ? idx[size_t(q)] % kEffectSlots : lastSlot);
                for (int v = 0; v < 4; ++v) {
                    *out++ = pos[size_t(q) * 8 + size_t(v) * 2];
                    *out++ = pos[size_t(q) * 8 + size_t(v) * 2 + 1];
                    *out++ = s_layout.texcoords[size_t(q) * 8 + size_t(v) * 2];
                    *out++ = s_layout.texcoords[size_t(q) * 8 + size_t(v) * 2 + 1];
                    if (effectText)
                        *out++ = slot;
                }
            }
        };
        emit(s_layout.vertices);
        if (withShadow)
            emit(s_layout.svertices);
        const int bytes = int(mVertexData.size() * sizeof(float));
        TBuffer* target = nullptr;
        // A caller's buffer keeps the quads for later calls, and its counts let them skip the
        // layout. Without one the data goes to the ring and is good for this call only.
        if (buffer) {
            if (!buffer->buffer)
                buffer->buffer = g_subSys->CreateBuffer(false, true, bytes);
            target = buffer->buffer;
            buffer->count = 8 * quads;
            buffer->shadowCount = withShadow ? 8 * quads : 0;
        } else {
            target = nextRingBuffer();
        }
        // Nothing can be drawn, but the offset set above must still be undone, or it would move
        // whatever is drawn next.
        if (!target) {
            if (!transform)
                graphics->SetOffset(0, 0);
            return;
        }
        target->Bind();
        target->Update(bytes, mVertexData.data());
    } else {
        buffer->buffer->Bind();
    }

    // Shadow first.
    if (withShadow) {
        // The shadow has its own opacity in the top byte, multiplied by the font's alpha:
        // 0x80000000 is black at about half strength.
        Colour4 sc = convert(shadowColor, float((static_cast<unsigned>(shadowColor) >> 24) & 0xff) / 255.0f * alpha);
        ++g_textDrawStats.shadowPasses;
        if (effectText) {
            fx->Use();
            fx->SetInt("texel", 0);
            setColour(fx, "color", sc);
            fx->SetFloat("recordColor", 0);
            fx->SetMat4("mvp_mat", mvp);
            setColour(fx, "borderColor", convert(outlineColor, alpha));
            setupArrays(fx, true);
            // The shadow quads lie behind the text quads in the buffer, hence the first quad of
            // quads. They use the same slots, so the shadow follows the effects.
            drawEffectBatches(fx, quads, quads);
        } else if (outlineShader) {
            outlineShader->Use();
            outlineShader->SetInt("texel", 0);
            setColour(outlineShader, "color", sc);
            // The border gets the shadow colour too, so that fill and outline form one silhouette.
            setBorder(outlineShader, sc);
            outlineShader->SetMat4("mvp_mat", mvp);
            setupArrays(outlineShader, false);
            draw(quads, quads);
        }
    }

    if (effectText) {
        fx->Use();
        fx->SetInt("texel", 0);
        setColour(fx, "color", Colour4{0, 0, 0, alpha});
        fx->SetFloat("recordColor", 1);
        fx->SetMat4("mvp_mat", mvp);
        setColour(fx, "borderColor", convert(outlineColor, alpha));
        setupArrays(fx, true);
        drawEffectBatches(fx, 0, quads);
    } else {
        // Needed again, since the shadow pass may have made the outline shader current.
        shader->Use();
        shader->SetInt("texel", 0);
        setColour(shader, "color", convert(textColor, alpha));
        shader->BindTextures();
        if (outline)
            setBorder(shader, convert(outlineColor, alpha));
        shader->SetMat4("mvp_mat", mvp);
        setupArrays(shader, false);
        if (!regions || regions->empty()) {
            draw(0, quads);
        } else {
            // One draw a stretch of one colour.
            RegionTracker tracker(regions, firstChar);
            // q counts the quads passed, r is the first one not yet drawn, and current is the
            // colour of that stretch, -1 for the font's own.
            int q = 0, r = 0, current = -1;
            long i = 0;
            auto flush = [&]() {
                if (q > r) {
                    setColour(shader, "color", convert(current == -1 ? textColor : current, alpha));
                    g_textDrawStats.colourRuns.push_back(current == -1 ? textColor : current);
                    // Shaping may give fewer quads than there are characters, so q is cut to
                    // quads. If nothing is left, draw ignores the count.
                    draw(r, std::min(q, quads) - r);
                }
                r = q;
            };
            // For "ab cd" with a coloured region from 3 to 5, the change at d's neighbour c draws
            // quads 0 and 1 in the text colour, and the last flush draws quads 2 and 3 in the
            // region's.
            const char* p = begin;
            while (p < end) {
                const int c = decode_utf8_next_char(&p, end);
                tracker.Before(i);
                const int colour = tracker.Colour();
                if (colour != current) {
                    flush();
                    current = colour;
                }
                // The same characters the layout gives no quad. If the two lists differed, every
                // later colour would fall on the wrong glyphs.
                if (c != 9 && c != 10 && c != 13 && c != 32)
                    ++q;
                tracker.After(i);
                ++i;
            }
            // The last stretch has no colour change after it and would otherwise stay undrawn.
            flush();
        }
    }

    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    if (!subpixel || !transform)
        graphics->SetOffset(0, 0);
}
