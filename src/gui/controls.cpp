/*
 * Draws and drives the simple controls: tooltips, labels, buttons, check boxes, radio groups and a
 * holder whose child can be swapped. LayoutLines cuts text into offsets into the widget's own
 * string, so lines and glyph buffers have to be renewed whenever the text or width changes. Mouse
 * events feed hoverStep, which tracks where the pointer rests, while Render advances the tooltip
 * clock through TooltipTick. A visible tooltip sits in the root's overlay list, and its holder
 * takes it out again. Clicks run callback lists; a radio click passes on to its collector, which
 * unsets the other options.
 */
#include "gui/controls.h"

#include <cmath>
#include <cstdlib>

#include "gui/sizer.h"
#include "gui/smallcomponents.h"

// One tween serves all SwitchableComponents: each Replace overwrites it, so a second swap restarts
// whatever the first had begun.
Tween switchTween(0, 0, 0, Easing::LinearIn, false, false);

namespace {

// Byte length of the UTF-8 character that c leads: 0xC3 matches the second mask and gives 2. A
// stray continuation byte or an invalid lead counts as 1, so a scan over malformed text still
// moves forward.
size_t utf8Length(unsigned char c) {
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 1;
}

int fontSize(const CssSkinnedObject& s) { return s.font ? s.font->pixelSize : 0; }

int textWidth(TFreetypeFont* f, const std::string& t) { return f ? f->StringLength(t) : 0; }

// Sets the font's text colour, keeping the old one where the widgets restore it from.
void setControlTextColour(TFreetypeFont* f, unsigned c) {
    if (!f)
        return;
    // There is a single slot for the old colour: a second call before the restore overwrites the
    // value saved by the first.
    f->prevTextColor = f->textColor;
    f->textColor = int(c);
}

void drawLines(CssSkinnedObject& s, const std::string& text, const std::vector<TextLine>& lines,
               std::vector<GLCharBuffer*>& buffers) {
    if (!s.font)
        return;
    // The buffers grow to the line count but do not shrink here. When five lines become two, the
    // last three buffers stay allocated for reuse and the loop below leaves them alone;
    // deleteBuffers frees them.
    while (buffers.size() < lines.size())
        buffers.push_back(new GLCharBuffer);
    const float step = float(fontSize(s) + s.lineHeight);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The offsets are only valid for the string the lines were laid out from, so text and
        // lines have to change together.
        const char* b = text.data() + lines[i].start;
        s.font->RenderString_i(roffsetx + s.padding[0], roffsety + s.padding[1] + float(i) * step, b,
                               b + lines[i].length, 1, nullptr, 0, buffers[i], true, nullptr);
    }
}

void resetBuffers(std::vector<GLCharBuffer*>& buffers) {
    // Empties the buffers without freeing them. Callers do this before they rebuild the lines,
    // since buffer i holds the glyphs of line i.
    for (GLCharBuffer* b : buffers)
        b->count = 0;
}

void deleteBuffers(std::vector<GLCharBuffer*>& buffers) {
    for (GLCharBuffer* b : buffers)
        delete b;
    buffers.clear();
}

bool isLeftUp(const Event* e) { return e->type == evLeftUp; }

// A check box or radio button: its box, the mark when it is set, and its
// label.
template <class Choice>
void renderChoice(Choice& c, bool hover, bool pressed) {
    const rect r(roffsetx, roffsety, c.position.width, c.position.height);
    c.DoFill(r, c.IsEnabled(), hover, pressed, c.HasFocus());
    if (c.value)
        c.DoGlyph(r, false);
    if (c.parent)
        SearchParent(c.parent, c.font, 0);
    if (!c.font)
        return;
    setControlTextColour(c.font, c.GetTextColor());
    c.font->RenderString(roffsetx + c.padding[0], roffsety + c.padding[1], c.label, 1, &c.labelBuffer, true, nullptr,
                         nullptr, 0);
    // The font may be one found up the tree that other widgets draw with, so its colour is put
    // back after the label.
    c.font->textColor = c.font->prevTextColor;
}

}  // namespace

