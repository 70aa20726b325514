/*
 * Shows a provider's rows as a scrolling list with selection, in-place renaming and drag
 * reordering. ProcessEvent turns a pointer position into a row, updates the selection, hover and
 * press state, and tells the provider; Render draws from the same state. The selection is kept in
 * ascending order, which the binary searches and range steps rely on. While labelEditing is set,
 * events go to the embedded editor until the edit is committed or cancelled. The providers hold
 * the row data, and CheckListBox serves as its own provider, with a check mark for each row.
 */
#include "gui/listbox.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "gui/scrollpane.h"

// ------------------------------------------------------------------ ListBox

ListBox::ListBox(DataProvider* p) : Container("listbox"), provider(p) {
    if (provider)
        provider->owner = this;
    editor.SetSingleLine();
    canReceiveDblClick = true;
}

ListBox::~ListBox() {
    delete provider;
    provider = nullptr;
    for (GLCharBuffer* b : rowBuffers)
        delete b;
    rowBuffers.clear();
    // The editor is a member, listed nowhere: nothing must be told about it.
    if (focus == &editor)
        focus = nullptr;
    editor.parent = nullptr;
}

void ListBox::SetDataProvider(DataProvider* p) {
    provider = p;
    if (provider)
        provider->owner = this;
}

int ListBox::lineHeightPx() { return itemStyle.font ? itemStyle.font->pixelSize : 0; }

float ListBox::rowHeight() { return float(lineHeightPx()) + itemStyle.padding[1] + itemStyle.padding[3]; }

// Counts the rows above this one that take up space. Without a filter that is the row number
// itself; with one, each earlier row is put through ProcessItem before ItemShown is asked, so the
// cost grows with the row.
size_t ListBox::shownBefore(int row) {
    if (row <= 0 || !provider)
        return 0;
    if (!provider->filtered)
        return size_t(row);
    size_t n = 0;
    const size_t count = provider->GetCount();
    for (int i = 0; i < row && size_t(i) < count; ++i) {
        provider->ProcessItem(i);
        if (provider->ItemShown(i))
            ++n;
    }
    return n;
}

int ListBox::IndexToPosition(int row) {
    return int(rowHeight() * float(shownBefore(row)) + float(scrollOffset.y) + itemStyle.padding[1] + padding[1]);
}

int ListBox::PositionToIndex(int y) {
    if (!provider)
        return -1;
    const float H = rowHeight();
    const int a = y - (int(padding[1]) + scrollOffset.y + int(itemStyle.padding[1]));
    if (a < 0 || H <= 0)
        return -1;
    const long r = long(float(a) / H);
    const size_t count = provider->GetCount();
    long result = r;
    if (provider->filtered) {
        // Finds the visible row with r visible rows before it. If rows 1 and 2 of five are hidden,
        // r = 1 passes row 0, skips those two and stops at row 3. When nothing matches, result
        // stays at count and the final check returns -1.
        long shown = 0;
        result = long(count);
        for (size_t i = 0; i < count; ++i) {
            provider->ProcessItem(int(i));
            const bool isShown = provider->ItemShown(int(i));
            if (shown >= r && isShown) {
                result = long(i);
                break;
            }
            if (isShown)
                ++shown;
        }
    }
    return result >= 0 && size_t(result) < count ? int(result) : -1;
}

void ListBox::notify() {
    if (provider)
        provider->SelectionChanged(selection);
    Event e(evListSelect);
    ProcessEvent(&e);
}

void ListBox::SetSelection(int row) {
    // The cast through unsigned turns -1 into 4294967295, so negative rows fail the same check as
    // rows past the end.
    if (!provider || size_t(unsigned(row)) >= provider->GetCount())
        return;
    selection.clear();
    SelectionAdd(row, false);
}

// Toggles the row: one already selected is removed, another is inserted at its sorted place. From
// {2, 5}, adding 3 gives {2, 3, 5} and adding 5 gives {2}. Only a row that is appended at the end
// of the selection is scrolled into view.
void ListBox::SelectionAdd(int row, bool notifyIt) {
    if (!provider || row == -1 || size_t(unsigned(row)) >= provider->GetCount())
        return;
    const size_t r = size_t(row);
    for (size_t i = 0; i < selection.size(); ++i) {
        if (selection[i] > r) {
            selection.insert(selection.begin() + long(i), r);
            if (notifyIt)
                notify();
            return;
        }
        if (selection[i] == r) {
            selection.erase(selection.begin() + long(i));
            if (notifyIt)
                notify();
            return;
        }
    }
    selection.push_back(r);
    if (notifyIt)
        notify();
    ScrollToItem(row);
}

