/*
 * Draws pictures loaded from files, scaled by the skin's DPI factor. A path becomes a TSprite,
 * which is handed to a TPictureIO; at draw time the picture is refreshed and its handle goes to
 * the shared GUI painter, and a picture that fails to refresh is not drawn. Bitmap wraps this in a
 * clickable widget with an enabled and a disabled picture, ImageList draws by index at a given
 * point, and Viewport leaves its content to a callback.
 */
#include "gui/pictures.h"

#include "base/wxlog.h"
#include "data/sprite.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/pictures/picture.h"
#include "gui/guidraw.h"

TShader* grayscale = nullptr;

namespace {

// The attempt is recorded only once the graphics system exists, so a call made too early returns
// null and a later one still creates the shader. After that first attempt the result stands, null
// included.
TShader* greyShader() {
    static bool tried = false;
    if (!tried && g_subSys) {
        tried = true;
        grayscale = g_subSys->CreateShader();
        if (grayscale)
            grayscale->Compile("textured_grayscale.bin");
    }
    return grayscale;
}

}  // namespace

// ------------------------------------------------------------------ ImageList

ImageList::~ImageList() {
    for (TPictureIO* p : pictures)
        delete p;
}

void ImageList::Add(const std::string& path) {
    auto* p = new TPictureIO;
    p->Set(TSprite(wxFileName(wxString(path))));
    pictures.push_back(p);
}

void ImageList::DrawAt(int index, int x, int y) {
    if (index < 0 || size_t(index) >= pictures.size())
        return;
    TPictureIO* p = pictures[size_t(index)];
    const float dpi = SkinManager::Dpi();
    // Set again on each draw and before the refresh, so a changed DPI factor takes effect at the
    // next draw.
    p->SetScaleFactor(dpi);
    if (!p->RefreshSprite(false))
        return;
    // The scaled size is cut to whole pixels: 33 pixels at a factor of 1.5 give 49, not 49.5.
    const int w = int(float(p->GetWidth()) * dpi), h = int(float(p->GetHeight()) * dpi);
    guiPainter().Sprite(p->GetSpriteHandle(), wxRect(0, 0, w, h), FloatRect{float(x), float(y), float(w), float(h)},
                        1.0f, 0xFFFFFF, nullptr);
}

// ------------------------------------------------------------------ Bitmap

Bitmap::Bitmap(const std::string& path, const std::string& disabledPath) : Component("bitmap") {
    ReplaceBitmap(path, disabledPath);
}

Bitmap::Bitmap() : Component("bitmap") {}

Bitmap::Bitmap(const Image&) : Component("bitmap") {}

Bitmap::~Bitmap() { release(); }

// Nulls the pointers after deleting, because ReplaceBitmap runs this before each load and the
// destructor runs it once more; deleting null does nothing.
void Bitmap::release() {
    delete sprite;
    delete disabledSprite;
    delete picture;
    delete disabledPicture;
    sprite = disabledSprite = nullptr;
    picture = disabledPicture = nullptr;
}

void Bitmap::ReplaceBitmap(const std::string& path, const std::string& disabledPath) {
    release();
    const float dpi = SkinManager::Dpi();
    disabledSprite = new TSprite(wxFileName(wxString(disabledPath)));
    disabledPicture = new TPictureIO;
    disabledPicture->SetScaleFactor(dpi);
    disabledPicture->Set(*disabledSprite);
    sprite = new TSprite(wxFileName(wxString(path)));
    picture = new TPictureIO;
    picture->Set(*sprite);
    picture->SetScaleFactor(dpi);
    if (!picture->RefreshSprite(false))
        BRN_LOG(wxLOG_Error, L"couldn't load %s", path.c_str());
    // The size of an SVG is taken as reported, while other formats are multiplied by the DPI
    // factor: a 32 pixel wide PNG at 1.5 gives a width of 48.
    if (path.find(".svg") != std::string::npos) {
        imageRect.width = float(picture->GetWidth());
        imageRect.height = float(picture->GetHeight());
    } else {
        imageRect.width = float(picture->GetWidth()) * dpi;
        imageRect.height = float(picture->GetHeight()) * dpi;
    }
    RefreshSize();
}

void Bitmap::RefreshSize() {
    // Equal minimum and maximum pin the widget to the picture plus its padding. Entries 0 and 2
    // are the left and right padding, 1 and 3 the top and bottom.
    minSize = maxSize = guisize(imageRect.width + padding[0] + padding[2], imageRect.height + padding[1] + padding[3]);
}

void Bitmap::Render() {
    TooltipTick();
    const bool on = IsEnabled();
    DoFill(rect(roffsetx, roffsety, position.width, position.height), on, HasMouseFocus(), selected, HasFocus());
    if (!picture)
        return;
    FloatRect dest{roffsetx + padding[0], roffsety + padding[1], imageRect.width, imageRect.height};
    const std::string path = sprite ? sprite->GetPath().GetFullPath().ToStdString() : std::string();
    if (path.size() >= 2 && path[path.size() - 2] == 'v') {
        // Centred in the style's box; without a style size, in the widget's own
        // box (centring on the corner would draw outside the widget).
        const int cssW = props.width != -1 ? props.width / 2 : int(position.width) / 2;
        const int cssH = props.height != -1 ? props.height / 2 : int(position.height) / 2;
        // Replaces the padded position set above: a 40 pixel image in a 100 pixel box starts 50 -
        // 20 = 30 pixels from the left edge, whatever the padding.
        dest.x = roffsetx + float(cssW) - imageRect.width * 0.5f;
        dest.y = roffsety + float(cssH) - imageRect.height * 0.5f;
    }
    const wxRect src(0, 0, int(imageRect.width), int(imageRect.height));
    const float alpha = props.opacity;
    if (on) {
        if (picture->RefreshSprite(false))
            guiPainter().Sprite(picture->GetSpriteHandle(), src, dest, alpha, 0xFFFFFF, GetRecolorShader());
        return;
    }
    if (disabledPicture && disabledPicture->RefreshSprite(false))
        guiPainter().Sprite(disabledPicture->GetSpriteHandle(), src, dest, alpha, 0xFFFFFF, GetRecolorShader());
    else if (picture->RefreshSprite(false))
        guiPainter().Sprite(picture->GetSpriteHandle(), src, dest, alpha * 0.5f, 0xFFFFFF, greyShader());
}

bool Bitmap::ProcessEvent(Event* e) {
    if (Component::ProcessEvent(e))
        return true;
    hoverStep(e);
    // A disabled bitmap still consumes the event but runs no click callback. hoverStep comes
    // before this test, so it sees the events of disabled bitmaps too.
    if (!IsEnabled())
        return true;
    switch (e->type) {
    case evEnter:
        hovered = true;
        SetDirty();
        break;
    case evLeave:
        hovered = false;
        SetDirty();
        break;
    case evLeftUp: clickCallbacks(); break;
    case evKeyUp:
        if (e->keyCode == keySpace)
            clickCallbacks();
        break;
    default: break;
    }
    return true;
}

// ------------------------------------------------------------------ Viewport

void Viewport::Render() {
    DoFill(rect(roffsetx, roffsety, position.width, position.height), IsEnabled(), HasMouseFocus(), false, false);
    if (callback)
        callback(this);
}
