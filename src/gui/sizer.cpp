/*
 * Lays out a container's components in two phases. In the align and grid sizers RefreshSize works
 * from the inside out and derives maxSize from the visible items; Size then works from the outside
 * in and divides the inner area among them. An outer sizer writes a nested sizer's area and then
 * calls its Size, while an outermost sizer measures the parent container. Nested sizers are owned
 * and deleted by the sizer that holds them; components are only pointed to, so Forget must drop
 * them before they die.
 */
#include "gui/sizer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/wxlog.h"
#include "fonts/font.h"
#include "gui/component.h"
#include "gui/guidraw.h"
#include "gui/skinmanager.h"

namespace {

// kUnbounded is a marker compared for exact equality, so a value has to be tested with this before
// anything is added to it.
bool isMax(float v) { return v == kUnbounded; }

// Adds (or, with sign -1, removes) a skinned component's margins to its
// maximum size; unbounded members stay unbounded.
void addMargin(Component* c, float sign) {
    CssSkinnedObject* s = c->Skinned();
    if (!s)
        return;
    // Unbounded members are skipped for both signs, so a call with 1 and a later call with -1
    // cancel out. margin[0] and margin[2] count toward the width, margin[1] and margin[3] toward
    // the height.
    if (!isMax(c->maxSize.width))
        c->maxSize.width += sign * (s->margin[0] + s->margin[2]);
    if (!isMax(c->maxSize.height))
        c->maxSize.height += sign * (s->margin[1] + s->margin[3]);
}

// Moves a placed skinned component inside its margins.
void placeInMargin(Component* c) {
    CssSkinnedObject* s = c->Skinned();
    if (!s)
        return;
    // The position must still include the margins at this point: 100 by 40 at (0, 0) with four
    // margins of 5 becomes 90 by 30 at (5, 5). A second call would shrink it again.
    c->position.x += s->margin[0];
    c->position.y += s->margin[1];
    c->position.width -= s->margin[0] + s->margin[2];
    c->position.height -= s->margin[1] + s->margin[3];
}

float marginW(Component* c) {
    CssSkinnedObject* s = c->Skinned();
    return s ? s->margin[0] + s->margin[2] : 0.0f;
}
float marginH(Component* c) {
    CssSkinnedObject* s = c->Skinned();
    return s ? s->margin[1] + s->margin[3] : 0.0f;
}

void drawLabel(float x, float y, const char* tag, float w, float h) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d %d", tag, int(w), int(h));
    curFont.RenderString(x, y, text, 1, nullptr, false, nullptr, nullptr, 0);
}

}  // namespace

// A nested sizer starts from its area, an outermost one from (0, 0) with the container's size,
// since children are placed relative to the container. Borders are then taken off and fractions
// cut: an area at x 10, 200 wide, with a border of 5 gives ox 15 and w 190.
void Sizer::inner(int& ox, int& oy, int& w, int& h) const {
    const float l = border.x, t = border.y, r = border.width, b = border.height;
    float fx, fy, fw, fh;
    if (parentSizer) {
        fx = float(area.x) + l;
        fy = float(area.y) + t;
        fw = float(area.width) - r - l;
        fh = float(area.height) - b - t;
    } else {
        fx = l;
        fy = t;
        fw = (parent ? parent->position.width : 0.0f) - r - l;
        fh = (parent ? parent->position.height : 0.0f) - b - t;
    }
    ox = int(fx);
    oy = int(fy);
    w = int(fw);
    h = int(fh);
}

// Without a container the component still stays in the sizer's own list; only the link to a parent
// is missing.
void Sizer::adopt(Component* c) {
    if (parent)
        parent->AddChild(c);
    else
        BRN_LOG(wxLOG_Warning, L"A component was added to a sizer that belongs to no container");
}

