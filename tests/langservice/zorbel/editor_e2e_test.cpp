// The typed-script editor in a real window under Xvfb, driven by SDL key
// and text events: signature tips, member and full lists, the override
// skeleton, error underlines, F5 and Ctrl+Return; and through the player:
// a class typed into a test game's block container, saved, and run.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "files/brennacLoad.h"
#include "files/gamebuilder.h"
#include "gui/controls.h"
#include "gui/scrollpane.h"
#include "testutil/tinyproject.h"
#include "testutil/capturedlog.h"
#include "testutil/playerrun.h"
#include "zbhost.h"
#include "gui/autocomplete.h"
#include "zorbel/runtime/ZorbelLifecycle.h"

using zbhost::Host;

namespace {

// Gives an empty string when no row is selected or the index is past the rows, so callers can
// compare names without checking first.
std::string Selected(ZorbelLangInterface* s) {
    const int row = s->listBox ? s->listBox->GetSelection() : -1;
    return row >= 0 && size_t(row) < s->listData->rows.size() ? s->listData->rows[size_t(row)].name : std::string();
}

bool Shown(Host& h) { return h.service->listShown && h.root.HasOverlay(h.service->listPane); }

const std::string kProject = brntest::oneRoomProject("Zb Test");

}  // namespace

TEST(ZbEditorEndToEnd, TipsListsSkeletonAndMarks) {
    Host h("script.zb");
    // Without a GL context there is no window to drive, so the test is skipped, not failed.
    if (!h.ok)
        GTEST_SKIP() << "no GL context";
    ASSERT_NE(h.service, nullptr);
    h.editor->SetText(
        "class Foo { Foo(int a) { } Foo(string s, int b) { } int beta; void printLine() { } string alpha; }\n"
        "class Base { virtual void Over(int a, string b) { } }\n");
    // The caret is put at the end of the prepared classes, so the typed class follows them and can
    // derive from Base.
    h.editor->selections.assign(
        1, TextBox::Selection(int(h.editor->text.size()), int(h.editor->text.size()), int(h.editor->text.size())));
    h.Type("class U : Base {\n");
    h.Type("void F() { var g = new Foo(");
    ASSERT_NE(h.service->signatureTip, nullptr);
    EXPECT_TRUE(h.root.HasOverlay(h.service->signatureTip));
    const std::string tip = h.service->signatureTip->text;
    // Each overload takes one line, the result type first and then the call, in the order of
    // declaration.
    EXPECT_EQ(tip, "Foo new Foo(int a)\nFoo new Foo(string s, int b)");
    h.Frames(2);

    h.Type("1); Foo o = g; o.");
    ASSERT_TRUE(Shown(h));
    std::vector<std::string> rows;
    for (const auto& r : h.service->listData->rows)
        rows.push_back(r.name);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), RowNameLess));
    for (const char* n : {"alpha", "beta", "printLine"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), n), rows.end()) << n;
    h.Type("pri");
    EXPECT_EQ(Selected(h.service), "printLine");
    h.Frames(2);
    Host::Press(SDL_SCANCODE_TAB);
    h.Pump();
    EXPECT_NE(h.editor->GetText().find("o.printLine"), std::string::npos) << h.editor->GetText();
    // Tab must accept the row without also reaching the text as a character.
    EXPECT_EQ(h.editor->GetText().find("o.printLine\t"), std::string::npos);
    EXPECT_FALSE(Shown(h));

    // A letter in the class body offers the override skeleton.
    h.Type("(); }\nOv");
    ASSERT_TRUE(Shown(h));
    // The skeleton's row need not be the first match, so Down walks to it. The limit of 20 lets a
    // missing row end in the assertion below and not in an endless loop.
    for (int i = 0; i < 20 && Selected(h.service) != "Over (Create Override)"; ++i) {
        Host::Press(SDL_SCANCODE_DOWN);
        h.Pump();
    }
    ASSERT_EQ(Selected(h.service), "Over (Create Override)");
    Host::Press(SDL_SCANCODE_TAB);
    h.Pump();
    const std::string& text = h.editor->GetText();
    // The line starts at column 0, so the braces do too and the body line has two blanks.
    const size_t skeleton = text.find("\noverride void Over(int a, string b)\n{\n  \n}");
    ASSERT_NE(skeleton, std::string::npos) << text;
    // Brace, line break and two blanks make 4: the caret waits at the end of the empty body line,
    // and the statement typed next lands inside the method.
    EXPECT_EQ(h.editor->selections[0].caret, text.find("{\n  \n", skeleton) + 4);

    // A reference that does not resolve is underlined in the error colour.
    h.Type("int z = nothere;");
    h.Frames(2);
    bool marked = false;
    // An underline counts when the text at its start reads "nothere", so a mark on some other part
    // of the statement would not do.
    for (const backdrop& b : h.editor->backdrops)
        if (b.type == backdrop::Underline && h.editor->text.compare(b.start, 7, "nothere") == 0)
            marked = true;
    EXPECT_TRUE(marked) << h.service->diagnostics;
}

