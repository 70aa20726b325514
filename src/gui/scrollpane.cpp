/*
 * Shows one content component through a fixed rectangle and scrolls it by changing the content's
 * scroll offset. Each bar keeps pos, page and total in content units; a press or drag on it sets
 * pos and fires callbacks, on which the pane copies the negated pos into the content. The wheel
 * and ScrollTo change pos from the pane's side and update the offset themselves. An evSize event
 * runs the layout, which decides which bars are shown and gives those their page and total. Shown
 * bars are in the child list while hidden ones are held by pointer alone, so the shown flags must
 * always match that list.
 */
#include "gui/scrollpane.h"

#include <algorithm>

// ------------------------------------------------------------------ ScrollBar

ScrollBar::ScrollBar(int h) : Component("scrollbar"), horizontal(h) {
    // Only the thickness is fixed here, and it scales with the display: at a factor of 1.5 it is
    // 15. The pane's layout reads it back from maxSize to place the bar.
    const float t = 10.0f * SkinManager::Dpi();
    if (horizontal == 1) {
        minSize.height = t;
        maxSize.height = t;
    } else {
        minSize.width = t;
        maxSize.width = t;
    }
}

// The outer max must come last: when page exceeds total the upper limit is negative, and pos still
// ends at 0.
void ScrollBar::Validate() { pos = std::max(0, std::min(pos, total - page)); }

void ScrollBar::Thumb(float& length, float& offset) const {
    const float len = horizontal == 0 ? position.height : position.width;
    // Nothing to scroll over, or no room: the thumb fills the bar.
    if (total <= 0 || len <= 0) {
        length = std::max(len, 0.0f);
        offset = 0;
        return;
    }
    // With a vertical bar 200 long, total 1000, page 200 and pos 800, the share gives 40, raised
    // to 50 so that it can still be grabbed. The offset would be 160 but is held to 150, which
    // keeps the thumb's end on the bar.
    const float p = float(page) / float(total), q = float(pos) / float(total);
    if (horizontal == 0)
        length = float(int(std::max(50.0f, len * p)));
    else
        length = float(int(len * p));
    offset = std::max(0.0f, std::min(q * len, len - length));
}

void ScrollBar::Render() {
    DoFill(rect(roffsetx, roffsety, position.width, position.height), true, false, false, false);
    float l, off;
    Thumb(l, off);
    const float t = 10.0f * SkinManager::Dpi();
    if (horizontal != 0)
        thumb.DoFill(rect(roffsetx + off, roffsety, std::max(l, 100.0f), t), true, hovered, false, false);
    else
        thumb.DoFill(rect(roffsetx, roffsety + off, t, std::max(l, 50.0f)), true, hovered, false, false);
}

void ScrollBar::Resize() {
    Component::Resize();
    thumb.SetParent(parent);
    thumb.RefreshStyle();
}

bool ScrollBar::ProcessEvent(Event* e) {
    // Dragging divides by the bar's length, so a bar without length or total ignores presses and
    // drags.
    const bool usable =
        (horizontal == 0 || horizontal == 1) && total > 0 && (horizontal == 0 ? position.height : position.width) > 0;
    float l, off;
    Thumb(l, off);
    const int L = int(l), O = int(off);
    const int c = horizontal == 0 ? e->y : e->x;
    switch (e->type) {
    case evLeftDown:
        if (!usable)
            break;
        if (O <= c && c <= O + L) {
            CaptureMouse();
            // Remembers where inside the thumb it was grabbed, so the thumb does not jump to the
            // pointer on the first motion.
            dragOffset = c - O;
            dragging = true;
        } else {
            // A press beside the thumb moves by one page towards the pointer.
            if (c >= O + L)
                pos += page;
            if (c <= O)
                pos -= page;
            pos = std::max(0, std::min(pos, total - page));
            changeCallbacks();
        }
        break;
    case evLeftUp:
        FreeMouse();
        dragging = false;
        break;
    case evMotion:
        if (dragging && usable) {
            SetDirty();
            const float len = horizontal == 0 ? position.height : position.width;
            // Turns the thumb's new start into content units: with length 200, total 1000, a grab
            // 10 into the thumb and the pointer at 60, pos becomes 50 / 200 * 1000 = 250.
            const float E = float(c - dragOffset) / len * float(total);
            pos = int(std::min(std::max(E, 0.0f), float(total - page)));
            changeCallbacks();
        }
        break;
    case evEnter:
        hovered = true;
        SetDirty();
        break;
    case evLeave:
        hovered = false;
        SetDirty();
        break;
    default: break;
    }
    return true;
}

// ------------------------------------------------------------------ ScrollPane

ScrollPane::ScrollPane() : Container("scrollpane") {}

ScrollPane::ScrollPane(Component* c) : Container("scrollpane") { SetChild(c); }

