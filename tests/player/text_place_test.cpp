// Displayed texts placed next to their speaker and drawn, the script events
// and hooks a game registers for texts, and a running text through a
// savegame.
#include <lua.hpp>

#include <algorithm>

#include "data/schema/objectpath.h"
#include "files/brennacLoad.h"
#include "player/text_fixture.h"
#include "script/brnLua.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/savestate.h"

using namespace texttest;

namespace {

// Texts are placed and drawn without a screen: RecordDraws installs a render hook that notes line,
// position and alpha and reports the drawing as done. Say places a text at once, while other tests
// call Draw and read the last entry of drawn. Time passes by hand with CalculateCurrentText, in
// milliseconds. The render hooks, the Lua state and the object access are global, so they have to
// be taken down before the fixture and its game are gone.
class TextPlacement : public TextTest {
protected:
    // A standing speaker with a one-line text of `line` (10 px a letter, 12 high).
    THText* Say(FakeSpeaker* s, const wxString& line, TextAlignmentEnum align = eAlignLeft, bool background = false) {
        UseFonts();
        THText* t = Start(line, false, wxString(), s, align, background);
        // Placed directly and not through Draw, so the position can be checked without a render
        // hook.
        t->CalculateTextPos();
        return t;
    }
    // Records where typed render hooks were asked to draw (and lets the font
    // layer draw nothing).
    void RecordDraws() {
        TextTypedHooks().render.push_back([this](const TBrnObjRef&, const std::vector<wxString>& lines,
                                                 const std::vector<int>&, wxPoint& p, float alpha, int) {
            // The first line stands for the whole text; a text without lines is noted as an empty
            // string.
            drawn.push_back({lines.empty() ? std::string() : std::string(lines[0].mb_str()), p, alpha});
            return true;
        });
    }
    void TearDown() override {
        // The list is global and the recording hook holds a pointer to this fixture, so a hook
        // left behind would be called on a destroyed object in the next test.
        TextTypedHooks() = TTextTypedHooks();
        TextTest::TearDown();
    }
    struct Drawn {
        std::string line;
        wxPoint at;
        float alpha;
    };
    std::vector<Drawn> drawn;
};

}  // namespace

