// Strip-shaped containers: a plain bar of components, a status line, the tab
// strip with its tab buttons, and the notebook of tabbed pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fonts/font.h"
#include "gui/component.h"
#include "gui/sizer.h"
#include "gui/skinmanager.h"

// Each strip joins the child and event handling of Component or Container with the styling of
// CssSkinnedObject where it needs a skin, and keeps its state in public fields. A Notebook holds
// its TabBar by value and its pages by pointer, and choosing a page comes down to storing an index
// through ButtonEvent. A TabButton has separate callback lists for click, pin and close, so
// listeners can attach to one without hearing the others.
class Bitmap;

class Bar : public Container {
public:
    explicit Bar(int vertical);
    void Render() override { Container::Render(); }
    void AddButton(Component* c, Align a);
};

class StatusBar : public CssSkinnedObject, public Container {
public:
    StatusBar();
    ~StatusBar() override;
    void Render() override;
    void SetText(const std::string& t);
    void SetColor(int c) { color = c; }
    // Empties the texts but leaves columnBuffers alone, so the two vectors can differ in length
    // afterwards.
    void ClearColumns() { columnTexts.clear(); }
    void SetColumn(int i, const std::string& t);

    std::vector<std::string> columnTexts;
    std::vector<GLCharBuffer*> columnBuffers;
    std::string text;
    GLCharBuffer textBuffer;
    int32_t color = -1;
};

class TabButton : public Component, public CssSkinnedObject {
public:
    TabButton(const std::string& caption, const char* domName, std::function<void()> onClick, int extraMargin);
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override;
    // Sets a flag and nothing more: no size is recomputed here.
    void ShowPin() { pinShown = true; }
    void ShowClose() { closeShown = true; }

    std::string caption;
    bool selected = false;
    GLCharBuffer captionBuffer;
    bool pinShown = false, closeShown = false;
    bool overPin = false, overClose = false;
    bool marginApplied = false;
    int32_t extraMargin;
    EventRegisterer<> clickCallbacks;
    EventRegisterer<> pinCallbacks, closeCallbacks;
};

class TabBar : public Container, public CssSkinnedObject {
public:
    TabBar(int vertical, const char* domName, const char* buttonDomName);
    void Render() override;
    void RefreshSize() override;
    void AddButton(TabButton* b);
    void AddIcon(Bitmap* b);
    // Takes over the parent's text background when the bar has none.
    void InheritBackground();

    int32_t selectedIndex = 0;
    // A raw pointer, so the string must outlive the bar; a string literal does.
    const char* buttonDomName;
};

class Notebook : public Container {
public:
    Notebook();
    ~Notebook() override;
    using Container::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void Resize() override;
    void ReloadSkin() override;
    void InformDeletion(Component* c) override;
    void AddTab(const std::string& caption, Container* page);
    // Stores i unchecked and leaves bar.selectedIndex alone, so the caller passes an index that is
    // valid for the pages.
    void ButtonEvent(int i) { selectedIndex = i; }

    // A member rather than a heap object. Container's destructor deletes whatever is still in
    // children, so the bar must be out of that list by then.
    TabBar bar;
    std::vector<Container*> pages;
    // Pages the notebook deletes with itself (those a declarative layout made).
    std::vector<Container*> ownedPages;
    int32_t selectedIndex = 0;
    static constexpr int kTabRow = 25;
};
