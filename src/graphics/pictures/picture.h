// A picture of the game as the engine sees it: a sprite value that loads its
// file (on the main thread or a preloader thread), becomes a GPU sprite
// shared through the sprite cache, draws itself and can be saved.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "base/wxthread.h"
#include "graphics/pictures/pictureMEM.h"

class TFile;
class TFramebuffer;
class TPictureFormat;
class TPicturePreloader;
class TShader;
class TSpriteHandle;
struct TMatrix3;

class TPictureIO : public TPictureMEM {
public:
    enum ePreloadingStatus : int32_t {
        eNotPreloading = 0,
        eQueued = 1,
        eLoading = 2,
        eLoaded = 3,
        eTaken = 4,
        eReleased = 5,
    };
    enum eLoadSetting { eLoadCached = 0, eLoadKeepPixels = 1, eLoadPixelsOnly = 2 };

    TPictureIO();
    TPictureIO(const TSprite& sprite, bool transparency);
    ~TPictureIO() override;
    TPictureIO& operator=(const TPictureIO& other);

    void Set(const TSprite& sprite) override;
    void Clear();

    bool LoadPicture(wxFileName name, int setting);
    bool RefreshSprite(bool keepPixels);
    void CreateSpriteTexture(const wxFileName& name);
    // Set before the sprite is made: the sprite keeps the picture's
    // transparent edges (it is not trimmed), so texture coordinates of the
    // whole picture stay valid.
    void SetKeepEdges(bool on) { m_texture = on; }
    bool GetKeepEdges() const { return m_texture; }
    bool EnsureSizeValid();
    bool LoadRect(TSprite& sprite);
    bool LoadHeader(TFile& file, TPictureFormat** format);
    bool ReadPictureFile();
    bool GetFormat(TFile& file, TPictureFormat** format, const wxString& extension) const;
    bool LoadSpriteFromCache();
    static void TestCacheFileTime(bool on);

    // Preloader side. A preloader thread reads the header and the pixels of
    // a picture whose status says it is loading; everything the main thread
    // reads meanwhile (path, size, flags) stays untouched until the main
    // thread takes the picture (TakePreloaded).
    wxSize PreparePreloaderLoad();
    bool FinishPreloaderRead(int threadIndex);
    // Main thread, once the picture is back from its preloader: the size
    // its header gave becomes the picture's.
    void TakePreloaded();
    void CleanupPreloader();
    void SetPreloader(TPicturePreloader* preloader) { m_preloader = preloader; }
    TPicturePreloader* GetPreloader() const { return m_preloader; }
    ePreloadingStatus GetPreloadingStatus() const;
    void SetPreloadingStatus(ePreloadingStatus status);
    // Set by the main thread, read by the preloaders choosing their next picture.
    int GetPreloadPriority() const { return m_priority.load(std::memory_order_relaxed); }
    void SetPreloadPriority(int priority) { m_priority.store(priority, std::memory_order_relaxed); }
    bool IsCancelled() const { return m_cancel.load(std::memory_order_acquire); }
    void SetCancel(bool on) { m_cancel.store(on, std::memory_order_release); }
    static void RetryFailedPicturesLoad();

    bool CreateSprite(bool keepPixels);
    bool CreateSprite(void* pixels, int width, int height, int bytesPerPixel);
    void CreateEmptySprite(int width, int height, int bytesPerPixel, bool);
    // A sprite showing the whole w x h framebuffer (backend targets do not
    // report their size); rowsTopDown when its first row is the top.
    bool CreateFromFramebuffer(TFramebuffer* framebuffer, int w, int h, bool rowsTopDown = false);
    void RemoveSprite();
    TSpriteHandle* GetSpriteHandle() const { return m_sprite; }
    int GetSpriteMemSize() const;
    void SetLinearFilter(bool linear);

    void Draw(const TMatrix3& matrix, float alpha, unsigned int colour, float scale, TShader* shader);
    void DrawWithSrcRect(const wxRect& source, float alpha, unsigned int colour);
    void DrawWithDestRect(const wxRect& dest, float alpha, unsigned int colour);

    bool IsTransparent(const wxPoint& p) const;
    bool SavePicture(const wxFileName& name, bool webp);
    bool WritePicture(TPictureFormat& format, const wxFileName& name);

    wxString GetSpriteName() const;
    bool HasLoadFailed() const { return m_loadFailed.load(std::memory_order_acquire); }
    void SetScaleFactor(float scale) { m_scale = scale; }
    float GetScaleFactor() const { return m_scale; }
    void SetAdditive(bool on) { m_additive = on; }
    bool HasTransparencyFlag() const { return m_transparency; }

    // Guards every picture's preloading status.
    static wxCriticalSection m_mutexStatus;

private:
    void resetPicture();
    // The header's format and size, without touching the picture's fields.
    bool readHeader(TFile& file, TPictureFormat** format, int& width, int& height) const;
    void rememberFailed();
    bool createSpriteFromPixels(bool keepPixels);

    TFile* m_file = nullptr;
    TPictureFormat* m_format = nullptr;
    TSpriteHandle* m_sprite = nullptr;
    // A failed picture is retried from the main thread while a preloader
    // may be looking at it.
    std::atomic<bool> m_loadFailed{false};
    // What a preloader read from the header, for TakePreloaded.
    bool m_preloadedHeader = false;
    int32_t m_preloadedWidth = 0, m_preloadedHeight = 0;
    bool m_transparency = false;
    std::atomic<int32_t> m_priority{-1};
    ePreloadingStatus m_status = eNotPreloading;
    TPicturePreloader* m_preloader = nullptr;
    bool m_texture = false;
    std::atomic<bool> m_cancel{false};
    bool m_additive = false;
    float m_scale = 1.0f;
};
