// List boxes over providers: clicks, Control and Shift, keys, type-ahead,
// drop-down mode, drags, renaming; the check list box.
#include <gtest/gtest.h>

#include "gui/listbox.h"
#include "gui/scrollpane.h"
#include "recordingpainter.h"
#include "widgetfixture.h"

namespace {

// A provider that logs what the list box tells it.
class LogProvider : public StringVecDataProvider {
public:
    explicit LogProvider(std::vector<std::string>* l) : log(l) {}
    // An empty selection logs the bare word "sel". The base class is called as well, so the
    // provider still behaves as usual.
    void SelectionChanged(const std::vector<size_t>& s) override {
        std::string line = "sel";
        for (size_t r : s)
            line += " " + std::to_string(r);
        log->push_back(line);
        StringVecDataProvider::SelectionChanged(s);
    }
    std::vector<std::string>* log;
};

// A list box in a widget root. Its provider and its select event write to one log, so tests can
// check the order of the two as well as their number.
struct List {
    explicit List(int rows, bool rename = false) : w("") {
        provider = new LogProvider(&log);
        for (int i = 0; i < rows; ++i)
            provider->items.push_back("row" + std::to_string(i));
        provider->canRename = rename;
        list = w.Add(new ListBox(provider), rect(0, 0, 200, 2000));
        list->Bind(evListSelect, [this](Event*) {
            log.push_back("event30");
            return false;
        });
        h = list->ElementHeight();
    }
    // The middle of the row: with h = 20, row 3 gives 60 + 10 = 70.
    int Y(int row) const { return row * h + h / 2; }
    // Sends what a mouse would: motion to the row, press, release. Control and Shift are set on
    // the press alone.
    void Click(int row, bool ctrl = false, bool shift = false) {
        Event m = At(evMotion, 10, Y(row));
        list->ProcessEvent(&m);
        Event d = At(evLeftDown, 10, Y(row));
        d.controlDown = ctrl;
        d.shiftDown = shift;
        list->ProcessEvent(&d);
        Event u = At(evLeftUp, 10, Y(row));
        list->ProcessEvent(&u);
    }
    void Key(int type, int key, bool ctrl = false) {
        Event e(type);
        e.keyCode = key;
        e.controlDown = ctrl;
        list->ProcessEvent(&e);
    }
    std::vector<size_t> Sel() const { return list->GetSelections(); }
    WidgetRoot w;
    LogProvider* provider;
    ListBox* list;
    std::vector<std::string> log;
    int h = 0;
};

using Rows = std::vector<size_t>;
using Log = std::vector<std::string>;

}  // namespace

TEST(ListBox, ClicksControlAndShift) {
    List l(10);
    // With a height of 0, every Y would be 0 and all clicks would hit the same spot.
    ASSERT_GT(l.h, 0);
    l.Click(3);
    EXPECT_EQ(l.Sel(), Rows{3});
    EXPECT_EQ(l.log, (Log{"sel 3", "event30"}));
    // Below the last row: an empty selection, no event 30.
    l.log.clear();
    Event m = At(evMotion, 10, l.Y(20));
    l.list->ProcessEvent(&m);
    Event d = At(evLeftDown, 10, l.Y(20));
    l.list->ProcessEvent(&d);
    EXPECT_TRUE(l.Sel().empty());
    EXPECT_EQ(l.log, (Log{"sel"}));
    // Control toggles.
    l.list->SetSelection(2);
    l.Click(5, true);
    EXPECT_EQ(l.Sel(), (Rows{2, 5}));
    l.log.clear();
    // The second Control click takes row 5 out again, and a removal notifies too.
    l.Click(5, true);
    EXPECT_EQ(l.Sel(), (Rows{2}));
    EXPECT_EQ(l.log, (Log{"sel 2", "event30"}));
    // Shift from rows 2 and 5: to 8, and to 1.
    struct Case {
        // Pressed with rows 2 and 5 selected. Row 8 fills 6 to 8 from row 5 and keeps row 2.
        int row;
        Rows after;
    } cases[] = {{8, {2, 5, 6, 7, 8}}, {1, {1, 3, 4, 5}}};
    for (const Case& c : cases) {
        l.list->SelectionClear();
        l.list->SelectionAdd(2, false);
        l.list->SelectionAdd(5, false);
        l.log.clear();
        l.Click(c.row, false, true);
        EXPECT_EQ(l.Sel(), c.after) << c.row;
        ASSERT_FALSE(l.log.empty());
        EXPECT_EQ(l.log.size(), 1u);  // SelectionChanged only
    }
    // A Shift press below the rows stretches nothing.
    l.list->SelectionClear();
    l.list->SelectionAdd(2, false);
    l.list->SelectionAdd(5, false);
    Event below = At(evMotion, 10, l.Y(20));
    l.list->ProcessEvent(&below);
    Event shiftBelow = At(evLeftDown, 10, l.Y(20));
    shiftBelow.shiftDown = true;
    l.list->ProcessEvent(&shiftBelow);
    EXPECT_EQ(l.Sel(), (Rows{2, 5}));
    Event up = At(evLeftUp, 10, l.Y(20));
    l.list->ProcessEvent(&up);
    l.list->SelectionClear();
    for (size_t r : {1, 3, 4, 5})
        l.list->SelectionAdd(int(r), false);
    // Rows outside the list are ignored.
    l.list->SetSelection(-1);
    // The rows are 0 to 9, so 10 is the first one past the end. Neither it nor -1 may clear or
    // change what is selected.
    l.list->SetSelection(10);
    l.list->SelectionAdd(10, true);
    EXPECT_EQ(l.Sel(), (Rows{1, 3, 4, 5}));
}

