// The text box: UTF-8 helpers, word moves, editing keys, clipboard, wrap,
// the caret's blink and the bounds on huge texts.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "gui/textedit.h"
#include "recordingpainter.h"
#include "testutil/fakeclock.h"
#include "testutil/owndisplay.h"
#include "widgetfixture.h"

namespace {

const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

struct Box {
    Box() : w("") {
        box = w.Add(new TextBox, rect(10, 10, 300, 200));
        box->FormatText();
        box->WantsFocus();
        box->textChanged += [this](TextChangedEvent e) {
            changes.push_back(std::to_string(e.pos) + "," + std::to_string(e.len) + ":" + e.text);
        };
        box->edited += [this] { ++edits; };
    }
    void Set(const std::string& t, size_t caret, size_t from = 0, size_t to = 0) {
        box->SetText(t);
        box->selections[0] = TextBox::Selection(int(caret), int(from), int(to));
    }
    bool Key(int key, bool ctrl = false, bool shift = false) {
        Event e(evKeyDown);
        e.keyCode = key;
        e.controlDown = ctrl;
        e.shiftDown = shift;
        return box->ProcessEvent(&e);
    }
    bool Type(int ch, bool shift = false) {
        Event e(evText);
        e.keyCode = ch;
        e.shiftDown = shift;
        return box->ProcessEvent(&e);
    }
    size_t Caret() const { return box->selections[0].caret; }
    WidgetRoot w;
    TextBox* box;
    std::vector<std::string> changes;
    int edits = 0;
};

}  // namespace

