// The dialog display: which parts it offers and how it lays them out, the
// used fonts, the mouse, the wheel and scrolling, and the action a choice
// builds for each way a dialog goes on.
#include <functional>

#include "base/clock.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/condition.h"
#include "data/schema/dialog.h"
#include "player/action/actionGame.h"
#include "player/dialogGame.h"
#include "testutil/capturedlog.h"
#include "text_fixture.h"

namespace {

constexpr int kActiveFont = 457, kArea = 458, kInactiveFont = 581;
constexpr int kCharacterDialogs = 278;

struct DialogGameHost : TActionHost {
    TBrennac* db = nullptr;
    TBrnObjRef character;
    TBrennac* Game() override { return db; }
    TBrnObjRef CurrentCharacter() override { return character; }
};

struct DialogControl : TDialogHost {
    TFontManager* fonts = nullptr;
    TGDialog* display = nullptr;
    int ended = 0;
    TFontManager* Fonts() override { return fonts; }
    wxSize WindowSize() override { return wxSize(640, 480); }
    void EndDialog() override {
        ++ended;
        display->Clear();
    }
};

// The tick count the wheel's timer reads: far after any real tick count a
// display made before the test installed it may have started at.
constexpr int64_t kClockStart = int64_t(1) << 40;
int64_t g_now = kClockStart;
int64_t nowForTest() { return g_now; }

std::string objectName(const TBrnObjRef& o) { return std::string(wxString(o.GetName().c_str()).mb_str()); }

class Dialogs : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        g_now = kClockStart;
        oldTicks = brnSetTickSource(&nowForTest);
        UseFonts();
        hero = db.CreateObject(eCharacters, TBrnObjRef(), -1, true);
        hero.SetName(TCharHolder(wxString("Hero")));
        hero.SetLink(kActiveFont, font, false);
        hero.SetLink(kInactiveFont, font, false);
        hero.SetValue(kArea, wxRect(20, 300, 200, 60), eSendNever);
        hero.SetValue(TTCharacter::CharacterDialogVerticalSpace, 4, eSendNever);
        gameHost.db = &db;
        gameHost.character = hero;
        SetActionHost(&gameHost);
        dialogControl.fonts = &fonts;
        dialogControl.display = &display;
        SetDialogHost(&dialogControl);
    }
    void TearDown() override {
        display.Clear();
        TGAction::ClearActions();
        SetDialogHost(nullptr);
        SetActionHost(nullptr);
        brnSetTickSource(oldTicks);
        TextTest::TearDown();
    }
    TBrnObjRef NewDialog(const TBrnObjRef& parent, int field) { return db.CreateObject(eDialogs, parent, field, true); }
    TBrnObjRef NewPart(TBrnObjRef& dialog, const wxString& line) {
        TBrnObjRef p = db.CreateObject(eDialogParts, dialog, TTDialog::DialogDialogParts, true);
        SetText(p.GetLink(TTDialogPart::DialogPartText), line);
        return p;
    }
    void SetText(const TBrnObjRef& text, const wxString& line) {
        TTText t(text);
        t.GetTextLanguageOrCreate(language.GetId().nr).text = TCharHolder(line);
    }
    // A part's sub-dialog, reached by choosing it.
    TBrnObjRef Below(TBrnObjRef& part) {
        // Made as the part's child in that field, which links it.
        return NewDialog(part, TTDialogPart::DialogPartNextDialog);
    }
    std::string Lines() {
        std::string out;
        for (size_t i = 0; i < display.GetLines().size(); ++i)
            out += (i ? "|" : "") + std::string(display.GetLines()[i].mb_str());
        return out;
    }
    // The parts of the game's dialog action: command, link name, speaker.
    std::string DialogAction() {
        TBList parts;
        Game().GetLink(TTGame::GameDialogAction).GetList(TTAction::ActionActionParts, parts);
        std::string out;
        for (TBrennacObject* raw : parts) {
            const TBrnObjRef p(raw);
            const TBrnObjRef link = p.GetLink(TTActionPart::ActionPartLink);
            std::string linked = objectName(link);
            if (link.GetId().table == eTexts)
                linked = TTText(link).GetTextString().mb_str();
            else if (link.GetId().table == eDialogParts)
                linked = "part";
            out += (out.empty() ? "" : ", ") + std::to_string(p.GetInt(TTActionPart::ActionPartCommand)) + " " + linked;
            const TBrnObjRef speaker = p.GetLink(TTActionPart::ActionPartAltLink);
            if (!speaker.IsEmpty())
                out += " by " + objectName(speaker);
        }
        return out;
    }
    // Chooses the shown part at that index.
    void Choose(int index) {
        display.SetCurrentDialogPart(index);
        display.HandleMouseClick();
    }

    TBrnObjRef hero;
    TTickSource oldTicks = nullptr;
    DialogGameHost gameHost;
    DialogControl dialogControl;
    TGDialog display;
};

