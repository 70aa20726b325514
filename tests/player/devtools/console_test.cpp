// The text console without a game: keys, history, completion, the parser,
// the console's own settings and its drawing.
#include <gtest/gtest.h>

#include "player/devtools/console_fixture.h"
#include "testutil/fakeclock.h"

using namespace consoletest;

namespace {

// Every test gets its own console, active from SetUp, and drives it by key events as well as by
// writing its fields directly. Output and Offered convert the console's wxString lists to
// std::string, so that whole lists can be compared in one expectation.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { c.SetActive(true); }
    // The trace flags live outside the console object, so bits set by SET TRACE would otherwise
    // carry over into the next test of the same process.
    void TearDown() override { g_traceFlags = 0; }
    std::vector<std::string> Output() const {
        std::vector<std::string> out;
        for (const wxString& l : c.outputLines)
            out.push_back(u8(l));
        return out;
    }
    // Reads only the window the popup covers: visibleOptionCount entries beginning at
    // firstVisibleOption. optionList itself may hold more than is on offer.
    std::vector<std::string> Offered() const {
        std::vector<std::string> out;
        for (uint64_t i = 0; i < c.visibleOptionCount; ++i)
            out.push_back(u8(c.optionList[c.firstVisibleOption + i]));
        return out;
    }
    // Executes a line without typing it. The popup has to be closed first, because Return with
    // options visible takes the completion and does not run the line. The result is the whole of
    // outputLines, so tables that run several lines and expect one message each also rely on a
    // command replacing the earlier output.
    std::vector<std::string> Run(const std::string& line) {
        c.commandLine = wxString(line);
        c.caretPosition = static_cast<int>(c.commandLine.size());
        c.visibleOptionCount = 0;
        Key(c, kReturn);
        return Output();
    }
    // Declared before the console, so the canvas is set up before the console is built and goes
    // away only after it.
    CanvasScope scope;
    TConsole c;
};

using Lines = std::vector<std::string>;

// Messages 4, 5 and 6 are passed on even by an active console, while 2, 7, 8 and 9 are consumed.
// With the flag off, none of the messages tried here (1, 2, 3 and 9) is consumed.
TEST_F(ConsoleTest, MessageKindsArePassedOrSwallowedByTheActiveFlag) {
    struct Case {
        int message;
        bool active, consumed;
    } cases[] = {{2, true, true},   {2, false, false}, {4, true, false}, {5, true, false},
                 {6, true, false},  {7, true, true},   {8, true, true},  {9, true, true},
                 {9, false, false}, {1, false, false}, {3, false, false}};
    for (const Case& k : cases) {
        c.active = k.active;
        EXPECT_EQ(c.HandleKeyEvent(k.message, wxString(L"x"), 65, 0), k.consumed) << k.message << " " << k.active;
    }
}

// The toggle works without the console being active, and the key still counts as not consumed, so
// the game sees it too. In an active console Home moves the caret, as the editing test shows.
TEST_F(ConsoleTest, HomeTogglesTheDiagramEvenWhileHidden) {
    c.active = false;
    EXPECT_FALSE(c.HandleKeyEvent(1, wxString(), kHome, 0));
    EXPECT_TRUE(c.diagnosticsShown);
    EXPECT_FALSE(c.HandleKeyEvent(1, wxString(), kHome, 0));
    EXPECT_FALSE(c.diagnosticsShown);
}

// Tab has two meanings, chosen by the popup. With SHOW on offer it completes the line, puts the
// caret at 4 and closes the popup; the next Tab finds nothing offered and hides the console.
TEST_F(ConsoleTest, TabHidesTheConsoleOnlyWhenNothingIsOffered) {
    Type(c, "SH");
    ASSERT_EQ(Offered(), Lines({"SHOW"}));
    Key(c, kTab);
    EXPECT_TRUE(c.active);
    EXPECT_EQ(u8(c.commandLine), "SHOW");
    EXPECT_EQ(c.caretPosition, 4);
    EXPECT_EQ(c.visibleOptionCount, 0u);
    Key(c, kTab);
    EXPECT_FALSE(c.active);
    // The game gets the keys from now on.
    EXPECT_FALSE(c.HandleKeyEvent(3, wxString(L"a"), 0, 0));
}

// Each Escape undoes one layer. The first closes the popup and must leave the typed text alone;
// the second, with no popup left, clears the line.
TEST_F(ConsoleTest, EscapeHidesTheOptionsThenClearsTheLine) {
    Type(c, "PR");
    ASSERT_EQ(Offered(), Lines({"PRINT"}));
    Key(c, kEscape);
    EXPECT_EQ(c.visibleOptionCount, 0u);
    EXPECT_EQ(u8(c.commandLine), "PR");
    Key(c, kEscape);
    EXPECT_EQ(u8(c.commandLine), "");
}

