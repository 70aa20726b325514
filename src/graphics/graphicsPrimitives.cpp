// Untextured drawing of the front end (boxes, outlines, lines, triangles,
// polygons through the polyline tessellator) and batches.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "graphics_internal.h"

namespace {

// Scales red, green and blue by alpha, as the usual blend (one, inverse source alpha) expects. The
// word's top byte is ignored: 0x0080FF at alpha 0.5 gives red 0.5, green 128 * 0.5 / 255 = 0.25,
// blue 0 and alpha 0.5.
void premultiplied(unsigned int colour, float alpha, float* c) {
    c[0] = float(colour & 0xFF) * alpha / 255.0f;
    c[1] = float((colour >> 8) & 0xFF) * alpha / 255.0f;
    c[2] = float((colour >> 16) & 0xFF) * alpha / 255.0f;
    c[3] = alpha;
}

// Leaves the channels unscaled, so alpha only reaches the picture if the blend mode or the shader
// applies it.
void straight(unsigned int colour, float alpha, float* c) {
    c[0] = float(colour & 0xFF) / 255.0f;
    c[1] = float((colour >> 8) & 0xFF) / 255.0f;
    c[2] = float((colour >> 16) & 0xFF) / 255.0f;
    c[3] = alpha;
}

// Copies the bits, not the value, so that a colour word can sit between the coordinates of a float
// vertex array; the shader's "color" array reads it back as four single bytes. The result is no
// usable number and must not be calculated with.
float wordAsFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

// The colour word of a line end: premultiplied channels, alpha on top.
uint32_t lineWord(unsigned int colour, float alpha) {
    // Truncates each channel to a byte: 0x0000FF at alpha 0.5 gives 127 for both red and alpha, so
    // the word is 0x7F00007F. Alpha must stay within 0 to 1, because a channel above 255 would
    // spill into the bits of the next one.
    return (uint32_t(int(255 * alpha)) << 24) | uint32_t(long(float(colour & 0xFF) * alpha)) |
           uint32_t(long(float((colour >> 8) & 0xFF) * alpha)) << 8 |
           uint32_t(long(float((colour >> 16) & 0xFF) * alpha)) << 16;
}

// The forwarders without a matrix draw through the matrix forms with this
// one; those flush the pending polygons first.
TMatrix3 identityMatrix() {
    TMatrix3 m;
    m.Identity();
    return m;
}

}  // namespace

// ---------------------------------------------------------------- boxes

void TGraphicsInterface::drawPlainQuad(const float* vertices8) {
    // Expects colorShader to be current with its colour set. The 32 bytes are four corners of two
    // floats, and the six shared indices make two triangles of them.
    TBuffer* buffer = GetDrawBuffer();
    buffer->Update(32, const_cast<float*>(vertices8));
    singleQuadIndexBuffer->Bind();
    g_subSys->SetupArrays(VertexArray{colorShader->GetAttrib("position"), 0, 8, 2, 4});
    g_subSys->DrawIndexedTriangles(0, 6);
}

// Every primitive needs the backend and its shader.
#define BRN_PRIMITIVE_READY(shader)                                                 \
    if (!g_subSys || !singleQuadIndexBuffer || !(shader) || !(shader)->IsCreated()) \
    return

void TGraphicsInterface::DrawBox(const wxRect& r, unsigned int colour, float alpha) {
    DrawBox(identityMatrix(), r, colour, alpha);
}

void TGraphicsInterface::DrawBox(const TMatrix3& m, const wxRect& r, unsigned int colour, float alpha) {
    // Outlines collected earlier have to reach the backend before the shader and its colour change
    // here, or they would end up on top of this box.
    FlushPolygons();
    // The macro's return leaves the calling method, so without a backend or a compiled shader the
    // box is silently not drawn.
    BRN_PRIMITIVE_READY(colorShader);
    float c[4];
    premultiplied(colour, alpha, c);
    colorShader->Use();
    colorShader->SetFloat4("color", c);
    colorShader->SetFloat("depth", 0);
    float v[8];
    BoxCorners(float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height), v);
    // The corners are transformed here on the CPU, so the matrix never becomes shader state that a
    // later draw would have to reset.
    for (int i = 0; i < 4; ++i)
        TransformPoint(m, v[i * 2], v[i * 2 + 1]);
    drawPlainQuad(v);
}