TEST(ListBox, KeysTypeAheadAndDropDown) {
    List l(3);
    l.list->SetSelection(0);
    l.log.clear();
    l.Key(evKeyDown, keyUp);  // at row 0: re-selects and notifies again
    EXPECT_EQ(l.log, (Log{"sel 0", "event30"}));
    l.Key(evKeyDown, keyDown);
    l.Key(evKeyDown, keyDown);
    l.log.clear();
    // Row 2 is the last. The selection stays there, but the key notifies again.
    l.Key(evKeyDown, keyDown);
    EXPECT_EQ(l.Sel(), (Rows{2}));
    EXPECT_EQ(l.log, (Log{"sel 2", "event30"}));
    // Control+A: one notification a row.
    l.log.clear();
    l.Key(evKeyDown, keyA, true);
    EXPECT_EQ(l.Sel(), (Rows{0, 1, 2}));
    // Three rows, each with a provider line and an event.
    EXPECT_EQ(l.log.size(), 6u);
    // Type-ahead: Box, beta, bar.
    List t(8);
    t.provider->items[0] = "Box";
    t.provider->items[3] = "beta";
    t.provider->items[7] = "bar";
    t.list->SetSelection(3);
    // The search starts after the selected row, wraps round and ignores case: from 3 it finds bar
    // at 7, then Box at 0, then beta at 3. Starting at the selected row itself would never leave
    // it.
    for (size_t want : {7u, 0u, 3u}) {
        t.Key(evText, 'b');
        EXPECT_EQ(t.Sel(), Rows{want});
    }
    // Drop-down: arrows are silent, Return notifies.
    t.list->SetDropDownMode();
    t.log.clear();
    t.Key(evKeyDown, keyDown);
    EXPECT_EQ(t.Sel(), Rows{4});
    EXPECT_TRUE(t.log.empty());
    t.Key(evKeyDown, keyReturn);
    EXPECT_EQ(t.log, (Log{"sel 4", "event30"}));
    // The wheel is not consumed.
    Event wheel(evWheelDown);
    // False leaves the event to whatever surrounds the list, such as a scroll pane.
    EXPECT_FALSE(t.list->ProcessEvent(&wheel));
}

