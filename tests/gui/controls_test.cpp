/*
 * Checks labels, tooltips, font lookup through parents, buttons, check boxes, option groups and
 * switchable panels against one small style sheet. A test builds a WidgetRoot from that sheet,
 * adds heap widgets to it, and sends events either through the root with w.Mouse or straight into
 * ProcessEvent. Expected widths are measured with the global curFont, so they follow the font in
 * use. Widgets deleted by hand are first taken out of the root. Replaced components wait in the
 * global compToDelete() queue until DeleteQueued runs.
 */
#include <gtest/gtest.h>

#include "gui/controls.h"
#include "gui/sizer.h"
#include "gui/smallcomponents.h"
#include "recordingpainter.h"
#include "widgetfixture.h"

namespace {

// The expected numbers below rest on these values: 2px label padding on both sides gives the + 4
// in label sizes, 4px tooltip padding gives + 8, and 18px is the width of the check box's
// clickable mark area.
const char* const kSheet = "label { padding: 2px; }\n"
                           "tooltip { padding: 4px; background-color: #101010; }\n"
                           "checkbox { padding-left: 18px; }\n"
                           "box { background-color: #123456; }\n"
                           "framed { background-color: #abcdef; }\n";

// Keeps just start and length of each line, so that a whole layout can be compared with a table
// row by ==.
std::vector<std::pair<int64_t, int64_t>> spans(const std::vector<TextLine>& lines) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const TextLine& l : lines)
        out.emplace_back(l.start, l.length);
    return out;
}

}  // namespace