// Takes the four floats as they are, which lets the callers decide how the alpha enters the colour
// and the coverage.
void TGraphicsInterface::drawFlatBox(float x, float y, float w, float h, const float* colour4) {
    FlushPolygons();
    BRN_PRIMITIVE_READY(colorShader);
    colorShader->Use();
    colorShader->SetFloat4("color", colour4);
    float v[8];
    BoxCorners(x, y, x + w, y + h, v);
    drawPlainQuad(v);
}

void TGraphicsInterface::DrawBox(float x, float y, float w, float h, unsigned int colour, float alpha) {
    float c[4];
    premultiplied(colour, alpha, c);
    drawFlatBox(x, y, w, h, c);
}

// The colour word's own alpha scales the box's alpha.
void TGraphicsInterface::DrawBoxPremultiplied(float x, float y, float w, float h, unsigned int colour, float alpha) {
    float c[4];
    premultiplied(colour, alpha, c);
    // The word's alpha byte lowers only the coverage, so its colour channels must already be
    // multiplied by it. For 0x80808080 at alpha 0.5, all four values come out as 128 / 255 * 0.5 =
    // 0.25.
    c[3] = float((colour >> 24) & 0xFF) / 255.0f * alpha;
    drawFlatBox(x, y, w, h, c);
}

void TGraphicsInterface::DrawBox(const wxRect& r, unsigned int top, unsigned int bottom, float topAlpha,
                                 float bottomAlpha) {
    FlushPolygons();
    BRN_PRIMITIVE_READY(color2Shader);
    // The float alpha replaces the word's top byte: 0.5 becomes 127, and 1 becomes 255.
    const float t = wordAsFloat((top & 0xFFFFFF) | uint32_t(int(topAlpha * 255)) << 24);
    const float b = wordAsFloat((bottom & 0xFFFFFF) | uint32_t(int(bottomAlpha * 255)) << 24);
    const float x0 = float(r.x), y0 = float(r.y), x1 = float(r.x + r.width), y1 = float(r.y + r.height);
    // The two upper corners carry the top colour and the two lower ones the bottom colour;
    // interpolation between them makes the gradient. Each corner takes 12 bytes: x, y and the
    // colour word.
    float v[12] = {x0, y0, t, x1, y0, t, x1, y1, b, x0, y1, b};
    color2Shader->Use();
    TBuffer* buffer = GetDrawBuffer();
    buffer->Update(48, v);
    singleQuadIndexBuffer->Bind();
    g_subSys->SetupArrays(VertexArray{color2Shader->GetAttrib("position"), 0, 12, 2, 4},
                          VertexArray{color2Shader->GetAttrib("color"), 8, 12, 4, 1});
    g_subSys->DrawIndexedTriangles(0, 6);
}

// ---------------------------------------------------------------- outlines and lines

void TGraphicsInterface::DrawFrame(const wxRect& r, unsigned int colour, float alpha) {
    DrawFrame(identityMatrix(), r, colour, alpha);
}

