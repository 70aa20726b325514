// The graphical console's tree and its general, Lua and Savegames side tabs,
// built over the player's own skin folder without a game: activation, the
// per-frame work, the shortcuts and what the panels do with their input.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/standardpaths.h"
#include "base/wxlog.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/dialog.h"
#include "gui/listbox.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "player/components/physicsSystem.h"
#include "player/devtools/console.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consoleGuiParts.h"
#include "player/devtools/consolePanelHelpers.h"
#include "player/devtools/consolePanels.h"
#include "graphics/pictures/picture.h"
#include "player/savegame/savegameManaged.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

// The tests read skins/0/ below this folder, so it must be the one that holds the built player.
std::string playerFolder() { return std::filesystem::path(BRN_PLAYER_EXE).parent_path().string(); }

// Every component below c, depth first.
template <class T>
void collect(Component* c, std::vector<T*>& out) {
    // A SwitchableComponent with no current page passes null down here, and the walk of that
    // branch ends.
    if (!c)
        return;
    // The match is stored before its children are visited, so results come parent first and then
    // in child order. Tests rely on that when they index them: in Lua Execute, editors[0] is the
    // input and editors[1] the log view.
    if (auto* t = dynamic_cast<T*>(c))
        out.push_back(t);
    if (auto* s = dynamic_cast<SwitchableComponent*>(c))
        collect(s->current, out);
    // The content is followed here only when it is missing from the pane's children. Otherwise the
    // child loop below would meet it a second time, and counts such as the six check boxes of the
    // overview would double.
    if (auto* sp = dynamic_cast<ScrollPane*>(c))
        if (sp->content && std::find(sp->children.begin(), sp->children.end(), sp->content) == sp->children.end())
            collect(sp->content, out);
    if (Container* k = c->AsContainer())
        for (Component* child : k->GetChildren())
            collect(child, out);
}

// SetUp makes the console object but not its tree; build() does that with the first Draw(). A test
// sets flags, log files and exception records that the tree should start from before it calls
// build(), and uses tab(), selectedTab() and inPanel() after it, since they go through tabs and
// area.
class ConsoleTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the settings lookup at the temporary folder, so a brneditor.ini of the machine
        // the test runs on has no influence and a test can write its own before build().
        TStandardPaths::SetOverridePath(wxString(settings.path()));
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        gui = std::make_unique<TConsoleGUI>();
        // A derived fixture fills resources before it calls this SetUp; left empty, the player's
        // own folder is taken.
        SetAbsoluteResourcePath(wxString(resources.empty() ? playerFolder() : resources));
        gui->consoleShown = true;
    }
    void TearDown() override {
        // The console goes first, while the path override and the SDL event subsystem it was
        // created under still stand.
        gui.reset();
        TStandardPaths::SetOverridePath(wxString());
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // Returns void because the ASSERT macros leave a function with a plain return.
    void build() {
        gui->Draw();
        ASSERT_NE(gui->menuBar, nullptr);
        // Twelve of the fifteen tabs have a shortcut. The size is checked before the first entry
        // is used to find the tab bar.
        ASSERT_EQ(gui->tabShortcuts.size(), 12u);
        tabs = dynamic_cast<TabBar*>(gui->tabShortcuts[0].second->GetParent());
        ASSERT_NE(tabs, nullptr);
        // The panel area has no pointer of its own in the console, so it is found as the
        // switchable sibling of the tab bar.
        for (Component* c : tabs->GetParent()->GetChildren())
            if (auto* s = dynamic_cast<SwitchableComponent*>(c))
                area = s;
        ASSERT_NE(area, nullptr);
    }
    // at() throws on an index past the last tab, and the cast gives null for a child that is no
    // TabButton.
    TabButton* tab(size_t i) { return dynamic_cast<TabButton*>(tabs->GetChildren().at(i)); }
    // Gives the index when exactly one tab is selected and -2 otherwise. With none or two
    // selected, the comparison with an expected index fails instead of passing on whichever was
    // found.
    int selectedTab() {
        int found = -1, count = 0;
        for (size_t i = 0; i < tabs->GetChildren().size(); ++i)
            if (tab(i)->selected) {
                found = int(i);
                ++count;
            }
        return count == 1 ? found : -2;
    }
    // Searches the panel that is open at the moment of the call. The pointers belong to that
    // panel, so tests ask again after a tab is clicked.
    template <class T>
    std::vector<T*> inPanel() {
        std::vector<T*> out;
        collect(area->current, out);
        return out;
    }
    void type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event was zeroed above and one byte is left out of the copy, so the text stays
        // terminated even when it is cut.
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        gui->ProcessSDLEvent(e);
    }

    std::string resources;
    // As a member the folder outlives TearDown, so it still exists while the console is destroyed.
    brntest::TempDir settings{"brn_console_tree"};
    std::unique_ptr<TConsoleGUI> gui;
    TabBar* tabs = nullptr;
    SwitchableComponent* area = nullptr;
};

