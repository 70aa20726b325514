// Texts of game control: the blocking current text, background texts and
// object texts, skipping by the game's rules, the queries, the dialog's
// start and end, and texts cleared by script hooks while texts run.
#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "fonts/cfont.h"
#include "player/components/components.h"
#include "player/cursorControl.h"
#include "player/texts/gameText.h"
#include "player/scripting/viewLua.h"
#include "player/texts/textServices.h"
#include "player/savegame/savegameManaged.h"

using namespace controltest;

namespace {

// Runs the control's text functions against a stub speaker and a dialog that records its calls.
// The fixture loads a project with Lua, installs its own dialog service, and builds a language and
// a bitmap font, because the tests create all their texts from scratch. A test makes text objects
// with Text(), starts them, moves them on with UpdateTexts, DisplayTexts or a skip, and reads back
// the text lists, the current text and its link on the game object. The language, the save path
// and the typed hooks are shared beyond one test, so they are reset after use.
struct Speaker : TTextSpeaker {
    TBrnObjRef object;
    TBrnObjRef GetObject() const override { return object; }
    wxRect GetCurrentSpriteRect() const override { return wxRect(100, 100, 20, 40); }
    // The middle of the sprite's bottom edge: x = 100 + 20 / 2 and y = 100 + 40.
    wxPoint GetPosition() const override { return wxPoint(110, 140); }
    bool IsWalking() const override { return false; }
    bool IsSpineAnimation() const override { return false; }
    void StartTalkAnim(const std::vector<std::pair<float, int>>*, int) override {}
    void StopTalkAnim() override {}
    void StopWalking(bool) override {}
    float GetAlpha() const override { return 1; }
};

// Flips the inherited running flag as well as noting the call, so a started dialog counts as
// running until it is cleared.
struct RecordingDialog : FakeDialog {
    void SetDialog(const TBrnObjRef&) override {
        running = true;
        note("setDialog");
    }
    void Clear() override {
        running = false;
        note("clearDialog");
    }
};

class GameTexts : public LuaControlTest {
protected:
    // Services are replaced before the project loads, and the language and font are created
    // afterwards because they live in the loaded database. If a fatal assertion fails here,
    // GoogleTest skips the test body but still runs TearDown.
    void SetUp() override {
        LuaControlTest::SetUp();
        runtime.dialog.running = false;
        SetRuntimeServices(
            TRuntimeServices{&runtime, &runtime, &runtime, &runtime, &dialog, &runtime.consoles, &runtime});
        ASSERT_TRUE(LoadWithLua(HeroProject()));
        control->InitAfterLoadingScreen();
        control->RegisterEventHandler();
        TBrennac& db = *control->GetGame();
        language = db.CreateObject(eLanguages, TBrnObjRef(), -1, true);
        // The language is set for the whole TTText class, not for one text, so TearDown has to
        // take it back.
        TTText::SetLanguage(language);
        font = db.CreateObject(eFonts, TBrnObjRef(), -1, true);
        // Letters and rectangles are matched by index: letter i gets the 10 by 12 cell at x = i *
        // 10, so 'c' sits at x = 20. A change to the alphabet therefore keeps both lists the same
        // length.
        const wxString alphabet = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>#/.,!? ";
        std::vector<wxRect> r;
        for (size_t i = 0; i < alphabet.size(); ++i)
            r.push_back(wxRect(int(i) * 10, 0, 10, 12));
        TBrennacObject* o = font.GetObjectPointer();
        o->SetValue(FontField::Letters, r);
        o->SetValue(FontField::Alphabet, alphabet);
        o->SetValue(FontField::SpaceWidth, 10);
        o->SetValue(FontField::TrueType, false);
        TBList list;
        // The list is fetched after the font object is filled, so the manager is initialised with
        // a complete test font.
        db.GetList(eFonts, list, true);
        control->GetFontManager()->Initialize(list);
        Game().SetValue(TTGame::GameTextSpeed, 100, eSendNever);
        Game().SetValue(TTGame::GameTextOutput, 2, eSendNever);
        hero.object = Object(eCharacters, 0);
    }
    void TearDown() override {
        // The control may be null when loading failed in SetUp. Texts go first, while the
        // language, the database and the speaker they refer to still exist.
        if (control)
            control->ClearTexts();
        TTText::SetLanguage(TBrnObjRef());
        LuaControlTest::TearDown();
    }
    TBrnObjRef Game() { return control->GetGameObject(); }
    // Each call creates a new text object, so two texts with the same words still differ when
    // their data objects are compared. The line may hold markup such as <p>, and it is stored
    // under the test language, whose entry is created on demand.
    TBrnObjRef Text(const wxString& line) {
        TTText text(control->GetGame()->CreateObject(eTexts, TBrnObjRef(), -1, true));
        text.GetTextLanguageOrCreate(language.GetId().nr).text = TCharHolder(line);
        return text;
    }
    // The current text is kept in two places, as a pointer in the control and as this link on the
    // game object. Tests check both, since they must change together.
    bool CurrentLinked() { return !Game().GetLink(TTGame::GameCurrentText).IsEmpty(); }