TEST_F(Dialogs, LayoutByAlignment) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    NewPart(d, L"abc");
    NewPart(d, L"one<br/>two<br/>three");
    NewPart(d, L"hello<p2>world");
    struct Row {
        int alignment;
        int firstX;
    } rows[] = {{0, 20}, {1, 20 + 200 - 30}, {2, 20 + 100 - 15}, {7, 20}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.alignment);
        Game().SetValue(TTGame::GameDialogTextAlignment, r.alignment, eSendNever);
        display.SetDialog(d);
        EXPECT_EQ(Lines(), "abc|one|two|three|hello");
        // A part of three lines counts three.
        EXPECT_EQ(display.GetDialogPartsCount(), 5);
        EXPECT_EQ(display.GetLineParts(), (std::vector<int>{0, 1, 1, 1, 2}));
        const std::vector<wxRect>& rects = display.GetLineRects();
        EXPECT_EQ(rects[0], wxRect(r.firstX, 300, 30, 12));
        // Lines of one part follow each other; a new part adds the spacing.
        EXPECT_EQ(rects[1].y, 316);
        EXPECT_EQ(rects[2].y, 328);
        EXPECT_EQ(rects[3].y, 340);
        EXPECT_EQ(rects[4].y, 356);
        EXPECT_FALSE(display.IsScrollUpShown());
        EXPECT_TRUE(display.IsScrollDownShown());
    }
    // Without an area the whole window is used.
    hero.SetValue(kArea, wxRect(0, -1, 0, 0), eSendNever);
    display.SetDialog(d);
    EXPECT_EQ(display.GetArea(), wxRect(0, 0, 640, 480));
    EXPECT_FALSE(display.IsScrollDownShown());
    display.SetDialog(TBrnObjRef());
    EXPECT_TRUE(display.IsEmpty());
    EXPECT_EQ(display.GetDialogPartsCount(), 0);
    // Anything else than a dialog (a savegame may link it) is not shown.
    CapturedLog log;
    display.SetDialog(hero);
    EXPECT_TRUE(display.IsEmpty());
    EXPECT_TRUE(log.Contains("is no dialog")) << log.Text();
}

TEST_F(Dialogs, OfferedPartsByAvailabilityConditionAndValue) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    TBrnObjRef no = db.CreateObject(eConditions, TBrnObjRef(), -1, true);
    no.SetValue(TTCondition::ConditionValue, false, eSendNever);
    TBrnObjRef three = db.CreateObject(eValues, TBrnObjRef(), -1, true);
    three.SetValue(TTValue::ValueInt, 3, eSendNever);
    struct Row {
        const char* line;
        bool condition, negate, value, available;
        int op, k;
    } rows[] = {
        {"plain", false, false, false, true, 0, 0}, {"hidden", true, false, false, true, 0, 0},
        {"negated", true, true, false, true, 0, 0}, {"either", true, false, true, true, 0, 3},
        {"below", false, false, true, true, 3, 4},  {"notbelow", false, false, true, true, 3, 3},
        {"le", false, false, true, true, 2, 3},     {"badop", false, false, true, true, 9, 3},
        {"gone", false, false, false, false, 0, 0},
    };
    for (const Row& r : rows) {
        TBrnObjRef p = NewPart(d, wxString(r.line));
        if (r.condition)
            p.SetLink(TTDialogPart::DialogPartCondition, no, false);
        p.SetValue(TTDialogPart::DialogPartConditionNegate, r.negate, eSendNever);
        if (r.value)
            p.SetLink(TTDialogPart::DialogPartValue, three, false);
        p.SetValue(TTDialogPart::DialogPartValueOperator, r.op, eSendNever);
        p.SetValue(TTDialogPart::DialogPartValueInt, r.k, eSendNever);
        p.SetValue(TTDialogPart::DialogPartAvailable, r.available, eSendNever);
    }
    display.SetDialog(d);
    EXPECT_EQ(Lines(), "plain|negated|either|below|le");
}