// The caret is a position between characters, from 0 to the length of the line. From HELX with the
// caret at 4, Left gives 3, Delete takes the X after the caret and Backspace the L before it. At
// either end, further moves and Backspace at 0 change nothing.
TEST_F(ConsoleTest, EditingKeysMoveTheCaretAndEditTheLine) {
    Type(c, "HELX");
    Key(c, kLeft);
    EXPECT_EQ(c.caretPosition, 3);
    Key(c, kDelete);
    EXPECT_EQ(u8(c.commandLine), "HEL");
    Key(c, kBackspace);
    EXPECT_EQ(u8(c.commandLine), "HE");
    Key(c, kHome);
    EXPECT_EQ(c.caretPosition, 0);
    Key(c, kLeft);
    EXPECT_EQ(c.caretPosition, 0);
    Key(c, kBackspace);
    EXPECT_EQ(u8(c.commandLine), "HE");
    Key(c, kEnd);
    EXPECT_EQ(c.caretPosition, 2);
    Key(c, kRight);
    EXPECT_EQ(c.caretPosition, 2);
}

// The caret advance is per message, not per character: "abc" sent in one event leaves the caret at
// 1, between a and b.
TEST_F(ConsoleTest, TextOfSeveralCharactersMovesTheCaretByOne) {
    c.HandleKeyEvent(3, wxString(L"abc"), 0, 0);
    EXPECT_EQ(u8(c.commandLine), "abc");
    EXPECT_EQ(c.caretPosition, 1);
}

// The main Return key either completes or executes. The keypad key must do neither, so the line,
// the popup and the history are all checked for being untouched.
TEST_F(ConsoleTest, KeypadEnterNeitherExecutesNorCompletes) {
    Type(c, "HEL");
    const uint64_t offered = c.visibleOptionCount;
    Key(c, kKeypadEnter);
    EXPECT_EQ(u8(c.commandLine), "HEL");
    EXPECT_EQ(c.visibleOptionCount, offered);
    EXPECT_TRUE(c.history.empty());
}

// Zooming keeps the offset in proportion to the scale: from 2.5 to 2.6 the offset 30 becomes 30 x
// 2.5 / 2.6 = 28.8, cut to 28. An offset of 0 stays 0.
TEST_F(ConsoleTest, KeypadZoomRescalesTheOffsetsAndStaysInItsRange) {
    c.textureOffsetX = 30;
    Key(c, kKeypad7);
    EXPECT_FLOAT_EQ(c.textureScale, 2.6f);
    EXPECT_EQ(c.textureOffsetX, 28);
    EXPECT_EQ(c.textureOffsetY, 0);
    // The sideways step is 30 pixels and is not scaled: 28 + 30 = 58.
    Key(c, kKeypad4);
    EXPECT_EQ(c.textureOffsetX, 58);
    // At 0.1 a step, 25 presses lead from 2.6 down to 0.1 and 99 from there up to 10, so 200
    // presses run well past each limit. The tolerance allows for rounding that adds up over many
    // steps.
    for (int i = 0; i < 200; ++i)
        Key(c, kKeypad9);
    EXPECT_NEAR(c.textureScale, 0.1f, 1e-3f);
    for (int i = 0; i < 200; ++i)
        Key(c, kKeypad7);
    EXPECT_NEAR(c.textureScale, 10.0f, 1e-3f);
}

// The same keys act on logPage in view 0 and on inspectedItem in views 1 and 2. The item views
// stop at count - 1, so 7 textures end at 6 and 3 animations at 2. The log is not bounded by the
// key: Ctrl+End stores 65535 and Page Down goes from 3 to 4 with no output at all, because Draw
// brings the page back into range.
TEST_F(ConsoleTest, CtrlHomeEndAndPageKeysPerView) {
    struct Case {
        int view, key;
        unsigned short mods;
        int startItem, startPage, item, page;
    } cases[] = {
        {0, kHome, kCtrl, 0, 5, 0, 0}, {0, kEnd, kCtrl, 0, 0, 0, 65535}, {0, kPageUp, 0, 0, 0, 0, 0},
        {0, kPageUp, 0, 0, 3, 0, 2},   {0, kPageDown, 0, 0, 3, 0, 4},    {1, kHome, kCtrl, 4, 0, 0, 0},
        {1, kEnd, kCtrl, 0, 0, 6, 0},  {1, kPageDown, 0, 6, 0, 6, 0},    {1, kPageDown, 0, 2, 0, 3, 0},
        {1, kPageUp, 0, 0, 0, 0, 0},   {2, kEnd, kCtrl, 0, 0, 2, 0},     {2, kPageDown, 0, 2, 0, 2, 0},
        {2, kPageUp, 0, 2, 0, 1, 0},
    };
    scope.canvas.textures = 7;
    scope.canvas.animations = 3;
    for (const Case& k : cases) {
        c.overlayView = k.view;
        c.inspectedItem = k.startItem;
        c.logPage = k.startPage;
        c.visibleOptionCount = 0;
        Key(c, k.key, k.mods);
        EXPECT_EQ(c.inspectedItem, k.item) << k.view << " " << k.key;
        EXPECT_EQ(c.logPage, k.page) << k.view << " " << k.key;
    }
}

// selectedRow counts rows inside the popup and is no index into optionList. With three rows it
// stays within 0 to 2, however many of the eleven command words lie beyond.
TEST_F(ConsoleTest, UpAndDownMoveTheSelectedRowWithinThePopup) {
    c.maximumVisibleOptions = 3;
    c.FillOptions(STATE_COMMAND);
    for (int i = 0; i < 5; ++i)
        Key(c, kDown);
    EXPECT_EQ(c.selectedRow, 2u);
    Key(c, kUp);
    EXPECT_EQ(c.selectedRow, 1u);
    Key(c, kUp);
    Key(c, kUp);
    EXPECT_EQ(c.selectedRow, 0u);
}

