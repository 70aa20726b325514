/*
 * Checks how sizers share a container's space among its components and add up their maximum sizes,
 * and how scroll bars and scroll panes turn clicks, drags and wheel steps into offsets. The tests
 * build small containers by hand, call Size, RefreshSize, Resize or ProcessEvent, and read the
 * resulting public fields. A maximum of 10000 stands for no limit throughout, which is why it
 * appears both in the inputs and in the expected sums.
 */
#include <gtest/gtest.h>

#include "base/wxlog.h"
#include "gui/component.h"
#include "gui/scrollpane.h"
#include "gui/sizer.h"
#include "testutil/capturedlog.h"

namespace {

// Makes a component that differs from the default just in its maximum size. The caller gets a
// plain pointer and normally hands it over with Add.
Component* box(float maxW, float maxH) {
    auto* c = new Component("c");
    c->maxSize = guisize(maxW, maxH);
    return c;
}

}  // namespace

TEST(SizerBase, DefaultsAndBorder) {
    AlignSizer s(1);
    EXPECT_EQ(s.GetParent(), nullptr);
    EXPECT_EQ(s.maxSize, guisize(10000, 10000));
    s.SetMaxSize(guisize(3, 4));
    EXPECT_EQ(s.maxSize, guisize(3, 4));
    s.SetBorder(2.5f);
    EXPECT_EQ(s.border, rect(2.5f, 2.5f, 2.5f, 2.5f));
}

