#pragma once
// Helpers of the skin tests: a skinned test widget, PNG pictures written
// through the project's own picture writer, and sheets in scratch folders.

#include <cstdint>
#include <functional>
#include <string>

#include "base/wxfilename.h"
#include "graphics/pictures/picture.h"
#include "gui/component.h"
#include "gui/skinmanager.h"
#include "testutil/fsutil.h"

// A widget that draws its skin and keeps its hover and pressed state from
// the events it gets, as the later buttons do.
class SkinnedBox : public Component, public CssSkinnedObject {
public:
    explicit SkinnedBox(const char* dom = "button", rect r = rect()) : Component(dom) { position = r; }
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override {
        switch (e->type) {
        case evEnter: hover = true; break;
        case evLeave:
            hover = false;
            down = false;
            break;
        case evLeftDown: down = true; break;
        case evLeftUp:
            if (down)
                ++clicks;
            down = false;
            break;
        default: break;
        }
        Component::ProcessEvent(e);
        return e->IsButton();
    }
    void Render() override {
        DoFill(rect(roffsetx, roffsety, position.width, position.height), IsEnabled(), hover, down, false);
    }
    bool hover = false, down = false;
    int clicks = 0;
};

// A w x h RGBA picture from colour(x, y) (0xAABBGGRR) written as PNG.
inline bool WritePng(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& colour) {
    TPictureIO p;
    p.SetImageSize(w, h);
    auto* data = new unsigned char[size_t(w) * h * 4];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            unsigned char* px = data + (size_t(y) * w + x) * 4;
            px[0] = c & 0xFF;
            px[1] = (c >> 8) & 0xFF;
            px[2] = (c >> 16) & 0xFF;
            px[3] = c >> 24;
        }
    p.SetMemoryData(data, w, h, true, true, false);
    return p.SavePicture(wxFileName(wxString(path)), false);
}

// A skin manager over a scratch folder holding `sheet` as skin.css.
struct SkinFolder {
    explicit SkinFolder(const std::string& sheet, float dpi = 1.0f) {
        if (!sheet.empty())
            brntest::writeBytes(dir / "skin.css", sheet);
        skin.SetDpi(dpi);
        skin.SetFolder(dir.path() + "/");
    }
    void Load() { skin.LoadSkin(); }
    brntest::TempDir dir{"brn_gui_skin"};
    SkinManager skin;
};
