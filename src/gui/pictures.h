// Widgets and types that show picture files: the clickable skinned Bitmap
// (grey when disabled without its own picture), a list of pictures drawn by
// index, the empty Image placeholder, and a viewport drawn by its owner.
#pragma once

#include <string>
#include <vector>

#include "gui/component.h"
#include "gui/controls.h"
#include "gui/skinmanager.h"

class TPictureIO;
class TShader;
class TSprite;

class Image {
public:
    Image() = default;
    Image(int, int, bool) {}
    int GetWidth() const { return -1; }
    int GetHeight() const { return -1; }
    void SetData(const unsigned char*) {}
    void Rescale(int, int) {}
    void Resize(wxSize, wxPoint, int, int, int) {}
};

class ImageList {
public:
    ImageList(int, int, bool, int) {}
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    void Add(const std::string& path);
    // Screen coordinates; an index outside the list draws nothing.
    void DrawAt(int index, int x, int y);
    std::vector<TPictureIO*> pictures;
};

class Bitmap : public CssSkinnedObject, public Component, public TooltipHolder {
public:
    Bitmap(const std::string& path, const std::string& disabledPath);
    Bitmap();
    explicit Bitmap(const Image&);
    ~Bitmap() override;
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override;

    void ReplaceBitmap(const std::string& path, const std::string& disabledPath);
    void Select(bool on) { selected = on; }
    int GetWidth() const { return int(imageRect.width); }
    int GetHeight() const { return int(imageRect.height); }

    EventRegisterer<> clickCallbacks;
    TSprite* sprite = nullptr;
    TSprite* disabledSprite = nullptr;
    rect imageRect;
    TPictureIO* picture = nullptr;
    TPictureIO* disabledPicture = nullptr;
    bool hovered = false;
    bool selected = false;

private:
    void release();
};

class Viewport : public Component, public CssSkinnedObject {
public:
    Viewport() : Component("paintbox") {}
    void Render() override;
    void registerCallback(void (*f)(void*)) { callback = f; }
    void (*callback)(void*) = nullptr;
};

// The grey shader of disabled bitmaps: null until the first grey draw.
extern TShader* grayscale;
