/*
 * Implements the tessellator's drawing interface on top of the graphics backend. The constructor
 * compiles the shader and creates both buffers; for a draw, the tessellator then selects the
 * shader, binds strip indices if it needs them, uploads vertices, sets the arrays and issues the
 * call. Without a backend the object still exists, but its drawing calls do nothing.
 */
#include "graphics/tessellator/polylinetarget.h"

VertexArray ToBackendArray(const VASEr::backend::VertexArray& a) {
    // Type 1 stays 1 and anything else becomes 4; vah_draw sends 1 for colours and 4 for
    // positions.
    return VertexArray{a.location, a.offset, a.stride, a.components, a.type == 1 ? 1 : 4};
}

namespace {
// The strip index list grows to at most this many triangles.
constexpr unsigned long kMaxStripTriangles = 1u << 24;
}  // namespace

TBackendPolylineTarget::TBackendPolylineTarget(TGraphicsSubSystem* backend) : m_backend(backend) {
    if (!m_backend)
        return;
    m_shader.reset(m_backend->CreateShader());
    m_shader->Compile("color2.bin");
    m_vertices.reset(m_backend->CreateBuffer(false, true, 200000));
    m_stripIndices.reset(m_backend->CreateBuffer(true, true, 200000));
}

TBackendPolylineTarget::~TBackendPolylineTarget() {
    // Uninstalls itself so that no pointer to a dead object stays behind, but leaves a different
    // target that was installed meanwhile.
    if (VASEr::backend::get_target() == this)
        VASEr::backend::set_target(nullptr);
}

void TBackendPolylineTarget::SetBlendMode(int src, int dst, int srcAlpha, int dstAlpha) {
    if (m_backend)
        m_backend->SetBlendMode(static_cast<eBlendMode>(src), static_cast<eBlendMode>(dst),
                                static_cast<eBlendMode>(srcAlpha), static_cast<eBlendMode>(dstAlpha));
}

void TBackendPolylineTarget::UseVertexColorShader() {
    if (Ok())
        m_shader->Use();
}

int TBackendPolylineTarget::GetAttrib(const char* name) { return Ok() ? m_shader->GetAttrib(name) : -1; }

void TBackendPolylineTarget::ClearTextureSlot(int slot) {
    if (m_backend)
        m_backend->ClearTextureSlot(slot);
}

void TBackendPolylineTarget::BindTriStripIndizesBuffer(unsigned long n) {
    if (!m_stripIndices || n > kMaxStripTriangles)
        return;
    // The list is kept between calls and only grows. With 2 triangles present and n = 4, the loop
    // adds (2, 3, 4) and (3, 4, 5).
    const unsigned long have = m_strip.size() / 3;
    for (unsigned long k = have; k < n; ++k) {
        m_strip.push_back(static_cast<uint32_t>(k));
        m_strip.push_back(static_cast<uint32_t>(k + 1));
        m_strip.push_back(static_cast<uint32_t>(k + 2));
    }
    // A shorter request reuses the longer list already uploaded, since its first n triples are the
    // same.
    if (n > have || !m_stripUploaded) {
        m_stripIndices->Update(static_cast<int>(m_strip.size() * 4), reinterpret_cast<unsigned char*>(m_strip.data()));
        m_stripUploaded = true;
    }
    m_stripIndices->Bind();
}

void TBackendPolylineTarget::UploadVertices(int bytes, const float* data) {
    if (m_vertices && data && bytes > 0)
        m_vertices->Update(bytes, const_cast<float*>(data));
}

void TBackendPolylineTarget::SetupArrays(const VASEr::backend::VertexArray& a, const VASEr::backend::VertexArray& b) {
    // GetAttrib gives -1 while the shader is not created; such a location must not reach the
    // backend.
    if (m_backend && a.location >= 0 && b.location >= 0)
        m_backend->SetupArrays(ToBackendArray(a), ToBackendArray(b));
}

void TBackendPolylineTarget::DrawArraysTriangles(int first, int count) {
    if (Ok())
        m_backend->DrawArraysTriangles(first, count);
}

void TBackendPolylineTarget::DrawIndexedTriangles(int first, int count) {
    if (Ok())
        m_backend->DrawIndexedTriangles(first, count);
}
