// Loading a game: the kinds of game file, the loading screen's record and
// its status picture, the text language, container names and replacing the
// running game.
#include <lua.hpp>

#include <cstring>

#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/composedfile.h"
#include "player/cursorControl.h"
#include "player/control/loadingControl.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "store/eosSDK.h"
#include "store/fakeLibrary.h"
#include "testutil/capturedlog.h"

using namespace controltest;

namespace {

// The magic alone picks the kind; the file name and entry count only shape the loader text. BRN5
// yields the fixed name game.pkb whatever the path is, project kinds yield their own path, and the
// padded magics set neither flag, so a file can be no game at all.
TEST(GameFileKinds, FirstFourBytesChooseWhatTheLoaderReads) {
    struct Case {
        const char* magic;
        const char* file;
        // Only the BRN3 rows use this. The last number in their text is the index of the last
        // entry in five digits, so 13 entries give 00012. With 0 entries it must stay 00000, as an
        // unsigned 0 - 1 would wrap to a huge number.
        unsigned long entries;
        bool compiled, project;
        const char* loaderText;
    } cases[] = {
        {"BRN5", "/games/whatever.dat", 3, true, false, "game.pkb"},
        {"BRN3", "adv.brn", 13, true, false, "adv.brn#b#-01#00012#"},
        {"BRN3", "/g/adv.brn", 0, true, false, "/g/adv.brn#b#-01#00000#"},
        {"<?xm", "/g/project.xml", 0, false, true, "/g/project.xml"},
        {"BBIN", "/g/project.bin", 0, false, true, "/g/project.bin"},
        {"BRN_", "/g/short", 0, false, false, "/g/short"},
        {"EOF_", "/g/empty", 0, false, false, "/g/empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        const TGameFileKind kind = ClassifyGameFile(c.magic, wxString(c.file), c.entries);
        EXPECT_EQ(kind.compiled, c.compiled);
        EXPECT_EQ(kind.project, c.project);
        EXPECT_EQ(kind.loaderText.mb_str(), std::string(c.loaderText));
    }
}

// Each position that has no byte keeps the character of "EOF_" at that same position. "BRN" fills
// three places and keeps the fourth, giving "BRN_", while an empty file keeps all four.
TEST(GameFileKinds, BytesThatCannotBeReadKeepTheirLetterOfEOF) {
    brntest::TempDir dir("brn_magic");
    struct Case {
        const char* content;
        const char* magic;
    } cases[] = {{"BRN", "BRN_"}, {"", "EOF_"}, {"<?xml", "<?xm"}};
    for (const Case& c : cases) {
        brntest::writeBytes(dir / "f", c.content);
        // The four characters have no terminating zero, so every comparison has to pass the length
        // 4 explicitly.
        char magic[4];
        ReadGameFileMagic(wxString(dir / "f"), magic);
        EXPECT_EQ(std::string(magic, 4), c.magic);
    }
    // A missing file gives the same magic as an empty one, so the magic alone cannot tell a caller
    // which of the two it met.
    char magic[4];
    ReadGameFileMagic(wxString(dir / "missing"), magic);
    EXPECT_EQ(std::string(magic, 4), "EOF_");
}

TEST(LoadingScreen, AnEmptyLoadingObjectGivesAnEmptyRecordThatGrows) {
    SLoadingScreen record;
    // The record starts with values that differ from the expected ones. Filling from an empty
    // object must therefore overwrite them, not just leave a fresh record alone.
    record.statusGrows = false;
    record.music = wxFileName(wxString("x.ogg"));
    FillLoadingScreen(record, TBrnObjRef());
    EXPECT_TRUE(record.statusGrows);
    EXPECT_TRUE(record.background.IsEmpty());
    EXPECT_TRUE(record.status.IsEmpty());
    EXPECT_TRUE(record.music.GetFullPath().empty());
}

// The background is centred by half the size difference, rounded down even when negative: 200 -
// 301 = -101 gives -51, where plain integer division would give -50. The status picture is placed
// relative to the background, so its y becomes -51 + 20 = -31.
TEST(LoadingScreen, PicturesAreCentredAndTheStatusFollowsProgress) {
    struct Case {
        const char* what;
        bool grows;
        wxSize screen, background;
        int done, total;
        // The status picture is 100 pixels wide, so widths read as percentages. At 2 of 8 a
        // growing bar shows 25, while a covering one shows the remaining 75 and moves right by 25,
        // from x 10 to 35. A total of 0 gives width 0 in both modes and must not cause a division.
        int visibleWidth;
        wxPoint statusPos, backgroundPos;
    } cases[] = {
        {"grows: nothing at 0", true, {320, 200}, {320, 200}, 0, 8, 0, {10, 20}, {0, 0}},
        {"grows: a quarter", true, {320, 200}, {320, 200}, 2, 8, 25, {10, 20}, {0, 0}},
        {"grows: all at n of n", true, {320, 200}, {320, 200}, 8, 8, 100, {10, 20}, {0, 0}},
        {"covers: whole at 0", false, {320, 200}, {320, 200}, 0, 8, 100, {10, 20}, {0, 0}},
        {"covers: slides right", false, {320, 200}, {320, 200}, 2, 8, 75, {35, 20}, {0, 0}},
        {"covers: gone at n of n", false, {320, 200}, {320, 200}, 8, 8, 0, {110, 20}, {0, 0}},
        {"total 0 shows nothing", true, {320, 200}, {320, 200}, 0, 0, 0, {10, 20}, {0, 0}},
        {"covering with total 0", false, {320, 200}, {320, 200}, 3, 0, 0, {10, 20}, {0, 0}},
        {"larger background: negative offset", true, {320, 200}, {400, 301}, 8, 8, 100, {-30, -31}, {-40, -51}},
        {"odd difference rounds down", true, {321, 200}, {100, 100}, 8, 8, 100, {120, 70}, {110, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SLoadingScreen record;
        record.statusGrows = c.grows;
        record.statusPosition = wxPoint(10, 20);
        record.screen = c.screen;
        TLoadingControl loading;
        // Place comes first because it supplies the sizes and base position from which
        // UpdateStatus works out the visible part and the shift.
        loading.Place(record, c.background, wxSize(100, 30));
        loading.UpdateStatus(c.done, c.total);
        EXPECT_EQ(loading.GetVisiblePart().width, c.visibleWidth);
        // Progress cuts the picture in width only; the height stays 30 even when nothing is
        // visible.
        EXPECT_EQ(loading.GetVisiblePart().height, 30);
        EXPECT_EQ(loading.GetStatusPos(), c.statusPos);
        EXPECT_EQ(loading.GetBackgroundPos(), c.backgroundPos);
    }
}

class GameLoading : public ControlTest {};

TEST_F(GameLoading, TheLoadingObjectFillsTheGameControlsRecord) {
    Project p = HeroProject();
    // LoadingStatusCover is the opposite of the record's statusGrows: "T" here must arrive as
    // false. Table 21 holds the Loading object, and the position element inside the status sprite
    // ends up in statusPosition.
    p.tables += "<Loadings tableId=\"21\"><Loading id=\"0\" name=\"Load\" LoadingStatusCover=\"T\" "
                "LoadingMusic=\"music/load.ogg\">"
                "<LoadingSprite name=\"bg\" path=\"pics/bg.svg\"/>"
                "<LoadingStatusSprite name=\"bar\" path=\"pics/bar.svg\"><position x=\"5\" y=\"150\"/>"
                "</LoadingStatusSprite></Loading></Loadings>\n";
    ASSERT_TRUE(Load(p));
    const SLoadingScreen& record = control->GetLoadingScreen();
    EXPECT_EQ(record.background.GetPath().GetFullPath().mb_str(), std::string("pics/bg.svg"));
    EXPECT_EQ(record.status.GetPath().GetFullPath().mb_str(), std::string("pics/bar.svg"));
    EXPECT_EQ(record.statusPosition, wxPoint(5, 150));
    EXPECT_FALSE(record.statusGrows);
    EXPECT_EQ(record.music.GetFullPath().mb_str(), std::string("music/load.ogg"));
    EXPECT_EQ(control->GetGameSize(), wxSize(320, 200));
}

TEST_F(GameLoading, ProjectsGetAnEmptyPasswordAndTheGamesFolderBecomesTheWorkingDirectory) {
    brntest::writeBytes(dir / "game.xml", HeroProject().Text());
    control = new TGameControl();
    // Moving to the root first means that the folder found at the end can only have been set by
    // PreLoad.
    ASSERT_EQ(chdir("/"), 0);
    wxString file = wxString(dir / "game.xml");
    // PreLoad takes the password by reference and clears it for a project file. It has to start
    // non-empty, or the check below would prove nothing.
    wxString password = wxString("container secret");
    ASSERT_TRUE(control->PreLoad(file, password, true));
    EXPECT_TRUE(password.empty());
    EXPECT_FALSE(control->IsCompiledGame());
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
}

TEST_F(GameLoading, AFileThatIsNoGameFailsPreLoad) {
    // Three bytes are one short of a full magic. They read as "BRN_", which is classed as neither
    // compiled nor project.
    brntest::writeBytes(dir / "short", "BRN");
    control = new TGameControl();
    wxString file = wxString(dir / "short");
    wxString password;
    EXPECT_FALSE(control->PreLoad(file, password, true));
    wxString missing = wxString(dir / "missing.brn");
    EXPECT_FALSE(control->PreLoad(missing, password, true));
    wxString none;
    EXPECT_FALSE(control->PreLoad(none, password, true));
}

// Each round loads a valid project, changes one container property, saves it as a new file and
// lets PreLoad read that. The check is thus tested on names that come out of a game file, and both
// relative paths leading upwards and absolute paths must be refused.
TEST_F(GameLoading, ContainerNamesMustBePlainNamesBesideTheGame) {
    brntest::writeBytes(dir / "plain.xml", HeroProject().Text());
    struct Case {
        int field;
        const char* name;
    } cases[] = {
        {TTGame::GameContainers, "../x"},
        {TTGame::GameSceneComposedFile, "../x.brn"},
        {TTGame::GameMovieComposedFile, "/tmp/m.brn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBrennacGame db;
        ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(dir / "plain.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                                   nullptr, nullptr, nullptr));
        TBrennacObject* game = db.GetGamePointer();
        if (c.field == TTGame::GameContainers) {
            // This property is a list of names, whereas the other two fields each hold a single
            // file name and need a different value type.
            game->SetValue(c.field, std::vector<TCharHolder>{TCharHolder(c.name)}, eSendNever);
        } else {
            game->SetValue(c.field, wxFileName(wxString(c.name)), eSendNever);
            // This writes the property numbered directly before the file name, so the test depends
            // on the order of the ids in the game schema. Inserting an id between the two would
            // make it set something else.
            game->SetValue(c.field - 1, 2, eSendNever);
        }
        ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "listed.xml")), nullptr));
        delete control;
        control = new TGameControl();
        wxString file = wxString(dir / "listed.xml");
        wxString password;
        // Capturing starts after the project was loaded and saved, so the message found below
        // comes from PreLoad or from creating the control's local arguments.
        CapturedLog log;
        EXPECT_FALSE(control->PreLoad(file, password, true));
        EXPECT_TRUE(log.Contains(std::string("The game lists a container outside its folder: ") + c.name))
            << log.Text();
    }
}

// The language asked for by name wins; with no name asked, the game's standard language counts;
// otherwise the first one, id 0, is taken. "Klingon" matches no object and so gives 0, while an
// empty name with standard 1 gives 1.
TEST_F(GameLoading, ALanguageNoObjectHasFallsBackToTheFirst) {
    struct Case {
        const char* asked;
        const char* standard;
        int chosen;
    } cases[] = {{"German", "", 1}, {"Klingon", "", 0}, {"", "1", 1}, {"", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Project p = HeroProject();
        // The link is left out entirely when the row has no standard language, which differs from
        // a link to id 0. The 18 must match the tableId of the Languages table below.
        if (*c.standard)
            p.game += link("GameStandardLanguage", std::atoi(c.standard), 18);
        p.tables += "<Languages tableId=\"18\"><Language id=\"0\" name=\"French\"/>"
                    "<Language id=\"1\" name=\"German\"/></Languages>\n";
        brntest::writeBytes(dir / "game.xml", p.Text());
        delete control;
        control = new TGameControl();
        wxString name = wxString(dir / "game.xml");
        wxString password;
        ASSERT_TRUE(control->PreLoad(name, password, false));
        // The language is static state that outlives the control. Without this reset, the 1 chosen
        // in one round could make a later round pass by accident.
        TTText::SetLanguage(TBrnObjRef());
        ASSERT_TRUE(control->LoadAndInitGame(name, password, wxString(c.asked), false, [] { return true; }));
        EXPECT_EQ(TTText::GetLanguageId(), c.chosen);
    }
}

TEST_F(GameLoading, WithoutAWindowTheLoaderAsksForOneAndStopsWhenItFails) {
    brntest::writeBytes(dir / "game.xml", HeroProject().Text());
    control = new TGameControl();
    wxString name = wxString(dir / "game.xml");
    wxString password;
    ASSERT_TRUE(control->PreLoad(name, password, true));
    int asked = 0;
    // The callback stands in for making the window. Its false must end the loading with false, and
    // the counter shows that it is asked once and not tried again.
    EXPECT_FALSE(control->LoadAndInitGame(name, password, wxString(), true, [&] {
        ++asked;
        return false;
    }));
    EXPECT_EQ(asked, 1);
}

// An active Epic Online Services integration runs the game's "EOS" scripts
// before the window is made.
TEST_F(GameLoading, AnActiveEpicIntegrationRunsTheEOSScriptsFirst) {
    Project p = HeroProject();
    p.game += links("GameScriptLinks", {0, 1}, 30);
    p.tables += "<Scripts tableId=\"30\"><Script id=\"0\" name=\"EOS\" ScriptScript=\"eosRan = 1\"/>"
                "<Script id=\"1\" name=\"Other\" ScriptScript=\"otherRan = 1\"/></Scripts>\n";
    brntest::writeBytes(dir / "game.xml", p.Text());
    control = new TGameControl();
    FakeLibrary<FakeEos> eos("eos_full", "libEOSSDK-Linux-Shipping.so");
    // The pointer is overwritten on the next line, so the old object has to be deleted here. The
    // new one loads the fake library from the folder of the local variable eos, which lives until
    // the test ends.
    delete control->GetClientSDK()->eos;
    control->GetClientSDK()->eos = new TEosSDK(eos.Dir());
    wxString name = wxString(dir / "game.xml");
    wxString password;
    ASSERT_TRUE(control->PreLoad(name, password, true));
    CapturedLog log;
    // The scripting commands are set up before loading because scripts run during it and the
    // callback reads their globals through L. CloseCommands at the end is the counterpart.
    InitCommands(control->GetGame(), wxString(dir.path()), wxString(dir.path()), wxString(dir.path()));
    bool eosFirst = false;
    ASSERT_TRUE(control->LoadAndInitGame(name, password, wxString(), true, [&] {
        lua_getglobal(L, "eosRan");
        lua_getglobal(L, "otherRan");
        // eosRan was pushed first and so lies at -2, below otherRan at -1. An unset global is nil
        // and converts to 0, so a script that did not run makes this false. As this is evaluated
        // when the window is requested, it proves the order as well.
        eosFirst = lua_tointeger(L, -2) == 1 && lua_isnil(L, -1);
        lua_settop(L, 0);
        return true;
    }));
    EXPECT_TRUE(eosFirst);
    CloseCommands();
}

// The single cursor is the witness that the running game is untouched: its count must still be 1
// after every refusal, and the exit status must stay 0. Even a path into a subfolder is refused,
// as the file must lie directly in the game's folder.
TEST_F(GameLoading, ReplacingTheGameChecksTheFileBeforeEmptyingAnything) {
    Project p = HeroProject();
    p.tables += "<Cursors tableId=\"15\"><Cursor id=\"0\" name=\"Arrow\"/></Cursors>\n";
    ASSERT_TRUE(Load(p));
    ASSERT_EQ(control->GetCursorControl()->GetCursorCount(), 1u);
    // This file exists and is readable, but its first four bytes, "hell", match no kind of game.
    brntest::writeBytes(dir / "notes.txt", "hello");
    struct Case {
        const char* file;
        const char* logged;
    } cases[] = {
        {"../game.xml", "is not a file of the game's folder"},
        {"sub/game.xml", "is not a file of the game's folder"},
        {"missing.xml", "game file does not exists"},
        {"notes.txt", "is no game file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CapturedLog log;
        EXPECT_FALSE(control->ReplaceGame(wxFileName(wxString(c.file)), true));
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_EQ(control->GetCursorControl()->GetCursorCount(), 1u);
        EXPECT_EQ(g_playerExitStatus, 0);
    }
}

TEST_F(GameLoading, AReplacementThatFailsLaterEndsThePlayer) {
    ASSERT_TRUE(Load(HeroProject()));
    // The text starts with a valid project magic, so it gets past the early check, and breaks off
    // inside an element, so the failure comes only when the project is parsed. By then there is no
    // way back to the old game, and the player has to quit.
    brntest::writeBytes(dir / "broken.xml", "<?xml version=\"1.0\"?><BrennacAdventure><Game");
    CapturedLog log;
    EXPECT_FALSE(control->ReplaceGame(wxFileName(wxString("broken.xml")), true));
    EXPECT_TRUE(log.Contains("Replacing the game by " + (dir / "broken.xml") + " failed.")) << log.Text();
    EXPECT_EQ(g_playerExitStatus, 255);
    EXPECT_TRUE(control->GetQuitGame());
    // The exit status is global, so it is put back for later tests that expect 0.
    g_playerExitStatus = 0;
}

TEST_F(GameLoading, ReplacingTheGameStartsTheNewOne) {
    ASSERT_TRUE(Load(HeroProject()));
    Project second;
    second.game = link("GameFirstCharacter", 0, 0) + link("GameFirstScene", 0, 4) + link("GameStartAction", 0, 7);
    second.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Second\"/></Characters>\n"
                    "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Shore\"/></Scenes>\n"
                    "<Actions tableId=\"7\"><Action id=\"0\" name=\"Intro\"/></Actions>\n";
    brntest::writeBytes(dir / "second.xml", second.Text());
    // Loading the first game may have recorded calls too. Clearing them ensures that the entries
    // checked below belong to the replacement.
    recorder.calls.clear();
    ASSERT_TRUE(control->ReplaceGame(wxFileName(wxString("second.xml")), true));
    EXPECT_TRUE(recorder.has("begin Shore"));
    EXPECT_TRUE(recorder.has("run Intro"));
    EXPECT_EQ(name(control->GetCurrentCharacter()->object), "Second");
}

TEST_F(GameLoading, EveryContainerErrorQueuesOneEngineEvent) {
    control = new TGameControl();
    // The queue is global and is emptied here so that the exact sizes below count this test's
    // errors only.
    EngineEvents.clear();
    TComposedFile container;
    EXPECT_FALSE(container.Init(wxFileName(wxString(dir / "gone.brn")), wxString(), -1));
    ASSERT_EQ(EngineEvents.size(), 1u);
    EXPECT_EQ(EngineEvents[0].name, "ComposedFileMissing");
    EXPECT_EQ(EngineEvents[0].argument, (dir / "gone.brn") + ";not found");
    // Calling the error hook directly with an empty message still queues an event. Its argument is
    // the container's path, a semicolon and the message, so the separator stays at the end. The
    // path is kept by the container even though Init failed.
    TComposedFile::onError(&container, "");
    ASSERT_EQ(EngineEvents.size(), 2u);
    EXPECT_EQ(EngineEvents[1].argument, (dir / "gone.brn") + ";");
    // The frame takes them out.
    control->UpdateAt(0);
    EXPECT_TRUE(EngineEvents.empty());
}

}  // namespace