TEST_F(ConsoleTree, BuiltOnceWithTheOverviewOpen) {
    build();
    SimpleBar* bar = gui->menuBar;
    Component* first = area->current;
    // A second frame must reuse the tree: the bar and the open panel are compared by address,
    // which a rebuild would change.
    gui->Draw();
    EXPECT_EQ(gui->menuBar, bar);
    EXPECT_EQ(area->current, first);
    EXPECT_EQ(selectedTab(), 0);
    EXPECT_TRUE(gui->panelUpdateActive);
    std::string keys;
    for (auto& s : gui->tabShortcuts)
        keys += s.first;
    // The letters stand in tab order, so position 8, 'u', belongs to the ninth tab, Sounds. Lua
    // Handlers, Lua Errors and Savegames come after the twelve and have no letter.
    EXPECT_EQ(keys, "olscivkaunxe");
    const char* captions[] = {"Overview", "Log",         "Scenes",       "Characters", "Items",
                              "Values",   "Conditions",  "Actions",      "Sounds",     "Animations",
                              "Textures", "Lua Execute", "Lua Handlers", "Lua Errors", "Savegames"};
    ASSERT_EQ(tabs->GetChildren().size(), 15u);
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(tab(i)->caption, captions[i]);
    EXPECT_EQ(gui->tabShortcuts[8].second, tab(8));
    EXPECT_NE(SkinManager::instance, nullptr);
    EXPECT_EQ(SkinManager::instance->folder, playerFolder() + "/skins/0/");
    EXPECT_TRUE(std::filesystem::exists(playerFolder() + "/skins/0/play.png"));
    EXPECT_NE(gui->cursorPicture, nullptr);
    EXPECT_TRUE(std::filesystem::exists(playerFolder() + "/skins/0/cursor.png"));
}

class ConsoleTreeWithoutSkin : public ConsoleTree {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which reads resources when it sets the resource path.
        resources = empty.path();
        ConsoleTree::SetUp();
    }
    brntest::TempDir empty{"brn_console_noskin"};
};

