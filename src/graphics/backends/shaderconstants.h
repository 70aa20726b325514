// The shader base of backends that feed uniforms as blocks of memory: one
// CPU-side constant block per stage with a name-to-byte-offset map each.
// Setters write only values that changed and then mark the block dirty; the
// backend uploads a dirty block before a draw and clears the flag.
#pragma once

#include <map>
#include <string>

#include "base/hashmap.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/shaders/shadercontainer.h"
#include "graphics/shaders/shadertextures.h"

class TShaderConstantBuffer : public TShader {
public:
    TShaderConstantBuffer();
    ~TShaderConstantBuffer() override;

    void BindTextures() override;
    void SetInt(int location, int value) const override;
    void SetInt(const char* name, int value) const override;
    void SetFloat(const char* name, float x) const override;
    void SetFloat2(const char* name, float x, float y) const override;
    void SetFloat3(const char* name, float x, float y, float z) const override;
    void SetFloat4(const char* name, float x, float y, float z, float w) const override;
    void SetFloat2(const char* name, const float* values) const override;
    void SetFloat3(const char* name, const float* values) const override;
    void SetFloat4(const char* name, const float* values) const override;
    void SetMat3(const char* name, float* m) const override;
    void SetMat3(const char* name, const TMatrix3& m) const override;
    void SetMat4(const char* name, float* m) const override;
    void SetMat4(const char* name, int count, float* m) const override;
    void SetMat4(const char* name, const TMatrix4& m) const override;
    void SetTexture(const char* name, const char* path) override;
    void SetTexture(const char* name, TFramebuffer* target) override;
    void SetTextureAddressHandling(const char* name, TAddressType address, float r, float g, float b, float a) override;
    // Byte offset in the pixel block; -1 when the pixel stage lacks the name.
    int GetUniform(const char* name) const override;
    int GetAttrib(const char* name) const override {
        (void)name;
        return 0;
    }

    // The block at the name's offset, or null.
    unsigned char* GetUniformPointerVS(const char* name) const;
    unsigned char* GetUniformPointerPS(const char* name) const;

    std::map<int, TextureHandling> addressHandling;  // by texture slot
    TShaderTextureList shaderTextures;               // (slot, picture)
    StringHashMap<std::string, int> vsOffsets{512};
    StringHashMap<std::string, int> psOffsets{512};
    unsigned char* vsBlock = nullptr;
    unsigned char* psBlock = nullptr;
    int vsBlockSize = 0;
    int psBlockSize = 0;
    mutable bool vsDirty = true;
    mutable bool psDirty = true;

protected:
    // Fills both maps and allocates both blocks from the stages' sections:
    // offsets become bytes, a block is 4 x S rounded up to 16 (at least 16),
    // zero-filled; then color becomes (1, 1, 1, 1).
    void SetupBlocks(const ShaderInfo& vs, const ShaderInfo& ps);
    // Change-only write of n floats as given (untransposed) at the name in
    // each block knowing it.
    void writeFloats(const char* name, const float* values, int n) const;
    // The same at the offset of name + "[0]" in the vertex block only; nothing
    // when the n floats would run past the block.
    void writeVertexArray(const char* name, const float* values, int n) const;

private:
    // Change-only write of n 32-bit values at the name in each block knowing it.
    template <class T>
    void write(const char* name, const T* values, int n) const;
    void writeMatrix(const char* name, const float* m, int side) const;
};