// comps and sizers run in parallel and must have the same length. An index holds a component or a
// sizer, and an index where both are null draws nothing.
void Sizer::debugItems(const std::vector<Component*>& comps, const std::vector<Sizer*>& sizers) {
    if (!parentSizer && parent) {
        // Layout does not write the area of an outermost sizer, so it is filled in here for the
        // frame below.
        area.x = area.y = 0;
        area.width = int(parent->position.width);
        area.height = int(parent->position.height);
    }
    const float rx = roffsetx, ry = roffsety;
    guiPainter().Frame(wxRect(int(rx + area.x), int(ry + area.y), area.width, area.height), 0x0000FF, 1.0f);
    for (size_t i = 0; i < comps.size(); ++i) {
        if (Component* c = comps[i]) {
            if (!c->IsShown())
                continue;
            // roffsetx and roffsety are shared drawing offsets. They are moved to the component
            // for its DebugDraw and moved back by the same amount, so the next item starts from
            // the sizer's origin again.
            roffsetx += c->position.x + 1;
            roffsety += c->position.y + 1;
            c->DebugDraw();
            drawLabel(roffsetx + 5, roffsety + 20, "c", c->maxSize.width, c->maxSize.height);
            roffsetx -= c->position.x + 1;
            roffsety -= c->position.y + 1;
        } else if (Sizer* s = sizers[i]) {
            if (!s->IsVisible())
                continue;
            guiPainter().Box(
                wxRect(int(rx + s->area.x + 5), int(ry + s->area.y + 5), s->area.width - 10, s->area.height - 10),
                0xFF0000, 0.1f);
            s->DebugDraw();
            drawLabel(rx + s->area.x + 45, ry + s->area.y + 5, "q", s->maxSize.width, s->maxSize.height);
        }
    }
}

// ------------------------------------------------------------------ AlignSizer

AlignSizer::~AlignSizer() { Clear(); }

void AlignSizer::Add(Component* c, int priority, Align align) {
    if (!c)
        return;
    AlignMeta m;
    m.component = c;
    // The default priority is the item's index, so items added without one keep the order they
    // were added in: the third gets 2.
    m.priority = priority == -1 ? int(items.size()) : priority;
    m.align = align;
    items.push_back(m);
    adopt(c);
}

// Takes ownership of s. The parent is copied at this moment, so this sizer needs its container
// first, and components added to s before this call may find no container to join.
void AlignSizer::Add(Sizer* s, int priority, Align align) {
    if (!s)
        return;
    s->parent = parent;
    s->parentSizer = this;
    AlignMeta m;
    m.sizer = s;
    m.priority = priority == -1 ? int(items.size()) : priority;
    m.align = align;
    items.push_back(m);
}

// Deletes the nested sizers only; the components stay children of their container.
void AlignSizer::Clear() {
    for (AlignMeta& m : items)
        delete m.sizer;
    items.clear();
}

// c must not be null: items that hold a sizer have a null component and would be erased without
// their sizer being deleted.
void AlignSizer::Forget(Component* c) {
    items.erase(std::remove_if(items.begin(), items.end(), [c](const AlignMeta& m) { return m.component == c; }),
                items.end());
    for (AlignMeta& m : items)
        if (m.sizer)
            m.sizer->Forget(c);
}

bool AlignSizer::IsVisible() {
    for (AlignMeta& m : items) {
        if (m.component && m.component->IsShown())
            return true;
        if (m.sizer && m.sizer->IsVisible())
            return true;
    }
    return false;
}

// Follows the order of adding, not the sorted order that Size uses. The result is null when the
// next item is a nested sizer.
Component* AlignSizer::GetNext(Component* c) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].component != c)
            continue;
        if (i + 1 == items.size())
            return parentSizer ? parentSizer->GetNext(this) : nullptr;
        return items[i + 1].component;
    }
    return nullptr;
}