// Appends to out without clearing it, so callers empty it first. A line ends at a newline, at a
// NUL or, with wrap, where the width runs out, and its length includes the space, tab or newline
// it broke at. With characters 10 wide and 35 available, "ab cd" gives {0,3} and {3,2}: the c
// brings the sum to 40 and the line is cut back to the space. Without a font every character
// measures 0.
void LayoutLines(const std::string& text, TFreetypeFont* font, bool wrap, int available, std::vector<TextLine>& out) {
    const size_t n = text.size();
    size_t start = 0;
    while (start < n) {
        size_t i = start, lastBreak = std::string::npos, lastChar = std::string::npos;
        int64_t sum = 0;
        while (i < n && text[i] != '\0' && text[i] != '\n') {
            if (wrap) {
                // Tested before the next character is added, so the one that overflowed is already
                // in sum and lastChar names it. If that was the last character of the text, the
                // loop ends on i < n instead and the same test after the loop catches it.
                if (sum > available)
                    break;
                if (text[i] == ' ' || text[i] == '\t')
                    lastBreak = i;
                size_t len = utf8Length((unsigned char)text[i]);
                // A sequence cut off at the end of the text claims more bytes than remain; the
                // clamp keeps the measured range and i inside the string.
                if (len > n - i)
                    len = n - i;
                sum += font ? font->StringLength(text.data() + i, text.data() + i + len) : 0;
                lastChar = i;
                i += len;
            } else {
                ++i;
            }
        }
        size_t end = i;
        if (wrap && sum > available) {
            // Cutting at the last space or tab keeps words whole. Without one the line stops
            // before the overflowing character, which then opens the next line.
            end = lastBreak != std::string::npos ? lastBreak : lastChar;
            // A single character wider than the line still makes progress.
            if (end == start && text[end] != ' ' && text[end] != '\t')
                end = start + std::min(utf8Length((unsigned char)text[start]), n - start);
        }
        size_t next;
        TextLine line;
        line.start = int64_t(start);
        // The break character is consumed by this line. Left for the next one, a newline would end
        // that line at once, before any progress.
        if (end < n && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n')) {
            line.length = int64_t(end + 1 - start);
            next = end + 1;
        } else {
            line.length = int64_t(end - start);
            next = end;
        }
        out.push_back(line);
        // Layout stops once out holds more than 100 lines, or at a NUL, even if the string goes on
        // behind it.
        if (out.size() > 100 || (end < n && text[end] == '\0'))
            break;
        start = next;
    }
    // A trailing newline opens an empty last line: "a\n" gives {0,2} and then {1,0}, so heights
    // taken from the line count include it.
    if (n && text[n - 1] == '\n')
        out.push_back(TextLine{int64_t(n - 1), 0});
}

// ------------------------------------------------------------------ Tooltip

Tooltip::Tooltip() : Component("tooltip") {}

Tooltip::~Tooltip() {
    // The root keeps a plain pointer in its overlay list, so a tooltip that still has a parent has
    // to leave the list before its memory goes.
    if (parent) {
        if (BaseContainer* b = GetBase(); b && b->HasOverlay(this))
            b->RemoveOverlay(this);
        parent = nullptr;
    }
    deleteBuffers(lineBuffers);
}

void Tooltip::SetToolTip(const std::string& t) {
    text = t;
    FormatText();
}

void Tooltip::FormatText() {
    resetBuffers(lineBuffers);
    lines.clear();
    if (text.empty())
        return;
    // A tooltip has no width from a layout to wrap to, so it uses a fixed 500 pixels less the
    // horizontal padding.
    LayoutLines(text, font, true, int(500.0f - padding[0] - padding[2]), lines);
}

