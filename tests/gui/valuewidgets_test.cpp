// Spinner, progress bar, resizer and the colour picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "gui/colorpicker.h"
#include "gui/sizer.h"
#include "gui/valuewidgets.h"
#include "recordingpainter.h"
#include "widgetfixture.h"

TEST(Spinner, DecimalsTypingAndBounds) {
    WidgetRoot w("");
    auto* s = w.Add(new Spinner(0, 100000, 1234), rect(0, 0, 120, 20));
    std::vector<int> values;
    s->valueCallbacks += [&](int v) { values.push_back(v); };
    // The value stays an integer and the comma only shifts how it is written: with two places 1234
    // reads 12.34, and a typed 12.5 becomes 1250.
    s->SetComma(2);
    EXPECT_EQ(s->GetText(), "12.34");
    struct Case {
        const char* text;
        // The value expected after the text is handled. The rows share one spinner and run in
        // order, so "-" and the empty text expect the 100000 left by the row before them, and
        // "12." keeps 1250 where a plain 12 would be 1200.
        int value;
    } cases[] = {
        {"12.5", 1250},
        {"12.", 1250},            // waits for the next digit
        {"99999999999", 100000},  // beyond int: the nearer bound
        {"-", 100000},            // no number: nothing changes
        {"", 100000},
        {"1e999", 100000},  // not finite: the nearer bound
        {"-1e999", 0},
    };
    for (const Case& c : cases) {
        // The qualified call sets the text through the base class; OnTextChange is then called by
        // hand to have the spinner read it, as after typing.
        s->TextBox::SetText(c.text);
        s->OnTextChange();
        EXPECT_EQ(s->GetValue(), c.value) << c.text;
    }
    s->SetComma(0);
    // Without decimal places the digits are the value: -5 is raised to the lower bound 0, and
    // "42abc" gives its leading number.
    for (const Case& c : {Case{"99999999999", 100000}, Case{"-5", 0}, Case{"42abc", 42}}) {
        s->TextBox::SetText(c.text);
        s->OnTextChange();
        EXPECT_EQ(s->GetValue(), c.value) << c.text;
    }
    // At the upper bound: Up, wheel up and dragging up keep it.
    Spinner* b = w.Add(new Spinner(0, 10, 10), rect(0, 30, 120, 20));
    Event up(evKeyDown);
    up.keyCode = keyUp;
    b->ProcessEvent(&up);
    EXPECT_EQ(b->GetValue(), 10);
    // This goes through the root, so the pointer is over b (whose rows start at y 30) before the
    // wheel event is handed to b directly.
    w.Mouse(evMotion, 5, 35);
    Event wheel(evWheelUp);
    b->ProcessEvent(&wheel);
    EXPECT_EQ(b->GetValue(), 10);
    // Events given straight to the widget use its own coordinates: x 115 of 120 is in the arrows
    // at the right edge, y 10 is half way down. The motion to y 0 is then a drag of 10 pixels
    // upwards.
    Event press = At(evLeftDown, 115, 10);
    b->ProcessEvent(&press);
    EXPECT_TRUE(b->dragging);
    Event drag = At(evMotion, 115, 0);
    // At leaves the button state alone, so a held button has to be set for the motion to count as
    // a drag.
    drag.leftDown = true;
    b->ProcessEvent(&drag);
    EXPECT_EQ(b->GetValue(), 10);
    Event rel = At(evLeftUp, 115, 0);
    b->ProcessEvent(&rel);
    EXPECT_FALSE(b->dragging);
    // Down steps and, with the focus, the text follows; SetValue does not.
    b->WantsFocus();
    Event down(evKeyDown);
    down.keyCode = keyDown;
    b->ProcessEvent(&down);
    EXPECT_EQ(b->GetValue(), 9);
    EXPECT_EQ(b->GetText(), "9");
    // The value is now 3 while the text still shows 9. The click below must therefore give 2; a
    // step taken from the text would give 8.
    b->SetValue(3);
    EXPECT_EQ(b->GetText(), "9");
    // A click on the lower arrow without dragging steps down.
    Event p2 = At(evLeftDown, 115, 18);
    b->ProcessEvent(&p2);
    Event r2 = At(evLeftUp, 115, 18);
    b->ProcessEvent(&r2);
    EXPECT_EQ(b->GetValue(), 2);
}