void AlignSizer::RefreshSize() {
    const float l = border.x, t = border.y, r = border.width, b = border.height;
    maxSize = guisize(-1, -1);
    // One pass over the items: measure gives an item's contribution, or
    // nothing (unbounded) to end the pass with 10000.
    auto pass = [&](bool heightPass, float start, bool sum, float extra) -> float {
        float acc = start;
        for (AlignMeta& m : items) {
            float v;
            if (m.component) {
                Component* c = m.component;
                if (!c->IsShown())
                    continue;
                // The result is already known here, so the height pass ends before the component
                // is refreshed.
                if (!vertical && heightPass && c->maxSizeSet && isMax(c->maxSize.height))
                    return kUnbounded;
                c->RefreshSize();
                const float mv = heightPass ? c->maxSize.height : c->maxSize.width;
                if (isMax(mv))
                    return kUnbounded;
                v = mv + (heightPass ? marginH(c) : marginW(c));
            } else {
                if (!m.sizer->IsVisible())
                    continue;
                m.sizer->RefreshSize();
                const float mv = heightPass ? m.sizer->maxSize.height : m.sizer->maxSize.width;
                if (isMax(mv))
                    return kUnbounded;
                v = mv;
            }
            acc = sum ? acc + v : std::max(acc, v + extra);
        }
        return acc == kUnbounded ? 0.0f : acc;
    };
    float h, w;
    // Along the stacking direction sizes add up on top of the borders; across it the largest item
    // plus the borders counts. In a vertical sizer with borders of 5, items of 100 by 20 and 80 by
    // 30 without margins give a height of 10 + 20 + 30 = 60 and a width of 110.
    if (vertical) {
        h = pass(true, t + b, true, 0);
        w = pass(false, 0, false, l + r);
    } else {
        h = pass(true, -1, false, t + b);
        w = pass(false, l + r, true, 0);
    }
    // -1 survives only in the height pass of a horizontal sizer with no visible item, which leaves
    // its height unbounded.
    maxSize.height = h == -1 ? kUnbounded : h;
    maxSize.width = w == -1 ? kUnbounded : w;
}

void AlignSizer::Size() {
    struct Item {
        AlignMeta meta;
        int size = -1;
    };
    std::vector<Item> list;
    for (AlignMeta& m : items) {
        if (m.component) {
            m.component->RefreshSize();
            if (!m.component->IsShown())
                continue;
            // From here until the placing loop below, maxSize includes the margins, so lengths are
            // shared out for the whole outer box. Each component in list has this undone there.
            addMargin(m.component, 1);
        } else {
            m.sizer->RefreshSize();
            if (!m.sizer->IsVisible())
                continue;
        }
        list.push_back(Item{m, -1});
    }
    // Items with alignLast come after all normal ones, then priority decides, and the stable sort
    // keeps the order of adding for equal priorities. They directly follow the item before them
    // and are not pushed to the far edge.
    std::stable_sort(list.begin(), list.end(), [](const Item& a, const Item& b) {
        if (a.meta.align != b.meta.align)
            return a.meta.align < b.meta.align;
        return a.meta.priority < b.meta.priority;
    });
    int ox, oy, W, H;
    inner(ox, oy, W, H);
    int length = vertical ? H : W;
    int n = int(list.size());
    // Items whose limit is below the equal share are fixed at that limit, and what they leave goes
    // to the others. With a length of 300 and limits of 50, unbounded and 120, the share is 100,
    // so the first gets 50; the share becomes 250 / 2 = 125, so the third gets 120; the unbounded
    // one gets the last 130.
    for (size_t i = 0; i < list.size();) {
        const int share = n > 0 ? length / n : length;
        Item& it = list[i];
        if (it.size == -1) {
            float m;
            if (it.meta.component)
                m = vertical ? it.meta.component->maxSize.height : it.meta.component->maxSize.width;
            else
                m = vertical ? it.meta.sizer->maxSize.height : it.meta.sizer->maxSize.width;
            if (float(share) > m && !isMax(m)) {
                it.size = int(m);
                if (it.meta.component) {
                    if (vertical)
                        it.meta.component->position.height = m;
                    else
                        it.meta.component->position.width = m;
                }
                --n;
                length -= int(m);
                // Starts over because the share of the remaining items has grown and may now
                // exceed a limit that passed before. Each restart fixes one more item, so the loop
                // ends.
                i = 0;
                continue;
            }
        }
        ++i;
    }
    // n is 0 when every item was fixed or the list is empty; the test avoids dividing by zero, and
    // the share is then not used.
    const int share = n > 0 ? length / n : length;
    int s = 0;
    for (Item& it : list) {
        const int len = it.size == -1 ? share : it.size;
        if (Component* c = it.meta.component) {
            if (vertical) {
                c->position.x = float(ox);
                c->position.y = float(oy + s);
                c->position.width = float(W);
                if (it.size == -1)
                    c->position.height = float(share);
            } else {
                c->position.x = float(ox + s);
                c->position.y = float(oy);
                c->position.height = float(H);
                if (it.size == -1)
                    c->position.width = float(share);
            }
            // The order matters: maxSize gets its own value back, the position shrinks from the
            // outer box to the component, and only then does Resize see the final numbers.
            addMargin(c, -1);
            placeInMargin(c);
            c->Resize();
        } else {
            Sizer* z = it.meta.sizer;
            if (vertical) {
                z->area.x = ox;
                z->area.y = oy + s;
                z->area.width = W;
                z->area.height = len;
            } else {
                z->area.x = ox + s;
                z->area.y = oy;
                z->area.width = len;
                z->area.height = H;
            }
            // The nested sizer reads area in its own Size, so all four members are set before this
            // call.
            z->Size();
        }
        s += len;
    }
}