TEST_F(Dialogs, UsedFontsOnlyWhenEverythingBelowWasChosen) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    TBrnObjRef top = NewPart(d, L"top");
    TBrnObjRef sub = Below(top);
    TBrnObjRef inner = NewPart(sub, L"inner");
    TBrnObjRef deeper = Below(inner);
    TBrnObjRef deepest = NewPart(deeper, L"deepest");
    // A loop back up does not make the walk endless.
    deepest.SetLink(TTDialogPart::DialogPartNextDialog, d, false);
    top.SetValue(TTDialogPart::DialogPartUsed, true, eSendNever);
    inner.SetValue(TTDialogPart::DialogPartUsed, true, eSendNever);
    display.SetDialog(d);
    EXPECT_EQ(display.GetLinesUsed(), std::vector<bool>{false});
    deepest.SetValue(TTDialogPart::DialogPartUsed, true, eSendNever);
    display.SetDialog(d);
    EXPECT_EQ(display.GetLinesUsed(), std::vector<bool>{true});
    // A part below that is not offered does not count.
    deepest.SetValue(TTDialogPart::DialogPartUsed, false, eSendNever);
    deepest.SetValue(TTDialogPart::DialogPartAvailable, false, eSendNever);
    display.SetDialog(d);
    EXPECT_EQ(display.GetLinesUsed(), std::vector<bool>{true});
}

TEST_F(Dialogs, MouseMovesHighlightParts) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    NewPart(d, L"abc");
    NewPart(d, L"one<br/>two");
    Game().SetValue(TTGame::GameDialogTextAlignment, 1, eSendNever);
    display.SetDialog(d);
    // Right-aligned: the right-hand end of the short line is its part.
    display.HandleMouseMove(wxPoint(218, 305));
    EXPECT_EQ(display.GetCurrentDialogPart(), 0);
    display.HandleMouseMove(wxPoint(200, 330));
    EXPECT_EQ(display.GetCurrentDialogPart(), 1);
    display.HandleMouseMove(wxPoint(30, 305));
    EXPECT_EQ(display.GetCurrentDialogPart(), -1);
    EXPECT_FALSE(display.IsActiveDialogPart());
    // Chosen by a script: a move off the lines keeps it, one onto a line replaces it.
    display.SetCurrentDialogPart(1);
    display.HandleMouseMove(wxPoint(5, 5));
    EXPECT_EQ(display.GetCurrentDialogPart(), 1);
    display.HandleMouseMove(wxPoint(218, 305));
    EXPECT_EQ(display.GetCurrentDialogPart(), 0);
}

TEST_F(Dialogs, WheelAndScrolling) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    for (const wchar_t* line : {L"a", L"b", L"c", L"d", L"e", L"f"})
        NewPart(d, line);
    display.SetDialog(d);
    ASSERT_TRUE(display.IsScrollDownShown());
    // Two wheel messages within 10 milliseconds scroll once.
    g_now += 10;
    display.HandleMouseWheel(13);
    g_now += 9;
    display.HandleMouseWheel(13);
    EXPECT_EQ(display.GetCurrentScrollPosition(), 1);
    EXPECT_EQ(display.GetLineRects()[0].y, 300 - 16);
    EXPECT_TRUE(display.IsScrollUpShown());
    // The hover flag stays until the next move: a click scrolls again.
    display.HandleMouseClick();
    EXPECT_EQ(display.GetCurrentScrollPosition(), 2);
    // Up, 10 milliseconds after the last wheel message.
    g_now += 10;
    display.HandleMouseWheel(12);
    EXPECT_EQ(display.GetCurrentScrollPosition(), 1);
    g_now += 10;
    display.HandleMouseWheel(13);
    EXPECT_EQ(display.GetCurrentScrollPosition(), 2);
    display.HandleMouseMove(wxPoint(25, 305));
    EXPECT_EQ(display.GetCurrentDialogPart(), 2);
    // Lines above the area are not hit.
    display.HandleMouseMove(wxPoint(25, 300 - 30));
    EXPECT_EQ(display.GetCurrentDialogPart(), -1);

    // A script selects a part above the area: scrolled back to its line.
    display.SetCurrentDialogPart(0);
    EXPECT_EQ(display.GetCurrentScrollPosition(), 0);
    EXPECT_EQ(display.GetLineRects()[0].y, 300);
    // One below: scrolled line by line until it shows.
    display.SetCurrentDialogPart(5);
    EXPECT_EQ(display.GetCurrentScrollPosition(), 2);
    EXPECT_EQ(display.GetLineRects()[5].GetBottom(), display.GetArea().GetBottom());
    // Script positions are kept to the lines there are.
    display.SetCurrentScrollPosition(-4);
    EXPECT_EQ(display.GetCurrentScrollPosition(), 0);
    display.SetCurrentScrollPosition(1000);
    EXPECT_EQ(display.GetCurrentScrollPosition(), 6);
    EXPECT_EQ(display.GetLineRects()[0].y, 300 - 6 * 16);
    EXPECT_FALSE(display.IsScrollDownShown());
}

