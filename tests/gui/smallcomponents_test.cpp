/*
 * Checks layout, style and clipping of the small widgets: spacers, lines, tree items, padded
 * containers, captioned boxes and scroll panes. Children are placed by a sizer or by hand, then
 * Resize and RefreshSize settle style and layout before positions are read. Where drawing matters,
 * a RecordingPainter gathers the calls as text. Containers and roots live on the stack, and the
 * children given to them are made with new.
 */
#include <gtest/gtest.h>

#include "fonts/font.h"
#include "gui/scrollpane.h"
#include "gui/sizer.h"
#include "gui/smallcomponents.h"
#include "recordingpainter.h"
#include "skinfixture.h"

TEST(SmallComponents, SpacerLineAndTree) {
    // No sheet is loaded; the manager just sets a DPI of 3, so that a spacer wrongly scaled would
    // come out 30 wide.
    SkinManager skin;
    skin.SetDpi(3);
    Container row("row");
    row.position = rect(0, 0, 100, 40);
    auto* s = new AlignSizer(0);
    row.SetSizer(s);
    auto* space = new EmptySpace(10, 0);
    auto* rest = new Component("rest");
    s->Add(space, -1, alignNormal);
    s->Add(rest, -1, alignNormal);
    s->Size();
    EXPECT_EQ(space->position.width, 10);  // not scaled
    EXPECT_EQ(rest->position.x, 10);
    StaticLine line;
    EXPECT_EQ(line.maxSize.height, 5);
    EXPECT_FALSE(line.ProcessEvent(Event(5)));
    // Declared ahead of the tree because the items' destructors write to it.
    int deleted = 0;
    struct Counted : TreeItem {
        int* n;
        Counted(int* c) : TreeItem("x", 0, nullptr), n(c) {}
        ~Counted() override { ++*n; }
    };
    auto* top = new Counted(&deleted);
    auto* mid = new Counted(&deleted);
    top->AddChild(mid);
    mid->AddChild(new Counted(&deleted));
    EXPECT_EQ(mid->parentItem, top);
    // Deleting the top item deletes its descendants level by level, so all three destructors must
    // run.
    delete top;
    EXPECT_EQ(deleted, 3);
    TreeItem second("y", std::vector<int>{1, 2}, true);
    EXPECT_EQ(second.image, -1);
    EXPECT_EQ(second.userData, nullptr);
    EXPECT_TRUE(second.flag);
}

// Loads at DPI 1.5, which applies to padding from the sheet and to widths set in code.
TEST(SmallComponents, CssContainerPaddingAndStaticBoxMargins) {
    SkinFolder f("panel { padding: 4px; background-color: #203040; }\nstaticbox { }\n", 1.5f);
    f.Load();
    BaseContainer root;
    root.Resize(300, 300);
    auto* panel = new CssContainer("panel");
    auto* sizer = new AlignSizer(1);
    panel->SetSizer(sizer);
    root.AddChild(panel);
    auto* inner = new Component("inner");
    sizer->Add(inner, -1, alignNormal);
    panel->position = rect(10, 10, 100, 100);
    // The panel needs its style before RefreshSize can count the padding, and the second Resize
    // then places the child with it.
    panel->Resize();
    panel->RefreshSize();
    panel->Resize();
    // The padding is 4 * 1.5 = 6 on each side, which leaves 100 - 12 = 88. The position is
    // relative to the panel, not to the root.
    EXPECT_EQ(inner->position, rect(6, 6, 88, 88));  // 4px at DPI 1.5
    panel->SetMaxWidth(200);
    panel->RefreshSize();
    // SetMaxWidth scales its argument: 200 * 1.5 = 300.
    EXPECT_EQ(panel->maxSize.width, 300);
    RecordingPainter rec;
    root.Render();
    ASSERT_FALSE(rec.calls.empty());
    // The panel paints its full box, padding included, and does so first so that its children lie
    // on top.
    EXPECT_EQ(rec.calls[0], "Box 10 10 100 100 ff403020 1.0000");
    auto* box = new StaticBox("Caption");
    box->SetSizer(new AlignSizer(1));
    root.AddChild(box);
    box->Resize();
    box->RefreshSize();
    // This side leaves room for the caption, the font's pixel size plus 5; the side checked next
    // has the plain 5.
    EXPECT_EQ(box->margin[1], float(curFont.pixelSize + 5));
    EXPECT_EQ(box->margin[0], 5);
}