TEST_F(ConsoleTreeWithoutSkin, MissingSkinCursorAndFontAreLoggedAndTheTreeStillWorks) {
    // A hostile settings file too: the font outside skins/lua/ and a huge size.
    brntest::writeBytes(settings / "brneditor.ini", "[Settings]\nFont=../../../../etc/passwd\nFontSize=100000\n"
                                                    "Colors=/dev/zero\n");
    // Opened before build() because the complaints about skin, cursor and settings are logged
    // while the tree is built.
    CapturedLog log;
    build();
    const std::string text = log.Text();
    EXPECT_NE(text.find("skin.css"), std::string::npos) << text;
    EXPECT_NE(text.find("cursor"), std::string::npos) << text;
    // The blank after Font matters: without it the message about Settings/FontSize would satisfy
    // this check too.
    EXPECT_NE(text.find("Settings/Font "), std::string::npos) << text;
    EXPECT_NE(text.find("Settings/FontSize"), std::string::npos) << text;
    EXPECT_NE(text.find("Settings/Colors"), std::string::npos) << text;
    EXPECT_EQ(scriptFontName, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    // Opening Lua Execute creates script editors, so this and the Draw() after it exercise the
    // fallback font and not just the log messages.
    type("e");
    EXPECT_EQ(selectedTab(), 11);
    gui->Draw();
}

TEST_F(ConsoleTree, TheEditorsMissingFaceIsLoggedAndDejaVuServes) {
    // No settings file is written in this test, so the face named as missing is the one the editor
    // asks for by itself.
    CapturedLog log;
    build();
    EXPECT_TRUE(log.Contains("consolas.ttf is missing")) << log.Text();
    EXPECT_EQ(scriptFontName, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
}

TEST_F(ConsoleTree, HiddenWithStatsDrawsOnlyTheBar) {
    build();
    gui->consoleShown = false;
    gui->alwaysShowStats = true;
    // The "x" is a marker: a label that still shows it after Draw() was not refreshed. Here both
    // must be replaced although the console is hidden, because the statistics are on.
    gui->frameTimeLabel->SetLabel("x");
    gui->cpuUsageLabel->SetLabel("x");
    gui->Draw();
    EXPECT_EQ(gui->cpuUsageLabel->GetLabel(), "0.00% ");
    EXPECT_NE(gui->frameTimeLabel->GetLabel().find("ms"), std::string::npos);
    EXPECT_EQ(gui->gpuMemoryLabel->GetLabel().back(), 'M');
    gui->alwaysShowStats = false;
    // With the console hidden and the statistics off, the marker must survive the next Draw().
    gui->cpuUsageLabel->SetLabel("x");
    gui->Draw();
    EXPECT_EQ(gui->cpuUsageLabel->GetLabel(), "x");
}

TEST_F(ConsoleTree, ShortcutsOpenTabsUnlessTypedIntoText) {
    build();
    struct Case {
        const char* text;
        int tab;
    };
    // The order counts. 'q' is no shortcut, so tab 10 stays open after 'x', and 'e' has to be last
    // because it moves the focus into a text input.
    const Case cases[] = {{"u", 8}, {"l", 1}, {"o", 0}, {"k", 6}, {"x", 10}, {"q", 10}, {"e", 11}};
    for (const Case& c : cases) {
        type(c.text);
        EXPECT_EQ(selectedTab(), c.tab) << c.text;
    }
    // Lua Execute gave its input the focus: letters are text now.
    std::vector<ScriptEditor*> editors = inPanel<ScriptEditor>();
    ASSERT_EQ(editors.size(), 2u);
    // 'u' opened tab 8 a moment ago; with the focus in the editor it must land in the text and
    // leave tab 11 open.
    type("u");
    EXPECT_EQ(selectedTab(), 11);
    EXPECT_EQ(editors[0]->GetText(), "u");
}

TEST_F(ConsoleTree, OverviewBoxesFollowAndSetTheFlags) {
    // These flags are globals and the boxes take their first values from them, so they are set
    // before the tree is built.
    TConsole::bWaysystemDisplay = true;
    TConsole::bInteractionDisplay = false;
    TConsole::bActionAreaDisplay = true;
    box2dDebug = false;
    box2dDrawAabb = false;
    build();
    std::vector<CheckBox*> boxes = inPanel<CheckBox>();
    ASSERT_EQ(boxes.size(), 6u);
    const char* captions[] = {"display waysystem", "display interaction area", "display action area",
                              "always show stats", "show box2d debug",         "show aabbs"};
    const bool values[] = {true, false, true, false, false, false};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(boxes[i]->label, captions[i]);
        EXPECT_EQ(boxes[i]->GetValue(), values[i]) << captions[i];
        // Calls the handlers directly with the opposite value, as a click would. The flags then
        // read false, true, false, true, true, true, which the checks below confirm.
        boxes[i]->changeCallbacks(!values[i]);
    }
    EXPECT_FALSE(TConsole::bWaysystemDisplay);
    EXPECT_TRUE(TConsole::bInteractionDisplay);
    EXPECT_FALSE(TConsole::bActionAreaDisplay);
    EXPECT_TRUE(gui->alwaysShowStats);
    EXPECT_TRUE(box2dDebug);
    EXPECT_TRUE(box2dDrawAabb);
    // Reopened, each box starts from its flag; without a game the names are empty.
    tab(0)->clickCallbacks();
    // The click opened the panel anew, so the boxes are fetched again; the earlier pointers belong
    // to the former panel.
    boxes = inPanel<CheckBox>();
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_TRUE(boxes[1]->GetValue());
    EXPECT_TRUE(boxes[3]->GetValue());
    std::vector<Label*> labels = inPanel<Label>();
    ASSERT_GE(labels.size(), 2u);
    gui->panelUpdate();
    EXPECT_EQ(labels[0]->GetLabel(), "");
    // The flags outlive this test, so they are put back for whichever test runs next in the same
    // process.
    TConsole::bWaysystemDisplay = TConsole::bInteractionDisplay = TConsole::bActionAreaDisplay = false;
    box2dDebug = box2dDrawAabb = false;
    // Called after both box2d flags are cleared, so the drawing setup is brought in line with the
    // values left behind.
    UpdateBox2DDraw();
}

TEST_F(ConsoleTree, LogTabFollowsTheLogFileThroughAClear) {
    brntest::TempDir logs{"brn_console_log"};
    ASSERT_TRUE(brnLogOpenFile(wxString(logs / "messages.log")));
    wxLog::log(wxLOG_Error, L"first line");
    build();
    tab(1)->clickCallbacks();
    std::vector<ScriptEditor*> views = inPanel<ScriptEditor>();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_FALSE(views[0]->IsEnabled());
    // The first update reads the file at once; the waiting between reads starts after it.
    gui->panelUpdate();
    EXPECT_NE(views[0]->GetText().find("first line"), std::string::npos);
    wxLog::log(wxLOG_Error, L"second line");
    // After a read, thirty updates pass without one and the thirty-first reads again. The new line
    // must therefore be absent after this loop and present after one more update.
    for (int i = 0; i < 30; ++i)
        gui->panelUpdate();
    EXPECT_EQ(views[0]->GetText().find("second line"), std::string::npos) << "30 updates skipped";
    gui->panelUpdate();
    EXPECT_NE(views[0]->GetText().find("second line"), std::string::npos);
    // The log is cut while the tab is open (CLEAR LOG).
    ASSERT_TRUE(brnLogTruncate());
    wxLog::log(wxLOG_Error, L"after");
    // Thirty skipped updates plus the one that reads. The file is now shorter than what was read
    // before, and the view must start over: the old text goes and the new line shows.
    for (int i = 0; i < 31; ++i)
        gui->panelUpdate();
    EXPECT_EQ(views[0]->GetText().find("first line"), std::string::npos);
    EXPECT_NE(views[0]->GetText().find("after"), std::string::npos);
    brnLogClose();
    // Enough updates for a read to fall due with no log file open; the text already shown must not
    // be wiped.
    for (int i = 0; i < 31; ++i)
        gui->panelUpdate();
    EXPECT_NE(views[0]->GetText().find("after"), std::string::npos) << "no file: the view stays";
}

TEST_F(ConsoleTree, LuaHandlersAreEmptyWithoutAGame) {
    build();
    tab(12)->clickCallbacks();
    EXPECT_EQ(selectedTab(), 12);
    std::vector<ListBox*> lists = inPanel<ListBox>();
    ASSERT_EQ(lists.size(), 1u);
    // An update with no game behind it must leave the list empty and not fail.
    gui->panelUpdate();
    EXPECT_EQ(lists[0]->GetDataProvider()->GetCount(), 0u);
    EXPECT_FALSE(lists[0]->GetDataProvider()->canRename);
}

// Builds an error record with one stack level for each source, the innermost first. Each level
// gets one upvalue named after its source and the same two locals, so a test can tell from the
// variables which level is shown.
ExceptionRecord record(const std::string& message, const std::vector<std::string>& sources) {
    ExceptionRecord r;
    r.message = message;
    int line = 1;
    for (const std::string& s : sources) {
        ExceptionRecord::Call c;
        c.source = s;
        // C functions, whose source starts with '=', get line -1, and the others count up from 1.
        // The sources "=[C]", "#a", "#b2" get the lines -1, 1 and 2.
        c.line = s[0] == '=' ? -1 : line++;
        c.upvalues = {"up " + s};
        c.locals = {"a 1", "b 2"};
        r.calls.push_back(c);
    }
    return r;
}

TEST_F(ConsoleTree, LuaErrorsOpensOnTheFirstRecord) {
    // Exceptions is a global list, so what an earlier test left is removed first.
    Exceptions.clear();
    build();
    tab(13)->clickCallbacks();
    std::vector<ListBox*> lists = inPanel<ListBox>();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0]->GetDataProvider()->GetCount(), 0u) << "no error yet";
    EXPECT_EQ(lists[1]->GetDataProvider()->GetCount(), 0u);

    Exceptions.push_back(record("boom", {"=[C]", "#print(1)\nerror('x')", "=[C]", "#a\nb\nc"}));
    Exceptions.push_back(record("short", {"=[C]", "#x"}));
    // The panel takes the records when it opens, so the tab is clicked again and the lists are
    // fetched anew.
    tab(13)->clickCallbacks();
    lists = inPanel<ListBox>();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0]->GetSelection(), 0);
    auto* stack = static_cast<StringVecDataProvider*>(lists[1]->GetDataProvider());
    ASSERT_EQ(stack->items.size(), 4u);
    EXPECT_EQ(stack->items[0], "[C]");
    // The row drops the '#' and ends with the line number, while the source view further down
    // keeps the whole text.
    EXPECT_EQ(stack->items[1], "print(1)\nerror('x'):1");
    // Level 2 would be the first choice, but it is a C function with nothing to read, so the level
    // after it is taken.
    EXPECT_EQ(lists[1]->GetSelection(), 3) << "past the C function at level 2";
    auto* vars = static_cast<StringVecDataProvider*>(lists[2]->GetDataProvider());
    // Upvalues are listed before locals.
    EXPECT_EQ(vars->items, (std::vector<std::string>{"up #a\nb\nc", "a 1", "b 2"}));
    std::vector<ScriptEditor*> sources = inPanel<ScriptEditor>();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0]->GetText(), "#a\nb\nc") << "the whole source, its '#' too";
    EXPECT_FALSE(sources[0]->IsEnabled());
    std::vector<Label*> labels = inPanel<Label>();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0]->GetLabel(), "boom");

    // A record with two levels chooses none: the views keep what they show.
    lists[0]->SetSelection(1);
    // SetSelection marks the row and the provider's SelectionChanged runs the reaction, so the
    // test does both, in this order. The stack list changes to two rows, but with no level chosen,
    // message and source stay those of "boom".
    lists[0]->GetDataProvider()->SelectionChanged({1});
    EXPECT_EQ(stack->items.size(), 2u);
    EXPECT_EQ(labels[0]->GetLabel(), "boom");
    EXPECT_EQ(sources[0]->GetText(), "#a\nb\nc");

    // 1001 records list and open alike.
    Exceptions.clear();
    for (int i = 0; i < 1001; ++i)
        Exceptions.push_back(record("e" + std::to_string(i), {"=[C]", "@/dev/zero", "@/nonexistent/x.lua"}));
    tab(13)->clickCallbacks();
    lists = inPanel<ListBox>();
    EXPECT_EQ(lists[0]->GetDataProvider()->GetCount(), 1001u);
    // The third row is no C function, so level 2 is chosen, and its file does not exist.
    EXPECT_EQ(lists[1]->GetSelection(), 2);
    EXPECT_EQ(inPanel<ScriptEditor>()[0]->GetText(), "") << "a missing file shows nothing";
    // Level 1 names /dev/zero, an endless device. Reading it as a plain file would never finish,
    // so the view must come up empty instead.
    lists[1]->SetSelection(1);
    stack = static_cast<StringVecDataProvider*>(lists[1]->GetDataProvider());
    stack->selectionCallbacks(1);
    EXPECT_EQ(inPanel<ScriptEditor>()[0]->GetText(), "") << "/dev/zero is no file to read";
    Exceptions.clear();
}