TEST(Utf8, LengthsAndCounts) {
    struct Case {
        unsigned char first;
        size_t len;
    } cases[] = {{'a', 1},  {0x7F, 1}, {0x80, 1}, {0xC1, 1}, {0xC2, 2}, {0xDF, 2},
                 {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 1}, {0xFF, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(utf8_charlen(&c.first), c.len) << int(c.first);
    const char* s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    EXPECT_EQ(utf8_charlenbackwards(U(s), 3), 2u);
    EXPECT_EQ(utf8_charlenbackwards(U(s), 6), 3u);
    EXPECT_EQ(utf8_charlenbackwards(U(s), 10), 4u);
    EXPECT_EQ(utf8_charlenbackwards(U(s), 1), 1u);
    EXPECT_EQ(countchars(U(s), 0, 11), 5u);
    EXPECT_EQ(countToUtf8Chars(U(s), 0, 3), 6u);
    EXPECT_EQ(countToUtf8Chars(U(s), 0, 0), 0u);
    EXPECT_EQ(countToUtf8Chars(U(s), 0, 50), 11u);  // stops at the terminator
    // A cut sequence at the end never reads past the terminator.
    EXPECT_EQ(countToUtf8Chars(U("ab\xF0\x9F"), 2, 1), 2u);
    // The line cuts end on whole characters.
    EXPECT_EQ(utf8Cut(s, 11, 2), 1u);
    EXPECT_EQ(utf8Cut(s, 11, 6), 6u);
    EXPECT_EQ(utf8Cut(s, 11, 9), 6u);
    EXPECT_EQ(utf8Encode(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(utf8Encode(0xD800), "\xEF\xBF\xBD");
}

TEST(Utf8, WordMoves) {
    struct Case {
        const char* text;
        size_t pos;
        bool skip;
        size_t forward, backward;
    } cases[] = {
        {"foo(bar)", 0, true, 3, 0},  // stops before the parenthesis
        {"foo(bar)", 3, true, 4, 0},  // then steps past it
        {"one two", 0, false, 4, 0},  // blanks after the word are skipped
        {"one two", 7, false, 7, 4},  // at the end: stays; back to the word start
        {"one  two", 5, true, 8, 0},  // blanks skipped first
        {"a.b", 2, false, 3, 1},      // the delimiter right before pos
        {"a.b", 1, false, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wordforward(U(c.text), c.pos, c.skip), c.forward) << c.text << " @" << c.pos;
        EXPECT_EQ(wordbackward(U(c.text), c.pos, c.skip), c.backward) << c.text << " @" << c.pos;
    }
    std::vector<rect> rects = {rect(0, 0, 10, 10), rect(20, 0, 10, 10)};
    EXPECT_EQ(findTextPosition(rects, 25, 5), 1u);
    EXPECT_EQ(findTextPosition(rects, 15, 5), 2u);
}

TEST(TextBox, EditingKeys) {
    Box b;
    // Backspace after a three-byte character removes all of it.
    b.Set("a\xE2\x82\xAC", 4);
    b.Key(keyBack);
    EXPECT_EQ(b.box->GetText(), "a");
    EXPECT_EQ(b.Caret(), 1u);
    // Command+Backspace removes the word and keeps the blank.
    b.Set("one two", 7);
    b.Key(keyBack, true);
    EXPECT_EQ(b.box->GetText(), "one ");
    // Typing over bytes 1 to 4.
    b.Set("abcdef", 4, 1, 4);
    b.changes.clear();
    b.Type('X');
    EXPECT_EQ(b.box->GetText(), "aXef");
    EXPECT_EQ(b.changes, (std::vector<std::string>{"1,-3:bcd", "1,1:X"}));
    EXPECT_EQ(b.Caret(), 2u);
    // Tab without a selection inserts two blanks; Escape inserts nothing.
    b.Set("x", 0);
    b.Key(keyTab);
    EXPECT_EQ(b.box->GetText(), "  x");
    b.Type(27);
    EXPECT_EQ(b.box->GetText(), "  x");
    // Delete at the end does nothing; Delete before a two-byte character removes both bytes.
    b.Set("\xC3\xA9z", 3);
    b.Key(keyDelete);
    EXPECT_EQ(b.box->GetText(), "\xC3\xA9z");
    b.box->selections[0] = TextBox::Selection(0, 0, 0);
    b.Key(keyDelete);
    EXPECT_EQ(b.box->GetText(), "z");
    // Return becomes a line feed, but not in a single-line box.
    b.Set("ab", 1);
    b.Type(13);
    EXPECT_EQ(b.box->GetText(), "a\nb");
    b.box->SetSingleLine();
    b.Type(13);
    b.Type(10);
    EXPECT_EQ(b.box->GetText(), "a\nb");
    EXPECT_GT(b.edits, 0);
    // A disabled box takes no typing.
    b.box->Disable();
    b.Type('q');
    EXPECT_EQ(b.box->GetText(), "a\nb");
}

TEST(TextBox, TabIndentsAndUnindentsLines) {
    Box b;
    b.Set("one\n  two\nthree", 0, 0, 13);
    b.Key(keyTab);
    EXPECT_EQ(b.box->GetText(), "  one\n    two\n  three");
    EXPECT_EQ(b.box->selections[0].to, 19u);
    b.box->selections[0] = TextBox::Selection(0, 0, int(b.box->GetText().size()));
    b.Key(keyTab, false, true);
    EXPECT_EQ(b.box->GetText(), "one\n  two\nthree");
    // A line without leading blanks or tab stays; a tab is taken away.
    b.Set("\tone\ntwo", 0, 0, 8);
    b.Key(keyTab, false, true);
    EXPECT_EQ(b.box->GetText(), "one\ntwo");
}

TEST(TextBox, CaretMoves) {
    Box b;
    struct Case {
        const char* text;
        size_t caret;
        int key;
        bool ctrl, shift;
        size_t caretAfter, from, to;
    } cases[] = {
        {"ab\ncd", 2, keyDown, false, false, 4, 0, 0},  // the Down limit: before the last character
        {"ab\ncd", 4, keyUp, false, false, 1, 0, 0},
        {"ab\ncd", 0, keyEnd, false, false, 2, 0, 0},  // before the line feed
        {"ab\ncd", 4, keyEnd, false, false, 5, 0, 0},  // end of the text on the last line
        {"ab\ncd", 4, keyHome, false, false, 3, 0, 0},
        {"foo(x)", 0, keyRight, true, false, 3, 0, 0},     // word move stops before the parenthesis
        {"a\xC3\xA9", 3, keyLeft, false, false, 1, 0, 0},  // one whole character back
        {"abc", 1, keyRight, false, true, 2, 2, 1},        // Shift: the selection runs from the old caret
        {"abc", 0, keyEnd, false, true, 3, 3, 0},
    };
    for (const Case& c : cases) {
        b.Set(c.text, c.caret);
        b.Key(c.key, c.ctrl, c.shift);
        EXPECT_EQ(b.Caret(), c.caretAfter) << c.text << " key " << c.key;
        EXPECT_EQ(b.box->selections[0].from, c.from) << c.text << " key " << c.key;
        EXPECT_EQ(b.box->selections[0].to, c.to) << c.text << " key " << c.key;
    }
    // Shift+Right twice stretches the selection; Shift+Left shrinks it back.
    b.Set("abcd", 1);
    b.Key(keyRight, false, true);
    b.Key(keyRight, false, true);
    EXPECT_EQ(std::min(b.box->selections[0].from, b.box->selections[0].to), 1u);
    EXPECT_EQ(std::max(b.box->selections[0].from, b.box->selections[0].to), 3u);
}

TEST(TextBox, ClipboardCopyCutPaste) {
    // The X clipboard belongs to the display: on the shared test display
    // another test program's copy replaces it between two steps.
    BRN_ON_OWN_DISPLAY();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no video for the clipboard";
    {
        Box b;
        b.Set("hello world", 0);
        b.Key(keyA, true);
        EXPECT_EQ(b.box->selections[0].to, 11u);
        b.Key(2, true);  // copy
        char* clip = SDL_GetClipboardText();
        ASSERT_TRUE(clip);
        EXPECT_STREQ(clip, "hello world");
        SDL_free(clip);
        b.box->selections[0] = TextBox::Selection(5, 0, 5);
        b.Key(23, true);  // cut
        EXPECT_EQ(b.box->GetText(), " world");
        // Paste drops carriage returns.
        SDL_SetClipboardText("a\r\nb");
        b.box->selections[0] = TextBox::Selection(0, 0, 0);
        b.Key(21, true);
        EXPECT_EQ(b.box->GetText(), "a\nb world");
        EXPECT_EQ(b.Caret(), 3u);
        // 20 MB pasted (ten pastes of 2 MB, what the X clipboard carries
        // in one request) finish with the line cap.
        std::string big;
        big.reserve(2u << 20);
        while (big.size() < (2u << 20))
            big += "line of text\n";
        SDL_SetClipboardText(big.c_str());
        char* back = SDL_GetClipboardText();
        const bool held = back && std::strlen(back) == big.size();
        SDL_free(back);
        if (held) {
            for (int i = 0; i < 10; ++i)
                b.Key(21, true);
            EXPECT_EQ(b.box->GetText().size(), 10 * big.size() + 9);
            EXPECT_EQ(b.box->renderLines.size(), TextBox::kMaxRenderLines + 1);
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(TextBox, WrapCutsAtBlanks) {
    Box b;
    const int ten = curFont.StringLength(std::string("mmmmmmmmmm"));
    ASSERT_GT(ten, 0);
    b.box->position.width = float(ten) + b.box->padding[0] + b.box->padding[2];
    b.box->autowrap = true;
    b.box->SetText("mmmm mmmm mmmm");
    ASSERT_EQ(b.box->renderLines.size(), 2u);
    EXPECT_EQ(b.box->renderLines[0].start, 0u);
    EXPECT_EQ(b.box->renderLines[0].length, 10u);
    EXPECT_EQ(b.box->renderLines[1].start, 10u);
    EXPECT_EQ(b.box->renderLines[1].length, 4u);
    EXPECT_EQ(b.box->lines.size(), 1u);
    EXPECT_EQ(b.box->ToRenderLine(0), 1);
    // A text ending in a line feed gets a final empty line.
    b.box->autowrap = false;
    b.box->SetText("a\n");
    ASSERT_EQ(b.box->renderLines.size(), 2u);
    EXPECT_EQ(b.box->renderLines[1].start, 2u);
    EXPECT_EQ(b.box->renderLines[1].length, 0u);
    EXPECT_EQ(b.box->GetRealLine(2), 1);
    EXPECT_EQ(b.box->FindRenderLine(1), 0);
}

TEST(TextBox, CaretBlinksHalfASecond) {
    brntest::FakeClock clock;
    Box b;
    b.Set("abc", 1);
    RecordingPainter painter;
    auto caretDrawn = [&] {
        painter.calls.clear();
        b.box->DrawSelections();
        for (const std::string& c : painter.calls)
            if (c.rfind("Frame", 0) == 0)
                return true;
        return false;
    };
    b.box->caretTimer.SetTime();
    EXPECT_TRUE(caretDrawn());
    clock.Advance(499);
    EXPECT_TRUE(caretDrawn());
    clock.Advance(1);  // 500 ms
    EXPECT_FALSE(caretDrawn());
    clock.Advance(500);  // 1000 ms
    EXPECT_FALSE(caretDrawn());
    clock.Advance(1);  // past a second: starts over, shown
    EXPECT_TRUE(caretDrawn());
    // Without the focus nothing is drawn.
    b.w.root.focus = nullptr;
    EXPECT_FALSE(caretDrawn());
}

TEST(TextBox, MouseSelectsAndWheelPassesOn) {
    Box b;
    b.Set("hello world", 0);
    const int x = int(b.box->padding[0]) + curFont.StringLength(std::string("hello wo")) - 5;
    Event down = At(evLeftDown, x - 1, 8);
    b.box->ProcessEvent(&down);
    EXPECT_TRUE(b.box->HasFocus());
    const size_t p = b.Caret();
    EXPECT_GE(p, 7u);
    EXPECT_LE(p, 9u);
    Event dbl = At(evLeftDClick, x, 8);
    b.box->ProcessEvent(&dbl);
    EXPECT_EQ(b.box->selections[0].from, 6u);
    EXPECT_EQ(b.box->selections[0].to, 11u);
    Event wheel(evWheelDown);
    EXPECT_FALSE(b.box->ProcessEvent(&wheel));
}

TEST(TextBox, HugeAndInvalidTexts) {
    Box b;
    std::string many;
    for (int i = 0; i < 200000; ++i)
        many += "x\n";
    b.box->SetText(many);
    EXPECT_EQ(b.box->renderLines.size(), TextBox::kMaxRenderLines + 1);
    EXPECT_EQ(b.box->lines.size(), b.box->renderLines.size());
    // A caret beyond the laid-out lines is still handled.
    b.box->selections[0] = TextBox::Selection(int(many.size()), 0, 0);
    b.Key(keyUp);
    b.Key(keyEnd);
    RecordingPainter painter;
    b.box->Render();
    // Invalid UTF-8: stray continuation bytes, a cut sequence, NUL inside.
    const std::string bad("\x80\xC3\xFF"
                          "a\xE2\x82"
                          "\0b\n\xF4",
                          11);
    b.box->SetText(bad);
    b.box->selections[0] = TextBox::Selection(int(bad.size()), 0, 0);
    for (int i = 0; i < 12; ++i)
        b.Key(keyLeft);
    EXPECT_EQ(b.Caret(), 0u);
    for (int i = 0; i < 12; ++i)
        b.Key(keyRight);
    EXPECT_EQ(b.Caret(), bad.size());
    for (int i = 0; i < 12; ++i)
        b.Key(keyBack);
    EXPECT_TRUE(b.box->GetText().empty());
    b.box->Render();
}

// A wrapping box of no width measures nothing on a line: each line takes one
// character instead of running past the end of the text.
TEST(TextBox, WrappingWithoutRoom) {
    WidgetRoot w("");
    TextBox* box = w.Add(new TextBox, rect(0, 0, 0, 0));
    box->autowrap = true;
    box->SetText("ab c\nd");
    size_t covered = 0;
    for (const TextBox::RenderLineInfo& l : box->renderLines) {
        EXPECT_EQ(l.start, covered);
        covered += l.length;
    }
    EXPECT_EQ(covered, box->text.size());
    EXPECT_EQ(box->lines.size(), 2u);
}
