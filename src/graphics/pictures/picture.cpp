/*
 * Turns an image file into a shared GPU sprite and draws it. A direct load runs through
 * LoadPicture: the sprite cache is asked first, then the file is read into memory, uploaded by
 * createSpriteFromPixels and cached under GetSpriteName. With preloader threads,
 * PreparePreloaderLoad and FinishPreloaderRead do the reading, and TakePreloaded and CreateSprite
 * finish the picture on the main thread. Drawing goes through RefreshSprite, which loads on demand
 * or waits for the preloader. A failed load sets m_loadFailed, which blocks further attempts until
 * the picture is reset or RetryFailedPicturesLoad runs.
 */
#include "graphics/pictures/picture.h"

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "files/tfile.h"
#include "graphics/graphics.h"
#include "graphics/pictures/pictureFormat.h"
#include "graphics/pictures/pictureHost.h"
#include "graphics/pictures/pictureJPG.h"
#include "graphics/pictures/picturePNG.h"
#include "graphics/pictures/picturePreloader.h"
#include "graphics/pictures/pictureSVG.h"
#include "graphics/pictures/pictureWebP.h"
#include "graphics/pictures/spriteCache.h"
#include "graphics/texture.h"

wxCriticalSection TPictureIO::m_mutexStatus;

namespace {
wxCriticalSection& retrySection() {
    static wxCriticalSection section;
    return section;
}
// Raw pointers, guarded by retrySection; a picture has to leave the list before it dies, which the
// destructor sees to.
std::vector<TPictureIO*>& failedPictures() {
    static std::vector<TPictureIO*> list;
    return list;
}
std::atomic<bool> s_cacheFileTime{false};

// Null both without a manager and with one that has no threads, so callers need a single test for
// whether preloading is possible.
TPreloadedPicManager* preloader() {
    TPreloadedPicManager* m = GetPictureHost().GetPreloadManager();
    return m && m->HasThreads() ? m : nullptr;
}

bool endsWithSvg(const wxString& path) {
    const std::string p = path.ToStdString();
    if (p.size() < 4)
        return false;
    std::string tail = p.substr(p.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".svg";
}
}  // namespace

TPictureIO::TPictureIO() = default;

TPictureIO::TPictureIO(const TSprite& sprite, bool transparency) : m_transparency(transparency) { Set(sprite); }

// The picture leaves the retry list first, so RetryFailedPicturesLoad cannot reach a
// half-destroyed object. Clear then stops preloading before CleanupPreloader deletes the file and
// format that a preloader thread may be using.
TPictureIO::~TPictureIO() {
    {
        wxCriticalSectionLocker lock(retrySection());
        auto& list = failedPictures();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    Clear();
    CleanupPreloader();
}

// RemoveSprite comes first because it stops the preloader, which could otherwise still be writing
// into the memory freed at the end. The keep-edges flag is reset as well, so SetKeepEdges must be
// called after Set, not before.
void TPictureIO::resetPicture() {
    RemoveSprite();
    m_loadFailed = false;
    m_texture = false;
    SetImageSize(0, 0);
    ClearMemData();
}

void TPictureIO::Clear() { resetPicture(); }

// Setting an equal sprite keeps the loaded GPU sprite and the failure flag; any other value
// discards both before the new one is taken over.
void TPictureIO::Set(const TSprite& sprite) {
    if (static_cast<const TSprite&>(*this) == sprite)
        return;
    resetPicture();
    TSprite::Set(sprite);
}

// Only the sprite value is taken over. Scale, transparency and additive flags stay those of this
// picture, and the GPU sprite is loaded anew when needed.
TPictureIO& TPictureIO::operator=(const TPictureIO& other) {
    if (this != &other)
        Set(other);
    return *this;
}

// Without preloader threads the stored status is ignored, so a value left from earlier cannot make
// RefreshSprite wait.
TPictureIO::ePreloadingStatus TPictureIO::GetPreloadingStatus() const {
    if (!preloader())
        return eNotPreloading;
    wxCriticalSectionLocker lock(m_mutexStatus);
    return m_status;
}

void TPictureIO::SetPreloadingStatus(ePreloadingStatus status) {
    wxCriticalSectionLocker lock(m_mutexStatus);
    m_status = status;
}

void TPictureIO::TestCacheFileTime(bool on) { s_cacheFileTime = on; }

// The cache key has to hold whatever changes the resulting sprite, or two different sprites would
// share one entry. For example, a.png with trimmed edges, scale 1 and transparency gives
// a.png_0_1.00_1. With file times switched on, an unscaled picture changed on disk gets a new key.
wxString TPictureIO::GetSpriteName() const {
    const wxString path = GetPath().GetFullPath();
    if (s_cacheFileTime && m_scale == 1.0f)
        return wxString::Format(L"%s_%d_%d_%.2f_%d", path, int(m_texture), int(TFile::GetFileTime(GetPath())),
                                double(m_scale), int(m_transparency));
    return wxString::Format(L"%s_%d_%.2f_%d", path, int(m_texture), double(m_scale), int(m_transparency));
}

// The file's first bytes win over its extension, so a PNG named .jpg still gets the PNG reader.
// Without a known signature, the first three letters of the extension decide, in any case: webp
// becomes WEB. The caller owns the returned format.
bool TPictureIO::GetFormat(TFile& file, TPictureFormat** format, const wxString& extension) const {
    *format = nullptr;
    if (file.GetFileLength() >= 5 && file.Seek(0)) {
        unsigned char magic[4] = {};
        if (file.ReadMem(magic, 4) == 4) {
            if (std::memcmp(magic, "RIFF", 4) == 0) {
                *format = new TPictureWebP;
                return true;
            }
            if (std::memcmp(magic + 1, "PNG", 3) == 0) {
                *format = new TPicturePNG;
                return true;
            }
        }
    }
    std::string ext = extension.ToStdString().substr(0, 3);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (ext == "PNG")
        *format = new TPicturePNG;
    else if (ext == "WEB")
        *format = new TPictureWebP;
    else if (ext == "JPG")
        *format = new TPictureJPG;
    else if (ext == "GIF")
        *format = new TPictureGIF;
    else if (ext == "PCX")
        *format = new TPicturePCX;
    else if (ext == "SVG") {
        // The scale is handed over before anything is read, because an SVG is drawn at its final
        // size instead of being resized afterwards.
        auto* svg = new TPictureSVG;
        svg->SetScale(m_scale);
        *format = svg;
    }
    return *format != nullptr;
}

// Writes no member, which lets a preloader thread call it while the main thread reads the
// picture's size. On failure format may still be set, when the header itself was bad, so callers
// have to delete it either way.
bool TPictureIO::readHeader(TFile& file, TPictureFormat** format, int& w, int& h) const {
    *format = nullptr;
    w = h = 0;
    if (!TComposedFileManager::Open(file, GetPath()))
        return false;
    if (!GetFormat(file, format, GetPath().GetExt()))
        return false;
    if (!(*format)->ReadHeader(file, &w, &h))
        return false;
    // An SVG reports its unscaled size, so it is scaled here, rounding down: 101 at 1.5 gives 151.
    if ((*format)->GetFormat() == TPictureFormat::kSVG && m_scale != 1.0f) {
        w = int(w * m_scale);
        h = int(h * m_scale);
    }
    return true;
}

bool TPictureIO::LoadHeader(TFile& file, TPictureFormat** format) {
    int w = 0, h = 0;
    if (!readHeader(file, format, w, h))
        return false;
    SetAlpha(true);
    SetImageSize(w, h);
    return true;
}

// The header must come first, since it sets the image size before InitMemory prepares the pixel
// memory. After a failed ReadData, CleanUp runs twice, so formats have to tolerate a repeated
// call.
bool TPictureIO::ReadPictureFile() {
    BRN_LOG(wxLOG_Max, L"loading image '%s'", GetPath().GetFullPath());
    TFile file;
    TPictureFormat* format = nullptr;
    bool ok = LoadHeader(file, &format);
    if (!ok) {
        BRN_LOG(wxLOG_Warning, L"Error reading header from image %s", GetPath().GetFullName());
    } else if (!InitMemory(true)) {
        ok = false;
    } else if (!format->ReadData(file, *this)) {
        format->CleanUp();
        BRN_LOG(wxLOG_Warning, L"Error reading data from image %s", GetPath().GetFullName());
        ok = false;
    }
    if (format) {
        format->CleanUp();
        delete format;
    }
    file.Close();
    return ok;
}

void TPictureIO::rememberFailed() {
    wxCriticalSectionLocker lock(retrySection());
    auto& list = failedPictures();
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
}

// eLoadCached may take a ready sprite and frees the pixels after upload, eLoadKeepPixels makes a
// sprite and keeps them, and eLoadPixelsOnly stops once they are read. The name is passed by
// value, so handing in the picture's own path is fine although SetPath replaces it.
bool TPictureIO::LoadPicture(wxFileName name, int setting) {
    TTimer timer;
    SetPath(TCharHolder(name.GetFullPath()));
    if (m_loadFailed || GetPath().GetFullPath().IsEmpty())
        return false;
    if (setting == eLoadCached && LoadSpriteFromCache())
        return true;
    // The shared main block only serves pixels that are freed right after upload;
    // kept pixels get memory of their own, so the next load cannot overwrite them.
    TPictureMemBlock* mainBlock = GetPictureHost().GetMainMemBlock();
    if (!m_block && setting == eLoadCached)
        SetMemoryBlock(mainBlock);
    bool result;
    if (!ReadPictureFile()) {
        // A failed load must let go of the shared block, or this picture would go on pointing at
        // memory that the next load fills.
        ClearMemData();
        if (m_block == mainBlock)
            SetMemoryBlock(nullptr);
        result = false;
    } else if (setting >= eLoadPixelsOnly) {
        result = true;
    } else {
        const long readTime = timer.GetTime();
        timer.SetTime();
        result = CreateSprite(setting == eLoadKeepPixels);
        BRN_LOG(wxLOG_Max, L"%dms for %s %dms to read", int(timer.GetTime()), GetPath().GetFullPath(), int(readTime));
    }
    m_loadFailed = !result;
    rememberFailed();
    return result;
}

// Takes its own reference on the cached sprite before giving up the old one, which is deleted when
// nobody else holds it. The picture's size becomes the sprite's, as no header has been read on
// this path.
bool TPictureIO::LoadSpriteFromCache() {
    TSpriteHandle* sprite = GetPictureHost().GetSpriteCache().GetSprite(GetSpriteName());
    if (!sprite)
        return false;
    sprite->AddRef();
    if (m_sprite && m_sprite != sprite) {
        m_sprite->Release();
        if (m_sprite->GetRefCount() <= 0)
            GetPictureHost().DeleteSprite(m_sprite);
    }
    m_sprite = sprite;
    m_loadFailed = false;
    dropPixels();
    SetImageSize(sprite->width, sprite->height);
    return true;
}

bool TPictureIO::createSpriteFromPixels(bool keepPixels) {
    if (!m_data)
        return false;
    // Another picture with the same key may have made the sprite since these pixels were read;
    // sharing it saves the upload. Callers that keep pixels skip this and get a sprite made from
    // exactly their own.
    if (!keepPixels && LoadSpriteFromCache())
        return true;
    TSpriteHandle* sprite = nullptr;
    TPictureHost& host = GetPictureHost();
    // An SVG already has its scaled size in the pixels, so it takes the plain path even with a
    // scale; scaling it again would apply the factor twice. A PNG at scale 0.5 is resized by the
    // host.
    const bool ok =
        (m_scale != 1.0f && !endsWithSvg(GetPath().GetFullPath()))
            ? host.CreateScaledSprite(&sprite, m_data, m_bmpWidth, m_bmpHeight, m_bytesPerPixel, m_stride, m_scale)
            : host.CreateSprite(&sprite, m_data, m_bmpWidth, m_bmpHeight, m_bytesPerPixel, m_stride, m_texture);
    if (!ok || !sprite)
        return false;
    if (m_sprite) {
        m_sprite->Release();
        if (m_sprite->GetRefCount() <= 0)
            host.DeleteSprite(m_sprite);
    }
    m_sprite = sprite;
    if (m_transparency) {
        unsigned char* bits = nullptr;
        int bytesPerLine = 0;
        if (CreateTransparencyBitmap(&bits, bytesPerLine)) {
            delete[] sprite->transparencyBitmap;
            sprite->transparencyBitmap = bits;
            sprite->bitmapStride = bytesPerLine;
        }
    }
    // Cached last, so pictures that find the sprite also get its transparency bitmap.
    host.GetSpriteCache().AddToCache(GetSpriteName(), sprite);
    return true;
}

// Last step of direct and preloaded loads alike. Pixels and memory block are let go even when the
// upload failed, and before the manager is told that the picture is released.
bool TPictureIO::CreateSprite(bool keepPixels) {
    const bool result = createSpriteFromPixels(keepPixels);
    if (!keepPixels) {
        dropPixels();
        ClearMemData();
        SetMemoryBlock(nullptr);
    }
    if (TPreloadedPicManager* m = preloader()) {
        if (GetPreloadingStatus() != eNotPreloading)
            m->ReleasePicture(this);
    }
    return result;
}

// Bypasses the cache lookup, so the given pixels are really uploaded, though the new sprite is
// then cached under the picture's name.
bool TPictureIO::CreateSprite(void* pixels, int width, int height, int bytesPerPixel) {
    TPictureMemBlock* block = m_block;
    ClearMemData();
    // The caller keeps the pixels: lend them through a block so they are never freed here.
    TPictureMemBlock borrowed;
    SetMemoryBlock(&borrowed);
    SetMemoryData(static_cast<unsigned char*>(pixels), width, height, bytesPerPixel == 4, true, false);
    createSpriteFromPixels(true);
    // Cleared before ClearMemData so the caller's pixels are not freed. The former block must come
    // back as well, because the borrowed one ends with this function.
    m_data = nullptr;
    ClearMemData();
    SetMemoryBlock(block);
    return true;
}

// The old sprite goes only once the new one exists, so a failed creation leaves the picture as it
// was. The sprite is not put in the cache, so no other picture can come to share it by name.
void TPictureIO::CreateEmptySprite(int width, int height, int bytesPerPixel, bool) {
    TSpriteHandle* sprite = nullptr;
    if (!GetPictureHost().CreateSprite(&sprite, nullptr, width, height, bytesPerPixel, width * bytesPerPixel, true))
        return;
    RemoveSprite();
    m_sprite = sprite;
    SetImageSize(width, height);
    if (m_transparency && m_data && m_bytesPerPixel == 4) {
        unsigned char* bits = nullptr;
        int bpl = 0;
        if (CreateTransparencyBitmap(&bits, bpl)) {
            sprite->transparencyBitmap = bits;
            sprite->bitmapStride = bpl;
        }
    }
}

// Builds the sprite by hand from one part that maps the full w x h area one to one. It stays out
// of the cache, since its content belongs to the framebuffer and not to a file.
bool TPictureIO::CreateFromFramebuffer(TFramebuffer* framebuffer, int w, int h, bool rowsTopDown) {
    RemoveSprite();
    auto* sprite = new TSpriteHandle;
    TSpritePartHandle part;
    part.srcRight = part.texRight = w;
    part.srcBottom = part.texBottom = h;
    part.framebuffer = framebuffer;
    part.rowsTopDown = rowsTopDown;
    sprite->AddSpritePart(part);
    sprite->width = w;
    sprite->height = h;
    m_sprite = sprite;
    m_bmpWidth = w;
    m_bmpHeight = h;
    SetImageSize(w, h);
    m_bytesPerPixel = 4;
    return true;
}

// Stops the preloader before touching the sprite, and resets the status last so that a later
// RefreshSprite loads directly instead of waiting. The sprite itself is deleted only when this was
// its last reference.
void TPictureIO::RemoveSprite() {
    if (TPreloadedPicManager* m = GetPictureHost().GetPreloadManager())
        m->StopPreloading(this);
    if (m_sprite) {
        m_sprite->Release();
        if (m_sprite->GetRefCount() <= 0)
            GetPictureHost().DeleteSprite(m_sprite);
        m_sprite = nullptr;
    }
    SetPreloadingStatus(eNotPreloading);
}

int TPictureIO::GetSpriteMemSize() const { return m_sprite ? m_sprite->GetMemorySize() : 0; }

void TPictureIO::SetLinearFilter(bool linear) {
    if (m_sprite)
        GetPictureHost().SetLinearFilter(m_sprite, linear);
}

bool TPictureIO::RefreshSprite(bool keepPixels) {
    if (m_sprite)
        return true;
    TPreloadedPicManager* m = preloader();
    const bool empty = GetPath().GetFullPath().IsEmpty();
    // The order matters: the manager is asked to give the picture back only when it exists and the
    // picture is in its hands. If TryDequeue succeeds, no thread has it any more and it can be
    // loaded here.
    const bool notPreloading = !m || GetPreloadingStatus() == eNotPreloading || empty || m->TryDequeue(this);
    const std::string path = GetPath().GetFullPath().mb_str();
    if (notPreloading) {
        if (m_loadFailed || empty)
            return false;
        // Must precede the load: with any other status CreateSprite would report the picture to
        // the manager as released.
        SetPreloadingStatus(eNotPreloading);
        if (g_graphicsDiagnostics.beginArea)
            g_graphicsDiagnostics.beginArea(1, path, -1);
        LoadPicture(GetPath(), keepPixels ? eLoadKeepPixels : eLoadCached);
        if (g_graphicsDiagnostics.endArea)
            g_graphicsDiagnostics.endArea(1, -1);
    } else {
        m->SetHighestPriority(this);
        if (g_graphicsDiagnostics.beginArea)
            g_graphicsDiagnostics.beginArea(1, "wait for thread:" + path, -1);
        // Finished pictures are turned into sprites by this very thread, so merely sleeping here
        // could wait forever. Others that are done get their sprites along the way. The manager is
        // looked up on each round, which ends the loop if its threads go away.
        while (preloader() && GetPreloadingStatus() != eReleased) {
            for (TPictureIO* done : m->GetPreloadedPictures())
                done->CreateSprite(false);
            // Checked again so that no 5 ms are lost when this picture was among those just
            // finished.
            if (GetPreloadingStatus() != eReleased)
                wxMilliSleep(5);
        }
        if (g_graphicsDiagnostics.endArea)
            g_graphicsDiagnostics.endArea(1, -1);
    }
    return m_sprite != nullptr;
}

// The flag has to be set before loading, as it is part of the cache key and is passed on when the
// sprite is created.
void TPictureIO::CreateSpriteTexture(const wxFileName& name) {
    m_texture = true;
    LoadPicture(wxFileName(name.GetFullPath()), eLoadCached);
}

// Reads only the header, so a layout can learn the size without decoding pixels. A width still 0
// afterwards marks the picture as failed, which keeps later calls from opening the file again.
bool TPictureIO::EnsureSizeValid() {
    if (GetWidth() != 0 || GetPath().GetFullPath().IsEmpty() || m_loadFailed)
        return true;
    TTimer timer;
    TFile file;
    TPictureFormat* format = nullptr;
    LoadHeader(file, &format);
    if (format) {
        format->CleanUp();
        delete format;
    }
    if (GetWidth() == 0)
        m_loadFailed = true;
    BRN_LOG(wxLOG_Max, L"size valid '%s', %dms", GetPath().GetFullPath(), int(timer.GetTime()));
    return true;
}

// Uses this picture as a reader for another sprite, so its own path and size are overwritten on
// the way.
bool TPictureIO::LoadRect(TSprite& sprite) {
    SetPath(sprite.GetPathHolder());
    TFile file;
    TPictureFormat* format = nullptr;
    const bool ok = LoadHeader(file, &format);
    if (ok)
        sprite.SetImageSize(GetWidth(), GetHeight());
    file.Close();
    if (format) {
        format->CleanUp();
        delete format;
    }
    return ok;
}

// Runs on a preloader thread and therefore keeps the size in the preloaded fields rather than in
// the picture. File and format stay open for FinishPreloaderRead. A repeated call returns the size
// already found, and (-1, -1) means there is nothing to load.
wxSize TPictureIO::PreparePreloaderLoad() {
    if (m_loadFailed || GetPath().GetFullPath().IsEmpty())
        return wxSize(-1, -1);
    if (m_file)
        return wxSize(m_preloadedWidth, m_preloadedHeight);
    m_file = new TFile;
    BRN_LOG(wxLOG_Max, L"loading image '%s'", GetPath().GetFullPath());
    int w = 0, h = 0;
    m_preloadedHeader = readHeader(*m_file, &m_format, w, h);
    if (m_preloadedHeader) {
        m_preloadedWidth = w;
        m_preloadedHeight = h;
        return wxSize(w, h);
    }
    CleanupPreloader();
    m_loadFailed = true;
    rememberFailed();
    return wxSize(-1, -1);
}

// The header's size is passed explicitly because the picture's own is not set until TakePreloaded.
// File and format are closed whether or not the read worked.
bool TPictureIO::FinishPreloaderRead(int) {
    bool ok = false;
    if (m_format && m_file && InitMemory(true, m_preloadedWidth, m_preloadedHeight)) {
        ok = m_format->ReadData(*m_file, *this);
        if (!ok) {
            m_format->CleanUp();
            BRN_LOG(wxLOG_Warning, L"Error reading data from image %s", GetPath().GetFullName());
        }
    }
    CleanupPreloader();
    return ok;
}

// Works once per header read; further calls leave the size alone.
void TPictureIO::TakePreloaded() {
    if (!m_preloadedHeader)
        return;
    m_preloadedHeader = false;
    SetAlpha(true);
    SetImageSize(m_preloadedWidth, m_preloadedHeight);
}

// Can be called repeatedly, as both pointers are null afterwards.
void TPictureIO::CleanupPreloader() {
    if (m_format) {
        m_format->CleanUp();
        delete m_format;
        m_format = nullptr;
    }
    delete m_file;
    m_file = nullptr;
}

// Loads nothing itself: it only lifts the failure flag, and the next RefreshSprite tries again.
// The status lock is taken inside the retry lock, so code needing both must keep that order.
void TPictureIO::RetryFailedPicturesLoad() {
    wxCriticalSectionLocker lock(retrySection());
    const bool threads = preloader() != nullptr;
    for (TPictureIO* p : failedPictures()) {
        p->m_loadFailed = false;
        // A released picture without a sprite would send RefreshSprite into its waiting branch,
        // which ends at once with nothing loaded; resetting the status makes it load directly.
        if (threads && p->GetPreloadingStatus() == eReleased) {
            p->SetPreloadingStatus(eNotPreloading);
            p->SetMemoryBlock(nullptr);
        }
    }
    failedPictures().clear();
}

void TPictureIO::Draw(const TMatrix3& matrix, float alpha, unsigned int colour, float scale, TShader* shader) {
    if (!RefreshSprite(false))
        return;
    GetPictureHost().DrawSprite(m_sprite, matrix, float(GetPosition().x), float(GetPosition().y), GetWidth(), scale,
                                alpha, IsMirrored(), colour, shader, m_additive);
}

// The target has the size of the source part, so this draws without stretching.
void TPictureIO::DrawWithSrcRect(const wxRect& source, float alpha, unsigned int colour) {
    if (!RefreshSprite(false))
        return;
    GetPictureHost().DrawSpriteRect(m_sprite, source,
                                    wxRect(GetPosition().x, GetPosition().y, source.width, source.height), alpha,
                                    IsMirrored(), colour);
}

void TPictureIO::DrawWithDestRect(const wxRect& dest, float alpha, unsigned int colour) {
    if (!RefreshSprite(false))
        return;
    GetPictureHost().DrawSpriteRect(m_sprite, wxRect(0, 0, int(GetWidth() * m_scale), int(GetHeight() * m_scale)),
                                    wxRect(dest.x, dest.y, int(dest.width * m_scale), int(dest.height * m_scale)),
                                    alpha, IsMirrored(), colour);
}

// The bitmap holds one bit for each 4x4 block of pixels, set where the block is transparent.
// Without a sprite or bitmap every point counts as opaque.
bool TPictureIO::IsTransparent(const wxPoint& p) const {
    if (!m_sprite || !m_sprite->transparencyBitmap)
        return false;
    // A mirrored picture is tested at the opposite column: in a width of 100, x 0 reads column 99.
    const int x = IsMirrored() ? m_sprite->width - 1 - p.x : p.x;
    // Points outside the picture hit nothing transparent.
    if (x < 0 || p.y < 0 || x >= m_sprite->width || p.y >= m_sprite->height)
        return false;
    // For the point (37, 10) the block is column 9, row 2, which is bit 1 of byte 1 in the third
    // line.
    const int k = x / 4;
    const unsigned char* line = m_sprite->transparencyBitmap + int64_t(p.y / 4) * m_sprite->bitmapStride;
    if (k / 8 >= m_sprite->bitmapStride)
        return false;
    return (line[k / 8] >> (k % 8)) & 1;
}

// Writes the pixels held in memory, so the picture has to be loaded with eLoadKeepPixels or
// eLoadPixelsOnly first; a cached load has already let them go.
bool TPictureIO::WritePicture(TPictureFormat& format, const wxFileName& name) {
    return format.Write(name, *this, m_bmpWidth, m_bmpHeight, m_bytesPerPixel, HasAlpha());
}

bool TPictureIO::SavePicture(const wxFileName& name, bool webp) {
    TPictureFormat* format = webp ? static_cast<TPictureFormat*>(new TPictureWebP) : new TPicturePNG;
    const bool ok = WritePicture(*format, name);
    format->CleanUp();
    delete format;
    return ok;
}