TEST(Label, LinesTable) {
    WidgetRoot w(kSheet);
    // The wrap widths are built from the measured width of the ten letters, so the breaks fall at
    // the same characters in whatever font is loaded.
    const int word = curFont.StringLength(std::string("abcdefghij"));
    std::string many;
    for (int i = 0; i < 120; ++i)
        many += "x\n";
    struct Case {
        const char* name;
        std::string text;
        bool wrap;
        float width;
        std::vector<std::pair<int64_t, int64_t>> want;
    };
    // Lengths count the newline or the space that ends a line: "ab\ncd" gives {0, 3} and {3, 2}.
    // After a trailing newline the extra empty line starts at the last character, so "ab\n" ends
    // with {2, 0}. Padding takes 4 pixels of the width: word + 4 fits exactly ten letters, and
    // width 5 leaves a single pixel.
    const Case cases[] = {
        {"width 0 lays nothing out", "abc", false, 0, {}},
        {"a letter and a newline", "a\n", false, 100, {{0, 2}, {1, 0}}},
        {"lines split at newlines", "ab\ncd", false, 100, {{0, 3}, {3, 2}}},
        // The word overflows: the line ends before the overflowing character.
        {"overflowing word", "abcdefghijabcdefghij", true, float(word) + 4, {{0, 10}, {10, 10}}},
        {"wrap at the last space", "abcdefghij abcdefghij", true, float(word) + 10, {{0, 11}, {11, 10}}},
        {"trailing newline", "ab\n", false, 100, {{0, 3}, {2, 0}}},
        // A character wider than the whole line still takes one line of its own.
        {"characters wider than the line", "ab", true, 5, {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        auto* l = w.Add(new Label(c.text), rect(0, 0, c.width, 20));
        if (c.wrap)
            l->SetWrap();
        l->FormatText();
        EXPECT_EQ(spans(l->lines), c.want) << c.name;
        // The root outlives this loop, so the label must leave its child list before it is
        // deleted, or the root would keep a dangling pointer.
        w.root.RemoveChild(l);
        l->SetParent(nullptr);
        delete l;
    }
    // 120 lines: layout stops after the 101st, and the trailing '\n' adds one.
    auto* l = w.Add(new Label(many), rect(0, 0, 100, 20));
    EXPECT_EQ(l->lines.size(), 102u);
    // Each line "x\n" takes two characters, so the line at index 100 starts at 100 * 2 = 200.
    EXPECT_EQ(l->lines[100].start, 200);
    EXPECT_EQ(l->lines.back().length, 0);
}

TEST(Label, SizesAndSkinReloadResetsBuffers) {
    WidgetRoot w(kSheet);
    auto* l = w.Add(new Label("hello"), rect(0, 0, 100, 20));
    const int fs = curFont.pixelSize, tw = curFont.StringLength(std::string("hello"));
    EXPECT_EQ(l->minSize, guisize(10, float(fs)));
    l->RefreshSize();
    // The height of a line is the font's pixel size plus lineHeight, which acts here as extra
    // spacing; the padding of 2 + 2 comes on top in both directions.
    EXPECT_EQ(l->maxSize, guisize(float(tw) + 4, float(fs + l->lineHeight) + 4));
    l->SetMaxWidth(50);
    l->RefreshSize();
    // The maximum width applies to the text without its padding: 50 + 4 = 54.
    EXPECT_EQ(l->maxSize.width, 54);
    l->SetLabel("hello\nworld");
    l->RefreshSize();
    EXPECT_EQ(l->maxSize.height, float(2 * (fs + l->lineHeight)) + 4);
    auto* r = w.Add(new LabelWithRightText("left", "right"), rect(0, 30, 200, 20));
    r->RefreshSize();
    // The two texts stand 20 pixels apart, and the padding adds the last 4.
    EXPECT_EQ(r->maxSize.width,
              float(curFont.StringLength(std::string("left")) + curFont.StringLength(std::string("right"))) + 20 + 4);
    // A cached line is laid out again after a skin load.
    l->lineBuffers.push_back(new GLCharBuffer);
    // The count is set to a nonzero value by hand, so a zero after the load can only come from the
    // reset.
    l->lineBuffers[0]->count = 8;
    w.skin.Load();
    EXPECT_EQ(l->lineBuffers[0]->count, 0);
}

TEST(Label, WheelPassesALabelButNotARightTextLabel) {
    WidgetRoot w(kSheet);
    // Both labels live on the stack and are not added to the root; they get their events directly,
    // and the return value tells whether the event was used up. A false lets the caller pass the
    // wheel on.
    Label a("a");
    LabelWithRightText b("a", "b");
    for (int type : {evWheelUp, evWheelDown}) {
        Event e(type);
        EXPECT_FALSE(a.ProcessEvent(&e));
        EXPECT_TRUE(b.ProcessEvent(&e));
    }
    int clicks = 0;
    a.clickCallbacks += [&] { ++clicks; };
    // The release alone counts as a click: no press was sent before it.
    Event up(evLeftUp);
    EXPECT_TRUE(a.ProcessEvent(&up));
    EXPECT_EQ(clicks, 1);
}

TEST(Tooltip, ShownOnThe31stRestingFrameAndKeptInsideRightAndBottom) {
    WidgetRoot w(kSheet);
    auto* l = w.Add(new Label("hover me", "tip", "label"), rect(20, 20, 100, 20));
    RecordingPainter rec;
    w.Mouse(evMotion, 30, 25);
    for (int i = 0; i < 30; ++i) {
        w.root.Render();
        // Jitter within 4 pixels keeps the count.
        if (i == 10)
            w.Mouse(evMotion, 34, 21);
    }
    EXPECT_FALSE(l->tooltipShown);
    w.root.Render();
    EXPECT_TRUE(l->tooltipShown);
    EXPECT_TRUE(w.root.HasOverlay(&l->tooltipWidget));
    // The tooltip stands where the rest began, at (30, 25), and not at the jittered position (34,
    // 21).
    EXPECT_EQ(l->tooltipWidget.position.x, 30);
    EXPECT_EQ(l->tooltipWidget.position.y, 25);
    const int tw = curFont.StringLength(std::string("tip"));
    EXPECT_EQ(l->tooltipWidget.boxSize.width, tw + 8);
    // Leaving hides it.
    w.Mouse(evMotion, 300, 250);
    EXPECT_FALSE(l->tooltipShown);
    EXPECT_FALSE(w.root.HasOverlay(&l->tooltipWidget));
    // A move of more than 4 pixels restarts the count.
    w.Mouse(evMotion, 30, 25);
    // Forty frames pass in all, more than the 31 needed, but the 10 pixel move splits them into
    // two runs of 20 and neither is long enough.
    for (int i = 0; i < 20; ++i)
        w.root.Render();
    w.Mouse(evMotion, 40, 25);
    for (int i = 0; i < 20; ++i)
        w.root.Render();
    EXPECT_FALSE(l->tooltipShown);

    struct Edge {
        int x, y;
        float wantX, wantY;
    };
    const int bw = tw + 8, bh = l->tooltipWidget.boxSize.height;
    // The root is 400 x 300. A tooltip starting at x = 398 would cross the right edge, so it is
    // pushed back to 400 - bw; one at y = 299 goes to 300 - bh in the same way.
    const Edge edges[] = {
        {5, 5, 5, 5},                  // left and top are not enforced
        {398, 5, float(400 - bw), 5},  // right edge
        {5, 299, 5, float(300 - bh)},  // bottom edge
    };
    for (const Edge& e : edges) {
        l->TooltipHide();
        // hoverPos is relative to the label, which stands at (20, 20). A wanted (5, 5) therefore
        // becomes (-15, -15), a point outside the label that the mouse could not give, so the
        // field is set directly.
        l->hoverPos = point(float(e.x - 20), float(e.y - 20));
        l->TooltipShow();
        EXPECT_EQ(l->tooltipWidget.position.x, e.wantX) << e.x;
        EXPECT_EQ(l->tooltipWidget.position.y, e.wantY) << e.y;
    }
    // The holder's destructor takes its overlay away.
    w.root.RemoveChild(l);
    l->SetParent(nullptr);
    // The last pass of the loop left the tooltip shown, so there is still an overlay for the
    // destructor to remove.
    delete l;
    EXPECT_TRUE(w.root.overlays.empty());
}

TEST(SearchParent, DepthsTable) {
    WidgetRoot w(kSheet);
    // framed > c1 > c2 > c3 > c4 > c5 > c6
    struct Skinned : Container, CssSkinnedObject {
        using Container::Container;
    };
    // The top container is the one skinned object in the chain; the plain containers below it have
    // no style for the search to take. chain[n] lies n levels below it.
    auto* top = new Skinned("framed");
    w.root.AddChild(top);
    Container* at = top;
    std::vector<Component*> chain{top};
    for (int i = 0; i < 6; ++i) {
        auto* c = new Container("plain");
        at->AddChild(c);
        chain.push_back(c);
        at = c;
    }
    top->Resize();
    struct Case {
        size_t from;
        int depth;
        bool found;
    };
    // The search succeeds when from + depth is at most 5: {5, 0} and {1, 4} reach the top, while
    // {6, 0}, {5, 1} and {1, 5} give up one step too early. The depth passed in thus counts as
    // levels already climbed.
    const Case cases[] = {
        {0, 0, true}, {5, 0, true}, {6, 0, false}, {5, 1, false}, {1, 4, true}, {1, 5, false}, {0, 6, false},
    };
    // Colour words keep red in the low byte.
    for (const Case& c : cases) {
        TFreetypeFont& f = curFont;
        // A known colour is put back before each search, so that a miss shows as an unchanged
        // value.
        f.bgColor = 0x111111;
        SearchParent(chain[c.from], &f, c.depth);
        EXPECT_EQ(f.bgColor, c.found ? 0xefcdab : 0x111111) << c.from << " " << c.depth;
    }
    // A null start has to return without a crash; there is no result to check.
    SearchParent(nullptr, &curFont, 0);
}

TEST(Button, AmpersandRuleAndDisabledRelease) {
    struct Case {
        const char* in;
        const char* shown;
    };
    // A leading & is dropped when at least two characters follow it, so "&ab" becomes "ab" but
    // "&O" stays whole. The constructor and SetLabel must apply the same rule.
    const Case cases[] = {{"&Open", "Open"}, {"&O", "&O"}, {"&ab", "ab"}, {"Save", "Save"}, {"", ""}};
    for (const Case& c : cases) {
        Button b(c.in);
        EXPECT_EQ(b.caption, c.shown);
        b.SetLabel(c.in);
        EXPECT_EQ(b.caption, c.shown);
    }
    WidgetRoot w(kSheet);
    auto* b = w.Add(new Button("Go"), rect(0, 0, 50, 20));
    int clicks = 0, bound = 0;
    b->clickCallbacks += [&] { ++clicks; };
    // The bound handler sees the release only when the button does not use it: enabled, the click
    // callback runs and bound stays 0; disabled, the click is refused and the event reaches the
    // handler.
    b->Bind(evLeftUp, [&](Event*) {
        ++bound;
        return true;
    });
    w.Mouse(evMotion, 5, 5);
    w.Mouse(evLeftUp, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(bound, 0);
    b->Disable();
    w.Mouse(evLeftUp, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(bound, 1);
}

TEST(CheckBox, PressReleaseAndSpaceRules) {
    WidgetRoot w(kSheet);
    auto* cb = w.Add(new CheckBox("label"), rect(0, 0, 200, 20));
    std::vector<bool> seen;
    cb->changeCallbacks += [&](bool v) { seen.push_back(v); };
    // The clickable part ends here: 18 pixels of padding plus the label's width, however wide the
    // widget itself is.
    const int end = 18 + curFont.StringLength(std::string("label"));
    struct Step {
        int type, x, key;
        bool value, pressed;
    };
    // The steps run on one box, so each row starts from the state the row above left behind.
    // Changing or reordering a row shifts the expected values of those after it.
    const Step steps[] = {
        {evMotion, 5, 0, false, false},
        {evLeftDown, 5, 0, false, true},
        {evLeftUp, 5, 0, true, false},  // release on the label toggles
        {evLeftDown, 5, 0, true, true},
        {evLeftUp, end + 5, 0, true, true},  // release right of the label: unchanged, still down
        {evLeave, 0, 0, true, false},
        {evKeyDown, 0, keySpace, true, true},
        {evKeyUp, 0, keySpace, false, false},  // Space toggles
        {evKeyUp, 0, keyA, false, false},
    };
    for (const Step& s : steps) {
        Event e(s.type);
        e.x = s.x;
        e.keyCode = s.key;
        cb->ProcessEvent(&e);
        EXPECT_EQ(cb->value, s.value) << s.type;
        EXPECT_EQ(cb->pressed, s.pressed) << s.type;
    }
    // Two real changes, one by mouse and one by Space, give two reports; presses, the release
    // outside and the other key give none.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    Event wheel(evWheelDown);
    EXPECT_FALSE(cb->ProcessEvent(&wheel));
    // Space on a disabled box does nothing.
    cb->Disable();
    Event up(evKeyUp);
    up.keyCode = keySpace;
    cb->ProcessEvent(&up);
    EXPECT_FALSE(cb->value);
    // Without a label only the left padding reacts.
    auto* bare = w.Add(new CheckBox(), rect(0, 40, 200, 20));
    // 17 is the last column of the 18 pixel padding and 18 the first one past it. The release at
    // 17 toggles the box to true, and the other two leave it so.
    for (int x : {17, 18, 100}) {
        Event e = At(evLeftUp, x, 0);
        bare->ProcessEvent(&e);
    }
    EXPECT_TRUE(bare->value);
    bare->RefreshSize();
    EXPECT_EQ(bare->maxSize.width, 18);
}

TEST(RadioButtonCollector, PlacementSelectionAndCallbacks) {
    WidgetRoot w(kSheet);
    auto* group = w.Add(new RadioButtonCollector(2), rect(0, 0, 300, 200));
    const std::vector<wxString> five{"a", "b", "c", "d", "e"};
    group->Set("Title", five);
    GridSizer* g = group->grid;
    ASSERT_EQ(g->items.size(), 6u);
    EXPECT_EQ(g->items[0].component, group->title);
    // The title takes row 0, so option i goes to row 1 + i / 2 and column i % 2: option 3 lands at
    // (2, 1) and option 4 at (3, 0).
    const std::pair<int, int> want[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g->items[size_t(i) + 1].row, want[i].first) << i;
        EXPECT_EQ(g->items[size_t(i) + 1].col, want[i].second) << i;
    }
    std::vector<int> picked;
    group->selectionCallbacks += [&](int i) { picked.push_back(i); };
    group->SetSelection(2);
    // Selecting from code is silent; callbacks are for the user's choices. That is why picked
    // holds just {3} at the end.
    EXPECT_TRUE(picked.empty());
    // A rebuild keeps the selection; the title is a child once.
    group->Set("Again", five);
    EXPECT_TRUE(group->buttons[2]->GetValue());
    EXPECT_FALSE(group->buttons[0]->GetValue());
    EXPECT_EQ(std::count(group->children.begin(), group->children.end(), group->title), 1);
    // One title and five buttons: the buttons of the first Set are no longer children.
    EXPECT_EQ(group->children.size(), 6u);
    // -1 clears the choice, and the empty choice must survive a rebuild as well.
    group->SetSelection(-1);
    group->Set("None", five);
    for (RadioButton* b : group->buttons)
        EXPECT_FALSE(b->GetValue());
    // A mouse choice reports its index.
    Event up(evLeftUp);
    group->buttons[3]->ProcessEvent(&up);
    EXPECT_EQ(picked, std::vector<int>{3});
    EXPECT_EQ(group->GetSelection(), 3);
    EXPECT_FALSE(group->buttons[2]->GetValue());
}

TEST(RadioButtonCollector, SetFromAnOptionsOwnCallback) {
    WidgetRoot w(kSheet);
    auto* group = w.Add(new RadioButtonCollector(1), rect(0, 0, 300, 200));
    group->Set("T", {"a", "b"});
    int rebuilt = 0;
    group->selectionCallbacks += [&](int) {
        ++rebuilt;
        // This replaces the very button whose ProcessEvent is still running further up the stack,
        // so the old buttons must not be deleted at once. Set must not report a selection either,
        // or this callback would call itself again.
        group->Set("T", {"x", "y", "z"});
    };
    Event up(evLeftUp);
    group->buttons[1]->ProcessEvent(&up);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(group->GetCount(), 3);
    // The two replaced options wait here; the three new ones are already in the group.
    EXPECT_EQ(compToDelete().size(), 2u);
    w.root.DeleteQueued();
    EXPECT_TRUE(compToDelete().empty());
}

TEST(SwitchableComponent, ReplaceDefersDeletionAndKeepsTheShownPanel) {
    WidgetRoot w(kSheet);
    struct Counted : Component {
        int* n;
        explicit Counted(int* c) : Component("panel"), n(c) {}
        // Counting in the destructor shows the exact moment a panel dies.
        ~Counted() override { ++*n; }
    };
    int deleted = 0;
    auto* first = new Counted(&deleted);
    auto* sw = w.Add(new SwitchableComponent(first, true), rect(10, 10, 100, 50));
    sw->Resize();
    EXPECT_EQ(first->position, rect(10, 10, 100, 50));
    // Replacing the shown panel by itself must change nothing; queueing it would delete a panel
    // still on show.
    sw->Replace(first);
    EXPECT_EQ(sw->current, first);
    EXPECT_TRUE(compToDelete().empty());
    auto* second = new Counted(&deleted);
    sw->Replace(second);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(sw->current, second);
    w.root.DeleteQueued();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(sw->IsSwitchable());
    Event e(evLeftUp);
    EXPECT_FALSE(sw->ProcessEvent(&e));
    w.root.RemoveChild(sw);
    sw->SetParent(nullptr);
    // The component owns its current panel and deletes it along with itself, which brings the
    // count to 2.
    delete sw;
    EXPECT_EQ(deleted, 2);
}

TEST(Tooltip, HolderOutlivingItsRoot) {
    auto* l = new Label("x", "tip", "label");
    {
        WidgetRoot w(kSheet);
        w.Add(l, rect(0, 0, 50, 20));
        l->TooltipShow();
        ASSERT_TRUE(l->tooltipShown);
        // The label leaves the root, but its tooltip is still registered there as an overlay when
        // the root is destroyed. The root has to clear the tooltip's parent, or the label's
        // destructor would reach into a dead root.
        w.root.RemoveChild(l);
        l->SetParent(nullptr);
    }
    EXPECT_EQ(l->tooltipWidget.GetParent(), nullptr);
    delete l;
}