TEST(ProgressBar, FillFollowsTheValue) {
    WidgetRoot w("progressbar { background-color: #101010; } progressbar glyph:checked { background-color: #ff0000; }");
    auto* bar = w.Add(new ProgressBar, rect(0, 0, 100, 20));
    EXPECT_EQ(bar->GetValue(), 0);
    struct Case {
        // The bar is 100 pixels wide, so 5 of 10 gives 50. Values outside the range stop at 0 or
        // 100 pixels, and with a range of 0 a positive value fills the whole bar.
        int range, value, width;
    } cases[] = {{0, 0, 0}, {0, 5, 100}, {10, 5, 50}, {10, 20, 100}, {10, -3, 0}};
    for (const Case& c : cases) {
        bar->SetRange(c.range);
        bar->SetValue(c.value);
        // Made anew before each Render, so its calls hold the drawing of this case only.
        RecordingPainter p;
        bar->Render();
        // Stays 0 when no red box is drawn at all, which is what the empty cases expect.
        int width = 0;
        for (const std::string& call : p.calls) {
            int x = 0, y = 0, wd = 0, ht = 0;
            unsigned colour = 0;
            // Red sits in the lowest byte here, so the sheet's #ff0000 is recorded as 0xff; the
            // mask drops the alpha byte.
            if (std::sscanf(call.c_str(), "Box %d %d %d %d %x", &x, &y, &wd, &ht, &colour) == 5 &&
                (colour & 0xFFFFFFu) == 0xff)
                width = std::max(width, wd);
        }
        // The joined calls serve only the failure message.
        std::string all;
        for (const std::string& call : p.calls)
            all += call + "; ";
        EXPECT_EQ(width, c.width) << c.range << " " << c.value << " " << all;
    }
}

TEST(ResizerHandle, DragChangesTheTargetWidth) {
    for (bool invert : {false, true}) {
        WidgetRoot w("");
        auto* target = w.Add(new Component("probe"), rect(0, 0, 100, 100));
        // The target starts at its greatest width, 100, and its minimum of 20 leaves room for the
        // inverted handle to shrink it.
        target->maxSize.width = 100;
        target->minSize.width = 20;
        auto* grip = w.Add(new ResizerHandle(target, 0, invert), rect(100, 0, 3, 100));
        EXPECT_EQ(grip->maxSize.width, 3);
        EXPECT_EQ(grip->cursor, cursorSizeWE);
        std::vector<int> widths;
        grip->widthCallbacks += [&](int v) { widths.push_back(v); };
        // Coordinates are the handle's own. The motion to x 11 lies outside its 3 pixels, so the
        // drag must go on after the pointer has left it.
        Event d = At(evLeftDown, 1, 5);
        grip->ProcessEvent(&d);
        Event m = At(evMotion, 11, 5);
        grip->ProcessEvent(&m);
        Event u = At(evLeftUp, 11, 5);
        grip->ProcessEvent(&u);
        // Press, motion and release together report one width. The test stops here otherwise,
        // since widths[0] is read next.
        ASSERT_EQ(widths.size(), 1u);
        if (invert)
            EXPECT_LT(widths[0], 100);
        else
            EXPECT_GT(widths[0], 100);
    }
}