void AlignSizer::DebugDraw() {
    std::vector<Component*> comps;
    std::vector<Sizer*> sizers;
    for (AlignMeta& m : items) {
        comps.push_back(m.component);
        sizers.push_back(m.sizer);
    }
    debugItems(comps, sizers);
}

// ------------------------------------------------------------------ GridSizer

struct GridSizer::Table {
    int columns = 1;
    // Maps a used row number to its index in rowMax. Columns are indexed directly by their number.
    std::map<int, int> dense;
    std::vector<int> colMax, rowMax;
    std::vector<bool> counted;  // per item
};

GridSizer::~GridSizer() { Clear(); }

// A refused component is neither listed nor added to the container, and it is not deleted either.
void GridSizer::Add(Component* c, int row, int col, GrowType g) {
    if (!c)
        return;
    if (row < 0 || col < 0) {
        BRN_LOG(wxLOG_Warning, L"Grid cell (%d, %d) refused: rows and columns start at 0", row, col);
        return;
    }
    GridMeta m;
    m.row = row;
    m.col = col;
    m.grow = g;
    m.component = c;
    items.push_back(m);
    adopt(c);
}

void GridSizer::Add(Sizer* s, int row, int col, GrowType g) {
    if (!s)
        return;
    if (row < 0 || col < 0) {
        BRN_LOG(wxLOG_Warning, L"Grid cell (%d, %d) refused: rows and columns start at 0", row, col);
        // Ownership passes with the call even when the cell is refused, so the caller must not use
        // s afterwards.
        delete s;
        return;
    }
    s->parent = parent;
    s->parentSizer = this;
    GridMeta m;
    m.row = row;
    m.col = col;
    m.grow = g;
    m.sizer = s;
    items.push_back(m);
}

void GridSizer::Clear() {
    for (GridMeta& m : items)
        delete m.sizer;
    items.clear();
}

void GridSizer::ClearChildren() {
    std::vector<GridMeta> old;
    // The list is emptied before any child is removed, so code that reaches this sizer during the
    // removal finds no stale items.
    old.swap(items);
    for (GridMeta& m : old)
        delete m.sizer;
    for (GridMeta& m : old)
        if (m.component) {
            if (Container* p = m.component->GetParent())
                p->RemoveChild(m.component);
            m.component->MarkGC();
        }
}