TEST_F(ConsoleTree, LuaErrorsKeepTheirPickWhenTheOldestRecordsGo) {
    Exceptions.clear();
    // The third source carries the record's number, so the text in the source view tells which
    // record it came from.
    for (int i = 0; i < 1001; ++i)
        Exceptions.push_back(record("e" + std::to_string(i), {"=[C]", "#a", "#b" + std::to_string(i)}));
    build();
    tab(13)->clickCallbacks();
    ListBox* errors = inPanel<ListBox>().at(0);
    ListBox* stack = inPanel<ListBox>().at(1);
    errors->SetSelection(2);
    errors->GetDataProvider()->SelectionChanged({2});
    auto* stackRows = static_cast<StringVecDataProvider*>(stack->GetDataProvider());
    // Record 2 has "#b2" as its third source and 2 as that level's line, which gives the row
    // "b2:2".
    ASSERT_EQ(stackRows->items.at(2), "b2:2");
    // Nothing has been drawn yet, so the row buffers are supplied by hand. A count other than zero
    // stands for a row already drawn, and a cleared count means that it will be drawn again.
    while (errors->rowBuffers.size() < 4)
        errors->rowBuffers.push_back(new GLCharBuffer);
    for (GLCharBuffer* b : errors->rowBuffers)
        b->count = 8;  // drawn rows

    // Two more errors drop the two oldest records: every row moves up.
    lua_State* L = luaL_newstate();
    for (const char* message : {"late 1", "late 2"}) {
        lua_pushstring(L, message);
        RecordLuaException(L);
        lua_pop(L, 1);
    }
    lua_close(L);
    // Two records came in and two went out, so the length alone does not show that the rows have
    // moved.
    ASSERT_EQ(Exceptions.size(), 1001u);
    gui->panelUpdate();
    // The pick was row 2, record "e2". With "e0" and "e1" gone it is row 0, and the selection has
    // to follow the record, not the row number.
    EXPECT_EQ(errors->GetSelection(), 0) << "the pick stays on its record";
    EXPECT_EQ(Exceptions[0].message, "e2");
    for (GLCharBuffer* b : errors->rowBuffers)
        EXPECT_EQ(b->count, 0) << "moved rows are drawn again";
    // A level clicked now shows the record the stack belongs to.
    stack->SetSelection(2);
    // The stack rows were filled for "e2" before the move. Looking the record up by the old row
    // number 2 would now show "e4" and "#b4".
    stackRows->selectionCallbacks(2);
    EXPECT_EQ(inPanel<ScriptEditor>().at(0)->GetText(), "#b2");
    EXPECT_EQ(inPanel<Label>().at(0)->GetLabel(), "e2");

    // The picked record itself goes: nothing stays picked, clicks do nothing.
    L = luaL_newstate();
    // "e2" is at the front now, so one more error drops the picked record itself.
    lua_pushstring(L, "late 3");
    RecordLuaException(L);
    lua_close(L);
    gui->panelUpdate();
    EXPECT_EQ(errors->GetSelection(), -1);
    // With nothing picked, a click on the leftover stack rows must change nothing, so the message
    // stays "e2".
    stackRows->selectionCallbacks(2);
    EXPECT_EQ(inPanel<Label>().at(0)->GetLabel(), "e2");
    // A further update with no new error must leave the empty selection as it is.
    gui->panelUpdate();
    EXPECT_EQ(errors->GetSelection(), -1);
    Exceptions.clear();
}

