// Building a compiled game from a hand-written XML project and its pictures,
// and finding every asset again through the container registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/schema/game.h"
#include "files/brennacLoad.h"
#include "files/files_test_util.h"
#include "files/gamebuilder.h"
#include "files/project_test_util.h"
#include "testutil/capturedlog.h"

namespace {

// Writes small XML projects and assets into a temporary folder, builds them with `brnBuildGame`,
// and checks the result either by loading the game back through the container registry or by
// reading the log of the build. The registry is static state shared by the whole program, so the
// tests call `CleanUp` before they start and again once they are done with it. Loading a compiled
// game has a fixed order: main container, preload pass, the containers the game lists, then the
// second pass into the same database.
const char* kTwoScenes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game GameDescription=\"Two rooms\"/>\n"
    "  <Scenes tableId=\"4\">\n"
    "    <Scene id=\"0\" name=\"Hall\">\n"
    "      <SceneSprite name=\"hall\" path=\"pics/hall.png\" pause=\"0\"><position x=\"0\" y=\"0\"/></SceneSprite>\n"
    "    </Scene>\n"
    "    <Scene id=\"1\" name=\"Garden\">\n"
    "      <SceneSprite name=\"garden\" path=\"pics/garden/day.png\" pause=\"0\"><position x=\"0\" "
    "y=\"0\"/></SceneSprite>\n"
    "    </Scene>\n"
    "  </Scenes>\n"
    "</BrennacAdventure>\n";

// Fetches a file through the registry as a string. The marker text for a failed lookup keeps a
// missing file apart from an empty one, which gives an empty string.
std::string memoryFile(const wchar_t* path) {
    TMemoryFile m;
    if (!TComposedFileManager::GetMemoryFile(m, wxFileName(wxString(path))))
        return "<missing>";
    return std::string(reinterpret_cast<const char*>(m.GetSize() ? m.GetBuffer() : nullptr),
                       static_cast<size_t>(m.GetSize()));
}

TEST(GameBuilder, CompiledGameHoldsTheDatabaseAndEveryAsset) {
    filestest::TempDir dir;
    TComposedFileManager::CleanUp();
    filestest::writeBytes(dir.file("project/game.xml"), kTwoScenes);
    // The fixed seeds give the same bytes on each run. The three assets differ in kind and size:
    // 3000 random bytes, 50000 bytes of compressible text, and 10 random bytes.
    const std::string hall = filestest::randomBytes(3000, 1), day = filestest::textBytes(50000, 2),
                      cursor = filestest::randomBytes(10, 3);
    filestest::writeBytes(dir.file("project/assets/pics/hall.png"), hall);
    filestest::writeBytes(dir.file("project/assets/pics/garden/day.png"), day);
    // The project does not name this file, so finding it later shows that the asset folder is
    // packed whole and not just the files in use.
    filestest::writeBytes(dir.file("project/assets/cursor.png"), cursor);

    TGameBuildOptions options;
    options.project = wxFileName(dir.wfile("project/game.xml"));
    options.assetFolder = dir.wfile("project/assets");
    options.output = wxFileName(dir.wfile("out/game.brn"));
    options.password = L"secret";
    options.dataContainers = 2;
    std::filesystem::create_directories(dir.file("out"));
    ASSERT_TRUE(brnBuildGame(options));

    // As a player opens it: the main container, the game data in it, then
    // the containers the game lists (from the game's own folder).
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(options.output, L"secret"));
    TBrennacGame db;
    // The preload pass reads the game data out of the main container alone. It has to come before
    // `Init`, because the list of containers is itself part of that data.
    ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(kCompiledGameData)), L"secret", eSaveGameNo, eLoadingPreload,
                               nullptr, nullptr, nullptr));
    std::vector<TCharHolder> containers;
    db.GetGamePointer()->GetStrings(TTGame::GameContainers, containers);
    // One entry more than `dataContainers`: 2 gives 3.
    ASSERT_EQ(containers.size(), 3u);
    std::vector<wxString> paths;
    // The game lists its containers by bare name, so the folder of the game is put in front to get
    // paths that can be opened.
    for (const TCharHolder& c : containers)
        paths.push_back(dir.wfile("out/") + wxString(c.c_str()));
    ASSERT_TRUE(TComposedFileManager::Init(options.output, L"secret", paths));
    // The second pass continues in the same `db` that the preload pass filled; the scenes are
    // counted only after it.
    ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(kCompiledGameData)), L"secret", eSaveGameNo, eLoadingContinue,
                               nullptr, nullptr, nullptr));
    EXPECT_EQ(db.GetListSize(eScenes), 2);
    EXPECT_EQ(db.GetGamePointer()->GetStr(TTGame::GameDescription), wxString(L"Two rooms"));

    // Comparing inside `EXPECT_TRUE` keeps thousands of raw bytes out of a failure message.
    EXPECT_TRUE(memoryFile(L"pics/hall.png") == hall);
    EXPECT_TRUE(memoryFile(L"pics/garden/day.png") == day);
    EXPECT_TRUE(memoryFile(L"cursor.png") == cursor);
    TComposedFileManager::CleanUp();

    // The binary project alone.
    options.binaryOnly = true;
    // This output is loaded straight from its path, with an empty password and in one whole pass.
    // The registry was emptied just above, so no container from the first build can supply the
    // data.
    options.output = wxFileName(dir.wfile("out/game.pkb"));
    ASSERT_TRUE(brnBuildGame(options));
    TBrennacGame fromBinary;
    ASSERT_TRUE(
        brnLoadProject(fromBinary, options.output, wxString(), eSaveGameNo, eLoadingWhole, nullptr, nullptr, nullptr));
    EXPECT_EQ(fromBinary.GetListSize(eScenes), 2);

    // A project that does not load builds nothing.
    filestest::writeBytes(dir.file("project/bad.xml"), "<BrennacAdventure/>");
    // `binaryOnly` is still set from the step above, so this is a binary build too. Besides
    // returning false, it must leave no output file behind.
    options.project = wxFileName(dir.wfile("project/bad.xml"));
    options.output = wxFileName(dir.wfile("out/bad.pkb"));
    EXPECT_FALSE(brnBuildGame(options));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/bad.pkb")));
}