// Clearing first makes the toggle in SelectionAdd an addition; without it, choosing the row
// already selected would deselect it. Row -1 just leaves the selection empty, with no
// notification.
void ListBox::reselect(int row, bool notifyIt) {
    selection.clear();
    SelectionAdd(row, notifyIt);
}

void ListBox::ClearBuffer(int row) {
    if (row == -1) {
        for (GLCharBuffer* b : rowBuffers)
            b->count = 0;
    } else if (row >= 0 && size_t(row) < rowBuffers.size()) {
        rowBuffers[size_t(row)]->count = 0;
    }
}

void ListBox::ScrollToItem(int row) {
    if (position.height == 0 || !scrollPane)
        return;
    const float H = rowHeight();
    const int h = int(H);
    const size_t n = shownBefore(row);
    const int top = int(H * float(n) + float(scrollOffset.y) + itemStyle.padding[1] + padding[1]);
    // With rows 20 high, a view 100 high and no padding, row 9 at offset 0 has top 180, which is
    // past 80, so the target is 180 - 100 + 40 = 120. That leaves one spare row height below it.
    if (float(top) > position.height - float(h))
        scrollPane->ScrollTo(-1, int(float(n) * float(h) + padding[1] - position.height + 2.0f * float(h)));
    else if (top < 0)
        scrollPane->ScrollTo(-1, int(float(n) * float(h) + padding[1]));
}

void ListBox::LabelEdit() {
    if (!provider || !provider->canRename || selection.empty() || labelEditing)
        return;
    const size_t row = selection[0];
    if (row >= provider->GetCount())
        return;
    labelEditing = true;
    editor.SetParent(this);
    editor.RefreshSize();
    const float H = rowHeight();
    // Taking the scroll offset off again stores the editor's place in list coordinates; editEvent
    // and Render add the current offset, so the editor stays on its row while the list scrolls.
    const int y = int(H * float(shownBefore(int(row))) + float(scrollOffset.y) + itemStyle.padding[1] + padding[1]) -
                  scrollOffset.y;
    editor.position = rect(0, float(y), position.width, editor.maxSize.height);
    editor.SetText(provider->GetItemAt(row));
    const size_t end = editor.GetText().size();
    editor.selections.assign(1, TextBox::Selection(int(end), int(end), int(end)));
    WantsFocus();
    focus = &editor;
}

void ListBox::commitEdit() {
    // Cleared before anything else, so an event raised by the focus change or the callbacks below
    // takes the normal path and does not commit a second time.
    labelEditing = false;
    if (focus == &editor)
        focus = nullptr;
    // The row may have gone while the editor was open: nothing is renamed.
    if (selection.empty() || !provider || selection[0] >= provider->GetCount()) {
        labelEditCancelCallbacks();
        return;
    }
    provider->RenameItem(selection[0], editor.GetText());
    WantsFocus();
    labelEditDoneCallbacks();
}

bool ListBox::editEvent(Event* e) {
    if (e->type == evKeyDown && e->keyCode == keyEscape) {
        labelEditing = false;
        if (focus == &editor)
            focus = nullptr;
        labelEditCancelCallbacks();
        return true;
    }
    if (e->type == evFocusLost) {
        commitEdit();
        return true;
    }
    if (e->type == evKeyDown && (e->keyCode == keyReturn || e->keyCode == keyPadEnter) && !selection.empty()) {
        commitEdit();
        return true;
    }
    const float top = float(scrollOffset.y) + editor.position.y;
    // The editor gets mouse positions in its own coordinates.
    const int dx = int(editor.position.x), dy = int(top);
    // The event belongs to the caller, so each path below adds the shift back after the editor has
    // seen it.
    if (e->IsMouse()) {
        e->x -= dx;
        e->y -= dy;
    }
    // A release above or below the editor commits. With the editor at 40 and offset -10, top is
    // 30, so a release at y 25 becomes -5 and ends the edit.
    if (e->type == evLeftUp && !selection.empty() && (float(e->y) < 0 || float(e->y) > editor.position.height)) {
        editor.ProcessEvent(e);
        e->x += dx;
        e->y += dy;
        commitEdit();
        return true;
    }
    editor.ProcessEvent(e);
    if (e->IsMouse()) {
        e->x += dx;
        e->y += dy;
    }
    return true;
}