TEST(ConsoleLuaErrors, StackRowsAndTheLevelShownFirst) {
    struct Row {
        const char* source;
        const char* name;
        int line;
        const char* text;
    };
    const Row rows[] = {
        {"=[C]", "", -1, "[C]"},
        {"=[C]", "error", -1, "[C]:error"},
        {"@scripts/a.lua", "f", 12, "scripts/a.lua:f:12"},
        {"#x = 1", "", 0, "x = 1:0"},
        {"main", "", 3, "main:3"},
        {"(NoSuchObject)", "g", 4, "(NoSuchObject):g:4"},
        {"", "", -1, ""},
    };
    for (const Row& r : rows) {
        ExceptionRecord::Call c;
        c.source = r.source;
        c.name = r.name;
        c.line = r.line;
        EXPECT_EQ(ErrorStackRow(c), r.text) << r.source;
    }
    struct Choice {
        std::vector<std::string> rows;
        int level;
    };
    // Fewer than three rows choose nothing. Otherwise it is level 2, unless that row is "[C]" and
    // another follows: "[C]", "a", "[C]" stays at 2, and with "b" added it becomes 3.
    const Choice choices[] = {
        {{}, -1},
        {{"[C]", "a"}, -1},
        {{"[C]", "a", "b"}, 2},
        {{"[C]", "a", "[C]"}, 2},
        {{"[C]", "a", "[C]", "b"}, 3},
        {{"[C]", "a", "main:3", "b"}, 2},
    };
    for (const Choice& c : choices)
        EXPECT_EQ(ErrorStackChoice(c.rows), c.level) << c.rows.size();
}

