/*
 * Drives dialogs through mouse, keyboard and direct events, and checks their geometry, how they
 * close and which answer they report. Finishing a dialog runs the callback given to ShowModal with
 * true or false and queues the dialog for deletion, which the root carries out at its next event
 * or in DeleteQueued. A finished dialog can therefore still be touched until then, but not after.
 */
#include <gtest/gtest.h>

#include "gui/controls.h"
#include "gui/dialog.h"
#include "gui/sizer.h"
#include "widgetfixture.h"

namespace {

const char* const kDialogSheet =
    "dialog { padding: 5px; }\n"
    "close { width: 10px; height: 10px; right: 5px; top: 5px; background-color: #ff0000; }\n";

// A plain closeable dialog shown at (50, 50) with size 400 x 400.
Dialog* shown(WidgetRoot& w, std::vector<int>* results) {
    auto* d = new Dialog;
    d->SetSizer(new AlignSizer(1));
    // The root is made much larger than the dialog, which leaves room for the long drags.
    w.root.Resize(1000, 1000);
    d->ShowModal(&w.root, [results](bool ok) { results->push_back(ok); });
    // ShowModal gives the dialog a place and size of its own, so the fixed rectangle must be set
    // after it and laid out again.
    d->position = rect(50, 50, 400, 400);
    d->Resize();
    return d;
}

}  // namespace

