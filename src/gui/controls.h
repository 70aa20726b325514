// Labels and tooltips, buttons, check boxes, option groups and the
// switchable panel frame: their looks come from the skin, their state from
// the events they are routed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/tween.h"
#include "fonts/font.h"
#include "gui/component.h"
#include "gui/skinmanager.h"

class GridSizer;

// Byte ranges of laid-out text lines.
struct TextLine {
    int64_t start = 0, length = 0;
};

// Lays text out into lines: without wrap only at '\n', with wrap also at the
// last space or tab before the available width is exceeded (or before the
// overflowing character). Stops after 101 lines; a trailing '\n' adds an
// empty line.
void LayoutLines(const std::string& text, TFreetypeFont* font, bool wrap, int available, std::vector<TextLine>& out);

class Tooltip : public Component, public CssSkinnedObject {
public:
    Tooltip();
    ~Tooltip() override;
    using Component::ProcessEvent;
    bool ProcessEvent(Event*) override { return false; }
    void Render() override;
    bool OwnedElsewhere() const override { return true; }

    void SetToolTip(const std::string& t);
    void FormatText();
    void Show();

    std::string text;
    struct {
        int32_t width = 0, height = 0;
    } boxSize;
    std::vector<TextLine> lines;
    std::vector<GLCharBuffer*> lineBuffers;
};

class TooltipHolder {
public:
    TooltipHolder();
    virtual ~TooltipHolder();
    TooltipHolder(const TooltipHolder&) = delete;
    TooltipHolder& operator=(const TooltipHolder&) = delete;

    void SetToolTip(const std::string& t);
    const std::string& GetTooltip() const { return tooltipText; }
    int TooltipProcessEvent(Event* e);
    void TooltipTick();
    void TooltipShow();
    void TooltipHide();

    std::string tooltipText;
    Tooltip tooltipWidget;
    point hoverPos;
    int32_t hoverTicks = 0;
    bool tooltipShown = false;
    bool hovering = false;
    BaseContainer* tooltipBase = nullptr;

protected:
    // True when a motion stayed within 4 pixels of the rest point.
    bool hoverStep(Event* e);

private:
    Component* ownerComponent();
};

class Label : public CssSkinnedObject, public Component, public TooltipHolder {
public:
    explicit Label(const std::string& text);
    Label(const std::string& text, const std::string& tooltip, const std::string& domName);
    ~Label() override;
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void Resize() override;
    void RefreshSize() override;

    void SetLabel(const std::string& t);
    const std::string& GetLabel() const { return label; }
    void SetWrap() { wrap = true; }
    void SetMaxWidth(int px);
    void FormatText();

    EventRegisterer<> clickCallbacks;
    std::vector<TextLine> lines;
    std::vector<GLCharBuffer*> lineBuffers;
    std::string label;
    bool wrap = false;
    int32_t maxWidth = -1;

private:
    void init();
};

class LabelWithRightText : public CssSkinnedObject, public Component, public TooltipHolder {
public:
    LabelWithRightText(const std::string& left, const std::string& right);
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override;

    EventRegisterer<> clickCallbacks;
    GLCharBuffer leftBuffer, rightBuffer;
    std::string leftText, rightText;
};

class Button : public CssSkinnedObject, public Component, public TooltipHolder {
public:
    explicit Button(const std::string& caption);
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override;
    void SetLabel(const std::string& c);

    EventRegisterer<> clickCallbacks;
    std::string caption;
    GLCharBuffer captionBuffer;
};

class CheckBox : public CssSkinnedObject, public Component, public TooltipHolder {
public:
    CheckBox();
    explicit CheckBox(const std::string& label);
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override;
    bool GetValue() const { return value; }
    void SetValue(bool v) { value = v; }
    void SetLabel(const std::string& l) {
        label = l;
        labelBuffer.count = 0;
    }

    EventRegisterer<bool> changeCallbacks;
    int32_t lastMouseX = 0;
    bool pressed = false;
    bool value = false;
    std::string label;
    GLCharBuffer labelBuffer;

private:
    int clickWidth();
    void toggle();
};

class RadioButton : public Component, public CssSkinnedObject, public TooltipHolder {
public:
    explicit RadioButton(const std::string& label);
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override;
    bool GetValue() const { return value; }
    void SetValue(bool v) { value = v; }
    void SetLabel(const std::string& l);

    EventRegisterer<bool> selectCallbacks;
    bool value = false;
    std::string label;
    GLCharBuffer labelBuffer;
};

class RadioButtonCollector : public Container, public CssSkinnedObject {
public:
    explicit RadioButtonCollector(int columns);
    ~RadioButtonCollector() override;
    using Container::ProcessEvent;
    bool ProcessEvent(Event* e) override { return Container::ProcessEvent(e); }
    void Render() override { Container::Render(); }

    void Set(const std::string& title, const std::vector<wxString>& items, int unused = 0);
    int GetSelection() const { return selection; }
    int GetCount() const { return int(buttons.size()); }
    void SetSelection(int i);
    void SelectEvent(int i);

    EventRegisterer<int> selectionCallbacks;
    int32_t columns;
    int32_t selection = -1;
    Label* title;
    std::vector<RadioButton*> buttons;
    GridSizer* grid;
};

class SwitchableComponent : public Component {
public:
    SwitchableComponent(Component* child, bool owns);
    ~SwitchableComponent() override;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void Resize() override;
    void ReloadSkin() override;
    void Resize(int w, int h) override;
    bool ProcessEvent(const Event& e) override;
    eCursor GetCursor(GuiCursor*& picture) override;
    Component* GetComponentUnderMouse(point p) override;
    void DebugDraw() override;
    bool IsSwitchable() const override { return true; }

    void Replace(Component* child);

    Component* current;
    Component* previous = nullptr;
    bool owns;
};

// The shared switch tween of every switchable component.
extern Tween switchTween;