// The position is the left edge of a left-aligned text and the middle of a centred one. Above the
// sprite it is the sprite's centre and its top less the text height: 100 + 20 = 120, 200 - 12 =
// 188. With the top at 5 that would be -7, so the text goes beside the sprite at y 5: right at 100
// + 40 - 1 = 139, or left at 560 - 30 = 530.
TEST_F(TextPlacement, PlacementCases) {
    struct Case {
        const char* what;
        wxRect sprite;
        const wchar_t* line;
        TextAlignmentEnum align;
        bool background;
        TTextSceneScroll scroll;
        // Clamping leaves a pixel at the far borders: six letters are 60 wide, so x is at most 640
        // - 60 - 1 = 579, and y at most 480 - 12 - 1 = 467. A centred text needs half its width on
        // the left, hence 30. A scroll of 640 raises the least x to 640, except for a background
        // text, which is held to the whole scene and stays at 120.
        wxPoint expect;
    } cases[] = {
        {"above, left-aligned", {100, 200, 40, 80}, L"abc", eAlignLeft, false, {0, 0, 640, 480, 1280, 960}, {120, 188}},
        {"above, centred", {100, 200, 40, 80}, L"abc", eAlignCentered, false, {0, 0, 640, 480, 1280, 960}, {120, 188}},
        {"no room above: right side has more room",
         {100, 5, 40, 80},
         L"abc",
         eAlignLeft,
         false,
         {0, 0, 640, 480, 1280, 960},
         {139, 5}},
        {"no room above: equal room goes right",
         {300, 5, 40, 80},
         L"abc",
         eAlignLeft,
         false,
         {0, 0, 640, 480, 1280, 960},
         {339, 5}},
        {"no room above: left side has more room",
         {560, 5, 40, 80},
         L"abc",
         eAlignLeft,
         false,
         {0, 0, 640, 480, 1280, 960},
         {530, 5}},
        {"centred at the left border",
         {0, 200, 40, 80},
         L"abcdef",
         eAlignCentered,
         false,
         {0, 0, 640, 480, 1280, 960},
         {30, 188}},
        {"clamped at the right border",
         {620, 200, 40, 80},
         L"abcdef",
         eAlignLeft,
         false,
         {0, 0, 640, 480, 1280, 960},
         {579, 188}},
        {"scrolled away: clamped to the visible area",
         {100, 200, 40, 80},
         L"abc",
         eAlignLeft,
         false,
         {640, 0, 640, 480, 1280, 960},
         {640, 188}},
        {"scrolled away background text: clamped to the scene",
         {100, 200, 40, 80},
         L"abc",
         eAlignLeft,
         true,
         {640, 0, 640, 480, 1280, 960},
         {120, 188}},
        {"below the bottom", {100, 600, 40, 80}, L"abc", eAlignLeft, false, {0, 0, 640, 480, 1280, 960}, {120, 467}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Placement reads the scroll, so it is set before Say.
        control.scroll = c.scroll;
        FakeSpeaker* s = Speaker();
        s->sprite = c.sprite;
        THText* t = Say(s, c.line, c.align, c.background);
        EXPECT_EQ(t->GetPoint(TSText::TextPosition), c.expect);
        // Placement writes TextPosition itself, and that write must not pass for a change from
        // outside.
        EXPECT_TRUE(t->PlacedFromSpeaker());
        EXPECT_FALSE(t->PositionSetFromOutside());
    }
}

TEST_F(TextPlacement, StandingSpeakerIsPlacedOncePerPartWalkingEveryFrame) {
    RecordDraws();
    FakeSpeaker* s = Speaker();
    UseFonts();
    // Two parts: abc for one second, then de, which is not timed.
    THText* t = Start(L"abc<p1s>de", false, wxString(), s);
    TMatrix3 m;
    m.Identity();
    t->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].at, wxPoint(120, 188));
    // The new centre is 300 + 20 = 320, but it shows up only once the speaker walks.
    s->sprite.x = 300;
    t->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    EXPECT_EQ(drawn.back().at, wxPoint(120, 188));  // standing: placed once
    s->walking = true;
    t->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    EXPECT_EQ(drawn.back().at, wxPoint(320, 188));
    s->walking = false;
    // Standing again with the centre at 20, so the move can be seen only if the next part is
    // placed anew.
    s->sprite.x = 0;
    t->CalculateCurrentText(1000);  // a new part is placed again
    EXPECT_EQ(Part(*t), "de");
    t->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    EXPECT_EQ(drawn.back().at, wxPoint(20, 188));
    EXPECT_EQ(drawn.back().line, "de");
}

TEST_F(TextPlacement, DrawingRules) {
    RecordDraws();
    TMatrix3 m;
    m.Identity();
    UseFonts();
    // A speaker on another scene: not drawn, but the text goes on.
    FakeSpeaker* away = Speaker();
    away->object.SetLink(TTCharacter::CharacterScene, db.CreateObject(eScenes, TBrnObjRef(), -1, true), false);
    THText* hidden = Start(L"abc", true, wxString(), away);
    hidden->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    EXPECT_TRUE(drawn.empty());
    // The time runs without drawing: 390 ms are enough to end the three letters at text speed 100.
    hidden->CalculateCurrentText(390);
    EXPECT_FALSE(hidden->GetBool(TSText::TextActive));

    // A paused text is not drawn; the speaker's alpha replaces the argument.
    FakeSpeaker* s = Speaker();
    s->alpha = 0.25f;
    THText* t = Start(L"abc", false, wxString(), s);
    // A static call that stops the running texts, not t alone, so it is undone before the next
    // draw.
    TGText::StopRunningTexts();
    t->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    EXPECT_TRUE(drawn.empty());
    TGText::ContinueStoppedTexts();
    t->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].alpha, 0.25f);

    // A text whose part a hook emptied draws nothing.
    THText* empty = Start(L"abc", false);
    empty->SetValue(TSText::TextCurrentText, wxString());
    empty->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    // Still the single entry of the draw above.
    EXPECT_EQ(drawn.size(), 1u);

    // Scale position: the stored position is scaled by the matrix.
    texts.push_back(std::make_unique<THText>(NewActive(), NewText(L"xy"), nullptr, TBrnObjRef(), eAlignLeft, font,
                                             wxPoint(10, 20), false, false, true));
    // Without a speaker nothing is placed, so the matrix acts on the constructor's position: (10,
    // 20) doubled is (20, 40). The last constructor argument turns this on; Start passes false.
    TMatrix3 twice;
    twice.Scale(2, 2);
    texts.back()->Draw(twice, 1.0f, false, wxPoint(-1, -1), -1);
    EXPECT_EQ(drawn.back().at, wxPoint(20, 40));
}