// Lines are recorded even when refused, as HELP with an argument is. The 26 lines run from "HELP
// 0" to "HELP 25"; the limit of 25 drops the oldest, so "HELP 1" is at the front.
TEST_F(ConsoleTest, HistoryKeepsTwentyFiveLinesAndWalksBothWays) {
    for (int i = 0; i < 26; ++i)
        Run("HELP " + std::to_string(i));
    ASSERT_EQ(c.history.size(), 25u);
    EXPECT_EQ(u8(c.history.front()), "HELP 1");
    c.visibleOptionCount = 0;
    Key(c, kUp, kAlt);
    EXPECT_EQ(u8(c.commandLine), "HELP 25");
    EXPECT_EQ(c.caretPosition, 7);
    // This run pushes out "HELP 1" and leaves "HELP 2" at the front. Alt+Down then shows the entry
    // at index 1, which is "HELP 3".
    Run("HELP");
    Key(c, kDown, kAlt);
    EXPECT_EQ(u8(c.commandLine), "HELP 3");
}

// Covers both small histories. Walking an empty one must leave the line as it is, and with a
// single entry Alt+Down stays on that entry and does not step past the end.
TEST_F(ConsoleTest, AltDownWithOneEntryShowsIt) {
    Key(c, kUp, kAlt);  // nothing in the history
    EXPECT_EQ(u8(c.commandLine), "");
    Run("HELP");
    Key(c, kDown, kAlt);
    EXPECT_EQ(u8(c.commandLine), "HELP");
}

// Output starts at y 26 and the popup's first row at y 28, so a popup reopened after a command
// would cover the first lines printed. It may open again only when the command left nothing to
// read.
TEST_F(ConsoleTest, ThePopupStaysClosedOverWhatACommandPrinted) {
    struct Case {
        const char* line;
        bool listOpens;  // the command words offered again, or closed over the output
    };
    const Case cases[] = {
        {"HELP", false},
        {"PRINT LOG", false},
        {"SET TRACE ALL ON", false},  // "Trace Added" below the prompt
        {"EXEC x = 1", false},        // a script's print goes to the log the console shows
        {"SHOW ANIMATIONDETAILS ON", true},
    };
    for (const Case& k : cases) {
        Run(k.line);
        EXPECT_EQ(c.visibleOptionCount != 0, k.listOpens) << k.line << ": " << c.outputLines.size() << " lines";
    }
}

TEST_F(ConsoleTest, TypingASpaceOffersTheArgumentsAndLettersNarrowThem) {
    Type(c, "SET ");
    EXPECT_EQ(Offered().size(), 14u);
    // Typing only marks the anchor as outdated. The x position depends on text widths, so it is
    // worked out by the next Draw, which also clears the mark.
    EXPECT_EQ(c.optionAnchorX, 0);
    EXPECT_TRUE(c.anchorDirty);
    Type(c, "CO");
    // The order is that of the option table, not the alphabet: CONSOLEBGCOLOR comes before
    // CONSOLEBGALPHA. Words sharing a beginning have to be neighbours in that table, because the
    // filter offers one unbroken run.
    EXPECT_EQ(Offered(), Lines({"CONDITION", "CONSOLEALPHA", "CONSOLEBGCOLOR", "CONSOLEBGALPHA",
                                "CONSOLECOMMANDBGCOLOR", "CONSOLECOMMANDBGALPHA", "CONSOLEFONT", "CONSOLETEXTWRAP"}));
    c.commandLine.clear();
    // Clearing the text does not move the caret, so both are reset before typing begins again.
    c.caretPosition = 0;
    Type(c, "SET CONSOLEBGCOLOR ");
    EXPECT_EQ(Offered().size(), 12u);
    Type(c, "D");
    EXPECT_EQ(Offered(), Lines({"DARKBLUE", "DARKGREEN", "DARKRED"}));
}

// The quotes are needed because the parser splits at spaces: an unquoted Main Hall would be read
// as the name Main and a surplus word. The completion replaces "Ma", so 11 characters stay and 11
// are added, which puts the caret at 22. The empty history shows that this Return did not execute
// the line.
TEST_F(ConsoleTest, CompletionWithASpaceIsQuotedAndTheCaretFollowsTheQuote) {
    c.commandLine = L"SHOW SCENE Ma";
    c.caretPosition = 13;
    c.optionList = {L"Main Hall"};
    c.visibleOptionCount = 1;
    c.firstVisibleOption = 0;
    Key(c, kReturn);
    EXPECT_EQ(u8(c.commandLine), "SHOW SCENE \"Main Hall\"");
    EXPECT_EQ(c.caretPosition, static_cast<int>(c.commandLine.size()));
    EXPECT_TRUE(c.history.empty());
}