TEST(ConsoleLuaErrors, SourcesAreReadOnlyFromSmallRegularFiles) {
    brntest::TempDir dir{"brn_console_src"};
    brntest::writeBytes(dir / "a.lua", "local x = 1\nerror(x)\n");
    // One byte over the limit, so the file is refused for its size alone.
    brntest::writeBytes(dir / "big.lua", std::string(kErrorSourceMax + 1, '-'));
    struct Case {
        std::string source;
        bool shown;
        std::string text;
    };
    // '@' means a file, and one that is too big, missing, a device or a folder gives empty text
    // but still counts as shown. Text without a marker and text with '#' come back unchanged. The
    // parenthesised source returns false. In "@" + dir / "a.lua" the slash binds first, so the
    // path is complete before the '@' is put in front.
    const Case cases[] = {
        {"@" + dir / "a.lua", true, "local x = 1\nerror(x)\n"},
        {"@" + dir / "big.lua", true, ""},
        {"@/dev/zero", true, ""},
        {"@" + dir.path(), true, ""},
        {"@" + dir / "missing.lua", true, ""},
        {"=[C]", true, ""},
        {"#local y", true, "#local y"},
        {"print(2)", true, "print(2)"},
        {"(NoSuchObject)", false, "kept"},
    };
    for (const Case& c : cases) {
        // The preset text tells a source that clears the view from one that leaves it alone: both
        // would look empty otherwise.
        std::string out = "kept";
        EXPECT_EQ(ErrorSourceText(c.source, out), c.shown) << c.source;
        EXPECT_EQ(out, c.text) << c.source;
    }
}

// ---------------------------------------------------------------- Lua Execute

