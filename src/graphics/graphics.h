// The drawing front end: the one object (`graphics`) everything that draws
// goes through. It owns the backend (`g_subSys`), the built-in shaders, the
// ring of vertex buffers, the atlas textures, the scene targets of the
// render-target slots, the sprite cache and the picture preloader.
//
// Coordinates are render pixels of the current projection; colour words are
// 0xAABBGGRR (red in the low byte) and most draws take the alpha as a float
// and ignore the word's top byte.
//
// A frame: BeforeDrawScene(clear, 0) ... draws ... AfterDrawScene(true, true)
// (or FadeIn, then AfterDrawScene / Swap). Everything is main-thread only;
// sprite placement and uploads take g_loadingScreenLock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/mathtypes.h"
#include "graphics/texture.h"
#include "graphics/yuvcolour.h"

class TPictureIO;
class TPictureMEM;
class TPreloadedPicManager;
class TSpriteCache;
struct TPictureMemBlock;
struct SDL_Window;

// Composition and fade kinds; the numbers are those of the game's fade effects.
enum TFadeEnum : int {
    eFadeNone = 0,
    eFadeFromBlack = 1,   // black box, alpha 1 - progress
    eFadeToBlack = 2,     // black box, alpha progress
    eFadeCrossBlend = 4,  // image 2 over image 1 with alpha progress
    eFadeShiftLeft = 5,   // shift horizontally
    eFadeShiftRight = 6,  // the same reversed
    eFadeShader = 8,      // script shader number shader_transition
    eFadeShiftUp = 9,     // shift vertically, reversed
    eFadeShiftDown = 10,  // shift vertically
    eFadeTunnel = 11,
    eFadeTunnel2 = 12,
};

// One pass of the scripts' render-pass chain.
struct renderpass {
    int source = 0;  // 0 the scene target, k pass buffer k
    int target = 0;  // 0 the window back buffer, k pass buffer k
    int shader = 0;  // 0 the textured shader, k entry k of shader_list
    float factor = 1.0f;
    int16_t srcBlend = eBlendSrcAlpha;
    int16_t dstBlend = eBlendInvSrcAlpha;
    int16_t clear = 1;  // 1: clear the output first
};

// A batch kept for replay as coloured lines (SaveBatch / DoBatch).
struct BatchData {
    TBuffer* buffer = nullptr;  // owned by the caller; created on first save
    int count = 0;              // vertices to draw
    int size = 0;               // bytes of vertex data / 32
};

// The textures of one video: frames arrive as packed colour bytes (DrawAVIFrame
// with data) or as Y, Cb, Cr planes (ConvertYUVToRGBA). Owned by the caller,
// released with ReleaseAVIFrameTexture.
struct TAVIFrameTexture {
    int width = 0, height = 0;
    float left = 0, top = 0, right = 0, bottom = 0;  // placement in render pixels
    float uMax = 1, vMax = 1;
    int maxSide = 0;
    TTexture* rgbaTexture = nullptr;
    TFramebuffer* yuvTarget = nullptr;
    // The Y, Cb and Cr planes on their way into yuvTarget. The sets take the
    // pictures in turn: writing a texture that a conversion still queued in
    // the renderer reads would wait until that conversion is done, so a new
    // picture goes into a set the renderer has finished with.
    static constexpr int kPlaneSets = 3;
    TTexture* planes[kPlaneSets][3] = {};
    int nextPlaneSet = 0;
};

// What the diagnostics (developer console) measure of the front end. Every
// entry may be null; the front end calls what is installed.
struct TGraphicsDiagnostics {
    void (*beginFixedRegion)(const wxString& name) = nullptr;
    void (*endFixedRegion)() = nullptr;
    void (*addFixedMemory)(int bytes, const wxString& name) = nullptr;
    void (*beginFrameStat)(int kind) = nullptr;
    void (*endFrameStat)(int kind) = nullptr;
    // The frame profiler's timed areas (kind 1: pictures); thread -1 is the
    // main thread, otherwise a preloader's number.
    void (*beginArea)(int kind, const std::string& name, int thread) = nullptr;
    void (*endArea)(int kind, int thread) = nullptr;
};
extern TGraphicsDiagnostics g_graphicsDiagnostics;