// The filter finds the first entry that begins with the prefix, ignoring case, and extends the run
// until an entry does not. In Apple, Banana, apple2 the prefix "a" therefore offers Apple alone.
// An empty prefix offers everything, and a prefix equal to an entry but for its case ("door OPEN")
// offers nothing.
TEST_F(ConsoleTest, FilterRunsStopAtTheFirstMismatch) {
    struct Case {
        std::vector<std::string> list;
        std::string prefix;
        Lines offered;
    } cases[] = {
        {{"Apple", "Banana", "apple2"}, "a", {"Apple"}},
        {{"ADD", "CHANGE", "CLEAR", "EXEC", "HELP", "PRINT", "REMOVE", "SET", "SHOW", "SAVE", "LOAD"},
         "S",
         {"SET", "SHOW", "SAVE"}},
        {{"Door open", "Doorbell"}, "door OPEN", {}},
        {{"X", "Y"}, "", {"X", "Y"}},
        {{"X", "Y"}, "z", {}},
    };
    for (const Case& k : cases) {
        c.optionList.clear();
        for (const std::string& s : k.list)
            c.optionList.emplace_back(s);
        c.FilterOptions(wxString(k.prefix));
        EXPECT_EQ(Offered(), k.offered) << k.prefix;
    }
}

// What is offered depends on the state, the command already recognised and the overlay view. View
// 1 cuts the eleven command words down to SHOW and the six SHOW arguments to two. States without a
// fixed list, an unknown state number and EXEC must give an empty list and not keep the one from
// the case before.
TEST_F(ConsoleTest, FillOptionsPerStateAndView) {
    struct Case {
        int command, view;
        TConsoleStateEnum state;
        Lines first;
        size_t count;
    } cases[] = {
        {0, 0, STATE_COMMAND, {"ADD", "CHANGE"}, 11},
        {0, 1, STATE_COMMAND, {"SHOW"}, 1},
        {TConsole::eCmdShow, 1, STATE_ARGUMENT, {"ANIMATIONDETAILS", "TEXTURES"}, 2},
        {TConsole::eCmdShow, 0, STATE_ARGUMENT, {"ANIMATIONDETAILS", "CHARACTER"}, 6},
        {TConsole::eCmdLoad, 0, STATE_ARGUMENT, {"B00", "B01"}, 18},
        {TConsole::eCmdClear, 0, STATE_CLEAR_TARGETS, {"LOG", "TRACE"}, 2},
        {0, 0, STATE_PERCENT, {"0", "20"}, 6},
        {0, 0, STATE_TRUE_FALSE, {"FALSE", "TRUE"}, 2},
        {0, 0, STATE_YES_NO, {"NO", "YES"}, 2},
        {0, 0, STATE_FREE_TEXT, {}, 0},
        {0, 0, static_cast<TConsoleStateEnum>(19), {}, 0},
        {TConsole::eCmdExec, 0, STATE_ARGUMENT, {}, 0},
    };
    for (const Case& k : cases) {
        c.commandKind = k.command;
        c.overlayView = k.view;
        c.FillOptions(k.state);
        ASSERT_EQ(c.visibleOptionCount, k.count) << k.state;
        for (size_t i = 0; i < k.first.size(); ++i)
            EXPECT_EQ(u8(c.optionList[i]), k.first[i]);
    }
    // The slot names form two groups in one list of 18: the S names begin at index 9, right after
    // the B names.
    c.commandKind = TConsole::eCmdLoad;
    c.FillOptions(STATE_ARGUMENT);
    EXPECT_EQ(u8(c.optionList[9]), "S00");
}

// The index counts words from 0, and a quoted text is one word. The start includes the opening
// quote, the returned word does not. The end includes the separator when one follows: in the last
// case cd fills 10 and 11, the space is at 12 and the end is 13. Right after a space the next word
// has begun, empty and with inWord false.
TEST_F(ConsoleTest, CurrentStateInfoOverQuotedWords) {
    struct Case {
        std::string line;
        int caret;
        int index, start, end;
        std::string word;
        bool inWord;
    } cases[] = {
        {"SET", 2, 0, 0, 3, "SET", true},
        {"SET ", 4, 1, 4, 4, "", false},
        {"SET CONDITION \"Door op", 22, 2, 14, 22, "Door op", true},
        {"SET CONDITION \"Door open\" TR", 28, 3, 26, 28, "TR", true},
        {"SET CONDITION \"Door open\" TRUE", 20, 2, 14, 26, "Door open", true},
        {"SET \"a b\" cd ef", 11, 2, 10, 13, "cd", true},
    };
    for (const Case& k : cases) {
        c.commandLine = wxString(k.line);
        c.caretPosition = k.caret;
        // The outputs start with values that no case expects, so a result the function fails to
        // set shows up as a mismatch.
        int index = -1, start = -1, end = -1;
        wxString word;
        bool inWord = false;
        c.GetCurrentStateInfo(index, start, end, word, inWord);
        EXPECT_EQ(index, k.index) << k.line;
        EXPECT_EQ(start, k.start) << k.line;
        EXPECT_EQ(end, k.end) << k.line;
        EXPECT_EQ(u8(word), k.word) << k.line;
        EXPECT_EQ(inWord, k.inWord) << k.line;
    }
}