// A spacing that undoes the line height leaves the lines where they are:
// selecting a part scrolls at most once per line and returns; a huge one
// keeps the rectangles in range.
TEST_F(Dialogs, HostileSpacing) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    for (const wchar_t* line : {L"a", L"b", L"c", L"d", L"e", L"f", L"g"})
        NewPart(d, line);
    // An area lower than a line: every line ends below it.
    hero.SetValue(kArea, wxRect(20, 300, 200, 5), eSendNever);
    for (int space : {-12, -40, 2000000000}) {
        SCOPED_TRACE(space);
        hero.SetValue(TTCharacter::CharacterDialogVerticalSpace, space, eSendNever);
        display.SetDialog(d);
        display.SetCurrentDialogPart(6);
        EXPECT_LE(display.GetCurrentScrollPosition(), 7);
        display.SetCurrentScrollPosition(7);
        display.SetCurrentScrollPosition(0);
        EXPECT_EQ(display.GetCurrentScrollPosition(), 0);
        display.HandleMouseMove(wxPoint(25, 305));
        display.HandleMouseWheel(13);
    }
}

// The action a choice builds: the chosen line by the current character,
// the owner's answer, the part's actions, then the dialog that follows.
TEST_F(Dialogs, TheDialogActionOfAChoice) {
    struct Row {
        const char* what;
        int returns;
        bool sub;          // the part leads to a sub-dialog
        bool subOffers;    // which still offers a part
        bool othersLeft;   // the chosen dialog offers another part
        bool nested;       // the chosen dialog is itself below a part
        const char* next;  // the StartDialog part at the end
    };
    const Row rows[] = {
        {"next dialog", 0, true, true, true, false, "Sub"},
        {"next dialog empty, same again", 0, true, false, true, false, "Chosen"},
        {"same again", 0, false, false, true, true, "Chosen"},
        {"same empty, upper layer", 0, false, false, false, true, "Upper"},
        {"same empty at the top", 0, false, false, false, false, ""},
        {"upper layer", 1, false, false, true, true, "Upper"},
        {"upper at the top", 1, false, false, true, false, ""},
        {"end", 2, false, false, true, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TBrnObjRef upper = NewDialog(hero, kCharacterDialogs);
        upper.SetName(TCharHolder(wxString("Upper")));
        TBrnObjRef opener = NewPart(upper, L"open");
        TBrnObjRef chosenDialog = r.nested ? Below(opener) : NewDialog(hero, kCharacterDialogs);
        chosenDialog.SetName(TCharHolder(wxString("Chosen")));
        TBrnObjRef part = NewPart(chosenDialog, L"question");
        SetText(part.GetLink(TTDialogPart::DialogPartAnswerText), L"answer");
        part.SetValue(TTDialogPart::DialogPartReturn, r.returns, eSendNever);
        part.SetValue(TTDialogPart::DialogPartRemove, true, eSendNever);
        TBrnObjRef other = NewPart(chosenDialog, L"other");
        other.SetValue(TTDialogPart::DialogPartAvailable, r.othersLeft, eSendNever);
        if (r.sub) {
            TBrnObjRef sub = Below(part);
            sub.SetName(TCharHolder(wxString("Sub")));
            NewPart(sub, L"deeper").SetValue(TTDialogPart::DialogPartAvailable, r.subOffers, eSendNever);
        }
        TBrnObjRef own = db.CreateObject(eActions, TBrnObjRef(), -1, true);
        TBrnObjRef copied = db.CreateObject(eActionParts, own, TTAction::ActionActionParts, true);
        copied.SetValue(TTActionPart::ActionPartCommand, 170, eSendNever);
        part.SetLink(TTDialogPart::DialogPartAction, own, false);

        display.SetDialog(chosenDialog);
        dialogControl.ended = 0;
        Choose(0);
        std::string expected = "23 question by Hero, 23 answer by Hero, 170 ";
        if (r.next[0])
            expected += std::string(", 13 ") + r.next;
        EXPECT_EQ(DialogAction(), expected);
        EXPECT_EQ(dialogControl.ended, 1);
        EXPECT_TRUE(display.IsEmpty());
        EXPECT_TRUE(part.GetBool(TTDialogPart::DialogPartUsed));
        EXPECT_FALSE(part.GetBool(TTDialogPart::DialogPartAvailable));
        EXPECT_TRUE(TGAction::IsActionRunning(Game().GetLink(TTGame::GameDialogAction)));
        TGAction::ClearActions();
    }
}

TEST_F(Dialogs, AChoiceReusesOnlyTheGamesOwnDialogAction) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    TBrnObjRef part = NewPart(d, L"question");
    part.SetValue(TTDialogPart::DialogPartReturn, 2, eSendNever);
    display.SetDialog(d);
    Choose(0);
    const TBrnObjRef first = Game().GetLink(TTGame::GameDialogAction);
    EXPECT_EQ(DialogAction(), "23 question by Hero");
    TGAction::ClearActions();

    // Chosen again: the same action, its old parts replaced.
    display.SetDialog(d);
    Choose(0);
    EXPECT_TRUE(Game().GetLink(TTGame::GameDialogAction) == first);
    EXPECT_EQ(DialogAction(), "23 question by Hero");
    TGAction::ClearActions();

    // A savegame may link any action: that one keeps its parts.
    TBrnObjRef foreign = db.CreateObject(eActions, TBrnObjRef(), -1, true);
    foreign.SetName(TCharHolder(wxString("Foreign")));
    db.CreateObject(eActionParts, foreign, TTAction::ActionActionParts, true);
    Game().SetLink(TTGame::GameDialogAction, foreign, false);
    display.SetDialog(d);
    CapturedLog log;
    Choose(0);
    EXPECT_TRUE(log.Contains("not its own dialog action")) << log.Text();
    EXPECT_EQ(foreign.GetLinksListSize(TTAction::ActionActionParts), 1);
    EXPECT_FALSE(Game().GetLink(TTGame::GameDialogAction) == foreign);
    EXPECT_EQ(DialogAction(), "23 question by Hero");
}