// Column-major orthographic projection (z scale 1).
TMatrix4 createOrtho2D(float left, float right, float bottom, float top);

// The letter- or pillar-boxed viewport of a render size inside a surface, or
// with the aspect unlocked the render size grown to the surface's aspect and
// the whole surface. Used by ResizeScene.
wxRect FitViewport(const wxSize& surface, wxSize& render, bool unlockAspect);
// The render-area placement of a fw x fh video frame scaled to rw x rh keeping
// its aspect ratio, centred (left, top, right, bottom).
FloatRect FitFrame(int fw, int fh, int rw, int rh);

class TGraphicsInterface {
public:
    static constexpr int kDrawBuffers = 50;
    static constexpr int kIndexBuffers = 10;
    static constexpr int kPassTargets = 8;
    static constexpr int kDrawBufferBytes = 200000;
    // A batch or run of outlines drawing at least this many vertices (indices
    // for quads) goes to the backend at once: it draws while the front end
    // prepares the rest.
    static constexpr int kSubmitBatchVertices = 1536;

    // Picture preloader threads at most, whatever the game asks for.
    static constexpr int kMaxPreloadThreads = 16;

    // The game settings GameNearestNeighborInterpolation and
    // GamePreloadPicThreads (at least one thread runs, at most one per core
    // and kMaxPreloadThreads), the window flags, the
    // texture-compression option and the windowed size. Installs itself as
    // the pictures' host and the shaders' picture operations.
    explicit TGraphicsInterface(bool nearestNeighbour = false, int preloadThreads = 1, bool fullScreen = false,
                                bool resizeable = false, bool textureCompression = false,
                                wxSize windowedSize = wxSize());
    ~TGraphicsInterface();
    TGraphicsInterface(const TGraphicsInterface&) = delete;
    TGraphicsInterface& operator=(const TGraphicsInterface&) = delete;

    // Start-up hands the backend over: it becomes g_subSys and is deleted
    // with this object. A backend set into g_subSys directly stays its owner's.
    void AdoptBackend(TGraphicsSubSystem* backend);
    // The application window (full-screen toggling, sizes); null: none.
    void SetWindow(SDL_Window* window) { m_window = window; }
    SDL_Window* GetWindow() const { return m_window; }

    // ---- set-up and resources
    // Backend resources; true at once when they exist already.
    bool Init();
    // Init(), then the clear colour black and ResizeScene.
    bool Init(const wxSize& surface, wxSize& render, wxRect& viewport);
    // Fits render into surface (render and viewport are outputs too), sizes
    // the current slot's targets and read-back memory, compiles the built-in
    // shaders and sets their projection.
    void ResizeScene(const wxSize& surface, wxSize& render, wxRect& viewport);

    // The next vertex buffer of the ring (1, 2, ..., 49, 0, ...).
    TBuffer* GetDrawBuffer();
    // Grows the quad (6 indices each) or strip-triangle index list to cover
    // the count, uploads when it grew, binds it.
    void BindIndizesBuffer(unsigned long quads);
    void BindTriStripIndizesBuffer(unsigned long triangles);
    void SetClearColor(unsigned int colour);
    bool CheckLastError(bool) { return false; }

    // ---- atlas textures (placement lives in texture.cpp)
    bool FindSprite(int width, int height, int bytesPerTexel, TSpriteHandle* sprite, bool keepEdges,
                    const unsigned char* pixels);
    TSpritePartHandle FindSpritePart(int width, int height, int bytesPerTexel, bool exactSize);
    void FreeSprite(TSpriteHandle* sprite);
    void FreeSpritePart(TSpritePartHandle& part);
    int GetSpriteMemSize(TSpriteHandle* sprite) const { return sprite ? sprite->GetMemorySize() : 0; }
    // A texture of the size (rounded up to multiples of 4 with compression);
    // false (and null) unless 3 or 4 bytes per texel.
    bool CreateTexture(int width, int height, int bytesPerTexel, TTextureRecord** out);
    void ReleaseTexture(TTextureRecord** texture);
    void PreallocateTextures(int count);
    long GetTextureCount() const { return static_cast<long>(textures.size()); }
    std::vector<TTextureHandle*>& GetTextures() { return textures; }
    void ClearTextures();
    void PrintTextures(std::vector<wxString>& lines);
    // Debug view of one atlas texture; false for an unknown or unused index.
    bool DrawTexture(int index, const wxPoint& pos, unsigned int colour, float alpha, wxString& info, float scale,
                     wxPoint mouse);