TEST(ColorPicker, HueBarTextAndTypedColour) {
    WidgetRoot w("");
    auto* picker = w.Add(new ColorPicker, rect(10, 10, 30, 20));
    int changes = 0;
    picker->onChange += [&] { ++changes; };
    // Setting the colour from code does not count as a change by the user, so onChange stays
    // silent.
    picker->SetColor(wxColour(255, 0, 0, 255));
    EXPECT_EQ(changes, 0);
    Event up = At(evLeftUp, 5, 5);
    picker->ProcessEvent(&up);
    ASSERT_TRUE(picker->popup);
    ColorPickerPopup* pop = picker->popup;
    EXPECT_TRUE(picker->popupOpen);
    EXPECT_TRUE(w.root.HasOverlay(pop));
    EXPECT_EQ(pop->hexBox->GetText(), "ff0000");
    // A click while the popup is open does nothing.
    picker->ProcessEvent(&up);
    EXPECT_EQ(pop->hexBox->GetText(), "ff0000");
    // The hue bar at the top, the middle and the bottom.
    struct Case {
        int y;
        // Colours hold red in the lowest byte: 0x0000FF is red and 0xFFFF00 is cyan. Both ends of
        // the bar are red because the hue runs in a circle.
        unsigned colour;
    } cases[] = {{0, 0x0000FF}, {pop->barHeight / 2, 0xFFFF00}, {pop->barHeight, 0x0000FF}};
    for (const Case& c : cases) {
        // Five pixels right of the square lies in the hue bar, so only y matters.
        Event d = At(evLeftDown, pop->squareWidth + 5, c.y);
        pop->ProcessEvent(&d);
        Event r = At(evLeftUp, pop->squareWidth + 5, c.y);
        pop->ProcessEvent(&r);
        EXPECT_EQ(pop->hueColor & 0xFFFFFF, c.colour) << c.y;
    }
    // The square: saturation to the right, value downwards.
    Event d = At(evLeftDown, pop->squareWidth, 0);
    pop->ProcessEvent(&d);
    EXPECT_FLOAT_EQ(pop->saturation, 1.0f);
    EXPECT_FLOAT_EQ(pop->value, 1.0f);
    // Ends the drag begun in the square before the text box is used.
    Event r = At(evLeftUp, 0, 0);
    pop->ProcessEvent(&r);
    // Typed 00ff00: two thirds down the bar, full saturation and value, one callback.
    changes = 0;
    // Five digits are set from code with the caret after them, and the sixth arrives as a text
    // event, so the box reads 00ff00 only once the key is handled.
    pop->hexBox->SetText("00ff0");
    pop->hexBox->selections[0] = TextBox::Selection(5, 5, 5);
    pop->hexBox->WantsFocus();
    Event t(evText);
    t.keyCode = '0';
    pop->hexBox->ProcessEvent(&t);
    EXPECT_EQ(changes, 1);
    // The stored hue runs against the usual direction: green, normally a third of the circle (85
    // of 255), is 1 - 1/3, about 0.667.
    EXPECT_NEAR(picker->hue, 1.0f - 85.0f / 255.0f, 1e-5);
    EXPECT_FLOAT_EQ(picker->saturation, 1.0f);
    EXPECT_FLOAT_EQ(picker->value, 1.0f);
    EXPECT_EQ(picker->GetColour().green, 255);
    EXPECT_EQ(picker->GetColour().red, 0);
    // Eight digits are not read back.
    pop->hexBox->SetText("ff00ff00");
    pop->TextChanged();
    EXPECT_EQ(changes, 1);
    RecordingPainter p;
    pop->Render();
    picker->Render();
    // Focus lost closes the popup; a new click opens it again.
    pop->ProcessEvent(Event(evFocusLost));
    EXPECT_FALSE(picker->popupOpen);
    EXPECT_FALSE(w.root.HasOverlay(pop));
    // Without alpha the result has six digits, red first; with it the alpha byte 0x80 is put in
    // front.
    EXPECT_EQ(PickerHex(0x0000FF, false, 255), "ff0000");
    EXPECT_EQ(PickerHex(0x0000FF, true, 0x80), "80ff0000");
}

TEST(ColorPicker, PopupOwnedElsewhereAtRootDestruction) {
    // Allocated with new so that the root can be destroyed at a chosen moment, while the popup is
    // still open as its overlay.
    auto* w = new WidgetRoot("");
    auto* picker = w->Add(new ColorPicker, rect(10, 10, 30, 20));
    Event up = At(evLeftUp, 5, 5);
    picker->ProcessEvent(&up);
    ASSERT_TRUE(w->root.HasOverlay(picker->popup));
    delete w;  // the root deletes the picker, which deletes its popup once
}