TEST_F(Dialogs, AChoiceWhoseActionSpeaksForItselfAndRemovedParts) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    TBrnObjRef part = NewPart(d, L"question");
    NewPart(d, L"stays");
    part.SetValue(TTDialogPart::DialogPartRemove, true, eSendNever);
    part.SetValue(TTDialogPart::DialogPartUseAltText, true, eSendNever);
    // Its own first part names the dialog part: no texts, no continuation.
    TBrnObjRef own = db.CreateObject(eActions, TBrnObjRef(), -1, true);
    TBrnObjRef speaks = db.CreateObject(eActionParts, own, TTAction::ActionActionParts, true);
    speaks.SetValue(TTActionPart::ActionPartCommand, 170, eSendNever);
    speaks.SetLink(TTActionPart::ActionPartLink, part, false);
    part.SetLink(TTDialogPart::DialogPartLinkedAction, own, false);
    display.SetDialog(d);
    Choose(0);
    EXPECT_EQ(DialogAction(), "170 part");
    display.SetDialog(d);
    EXPECT_EQ(Lines(), "stays");
    // Out-of-range choices do nothing.
    for (int index : {-1, 1, 7}) {
        display.SetCurrentDialogPart(index);
        display.HandleMouseClick();
    }
    EXPECT_FALSE(display.IsEmpty());
}

TEST_F(Dialogs, TheOwnerIsTheCharacterAboveTheDialog) {
    TBrnObjRef d = NewDialog(hero, kCharacterDialogs);
    TBrnObjRef part = NewPart(d, L"x");
    TBrnObjRef sub = Below(part);
    display.SetDialog(sub);
    EXPECT_TRUE(display.GetDialogCharacter() == hero);
    TBrnObjRef loose = NewDialog(TBrnObjRef(), -1);
    display.SetDialog(loose);
    EXPECT_TRUE(display.GetDialogCharacter().IsEmpty());
    // Parents that lead round in a circle: the walk gives up with a warning.
    TBrnObjRef part2 = NewPart(loose, L"y");
    TBrnObjRef sub2 = Below(part2);
    loose.SetTempParent(sub2.GetId());
    display.SetDialog(sub2);
    CapturedLog log;
    EXPECT_TRUE(display.GetDialogCharacter().IsEmpty());
    EXPECT_TRUE(log.Contains("has no character among its first")) << log.Text();
    loose.SetTempParent(TId());
}

}  // namespace