    // ---- memory lent to picture loading, managers
    TPictureMemBlock* GetMainMemBlock() { return mainMemBlock; }
    // The light-map block, replaced by one of exactly `bytes` when smaller.
    TPictureMemBlock* GetLightMapMemBlock(int bytes);
    void SwapLightMapBlocks();
    TPreloadedPicManager* GetPreloadedPicManager() { return preloadedPicManager.get(); }
    void GetPicsMemSettings(bool& rgbOrder, bool& bottomUp) const;

    // ---- sprite cache, forwarded
    TSpriteHandle* GetSpriteFromCache(const wxString& name);
    void AddToCache(const wxString& name, TSpriteHandle* sprite);
    TSpriteCache* GetSpriteCache() { return spriteCache.get(); }
    bool UpdateCache();
    bool RemoveFromCache(const wxString& name);
    void PrintCacheContents(std::vector<wxString>& lines);
    void SetCacheSize(int megabytes);
    int GetCacheSpriteCount();
    void ClearCache();

    // ---- sprites
    // A sprite in *out (also on failure: then it has no parts) from pixels of
    // 3 or 4 bytes per texel; without pixels only the space is reserved.
    bool CreateSprite(TSpriteHandle** out, const unsigned char* pixels, int width, int height, int bytesPerTexel,
                      int pitch, bool keepEdges);
    // A sprite drawn rescaled by `scale`, built at the next scene pass from
    // RGBA pixels.
    bool CreateScaledSprite(TSpriteHandle** out, const unsigned char* pixels, int width, int height, int bytesPerTexel,
                            int pitch, float scale);
    void CreateScaledSprites();
    // Drops a queued scaled sprite and frees the sprite's atlas space and the sprite.
    void DeleteSprite(TSpriteHandle* sprite);
    // The same; clears the pointer.
    bool DeleteSprite(TSpriteHandle** sprite);
    // Every part at offset + part position x scale, then through m. `width`
    // is the image width mirroring turns around.
    void Draw(TSpriteHandle* sprite, const TMatrix3& m, float offsetX, float offsetY, float width, float scale,
              float alpha, bool mirror, const unsigned int& colour, TShader* shader = nullptr, bool additive = false);
    // The part of the sprite inside `source` (sprite pixels) stretched onto
    // `dest`, then through m. Collected while batching.
    void Draw(TSpriteHandle* sprite, const TMatrix3& m, const wxRect& source, const FloatRect& dest, float alpha,
              bool mirror, const unsigned int& colour, TShader* shader = nullptr, bool additive = false);
    // The backend texture of the sprite's first part; null without parts.
    TTexture* GetTextureIndex(TSpriteHandle* sprite);
    void SetNNInterpolation(bool on) { nearestNeighbour = on; }
    void SetRepeatTextures(bool on) { repeatTextures = on; }
    void EnableMipmaps(int) {}