TEST(SmallComponents, ItemStyleHangsUnderItsOwner) {
    SkinFolder f("scrollbarglyph { background-color: #c0c0c0; }");
    f.Load();
    BaseContainer root;
    root.Resize(200, 200);
    auto* content = new Container("content");
    // Content 500 high in a pane of 100 forces the vertical bar to appear, and the thumb exists to
    // be styled.
    content->maxSize = guisize(100, 500);
    content->maxSizeSet = true;
    auto* pane = new ScrollPane(content);
    pane->position = rect(0, 0, 100, 100);
    root.AddChild(pane);
    pane->Resize();
    ASSERT_TRUE(pane->vBarShown);
    std::vector<std::string> path;
    pane->vBar->thumb.BuildDomHierarchy(path);
    // The thumb's path runs straight from the pane to the glyph; the bar between them adds no
    // name, so a sheet must not expect one.
    EXPECT_EQ(path, (std::vector<std::string>{"basecontainer", "scrollpane", "scrollbarglyph"}));
    RecordingPainter rec;
    root.Render();
    bool thumbDrawn = false;
    for (const std::string& c : rec.calls)
        thumbDrawn = thumbDrawn || c == "Box 90 0 10 50 ffc0c0c0 1.0000";
    EXPECT_TRUE(thumbDrawn);
    // The pane clips its content and removes exactly the clips it pushed.
    EXPECT_TRUE(root.scissorStack.empty());
}

// Content may move its own children when scrolled. The pane's scroll must then be left out of
// GetRealPos, or it would count twice.
TEST(SmallComponents, ScrollPaneRealPosAndOwnScrollContent) {
    struct List : Container {
        List() : Container("listbox") {
            maxSize = guisize(100, 500);
            maxSizeSet = true;
        }
        bool AppliesOwnScroll() const override { return true; }
    };
    for (bool own : {false, true}) {
        BaseContainer root;
        root.Resize(200, 200);
        Container* content = own ? static_cast<Container*>(new List) : new Container("content");
        content->maxSize = guisize(100, 500);
        content->maxSizeSet = true;
        auto* pane = new ScrollPane(content);
        pane->position = rect(20, 0, 100, 100);
        root.AddChild(pane);
        pane->Resize();
        pane->ScrollTo(-1, 100);
        auto* leaf = new Component("leaf");
        leaf->position = rect(0, 150, 10, 10);
        content->AddChild(leaf);
        int x = 0, y = 0;
        leaf->GetRealPos(x, y, false);
        EXPECT_EQ(x, 20);
        // The pane has scrolled by 100, so the leaf at 150 shows at 50, unless the content applies
        // the scroll itself. The x of 20 is the pane's own offset.
        EXPECT_EQ(y, own ? 150 : 50);
    }
}

// The overlay draws frames around components and a faint box for a nested sizer.
TEST(SmallComponents, DebugDrawOverlay) {
    BaseContainer root;
    root.Resize(100, 100);
    auto* sizer = new AlignSizer(1);
    root.SetSizer(sizer);
    auto* c = new Component("c");
    // The wish for 10000 is cut to the root's 100, and the height of 20 leaves 80 for the nested
    // sizer.
    c->maxSize = guisize(10000, 20);
    sizer->Add(c, -1, alignNormal);
    auto* nested = new AlignSizer(0);
    sizer->Add(nested, -1, alignNormal);
    nested->Add(new Component("d"), -1, alignNormal);
    root.Resize();
    RecordingPainter rec;
    root.DebugDraw();
    ASSERT_GE(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[0], "Frame 0 0 100 100 ff 1.0000");
    EXPECT_EQ(rec.calls[1], "Frame 1 1 98 18 ffff 0.7000");
    // The nested sizer covers 0 20 100 80, and its box is drawn 5 further in on each side, giving
    // 90 x 70.
    EXPECT_EQ(rec.calls[2], "Box 5 25 90 70 ff0000 0.1000");
}

TEST(SmallComponents, DetachedScrollPaneLeavesOtherClipsAlone) {
    BaseContainer root;
    root.Resize(200, 200);
    RecordingPainter rec;
    root.Scissor(rect(0, 0, 50, 50));
    auto* content = new Container("content");
    ScrollPane pane(content);
    pane.position = rect(0, 0, 100, 100);
    pane.Render();  // no parent: it pushes no clip, so it removes none
    // The one clip left is the one pushed by the test itself.
    EXPECT_EQ(root.scissorStack.size(), 1u);
    root.ScissorDisable();
}