bool ListBox::ProcessEvent(Event* e) {
    if (labelEditing)
        return editEvent(e);
    Component::ProcessEvent(e);
    if (!provider)
        return false;
    const size_t count = provider->GetCount();
    // Moves from the lowest selected row, collapsing a multiple selection. With no row in that
    // direction, target stays f and the same row is selected again.
    auto arrows = [&]() {
        if (e->altDown || selection.empty())
            return;
        const size_t f = selection[0];
        size_t target = f;
        if (e->keyCode == keyUp && f > 0) {
            for (size_t i = f; i-- > 0;) {
                provider->ProcessItem(int(i));
                if (i == 0 || !provider->filtered || provider->ItemShown(int(i))) {
                    target = i;
                    break;
                }
            }
        } else if (e->keyCode == keyDown && f + 1 < count) {
            for (size_t i = f + 1; i < count; ++i) {
                provider->ProcessItem(int(i));
                if (i + 1 == count || !provider->filtered || provider->ItemShown(int(i))) {
                    target = i;
                    break;
                }
            }
        } else if (e->keyCode != keyUp && e->keyCode != keyDown) {
            return;
        }
        // In drop-down mode moving is silent, and Return announces the choice.
        reselect(int(target), !dropDownMode);
        SetDirty();
    };
    auto control = [&]() {
        if (e->keyCode != keyA)
            return;
        selection.clear();
        for (size_t r = 0; r < provider->GetCount(); ++r)
            SelectionAdd(int(r), true);
    };
    // The row under the pointer, offered to the provider first.
    auto offer = [&]() {
        // wheelDelta carries the row number to the provider, with -1 for no row, and the press and
        // motion cases read it back from there.
        e->wheelDelta = PositionToIndex(e->y);
        return provider->ItemProcessEvent(e);
    };
    switch (e->type) {
    case evKeyDown:
        if (e->controlDown) {
            control();
            return true;
        }
        if (e->altDown)
            return true;
        if (e->keyCode == keySpace)
            SetDirty();
        if (e->keyCode == keyReturn && !selection.empty()) {
            if (dropDownMode) {
                reselect(int(selection[0]), true);
                return true;
            }
            LabelEdit();
        }
        if (e->keyCode == keyF1 + 1 && !selection.empty())
            LabelEdit();
        arrows();
        return true;
    case evKeyOther:
        if (e->controlDown)
            control();
        else if (!e->altDown)
            arrows();
        return true;
    case evText: {
        if (selection.empty())
            return true;
        const size_t f = selection[0];
        const int ch = e->keyCode;
        // std::tolower is defined only for unsigned char values and EOF, so other codes are
        // dropped.
        if (ch < 0 || ch > 255)
            return true;
        const int want = std::tolower(ch);
        auto matches = [&](size_t r) {
            const char* t = provider->GetItemAt(r);
            return t && *t && std::tolower((unsigned char)t[0]) == want;
        };
        for (size_t r = f + 1; r < count; ++r)
            if (matches(r)) {
                reselect(int(r), !dropDownMode);
                return true;
            }
        // Wraps round to the rows above the current one. With apple, bob and avocado and the last
        // selected, typing a finds nothing below and picks apple.
        for (size_t r = 0; r < f && r < count; ++r)
            if (matches(r)) {
                reselect(int(r), !dropDownMode);
                return true;
            }
        return true;
    }
    case evLeftDown: {
        WantsFocus();
        if (offer())
            return true;
        const int row = e->wheelDelta;
        // Remembers what was selected before this press, so that the release can tell a click on
        // an already selected row, which may open the editor, from one that has just selected it.
        pressAnchor = selection.empty() ? -1 : int(selection[0]);
        if (e->shiftDown && !selection.empty()) {
            const long L = long(selection.back()), c = row;
            // A press below the rows stretches nothing.
            if (c >= 0) {
                // The range starts beside the highest selected row, since toggling L itself would
                // deselect it: with only 2 selected, a press on 5 adds 3, 4 and 5. These steps are
                // silent, and the provider is told once at the end.
                if (c < L)
                    for (long r = c; r < L; ++r)
                        SelectionAdd(int(r), false);
                else
                    for (long r = L + 1; r <= c; ++r)
                        SelectionAdd(int(r), false);
            }
            provider->SelectionChanged(selection);
        } else if (e->controlDown) {
            SelectionAdd(row, true);
        } else if (selection.size() >= 2 && hoverIndex >= 0 &&
                   std::binary_search(selection.begin(), selection.end(), size_t(hoverIndex))) {
            // A press inside a multiple selection keeps it, as it may begin a drag; if the button
            // is released on the same row, the selection collapses to that row.
            dragging = true;
        } else {
            selection.clear();
            if (row >= 0)
                SelectionAdd(row, true);
            else
                provider->SelectionChanged(selection);
        }
        pressIndex = hoverIndex;
        SetDirty();
        return true;
    }
    case evMotion: {
        if (offer())
            return true;
        const int row = e->wheelDelta;
        if (row != hoverIndex)
            SetDirty();
        hoverIndex = row;
        if (e->leftDown && row != pressIndex)
            dragging = true;
        return true;
    }
    case evLeftDClick:
        if (offer())
            return true;
        WantsFocus();
        LabelEdit();
        return true;
    case evLeftUp:
        if (!dragging) {
            // A plain release on the row selected before the press starts a rename, unless the
            // provider takes the event.
            if (pressAnchor == hoverIndex) {
                const int row = PositionToIndex(e->y);
                e->wheelDelta = row;
                if (!selection.empty() && int(selection[0]) == row && !provider->ItemProcessEvent(e))
                    LabelEdit();
            }
        } else if (hoverIndex == pressIndex) {
            dragging = false;
            reselect(hoverIndex, true);
        } else {
            dragging = false;
            moveSelected();
        }
        SetDirty();
        return true;
    case evLeave:
        // During a drag, no hovered row means the end of the list to both Render and moveSelected.
        hoverIndex = -1;
        SetDirty();
        return true;
    case evWheelUp:
    case evWheelDown: return false;
    default: return true;
    }
}