TEST(Dialog, LeftEdgeDragKeepsMinimums) {
    WidgetRoot w(kDialogSheet);
    std::vector<int> results;
    Dialog* d = shown(w, &results);
    // One drag after another on the same dialog: pressed at `from`, moved to
    // `to`, then the dialog's place and size.
    struct Step {
        const char* what;
        wxPoint from, to;
        int mode;
        rect after;
    };
    // The steps build on each other. In the first the right edge is at 450, so a width of 100 puts
    // the left edge at 350, and raising it to 300 moves the right edge out to 650. The second
    // shifts by (-20, +10). In the third the bottom edge stays at 60 + 400 = 460, so the top stops
    // at 460 - 300 = 160.
    const Step steps[] = {
        // Dragged right by 350: the width would be 50, so it is held at 100 ...
        // and the general minimum then raises it to 300 without moving the left edge.
        {"left edge", {51, 200}, {401, 200}, 1, rect(350, 50, 300, 400)},
        {"title bar moves the dialog", {400, 60}, {380, 70}, 5, rect(330, 60, 300, 400)},
        // Dragged down by 350: it stops 300 above the bottom edge, which stays.
        {"top edge", {480, 61}, {480, 411}, 3, rect(330, 160, 300, 300)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        w.Mouse(evMotion, s.from.x, s.from.y);
        w.Mouse(evLeftDown, s.from.x, s.from.y);
        EXPECT_EQ(d->dragMode, s.mode);
        w.Mouse(evMotion, s.to.x, s.to.y);
        EXPECT_EQ(d->position, s.after);
        w.Mouse(evLeftUp, s.to.x, s.to.y);
        EXPECT_EQ(d->dragMode, 0);
    }
    EXPECT_TRUE(results.empty());
    // Finishing here runs the callback while results still exists; results is declared after w and
    // so is destroyed before it.
    d->Finish(true);
}

TEST(Dialog, CloseMarkEscapeAndNotCloseable) {
    struct Case {
        const char* name;
        bool closeable;
        bool pressInContent;
        bool escape;
        bool closed;
    };
    const Case cases[] = {
        {"release over the mark", true, false, false, true},
        {"press in content, release over the mark", true, true, false, true},
        {"escape", true, false, true, true},
        {"not closeable: mark", false, false, false, false},
        {"not closeable: escape", false, false, true, false},
    };
    for (const Case& c : cases) {
        WidgetRoot w(kDialogSheet);
        std::vector<int> results;
        Dialog* d = shown(w, &results);
        d->SetCloseable(c.closeable);
        // The mark is at x 385..395, y 5..15 of the dialog.
        if (c.escape) {
            w.Key(evKeyUp, keyEscape);
        } else {
            if (c.pressInContent) {
                // A press elsewhere does not prevent closing: what counts is that the release
                // falls on the mark.
                w.Mouse(evMotion, 250, 250);
                w.Mouse(evLeftDown, 250, 250);
            }
            // In the dialog's own coordinates this is (440 - 50, 60 - 50) = (390, 10), the middle
            // of the mark.
            w.Mouse(evMotion, 440, 60);
            if (!c.pressInContent)
                w.Mouse(evLeftDown, 440, 60);
            w.Mouse(evLeftUp, 440, 60);
        }
        // Closing by mark or Escape reports false, stored as 0.
        EXPECT_EQ(results, c.closed ? std::vector<int>{0} : std::vector<int>{}) << c.name;
        EXPECT_EQ(w.root.HasOverlay(d), !c.closed) << c.name;
        if (c.closed) {
            // Deleted by the root at the next event; a second Finish does nothing.
            d->Finish(true);
            EXPECT_EQ(results.size(), 1u);
            w.Mouse(evMotion, 1, 1);
            EXPECT_TRUE(compToDelete().empty());
        } else {
            // SetCloseable(false) shuts out just the user's ways to close; code can still finish
            // the dialog.
            d->Finish(true);
            w.Mouse(evMotion, 1, 1);
        }
    }
}

TEST(Dialog, AutoHeightHasNoEdges) {
    WidgetRoot w(kDialogSheet);
    w.root.Resize(1000, 1000);
    auto* d = new Dialog;
    d->SetAutoHeight();
    auto* s = new AlignSizer(1);
    d->SetSizer(s);
    auto* box = new Component("box");
    box->maxSize = guisize(kUnbounded, 40);
    s->Add(box, -1, alignNormal);
    std::vector<int> results;
    d->ShowModal(&w.root, [&](bool ok) { results.push_back(ok); });
    // The height follows the content: title bar, the 40 pixel box and 5 + 5 of padding.
    EXPECT_EQ(d->position.height, float(d->titleHeight) + 40 + 10);
    const float x = d->position.x + 1, y = d->position.y + 100;
    w.Mouse(evMotion, int(x), int(y));
    w.Mouse(evLeftDown, int(x), int(y));
    EXPECT_EQ(d->dragMode, 0);
    EXPECT_NE(d->cursor, cursorSizeWE);
    EXPECT_NE(d->cursor, cursorSizeNS);
    d->Finish(false);
}

TEST(MessageDialog, CaptionsAndChoices) {
    WidgetRoot w(kDialogSheet);
    // The captions are shared by all message dialogs and are read when one is constructed, so they
    // must be set before the new below.
    MessageDialog::SetStaticTexts("", "", "");
    {
        auto* m = new MessageDialog("text", "title", true);
        std::vector<std::string> captions;
        for (Component* c : m->content->children)
            if (auto* b = dynamic_cast<Button*>(c))
                captions.push_back(b->caption);
        EXPECT_EQ(captions, (std::vector<std::string>{"", ""}));
        // This dialog was not shown, so no root knows it and it is deleted directly.
        delete m;
    }
    MessageDialog::SetStaticTexts("OK", "Yes", "No");
    auto* m = new MessageDialog("text", "title", false);
    EXPECT_EQ(m->GetDomName(), "messagedialog");
    EXPECT_EQ(m->title, "title");
    std::vector<int> results;
    m->ShowModal(&w.root, [&](bool ok) { results.push_back(ok); });
    // With false as the last argument there is a single OK button, and it is the last child.
    auto* ok = dynamic_cast<Button*>(m->content->children.back());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->caption, "OK");
    Event up(evLeftUp);
    ok->ProcessEvent(&up);
    EXPECT_EQ(results, std::vector<int>{1});

    auto* o = new OptionDialog("pick", "t", "", "two", "", "four");
    std::vector<Button*> buttons;
    for (Component* c : o->content->children)
        if (auto* b = dynamic_cast<Button*>(c))
            buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(o->GetChoice(), -1);
    o->ShowModal(&w.root, [&](bool r) { results.push_back(r); });
    buttons[1]->ProcessEvent(&up);
    // The choice is the position among the four texts and not among the visible buttons: the
    // second button, "four", gives 3. Until a button is used the choice is -1.
    EXPECT_EQ(o->GetChoice(), 3);
    EXPECT_EQ(results, (std::vector<int>{1, 1}));
    // Both finished dialogs are still queued and are deleted here.
    w.root.DeleteQueued();
}
