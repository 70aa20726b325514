// A scroll pane shows one content component through its own rectangle and
// adds scroll bars when the content's maximum size exceeds it; scrolling sets
// the content's scroll offset rather than moving it.
#pragma once

#include "gui/component.h"
#include "gui/skinmanager.h"
#include "gui/smallcomponents.h"

class ScrollBar : public CssSkinnedObject, public Component {
public:
    explicit ScrollBar(int horizontal);
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void Resize() override;
    void Validate();
    // Thumb length and offset along the bar.
    void Thumb(float& length, float& offset) const;

    EventRegisterer<> changeCallbacks;
    ItemStyle thumb{"scrollbarglyph"};
    int32_t total = 1;
    int32_t pos = 0;
    int32_t page = 1;
    int32_t horizontal;
    int32_t dragOffset = 0;
    bool hovered = false;
    bool dragging = false;
};

class ScrollPane : public Container, public CssSkinnedObject {
public:
    ScrollPane();
    explicit ScrollPane(Component* content);
    ~ScrollPane() override;

    using Container::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void Resize() override;
    void GetRealPos(int& x, int& y, bool flag) override;
    void RefreshSize() override;
    void Scissor(const rect& r) override;
    Component* GetComponentUnderMouse(point p) override;
    void DebugDraw() override;

    void SetChild(Component* content);
    void ScrollChanged();
    void ScrollTo(int x, int y);
    void GetScrollPos(int& x, int& y) const;

    int32_t step = 50;
    Component* content = nullptr;
    bool hBarShown = false;
    bool vBarShown = false;
    ScrollBar* hBar = nullptr;
    ScrollBar* vBar = nullptr;

private:
    void layout();
};