void ListBox::moveSelected() {
    // Both providers leave a moved row at index `to` of the shortened list
    // (appended when `to` is past its end); the positions kept here follow
    // every row, so the new selection names the moved rows.
    std::vector<size_t> s = selection;
    std::vector<size_t> moved;
    for (size_t k = 0; k < s.size(); ++k) {
        const size_t count = provider->GetCount();
        if (count == 0 || s[k] >= count)
            break;
        const int t = hoverIndex;
        const size_t dest = t == -1 ? count : size_t(t);
        provider->MoveItem(s[k], dest);
        const size_t at = std::min(dest, count - 1);
        // Replays one move on another row's index: the removal pulls later rows up, and the
        // insertion pushes rows from at onwards down. Dragging rows 0 and 1 of five onto 3 puts
        // the first at 3 and turns the second's index into 0; its own move then shifts the first
        // to 2, leaving 2 and 3 selected.
        auto follow = [&](size_t& p) {
            if (p > s[k])
                --p;
            if (p >= at)
                ++p;
        };
        for (size_t j = k + 1; j < s.size(); ++j)
            follow(s[j]);
        for (size_t& p : moved)
            follow(p);
        moved.push_back(at);
        // A row coming from below the drop point pushes that point down by one, so the next lands
        // after it: 3 and 4 dragged onto 1 end at 1 and 2.
        if (t != -1 && s[k] > size_t(t))
            ++hoverIndex;
    }
    // Restores the ascending order that binary_search and SelectionAdd need.
    std::sort(moved.begin(), moved.end());
    selection = moved;
    ClearBuffer(-1);
}

void ListBox::attachStyles() {
    itemStyle.SetParent(this);
    itemStyle.Resize();
    if (scrollPane)
        scrollPane->step = int(rowHeight()) * 3;
}

void ListBox::Resize() {
    Container::Resize();
    attachStyles();
}