    // ---- primitives and batches
    void DrawBox(const wxRect& r, unsigned int colour, float alpha);
    void DrawBox(const TMatrix3& m, const wxRect& r, unsigned int colour, float alpha);
    void DrawBox(float x, float y, float w, float h, unsigned int colour, float alpha);
    // The colour word's alpha byte times alpha.
    void DrawBoxPremultiplied(float x, float y, float w, float h, unsigned int colour, float alpha);
    // Vertical gradient from top to bottom.
    void DrawBox(const wxRect& r, unsigned int top, unsigned int bottom, float topAlpha, float bottomAlpha);
    // Outline on pixel centres.
    void DrawFrame(const wxRect& r, unsigned int colour, float alpha);
    void DrawFrame(const TMatrix3& m, const wxRect& r, unsigned int colour, float alpha);
    void DrawLine(const wxPoint& a, const wxPoint& b, unsigned int colour, float alpha);
    void DrawLineStrip(const std::vector<wxPoint>& points, unsigned int colour, float alpha);
    void DrawTriangle(const wxPoint& a, const wxPoint& b, const wxPoint& c, unsigned int colour, float alpha);
    // Closed anti-aliased outline of width 5 through the polyline tessellator.
    void DrawPolygon(const std::vector<wxPoint>& points, unsigned int colour, float alpha);
    // Draws the outlines DrawPolygon collected. Every other draw and state
    // change of the front end calls it first; code drawing through the
    // backend directly calls it before it draws.
    void FlushPolygons();
    // Outlines whose triangles are kept for the next frame: those drawn in
    // the frame so far and the last one.
    size_t OutlinesKept() const;
    void SetLineStyle(bool stipple, unsigned int colour1, unsigned int colour2);
    // colorShader current with the scripts' 3 x 3 transform (matrix1) applied.
    void ActivateMatrix();
    // Sprite quads (rectangle Draw) or lines (DrawLine) are collected until
    // FinishBatch and drawn in one call; a batch holds one kind and one texture.
    void BeginBatch();
    void FinishBatch();
    void SaveBatch(BatchData& data);
    void DoBatch(BatchData& data);

    // ---- scene passes, composition and fades
    // Begins the frame if needed and binds the scene target (index 0) or pass
    // buffer `index`.
    void BeforeDrawScene(bool clear, int index);
    // Composes the scene into the viewport (through the render passes and the
    // fade of SetCommitMethod / FadeIn); with present the frame ends.
    void AfterDrawScene(bool present, bool compose);
    void FinishDraw() {}
    void Swap();
    void SetOffset(float x, float y);
    void SetDirectToScreen();
    void SetCommitMethod(TFadeEnum kind, float progress, int param);
    void FadeIn(TFadeEnum kind, float progress);
    int AddSlot();
    void FreeSlot();
    void SetCurrentSlot(int slot);
    TFramebuffer* GetFramebuffer();

    // ---- snapshots, video frames and window mode
    // RGB bytes of the viewport, rows bottom-up; null (logged) when there is
    // no read-back memory or the read fails. Read before Swap.
    unsigned char* GetSnapshot(int& width, int& height, bool forSavegame);
    bool GetSnapshot(TPictureIO& picture);
    bool GetSnapshotAsSprite(TSpriteHandle** sprite);
    void MakeSnapshotForSavegame(bool keep);
    TPictureMEM* GetSnapshotForSavegame();
    void ClearSnapshotForSavegame(bool force);
    void DeleteScreenshotMem();

    TAVIFrameTexture* CreateAVIFrameTexture(int width, int height, bool fit);
    void ReleaseAVIFrameTexture(TAVIFrameTexture* set);
    // planes: width x height luma bytes, then Cb and Cr of width x height / 4
    // each, read with the given range and matrix.
    void ConvertYUVToRGBA(TAVIFrameTexture* set, const char* planes, const TYUVColour& colour = TYUVColour());
    // x -1: the set's placement; w -2: to the set's corner, -1: the frame size.
    void DrawAVIFrame(TAVIFrameTexture* set, const char* data, float x, float y, float w, float h, wxColour colour);

    void ToggleWindowMode();
    bool IsFullscreenWindow() const;
    bool SetWindowSize(int w, int h);
    int GetWidth() const { return renderWidths[currentSlot]; }
    int GetHeight() const { return renderHeights[currentSlot]; }
    int GetSurfaceWidth() const { return surfaceSizes[currentSlot].width; }
    int GetSurfaceHeight() const { return surfaceSizes[currentSlot].height; }
    bool IsFullScreen() const { return fullScreen; }
    bool IsResizeable() const { return resizeable; }