void GridSizer::Forget(Component* c) {
    items.erase(std::remove_if(items.begin(), items.end(), [c](const GridMeta& m) { return m.component == c; }),
                items.end());
    for (GridMeta& m : items)
        if (m.sizer)
            m.sizer->Forget(c);
}

void GridSizer::IntoOneCol() {
    if (items.empty())
        return;
    int c = 0;
    for (GridMeta& m : items)
        c = std::max(c, m.col);
    // c is now the column count, and row * c + col numbers the cells in reading order without
    // clashes: with 3 columns, (1, 2) becomes row 5 and (2, 0) row 6. Gaps in the row numbers do
    // no harm, since measure closes them.
    c += 1;
    for (GridMeta& m : items) {
        m.row = m.row * c + m.col;
        m.col = 0;
    }
}

bool GridSizer::IsVisible() {
    for (GridMeta& m : items) {
        if (m.component && m.component->IsShown())
            return true;
        if (m.sizer && m.sizer->IsVisible())
            return true;
    }
    return false;
}

// Fills t from the visible items. With restore the margins are taken off maxSize again, as
// RefreshSize needs; without it they stay on, and Size must remove them from each counted
// component.
void GridSizer::measure(Table& t, bool restore) {
    std::set<int> rows;
    t.counted.assign(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        GridMeta& m = items[i];
        if (m.component) {
            if (!m.component->IsShown())
                continue;
            m.component->RefreshSize();
            addMargin(m.component, 1);
        } else {
            if (!m.sizer->IsVisible())
                continue;
            m.sizer->RefreshSize();
        }
        t.counted[i] = true;
        t.columns = std::max(t.columns, m.col + 1);
        rows.insert(m.row);
    }
    int d = 0;
    // The set is sorted, so rows 0, 5 and 9 become 0, 1 and 2, and rows without a visible item
    // take no space. Columns are not closed up in this way.
    for (int r : rows)
        t.dense[r] = d++;
    t.colMax.assign(size_t(t.columns), 0);
    // Keeps one row even when nothing is visible, to match the single column that Table starts
    // with.
    t.rowMax.assign(std::max<size_t>(rows.size(), 1), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!t.counted[i])
            continue;
        GridMeta& m = items[i];
        const guisize s = m.component ? m.component->maxSize : m.sizer->maxSize;
        int& cm = t.colMax[size_t(m.col)];
        int& rm = t.rowMax[size_t(t.dense[m.row])];
        cm = std::max(cm, int(s.width));
        rm = std::max(rm, int(s.height));
        if (m.component && restore)
            addMargin(m.component, -1);
    }
}

void GridSizer::RefreshSize() {
    Table t;
    measure(t, true);
    auto total = [](const std::vector<int>& v) {
        float sum = 0;
        for (int x : v) {
            // One unbounded column or row makes the whole extent unbounded. The marker is tested
            // before adding, because a sum could no longer be recognised.
            if (x == int(kUnbounded))
                return kUnbounded;
            sum += float(x);
        }
        return sum;
    };
    maxSize.width = total(t.colMax);
    maxSize.height = total(t.rowMax);
}