TEST_F(TextPlacement, PositionSetFromOutsideIsNoticed) {
    THText* t = Start(L"abc", false);
    EXPECT_FALSE(t->PositionSetFromOutside());
    // A write with eSendNever goes unnoticed even though the value changes; the ordinary write
    // after it sets the flag.
    t->SetValue(TSText::TextPosition, wxPoint(3, 4), eSendNever);
    EXPECT_FALSE(t->PositionSetFromOutside());
    t->SetValue(TSText::TextPosition, wxPoint(7, 8));
    EXPECT_TRUE(t->PositionSetFromOutside());

    // A text pointed at another ActiveText object notices that one's position.
    THText* moved = Start(L"abc", false);
    // Taken before SetText, after which *moved refers to the other object.
    TBrnObjRef old = *moved;
    TBrnObjRef other = NewActive();
    moved->SetText(other, nullptr, TBrnObjRef(), eAlignLeft, font, wxPoint(1, 2), false);
    EXPECT_EQ(static_cast<const TBrnObjRef&>(*moved), other);
    EXPECT_EQ(Part(*moved), "abc");
    // The old object is written first: if the text still listened to it, the flag would be set
    // before the new object is touched.
    old.SetValue(TSText::TextPosition, wxPoint(9, 9));
    EXPECT_FALSE(moved->PositionSetFromOutside());
    other.SetValue(TSText::TextPosition, wxPoint(9, 9));
    EXPECT_TRUE(moved->PositionSetFromOutside());
    old.Remove();
}