TEST_F(ConsoleTree, LuaExecuteHistory) {
    // The editor stands alone and build() is not called; the key handler gets the console, the
    // input, the key and the function that runs the text.
    ScriptEditor input;
    std::vector<std::string> ran;
    bool succeed = true;
    // Takes the place of running Lua and keeps its contract with the key handler: success stores
    // the text in the history and empties the input, failure returns false and touches neither.
    auto run = [&](TConsoleGUI& console, ScriptEditor& e) {
        ran.push_back(e.GetText());
        if (!succeed)
            return false;
        std::string entry = e.GetText();
        // Return has put a line break at the end of the text before the key handler runs; it must
        // not become part of the history entry.
        if (!entry.empty() && entry.back() == '\n')
            entry.pop_back();
        console.luaHistory.push_back(entry);
        // One past the last entry, so with three entries the position is 3 and the first Up goes
        // to 2, the newest text.
        console.luaHistoryPosition = int(console.luaHistory.size());
        e.SetText("");
        return true;
    };
    // Empty history: Up and Down do nothing.
    ConsoleLuaKeyUp(*gui, input, keyUp, run);
    ConsoleLuaKeyUp(*gui, input, keyDown, run);
    EXPECT_EQ(input.GetText(), "");
    for (const char* text : {"a = 1\n", "b = 2\n", "c = 3"}) {
        input.SetText(text);
        // Return leaves its line break in the text and the keypad's Enter does not, so each text
        // is sent with the key that fits it.
        ConsoleLuaKeyUp(*gui, input, std::string(text).back() == '\n' ? keyReturn : keyPadEnter, run);
    }
    EXPECT_EQ(gui->luaHistory, (std::vector<std::string>{"a = 1", "b = 2", "c = 3"}));
    EXPECT_EQ(input.GetText(), "");
    struct Step {
        int key;
        const char* text;
        int position;
    };
    // The position is held between 0 and the last entry: Up at 0 and Down at 2 stay put, and Down
    // does not step past the newest text to an empty input. Other keys, such as Left, change
    // nothing.
    const Step steps[] = {
        {keyUp, "c = 3", 2},   {keyUp, "b = 2", 1},   {keyUp, "a = 1", 0},   {keyUp, "a = 1", 0},
        {keyDown, "b = 2", 1}, {keyDown, "c = 3", 2}, {keyDown, "c = 3", 2}, {keyLeft, "c = 3", 2},
    };
    for (const Step& s : steps) {
        ConsoleLuaKeyUp(*gui, input, s.key, run);
        EXPECT_EQ(input.GetText(), s.text) << s.key;
        EXPECT_EQ(gui->luaHistoryPosition, s.position) << s.key;
    }
    // A failing text stays in the input and joins no history.
    succeed = false;
    input.SetText("error('x')\n");
    ConsoleLuaKeyUp(*gui, input, keyReturn, run);
    EXPECT_EQ(input.GetText(), "error('x')\n");
    EXPECT_EQ(gui->luaHistory.size(), 3u);
    // Three texts that succeeded and the failing one. The arrow keys must not have run anything.
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(ConsoleTree, LuaExecuteTabBuildsItsEditors) {
    build();
    type("e");
    std::vector<ScriptEditor*> editors = inPanel<ScriptEditor>();
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_TRUE(editors[0]->IsEnabled());
    EXPECT_FALSE(editors[1]->IsEnabled());
    EXPECT_FALSE(editors[1]->autowrap);
    EXPECT_TRUE(editors[0]->HasFocus());
    // The wait counter starts at its limit and the read position at the beginning of the file, so
    // the first update reads the log at once.
    EXPECT_EQ(lastCheck, 30);
    EXPECT_EQ(logPosition, 0);
}

TEST_F(ConsoleTree, LuaExecuteFollowsTheLogLessOftenOnceItIsLong) {
    brntest::TempDir logs{"brn_console_exec_log"};
    ASSERT_TRUE(brnLogOpenFile(wxString(logs / "messages.log")));
    wxLog::log(wxLOG_Error, L"first line");
    build();
    type("e");
    std::vector<ScriptEditor*> editors = inPanel<ScriptEditor>();
    ASSERT_EQ(editors.size(), 2u);
    ScriptEditor* view = editors[1];
    gui->panelUpdate();
    EXPECT_NE(view->GetText().find("first line"), std::string::npos) << "the first frame reads at once";
    // Each step logs its text, checks that the given number of updates passes without showing it,
    // and expects it on the next one.
    struct Step {
        std::string logged;
        int lines;
        int skipped;  // updates that pass before the text shows
    };
    // Twelve lines of 9000 characters make 108000. They still appear after the short wait, because
    // the view was small when they were logged; the next line is the first to wait ten times as
    // long.
    const Step steps[] = {
        {"second line", 1, 30},
        {std::string(9000, 'x'), 12, 30},  // the view passes 100000 bytes with these
        {"third line", 1, 300},
    };
    for (const Step& s : steps) {
        for (int i = 0; i < s.lines; ++i)
            wxLog::log(wxLOG_Error, wxString(s.logged));
        for (int i = 0; i < s.skipped; ++i)
            gui->panelUpdate();
        EXPECT_EQ(view->GetText().find(s.logged), std::string::npos) << s.skipped << " updates skipped";
        gui->panelUpdate();
        EXPECT_NE(view->GetText().find(s.logged), std::string::npos) << "shown on the next one";
    }
    // Confirms that the long wait was tested for the right reason: more than the threshold had
    // really been read.
    EXPECT_GE(logPosition, 100000);
    brnLogClose();
}

// ---------------------------------------------------------------- Savegames

TEST(ConsoleSavegames, NewNumbersAndSnapshotSizes) {
    struct Case {
        std::vector<int> bookmarks, savegames, existing;
        int number;
    };
    // The number is one past the listed savegames, or past the bookmarks when there are no
    // savegames, and 0 when both are empty. Bookmark 5 with savegame 1 gives 2. Numbers that exist
    // on disk are then skipped: after 0 and 3 with 4 and 5 present comes 6.
    const Case cases[] = {
        {{}, {}, {}, 0},     {{}, {0}, {}, 1},  {{}, {0, 3}, {}, 4},
        {{1, 2}, {}, {}, 3}, {{5}, {1}, {}, 2}, {{}, {0, 3}, {4, 5}, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewSavegameNumber(
                      c.bookmarks, c.savegames,
                      [&](int n) { return std::find(c.existing.begin(), c.existing.end(), n) != c.existing.end(); }),
                  c.number);
    EXPECT_EQ(SavegameSnapshotSize(wxPoint(1920, 1080)), wxSize(320, 180));
    // A sixth of each side, rounded down: 1279 / 6 is 213.2 and gives 213, 719 / 6 is 119.8 and
    // gives 119.
    EXPECT_EQ(SavegameSnapshotSize(wxPoint(1279, 719)), wxSize(213, 119));
    EXPECT_EQ(SavegameSnapshotSize(wxPoint(0, 0)), wxSize(0, 0));
}

// Runs the savegame panel on a temporary folder, with save, load and snapshot replaced by
// functions that note which slot they were given. The panel still lists and deletes real files
// there.
class ConsoleSavegamesPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The save path is shared by the whole process, so the old value is kept and TearDown puts
        // it back.
        old = TMSavegame::GetSaveGamePath();
        TMSavegame::SetSaveGamePath(wxString(dir.path()));
        actions.resolution = [] { return wxPoint(1920, 1080); };
        actions.save = [this](TMSavegame* slot) {
            saved.push_back(slot->GetSavegameNr());
            snapshotSizes.push_back(slot->GetSnapshotSize());
            // The file has to appear on disk, because the panel finds its rows by looking into the
            // folder after a save.
            brntest::writeBytes(slot->GetFileName().GetFullPath().ToStdString(), "save");
            return true;
        };
        actions.load = [this](TMSavegame* slot) {
            loaded.push_back(slot->GetSavegameNr());
            return true;
        };
        actions.snapshot = [this] { ++snapshots; };
    }
    void TearDown() override { TMSavegame::SetSaveGamePath(old); }
    std::string file(const char* kind, int n) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d", kind, n);
        return name;
    }
    void touch(const char* kind, int n) {
        // The path comes from a TMSavegame of the same kind and number, so the file carries the
        // name the panel looks for.
        TMSavegame slot(std::string(kind) == "bookmark", n, 1, 1, nullptr);
        brntest::writeBytes(slot.GetFileName().GetFullPath().ToStdString(), "x");
    }
    brntest::TempDir dir{"brn_console_saves"};
    wxString old;
    TSavegameActions actions;
    std::vector<int> saved, loaded;
    std::vector<wxSize> snapshotSizes;
    int snapshots = 0;
};