void GridSizer::Size() {
    Table t;
    measure(t, false);
    int ox, oy, W, H;
    inner(ox, oy, W, H);
    // Columns or rows with a limit get exactly that; those with 0 or no limit split the rest
    // evenly. For 500 pixels and limits of 100, unbounded and unbounded, free is 400 and the
    // result is 100, 200, 200.
    auto share = [](const std::vector<int>& maxes, int free) {
        std::vector<int> out(maxes.size());
        int zero = 0;
        for (size_t i = 0; i < maxes.size(); ++i) {
            out[i] = maxes[i] == int(kUnbounded) ? 0 : maxes[i];
            free -= out[i];
        }
        for (int v : out)
            if (v == 0)
                ++zero;
        for (int& v : out)
            if (v == 0)
                v = free / std::max(zero, 1);
        return out;
    };
    const std::vector<int> widths = share(t.colMax, W);
    const std::vector<int> heights = share(t.rowMax, H);
    // Running sums give each column's and row's start: widths of 100, 200, 200 give colX 0, 100,
    // 300, 500.
    std::vector<int> colX(widths.size() + 1, 0), rowY(heights.size() + 1, 0);
    for (size_t i = 0; i < widths.size(); ++i)
        colX[i + 1] = colX[i] + widths[i];
    for (size_t i = 0; i < heights.size(); ++i)
        rowY[i + 1] = rowY[i] + heights[i];
    for (size_t i = 0; i < items.size(); ++i) {
        if (!t.counted[i])
            continue;
        GridMeta& m = items[i];
        const size_t r = size_t(t.dense[m.row]), c = size_t(m.col);
        const int cx = ox + colX[c], cy = oy + rowY[r], cw = widths[c], ch = heights[r];
        if (m.sizer) {
            m.sizer->area.x = cx;
            m.sizer->area.y = cy;
            m.sizer->area.width = cw;
            m.sizer->area.height = ch;
            m.sizer->Size();
            continue;
        }
        Component* comp = m.component;
        // maxSize still includes the margins here. In a cell of 100 by 40, a component of 80 by 20
        // with margins of 5 first gets 90 by 30 at the cell's corner, then 80 by 20 moved in by 5
        // each way.
        comp->position = rect(float(cx), float(cy), float(std::min(cw, int(comp->maxSize.width))),
                              float(std::min(ch, int(comp->maxSize.height))));
        if (comp->Skinned()) {
            addMargin(comp, -1);
            placeInMargin(comp);
            if (!isMax(comp->maxSize.width))
                comp->position.width = std::min(comp->position.width, comp->maxSize.width);
            if (!isMax(comp->maxSize.height))
                comp->position.height = std::min(comp->position.height, comp->maxSize.height);
        }
        comp->Resize();
    }
}

void GridSizer::DebugDraw() {
    std::vector<Component*> comps;
    std::vector<Sizer*> sizers;
    for (GridMeta& m : items) {
        comps.push_back(m.component);
        sizers.push_back(m.sizer);
    }
    debugItems(comps, sizers);
}

// ------------------------------------------------------------------ FormSizer

FormSizer::~FormSizer() {
    // Fields and labels are left to the container; only the field sizers belong to the form.
    for (FormSizerData& d : rows)
        delete d.fieldSizer;
}

// The layout runs at once after each added row, but Size returns early while the container has no
// width or height, so such rows wait for a later Size.
void FormSizer::AddCell(Component* field, Component* label) {
    if (!field)
        return;
    rows.push_back({label, field, nullptr});
    adopt(field);
    if (label)
        adopt(label);
    Size();
}

void FormSizer::AddCell(Sizer* fieldSizer, Component* label) {
    if (!fieldSizer)
        return;
    rows.push_back({label, nullptr, fieldSizer});
    fieldSizer->parent = parent;
    fieldSizer->parentSizer = this;
    if (label)
        adopt(label);
    Size();
}

// Losing the field drops the whole row, while losing the label keeps the row without one. c must
// not be null, since rows with a field sizer have a null field and would be erased.
void FormSizer::Forget(Component* c) {
    for (size_t i = 0; i < rows.size();) {
        if (rows[i].field == c) {
            rows.erase(rows.begin() + long(i));
            continue;
        }
        if (rows[i].label == c)
            rows[i].label = nullptr;
        if (rows[i].fieldSizer)
            rows[i].fieldSizer->Forget(c);
        ++i;
    }
}