// Measures the box from the lines FormatText has cut and keeps it within the right and bottom
// edges of the parent. It therefore comes after AddOverlay, SetToolTip and SetPosition; without a
// parent it stops before measuring.
void Tooltip::Show() {
    Component::Resize();
    if (!parent)
        return;
    const float pad = padding[0] + padding[2];
    // At least one line is counted, so an empty text still gives a box one line high.
    maxSize.height =
        float(std::max<size_t>(1, lines.size()) * size_t(fontSize(*this) + lineHeight)) + padding[1] + padding[3];
    if (lines.size() <= 1) {
        maxSize.width = float(textWidth(font, text)) + pad;
    } else {
        int widest = 0;
        for (const TextLine& l : lines)
            if (font)
                widest = std::max(widest, font->StringLength(text.data() + l.start, text.data() + l.start + l.length));
        maxSize.width = float(widest) + pad;
    }
    boxSize.width = int(maxSize.width);
    boxSize.height = int(maxSize.height);
    const float rw = parent->position.width, rh = parent->position.height;
    // In a parent 800 wide, a box of 120 at x 700 would end at 820, so it moves to 680.
    if (rw <= position.x + float(boxSize.width))
        position.x = rw - float(boxSize.width);
    if (rh <= position.y + float(boxSize.height))
        position.y = rh - float(boxSize.height);
}

void Tooltip::Render() {
    // The measured size is in boxSize; TooltipShow gives position a zero width and height.
    DoFill(rect(roffsetx, roffsety, float(boxSize.width), float(boxSize.height)), true, false, false, false);
    setControlTextColour(font, GetTextColor());
    drawLines(*this, text, lines, lineBuffers);
}

// ------------------------------------------------------------------ TooltipHolder

TooltipHolder::TooltipHolder() = default;

TooltipHolder::~TooltipHolder() {
    // A dying root unlists the tooltip and clears its parent: the parent
    // tells whether the root is still there.
    if (tooltipShown && tooltipWidget.parent)
        if (BaseContainer* b = tooltipWidget.parent->GetBase())
            b->RemoveOverlay(&tooltipWidget);
}

// TooltipHolder is not itself a Component; the cast crosses to the Component side of the widget
// that inherits both. It gives null while the holder's own constructor or destructor runs, which
// is why the destructor goes through the tooltip's parent instead.
Component* TooltipHolder::ownerComponent() { return dynamic_cast<Component*>(this); }

void TooltipHolder::SetToolTip(const std::string& t) {
    tooltipText = t;
    tooltipWidget.SetToolTip(t);
}

// Returns true only for a motion that stays within 4 pixels of the rest point on both axes. From a
// rest point of (100, 50), x 104 still counts as resting; x 105 becomes the new rest point and
// restarts the clock. A tooltip already on screen stays through motion and goes on evLeave.
bool TooltipHolder::hoverStep(Event* e) {
    switch (e->type) {
    case evMotion:
        if (std::abs(float(e->x) - hoverPos.x) > 4 || std::abs(float(e->y) - hoverPos.y) > 4) {
            hoverPos = point(float(e->x), float(e->y));
            hoverTicks = 0;
            return false;
        }
        return true;
    case evLeave: TooltipHide(); return false;
    case evEnter: hovering = true; return false;
    default: return false;
    }
}

int TooltipHolder::TooltipProcessEvent(Event* e) {
    hoverStep(e);
    return e->type;
}

void TooltipHolder::TooltipTick() {
    if (!hovering || tooltipText.empty())
        return;
    // The clock counts calls, one per Render, not time. The first 30 calls see 0 to 29 and return;
    // the 31st sees 30 and shows the tooltip.
    const int before = hoverTicks++;
    if (before < 30 || tooltipShown)
        return;
    TooltipShow();
}

void TooltipHolder::TooltipShow() {
    if (tooltipShown)
        return;
    Component* o = ownerComponent();
    BaseContainer* base = o ? o->GetBase() : nullptr;
    if (!base)
        return;
    tooltipBase = base;
    // Off the mouse while it is added: a box at the rest point would take the mouse focus.
    tooltipWidget.SetPosition(rect(-1, -1, 0, 0));
    base->AddOverlay(&tooltipWidget);
    int x = int(hoverPos.x), y = int(hoverPos.y);
    // hoverPos is in the owner's coordinates, while an overlay is placed in the root's, so the
    // point is converted first.
    o->GetRealPos(x, y, false);
    tooltipWidget.SetToolTip(tooltipText);
    tooltipWidget.SetPosition(rect(float(x), float(y), 0, 0));
    // Last, because it measures the new text and shifts the position just set if the box would
    // leave the root.
    tooltipWidget.Show();
    tooltipShown = true;
}