    RecordingDialog dialog;
    TBrnObjRef language, font;
    Speaker hero;
};

// Only the background text of the speaker who starts the blocking text is ended. The one without a
// speaker plays on beside it.
TEST_F(GameTexts, BlockingTextEndsTheSpeakersBackgroundText) {
    control->StartBackgroundText(Text(L"hum"), &hero, eAlignLeft, font, wxPoint(-1, -1));
    control->StartBackgroundText(Text(L"wind"), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    ASSERT_EQ(control->GetBackgroundTexts().size(), 2u);
    EXPECT_TRUE(control->IsTalking(hero.object));
    EXPECT_TRUE(control->IsBackgroundTextRunning());
    control->StartText(Text(L"hello"), &hero, eAlignLeft, font, wxPoint(-1, -1));
    ASSERT_EQ(control->GetBackgroundTexts().size(), 1u);
    // The survivor is "wind", the text started without a speaker.
    EXPECT_EQ(control->GetBackgroundTexts()[0]->GetSpeaker(), nullptr);
    ASSERT_NE(control->GetCurrentText(), nullptr);
    EXPECT_TRUE(CurrentLinked());
    EXPECT_FALSE(control->GetCursorControl()->normalCursor);  // the change handler reacted
    // A speaker who speaks anything starts no background text.
    control->StartBackgroundText(Text(L"again"), &hero, eAlignLeft, font, wxPoint(-1, -1));
    EXPECT_EQ(control->GetBackgroundTexts().size(), 1u);
    EXPECT_FALSE(control->IsNoTextDisplayed());
    control->ClearCurrentText();
    EXPECT_FALSE(CurrentLinked());
    EXPECT_TRUE(control->GetCursorControl()->normalCursor);
}

// A text without content leaves neither a current text nor a link, so the game has nothing to wait
// for.
TEST_F(GameTexts, EmptyTextNeverBlocks) {
    control->StartText(Text(L""), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    EXPECT_EQ(control->GetCurrentText(), nullptr);
    EXPECT_FALSE(CurrentLinked());
}

TEST_F(GameTexts, SkipRules) {
    struct Case {
        const char* what;
        bool hideCursor, alwaysAllow, transitionFirst;
        const wchar_t* line;
        std::vector<int> clicksAt;  // ms since the start
        // Whether a current text remains after the last click.
        bool stillThere;
    } cases[] = {
        {"500 ms apart: two clicks 300 ms apart skip once",
         false,
         false,
         false,
         L"one<p>two<p>three",
         {600, 900},
         true},
        {"hidden cursor blocks", true, false, false, L"one", {600, 1200}, true},
        {"hidden cursor with always-allow", true, true, false, L"one", {600}, false},
        {"transition first", false, false, true, L"<t fade>abc</t>", {600}, true},
        {"transition then skip", false, false, true, L"<t fade>abc</t>", {600, 1200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every setting is written for each case, so none is inherited from the case before.
        Game().SetValue(TTGame::GameHideCursor, c.hideCursor, eSendNever);
        Game().SetValue(TTGame::GameAlwaysAllowSkipText, c.alwaysAllow, eSendNever);
        Game().SetValue(TTGame::GameSkipTextTransitionFirst, c.transitionFirst, eSendNever);
        Game().SetValue(TTGame::GameMinDelayBetweenTextSkips, 500, eSendNever);
        control->StartText(Text(c.line), nullptr, eAlignLeft, font, wxPoint(-1, -1));
        ASSERT_NE(control->GetCurrentText(), nullptr);
        int now = 0;
        // Adding the negated timer brings it to 0, whatever the previous case left in it.
        control->AddTextSkipTime(-control->GetTextSkipTimer());
        for (int at : c.clicksAt) {
            // Click times are absolute but the timer takes steps: clicks at 600 and 900 add 600
            // and then 300. With a minimum delay of 500, clicks at 600 and 1200 are both late
            // enough, so in the hidden cursor case the delay is not what refuses them.
            control->AddTextSkipTime(at - now);
            now = at;
            control->SkipCurrentText(false);
        }
        EXPECT_EQ(control->GetCurrentText() != nullptr, c.stillThere);
        // Some cases end with their text still shown, which must not reach the next one.
        control->ClearTexts();
    }
}

// Finishing and removal are two steps: the update only makes the text inactive, and the next
// display takes it out of the list.
TEST_F(GameTexts, FinishedBackgroundTextStaysUntilDisplay) {
    control->StartBackgroundText(Text(L"hi"), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    // One step of 100000 ms is far more than a two-letter text needs.
    control->UpdateTexts(100000);
    ASSERT_EQ(control->GetBackgroundTexts().size(), 1u);
    EXPECT_FALSE(control->GetBackgroundTexts()[0]->GetBool(TSText::TextActive));
    control->DisplayTexts();
    EXPECT_TRUE(control->GetBackgroundTexts().empty());
}

// Object texts are held one per owner, so the second start leaves a single entry with the new
// content.
TEST_F(GameTexts, SecondObjectTextReplacesTheFirst) {
    TBrnObjRef owner = Object(eScenes, 1);
    control->StartObjectText(Text(L"sign"), owner, eAlignLeft, font, wxPoint(1, 2), false);
    control->StartObjectText(Text(L"other"), owner, eAlignLeft, font, wxPoint(1, 2), false);
    ASSERT_EQ(control->GetObjectTexts().size(), 1u);
    // The check for an empty list makes a missing line show up as a failed comparison instead of
    // an access outside the vector.
    EXPECT_EQ(control->GetObjectTexts()[0]->GetLines().empty()
                  ? std::string()
                  : std::string(control->GetObjectTexts()[0]->GetLines()[0].mb_str()),
              "other");
}

// The link goes both ways: the entity's RText points at the text, and the text names the entity as
// its owner. The entity also becomes renderable.
TEST_F(GameTexts, SetTextAttachesToAnEntity) {
    control->StartBackgroundText(Text(L"x"), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    const uint32_t e = EE()->CreateEntity();
    THText* t = control->GetBackgroundTexts()[0];
    SetText(static_cast<int>(e), t);
    ASSERT_NE(EE()->FGet<RText>(e), nullptr);
    EXPECT_EQ(EE()->FGet<RText>(e)->text, t);
    EXPECT_TRUE(EE()->Has<ERenderable>(e));
    EXPECT_EQ(t->GetOwner(), static_cast<int>(e));
}

TEST_F(GameTexts, DialogKeepsTextsDisplayedAndSetsItsCursors) {
    EXPECT_TRUE(control->IsNoTextDisplayed());
    TBrnObjRef d = Object(eScenes, 1);  // any object stands for the dialog data
    control->StartDialog(d);
    EXPECT_TRUE(recorder.has("setDialog"));
    EXPECT_FALSE(control->IsNoTextDisplayed());
    EXPECT_EQ(Game().GetLink(TTGame::GameDialog), d);
    // Emptied so that the next check sees only what the second start does.
    recorder.calls.clear();
    control->StartDialog(d);  // ignored while one runs
    EXPECT_FALSE(recorder.has("setDialog"));
    control->EndDialog();
    EXPECT_TRUE(recorder.has("clearDialog"));
    EXPECT_TRUE(Game().GetLink(TTGame::GameDialog).IsEmpty());
    EXPECT_TRUE(control->IsNoTextDisplayed());
    recorder.calls.clear();
    control->EndDialog();  // without one: nothing
    EXPECT_FALSE(recorder.has("clearDialog"));
}

// Four texts are running, so the first hook call empties the lists while others may still be
// waiting to be drawn.
TEST_F(GameTexts, RenderHookThatClearsEveryTextWhileTheyAreDrawn) {
    for (int i = 0; i < 3; ++i)
        control->StartBackgroundText(Text(L"bg"), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    control->StartText(Text(L"current"), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    int calls = 0;
    // The lambda holds references to locals of this test, so it must leave the shared hook list
    // before the test returns.
    TextTypedHooks().render.push_back(
        [&](const TBrnObjRef&, const std::vector<wxString>&, const std::vector<int>&, wxPoint&, float, int) {
            ++calls;
            control->ClearTexts();
            return true;
        });
    control->DisplayTexts();
    TextTypedHooks().render.clear();
    // No exact count is asked for, since the first call already removes the remaining texts.
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(control->GetBackgroundTexts().empty());
    EXPECT_EQ(control->GetCurrentText(), nullptr);
    EXPECT_FALSE(CurrentLinked());
}

TEST_F(GameTexts, TextStartedHookStartingATextInsideUpdate) {
    control->StartText(Text(L"a<p100ms>b"), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    TBrnObjRef next = Text(L"next");
    TextTypedHooks().text.push_back([&](const TBrnObjRef&) {
        // Once next is the current text, further calls start nothing. Without this comparison the
        // hook could keep restarting texts from within itself.
        if (control->GetCurrentText() && control->GetCurrentText()->GetDataObject() != next)
            control->StartText(next, nullptr, eAlignLeft, font, wxPoint(-1, -1));
    });
    // The step equals the 100 ms pause in the markup, which brings the text to its second part.
    control->UpdateTexts(100);  // "b" begins: the hook replaces the running text
    TextTypedHooks().text.clear();
    ASSERT_NE(control->GetCurrentText(), nullptr);
    EXPECT_EQ(control->GetCurrentText()->GetDataObject(), next);
    EXPECT_TRUE(CurrentLinked());
}

TEST_F(GameTexts, LuaSkipText) {
    // With no minimum delay, a skip directly after the start is accepted.
    Game().SetValue(TTGame::GameMinDelayBetweenTextSkips, 0, eSendNever);
    control->StartText(Text(L"one"), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    InitViewLua();
    ASSERT_TRUE(Run("system.skipText()"));
    EXPECT_EQ(control->GetCurrentText(), nullptr);
}

}  // namespace

namespace {

// A bookmark made while texts run shows them again: the current one as the
// current text (though its speaker owns it), the others beside the game.
TEST_F(GameTexts, ASaveShowsItsCurrentAndBackgroundTextsAgain) {
    // The path is static, so it points into the fixture's directory for this test and is reset at
    // the end.
    TMSavegame::SetSaveGamePath(wxString(dir / "saves"));
    control->StartBackgroundText(Text(L"wind"), nullptr, eAlignLeft, font, wxPoint(-1, -1));
    control->StartText(Text(L"hello"), &hero, eAlignLeft, font, wxPoint(-1, -1));
    ASSERT_NE(control->GetCurrentText(), nullptr);
    // Kept as an object reference, because the text itself is gone after ClearTexts.
    const TBrnObjRef spoken = control->GetCurrentText()->GetDataObject();
    ASSERT_TRUE(control->SaveGame(6));
    // Emptied before loading, so whatever is found afterwards comes from the save.
    control->ClearTexts();
    EXPECT_EQ(control->GetCurrentText(), nullptr);
    ASSERT_TRUE(control->LoadGame(6));
    ASSERT_NE(control->GetCurrentText(), nullptr);
    EXPECT_EQ(control->GetCurrentText()->GetDataObject(), spoken);
    EXPECT_EQ(control->GetBackgroundTexts().size(), 1u);
    TMSavegame::SetSaveGamePath(wxString());
}

}  // namespace