ScrollPane::~ScrollPane() {
    // A shown bar is in the child list and is left alone here; only a hidden one, which no list
    // holds, is deleted.
    if (hBar && !hBarShown)
        delete hBar;
    if (vBar && !vBarShown)
        delete vBar;
    hBar = vBar = nullptr;
}

void ScrollPane::SetChild(Component* c) {
    children.clear();
    focus = mouseFocus = capture = nullptr;
    // The old bars are no children any more: they go here.
    delete hBar;
    delete vBar;
    hBar = vBar = nullptr;
    hBarShown = vBarShown = false;
    content = c;
    if (!c)
        return;
    c->scrollPane = this;
    maxSize = c->maxSize;
    minSize = c->minSize;
    vBar = new ScrollBar(0);
    hBar = new ScrollBar(1);
    vBar->changeCallbacks.Add([this]() { ScrollChanged(); });
    hBar->changeCallbacks.Add([this]() { ScrollChanged(); });
    // The bars get their parent now but join the children only when layout shows them. From here
    // on, having content means that both bars exist, which ScrollTo and layout rely on.
    vBar->SetParent(this);
    hBar->SetParent(this);
    c->SetParent(this);
    children.push_back(c);
}

void ScrollPane::ScrollChanged() {
    if (!content || !hBar || !vBar)
        return;
    // The offset is the negated position: pos 120 gives -120, which shifts the content up or left.
    content->scrollOffset.x = -hBar->pos;
    content->scrollOffset.y = -vBar->pos;
}

void ScrollPane::ScrollTo(int x, int y) {
    if (!content)
        return;
    // -1 leaves that axis as it is; other negative values are clamped to 0.
    if (x != -1) {
        content->RefreshSize();
        // Page and total are brought up to date before Validate, since it clamps against them:
        // with total 900 and page 300, a request for 1000 becomes 600.
        hBar->page = int(position.width);
        hBar->total = int(content->maxSize.width);
        hBar->pos = x;
        hBar->Validate();
        content->scrollOffset.x = -hBar->pos;
        ProcessEvent(Event(evSize));
    }
    if (y != -1) {
        content->RefreshSize();
        vBar->page = int(position.height);
        vBar->total = int(content->maxSize.height);
        vBar->pos = y;
        vBar->Validate();
        content->scrollOffset.y = -vBar->pos;
        ProcessEvent(Event(evSize));
    }
}

void ScrollPane::GetScrollPos(int& x, int& y) const {
    // Gives the raw offsets, so a pane scrolled to 120 reports -120, the opposite sign of what
    // ScrollTo takes.
    x = content ? content->scrollOffset.x : 0;
    y = content ? content->scrollOffset.y : 0;
}

bool ScrollPane::ProcessEvent(Event* e) {
    switch (e->type) {
    case evKeyDown:
    case evKeyOther:
    case evKeyUp:
    case evText:
        if (content)
            content->ProcessEvent(e);
        return true;
    case evLeftDown:
    case evLeftUp:
    case evMiddleDown:
    case evMiddleUp:
    case evRightDown:
    case evRightUp:
    case evLeftDClick:
    case evMotion:
    case evEnter:
    case evLeave:
        // Child positions are in the same space as the pane's own position, so the event is
        // shifted into it for the dispatch and shifted back for the caller. For a pane at (20,
        // 30), a click at (5, 5) is passed on as (25, 35).
        e->x = int(float(e->x) + position.x);
        e->y = int(float(e->y) + position.y);
        Container::ProcessEvent(e);
        e->x = int(float(e->x) - position.x);
        e->y = int(float(e->y) - position.y);
        return true;
    case evWheelUp:
    case evWheelDown: {
        // The children get the wheel first, and the pane scrolls only if none of them took it.
        if (Container::ProcessEvent(e))
            return true;
        ScrollBar* bar = (e->altDown && hBarShown) ? hBar : (vBarShown ? vBar : nullptr);
        if (bar) {
            // Computed in 64 bits and limited before narrowing, so a large delta cannot wrap. With
            // step 50, a delta of 3 takes pos 120 to -30, which Validate makes 0.
            const int64_t moved = int64_t(bar->pos) - int64_t(e->wheelDelta) * step;
            bar->pos = int(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, moved)));
            bar->Validate();
        }
        ScrollChanged();
        return true;
    }
    case evSize: layout(); return true;
    default: return Container::ProcessEvent(e);
    }
}