void TGraphicsInterface::DrawFrame(const TMatrix3& m, const wxRect& r, unsigned int colour, float alpha) {
    FlushPolygons();
    // With stippling on, the two colours of SetLineStyle are used and the colour argument is
    // ignored; alpha still applies.
    TShader* s = lineStipple ? stippleShader : colorShader;
    BRN_PRIMITIVE_READY(s);
    s->Use();
    float c[4];
    if (lineStipple) {
        straight(lineColor1, alpha, c);
        s->SetFloat4("color1", c);
        straight(lineColor2, alpha, c);
        s->SetFloat4("color2", c);
    } else {
        straight(colour, alpha, c);
        s->SetFloat4("color", c);
        s->SetFloat("depth", 0);
    }
    // Lines through pixel centres cover exactly the rectangle's border pixels.
    float L = float(r.x) + 0.5f, R = float(r.x + r.width - 1) + 0.5f;
    // For y = 10 and height 4 this gives 10.5 and 13.5, the centres of the first and last rows, 10
    // and 13.
    float T = float(r.y) + 0.5f, B = float(r.y + r.height - 1) + 0.5f;
    float corners[8] = {L, T, R, T, R, B, L, B};
    for (int i = 0; i < 4; ++i)
        TransformPoint(m, corners[i * 2], corners[i * 2 + 1]);
    float v[16];
    // The backend draws separate lines, so each corner is written twice: edge i runs from corner i
    // to corner (i + 1) % 4, and edge 3 returns to corner 0. That makes 8 vertices, or 64 bytes.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        v[i * 4] = corners[i * 2];
        v[i * 4 + 1] = corners[i * 2 + 1];
        v[i * 4 + 2] = corners[j * 2];
        v[i * 4 + 3] = corners[j * 2 + 1];
    }
    TBuffer* buffer = GetDrawBuffer();
    buffer->Update(64, v);
    g_subSys->SetupArrays(VertexArray{s->GetAttrib("position"), 0, 8, 2, 4});
    g_subSys->DrawArraysLines(0, 8);
}

void TGraphicsInterface::DrawLine(const wxPoint& a, const wxPoint& b, unsigned int colour, float alpha) {
    FlushPolygons();
    // Stippled lines are drawn at once even while batching, so they reach the backend before the
    // lines already collected. They take their colours from SetLineStyle, not from the argument.
    if (lineStipple) {
        BRN_PRIMITIVE_READY(stippleShader);
        float c[4];
        stippleShader->Use();
        premultiplied(lineColor1, alpha, c);
        stippleShader->SetFloat4("color1", c);
        premultiplied(lineColor2, alpha, c);
        stippleShader->SetFloat4("color2", c);
        float v[4] = {float(a.x), float(a.y), float(b.x), float(b.y)};
        GetDrawBuffer()->Update(16, v);
        g_subSys->SetupArrays(VertexArray{stippleShader->GetAttrib("position"), 0, 8, 2, 4});
        g_subSys->DrawArraysLines(0, 2);
        return;
    }
    BRN_PRIMITIVE_READY(color2Shader);
    const float w = wordAsFloat(lineWord(colour, alpha));
    const float v[6] = {float(a.x), float(a.y), w, float(b.x), float(b.y), w};
    if (batching) {
        // batchOpen means that the batch has collected nothing yet. The first line claims a ring
        // buffer and fixes the shader and the kind (0 for lines); later lines only append their
        // vertices.
        if (batchOpen) {
            color2Shader->Use();
            batchBuffer = GetDrawBuffer();
            batchBuffer->Bind();
            g_subSys->SetupArrays(VertexArray{color2Shader->GetAttrib("position"), 0, 12, 2, 4},
                                  VertexArray{color2Shader->GetAttrib("color"), 8, 12, 4, 1});
            m_batchShader = color2Shader;
            batchOpen = false;
            batchKind = 0;
        }
        // For lines the count is in vertices, two per line, which is what flushBatch and DoBatch
        // hand to the line draw.
        batchCount += 2;
        batchVertices.insert(batchVertices.end(), v, v + 6);
        return;
    }
    color2Shader->Use();
    GetDrawBuffer()->Update(24, const_cast<float*>(v));
    g_subSys->SetupArrays(VertexArray{color2Shader->GetAttrib("position"), 0, 12, 2, 4},
                          VertexArray{color2Shader->GetAttrib("color"), 8, 12, 4, 1});
    g_subSys->DrawArraysLines(0, 2);
}

void TGraphicsInterface::DrawLineStrip(const std::vector<wxPoint>& points, unsigned int colour, float alpha) {
    // Writing the test as i + 1 < size keeps an empty list from wrapping around below zero. Four
    // points give three lines; the strip is not closed.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        DrawLine(points[i], points[i + 1], colour, alpha);
}