TEST(AlignSizerShares, Table) {
    struct Case {
        float h;
        std::vector<float> maxes;
        std::vector<float> heights, ys;
    };
    // 100 / 3 is cut to 33 and the odd unit stays unused. In the second case the even share is
    // 100; the item with a maximum of 10 is below it and keeps 10, so the others get (300 - 10) /
    // 2 = 145, which is within the 200 allowed.
    const Case cases[] = {
        {100, {10000, 10000, 10000}, {33, 33, 33}, {0, 33, 66}},
        {300, {10, 200, 10000}, {10, 145, 145}, {0, 10, 155}},
        {300, {100, 10000, 10000}, {100, 100, 100}, {0, 100, 200}},  // max equals the share: not fixed
        {90, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Container root("root");
        root.position = rect(0, 0, 50, c.h);
        auto* s = new AlignSizer(1);
        root.SetSizer(s);
        std::vector<Component*> comps;
        for (float m : c.maxes) {
            comps.push_back(box(10000, m));
            s->Add(comps.back(), -1, alignNormal);
        }
        s->Size();
        for (size_t i = 0; i < comps.size(); ++i) {
            EXPECT_EQ(comps[i]->position.height, c.heights[i]) << c.h << " item " << i;
            EXPECT_EQ(comps[i]->position.y, c.ys[i]) << c.h << " item " << i;
            // Across the stacking direction an item fills the container.
            EXPECT_EQ(comps[i]->position.width, 50);
        }
    }
}

TEST(AlignSizerShares, AlignGroupsAndHorizontal) {
    Container root("root");
    root.position = rect(0, 0, 300, 20);
    auto* s = new AlignSizer(0);
    root.SetSizer(s);
    Component* icon = box(20, 10000);
    Component* a = box(10000, 10000);
    Component* b = box(10000, 10000);
    // The icon is added first but placed at the far end: 300 - 20 = 280. The other two share the
    // 280 before it, 140 each.
    s->Add(icon, 0, alignLast);
    s->Add(a, -1, alignNormal);
    s->Add(b, -1, alignNormal);
    s->Size();
    EXPECT_EQ(a->position.x, 0);
    EXPECT_EQ(b->position.x, 140);
    EXPECT_EQ(icon->position.x, 280);
    EXPECT_EQ(icon->position.width, 20);
    // Adding to the sizer also makes the component a child of the container.
    EXPECT_EQ(root.children.size(), 3u);
    EXPECT_EQ(s->GetNext(icon), a);  // list order, not placing order
    EXPECT_EQ(s->GetNext(a), b);
    EXPECT_EQ(s->GetNext(b), nullptr);
}

TEST(AlignSizerMax, Table) {
    struct Case {
        int vertical;
        rect border;
        std::vector<guisize> items;
        guisize expect;
    };
    // Maximum sizes are summed along the sizer's direction and the largest is taken across it; 1
    // in the first column means vertical. The border's first and third values add to the width,
    // the second and fourth to the height. In the last case the width is 20 + 30 = 50 and the
    // height 40 + 1 + 1 = 42. An unlimited item keeps the sum at 10000: in the case before it,
    // 10000 + 6 is not stored as 10006, while the width is 30 + 2 + 2 = 34.
    const Case cases[] = {
        {0, rect(1, 2, 3, 4), {}, guisize(4, 10000)},
        {1, rect(1, 2, 3, 4), {}, guisize(0, 6)},
        {1, rect(), {guisize(20, 4000), guisize(30, 6000)}, guisize(30, 0)},  // exactly 10000 is stored as 0
        {1, rect(), {guisize(20, 40), guisize(10000, 6)}, guisize(10000, 46)},
        {1, rect(2, 0, 2, 0), {guisize(20, 10000), guisize(30, 6)}, guisize(34, 10000)},
        {0, rect(0, 1, 0, 1), {guisize(20, 40), guisize(30, 6)}, guisize(50, 42)},
    };
    for (const Case& c : cases) {
        Container root("root");
        auto* s = new AlignSizer(c.vertical);
        root.SetSizer(s);
        s->SetBorder(c.border);
        for (guisize g : c.items)
            s->Add(box(g.width, g.height), -1, alignNormal);
        s->RefreshSize();
        EXPECT_EQ(s->maxSize, c.expect) << c.vertical << " " << c.items.size();
    }
    Container root("root");
    auto* outer = new AlignSizer(1);
    root.SetSizer(outer);
    outer->Add(box(10, 10), -1, alignNormal);
    auto* nested = new AlignSizer(1);
    outer->Add(nested, -1, alignNormal);
    // The box goes into the inner sizer but is still a child of root, which counts two boxes and
    // no sizers.
    nested->Add(box(10, 10000), -1, alignNormal);
    root.RefreshSize();
    // One unlimited item inside the nested sizer makes the whole container unlimited in height.
    EXPECT_EQ(root.maxSize.height, 10000);
    EXPECT_EQ(root.children.size(), 2u);
    EXPECT_TRUE(outer->IsVisible());
    // A sizer without a parent is not visible.
    AlignSizer lonely(1);
    EXPECT_FALSE(lonely.IsVisible());
}

TEST(AlignSizerMax, HiddenAndFixedContainer) {
    Container root("root");
    auto* s = new AlignSizer(1);
    root.SetSizer(s);
    Component* hidden = box(10, 10);
    hidden->Hide();
    s->Add(hidden, -1, alignNormal);
    s->Add(box(10, 20), -1, alignNormal);
    root.RefreshSize();
    // The hidden box adds nothing; with it the height would be 30.
    EXPECT_EQ(root.maxSize, guisize(10, 20));
    // A maximum set by hand is fixed: the refresh that follows does not work it out again from the
    // components.
    root.SetMaxSize(guisize(5, 5));
    root.RefreshSize();
    EXPECT_EQ(root.maxSize, guisize(5, 5));
}

TEST(GridSizer, ColumnsRowsAndFolding) {
    struct Case {
        std::vector<std::tuple<int, int, float>> items;  // row, col, max width
        int width;
        std::vector<float> xs, ws;
    };
    // A column whose items have a maximum keeps it, and the rest is shared by the others: 300 - 50
    // = 250 in the first case. In the third, the empty column takes 300 - 100 = 200, so the next
    // one starts at 50 + 200 = 250.
    const Case cases[] = {
        {{{0, 0, 50}, {0, 1, 10000}}, 300, {0, 50}, {50, 250}},
        {{{0, 0, 10000}, {0, 1, 10000}}, 300, {0, 150}, {150, 150}},
        {{{0, 0, 50}, {0, 2, 50}}, 300, {0, 250}, {50, 50}},  // column 1 empty: shares the rest
    };
    for (const Case& c : cases) {
        Container root("root");
        root.position = rect(0, 0, float(c.width), 100);
        auto* g = new GridSizer;
        root.SetSizer(g);
        std::vector<Component*> comps;
        for (auto [row, col, w] : c.items) {
            comps.push_back(box(w, 10000));
            g->Add(comps.back(), row, col, growBoth);
        }
        g->Size();
        for (size_t i = 0; i < comps.size(); ++i) {
            EXPECT_EQ(comps[i]->position.x, c.xs[i]) << i;
            EXPECT_EQ(comps[i]->position.width, c.ws[i]) << i;
        }
    }
    Container root("root");
    root.position = rect(0, 0, 100, 100);
    auto* g = new GridSizer;
    root.SetSizer(g);
    Component* a = box(10, 10);
    Component* b = box(10, 10);
    g->Add(a, 1, 0, growBoth);
    g->Add(b, 5, 0, growBoth);
    g->RefreshSize();
    // Skipped row numbers take no height, unlike the empty column above: two rows of 10 make 20.
    EXPECT_EQ(g->maxSize, guisize(10, 20));
    g->Size();
    EXPECT_EQ(a->position.y, 0);
    EXPECT_EQ(b->position.y, 10);  // rows 1 and 5 are the first and second row
    EXPECT_EQ(b->position.height, 10);
    GridSizer folded;
    Container host("host");
    host.SetSizer(&folded);
    folded.Add(box(1, 1), 0, 0, growBoth);
    folded.Add(box(1, 1), 0, 1, growBoth);
    folded.Add(box(1, 1), 1, 0, growBoth);
    // Folding goes row by row: the cells (0,0), (0,1) and (1,0) become rows 0, 1 and 2 of column
    // 0.
    folded.IntoOneCol();
    EXPECT_EQ(folded.items[0].row, 0);
    EXPECT_EQ(folded.items[1].row, 1);
    EXPECT_EQ(folded.items[2].row, 2);
    EXPECT_EQ(folded.items[2].col, 0);
    // This sizer is a local variable, unlike the others here, which are made with new. The
    // container has to let go of it before it is destroyed itself.
    host.SetSizer(nullptr);
    host.sizer = nullptr;
    folded.Clear();
    GridSizer empty;
    empty.RefreshSize();
    // A grid without items asks for no space; it does not fall back to the unlimited 10000.
    EXPECT_EQ(empty.maxSize, guisize(0, 0));
}

TEST(GridSizer, NegativeCellsRefused) {
    CapturedLog log;
    Container root("root");
    auto* g = new GridSizer;
    root.SetSizer(g);
    Component* c = box(1, 1);
    g->Add(c, -1, 0, growBoth);
    EXPECT_TRUE(g->items.empty());
    EXPECT_TRUE(log.Contains("refused"));
    // The refused component was never taken over, so it still belongs to the test.
    delete c;
}

TEST(GridSizer, ClearChildrenQueuesDeletion) {
    BaseContainer root;
    root.Resize(100, 100);
    auto* g = new GridSizer;
    root.SetSizer(g);
    Component* c = box(1, 1);
    g->Add(c, 0, 0, growBoth);
    // The component leaves the container at once, but the object itself waits in the global
    // compToDelete() list until the root handles its next event. After that c must not be used.
    g->ClearChildren();
    EXPECT_FALSE(root.HasChild(c));
    ASSERT_EQ(compToDelete().size(), 1u);
    root.ProcessEvent(Event(13));
    EXPECT_TRUE(compToDelete().empty());
}

TEST(FormSizer, ColumnsAndRows) {
    struct Case {
        float height;
        int maxColumns;
        int rows;
        std::vector<float> xs;
    };
    // A row takes its 30 plus the spacing of 5, so four rows need 140 and do not fit into 100. Two
    // columns are then enough, each 300 / 2 = 150 wide, although three are allowed.
    const Case cases[] = {
        {100, 1, 4, {0, 0, 0, 0}},
        {100, 3, 4, {0, 0, 150, 150}},  // 3 allowed, 2 needed (1 + 4 x 35 over 100); the third row ends at 100
        {0, 3, 2, {}},                  // zero height: nothing is placed
        {-50, 3, 2, {}},
    };
    for (const Case& c : cases) {
        Container root("root");
        root.position = rect(0, 0, 300, c.height);
        auto* f = new FormSizer;
        root.SetSizer(f);
        f->SetMaxColumns(c.maxColumns);
        f->compSpacing = 5;
        std::vector<Component*> fields;
        for (int i = 0; i < c.rows; ++i) {
            fields.push_back(box(10000, 30));
            fields.back()->position = rect(-1, -1, 0, 0);
            f->AddCell(fields.back(), nullptr);
        }
        f->Size();
        // The loop runs over the expected values, so the cases with zero and negative height check
        // just that Size returns.
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_EQ(fields[i]->position.x, c.xs[i]) << c.height << " row " << i;
    }
    FormSizer defaults;
    EXPECT_EQ(defaults.spacing, 0);
    EXPECT_EQ(defaults.compSpacing, 5);
    EXPECT_EQ(defaults.maxColumns, 1);
    // Zero columns are not accepted; the value stays at 1.
    defaults.SetMaxColumns(0);
    EXPECT_EQ(defaults.maxColumns, 1);
    Container root("root");
    root.position = rect(0, 0, 300, 300);
    auto* f = new FormSizer;
    root.SetSizer(f);
    Component* label = box(40, 10);
    Component* field = box(10000, 10000);
    // There is no call to Size after this, so AddCell itself has to lay out the form.
    f->AddCell(field, label);
    EXPECT_EQ(field->position.height, 30);  // unbounded rows are 30 high
    // The label is centred on its row: (30 - 10) / 2 = 10.
    EXPECT_EQ(label->position.y, 10);
    // The field starts after the label's 40 and the default spacing of 5.
    EXPECT_EQ(field->position.x, 45);
    EXPECT_EQ(field->position.width, 300 - 20 - 45);
}

TEST(ScrollBarGeometry, Thumb) {
    struct Case {
        int horizontal;
        float w, h;
        int total, page, pos;
        float length, offset;
    };
    // The length is the track times page over total: 400 x 100 / 1000 = 40 for the horizontal bar.
    // For the vertical one that would be 20, and it is raised to 50. The offset is the track times
    // pos over total, held so that the thumb stays on the track: 200 x 900 / 1000 = 180 becomes
    // 200 - 50 = 150. With a total of 0 the thumb fills the track, and a track of no length gives
    // 0 for both.
    const Case cases[] = {
        {0, 10, 200, 1000, 100, 0, 50, 0}, {0, 10, 200, 1000, 100, 900, 50, 150}, {1, 400, 10, 1000, 100, 0, 40, 0},
        {0, 10, 200, 0, 100, 0, 200, 0},   {0, 10, 0, 1000, 100, 500, 0, 0},
    };
    for (const Case& c : cases) {
        ScrollBar b(c.horizontal);
        b.position = rect(0, 0, c.w, c.h);
        b.total = c.total;
        b.page = c.page;
        b.pos = c.pos;
        float l, o;
        b.Thumb(l, o);
        EXPECT_EQ(l, c.length) << c.total;
        EXPECT_EQ(o, c.offset) << c.total;
    }
}

TEST(ScrollBarGeometry, PageClicksDragsAndDegenerate) {
    ScrollBar b(0);
    b.position = rect(0, 0, 10, 200);
    b.total = 1000;
    b.page = 100;
    // Written directly and past the last valid position, 1000 - 100 = 900. The click takes one
    // page off the value as it stands: 950 - 100 = 850.
    b.pos = 950;
    int changed = 0;
    b.changeCallbacks.Add([&] { ++changed; });
    Event press(5);
    press.y = 5;  // above the thumb
    EXPECT_TRUE(b.ProcessEvent(&press));
    EXPECT_EQ(b.pos, 850);
    b.pos = 950;
    // Validate brings the position back to total minus page.
    b.Validate();
    EXPECT_EQ(b.pos, 900);
    b.pos = 0;
    press.y = 199;
    b.ProcessEvent(&press);
    EXPECT_EQ(b.pos, 100);
    press.y = 25;  // on the thumb (offset 20): a drag
    b.ProcessEvent(&press);
    EXPECT_TRUE(b.dragging);
    Event move(13);
    // The drag is relative to where the press began: 80 units further on a track of 200 stand for
    // 80 x 1000 / 200 = 400, added to the 100 at the start.
    move.y = 105;
    b.ProcessEvent(&move);
    EXPECT_EQ(b.pos, 500);
    // Two page clicks and one drag step. Writing pos directly, Validate and the press that starts
    // the drag do not count.
    EXPECT_EQ(changed, 3);
    b.ProcessEvent(Event(6));
    EXPECT_FALSE(b.dragging);
    ScrollBar zero(0);
    zero.position = rect(0, 0, 10, 200);
    zero.total = 0;
    // With a total of 0 there is nothing to scroll, so the same press and move start no drag and
    // leave pos at 0.
    zero.ProcessEvent(&press);
    zero.ProcessEvent(&move);
    EXPECT_FALSE(zero.dragging);
    EXPECT_EQ(zero.pos, 0);
}

namespace {

// A content whose maximum height is set by the test.
struct Tall : Container {
    explicit Tall(float h_) : Container("tall"), h(h_) { maxSize = guisize(100, h); }
    // Takes h again at each refresh, so a test can change it and see the pane react at its next
    // layout.
    void RefreshSize() override { maxSize.height = h; }
    float h;
};

}  // namespace

TEST(ScrollPaneLayout, BarsWheelAndScrollTo) {
    BaseContainer root;
    root.Resize(400, 400);
    auto* content = new Tall(500);
    auto* pane = new ScrollPane(content);
    pane->position = rect(0, 0, 200, 200);
    root.AddChild(pane);
    pane->Resize();
    // 500 of content in a pane of 200 needs the vertical bar. The bar takes 10 at the right edge,
    // so the content is left with 190. Its maximum width of 100 fits into that, so no horizontal
    // bar is shown.
    EXPECT_TRUE(pane->vBarShown);
    EXPECT_FALSE(pane->hBarShown);
    EXPECT_EQ(pane->vBar->page, 200);
    EXPECT_EQ(pane->vBar->total, 500);
    EXPECT_EQ(pane->vBar->position.x, 190);
    EXPECT_EQ(content->position.width, 190);
    Event wheel(17);
    wheel.wheelDelta = -1;
    pane->ProcessEvent(&wheel);
    // One wheel step is 50. The content's offset is the bar's position with the sign turned round.
    EXPECT_EQ(pane->vBar->pos, 50);
    EXPECT_EQ(content->scrollOffset.y, -50);
    wheel.altDown = true;  // no horizontal bar: still vertical
    pane->ProcessEvent(&wheel);
    EXPECT_EQ(content->scrollOffset.y, -100);
    // -1 leaves that direction where it is.
    pane->ScrollTo(-1, 120);
    EXPECT_EQ(pane->vBar->pos, 120);
    pane->ScrollTo(-1, 5000);
    // Held at total minus page, 500 - 200 = 300.
    EXPECT_EQ(pane->vBar->pos, 300);
    int x, y;
    pane->GetScrollPos(x, y);
    EXPECT_EQ(y, -300);
    content->h = 100;  // shrinks: the next frame drops the bar
    pane->Render();
    EXPECT_FALSE(pane->vBarShown);
    EXPECT_EQ(pane->vBar->pos, 0);
    EXPECT_EQ(content->scrollOffset.y, 0);
    EXPECT_EQ(content->position.width, 200);
    // A maximum of 10000 means no limit, not a very tall content: it can take the pane's height
    // and needs no bar.
    content->h = 10000;
    pane->ProcessEvent(Event(18));
    EXPECT_FALSE(pane->vBarShown);
}

TEST(ScrollPaneLayout, AltWheelScrollsSideways) {
    BaseContainer root;
    root.Resize(400, 400);
    auto* content = new Tall(500);
    // Wider than the pane's 200, which brings up the horizontal bar; with Alt held the wheel then
    // moves that one and leaves the vertical offset alone.
    content->maxSize.width = 600;
    auto* pane = new ScrollPane(content);
    pane->position = rect(0, 0, 200, 200);
    root.AddChild(pane);
    pane->Resize();
    ASSERT_TRUE(pane->hBarShown);
    Event wheel(17);
    wheel.wheelDelta = -1;
    wheel.altDown = true;
    pane->ProcessEvent(&wheel);
    EXPECT_EQ(content->scrollOffset.x, -50);
    EXPECT_EQ(content->scrollOffset.y, 0);
}

TEST(ScrollPaneLayout, WheelUsedByChildDoesNotScroll) {
    BaseContainer root;
    root.Resize(400, 400);
    auto* content = new Tall(500);
    auto* inner = new Component("list");
    inner->position = rect(0, 0, 100, 100);
    // Returning true marks the wheel event as used.
    inner->Bind(17, [](Event*) { return true; });
    content->AddChild(inner);
    auto* pane = new ScrollPane(content);
    pane->position = rect(0, 0, 200, 200);
    root.AddChild(pane);
    pane->Resize();
    // The wheel event below has no position set, so the mouse is first moved to 10, 10, over the
    // inner component, to lead the wheel there.
    root.ProcessEvent([] {
        Event m(13);
        m.x = 10;
        m.y = 10;
        return m;
    }());
    Event wheel(17);
    wheel.wheelDelta = -1;
    root.ProcessEvent(&wheel);
    // The child used the event, so the pane must not scroll as well.
    EXPECT_EQ(content->scrollOffset.y, 0);
    int x = 0, y = 0;
    inner->GetRealPos(x, y, false);
    EXPECT_EQ(y, 0);
}