TEST(ListBox, DragsMoveTheSelectedRows) {
    struct Case {
        Rows selected;
        int dropRow;  // -1: below every row
        // Dropping on a row further up puts the dragged ones before it, on a row further down
        // after it. Rows 0 and 1 dropped on 4 leave row2, row3 and row4 in front, so they end up
        // at 3 and 4.
        std::vector<std::string> order;
        Rows after;
    } cases[] = {
        {{1, 2}, 0, {"row1", "row2", "row0", "row3", "row4", "row5"}, {0, 1}},
        {{0, 1}, 4, {"row2", "row3", "row4", "row0", "row1", "row5"}, {3, 4}},
        {{1, 3}, -1, {"row0", "row2", "row4", "row5", "row1", "row3"}, {4, 5}},
        // Rows from above the drop row land one above the other there.
        {{0, 4}, 2, {"row1", "row2", "row4", "row0", "row3", "row5"}, {2, 3}},
    };
    for (const Case& c : cases) {
        List l(6);
        for (size_t r : c.selected)
            l.list->SelectionAdd(int(r), false);
        Event m = At(evMotion, 10, l.Y(int(c.selected[0])));
        l.list->ProcessEvent(&m);
        Event d = At(evLeftDown, 10, l.Y(int(c.selected[0])));
        // The pressed row is already selected, so the press must keep the whole selection for the
        // drag to take along.
        l.list->ProcessEvent(&d);
        EXPECT_TRUE(l.list->dragging);
        const int y = c.dropRow < 0 ? l.Y(30) : l.Y(c.dropRow);
        Event drag = At(evMotion, 10, y);
        drag.leftDown = true;
        l.list->ProcessEvent(&drag);
        {
            RecordingPainter p;
            l.list->Render();
        }
        Event u = At(evLeftUp, 10, y);
        l.list->ProcessEvent(&u);
        EXPECT_FALSE(l.list->dragging);
        EXPECT_EQ(l.provider->items, c.order) << c.dropRow;
        EXPECT_EQ(l.Sel(), c.after) << c.dropRow;
    }
    // A press on a row of a two-row selection and a release there selects that row.
    List l(4);
    l.list->SelectionAdd(1, false);
    l.list->SelectionAdd(2, false);
    // A press cannot yet tell a click from a drag, so narrowing the selection to the one row waits
    // for the release.
    l.Click(2);
    EXPECT_EQ(l.Sel(), Rows{2});
}

TEST(ListBox, RenamingInPlace) {
    List l(4, true);
    int done = 0, cancelled = 0;
    l.list->labelEditDoneCallbacks += [&] { ++done; };
    l.list->labelEditCancelCallbacks += [&] { ++cancelled; };
    l.list->SetSelection(1);
    // This is F2, since the function key codes are consecutive.
    l.Key(evKeyDown, keyF1 + 1);
    ASSERT_TRUE(l.list->IsLabelEditing());
    EXPECT_EQ(l.list->editor.GetText(), "row1");
    // The caret starts behind the four characters, so typed text is appended.
    EXPECT_EQ(l.list->editor.selections[0].caret, 4u);
    l.Key(evText, 'x');
    l.Key(evKeyDown, keyEscape);
    EXPECT_FALSE(l.list->IsLabelEditing());
    EXPECT_EQ(l.provider->items[1], "row1");
    EXPECT_EQ(cancelled, 1);
    // Return opens the editor when no rename runs and commits the text when one does. The result
    // row1y also shows that the x given up with Escape is gone.
    l.Key(evKeyDown, keyReturn);
    ASSERT_TRUE(l.list->IsLabelEditing());
    l.Key(evText, 'y');
    l.Key(evKeyDown, keyReturn);
    EXPECT_EQ(l.provider->items[1], "row1y");
    EXPECT_EQ(done, 1);
    // The provider shrinks while a rename runs: nothing is renamed.
    l.list->SetSelection(3);
    l.list->LabelEdit();
    ASSERT_TRUE(l.list->IsLabelEditing());
    // Takes row 3 away without telling the list. Return must check the row again before it writes;
    // the rename then ends as a cancel, bringing that count to 2.
    l.provider->items.resize(2);
    l.Key(evKeyDown, keyReturn);
    EXPECT_FALSE(l.list->IsLabelEditing());
    EXPECT_EQ(l.provider->items.size(), 2u);
    EXPECT_EQ(cancelled, 2);
    // canRename false: never renaming.
    List n(3, false);
    n.list->SetSelection(0);
    n.Key(evKeyDown, keyReturn);
    Event dbl = At(evLeftDClick, 10, n.Y(0));
    n.list->ProcessEvent(&dbl);
    EXPECT_FALSE(n.list->IsLabelEditing());
}