TEST(ZbEditorEndToEnd, F5LoadsAndCtrlReturnRunsTheSelection) {
    // The typed code is executed in this process, so the runtime is started before the first
    // editor exists.
    ZbStartRuntime();
    Host h("part.zb", 5);
    if (!h.ok)
        GTEST_SKIP() << "no GL context";
    CapturedLog log;
    h.Type("return 6 * 7;");
    Host::Control(SDL_SCANCODE_A);
    h.Pump();
    Host::Control(SDL_SCANCODE_RETURN);
    h.Pump();
    EXPECT_TRUE(log.Contains("EExec: 42")) << log.Text();
    // With everything selected, a Return that also reached the text would have replaced the
    // statement by a line break.
    EXPECT_EQ(h.editor->GetText(), "return 6 * 7;");
    ClassDef* parts = nullptr;
    ASSERT_TRUE(h.service->stack.localClasses.get(pnActionParts, &parts));
    // The statements are wrapped in a method whose name ends in the 5 given to the Host above.
    EXPECT_STREQ(TypeName(parts->methods[0]->name), "__ap5");

    Host unit("unit.zb");
    // The array has one element, so index 2 fails while the statics are set up. The class still
    // counts as loaded, which is why both log lines are expected.
    unit.Type("class EdF5 { static int[] a = [1]; static int x = a[2]; }");
    Host::Press(SDL_SCANCODE_F5);
    unit.Pump();
    EXPECT_TRUE(log.Contains("ELoad: 1 classes")) << log.Text();
    EXPECT_TRUE(log.Contains("rangecheck fail")) << log.Text();
}

// The class is typed into a block container of a test game, the game is
// saved and played: its static constructor's range check fails in the
// player, which names the class.
TEST(ZbEditorEndToEnd, TypedCodeRunsInThePlayer) {
    Host h("container.zb");
    if (!h.ok)
        GTEST_SKIP() << "no GL context";
    const std::string folder = h.dir / "game";
    std::filesystem::create_directories(folder);
    brntest::writeBytes(folder + "/game.xml", kProject);
    TBrennacGame db;
    ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(folder + "/game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                               nullptr, nullptr, nullptr));
    TBrnObjRef container = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    // Ties the service to the container, so that what is typed from here on is compiled and stored
    // there.
    h.service->SelectObject(container.GetObjectPointer());
    h.Type("class RangeBoom {\nstatic int[] a = [1, 2];\nstatic int x = a[7];\n}\n");
    const std::string code(container.GetStr(903).mb_str());
    // The leading # marks stored compiled code. On an empty string substr(0, 1) gives an empty
    // string, so a missing result fails the comparison and prints the diagnostics.
    ASSERT_EQ(code.substr(0, 1), "#") << h.service->diagnostics;
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(folder + "/code.xml")), nullptr));
    TGameBuildOptions options;
    // The build reads the saved file, not the game in memory, so the code reaches the player only
    // if saving kept it.
    options.project = wxFileName(wxString(folder + "/code.xml"));
    options.output = wxFileName(wxString(folder + "/code.brn"));
    options.password = L"BROKT8QUENS3";
    ASSERT_TRUE(brnBuildGame(options));
    const brntest::PlayerOutcome run = brntest::runPlayer(h.dir.path(), "-fr 30 code.brn", folder);
    const std::string& log = run.log;
    // The failed range check, index 7 in an array of two, is logged and does not change the
    // player's exit status.
    EXPECT_EQ(run.status, 0) << log;
    const size_t fail = log.find("rangecheck fail");
    ASSERT_NE(fail, std::string::npos) << log;
    // The search starts at the failure message, so an earlier mention of the class in the log does
    // not count.
    EXPECT_NE(log.find("RangeBoom", fail), std::string::npos) << log;
}
