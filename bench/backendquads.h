// Textured quads through the graphics backend the way a batching front end
// issues them: one vertex upload and one indexed draw per texture and blend
// state. Shared by the backend benchmark and the front end's baseline.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/backends/graphicsOGL.h"
#include "graphics/graphicsSubSystem.h"

namespace benchquads {

struct Quad {
    float x, y, u0, v0;
};

// Four (x, y, u, v) corners of a size x size quad showing uv .. uv + uvSize.
inline void AppendQuad(std::vector<float>& v, const Quad& q, float size, float uvSize) {
    const float c[16] = {q.x,           q.y,        q.u0,       q.v0,         q.x + size,    q.y,
                         q.u0 + uvSize, q.v0,       q.x + size, q.y + size,   q.u0 + uvSize, q.v0 + uvSize,
                         q.x,           q.y + size, q.u0,       q.v0 + uvSize};
    v.insert(v.end(), c, c + 16);
}

// Draws the collected quads (16 floats each) in one call; the index buffer
// holds 0 1 2 0 2 3 per quad for at least that many quads.
inline void DrawQuads(TGraphicsSubSystem* gl, TBuffer* vertices, TBuffer* indices, TTexture* texture, eBlendMode src,
                      eBlendMode dst, std::vector<float>& quads) {
    if (quads.empty())
        return;
    gl->SetBlendMode(src, dst, eBlendNone, eBlendNone);
    texture->Bind(0);
    vertices->Update(static_cast<int>(quads.size() * 4), quads.data());
    indices->Bind();
    gl->SetupArrays(VertexArray{0, 0, 16, 2, 4}, VertexArray{1, 8, 16, 2, 4});
    gl->DrawIndexedTriangles(0, static_cast<int>(quads.size() / 16 * 6));
}

// A square target, a square texture, the textured shader and the buffers of
// the quads; the index buffer covers maxQuads quads.
struct Baseline {
    std::unique_ptr<TFramebuffer> target;
    std::unique_ptr<TTexture> texture;
    std::unique_ptr<TShader> shader;
    std::unique_ptr<TBuffer> vertices, indices;

    void Create(TGraphicsSubSystem* gl, int targetSide, const std::vector<unsigned char>& texels, int textureSide,
                uint32_t maxQuads) {
        target.reset(gl->CreateFramebuffer());
        target->Create(false, false, false, targetSide, targetSide, false);
        texture.reset(gl->CreateTexture());
        texture->Create(eInterpolationLinear, eInterpolationLinear, false, false, 4, textureSide, textureSide);
        texture->Update(reinterpret_cast<const char*>(texels.data()));
        shader.reset(gl->CreateShader());
        shader->Compile("textured.bin");
        vertices.reset(gl->CreateBuffer(false, true, 0));
        indices.reset(gl->CreateBuffer(true, true, 0));
        std::vector<uint32_t> list;
        for (uint32_t q = 0; q < maxQuads; ++q)
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
                list.push_back(4 * q + k);
        indices->Update(static_cast<int>(list.size() * 4), reinterpret_cast<unsigned char*>(list.data()));
    }
    // Clears the target to opaque black and makes the textured shader current
    // with the projection m (16 floats).
    void Begin(TGraphicsSubSystem* gl, float* m) {
        target->Bind();
        gl->SetClearColor(0, 0, 0, 1);
        gl->Clear(false);
        shader->Use();
        shader->SetMat4("mvp_mat", m);
        shader->SetFloat("depth", 0);
        shader->SetFloat4("color", 1, 1, 1, 1);
        shader->SetInt("texel", 0);
    }
    void Release() {
        shader.reset();
        texture.reset();
        vertices.reset();
        indices.reset();
        target.reset();
    }
};

// Our raw GL draw of the collected quads (16 floats each) with the textured
// shader's program: one upload and one glDrawElements, blended, no backend
// call. The backend's caches of bindings are brought back in step after.
inline void RawDrawQuads(GLuint program, const float* m16, TTexture* texture, TBuffer* vertices, TBuffer* indices,
                         const std::vector<float>& quads) {
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "mvp_mat"), 1, GL_FALSE, m16);
    glUniform1f(glGetUniformLocation(program, "depth"), 0);
    glUniform4f(glGetUniformLocation(program, "color"), 1, 1, 1, 1);
    glUniform1i(glGetUniformLocation(program, "texel"), 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<TTextureGL*>(texture)->name);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<TBufferGL*>(vertices)->name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * 4), quads.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<TBufferGL*>(indices)->name);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads.size() / 16 * 6), GL_UNSIGNED_INT, nullptr);
    glFinish();
    gl_current_texture = static_cast<TTextureGL*>(texture)->name;
    gl_active_texture = 0;
    gl_current_buffer = static_cast<TBufferGL*>(vertices)->name;
    gl_current_index_buffer = static_cast<TBufferGL*>(indices)->name;
    GLShader::current = program;
}

}  // namespace benchquads