// In the number columns 0 means not given and -1 a word that is missing or not recognised. TRUE
// gives 1 and ON gives 3, so CONSOLETEXTWRAP, which takes ON or OFF, reads TRUE as -1. A quote
// closes a name only before a space or at the end of the line, hence the name a"b. An unclosed
// quote takes the rest of the line, switch included. A tab is no separator, so CONDITION, the tab
// and X form one unknown argument.
TEST_F(ConsoleTest, ParserCases) {
    struct Case {
        std::string line;
        int command, argument;
        std::string name1, name2, name3, value;
        int switchValue, trace;
        bool extra;
    } cases[] = {
        {"SET CONDITION \"Door open\" TRUE", 2, 5, "Door open", "", "", "", 1, 0, false},
        {"SET CONDITION Door open TRUE", 2, 5, "Door", "", "", "", -1, 0, true},
        {"SHOW SCENE \"Main Hall\"", 4, 12, "Main Hall", "", "", "", 0, 0, false},
        {"SHOW SCENE \"Main Hall", 4, 12, "Main Hall", "", "", "", 0, 0, false},
        {"SET CONDITION \"Door open TRUE", 2, 5, "Door open TRUE", "", "", "", -1, 0, false},
        {"SHOW SCENE \"\"", 4, 12, "", "", "", "", 0, 0, false},
        {"CHANGE SCENE", 1, 12, "", "", "", "", 0, 0, false},
        {"SHOW SCENE \"a\"b\" c", 4, 12, "a\"b", "", "", "", 0, 0, true},
        {"print log", 3, 22, "", "", "", "", 0, 0, false},
        {"Print Log", 3, 22, "", "", "", "", 0, 0, false},
        {"PRINT LOG now", 3, 22, "", "", "", "", 0, 0, true},
        {"SET TRACE ON", 2, 23, "", "", "", "", -1, -1, false},
        {"SET TRACE all on", 2, 23, "", "", "", "", 3, 1, false},
        {"CLEAR TRACE PICTURE", 5, 23, "", "", "", "", 0, 2, false},
        {"SET VALUE Score 7", 2, 7, "Score", "", "", "7", 0, 0, false},
        {"SET CHARACTERTOSCENEOBJECT Hero Hall \"Big Door\"", 2, 16, "Hero", "Hall", "Big Door", "", 0, 0, false},
        {"SET CONSOLETEXTWRAP TRUE", 2, 30, "", "", "", "", -1, 0, false},
        {"SET NONSENSE", 2, -1, "", "", "", "", 0, 0, false},
        {"SET NONSENSE more", 2, -1, "", "", "", "", 0, 0, true},
        {"ADD THING", 6, -1, "", "", "", "", 0, 0, false},
        {"REMOVE ACTION 12", 7, 18, "12", "", "", "", 0, 0, false},
        {"  EXEC  print(1) ; x  ", 8, 0, "", "", "", "print(1) ; x", 0, 0, false},
        {"HELPME", -1, 0, "", "", "", "", 0, 0, false},
        {"help", 9, 0, "", "", "", "", 0, 0, false},
        {"HELP me", 9, 0, "", "", "", "", 0, 0, true},
        {"SET CONDITION\tX TRUE", 2, -1, "", "", "", "", 0, 0, true},
    };
    for (const Case& k : cases) {
        c.commandLine = wxString(k.line);
        c.ParseCommand();
        EXPECT_EQ(u8(c.commandLine), k.line) << "the line stays";
        EXPECT_EQ(c.commandKind, k.command) << k.line;
        EXPECT_EQ(c.argumentKind, k.argument) << k.line;
        EXPECT_EQ(u8(c.objectName1), k.name1) << k.line;
        EXPECT_EQ(u8(c.objectName2), k.name2) << k.line;
        EXPECT_EQ(u8(c.objectName3), k.name3) << k.line;
        EXPECT_EQ(u8(c.valueText), k.value) << k.line;
        EXPECT_EQ(c.switchValue, k.switchValue) << k.line;
        EXPECT_EQ(c.traceKind, k.trace) << k.line;
        EXPECT_EQ(c.extraArguments, k.extra) << k.line;
    }
}

// The second line has no name. If the first result survived, a command could act on the object
// named by an earlier line.
TEST_F(ConsoleTest, EveryParseStartsFromAnEmptyResult) {
    c.commandLine = L"SHOW SCENE Hall";
    c.ParseCommand();
    ASSERT_EQ(u8(c.objectName1), "Hall");
    c.commandLine = L"SHOW SCENE ";
    c.ParseCommand();
    EXPECT_EQ(u8(c.objectName1), "");
}

// Colours are stored with red in the lowest byte, so RED is 0x0000FF and blue 0xFF0000. Names
// ignore case, and an unknown name must leave the output argument alone, which the preset 7 makes
// visible.
TEST_F(ConsoleTest, ColourNames) {
    struct Case {
        std::string name;
        bool known;
        unsigned colour;
    } cases[] = {{"Gray", true, 0xC0C0C0},      {"grey", false, 7}, {"RED", true, 0x0000FF}, {"blue", true, 0xFF0000},
                 {"DarkGreen", true, 0x008000}, {"zz", false, 7}};
    for (const Case& k : cases) {
        unsigned colour = 7;
        wxString name(k.name);
        EXPECT_EQ(TConsole::StringToColor(name, colour), k.known) << k.name;
        EXPECT_EQ(colour, k.colour) << k.name;
    }
}