void TooltipHolder::TooltipHide() {
    if (tooltipShown) {
        Component* o = ownerComponent();
        if (BaseContainer* b = o ? o->GetBase() : nullptr)
            b->RemoveOverlay(&tooltipWidget);
    }
    // Reset even when nothing was showing, so that leaving early also discards the ticks gathered
    // so far and the next evEnter starts from zero.
    tooltipShown = false;
    hovering = false;
    hoverTicks = 0;
}

// ------------------------------------------------------------------ Label

Label::Label(const std::string& text) : Component("label"), label(text) { init(); }

Label::Label(const std::string& text, const std::string& tooltip, const std::string& dom)
    : Component(dom.c_str()), label(text) {
    SetToolTip(tooltip);
    init();
}

Label::~Label() { deleteBuffers(lineBuffers); }

void Label::init() {
    minSize = guisize(10, float(fontSize(*this)));
    maxSize = guisize(float(textWidth(font, label)), kUnbounded);
    FormatText();
}

void Label::SetLabel(const std::string& t) {
    label = t;
    FormatText();
    // A maximum size set by hand is kept. Otherwise this is a one-line size without padding, until
    // RefreshSize counts the lines and adds it.
    if (!maxSizeSet) {
        maxSize.height = float(fontSize(*this));
        maxSize.width = float(textWidth(font, label));
    }
}

// Kept in scaled pixels and without padding, which RefreshSize adds. A stored -1 means no limit:
// the text's own width is used.
void Label::SetMaxWidth(int px) { maxWidth = int(float(px) * SkinManager::Dpi()); }

void Label::FormatText() {
    // Before the first layout there is no width to wrap to, so the lines stay as they are; Resize
    // calls this again once there is one.
    if (position.width == 0)
        return;
    resetBuffers(lineBuffers);
    lines.clear();
    if (label.empty())
        return;
    LayoutLines(label, font, wrap, int(position.width - padding[0] - padding[2]), lines);
}

void Label::Resize() {
    Component::Resize();
    // Wrapping depends on the width, so the lines are cut again after each resize.
    FormatText();
}

void Label::RefreshSize() {
    if (maxSizeSet)
        return;
    // The height uses the lines of the last FormatText, so a new width only shows in it after a
    // Resize has wrapped the text again.
    maxSize.height =
        float(std::max<size_t>(1, lines.size()) * size_t(fontSize(*this) + lineHeight)) + padding[1] + padding[3];
    maxSize.width = float(maxWidth == -1 ? textWidth(font, label) : maxWidth) + padding[0] + padding[2];
}

// Both labels: the tooltip's clock, the font found up the tree, and the
// skin's fill (hovered only when clickable) and glyph.
namespace {
template <class L>
void drawLabelFrame(L& l) {
    l.TooltipTick();
    if (l.parent)
        SearchParent(l.parent, l.font, 0);
    const rect r(roffsetx, roffsety, l.position.width, l.position.height);
    l.DoFill(r, l.enabled, !l.clickCallbacks.empty() && l.HasMouseFocus(), false, false);
    l.DoGlyph(r, false);
}
}  // namespace

void Label::Render() {
    drawLabelFrame(*this);
    // Comes after drawLabelFrame, which may have put a different font in place.
    setControlTextColour(font, GetTextColor());
    drawLines(*this, label, lines, lineBuffers);
}

// Shared by both labels: the hover steps, clicks, and the wheel rule.
static bool labelEvent(TooltipHolder& h, Event* e, const EventRegisterer<>& clicks, bool passWheel,
                       bool (*rest)(TooltipHolder&, Event*)) {
    if (rest(h, e) && e->type == evMotion)
        return true;
    if (e->type == evEnter)
        return true;
    if (e->type == evLeftUp && !clicks.empty())
        clicks();
    // Reporting the wheel as unused lets something else scroll with it. Label asks for this;
    // LabelWithRightText keeps the wheel.
    if (passWheel && (e->type == evWheelUp || e->type == evWheelDown))
        return false;
    return true;
}

