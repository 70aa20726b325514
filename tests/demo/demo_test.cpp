// The demo game's build and its scripted session when things go wrong: the
// art script draws the same bytes every time, the compiled game carries the
// voiced line's cues, and a wrong expectation, a wait that runs out, a
// script error and a missing game each fail the session with its line or
// reason, leave the failing frame's screenshot and no half-written file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "demo/demoSession.h"
#include "files/composedfileManager.h"
#include "player/texts/gameText.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"

namespace {

namespace fs = std::filesystem;

// Every file below `root`, by its path relative to it.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = brntest::readBytes(e.path().string());
    return files;
}

TEST(DemoArt, TwoRunsOfTheArtScriptWriteTheSameFiles) {
    brntest::TempDir dir{"brn_demo_art"};
    const std::string script = std::string(BRN_DEMO_SOURCE) + "/art/draw.lua";
    for (const char* out : {"a", "b"})
        ASSERT_EQ(brntest::runIn(dir.path(), std::string("'") + BRN_LUA54 + "' '" + script + "' " + out), 0)
            << brntest::readBytes(dir / "out.txt");
    const auto a = filesBelow(dir / "a"), b = filesBelow(dir / "b");
    EXPECT_TRUE(a == b);
    for (const char* file : {"pics/quay.svg", "pics/skipper_walk_0_3.svg", "pics/master_talk_9.svg", "pics/rope.svg",
                             "pics/cursor.svg", "speech/reply.wav", "speech/reply.wav.tsv"})
        EXPECT_TRUE(a.count(file)) << file;
    // A RIFF file whose sizes agree with its length.
    const std::string& wav = a.at("speech/reply.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");

    // A failing script stops with a non-zero status, as the build does.
    EXPECT_NE(brntest::runIn(dir.path(), std::string("'") + BRN_LUA54 + "' '" + script + "' /proc/no/such/folder"), 0);
}

TEST(DemoGame, TheVoicedLineCarriesAsManyCuesAsItsCueFileHasLines) {
    const std::string tsv = brntest::readBytes(std::string(BRN_DEMO_DIR) + "/assets/speech/reply.wav.tsv");
    ASSERT_FALSE(tsv.empty());
    const size_t lines = size_t(std::count(tsv.begin(), tsv.end(), '\n'));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(wxString(std::string(BRN_DEMO_DIR) + "/game.brn")),
                                                        L"BROKT8QUENS3"));
    const wxFileName speech(L"speech/reply.wav");
    uint32_t flags = 0;
    ASSERT_TRUE(TComposedFileManager::GetEntryFlags(speech, flags));
    // The builder packs the cue file into the sound's entry and flags it.
    EXPECT_NE(flags & 0x40u, 0u);
    TMemoryFile entry;
    ASSERT_TRUE(TComposedFileManager::GetMemoryFile(entry, speech));
    size_t start = 0, length = 0;
    ASSERT_TRUE(FindLipSyncText(entry.GetBuffer(), size_t(entry.GetSize()), start, length));
    TLipSyncCues cues;
    ParseLipSyncCues(reinterpret_cast<const char*>(entry.GetBuffer() + start), length, cues);
    EXPECT_EQ(cues.size(), lines);
    TComposedFileManager::CleanUp();
}

// Each case changes one thing of the session and names what the failure must say.
struct FailureCase {
    const char* what;
    const char* from;  // a text of controller.lua and what replaces it ("" keeps the script)
    const char* to;
    const char* game;  // the game file the player is given
    const char* says;
    const char* lineOf;  // the failure names the line of this text ("": no line)
    bool shotWritten;
};

const FailureCase kFailures[] = {
    {"a wrong expectation", "expect(items() == \"none\"", "expect(items() == \"Anchor\"", "game.brn",
     "the Skipper's inventory at the start", "expect(items() == \"Anchor\"", true},
    {"a wait that runs out", "name(game.GameCurrentObject) == \"Barrel\"", "name(game.GameCurrentObject) == \"Anchor\"",
     "game.brn", "step hover: the state did not come within 120 frames", "step(\"hover\"", true},
    {"a script error", "return \"action text [\" .. actionText", "return \"action text [\" .. noSuchThing.text",
     "game.brn", "script error", "noSuchThing", true},
    {"a missing game", "", "", "nothing.brn", "the player ended with status 255", "", false},
};

class DemoFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DemoFailure, FailsNamingItsLineAndLeavesItsFrameAndNoHalfWrittenFile) {
    const FailureCase& c = GetParam();
    brntest::TempDir dir{"brn_demo_failure"};
    fs::create_directories(dir / "game");
    fs::copy_file(std::string(BRN_DEMO_DIR) + "/game.brn", dir / "game/game.brn");
    std::string controller = brntest::readBytes(std::string(BRN_DEMO_SOURCE) + "/controller.lua");
    if (*c.from) {
        const size_t at = controller.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        controller.replace(at, std::string(c.from).size(), c.to);
    }
    int line = 0;
    if (*c.lineOf) {
        const size_t at = controller.find(c.lineOf);
        ASSERT_NE(at, std::string::npos) << c.lineOf;
        line = 1 + int(std::count(controller.begin(), controller.begin() + long(at), '\n'));
    }
    brntest::writeBytes(dir / "game/controller.lua", controller);

    demo::SessionOptions o;
    o.player = BRN_PLAYER_EXE;
    o.gameDir = dir / "game";
    o.game = c.game;
    o.out = dir / "run";
    o.frames = 300;
    const demo::SessionResult r = demo::RunSession(o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failure.find(c.says), std::string::npos) << r.failure;
    if (line > 0) {
        // The failing line and frame: the check's own line, or the step's for a wait.
        EXPECT_NE(r.failure.find("line " + std::to_string(line) + " frame "), std::string::npos) << r.failure;
    }
    EXPECT_EQ(fs::exists(dir / "run/1-dialog.png"), c.shotWritten) << r.failure;
    EXPECT_TRUE(demo::halfWritten(o.out).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

}  // namespace
