/*
 * Copies the picture that a game names as its icon, pixel by pixel, into a 32-bit RGBA surface and
 * hands that to SDL. Colours are turned back to straight alpha on the way where needed. Every
 * failure returns before the window is touched, so its present icon stays.
 */
#include "player/main/windowIcon.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstddef>

#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/game.h"
#include "graphics/pictures/picture.h"

bool SetGameWindowIcon(SDL_Window* window, const TBrnObjRef& game) {
    const wxFileName path = game.GetPath(TTGame::GameIconFile);
    // A null window is refused silently; a game without an icon is an ordinary case and is logged
    // only as information.
    if (!window || path.GetFullPath().empty()) {
        if (window)
            BRN_LOG(wxLOG_Info, L"The game names no icon (GameIconFile): the window has the desktop's default.");
        return false;
    }
    TPictureIO picture;
    if (!picture.LoadPicture(path, TPictureIO::eLoadPixelsOnly) || !picture.GetMemoryData()) {
        BRN_LOG(wxLOG_Warning, L"The game's icon '%s' could not be loaded", path.GetFullPath());
        return false;
    }
    const int w = picture.GetBmpWidth(), h = picture.GetBmpHeight();
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!icon) {
        BRN_LOG(wxLOG_Warning, L"The game's icon '%s' (%dx%d) has no room: %s", path.GetFullPath(), w, h,
                SDL_GetError());
        return false;
    }
    // The window system wants straight alpha; the decoders give premultiplied colours.
    const bool premultiplied = picture.GetBytesPerPixel() == 4 && picture.IsPremultiplied();
    for (int y = 0; y < h; ++y) {
        unsigned char* in = picture.GetLine(y);
        // Rows are found through the pitch, because SDL may pad a row beyond w * 4 bytes.
        auto* out = static_cast<unsigned char*>(icon->pixels) + static_cast<ptrdiff_t>(y) * icon->pitch;
        for (int x = 0; x < w; ++x, out += 4) {
            unsigned char r = 0, g = 0, b = 0, a = 255;
            in = picture.GetPixel(in, r, g, b, a);
            // Alpha 0 would divide by zero and 255 changes nothing, so both are skipped. Half of a
            // is added to round: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap of 255
            // catches a colour greater than its alpha.
            if (premultiplied && a > 0 && a < 255) {
                r = static_cast<unsigned char>(std::min(255, (r * 255 + a / 2) / a));
                g = static_cast<unsigned char>(std::min(255, (g * 255 + a / 2) / a));
                b = static_cast<unsigned char>(std::min(255, (b * 255 + a / 2) / a));
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = a;
        }
    }
    SDL_SetWindowIcon(window, icon);
    // SDL keeps its own copy of the icon, so the surface can go at once.
    SDL_FreeSurface(icon);
    BRN_LOG(wxLOG_Info, L"Window icon: %s (%dx%d)", path.GetFullPath(), w, h);
    return true;
}