// Surplus words are reported before an unknown argument: SET NONSENSE gives "Invalid Command
// Argument", but with one more word it gives "Too Many Arguments". Numbers that do not fit 32 bits
// are refused as values. The LOAD and SAVE lines print nothing.
TEST_F(ConsoleTest, MessagesForBadLines) {
    struct Case {
        std::string line;
        Lines out;
    } cases[] = {
        {"HELPME", {"Invalid Command"}},
        {"SET NONSENSE", {"Invalid Command Argument"}},
        {"SET NONSENSE more", {"Too Many Arguments"}},
        {"PRINT LOG now", {"Too Many Arguments"}},
        {"ADD THING", {"Invalid Command Argument"}},
        {"REMOVE THING", {"Invalid Command Argument"}},
        {"CLEAR NOTHING", {"Invalid Command Argument"}},
        {"SET CURRENTCHARACTER Hero", {"Too Many Arguments"}},
        {"SET CURRENTCHARACTER", {"Invalid Command Argument"}},
        {"SET CONDITION X MAYBE", {"Invalid Command Argument"}},
        {"SET VALUE X 99999999999", {"Invalid Command Value"}},
        {"SET VALUE X -99999999999", {"Invalid Command Value"}},
        {"SHOW TEXTURES MAYBE", {"Invalid Command Value"}},
        {"SET CONSOLETEXTWRAP MAYBE", {"Invalid Command Argument"}},
        {"LOAD B3", {}},
        {"LOAD B-1", {}},
        {"SAVE S01", {}},
        {"LOAD X01", {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Run(k.line), k.out) << k.line;
}

// An unclosed quote makes all 10000 characters one name, which comes back whole in the message.
TEST_F(ConsoleTest, ALineOfTenThousandCharactersAndUnbalancedQuotes) {
    EXPECT_EQ(Run("SHOW SCENE \"" + std::string(10000, 'x')),
              Lines({"Object " + std::string(10000, 'x') + " Not Found"}));
    EXPECT_EQ(Run(std::string(10000, 'y')), Lines({"Invalid Command"}));
    std::string spaced;
    for (int i = 0; i < 5000; ++i)
        spaced += "\" ";
    c.commandLine = wxString(spaced);
    c.caretPosition = 5000;
    int index = 0, start = 0, end = 0;
    wxString word;
    bool inWord = false;
    c.GetCurrentStateInfo(index, start, end, word, inWord);
    // With 5000 lone quotes and the caret in the middle of them, only the bound matters: an end
    // beyond the line would make later edits of that word run out of the text.
    EXPECT_LE(end, static_cast<int>(c.commandLine.size()));
}

// Pairs of values on both sides of a limit fix the ranges: 9 and 101 are refused as alpha, 10 is
// taken, and the background may go down to 0. Refused values must not disturb the settings checked
// after the loop.
TEST_F(ConsoleTest, ConsoleSettings) {
    struct Case {
        std::string line;
        Lines out;
    } cases[] = {
        {"SET CONSOLEALPHA 9", {"Invalid Command Value"}},
        {"SET CONSOLEALPHA 101", {"Invalid Command Value"}},
        {"SET CONSOLEALPHA 10", {}},
        {"SET CONSOLEBGALPHA 0", {}},
        {"SET CONSOLEFONT 0", {"Invalid Command Value"}},
        {"SET CONSOLEFONT 999", {"Invalid Command Value"}},
        {"SET CONSOLEFONT 3", {}},
        {"SET CONSOLEBGCOLOR FF8000", {}},
        {"SET CONSOLECOMMANDBGCOLOR Gray", {}},
        {"SET CONSOLECOMMANDBGALPHA 50", {}},
        {"SET CONSOLETEXTWRAP OFF", {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Run(k.line), k.out) << k.line;
    EXPECT_FLOAT_EQ(c.consoleAlpha, 0.1f);
    EXPECT_FLOAT_EQ(c.backgroundAlpha, 0.0f);
    // Fonts are numbered from 1 on the command line and from 0 inside, so 3 is stored as 2.
    EXPECT_EQ(c.consoleFontIndex, 2);
    // The typed value is red, green, blue, the stored one has red lowest: FF8000 becomes 0x0080FF.
    EXPECT_EQ(c.backgroundColour, 0x000080FFu);
    EXPECT_EQ(c.commandBackgroundColour, 0x00C0C0C0u);
    EXPECT_FLOAT_EQ(c.commandBackgroundAlpha, 0.5f);
    EXPECT_FALSE(c.textWrap);
    // A word that is neither a colour name nor a hex number does not keep the former colour; the
    // background becomes 0.
    Run("SET CONSOLEBGCOLOR zz");
    EXPECT_EQ(c.backgroundColour, 0u);
}

// The cases build on each other, so their order matters. ALL sets 7, ACTION is bit 2 and PICTURE
// bit 4: clearing ACTION leaves 5, and refused lines keep that 5. Switching off a bit that is
// already clear still reports "Trace Cleared".
TEST_F(ConsoleTest, TraceBits) {
    struct Case {
        std::string line;
        Lines out;
        unsigned flags;
    } cases[] = {
        {"SET TRACE ALL ON", {"Trace Added"}, 7},         {"CLEAR TRACE ACTION", {"Trace Cleared"}, 5},
        {"SET TRACE ACTION OFF", {"Trace Cleared"}, 5},   {"SET TRACE ON", {"Invalid Command Argument"}, 5},
        {"CLEAR TRACE", {"Invalid Command Argument"}, 5}, {"SET TRACE ACTION ON", {"Trace Added"}, 7},
        {"CLEAR TRACE ALL", {"Trace Cleared"}, 0},        {"SET TRACE PICTURE ON", {"Trace Added"}, 4},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Run(k.line), k.out) << k.line;
        EXPECT_EQ(g_traceFlags, k.flags) << k.line;
    }
}

TEST_F(ConsoleTest, OverlayViewsAndTheCommandList) {
    EXPECT_EQ(Run("SHOW TEXTURES ON"), Lines());
    EXPECT_EQ(c.overlayView, 1);
    EXPECT_EQ(c.visibleOptionCount, 0u);  // SHOW TEXTURES keeps the popup closed
    EXPECT_EQ(Run("SHOW ANIMATIONDETAILS ON"), Lines());
    EXPECT_EQ(c.overlayView, 2);
    EXPECT_EQ(Offered(), Lines({"SHOW"}));
    // The view is 2 at this point, so OFF leads back to view 0 even from the other overlay.
    Run("SHOW TEXTURES OFF");
    EXPECT_EQ(c.overlayView, 0);
}

// Checking lines at the start, middle and end by index catches one inserted or lost in between.
// The last line is empty and counts towards the 49.
TEST_F(ConsoleTest, HelpHasItsFortyNineLines) {
    const Lines help = Run("HELP");
    ASSERT_EQ(help.size(), 49u);
    EXPECT_EQ(help[0], "ADD ITEM item");
    EXPECT_EQ(help[28], "SET CURRENTCHARACTER character");
    EXPECT_EQ(help[47], "SHOW TEXTURES [ON|OFF]");
    EXPECT_EQ(help[48], "");
    EXPECT_EQ(Run("HELP ME"), Lines({"Too Many Arguments"}));
}

// The unit changes at 10000 and 10000000 bytes, but the division is by 1024 and cuts the fraction:
// 10000 / 1024 = 9.8 gives 9 KB, 9999999 gives 9765 KB, and 10000000 / 1048576 = 9.5 gives 9 MB.
TEST(ConsoleSizes, TotalAnimationsSizeLine) {
    const std::string prefix = "Total size of all active animations in graphics memory: ";
    struct Case {
        uint64_t bytes;
        std::string text;
    } cases[] = {{9999, "9999 Bytes"}, {10000, "9 KB"}, {9999999, "9765 KB"}, {10000000, "9 MB"}, {0, "0 Bytes"}};
    for (const Case& k : cases)
        EXPECT_EQ(u8(TConsole::TotalAnimationsSizeLine(k.bytes)), prefix + k.text);
}

// ---- drawing

class ConsoleDrawTest : public ConsoleTest {
protected:
    // Empties the record first, so the result holds the calls of a single frame. It refers to the
    // canvas's own list, which the next Draw overwrites.
    std::vector<std::string>& Draw() {
        scope.canvas.calls.clear();
        c.Draw();
        return scope.canvas.calls;
    }
};

TEST_F(ConsoleDrawTest, NothingButTheDiagramUpdateWhileInactive) {
    c.active = false;
    EXPECT_TRUE(Draw().empty());
    c.active = true;
    // An active console must also cope with a line height of 0, since the rows of a page are found
    // by dividing by it.
    scope.canvas.lineHeight = 0;
    EXPECT_TRUE(Draw().empty());
}

// Characters are 8 pixels wide here. The prompt is at 10 and the text at 26, so the caret after
// four characters is at 26 + 4 x 8 = 58, which also becomes the popup's anchor. The bar comes
// first in the record because later calls draw over it.
TEST_F(ConsoleDrawTest, CommandBarPromptCaretAndPopupAnchor) {
    c.visibleOptionCount = 0;
    c.commandLine = L"HELP";
    c.caretPosition = 4;
    const auto& calls = Draw();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "box 0,10 640x16 a00000 0.70");
    EXPECT_EQ(calls[1], "text 10,10 1.00 >");
    EXPECT_EQ(calls[2], "text 26,10 1.00 HELP");
    EXPECT_EQ(calls[3], "text 58,10 1.00 _");
    EXPECT_EQ(c.optionAnchorX, 58);
    EXPECT_FALSE(c.anchorDirty);
}

TEST_F(ConsoleDrawTest, TheCaretBlinksEvery400Milliseconds) {
    brntest::FakeClock clock;
    // The timer is set after the fake clock exists, so that it counts from the fake time.
    c.caretBlinkTimer.SetTime();
    Draw();
    EXPECT_EQ(scope.canvas.With("text 26,10 1.00 _").size(), 1u);
    // The caret changes only when more than 400 milliseconds have passed since its last change:
    // 401 hides it, another 400 are not enough, and one more shows it again.
    clock.Advance(401);
    Draw();
    EXPECT_TRUE(scope.canvas.With("text 26,10 1.00 _").empty());
    EXPECT_FALSE(c.caretVisible);
    clock.Advance(400);
    Draw();
    EXPECT_TRUE(scope.canvas.With("text 26,10 1.00 _").empty());
    clock.Advance(1);
    Draw();
    EXPECT_EQ(scope.canvas.With("text 26,10 1.00 _").size(), 1u);
}

TEST_F(ConsoleDrawTest, OutputPagesWithTheirLabelAndBackground) {
    c.visibleOptionCount = 0;
    // 480 high: (480 - 10 - 16) / 16 = 28 rows a page.
    for (int i = 0; i < 60; ++i)
        c.outputLines.push_back(wxString::Format(L"line %d", i));
    c.logPage = 65535;
    Draw();
    EXPECT_EQ(c.logPage, 2);
    EXPECT_EQ(scope.canvas.With("text 566,10")[0], "text 566,10 1.00 Page 3/3");
    EXPECT_EQ(scope.canvas.With("box 0,26")[0], "box 0,26 640x64 ff0000 0.60");
    EXPECT_EQ(scope.canvas.With("text 10,26")[0], "text 10,26 1.00 line 56");
    c.outputLines.clear();
    Draw();
    EXPECT_TRUE(scope.canvas.With("box 0,26").empty());
    EXPECT_TRUE(scope.canvas.With("text 566,10").empty());
}

// At height 20 the formula 20 - 10 - 16 leaves no room for a row. Without a minimum of one there
// would be no page to show and a zero to divide by.
TEST_F(ConsoleDrawTest, AShortSurfaceStillHasOneRowAPage) {
    c.visibleOptionCount = 0;
    scope.canvas.height = 20;
    c.outputLines = {L"a", L"b"};
    c.logPage = 1;
    Draw();
    EXPECT_EQ(c.logPage, 1);
    EXPECT_EQ(scope.canvas.With("text 10,26")[0], "text 10,26 1.00 b");
}

TEST_F(ConsoleDrawTest, PopupWithMoreRowsThanFit) {
    c.maximumVisibleOptions = 3;
    c.optionList = {L"AA", L"BBBB", L"C", L"D", L"E"};
    c.visibleOptionCount = 5;
    c.firstVisibleOption = 0;
    c.selectedRow = 1;
    // With the mark cleared, Draw keeps the anchor of 100 set below and does not work it out from
    // the caret.
    c.anchorDirty = false;
    c.optionAnchorX = 100;
    Draw();
    const std::vector<std::string> frames = scope.canvas.With("frame");
    ASSERT_EQ(frames.size(), 1u);
    // The widest visible entry has four characters, so the rows are 32 wide. Three options and the
    // "..." row make 4 x 16 = 64 in height, and the frame adds one pixel on each side.
    EXPECT_EQ(frames[0], "frame 99,27 34x66 a0a0a0 1.00");
    EXPECT_FALSE(scope.canvas.With("box 100,28 32x16 000000 0.70").empty());
    EXPECT_FALSE(scope.canvas.With("box 100,60 32x16 000000 0.70").empty());
    EXPECT_FALSE(scope.canvas.With("box 100,44 32x16 0000d0 0.90").empty());
    EXPECT_FALSE(scope.canvas.With("box 100,76 32x16 a0a0a0 0.70").empty());
    EXPECT_FALSE(scope.canvas.With("text 100,76 1.00 ...").empty());
    EXPECT_FALSE(scope.canvas.With("text 100,44 1.00 BBBB").empty());
}

TEST_F(ConsoleDrawTest, HorizontalScrollAtEightyAndTwentyPercent) {
    c.visibleOptionCount = 0;
    // 8 pixels a character: 65 characters are 520 > 0.8 x 640 = 512.
    c.commandLine = wxString(std::string(65, 'x'));
    c.caretPosition = 65;
    Draw();
    // The scroll is half the width of 640, which brings the caret from 520 to 200, well inside the
    // visible part. That way it does not have to move again with the next character.
    EXPECT_EQ(c.horizontalScroll, 320);
    c.caretPosition = 10;  // 80 - 320 < 128
    Draw();
    EXPECT_EQ(c.horizontalScroll, 0);
    c.caretPosition = 64;  // 512: not above
    Draw();
    EXPECT_EQ(c.horizontalScroll, 0);
}

TEST_F(ConsoleDrawTest, TextureAndAnimationViews) {
    c.visibleOptionCount = 0;
    scope.canvas.textures = 4;
    c.overlayView = 1;
    c.inspectedItem = 1;
    // The offset moves the whole texture view, text included, from x 10 to 15. The animation view
    // below ignores it and stays at 10.
    c.textureOffsetX = 5;
    Draw();
    EXPECT_FALSE(scope.canvas.With("text 15,26 1.00 Texture Index: 2/4").empty());
    EXPECT_FALSE(scope.canvas.With("texture 1 15,42 ff0000 0.60 2.50").empty());
    EXPECT_FALSE(scope.canvas.With("text 15,58 1.00 info").empty());
    scope.canvas.textureDrawn = false;
    Draw();
    EXPECT_FALSE(scope.canvas.With("text 15,58 1.00 Texture Is Empty").empty());

    c.overlayView = 2;
    // The index is left over from a longer list. Draw cuts it to the last of the two animations,
    // and the label counts from 1.
    c.inspectedItem = 9;
    scope.canvas.animations = 2;
    Draw();
    EXPECT_EQ(c.inspectedItem, 1);
    EXPECT_FALSE(scope.canvas.With("text 10,26 1.00 Animation: 2/2").empty());
    EXPECT_FALSE(scope.canvas.With("animation 1 10,42").empty());
    EXPECT_FALSE(scope.canvas.With("text 10,58 1.00 detail").empty());
    // With nothing to show, the label must read 0/0 and not count an item that is not there.
    scope.canvas.animations = 0;
    Draw();
    EXPECT_FALSE(scope.canvas.With("text 10,26 1.00 Animation: 0/0").empty());
}

}  // namespace