TEST(ListBox, SizesScrollAndDrawing) {
    List l(0);
    l.list->RefreshSize();
    // Without rows, only the top and bottom padding remain.
    EXPECT_EQ(int(l.list->maxSize.height), 0 + int(l.list->itemStyle.padding[1] + l.list->itemStyle.padding[3]));
    // A list without a provider sets no height limit and refuses events instead of reading rows.
    ListBox none(nullptr);
    none.RefreshSize();
    EXPECT_EQ(none.maxSize.height, kUnbounded);
    Event e(evLeftDown);
    EXPECT_FALSE(none.ProcessEvent(&e));
    // A hundred rows in a scroll pane: the wheel step is three rows; only
    // the visible rows are drawn.
    WidgetRoot w("");
    struct Drawn : StringVecDataProvider {
        // Called for the rows that are drawn, so the recorded numbers show what painting really
        // touched.
        void RenderAttachments(rect, int row, CssSkinnedObject*, bool, bool) override { rows.push_back(row); }
        std::vector<int> rows;
    };
    auto* p = new Drawn;
    for (int i = 0; i < 100; ++i)
        p->Append("item " + std::to_string(i) + std::string(300, 'w'));
    auto* list = new ListBox(p);
    auto* pane = w.Add(new ScrollPane(list), rect(0, 0, 200, 100));
    pane->ProcessEvent(Event(evSize));
    list->Resize();
    EXPECT_EQ(pane->step, list->ElementHeight() * 3);
    RecordingPainter painter;
    pane->Render();
    ASSERT_FALSE(p->rows.empty());
    EXPECT_EQ(p->rows.front(), 0);
    // The pane is 100 high, and the 2 allows for a row cut off at each end. With rows 20 high that
    // is at most 7 of the 100.
    EXPECT_LE(p->rows.size(), size_t(100 / list->ElementHeight() + 2));
    EXPECT_EQ(list->rowBuffers.size(), 100u);
    // Selecting a row far down scrolls it into view.
    list->SetSelection(80);
    EXPECT_LT(list->scrollOffset.y, 0);
    const int top = list->IndexToPosition(80);
    EXPECT_GE(top, 0);
    EXPECT_LE(top, int(list->position.height));
}

TEST(CheckListBox, ColumnClicksAndRows) {
    WidgetRoot w("");
    auto* c = w.Add(new CheckListBox, rect(0, 0, 200, 200));
    for (const char* t : {"a", "b", "c"})
        c->Add(t);
    std::vector<int> checks, sels;
    c->checkCallbacks += [&](int r) { checks.push_back(r); };
    c->selectionCallbacks += [&](int r) { sels.push_back(r); };
    const int h = c->ElementHeight();
    struct Case {
        // The check column ends between x = 34, which toggles, and 35, which does not. Row 7 does
        // not exist, so a release there changes nothing.
        int x, row;
        bool toggles;
    } cases[] = {{34, 2, true}, {35, 2, false}, {10, 7, false}};
    for (const Case& k : cases) {
        const bool before = c->IsChecked(k.row);
        // Checks toggle on the release; no press is needed before it.
        Event u = At(evLeftUp, k.x, k.row * h + h / 2);
        c->ProcessEvent(&u);
        EXPECT_EQ(c->IsChecked(k.row), k.toggles ? !before : before) << k.x << " " << k.row;
    }
    EXPECT_EQ(checks, std::vector<int>{2});
    EXPECT_FALSE(c->IsChecked(-1));
    EXPECT_FALSE(c->IsChecked(3));
    // Every selection change calls back with 0.
    Event d = At(evLeftDown, 60, h + h / 2);
    c->ProcessEvent(&d);
    EXPECT_EQ(sels, std::vector<int>{0});
    c->SetSelection(2);
    EXPECT_EQ(c->GetSelection(), 1);
    // Append keeps the row buffers, Add clears them.
    RecordingPainter painter;
    c->Render();
    ASSERT_EQ(c->rowBuffers.size(), 3u);
    c->rowBuffers[0]->count = 8;  // as a drawn row's layout leaves it
    c->Append("d");
    EXPECT_GT(c->rowBuffers[0]->count, 0);
    c->Add("e");
    // Add resets the count but keeps the buffer itself, which is why it can still be read here.
    EXPECT_EQ(c->rowBuffers[0]->count, 0);
    // A double click never renames; rows outside do nothing.
    Event dbl = At(evLeftDClick, 60, h / 2);
    c->ProcessEvent(&dbl);
    EXPECT_FALSE(c->IsLabelEditing());
    c->Delete(99);
    c->Check(99, true);
    c->SetString(99, "x");
    // The rows are a to e: the three calls with row 99 neither removed nor added anything.
    EXPECT_EQ(c->GetCount(), 5u);
    // A check belongs to its row, not to the index. Deleting row 0 removes it, and b moves up
    // unchecked.
    c->Check(0, true);
    c->Delete(0);
    EXPECT_STREQ(c->GetString(0), "b");
    EXPECT_FALSE(c->IsChecked(0));
}