TEST_F(ConsoleSavegamesPanel, ListSaveLoadDelete) {
    // The state is shared with the panel Build() returns, so the test can reach its rows, slots
    // and buttons while the controls use the same object.
    auto state = std::make_shared<TSavegamesPanel>(actions);
    std::unique_ptr<Container> panel(TSavegamesPanel::Build(state));
    ASSERT_EQ(state->rows->items, (std::vector<std::string>{"<new>"}));
    EXPECT_FALSE(state->loadButton->IsEnabled());
    EXPECT_FALSE(state->saveButton->IsEnabled());
    EXPECT_FALSE(state->deleteButton->IsEnabled());
    EXPECT_FALSE(state->rows->canRename);
    // "<new>" enables Save only; Save makes savegame 0 and clears the pick.
    state->list->SetSelection(0);
    // Setting the selection and reporting it are separate steps; the buttons are enabled by the
    // second.
    state->rows->SelectionChanged({0});
    EXPECT_TRUE(state->saveButton->IsEnabled());
    EXPECT_FALSE(state->loadButton->IsEnabled());
    state->saveButton->clickCallbacks();
    EXPECT_EQ(saved, (std::vector<int>{0}));
    EXPECT_EQ(snapshots, 1);
    // The list was read again after the save: the new file is in front and "<new>" is still the
    // last row.
    ASSERT_EQ(state->rows->items.size(), 2u);
    EXPECT_NE(state->rows->items[0].find("savegame00"), std::string::npos) << state->rows->items[0];
    EXPECT_EQ(state->list->GetSelection(), -1);
    EXPECT_FALSE(state->saveButton->IsEnabled());
    state->saveButton->clickCallbacks();
    EXPECT_EQ(saved.size(), 1u) << "nothing picked: nothing saved";

    // Bookmarks first, then savegames; "<new>" over 0 and 3 takes 4, and a
    // file that appeared meanwhile is not overwritten.
    touch("bookmark", 1);
    touch("savegame", 3);
    state->reloadButton->clickCallbacks();
    // The rows are now bookmark01, savegame00, savegame03 and "<new>". The slots run parallel to
    // them, but "<new>" has none, so its row index equals the number of slots.
    ASSERT_EQ(state->rows->items.size(), 4u);
    EXPECT_NE(state->rows->items[0].find("bookmark01"), std::string::npos);
    EXPECT_NE(state->rows->items[2].find("savegame03"), std::string::npos);
    EXPECT_EQ(state->slots[2]->GetSavegameNr(), 3);
    // Written after the reload, so the list does not know it. Going by the list the next number
    // would be 4; the file on disk pushes it to 5.
    touch("savegame", 4);
    state->list->SetSelection(3);
    state->rows->SelectionChanged({3});
    state->saveButton->clickCallbacks();
    EXPECT_EQ(saved.back(), 5);

    // Double clicks: a file row loads, "<new>" saves.
    state->list->SetSelection(1);
    state->DoubleClick();
    EXPECT_EQ(loaded, (std::vector<int>{0}));
    // One past the last slot is the "<new>" row. Savegames 4 and 5 are listed by now, so this save
    // gets 6.
    state->list->SetSelection(int(state->slots.size()));
    state->DoubleClick();
    EXPECT_EQ(saved.back(), 6);

    // Overwriting a row takes no new snapshot; Delete removes the file.
    const int before = snapshots;
    state->list->SetSelection(0);
    state->rows->SelectionChanged({0});
    // Row 0 is bookmark 1, so the save goes to that slot and no new number is taken.
    state->saveButton->clickCallbacks();
    EXPECT_EQ(saved.back(), 1);
    EXPECT_EQ(snapshots, before);
    // Every slot, new or overwritten, takes a sixth of 1920 x 1080.
    EXPECT_EQ(snapshotSizes, std::vector<wxSize>(saved.size(), wxSize(320, 180)));
    // The path is taken before the delete, because slot 0 will not be this file afterwards.
    const std::string first = state->slots[0]->GetFileName().GetFullPath().ToStdString();
    state->list->SetSelection(0);
    state->rows->SelectionChanged({0});
    EXPECT_TRUE(state->deleteButton->IsEnabled());
    state->deleteButton->clickCallbacks();
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(state->list->GetSelection(), -1);
    // A stale index acts on nothing.
    state->list->SetSelection(99);
    // Index 99 is far beyond the slots, so both calls must return without touching one; the
    // earlier double click remains the one recorded load.
    state->Load();
    state->Delete();
    EXPECT_EQ(loaded.size(), 1u);
}

}  // namespace
