/*
 * Checks how the status bar stores its texts, how a tab button tells its pin and close areas from
 * a plain click, and how a notebook switches pages. The button tests position a button by hand and
 * pass it motion before the press, while the notebook test sends its mouse events through the
 * widget root.
 */
#include <gtest/gtest.h>

#include "gui/bars.h"
#include "widgetfixture.h"

TEST(StatusBar, TextCutAndColumns) {
    struct Case {
        std::string in;
        size_t wantSize;
        std::string wantEnd;
    };
    std::string utf8(299, 'a');
    utf8 += "\xC3\xA9\xC3\xA9";  // a two-byte character across byte 300
    // Exactly 300 bytes stay whole, while 301 are cut to 300 plus three dots, 303. In the last
    // text the first two-byte character fills bytes 300 and 301, so the cut falls back to 299 and
    // the result has 302.
    const Case cases[] = {
        {std::string(300, 'x'), 300, "xxx"},
        {std::string(301, 'x'), 303, "x..."},
        {utf8, 302, "a..."},
    };
    for (const Case& c : cases) {
        StatusBar bar;
        // Starts at a non-zero count, so the 0 below shows that SetText reset the buffer.
        bar.textBuffer.count = 8;
        bar.SetText(c.in);
        EXPECT_EQ(bar.text.size(), c.wantSize);
        EXPECT_EQ(bar.text.substr(bar.text.size() - c.wantEnd.size()), c.wantEnd);
        EXPECT_EQ(bar.textBuffer.count, 0);
    }
    StatusBar bar;
    // Setting column 3 of an empty bar grows both lists to 4 entries; the skipped texts are empty.
    bar.SetColumn(3, "t");
    ASSERT_EQ(bar.columnTexts.size(), 4u);
    EXPECT_EQ(bar.columnBuffers.size(), 4u);
    EXPECT_EQ(bar.columnTexts[0], "");
    EXPECT_EQ(bar.columnTexts[3], "t");
    // Clearing drops the texts but keeps the four buffers, so the two lists can differ in length.
    bar.ClearColumns();
    EXPECT_TRUE(bar.columnTexts.empty());
    EXPECT_EQ(bar.columnBuffers.size(), 4u);
}

TEST(TabButton, CloseAndPinAreas) {
    struct Case {
        int x;
        bool pin, close;
        const char* called;
    };
    // On a button 100 wide, 87 lies between the two icon areas and 76 to the left of both, so
    // either one counts as a click.
    const Case cases[] = {
        {90, false, true, "close"},
        {80, true, false, "pin"},
        {76, false, false, "click"},
        {87, false, false, "click"},
    };
    for (const Case& c : cases) {
        std::string called;
        TabButton b(
            "tab", "notebookButton", [&] { called = "click"; }, 0);
        b.position = rect(0, 0, 100, 20);
        b.ShowPin();
        b.ShowClose();
        b.pinCallbacks += [&] { called = "pin"; };
        b.closeCallbacks += [&] { called = "close"; };
        Event m = At(evMotion, c.x, 5);
        EXPECT_TRUE(b.ProcessEvent(&m));
        EXPECT_EQ(b.overPin, c.pin) << c.x;
        EXPECT_EQ(b.overClose, c.close) << c.x;
        Event d = At(evLeftDown, c.x, 5);
        b.ProcessEvent(&d);
        EXPECT_EQ(called, c.called) << c.x;
    }
    // A hidden pin counts as a click on the tab.
    int clicks = 0;
    TabButton b(
        "tab", "notebookButton", [&] { ++clicks; }, 0);
    b.position = rect(0, 0, 100, 20);
    Event m = At(evMotion, 80, 5), d = At(evLeftDown, 80, 5), leave(evLeave);
    b.ProcessEvent(&m);
    b.ProcessEvent(&d);
    EXPECT_EQ(clicks, 1);
    b.ProcessEvent(&leave);
    EXPECT_FALSE(b.overPin);
    // A null callback must not be listed, or a click would call an empty function.
    TabButton none("tab", "notebookButton", nullptr, 0);
    EXPECT_TRUE(none.clickCallbacks.empty());
}

TEST(TabButton, ExtraMarginOnceAtDpi2) {
    WidgetRoot w("notebookButton { margin-left: 3px; }\n", 2.0f);
    auto* b = w.Add(new TabButton("tab", "notebookButton", nullptr, 10), rect(0, 0, 100, 20));
    // Read before the first RefreshSize: the extra 10 becomes 20 at scale 2, and a second refresh
    // must not make it 40.
    const float base = b->margin[0];
    b->RefreshSize();
    EXPECT_EQ(b->margin[0], base + 20);
    b->RefreshSize();
    EXPECT_EQ(b->margin[0], base + 20);
}

TEST(Notebook, TabsSwitchPagesAndNoPagesConsumesNothing) {
    WidgetRoot w("");
    auto* book = w.Add(new Notebook, rect(0, 0, 300, 200));
    Event e = At(evLeftDown, 50, 100);
    EXPECT_FALSE(book->ProcessEvent(&e));
    auto* p1 = new Container("tab");
    auto* p2 = new Container("tab");
    book->AddTab("one", p1);
    book->AddTab("two", p2);
    book->ownedPages = {p1, p2};
    book->Resize();
    EXPECT_EQ(p1->position, rect(0, 25, 300, 175));
    ASSERT_EQ(book->bar.children.size(), 2u);
    auto* second = static_cast<TabButton*>(book->bar.children[1]);
    EXPECT_EQ(second->caption, "two");
    w.Mouse(evMotion, int(second->position.x) + 2, 5);
    w.Mouse(evLeftDown, int(second->position.x) + 2, 5);
    EXPECT_EQ(book->selectedIndex, 1);
    EXPECT_EQ(book->bar.selectedIndex, 1);
    // A click into the page area of the shown page.
    int pageClicks = 0;
    // The root's y of 100 arrives as 75, less the 25 taken by the bar.
    p2->Bind(evLeftDown, [&](Event* ev) {
        EXPECT_EQ(ev->y, 75);
        ++pageClicks;
        return false;
    });
    w.Mouse(evMotion, 50, 100);
    w.Mouse(evLeftDown, 50, 100);
    EXPECT_EQ(pageClicks, 1);
}

TEST(Bar, OrdersItsButtons) {
    WidgetRoot w("");
    auto* bar = w.Add(new Bar(0), rect(0, 0, 200, 25));
    EXPECT_EQ(bar->maxSize.width, 25);
    auto* a = new Component("a");
    auto* b = new Component("b");
    bar->AddButton(a, alignLast);
    bar->AddButton(b, alignNormal);
    ASSERT_EQ(bar->children.size(), 2u);
    auto* s = static_cast<AlignSizer*>(bar->GetSizer());
    EXPECT_EQ(s->items[0].priority, 0);
    EXPECT_EQ(s->items[1].priority, 1);
}