    // ---- members (public: other subsystems read the shaders, the index
    // buffer, the projection and the slot sizes directly)
    std::unique_ptr<TSpriteCache> spriteCache;
    TPictureMemBlock* mainMemBlock = nullptr;
    TPictureMemBlock* lightMapMemBlock = nullptr;
    TPictureMemBlock* lightMapMemBlockOther = nullptr;
    TPictureMemBlock* screenshotMemBlock = nullptr;
    TPictureMemBlock* screenshotMemBlock2 = nullptr;
    std::unique_ptr<TPreloadedPicManager> preloadedPicManager;
    std::vector<TFramebuffer*> mipTargets;
    std::vector<TFramebuffer*> sceneTargets;
    std::vector<int> renderWidths, renderHeights;
    std::vector<wxRect> viewports;
    std::vector<wxSize> surfaceSizes;
    wxSize windowedSize;
    bool textureCompression = false;
    bool rgbPixelOrder = true;
    bool bottomUpRows = false;
    bool preallocatedTextures = false;
    bool nearestNeighbour = false;
    bool fullScreen = false, resizeable = false;
    bool initialised = false;
    TFadeEnum commitMethod = eFadeNone;
    int commitParam = 0;
    float commitProgress = 0;
    bool sceneComposed = false;
    wxPoint fadeCenter{-1, -1}, fadeCenter2{-1, -1};
    int fadeBlurWidth = -1;
    int maxTextureSize = 16348;
    std::unique_ptr<TPictureIO> savegameSnapshot;
    bool snapshotKept = false;
    std::vector<unsigned char> snapshotRow;
    float clearColor[3] = {0, 0, 0};
    bool frameBegun = false, passTargetActive = false, directToScreen = false;
    bool batching = false, batchOpen = false;
    int batchCount = 0, batchKind = 0;
    TBuffer* batchBuffer = nullptr;
    bool repeatTextures = false;
    std::vector<float> batchVertices;
    std::vector<uint32_t> quadIndices;
    std::vector<uint32_t> stripIndices;
    TBuffer* quadIndexBuffer = nullptr;
    TBuffer* stripIndexBuffer = nullptr;
    bool lineStipple = false;
    uint32_t lineColor1 = 0, lineColor2 = 0;
    TMatrix4 projection;
    int currentSlot = 0;
    std::vector<int> targetWidths, targetHeights;
    TFramebuffer* passTargets[kPassTargets] = {};
    TBuffer* drawBuffers[kDrawBuffers] = {};
    TBuffer* indexBuffers[kIndexBuffers] = {};
    int drawBufferIndex = 0;
    TShader* texturedShader = nullptr;
    TShader* spareShader1 = nullptr;
    TShader* spareShader2 = nullptr;
    TShader* colorShader = nullptr;
    TShader* color2Shader = nullptr;
    TShader* stippleShader = nullptr;
    TShader* particlesShader = nullptr;
    TShader* textShader = nullptr;
    TShader* outlineShader = nullptr;
    TShader* spareShader3 = nullptr;
    TShader* tunnelShader = nullptr;
    TShader* commitShiftShader = nullptr;
    TShader* yuvShader = nullptr;
    TBuffer* quadBuffer = nullptr;
    TBuffer* singleQuadIndexBuffer = nullptr;
    TFramebuffer* depthTarget = nullptr;

    std::vector<TTextureHandle*> textures;

private:
    class PictureHost;
    struct ScaledSprite;
    struct OutlineCache;