void TGraphicsInterface::DrawTriangle(const wxPoint& a, const wxPoint& b, const wxPoint& c, unsigned int colour,
                                      float alpha) {
    FlushPolygons();
    BRN_PRIMITIVE_READY(colorShader);
    float col[4];
    premultiplied(colour, alpha, col);
    colorShader->Use();
    colorShader->SetFloat4("color", col);
    colorShader->SetFloat("depth", 0);
    float v[6] = {float(a.x), float(a.y), float(b.x), float(b.y), float(c.x), float(c.y)};
    GetDrawBuffer()->Update(24, v);
    g_subSys->SetupArrays(VertexArray{colorShader->GetAttrib("position"), 0, 8, 2, 4});
    g_subSys->DrawArraysTriangles(0, 3);
}

namespace {

// The closed outline's triangles, (x, y, colour word) per corner.
void tessellateOutline(const std::vector<wxPoint>& points, unsigned int colour, float alpha, std::vector<float>& out) {
    // The first point is repeated at the end to close the outline, so a triangle is passed on as
    // four points.
    const size_t n = points.size() + 1;
    std::vector<VASEr::Vec2> p(n);
    for (size_t i = 0; i < points.size(); ++i)
        p[i] = VASEr::Vec2{double(points[i].x), double(points[i].y)};
    p[n - 1] = p[0];
    float c[4];
    straight(colour, alpha, c);
    const std::vector<VASEr::Color> colours(n, VASEr::Color{c[0], c[1], c[2], c[3]});
    const std::vector<double> widths(n, 5.0);
    VASEr::vertex_array_holder* holder = VASEr::new_array_holder();
    VASEr::polyline_output output{false, false, true, holder};
    VASEr::polyline_opt opt{};
    opt.output = &output;
    // Bevelled corners; the closing point is an end of the open path, so a
    // round cap fills the corner there instead of leaving a notch.
    opt.joint_kind = 1;
    opt.cap_kind = 1;
    VASEr::polyline(p.data(), colours.data(), widths.data(), int(n), &opt);
    const std::vector<float>& d = holder->data;
    // Counts complete vertices of three floats, taking the smaller of the stored data and the
    // reported count; a negative count is treated as zero.
    const size_t have = std::min(d.size() / 3, size_t(std::max(holder->count, 0)));
    // A strip is unrolled into separate triangles so that outlines can be appended to one another
    // and drawn in one call. Four strip vertices give the triangles 0-1-2 and 1-2-3.
    if (holder->mode == VASEr::vertex_array_holder::kStrip) {
        for (size_t k = 0; k + 2 < have; ++k)
            out.insert(out.end(), d.begin() + long(k * 3), d.begin() + long(k * 3 + 9));
    } else {
        // Dividing first drops an incomplete last triangle: 8 vertices give 2 triangles, or 18
        // floats.
        out.insert(out.end(), d.begin(), d.begin() + long(have / 3 * 9));
    }
    // The reference d points into the holder, so the holder may only go after the triangles have
    // been copied.
    VASEr::delete_array_holder(holder);
}

// The cache hashes and compares alpha by its bits, so equality and hash always agree, even for
// values such as NaN that differ from themselves.
uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

size_t outlineKey(const std::vector<wxPoint>& points, unsigned int colour, uint32_t alphaBits) {
    size_t h = std::hash<uint64_t>()(uint64_t(colour) << 32 | alphaBits);
    // Each point is mixed into the running hash, so the order of the points matters. The cast to
    // 32 bits keeps a negative y from sign-extending over the x half of the word.
    for (const wxPoint& p : points)
        h = h * 1000003u ^ std::hash<uint64_t>()(uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y));
    return h;
}

}  // namespace

