/*
 * Builds trees of Layout nodes and hands them to a container's LayoutCreator, which turns them
 * into sizers, notebooks and child components. The nodes are only a description: they may be
 * deleted as soon as LayoutCreator returns, and deleting a node frees the nodes nested in it but
 * not the components they name. A component that was placed belongs to the container's tree, while
 * one that was skipped stays with the test, which has to delete it.
 */
#include <gtest/gtest.h>

#include "gui/bars.h"
#include "gui/layout.h"
#include "gui/sizer.h"
#include "testutil/capturedlog.h"
#include "widgetfixture.h"

TEST(Layout, VerticalWithNestedRow) {
    Container c("panel");
    auto *a = new Component("a"), *b = new Component("b"), *d = new Component("d"), *e = new Component("e");
    {
        Layout l("v", a, new Layout("h", b, d), e);
        c.LayoutCreator(&l);
    }
    auto* s = dynamic_cast<AlignSizer*>(c.GetSizer());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->vertical, 1);
    ASSERT_EQ(s->items.size(), 3u);
    EXPECT_EQ(s->items[0].component, a);
    auto* row = dynamic_cast<AlignSizer*>(s->items[1].sizer);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->vertical, 0);
    ASSERT_EQ(row->items.size(), 2u);
    EXPECT_EQ(row->items[1].component, d);
    EXPECT_EQ(s->items[2].component, e);
    // The nested row is a sizer and no component, so b and d become direct children of the panel,
    // in tree order.
    EXPECT_EQ(c.children, (std::vector<Component*>{a, b, d, e}));
}

TEST(Layout, NotebookOfTwoTabs) {
    Container c("panel");
    auto *a = new Component("a"), *b = new Component("b");
    {
        Layout l("notebook", new Layout("First", new Layout("v", a)), new Layout("Second", new Layout("h", b)));
        c.LayoutCreator(&l);
    }
    // The panel gets the notebook alone; a and b sit inside its pages.
    ASSERT_EQ(c.children.size(), 1u);
    auto* book = dynamic_cast<Notebook*>(c.children[0]);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->pages.size(), 2u);
    EXPECT_EQ(static_cast<TabButton*>(book->bar.children[0])->caption, "First");
    EXPECT_EQ(static_cast<TabButton*>(book->bar.children[1])->caption, "Second");
    EXPECT_EQ(book->pages[0]->GetDomName(), "tab");
    EXPECT_EQ(book->pages[0]->children, std::vector<Component*>{a});
    EXPECT_EQ(static_cast<AlignSizer*>(book->pages[1]->GetSizer())->vertical, 0);
}

TEST(Layout, UnionCopyMoves) {
    int deleted = 0;
    struct Counted : Layout {
        int* n;
        Counted(int* c) : Layout("v", static_cast<Component*>(nullptr)), n(c) {}
        ~Counted() { ++*n; }
    };
    {
        Layout::LayoutUnion u(static_cast<Layout*>(new Counted(&deleted)));
        // Copying moves ownership and leaves the source null. The assignment below does the same,
        // so of the three unions one owns the node at the end and it is deleted exactly once.
        Layout::LayoutUnion v(u);
        EXPECT_EQ(u.ptr, nullptr);
        EXPECT_NE(v.ptr, nullptr);
        Layout::LayoutUnion w(static_cast<Component*>(nullptr));
        w = v;
        EXPECT_EQ(v.ptr, nullptr);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(Layout, BadNodesAreSkippedWithTheirPath) {
    struct Case {
        const char* name;
        std::function<Layout*(Component*)> make;
        const char* logged;
        size_t children;
    };
    // The logged text is the path of node names down to the bad node. Skipping is local: in the
    // second case the component is dropped, but the notebook itself still becomes the panel's one
    // child.
    const Case cases[] = {
        {"unknown name", [](Component* x) { return new Layout("grid", x); }, "grid", 0},
        {"component under a notebook",
         [](Component* x) { return new Layout("notebook", x, new Layout("T", new Layout("v", new Component("k")))); },
         "notebook", 1},
        {"tab without a layout", [](Component* x) { return new Layout("notebook", new Layout("T", x)); }, "notebook/T",
         1},
        {"component twice", [](Component* x) { return new Layout("v", x, new Layout("h", x)); }, "v/h", 1},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        Container panel("panel");
        auto* x = new Component("x");
        Layout* l = c.make(x);
        panel.LayoutCreator(l);
        delete l;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
        EXPECT_EQ(panel.children.size(), c.children) << c.name;
        if (!panel.HasChild(x))
            delete x;
    }
}

TEST(Layout, ThousandDeepNestingStopsAt64) {
    CapturedLog log;
    Layout* l = new Layout("v", new Component("leaf"));
    // Kept now because the loop buries this node under 1000 others. The leaf lies below the depth
    // limit, is never placed, and so has to be deleted by the test.
    Component* leaf = l->children[0].component();
    for (int i = 0; i < 1000; ++i)
        l = new Layout(i % 2 ? "v" : "h", l);
    Container panel("panel");
    panel.LayoutCreator(l);
    delete l;
    EXPECT_TRUE(log.Contains("nested too deep"));
    EXPECT_TRUE(panel.children.empty());
    delete leaf;
}
