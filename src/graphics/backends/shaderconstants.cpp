/*
 * Keeps a CPU-side copy of the vertex and pixel shader constants as two byte blocks, with one map
 * per stage from uniform name to byte offset. SetupBlocks has to run first, since until then there
 * are no blocks and setters change nothing. The scalar, vector and matrix setters funnel into
 * writeBlock, which raises a stage's dirty flag only when stored bytes really change. Textures
 * take another path: they are recorded by slot and bound together in BindTextures.
 */
#include "graphics/backends/shaderconstants.h"

#include <cmath>
#include <cstring>

#include "graphics/mathtypes.h"

namespace {

// NaN counts as different even from itself, so writing one marks the block dirty each time. 0 and
// -0 compare equal, so swapping them writes nothing.
bool differs(float a, float b) { return a != b || std::isnan(a) || std::isnan(b); }
bool differs(int a, int b) { return a != b; }

// Writes n values at byte offset when they fit the block; true when anything changed.
template <class T>
bool writeBlock(unsigned char* block, int blockSize, int offset, const T* values, int n) {
    // The range is checked in 64 bits so that a large n cannot wrap. It is all or nothing: 3
    // values at offset 8 of a 16-byte block would end at 20, so none is written.
    if (!block || offset < 0 || n <= 0 || static_cast<long long>(offset) + 4LL * n > blockSize)
        return false;
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        T old;
        std::memcpy(&old, block + offset + 4 * i, 4);
        if (differs(old, values[i])) {
            std::memcpy(block + offset + 4 * i, &values[i], 4);
            changed = true;
        }
    }
    return changed;
}

// out must not overlap m, as elements are read after others were written. With side 4, out[1]
// takes m[4].
void transpose(const float* m, int side, float* out) {
    for (int k = 0; k < side * side; ++k)
        out[k] = m[(k % side) * side + k / side];
}

// Rounds four-byte units up to whole 16-byte rows: 5 units are 20 bytes and give 32. Zero units
// still give 16, so a block is never empty.
int blockBytes(int units) {
    int bytes = (4 * units + 15) & ~15;
    return bytes < 16 ? 16 : bytes;
}

}  // namespace

TShaderConstantBuffer::TShaderConstantBuffer() = default;

TShaderConstantBuffer::~TShaderConstantBuffer() {
    delete[] vsBlock;
    delete[] psBlock;
}

// Replaces both layouts and blocks, so earlier values are lost and pointers from
// GetUniformPointerVS or GetUniformPointerPS dangle. Offsets arrive in four-byte units and are
// stored in bytes.
void TShaderConstantBuffer::SetupBlocks(const ShaderInfo& vs, const ShaderInfo& ps) {
    vsOffsets.clear();
    psOffsets.clear();
    for (const auto& u : vs.uniforms)
        vsOffsets.put(u.name, 4 * u.offset);
    for (const auto& u : ps.uniforms)
        psOffsets.put(u.name, 4 * u.offset);
    delete[] vsBlock;
    delete[] psBlock;
    vsBlockSize = blockBytes(vs.blockSize);
    psBlockSize = blockBytes(ps.blockSize);
    vsBlock = new unsigned char[vsBlockSize]();
    psBlock = new unsigned char[psBlockSize]();
    vsDirty = psDirty = true;
    // Must come after the maps and blocks are in place, as it writes through both. It makes the
    // color white instead of the zero fill.
    SetFloat4("color", 1, 1, 1, 1);
}

// A name may exist in both stages, at different offsets; each copy is updated and flagged on its
// own.
template <class T>
void TShaderConstantBuffer::write(const char* name, const T* values, int n) const {
    if (!name)
        return;
    int offset = 0;
    if (vsOffsets.get(name, &offset) && writeBlock(vsBlock, vsBlockSize, offset, values, n))
        vsDirty = true;
    if (psOffsets.get(name, &offset) && writeBlock(psBlock, psBlockSize, offset, values, n))
        psDirty = true;
}

void TShaderConstantBuffer::writeFloats(const char* name, const float* values, int n) const {
    if (values)
        write(name, values, n);
}

// Arrays are listed under their first element, so "x" is looked up as "x[0]", in the vertex stage
// only.
void TShaderConstantBuffer::writeVertexArray(const char* name, const float* values, int n) const {
    int offset = 0;
    if (name && values && vsOffsets.get((std::string(name) + "[0]").c_str(), &offset) &&
        writeBlock(vsBlock, vsBlockSize, offset, values, n))
        vsDirty = true;
}

void TShaderConstantBuffer::writeMatrix(const char* name, const float* m, int side) const {
    if (!m)
        return;
    // Room for 16 floats, so side may be at most 4.
    float t[16];
    transpose(m, side, t);
    write(name, t, side * side);
}