    int takeFreeSlot(int usedArea);
    bool placeInSharedTexture(int bytesPerTexel, bool keepEdges, int& pw, int& ph, bool& right, bool& bottom, int& slot,
                              int& tx, int& ty);
    void compileBuiltinShaders();
    void setProjectionOnShaders(bool particlesAndTunnel);
    bool uploadPart(const TSpritePartHandle& part, const unsigned char* pixels, int imageWidth, int imageHeight,
                    int bytesPerTexel);
    // One textured quad of four (x, y, u, v) vertices through the ring and
    // the single-quad index buffer with the shader's position and uv arrays.
    void drawQuad(TShader* shader, const float* vertices16, const char* uvName = "uv");
    // Four plain (x, y) vertices with colorShader.
    void drawPlainQuad(const float* vertices8);
    // A box of one colour (four floats, as the colour shader takes them).
    void drawFlatBox(float x, float y, float w, float h, const float* colour4);
    void setSpriteColour(TShader* shader, unsigned int colour, float alpha);
    // A shader with a script draw function hands the quad to it, blended
    // and coloured as a sprite; false when the quad is drawn here.
    bool drawByScript(TShader* s, const float* vertices16, eBlendMode dst, unsigned int colour, float alpha,
                      TTexture* texture, float texW, float texH);
    void flushBatch();
    // Sprites drawn with the textured shader, one after another, from one
    // texture with one blend and projection, are held and go to the backend
    // as one upload and one draw: when the next sprite differs in any of
    // these, and before anything else reaches the backend (g_heldDraws).
    struct SpriteRun {
        std::vector<float> vertices;     // per corner x, y, u, v and the premultiplied colour
        TTexture* texture = nullptr;     // an atlas page, or
        TFramebuffer* target = nullptr;  // the part's own render target
        eBlendMode dst = eBlendInvSrcAlpha;
        TMatrix4 projection;
    };
    // Whether sprites drawn with shader s can be held.
    bool canHold(const TShader* s) const;
    // Holds one quad (16 floats: x, y, u, v per corner) of that texture.
    void holdSprite(const float* vertices16, TTexture* texture, TFramebuffer* target, eBlendMode dst,
                    unsigned int colour, float alpha);
    void flushRun();
    static void flushHeldRun();
    // At the end of a frame: outlines not drawn in it are forgotten.
    void ageOutlines();
    void drawPass(TShader* shader, float x0, float y0, float x1, float y1, float tx1, float tyTop, float tyBottom);
    bool readScreen(TPictureMemBlock* block, int& width, int& height);
    TFramebuffer* mipReduce(const TSpritePartHandle& part, const TTextureRecord* record, double f, float& u1,
                            float& v1);

    std::unique_ptr<TGraphicsSubSystem> m_ownedBackend;
    std::unique_ptr<PictureHost> m_pictureHost;
    std::vector<float> m_pendingPolygons;  // (x, y, colour word) triangles of DrawPolygon
    std::unique_ptr<OutlineCache> m_outlines;
    std::vector<ScaledSprite> m_scaledSprites;
    std::vector<wxSize> m_mipTargetSizes;  // beside mipTargets
    TShader* m_batchShader = nullptr;
    eBlendMode m_batchBlend = eBlendInvSrcAlpha;
    SpriteRun m_run;
    TShader* m_runShader = nullptr;  // textured, with the colour per vertex
    TMatrix4 m_runShaderProjection;  // what its mvp_mat holds
    TShader* m_revAAShader = nullptr;
    TShader* m_scaleShader = nullptr;
    SDL_Window* m_window = nullptr;
};

// The one front end of the process.
extern TGraphicsInterface* graphics;

// Set by game loading from GameActivateMipmapping: strongly minified sprites
// are pre-reduced.
extern bool MipmappingActivated;
// The render size follows the window's aspect instead of being boxed.
extern bool g_unlockAspect;
// Upload scratch of sprite creation (only grows).
extern unsigned char* tex_buf;
extern long tex_buf_size;
// Shaders made by scripts (deleted with the front end), the render-pass
// chains, the number of pass buffers in use and the 1-based shader of the
// shader fade (-1 none).
extern std::vector<TShader*> shader_list;
extern std::vector<std::vector<renderpass>> shader_renderpasses;
extern int shader_buffers;
extern int shader_transition;
// The scripts' 3 x 3 transform of coloured drawing (nine floats, else none).
extern std::vector<float> matrix1;
// Installed by the scripting layer: draws a sprite quad for a shader whose
// luaDrawCallback is set (16 floats x, y, u, v; the texture's size, 1 x 1
// without one). Without it such shaders draw normally.
using ShaderDrawCallbackFn = void (*)(TShader* shader, const float* vertices, int textureWidth, int textureHeight,
                                      TTexture* texture);
extern ShaderDrawCallbackFn g_shaderDrawCallback;
