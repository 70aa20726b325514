/*
 * Implements button bars, a status bar and tabbed pages on top of the container classes. A
 * Notebook holds its TabBar as a member and its pages in a list of their own, so it passes sizing,
 * skin reloads, drawing and events on to them by hand. A click on a tab sets two indexes, the
 * bar's and the notebook's; the latter decides which page is drawn and receives events. Status
 * texts are drawn through buffers that have to be reset when the text changes.
 */
#include "gui/bars.h"

#include <algorithm>

#include "gui/guidraw.h"
#include "gui/pictures.h"
#include "gui/smallcomponents.h"

namespace {

void setTextColour(TFreetypeFont* f, unsigned c) {
    if (!f)
        return;
    f->prevTextColor = f->textColor;
    f->textColor = int(c);
}

// Skinned parent's text background for a bar or button without its own.
CssSkinnedObject* skinnedParent(Component* c) {
    Container* p = c->GetParent();
    return p ? p->Skinned() : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ Bar

Bar::Bar(int vertical) : Container("bar") {
    minSize.width = maxSize.width = 25;
    SetSizer(new AlignSizer(vertical));
}

void Bar::AddButton(Component* c, Align a) {
    static_cast<AlignSizer*>(sizer)->Add(c, int(children.size()), a);
    SetDirty();
}

// ------------------------------------------------------------------ StatusBar

StatusBar::StatusBar() : Container("statusbar") { minSize.height = maxSize.height = 20 * SkinManager::Dpi(); }

StatusBar::~StatusBar() {
    for (GLCharBuffer* b : columnBuffers)
        delete b;
}

void StatusBar::SetText(const std::string& t) {
    constexpr size_t kMax = 300;
    if (t.size() > kMax) {
        // Cut at a character boundary so that the shown text stays valid UTF-8.
        size_t cut = kMax;
        // Steps back over UTF-8 continuation bytes, those of the form 10xxxxxx. If a two-byte
        // character occupies bytes 299 and 300, the cut moves to 299 and drops it whole; with the
        // dots the text has 302 bytes.
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80)
            --cut;
        text = t.substr(0, cut) + "...";
    } else {
        text = t;
    }
    textBuffer.count = 0;
}

void StatusBar::SetColumn(int i, const std::string& t) {
    if (i < 0)
        return;
    if (size_t(i) >= columnTexts.size()) {
        // Texts and buffers grow together, so that an index valid for one is valid for the other:
        // setting column 3 of an empty bar makes four of each. The destructor deletes the buffers.
        columnTexts.resize(size_t(i) + 1);
        while (columnBuffers.size() < columnTexts.size())
            columnBuffers.push_back(new GLCharBuffer);
    }
    columnTexts[size_t(i)] = t;
    columnBuffers[size_t(i)]->count = 0;
}

void StatusBar::Render() {
    const rect r(roffsetx, roffsety, position.width, position.height);
    DoFill(r, true, false, false, false);
    // -1 means no colour of its own; otherwise a box covers the fill just drawn and the text on it
    // turns black.
    if (color != -1) {
        guiPainter().Box(wxRect(int(r.x), int(r.y), int(r.width), int(r.height)), unsigned(color), 1.0f);
        if (font) {
            setTextColour(font, 0);
            font->bgColor = color & 0xFFFFFF;
        }
    }
    if (font)
        font->RenderString(roffsetx + padding[0], roffsety + padding[1], text, 1, &textBuffer, true, nullptr, nullptr,
                           0);
}

// ------------------------------------------------------------------ TabButton

TabButton::TabButton(const std::string& c, const char* dom, std::function<void()> onClick, int extra)
    : Component(dom), caption(c), extraMargin(extra) {
    if (onClick)
        clickCallbacks += std::move(onClick);
}

bool TabButton::ProcessEvent(Event* e) {
    if (e->type == evEnter || e->type == evLeave)
        SetDirty();
    // A click uses the zones found by the last motion event. The shown flags are tested here
    // because motion sets the zones even for a hidden glyph, whose area then counts as the button
    // itself.
    if (e->type == evLeftDown) {
        if (pinShown && overPin)
            pinCallbacks();
        else if (closeShown && overClose)
            closeCallbacks();
        else
            clickCallbacks();
    }
    if (e->type == evMotion) {
        // For a width of 100 the close zone begins above 87 and the pin zone lies between 76 and
        // 87. Render places the glyphs at the same 13 and 24 from the right, so these numbers must
        // change together.
        const float x = float(e->x), w = position.width;
        overClose = x > w - 13;
        overPin = w - 24 < x && x < w - 13;
    }
    if (e->type == evLeave)
        overPin = overClose = false;
    return true;
}

void TabButton::Render() {
    const float w = position.width;
    DoFill(rect(roffsetx, roffsety, w, position.height), true, HasMouseFocus(), selected, HasFocus());
    if (textBackground == kNoColour)
        if (CssSkinnedObject* p = skinnedParent(this); p && font)
            font->bgColor = int(p->textBackground & 0xFFFFFF);
    if (font) {
        setTextColour(font, GetTextColor());
        font->RenderString(roffsetx + padding[0], roffsety + padding[1], caption, 1, &captionBuffer, true, nullptr,
                           nullptr, 0);
    }
    SkinManager* skin = SkinManager::instance;
    if (!skin)
        return;
    if (closeShown)
        skin->DoGlyph(point(roffsetx + w - 13, roffsety + 5), "close_small.png", overClose ? 0x999999 : 0x555555);
    if (pinShown)
        skin->DoGlyph(point(roffsetx + w - 24, roffsety + 5), "pin_small.png", overPin ? 0x999999 : 0x555555);
}

void TabButton::RefreshSize() {
    const float fs = float(font ? font->pixelSize : 0);
    minSize = maxSize =
        guisize(float(font ? font->StringLength(caption) : 0) + padding[0] + padding[2], fs + padding[1] + padding[3]);
    // The margin is added to, not set, so without the flag it would grow with each call. An extra
    // of 10 at a scale of 1.5 adds 15 once.
    if (!marginApplied && extraMargin > 0) {
        margin[0] += float(extraMargin) * SkinManager::Dpi();
        marginApplied = true;
    }
}

// ------------------------------------------------------------------ TabBar

TabBar::TabBar(int vertical, const char* dom, const char* buttonDom) : Container(dom), buttonDomName(buttonDom) {
    if (vertical)
        minSize.width = maxSize.width = 23;
    else
        minSize.height = maxSize.height = 23;
    SetSizer(new AlignSizer(vertical));
}

void TabBar::AddButton(TabButton* b) {
    if (!b)
        return;
    const int index = int(children.size());
    b->clickCallbacks += [this, index] { selectedIndex = index; };
    static_cast<AlignSizer*>(sizer)->Add(b, index, alignNormal);
    sizer->Size();
}

void TabBar::AddIcon(Bitmap* b) {
    if (!b)
        return;
    static_cast<AlignSizer*>(sizer)->Add(b, int(children.size()) + 100, alignLast);
    sizer->Size();
}

void TabBar::InheritBackground() {
    // Once a real colour has been copied, later calls leave it alone, even if the parent's
    // changes.
    if (textBackground == kNoColour)
        if (CssSkinnedObject* p = skinnedParent(this))
            textBackground = p->textBackground;
}

void TabBar::Render() {
    DoFill(rect(roffsetx, roffsety, position.width, position.height), true, false, false, false);
    InheritBackground();
    Container::Render();
}

void TabBar::RefreshSize() {
    if (children.empty())
        return;
    Component* first = children.front();
    CssSkinnedObject* fs = first->Skinned();
    if (static_cast<AlignSizer*>(sizer)->vertical) {
        // Across a vertical bar the widest child decides: buttons 60 and 80 wide, with side
        // margins of 2 on the first, give 84. A horizontal bar takes the height of its first child
        // alone. Without children the earlier sizes stay.
        maxSize = guisize(0, kUnbounded);
        for (Component* c : children) {
            c->RefreshSize();
            maxSize.width = std::max(maxSize.width, c->maxSize.width);
        }
        if (fs)
            maxSize.width += fs->margin[0] + fs->margin[2];
    } else {
        maxSize.width = kUnbounded;
        first->RefreshSize();
        maxSize.height = first->maxSize.height;
        if (fs)
            maxSize.height += fs->margin[1] + fs->margin[3];
    }
}

// ------------------------------------------------------------------ Notebook

Notebook::Notebook() : Container("notebook"), bar(0, "notebookTab", "notebookButton") { bar.SetParent(this); }

Notebook::~Notebook() {
    for (Container* p : ownedPages) {
        // Detached before deletion, because InformDeletion erases from ownedPages and would upset
        // this loop if a dying page called it. AddTab does not enter its page in ownedPages, so it
        // takes no ownership.
        p->SetParent(nullptr);
        delete p;
    }
    pages.clear();
    bar.SetParent(nullptr);
}

void Notebook::InformDeletion(Component* c) {
    Container::InformDeletion(c);
    pages.erase(std::remove(pages.begin(), pages.end(), c), pages.end());
    ownedPages.erase(std::remove(ownedPages.begin(), ownedPages.end(), c), ownedPages.end());
}

void Notebook::AddTab(const std::string& caption, Container* page) {
    if (!page)
        return;
    const int index = int(pages.size());
    bar.AddButton(new TabButton(
        caption, "notebookButton", [this, index] { selectedIndex = index; }, 0));
    // Pages are not children, but they take their style and screen place through the notebook.
    page->SetParent(this);
    page->position.x = 0;
    page->position.y = float(kTabRow);
    page->Resize(int(position.width), int(position.height) - kTabRow);
    pages.push_back(page);
}

void Notebook::Resize() {
    Container::Resize();
    bar.position.x = bar.position.y = 0;
    bar.Resize(int(position.width), kTabRow);
    for (Container* p : pages) {
        p->position.x = 0;
        p->position.y = float(kTabRow);
        p->Resize(int(position.width), int(position.height) - kTabRow);
    }
}

void Notebook::ReloadSkin() {
    Container::ReloadSkin();
    bar.ReloadSkin();
    for (Container* p : pages)
        p->ReloadSkin();
}

void Notebook::Render() {
    bar.DoFill(rect(roffsetx, roffsety, bar.position.width, bar.position.height), true, false, false, false);
    bar.InheritBackground();
    // Goes past TabBar::Render, whose fill and background step were just done with the notebook's
    // own offsets.
    bar.Container::Render();
    // InformDeletion shortens the list without touching selectedIndex, so the index can lie past
    // the end.
    if (selectedIndex >= 0 && size_t(selectedIndex) < pages.size()) {
        Container* p = pages[size_t(selectedIndex)];
        roffsetx += p->position.x;
        roffsety += p->position.y;
        p->Render();
        roffsetx -= p->position.x;
        roffsety -= p->position.y;
    }
}

bool Notebook::ProcessEvent(Event* e) {
    switch (e->type) {
    case evFocusSet:
    case evFocusLost:
    case evCapture:
    case evFreeMouse:
        // Routing records of this notebook itself: offering them to the bar
        // and the page would send them back up here without end.
        return Container::ProcessEvent(e);
    default: break;
    }
    // The bar goes first, so that a click on a tab can change selectedIndex before the page is
    // looked up. Its result is ignored, and the page is offered the event as well.
    bar.Container::ProcessEvent(e);
    if (selectedIndex < 0 || size_t(selectedIndex) >= pages.size())
        return false;
    Container* p = pages[size_t(selectedIndex)];
    // The page gets coordinates relative to itself: for a page at y 25, 60 becomes 35. They are
    // put back afterwards because the caller may go on using the same event.
    e->x -= int(p->position.x);
    e->y -= int(p->position.y);
    const bool r = p->ProcessEvent(e);
    e->x += int(p->position.x);
    e->y += int(p->position.y);
    return r;
}