namespace {
struct HoverAccess : TooltipHolder {
    static bool step(TooltipHolder& h, Event* e) { return static_cast<HoverAccess&>(h).hoverStep(e); }
};
}  // namespace

bool Label::ProcessEvent(Event* e) { return labelEvent(*this, e, clickCallbacks, true, HoverAccess::step); }

LabelWithRightText::LabelWithRightText(const std::string& left, const std::string& right)
    : Component("label"), leftText(left), rightText(right) {
    minSize = guisize(10, float(fontSize(*this)));
    maxSize = guisize(float(textWidth(font, left)), kUnbounded);
}

bool LabelWithRightText::ProcessEvent(Event* e) {
    return labelEvent(*this, e, clickCallbacks, false, HoverAccess::step);
}

void LabelWithRightText::Render() {
    drawLabelFrame(*this);
    if (!font)
        return;
    font->RenderString(roffsetx + padding[0], roffsety + padding[1], leftText, 1, &leftBuffer, true, nullptr, nullptr,
                       0);
    // Set after the left text is drawn, so only the right text takes the disabled colour.
    setControlTextColour(font, GetDisabledTextColor());
    // Right-aligned by its measured width: in a label 200 wide with padding[0] of 5, a text of 40
    // starts at 155.
    font->RenderString(roffsetx + position.width - float(font->StringLength(rightText)) - padding[0],
                       roffsety + padding[1], rightText, 1, &rightBuffer, true, nullptr, nullptr, 0);
}

void LabelWithRightText::RefreshSize() {
    if (maxSizeSet)
        return;
    maxSize.height = float(lineHeight + fontSize(*this)) + padding[1] + padding[3];
    // The scaled 20 pixels keep a gap between the two texts at the natural width.
    maxSize.width = float(int(textWidth(font, leftText) + textWidth(font, rightText))) + 20 * SkinManager::Dpi() +
                    padding[0] + padding[2];
}

// ------------------------------------------------------------------ Button

namespace {
// Drops one leading ampersand, and only from captions of three bytes or more: "&OK" becomes "OK",
// while "&O" stays as it is.
std::string stripAmpersand(const std::string& c) { return c.size() >= 3 && c[0] == '&' ? c.substr(1) : c; }
}  // namespace

Button::Button(const std::string& c) : Component("button"), caption(stripAmpersand(c)) { maxSize.height = 30; }

void Button::SetLabel(const std::string& c) {
    // The buffer was filled for the old caption, so it is emptied along with it.
    captionBuffer.count = 0;
    caption = stripAmpersand(c);
}

void Button::RefreshSize() {
    if (maxSizeSet)
        return;
    maxSize.height = float(fontSize(*this)) + padding[1] + padding[3];
    maxSize.width = float(textWidth(font, caption)) + padding[0] + padding[2];
}

bool Button::ProcessEvent(Event* e) {
    hoverStep(e);
    // A click on an enabled button ends here and does not reach Component::ProcessEvent; on a
    // disabled one the release goes there like other events.
    if (IsEnabled() && isLeftUp(e)) {
        clickCallbacks();
        return true;
    }
    return Component::ProcessEvent(e);
}

void Button::Render() {
    TooltipTick();
    DoFill(rect(roffsetx, roffsety, position.width, position.height), IsEnabled(), HasMouseFocus(), false, HasFocus());
    // The search starts at the button itself, where the labels start at their parent.
    SearchParent(this, font, 0);
    if (!font)
        return;
    setControlTextColour(font, GetTextColor());
    // Centres the caption with whole-pixel halves of the text: a width of 100 and a caption of 41
    // give 50 - 20 = 30.
    font->RenderString(roffsetx + position.width * 0.5f - float(font->StringLength(caption) / 2),
                       roffsety + position.height * 0.5f - float(font->pixelSize / 2), caption, 1, &captionBuffer, true,
                       nullptr, nullptr, 0);
}

// ------------------------------------------------------------------ CheckBox

CheckBox::CheckBox() : Component("checkbox") {
    minSize.height = 30;
    maxSize.height = 30;
}