void FormSizer::Size() {
    if (!parent || parent->position.width == 0 || parent->position.height == 0)
        return;
    rect a = parentSizer ? rect(float(area.x), float(area.y), float(area.width), float(area.height))
                         : rect(0, 0, parent->position.width, parent->position.height);
    const float A = a.height - 2.0f * float(spacing);
    // The height of a row's field, or -1 when the row is skipped.
    auto fieldHeight = [](FormSizerData& d) -> float {
        if (d.field) {
            if (!d.field->IsShown())
                return -1;
            d.field->RefreshSize();
            return d.field->maxSize.height;
        }
        if (!d.fieldSizer->IsVisible())
            return -1;
        d.fieldSizer->RefreshSize();
        return d.fieldSizer->maxSize.height;
    };
    int total = 1;
    for (FormSizerData& d : rows) {
        const float h = fieldHeight(d);
        if (h < 0)
            continue;
        // An unbounded field adds only its spacing to the total, although it is placed 30 high
        // below.
        total = int(float(total) + (isMax(h) ? 0.0f : h) + float(compSpacing));
        if (d.label)
            d.label->RefreshSize();
    }
    // Uses as many columns as the total height needs, up to maxColumns. Six rows 20 high with
    // compSpacing 5 give a total of 151; with A at 100 that is 2 columns if maxColumns allows it.
    // The test on A avoids dividing by zero or less.
    int columns = A <= 0 ? 1 : std::min(int(std::ceil(float(total) / A)), std::max(maxColumns, 1));
    columns = std::max(columns, 1);
    if (rows.empty())
        return;
    const int colWidth = int((a.width - 2.0f * float(spacing)) / float(columns));
    // The 20 pixels held back leave a gap between neighbouring columns.
    const int fieldWidth = colWidth - 20;
    int x = int(a.x + float(spacing));
    const int y0 = int(a.y + float(spacing));
    int y = y0;
    int left = columns;
    for (FormSizerData& d : rows) {
        // Uses the sizes refreshed by the first pass and skips the same rows, so the placement
        // agrees with the total.
        const float fh = d.field ? (d.field->IsShown() ? d.field->maxSize.height : -1)
                                 : (d.fieldSizer->IsVisible() ? d.fieldSizer->maxSize.height : -1);
        if (fh < 0)
            continue;
        const int rowH = isMax(fh) ? 30 : int(fh);
        // left counts the columns from the current one on, so the last column takes all remaining
        // rows however far down they reach. With y0 at 0, A at 100, and rows 20 high and 5 apart,
        // the fifth row would end at 120 and so starts the second column.
        if (float(y + rowH) >= A && left >= 2) {
            x += colWidth;
            y = y0;
            --left;
        }
        rect fr;
        if (d.label) {
            Component* l = d.label;
            // The label keeps its own size and is centred on the row: in a row 30 high at y 50, a
            // label 12 high lands at 65 - 6 = 59.
            l->position =
                rect(float(x), float(y + rowH / 2) - l->maxSize.height / 2, l->maxSize.width, l->maxSize.height);
            l->Resize();
            // The field loses the width that the label and spacing take, so right edges line up
            // with and without labels. At x 0 with a fieldWidth of 180, a label of 60 and a
            // compSpacing of 5, the field starts at 65 and is 115 wide.
            fr = rect(float(x) + l->position.width + float(compSpacing), float(y),
                      float(fieldWidth) - l->position.width - float(compSpacing), float(rowH));
        } else {
            fr = rect(float(x), float(y), float(fieldWidth), float(rowH));
        }
        if (d.field) {
            d.field->position = fr;
            d.field->Resize();
        } else {
            d.fieldSizer->area.x = int(fr.x);
            d.fieldSizer->area.y = int(fr.y);
            d.fieldSizer->area.width = int(fr.width);
            d.fieldSizer->area.height = int(fr.height);
            d.fieldSizer->Size();
        }
        y += rowH + compSpacing;
    }
}

void FormSizer::DebugDraw() {
    std::vector<Component*> comps;
    std::vector<Sizer*> sizers;
    // Label and field get an entry each, with a null sizer beside it to keep the two lists equally
    // long.
    for (FormSizerData& d : rows) {
        comps.push_back(d.label);
        sizers.push_back(nullptr);
        comps.push_back(d.field);
        sizers.push_back(nullptr);
    }
    debugItems(comps, sizers);
}