// A file the project names but the assets lack is reported with what names
// it: the player would show nothing there and say less.
TEST(GameBuilder, EveryFileTheProjectNamesButTheAssetsLackIsReported) {
    filestest::TempDir dir;
    TComposedFileManager::CleanUp();
    // The project names five files from different places: two sprite paths, a scene attribute, a
    // font path and a speech path in a text. Only `pics/hall.png` is then written to the assets,
    // so four reports are due.
    filestest::writeBytes(
        dir.file("project/game.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
        "  <Game GameDescription=\"Gaps\"/>\n"
        "  <Scenes tableId=\"4\">\n"
        "    <Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"pics/hall.png\"/></Scene>\n"
        "    <Scene id=\"1\" name=\"Garden\" SceneBackgroundMusic=\"music/birds.ogg\">"
        "<SceneSprite name=\"g\" path=\"pics/garden.png\"/></Scene>\n"
        "  </Scenes>\n"
        "  <Fonts tableId=\"3\"><Font id=\"0\" name=\"Speech\" FontTrueTypeFont=\"T\" "
        "FontTrueTypeFontPath=\"fonts/Gone.ttf\"/></Fonts>\n"
        "  <Texts tableId=\"14\"><Text id=\"0\" name=\"Hello\"><TextTextLanguages>"
        "<text Text=\"Hi\" path=\"speech/hi.wav\" int=\"0\"/></TextTextLanguages></Text></Texts>\n"
        "</BrennacAdventure>\n");
    filestest::writeBytes(dir.file("project/assets/pics/hall.png"), filestest::randomBytes(100, 1));
    TGameBuildOptions options;
    options.project = wxFileName(dir.wfile("project/game.xml"));
    options.assetFolder = dir.wfile("project/assets");
    options.output = wxFileName(dir.wfile("game.brn"));
    options.password = L"secret";
    // The capture has to exist before the build starts, since the reports are written during it.
    CapturedLog log;
    // Missing assets are only reported; the build still succeeds.
    ASSERT_TRUE(brnBuildGame(options));
    const std::string text = log.Text();
    // Each report gives the path, the kind and name of the object that uses it, and the field it
    // came from.
    for (const char* line : {"'pics/garden.png' (Scene 'Garden', SceneSprite) is not in the asset folder",
                             "'music/birds.ogg' (Scene 'Garden', SceneBackgroundMusic) is not in the asset folder",
                             "'fonts/Gone.ttf' (Font 'Speech', FontTrueTypeFontPath) is not in the asset folder",
                             "'speech/hi.wav' (Text 'Hello', TextTextLanguages) is not in the asset folder"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The file that exists must not turn up anywhere in the log, so even a harmless line naming it
    // would fail this check.
    EXPECT_EQ(text.find("pics/hall.png"), std::string::npos) << text;
    TComposedFileManager::CleanUp();
}

// Names the reader passes over or refuses are reported with their lines,
// those it knows are not; a refused project still fails to build.
TEST(GameBuilder, UnknownNamesInAProjectAreReportedWithTheirLines) {
    filestest::TempDir dir;
    TComposedFileManager::CleanUp();
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n";
    struct Case {
        std::string body;
        bool builds;
        std::vector<std::string> lines;  // every warning of the check, in order
    };
    const Case cases[] = {
        {"<Game GameGameName=\"x\" T124=\"y\">\n</Game>\n", true, {}},
        {"<Game GameGameNmae=\"x\"/>\n", true, {"line 3: unknown attribute GameGameNmae of <Game> is passed over"}},
        {"<Game\n  GameFirstScene=\"0\"/>\n",
         true,
         {"line 3: GameFirstScene of Game is read from an element, not an attribute: it is passed over"}},
        {"<Game/>\n<Scenes tableId=\"4\">\n<!-- a comment\n over lines -->\n<Scene id=\"0\" name=\"A\" "
         "ObjectDirection=\"90\"/></Scenes>\n",
         true,
         {"line 7: ObjectDirection is no field of Scene: the attribute is passed over"}},
        {"<Game/>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"A\">\n<ObjectPosition x=\"1\" y=\"2\"/>"
         "</Scene></Scenes>\n",
         false,
         {"line 5: <ObjectPosition> is no field of Scene"}},
        {"<Game>\n\n<Nonsense/></Game>\n", false, {"line 5: unknown element <Nonsense>"}},
    };
    for (const Case& c : cases) {
        filestest::writeBytes(dir.file("game.xml"), head + c.body + "</BrennacAdventure>\n");
        TGameBuildOptions options;
        options.project = wxFileName(dir.wfile("game.xml"));
        options.output = wxFileName(dir.wfile("game.brn"));
        options.password = L"secret";
        // One capture per case, so warnings of earlier cases do not mix in.
        CapturedLog log;
        EXPECT_EQ(brnBuildGame(options), c.builds) << c.body;
        std::vector<std::string> found;
        const std::string text = log.Text();
        // Each warning names the project file and the line: "brn-build-game: FILE:LINE: ...".
        const std::string file = std::string(options.project.GetFullPath().mb_str()) + ":";
        // Collects only lines that carry this program prefix and this project path, so other log
        // output does not disturb the comparison. Searching on from `at + 1` moves past the match
        // just handled.
        for (size_t at = text.find("brn-build-game: " + file); at != std::string::npos;
             at = text.find("brn-build-game: " + file, at + 1)) {
            // 16 is the length of `brn-build-game: `, so `from` points at the first digit of the
            // line number. The rest up to the newline, such as `5: unknown element <Nonsense>`,
            // gets `line ` put in front to match the table.
            const size_t from = at + 16 + file.size();
            found.push_back("line " + text.substr(from, text.find('\n', at) - from));
        }
        EXPECT_EQ(found, c.lines) << c.body << "\n" << text;
    }
    TComposedFileManager::CleanUp();
}

}  // namespace