TEST_F(TextPlacement, ScriptEventsAndHooksInOrder) {
    // Object access and the Lua state come first, since the chunk below needs both the state and
    // the player commands.
    InitObjectAccess(&db);
    InitLua(&db, wxString("/settings/"), wxString(), wxString());
    ASSERT_NE(L, nullptr);
    InitPlayerCommands();
    // Handlers are registered by name, so they are global functions. calls is global too, for the
    // C++ side to read back, while note stays local to the chunk. say replaces the text, place
    // returns false and so leaves the placement to the program, and draw returns true to take over
    // the drawing.
    const char* chunk = R"(
        calls = {}
        local function note(s) calls[#calls + 1] = s end
        function onStart(t) note('started') end
        function onStop(t) note('stopped') end
        function say(t) note('text') return 'SAID' end
        function place(t) note('place') return false end
        function draw(t, lines, widths, pos, align, alpha)
            note('render ' .. lines[1] .. ' ' .. widths[1] .. ' ' .. pos.x .. ',' .. pos.y .. ' ' .. align)
            return true
        end
        registerEventHandler('textStarted', 'onStart')
        registerEventHandler('textStopped', 'onStop')
        registerHookFunction('textText', 'say')
        registerHookFunction('setTextPosition', 'place')
        registerHookFunction('textRender', 'draw')
    )";
    ASSERT_EQ(luaL_dostring(L, chunk), LUA_OK) << lua_tostring(L, -1);
    EXPECT_EQ(TGText::GetEventHandlerTextStarted(), wxString("onStart"));
    UseFonts();
    FakeSpeaker* s = Speaker();
    THText* t = Start(L"hello", true, wxString(), s);
    // The hook has already replaced hello while the text was being constructed.
    EXPECT_EQ(Part(*t), "SAID");
    TMatrix3 m;
    m.Identity();
    t->Draw(m, 1.0f, false, wxPoint(-1, -1), -1);
    t->CalculateCurrentText(650);
    EXPECT_FALSE(t->GetBool(TSText::TextActive));
    std::string seen;
    lua_getglobal(L, "calls");
    // lua_rawgeti returns the type of what it pushed, so the loop ends at the nil after the last
    // entry. That nil and the table are still on the stack, and lua_settop clears them.
    for (int i = 1; lua_rawgeti(L, -1, i) == LUA_TSTRING; ++i) {
        seen += std::string(lua_tostring(L, -1)) + "|";
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    // The text hook comes before the start event and once more after the stop. SAID is 4 * 10 = 40
    // wide, its place is the built-in one, 100 + 20 = 120 and 200 - 12 = 188, and the 0 is
    // eAlignLeft.
    EXPECT_EQ(seen, "text|started|place|render SAID 40 120,188 0|stopped|text|");
    // The texts go before Lua closes, so none outlives the state that holds its handlers. The
    // object access is cleared as well, because it was given this fixture's db.
    texts.clear();
    CloseLua();
    InitObjectAccess(nullptr);
}

TEST_F(TextPlacement, RunningTextSurvivesASavegame) {
    brntest::TempDir dir("brntextsave");
    const std::string game = dir / "game.xml";
    UseFonts();
    FakeSpeaker* s = Speaker();
    // The game data, as the player starts it.
    const wxString line = L"<b>One</b><p1s>Two<p2s>Three";
    TBrnObjRef textObject = NewText(line);
    // Saved before an active text exists, so the one found after loading can only come from the
    // save state.
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(game)), nullptr));

    // Built by hand and not with Start, because the text object is needed again for the saved
    // link.
    texts.push_back(std::make_unique<THText>(NewActive(), textObject, s, TBrnObjRef(), eAlignCentered, font, wxPoint(),
                                             false, true, false));
    THText* t = texts.back().get();
    t->CalculateCurrentText(1000);
    // The first step used up the 1000 ms of One, so these 700 count for Two alone.
    t->CalculateCurrentText(700);
    EXPECT_EQ(Part(*t), "Two");
    // What game control does when it saves.
    t->SetLink(TSText::TextSavedObject, textObject, false);
    // Save puts the running state into the active object, so it must come before the state file is
    // written.
    t->Save();
    ASSERT_TRUE(brntest::writeSaveState(db, dir / "state.dat"));

    TBrennacGame loaded;
    ASSERT_TRUE(brntest::loadWithSaveState(loaded, game, dir / "state.dat"));
    ASSERT_EQ(loaded.GetListSize(eActiveTexts), 1);
    TBList saved;
    loaded.GetList(eActiveTexts, saved, true);
    TBrnObjRef active(saved[0]);
    ASSERT_FALSE(active.GetLink(TSText::TextSavedObject).IsEmpty());
    // The restored game's characters are the same fake (given back its own
    // object before the restored game goes).
    const TBrnObjRef original = s->object;
    // The control finds a speaker by its object, so the fake takes the loaded character of the
    // same id; with the old object, Load would not find it.
    s->object = TBrnObjRef(loaded.GetObjectById(s->object.GetId()));
    control.game = &loaded;

    // Declared after loaded, so it is destroyed first, while the game that holds its object still
    // exists.
    THText restored(active, active.GetLink(TSText::TextSavedObject));
    restored.Load();
    EXPECT_EQ(restored.GetSpeaker(), s);
    EXPECT_EQ(restored.GetElapsed(), 700);
    EXPECT_EQ(Part(restored), "Two");
    EXPECT_EQ(restored.GetStr(TSText::TextRemainingText), wxString("Three"));
    EXPECT_EQ(restored.GetInt(TSText::TextAlignment), int(eAlignCentered));
    EXPECT_EQ(restored.GetLines(), std::vector<wxString>{L"Two"});
    // Loading alone does not put the text among the running ones; the steps below move it on by
    // hand.
    EXPECT_TRUE(std::find(TGText::RunningTexts().begin(), TGText::RunningTexts().end(), &restored) ==
                TGText::RunningTexts().end());
    // It goes on where it stopped: 1300 ms of its 2000 are left.
    restored.CalculateCurrentText(1299);
    // 700 + 1299 = 1999 is one short of the 2000 ms of Two, so the next millisecond brings Three.
    EXPECT_EQ(Part(restored), "Two");
    restored.CalculateCurrentText(1);
    EXPECT_EQ(Part(restored), "Three");
    // loaded goes at the end of this test, before TearDown runs, so the control and the fake must
    // refer to db again.
    control.game = &db;
    s->object = original;
}