void ListBox::RefreshSize() {
    if (!provider) {
        maxSize.height = kUnbounded;
        return;
    }
    maxSize.height = rowHeight() * float(provider->GetCount()) + itemStyle.padding[1] + itemStyle.padding[3];
}

void ListBox::Render() {
    DoFill(rect(roffsetx, roffsety, position.width, position.height), true, false, false, false, -1);
    if (!provider)
        return;
    ComponentClip clip(this);
    const size_t count = provider->GetCount();
    if (rowBuffers.size() < count) {
        rowBuffers.reserve(count);
        while (rowBuffers.size() < count)
            rowBuffers.push_back(new GLCharBuffer);
    }
    TFreetypeFont* f = itemStyle.font;
    const int lineH = lineHeightPx();
    const float padT = itemStyle.padding[1], padB = itemStyle.padding[3], padL = itemStyle.padding[0];
    const float listT = padding[1], listL = padding[0];
    const int step = int(rowHeight());
    const float ox = roffsetx, oy = roffsety;
    // Drawing a row changes the colour in the font object itself, so the value found here is put
    // back at the end.
    const int savedColour = f ? f->textColor : 0;
    // Starts one text line above the offset because each shown row adds step before it is drawn.
    int y = scrollOffset.y - lineH;
    auto drawRow = [&](size_t row, bool hovered, bool selected) {
        const rect rr(ox + listL, oy + listT + float(y) - padT, position.width - listL, float(lineH) + padT + padB);
        const float tx = float(scrollOffset.x) + ox + listL + padL, ty = oy + listT + float(y);
        itemStyle.underlayColor = textBackground;
        if (f)
            f->bgColor = int(textBackground & 0xFFFFFFu);
        if (provider->OwnRenderer()) {
            provider->RenderItem(int(row), rr, &itemStyle, hovered, selected, int(tx), int(ty), *rowBuffers[row]);
        } else {
            itemStyle.DoFill(rr, true, hovered, selected, false, int(row));
            if (f) {
                f->textColor = int(itemStyle.GetTextColor());
                const char* t = provider->GetItemAt(row);
                if (t) {
                    const size_t len = utf8Cut(t, strnlen(t, kMaxRowBytes + 4), kMaxRowBytes);
                    f->RenderString_i(tx, ty, t, t + len, 1, nullptr, 0, rowBuffers[row], true, nullptr);
                }
            }
        }
        provider->RenderAttachments(rr, int(row), &itemStyle, selected, hovered);
    };
    for (size_t row = 0; row < count; ++row) {
        provider->ProcessItem(int(row));
        if (provider->filtered && !provider->ItemShown(int(row)))
            continue;
        y += step;
        if (float(y) - padT > position.height)
            break;
        const bool selected = std::binary_search(selection.begin(), selection.end(), row);
        const bool hovered = int(row) == hoverIndex;
        // The dragged rows are drawn in front of the hovered one, and each moves y on by a row
        // even when it is out of view.
        if (dragging && hovered && !selected) {
            for (size_t s : selection) {
                if (s < count && y + lineH >= 0)
                    drawRow(s, true, false);
                y += step;
            }
        }
        if (dragging && selected && !hovered) {
            // It travels with the pointer and takes no place here.
            y -= step;
            continue;
        }
        // Rows above the view are passed over only after y has advanced, so those below keep their
        // place.
        if (y + lineH < 0)
            continue;
        drawRow(row, hovered, selected);
    }
    // With no row hovered, the dragged ones are drawn after the last row, where moveSelected would
    // append them.
    if (dragging && hoverIndex == -1) {
        for (size_t s : selection) {
            y += step;
            if (s < count)
                drawRow(s, false, true);
        }
    }
    if (f)
        f->textColor = savedColour;
    if (labelEditing) {
        const float dx = editor.position.x, dy = float(scrollOffset.y) + editor.position.y;
        roffsetx += dx;
        roffsety += dy;
        editor.Render();
        roffsetx -= dx;
        roffsety -= dy;
    }
}

// ------------------------------------------------------------------ providers

namespace {

// The target index counts in the list after the removal: moving index 0 to 2 in a b c d leaves b c
// d, then gives b c a d.
template <class T>
void moveEntry(std::vector<T>& v, size_t from, size_t to) {
    if (from >= v.size())
        return;
    T item = std::move(v[from]);
    v.erase(v.begin() + long(from));
    if (to >= v.size())
        v.push_back(std::move(item));
    else
        v.insert(v.begin() + long(to), std::move(item));
}

}  // namespace