void ScrollPane::layout() {
    if (!content)
        return;
    // Each layout starts again from the full rectangle, so the strips taken off for the bars at
    // the end do not add up over repeated calls.
    content->position = position;
    content->ProcessEvent(Event(evSize));
    content->RefreshSize();
    if (CssSkinnedObject* s = content->Skinned())
        for (int i = 0; i < 4; ++i)
            margin[i] = s->margin[i];
    const guisize cmax = content->maxSize;
    // An unbounded maximum is a marker and not a size, so it never calls for a bar.
    const bool needV = cmax.height != kUnbounded && cmax.height > position.height;
    if (needV) {
        if (!vBarShown)
            children.insert(children.begin(), vBar);
        vBar->position = position;
        // Puts the bar against the right edge: a pane at x 20, 300 wide, with a bar 10 wide places
        // it at 310.
        vBar->position.x += vBar->position.width - vBar->maxSize.width;
        vBar->position.width = vBar->maxSize.width;
        vBarShown = true;
        vBar->page = int(position.height);
        vBar->total = int(cmax.height);
    } else if (vBarShown) {
        children.erase(std::remove(children.begin(), children.end(), vBar), children.end());
        forget(vBar);
        // Returns the content to the start of this axis; otherwise it would stay shifted with no
        // bar to bring it back. The bar object is kept for the next time it is needed.
        vBar->pos = 0;
        vBar->Validate();
        ScrollChanged();
        vBarShown = false;
    }
    // Content that cannot shrink to the pane's width also needs the bar, even with an unbounded
    // maximum: a minimum of 400 in a pane of 300 gives a total of 400.
    const bool byMin = content->minSize.width != kUnbounded && content->minSize.width > position.width;
    const bool needH = byMin || (cmax.width != kUnbounded && cmax.width > position.width);
    if (needH) {
        if (!hBarShown)
            children.insert(children.begin(), hBar);
        hBar->position = position;
        hBar->position.y += hBar->position.height - hBar->maxSize.height;
        hBar->position.height = hBar->maxSize.height;
        hBarShown = true;
        hBar->page = int(position.width);
        hBar->total = int(byMin ? content->minSize.width : cmax.width);
    } else if (hBarShown) {
        children.erase(std::remove(children.begin(), children.end(), hBar), children.end());
        forget(hBar);
        hBar->pos = 0;
        hBar->Validate();
        ScrollChanged();
        hBarShown = false;
    }
    if (vBarShown)
        content->position.width -= vBar->position.width;
    if (hBarShown)
        content->position.height -= hBar->position.height;
}

void ScrollPane::Render() {
    if (!content)
        return;
    // The old size is noted before the refresh, so a change in whole units triggers a new layout
    // before anything is drawn.
    const int w = int(content->maxSize.width), h = int(content->maxSize.height);
    RefreshSize();
    const guisize m = content->maxSize;
    if (int(m.width) != w || int(m.height) != h || (m.height != kUnbounded && m.height > position.height && !vBarShown))
        ProcessEvent(Event(evSize));
    // Every clip pushed is paired with one removal; a detached pane pushes none.
    BaseContainer* base = GetBase();
    const size_t depth = base ? base->scissorStack.size() : 0;
    Scissor(position);
    content->Render();
    if (base && base->scissorStack.size() > depth)
        base->ScissorDisable();
    for (ScrollBar* bar : {vBar, hBar}) {
        if (!(bar == vBar ? vBarShown : hBarShown))
            continue;
        // The bar draws at the current origin, so the origin is moved to the bar's place for this
        // one call and then back, leaving it right for the next bar.
        const float dx = bar->position.x - position.x, dy = bar->position.y - position.y;
        roffsetx += dx;
        roffsety += dy;
        bar->Render();
        roffsetx -= dx;
        roffsety -= dy;
    }
}

void ScrollPane::RefreshSize() {
    if (hBar)
        hBar->RefreshStyle();
    if (vBar)
        vBar->RefreshStyle();
    if (content)
        content->RefreshSize();
}

void ScrollPane::Resize() {
    ProcessEvent(Event(evSize));
    RefreshStyle();
    if (vBar)
        vBar->Resize();
    if (hBar)
        hBar->Resize();
    if (content)
        content->Resize();
}

void ScrollPane::Scissor(const rect& r) {
    if (!parent)
        return;
    rect m = r;
    if (content) {
        // The clip moves with the scrolled content but its corner stops at the content's own: with
        // offset -120 and content at y 30, a y of 200 becomes 80, while 100 becomes 30 and not
        // -20.
        m.x = std::max(m.x + float(content->scrollOffset.x), content->position.x);
        m.y = std::max(m.y + float(content->scrollOffset.y), content->position.y);
    }
    parent->Scissor(m);
}

void ScrollPane::GetRealPos(int& x, int& y, bool flag) {
    // Content that applies its own scroll has already counted the offset, and adding it here would
    // count it twice.
    if (content && !content->AppliesOwnScroll()) {
        x += content->scrollOffset.x;
        y += content->scrollOffset.y;
    }
    if (parent)
        parent->GetRealPos(x, y, flag);
}

Component* ScrollPane::GetComponentUnderMouse(point p) { return content ? content->GetComponentUnderMouse(p) : this; }

void ScrollPane::DebugDraw() {
    if (content)
        content->DebugDraw();
}