// Only collects triangles and leaves drawing to FlushPolygons. The outline is tessellated once and
// then found in the cache by points, colour and alpha, so moving a single point means a new entry.
// Fewer than two points draw nothing.
void TGraphicsInterface::DrawPolygon(const std::vector<wxPoint>& points, unsigned int colour, float alpha) {
    BRN_PRIMITIVE_READY(color2Shader);
    if (points.size() < 2)
        return;
    if (!m_outlines)
        m_outlines = std::make_unique<OutlineCache>();
    // Only the colour's low three bytes are drawn.
    colour &= 0xFFFFFF;
    const uint32_t alphaBits = floatBits(alpha);
    const size_t key = outlineKey(points, colour, alphaBits);
    OutlineCache::Entry* entry = nullptr;
    // Different outlines can share a hash, so every entry under the key is compared in full before
    // its triangles are reused.
    for (auto [at, end] = m_outlines->entries.equal_range(key); at != end && !entry; ++at)
        if (at->second.colour == colour && at->second.alphaBits == alphaBits && at->second.points == points)
            entry = &at->second;
    if (!entry) {
        // A full cache is emptied as a whole. Outlines already waiting are unaffected, because
        // their triangles were copied into m_pendingPolygons.
        if (m_outlines->entries.size() >= OutlineCache::kMaxEntries)
            m_outlines->entries.clear();
        OutlineCache::Entry fresh;
        fresh.points = points;
        fresh.colour = colour;
        fresh.alphaBits = alphaBits;
        tessellateOutline(points, colour, alpha, fresh.triangles);
        entry = &m_outlines->entries.emplace(key, std::move(fresh))->second;
    }
    // Keeps the entry through the next ageOutlines.
    entry->used = true;
    // The triangles wait for the next draw or state change: consecutive
    // outlines share one state and go to the backend as one draw.
    m_pendingPolygons.insert(m_pendingPolygons.end(), entry->triangles.begin(), entry->triangles.end());
}

size_t TGraphicsInterface::OutlinesKept() const { return m_outlines ? m_outlines->entries.size() : 0; }

// An entry drawn since the last call survives and loses its mark; an unmarked one is erased. An
// outline drawn in frame 1 but not in frame 2 therefore outlives the end of frame 1 and goes at
// the end of frame 2.
void TGraphicsInterface::ageOutlines() {
    if (!m_outlines)
        return;
    for (auto at = m_outlines->entries.begin(); at != m_outlines->entries.end();) {
        if (!at->second.used) {
            // erase returns the following entry, so the iterator is advanced only in the other
            // branch.
            at = m_outlines->entries.erase(at);
        } else {
            at->second.used = false;
            ++at;
        }
    }
}

