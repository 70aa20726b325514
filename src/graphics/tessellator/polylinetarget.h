// Draws the polyline tessellator's triangles through the graphics backend:
// the built-in per-vertex-colour shader "color2.bin", a vertex buffer and a
// strip index list that grows as needed. The owner sets the shader's
// projection (mvp_mat) and installs the target with VASEr::backend::set_target.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/graphicsSubSystem.h"
#include "graphics/tessellator/vaser.h"

// The backend's form of a tessellator attribute stream.
VertexArray ToBackendArray(const VASEr::backend::VertexArray& a);

class TBackendPolylineTarget : public VASEr::backend::TPolylineTarget {
public:
    explicit TBackendPolylineTarget(TGraphicsSubSystem* backend);
    ~TBackendPolylineTarget() override;

    // False when the shader could not be compiled; drawing then does nothing.
    bool Ok() const { return m_shader && m_shader->IsCreated(); }
    TShader* Shader() const { return m_shader.get(); }

    void SetBlendMode(int src, int dst, int srcAlpha, int dstAlpha) override;
    void UseVertexColorShader() override;
    int GetAttrib(const char* name) override;
    void ClearTextureSlot(int slot) override;
    void BindTriStripIndizesBuffer(unsigned long n) override;
    void UploadVertices(int bytes, const float* data) override;
    void SetupArrays(const VASEr::backend::VertexArray& a, const VASEr::backend::VertexArray& b) override;
    void DrawArraysTriangles(int first, int count) override;
    void DrawIndexedTriangles(int first, int count) override;

private:
    TGraphicsSubSystem* m_backend;
    std::unique_ptr<TShader> m_shader;
    std::unique_ptr<TBuffer> m_vertices;
    std::unique_ptr<TBuffer> m_stripIndices;
    std::vector<uint32_t> m_strip;  // (k, k + 1, k + 2) per triangle
    bool m_stripUploaded = false;
};