void TShaderConstantBuffer::SetInt(int, int) const {}
void TShaderConstantBuffer::SetInt(const char* name, int value) const { write(name, &value, 1); }
void TShaderConstantBuffer::SetFloat(const char* name, float x) const { write(name, &x, 1); }
void TShaderConstantBuffer::SetFloat2(const char* name, float x, float y) const {
    const float v[2] = {x, y};
    write(name, v, 2);
}
void TShaderConstantBuffer::SetFloat3(const char* name, float x, float y, float z) const {
    const float v[3] = {x, y, z};
    write(name, v, 3);
}
void TShaderConstantBuffer::SetFloat4(const char* name, float x, float y, float z, float w) const {
    const float v[4] = {x, y, z, w};
    write(name, v, 4);
}
void TShaderConstantBuffer::SetFloat2(const char* name, const float* v) const {
    if (v)
        SetFloat2(name, v[0], v[1]);
}
void TShaderConstantBuffer::SetFloat3(const char* name, const float* v) const {
    if (v)
        SetFloat3(name, v[0], v[1], v[2]);
}
void TShaderConstantBuffer::SetFloat4(const char* name, const float* v) const {
    if (v)
        SetFloat4(name, v[0], v[1], v[2], v[3]);
}
void TShaderConstantBuffer::SetMat3(const char* name, float* m) const { writeMatrix(name, m, 3); }
void TShaderConstantBuffer::SetMat3(const char* name, const TMatrix3& m) const {
    SetMat3(name, const_cast<float*>(m.m));
}
void TShaderConstantBuffer::SetMat4(const char* name, float* m) const { writeMatrix(name, m, 4); }
void TShaderConstantBuffer::SetMat4(const char* name, const TMatrix4& m) const {
    SetMat4(name, const_cast<float*>(m.m));
}

// Each matrix takes 64 bytes and is checked separately: with offset 0, a 128-byte block and count
// 3, the first two are stored and the third is dropped.
void TShaderConstantBuffer::SetMat4(const char* name, int count, float* m) const {
    if (!name || !m || count <= 0 || !vsBlock)
        return;
    int offset = 0;
    if (!vsOffsets.get((std::string(name) + "[0]").c_str(), &offset))
        return;
    for (int j = 0; j < count; ++j) {
        float t[16];
        transpose(m + 16 * j, 4, t);
        // Matrices beyond the block's end are not written.
        if (writeBlock(vsBlock, vsBlockSize, offset + 64 * j, t, 16))
            vsDirty = true;
    }
}

// Searches the pixel stage only and returns a byte offset, or -1 for a null or unknown name.
int TShaderConstantBuffer::GetUniform(const char* name) const {
    int offset = -1;
    if (!name || !psOffsets.get(name, &offset))
        return -1;
    return offset;
}

// Writes through the returned pointer bypass writeBlock, so they do not set vsDirty. Only the
// start of the uniform is checked against the block size.
unsigned char* TShaderConstantBuffer::GetUniformPointerVS(const char* name) const {
    int offset = 0;
    if (!name || !vsBlock || !vsOffsets.get(name, &offset) || offset < 0 || offset >= vsBlockSize)
        return nullptr;
    return vsBlock + offset;
}

unsigned char* TShaderConstantBuffer::GetUniformPointerPS(const char* name) const {
    int offset = 0;
    if (!name || !psBlock || !psOffsets.get(name, &offset) || offset < 0 || offset >= psBlockSize)
        return nullptr;
    return psBlock + offset;
}

void TShaderConstantBuffer::SetTexture(const char* name, const char* path) {
    int offset = TextureUniform(*this, name);
    // Byte offset to slot: 8 becomes 2. SetTextureAddressHandling divides the same way, so a
    // texture and its handling share one key.
    if (offset >= 0)
        shaderTextures.Set(offset / 4, path, nullptr);
}

void TShaderConstantBuffer::SetTexture(const char* name, TFramebuffer* target) {
    int offset = TextureUniform(*this, name);
    if (offset >= 0)
        shaderTextures.Set(offset / 4, nullptr, target);
}

void TShaderConstantBuffer::SetTextureAddressHandling(const char* name, TAddressType address, float r, float g, float b,
                                                      float a) {
    int offset = TextureUniform(*this, name);
    if (offset >= 0)
        addressHandling[offset / 4] = TextureHandling(address, r, g, b, a);
}

void TShaderConstantBuffer::BindTextures() {
    // The first callback returns the slot unchanged and the second does nothing, so neither
    // touches the constant blocks.
    shaderTextures.Bind(
        addressHandling, [](int, int slot) { return slot; }, [](int, int) {}, true);
}