CheckBox::CheckBox(const std::string& l) : Component("checkbox"), label(l) {}

// The part that reacts to the mouse: the left padding, after which the label is drawn, plus the
// label itself. The space to its right is inert.
int CheckBox::clickWidth() { return int(padding[0]) + textWidth(font, label); }

void CheckBox::RefreshSize() {
    // Minimum and maximum are made equal, which pins the box to its natural size, and unlike the
    // labels this ignores maxSizeSet.
    minSize.height = maxSize.height = float(fontSize(*this)) + padding[1] + padding[3];
    minSize.width = maxSize.width = padding[0] + padding[2] + float(textWidth(font, label));
}

// The value flips before the callbacks run, so they see the new state in the argument and in the
// member alike. SetDirty still uses the object afterwards, so a callback must not delete the box
// directly; MarkGC defers that.
void CheckBox::toggle() {
    pressed = false;
    value = !value;
    changeCallbacks(value);
    SetDirty();
}

bool CheckBox::ProcessEvent(Event* e) {
    if (hoverStep(e) && e->type == evMotion) {
        lastMouseX = e->x;
        return true;
    }
    const bool on = IsEnabled();
    switch (e->type) {
    case evKeyDown:
        if (on && e->keyCode == keySpace)
            pressed = true;
        return true;
    case evKeyUp:
        if (on && e->keyCode == keySpace)
            toggle();
        return true;
    case evLeftDown:
        // With a left padding of 24 and a label of 60, x 83 hits and x 84 misses. pressed only
        // affects how the box is drawn; the release makes its own test.
        if (on && float(e->x) < padding[0] + float(textWidth(font, label)))
            pressed = true;
        SetDirty();
        return true;
    case evLeftUp:
        if (on && float(e->x) < padding[0] + float(textWidth(font, label)))
            toggle();
        return true;
    case evMotion: lastMouseX = e->x; return true;
    case evEnter:
    case evLeave:
        SetDirty();
        // Crossing the border drops the pressed look, so it does not stick when the button is
        // released elsewhere.
        pressed = false;
        return true;
    case evWheelUp:
    case evWheelDown: return false;
    default: return true;
    }
}

void CheckBox::Render() {
    TooltipTick();
    // The highlight covers the same area as a click: resting to the right of the label does not
    // light the box.
    renderChoice(*this, HasMouseFocus() && lastMouseX < clickWidth(), pressed);
}

// ------------------------------------------------------------------ RadioButton

RadioButton::RadioButton(const std::string& l) : Component("option"), label(l) { maxSize.height = 20; }

void RadioButton::SetLabel(const std::string& l) {
    labelBuffer.count = 0;
    label = l;
}

void RadioButton::RefreshSize() {
    if (maxSizeSet)
        return;
    minSize.height = maxSize.height = float(fontSize(*this)) + padding[1] + padding[3];
    minSize.width = maxSize.width = padding[0] + padding[2] + float(textWidth(font, label));
}

// A click only ever sets the option; clearing the others is left to whoever listens on
// selectCallbacks. It returns false even for a click, so the caller sees each event as unused.
bool RadioButton::ProcessEvent(Event* e) {
    hoverStep(e);
    if (IsEnabled() && isLeftUp(e)) {
        value = true;
        selectCallbacks(true);
    }
    return false;
}

void RadioButton::Render() {
    TooltipTick();
    renderChoice(*this, HasMouseFocus(), false);
}

// ------------------------------------------------------------------ RadioButtonCollector

RadioButtonCollector::RadioButtonCollector(int cols)
    : Container("radiobuttons"), columns(cols < 1 ? 1 : cols), title(new Label("")), grid(new GridSizer) {
    SetSizer(grid);
}

RadioButtonCollector::~RadioButtonCollector() {
    // Before it is a child the title belongs to the collector alone.
    if (!HasChild(title))
        delete title;
}