void TGraphicsInterface::FlushPolygons() {
    if (m_pendingPolygons.empty())
        return;
    if (g_subSys && color2Shader && color2Shader->IsCreated()) {
        // The tessellator's colours are straight, not premultiplied: blend
        // them by their alpha, then hand the usual blend back.
        g_subSys->SetBlendMode(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
        color2Shader->Use();
        g_subSys->ClearTextureSlot(0);
        GetDrawBuffer()->Update(int(m_pendingPolygons.size() * 4), m_pendingPolygons.data());
        g_subSys->SetupArrays(VertexArray{color2Shader->GetAttrib("position"), 0, 12, 2, 4},
                              VertexArray{color2Shader->GetAttrib("color"), 8, 12, 4, 1});
        // Three floats make a vertex: 4608 floats are 18432 bytes and 1536 vertices, just enough
        // to be submitted at once.
        const int vertices = int(m_pendingPolygons.size() / 3);
        g_subSys->DrawArraysTriangles(0, vertices);
        g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
        if (vertices >= kSubmitBatchVertices)
            g_subSys->Submit();
    }
    // The list is emptied even when the backend or shader is not ready, so undrawn outlines are
    // dropped and do not pile up.
    m_pendingPolygons.clear();
}

void TGraphicsInterface::SetLineStyle(bool stipple, unsigned int colour1, unsigned int colour2) {
    // Outlines collected so far go out before the style changes. The colours are stored as plain
    // words; each draw applies its own alpha to them.
    FlushPolygons();
    lineStipple = stipple;
    lineColor1 = colour1;
    lineColor2 = colour2;
}

void TGraphicsInterface::ActivateMatrix() {
    FlushPolygons();
    if (!colorShader || !colorShader->IsCreated())
        return;
    colorShader->Use();
    // Any size other than nine means no script transform, and the plain projection is put back,
    // which also undoes an earlier transform.
    if (matrix1.size() != 9) {
        colorShader->SetMat4("mvp_mat", projection);
        return;
    }
    const float* s = matrix1.data();
    TMatrix4 e;
    // Widens the 3 x 3 transform to 4 x 4 with z passing through unchanged. The offsets s[6] and
    // s[7] land in elements 12 and 13: nine values 1, 0, 0, 0, 1, 0, 10, 20, 1 move the drawing by
    // (10, 20).
    const float rows[16] = {s[0], s[1], 0, s[2], s[3], s[4], 0, s[5], 0, 0, 1, 0, s[6], s[7], 0, s[8]};
    std::memcpy(e.m, rows, sizeof rows);
    colorShader->SetMat4("mvp_mat", e * projection);
}

// ---------------------------------------------------------------- batches

void TGraphicsInterface::flushBatch() {
    if (batchCount > 0 && batchBuffer && g_subSys) {
        batchBuffer->Update(int(batchVertices.size() * 4), batchVertices.data());
        BindIndizesBuffer(batchVertices.size() / 8);
        // Draws between the first collected one and now may have switched
        // shader, blend state or arrays: the batch sets its own again.
        if (m_batchShader) {
            m_batchShader->Use();
            // Sprite corners take 16 bytes (position and uv) and line ends 12 (position and colour
            // word), so the kind must match what was collected.
            if (batchKind == 1) {
                g_subSys->SetBlendMode(eBlendOne, m_batchBlend, eBlendNone, eBlendNone);
                g_subSys->SetupArrays(VertexArray{m_batchShader->GetAttrib("position"), 0, 16, 2, 4},
                                      VertexArray{m_batchShader->GetAttrib("uv"), 8, 16, 2, 4});
            } else {
                g_subSys->SetupArrays(VertexArray{m_batchShader->GetAttrib("position"), 0, 12, 2, 4},
                                      VertexArray{m_batchShader->GetAttrib("color"), 8, 12, 4, 1});
            }
        }
        // For sprites batchCount counts indices, for lines it counts vertices.
        if (batchKind == 1)
            g_subSys->DrawIndexedTriangles(0, batchCount);
        else
            g_subSys->DrawArraysLines(0, batchCount);
        if (batchCount >= kSubmitBatchVertices)
            g_subSys->Submit();
    }
    // Only the collected data is reset; batching and batchOpen are left to the caller.
    batchVertices.clear();
    batchCount = 0;
}

void TGraphicsInterface::BeginBatch() {
    FlushPolygons();
    // Starting a batch inside another one draws what the first has collected, so nothing is lost.
    if (batching)
        flushBatch();
    batching = true;
    // Makes the next collected draw choose buffer, shader and kind afresh.
    batchOpen = true;
    batchCount = 0;
    batchVertices.clear();
}

void TGraphicsInterface::FinishBatch() {
    FlushPolygons();
    flushBatch();
    batching = false;
    batchOpen = false;
}

// Ends the batch without drawing it and moves its vertices to the caller's buffer. With nothing
// collected, data keeps its former contents, and DoBatch would replay those.
void TGraphicsInterface::SaveBatch(BatchData& data) {
    FlushPolygons();
    if (batchCount > 0 && g_subSys) {
        // The buffer is created once at a fixed size and reused by later saves into the same data.
        if (!data.buffer)
            data.buffer = g_subSys->CreateBuffer(false, true, kDrawBufferBytes);
        const int bytes = int(batchVertices.size() * 4);
        data.buffer->Update(bytes, batchVertices.data());
        data.count = batchCount;
        // Four lines are 8 vertices of 12 bytes, so 96 / 32 = 3. DoBatch does not read this value;
        // it goes by count.
        data.size = bytes / 32;
    }
    batching = false;
    batchOpen = false;
    batchVertices.clear();
    batchCount = 0;
}

// Reads the buffer as line vertices of position and colour word, so data must come from a batch of
// lines. Nothing is consumed, and the same data can be replayed any number of times.
void TGraphicsInterface::DoBatch(BatchData& data) {
    FlushPolygons();
    BRN_PRIMITIVE_READY(color2Shader);
    if (!data.buffer || data.count <= 0)
        return;
    color2Shader->Use();
    data.buffer->Bind();
    g_subSys->SetupArrays(VertexArray{color2Shader->GetAttrib("position"), 0, 12, 2, 4},
                          VertexArray{color2Shader->GetAttrib("color"), 8, 12, 4, 1});
    g_subSys->DrawArraysLines(0, data.count);
}