void StringVecDataProvider::MoveItem(size_t from, size_t to) { moveEntry(items, from, to); }

void StringVecDataProvider::SelectionChanged(const std::vector<size_t>& selection) {
    // An empty or multiple selection calls nothing.
    if (selection.size() == 1)
        selectionCallbacks(int(selection[0]));
}

void StringVecDataProvider::SetData(const std::vector<std::string>& data) {
    if (owner)
        owner->ClearBuffer(-1);
    items = data;
}

void StringVoidVecDataProvider::MoveItem(size_t from, size_t to) {
    // Checked against both lists before either changes, so each text keeps its data at the same
    // index.
    if (from >= items.size() || from >= data.size())
        return;
    moveEntry(items, from, to);
    moveEntry(data, from, to);
}

// ------------------------------------------------------------------ CheckListBox

CheckListBox::CheckListBox() : ListBox(nullptr) {
    // The object is its own provider, so the base was built with null and is given this only once
    // the provider part exists.
    SetDataProvider(this);
    canRename = false;
    filtered = false;
    canReceiveDblClick = false;
}

CheckListBox::~CheckListBox() {
    // The list box must not delete the provider part of this object.
    provider = nullptr;
    checkBox.parent = nullptr;
}

void CheckListBox::Add(const char* text) {
    items.emplace_back(text ? text : "");
    checked.push_back(false);
    ClearBuffer(-1);
}

// Unlike Add, this leaves the row buffers alone; a row added at the end changes no earlier row.
void CheckListBox::Append(const char* text) {
    items.emplace_back(text ? text : "");
    checked.push_back(false);
}

void CheckListBox::Delete(unsigned row) {
    if (row >= items.size())
        return;
    ClearBuffer(-1);
    items.erase(items.begin() + long(row));
    checked.erase(checked.begin() + long(row));
}

void CheckListBox::Clear() {
    ClearBuffer(-1);
    items.clear();
    checked.clear();
}

void CheckListBox::SetString(unsigned row, const char* text) {
    if (row >= items.size())
        return;
    items[row] = text ? text : "";
    ClearBuffer(-1);
}

// Callbacks get 0 whatever the selection is, so they must read it from the list.
void CheckListBox::SelectionChanged(const std::vector<size_t>&) { selectionCallbacks(0); }

bool CheckListBox::ProcessEvent(Event* e) {
    // A release at x up to 34 toggles the mark of the row under it, then goes on to the list like
    // any other.
    if (e->type == evLeftUp && e->x <= 34) {
        const int row = ListBox::PositionToIndex(e->y);
        if (row >= 0 && size_t(row) < checked.size()) {
            checked[size_t(row)] = !checked[size_t(row)];
            checkCallbacks(row);
        }
    }
    return ListBox::ProcessEvent(e);
}

// Draws the background and text, then the box and its mark on top. textColor is left changed here;
// ListBox::Render restores it after the last row.
void CheckListBox::RenderItem(int row, const rect& rr, CssSkinnedObject* style, bool hovered, bool selected, int textX,
                              int textY, GLCharBuffer& buffer) {
    if (row < 0 || size_t(row) >= items.size())
        return;
    style->DoFill(rr, true, hovered, selected, false, row);
    if (TFreetypeFont* f = style->font) {
        f->textColor = int(style->GetTextColor());
        const std::string& t = items[size_t(row)];
        const size_t len = utf8Cut(t.data(), t.size(), kMaxRowBytes);
        f->RenderString_i(float(textX) + checkBox.padding[0] + 5, float(textY), t.data(), t.data() + len, 1, nullptr, 0,
                          &buffer, true, nullptr);
    }
    const rect box(rr.x + 5, rr.y, rr.width, rr.height);
    checkBox.DoFill(box, true, hovered, selected, false, -1);
    if (checked[size_t(row)])
        checkBox.DoGlyph(box, false);
}

void CheckListBox::Resize() {
    Container::Resize();
    attachStyles();
    checkBox.SetParent(this);
    checkBox.Resize();
}
