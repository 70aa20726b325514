// Textured quads through the graphics backend the way a batching front end
// issues them: one vertex upload and one indexed draw per texture and blend
// state. Shared by the backend benchmark and the front end's baseline.
#pragma once

#include <vector>

#include "graphics/graphicsSubSystem.h"

namespace benchquads {

struct Quad {
    float x, y, u0, v0;
};

// Four (x, y, u, v) corners of a size x size quad showing uv .. uv + uvSize.
inline void AppendQuad(std::vector<float>& v, const Quad& q, float size, float uvSize) {
    const float c[16] = {q.x,        q.y,        q.u0,          q.v0,          q.x + size, q.y,
                         q.u0 + uvSize, q.v0,       q.x + size, q.y + size, q.u0 + uvSize, q.v0 + uvSize,
                         q.x,        q.y + size, q.u0,          q.v0 + uvSize};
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

}  // namespace benchquads