void RadioButtonCollector::Set(const std::string& heading, const std::vector<wxString>& items, int) {
    // The old options may be running this call from their own callback:
    // they leave the tree now and are deleted at the next deferred pass.
    for (RadioButton* b : buttons) {
        RemoveChild(b);
        b->SetParent(nullptr);
        b->MarkGC();
    }
    buttons.clear();
    grid->Clear();
    title->SetLabel(heading);
    // The grid adopts what it is given: the title is a child once.
    RemoveChild(title);
    grid->Add(title, 0, growBoth);
    for (size_t i = 0; i < items.size(); ++i) {
        auto* b = new RadioButton(items[i].ToStdString());
        const int index = int(i);
        b->selectCallbacks += [this, index](bool) { SelectEvent(index); };
        // The selected index outlives the item list: if it was 2, the third new item starts out
        // set, and with fewer items none does.
        b->SetValue(index == selection);
        // The + 1 leaves the first row to the title. With 3 columns, item 4 lands in row 2, column
        // 1. columns is at least 1, so the division holds.
        grid->Add(b, index / columns + 1, index % columns, growBoth);
        buttons.push_back(b);
    }
}

// Sets the option at i and clears the rest without running selectionCallbacks, so code can call it
// freely. An index outside the list, such as -1, clears them all.
void RadioButtonCollector::SetSelection(int i) {
    selection = i;
    for (size_t k = 0; k < buttons.size(); ++k)
        buttons[k]->SetValue(int(k) == i);
}

// The path of a user's click: the buttons are updated first, so the callbacks already find the new
// selection in place. A callback may call Set, which removes the very button whose click is
// running.
void RadioButtonCollector::SelectEvent(int i) {
    SetSelection(i);
    selectionCallbacks(i);
}

// ------------------------------------------------------------------ SwitchableComponent

SwitchableComponent::SwitchableComponent(Component* child, bool own)
    : Component("switchable"), current(child), owns(own) {}

SwitchableComponent::~SwitchableComponent() {
    if (current) {
        // The child carries this component's parent, not this component, so the link is cut before
        // it is deleted or handed back to its owner.
        current->SetParent(nullptr);
        if (owns)
            delete current;
    }
}

void SwitchableComponent::Replace(Component* child) {
    // Without this, replacing an owned child by itself would queue it for deletion while it stays
    // current.
    if (child == current)
        return;
    // Sent while the old child is still current, so that a focus inside it is given up before it
    // goes.
    if (parent)
        parent->ProcessEvent(Event::FocusEvent(evFocusLost, nullptr));
    switchTween = Tween(0, 1, 0.001, Easing::QuadInOut, false, false);
    if (owns && current) {
        // The swap may come from a callback of the old child, so it is detached and queued rather
        // than deleted here.
        current->SetParent(nullptr);
        current->MarkGC();
    }
    current = child;
    if (parent) {
        // A new child gets its rectangle and parent from Resize below, during the first pass; the
        // second starts with both in place.
        parent->Resize();
        parent->Resize();
    }
}

bool SwitchableComponent::ProcessEvent(Event* e) { return current ? current->ProcessEvent(e) : false; }
bool SwitchableComponent::ProcessEvent(const Event& e) { return current ? current->ProcessEvent(e) : false; }

void SwitchableComponent::Render() {
    if (current)
        current->Render();
}

void SwitchableComponent::Resize() {
    if (!current)
        return;
    // The child takes this component's rectangle and parent, so font searches and position lookups
    // that climb the tree bypass the holder.
    current->SetPosition(position);
    current->SetParent(parent);
    current->Resize();
}

void SwitchableComponent::Resize(int w, int h) {
    if (!current)
        return;
    current->SetPosition(position);
    current->SetParent(parent);
    current->Resize(w, h);
}

void SwitchableComponent::ReloadSkin() {
    if (current)
        current->ReloadSkin();
}

eCursor SwitchableComponent::GetCursor(GuiCursor*& picture) {
    return current ? current->GetCursor(picture) : Component::GetCursor(picture);
}

// Answers with the widget inside the child, so the mouse focus lands there and not on the holder,
// which names itself only when empty.
Component* SwitchableComponent::GetComponentUnderMouse(point p) {
    return current ? current->GetComponentUnderMouse(p) : this;
}

void SwitchableComponent::DebugDraw() {
    if (current)
        current->DebugDraw();
}
