// Extracting a compiled game's files into a folder: plain copies, atlas
// texts, container references in texts, and names that would leave the
// folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/composedfileManager.h"
#include "files/gamepacker.h"
#include "files_test_util.h"
#include "testutil/capturedlog.h"

using namespace filestest;

namespace {

// Packs four small files into a password-protected container, opens it as the main one, and lets
// the tests pull names out through `Extract` or `FindSharps`. What lands below the target folder
// is read back from disk. A fatal failure in `SetUp` keeps the test body from running, so no test
// works on a container that did not open. `reset` is declared before `dir`, so the registry is
// emptied before the folder exists and again after `dir` is destroyed.
class Extraction : public ::testing::Test {
protected:
    void SetUp() override {
        // The byte 1 in `m.skel` divides model from atlas: extraction yields `model` as the
        // skeleton and the rest as `m.atlas`.
        std::map<wxString, std::string> files = {
            {L"game.pkb", "game"},
            {L"pics/a.png", "picture-a"},
            {L"models/m.skel", std::string("model\x01") + "page pics/a.png#b#-01#00001#\n"},
            {L"sounds/s.ogg", "sound"},
        };
        TGamePackOptions options;
        options.password = L"g";
        ASSERT_TRUE(TGamePacker::PackFiles(files, wxFileName(dir.wfile("game.brn")), options));
        ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L"g"));
    }
    std::string out(const std::string& name) { return readBytes(dir.file("out/" + name)); }
    RegistryReset reset;
    TempDir dir;
};

TEST_F(Extraction, FilesAreCopiedBelowTheFolderAndModelsGetTheirAtlas) {
    const wxString target = dir.wfile("out");
    // `Extract` rewrites the name it is given, here dropping the `#b#-01#00001#` part, so it needs
    // a variable.
    wxFileName picture(wxString(L"pics/a.png#b#-01#00001#"));
    TComposedFileManager::Extract(picture, target, false);
    EXPECT_EQ(std::string(picture.GetFullPath().mb_str()), "pics/a.png");
    EXPECT_EQ(out("pics/a.png"), "picture-a");
    wxFileName model(wxString(L"models/m.skel"));
    TComposedFileManager::Extract(model, target, true);
    EXPECT_EQ(out("models/m.skel"), "model");
    EXPECT_EQ(out("models/m.atlas"), "page a.png\n");
    // An existing target is left as it is.
    writeBytes(dir.file("out/sounds/s.ogg"), "mine");
    wxFileName sound(wxString(L"sounds/s.ogg"));
    TComposedFileManager::Extract(sound, target, false);
    EXPECT_EQ(out("sounds/s.ogg"), "mine");
}

TEST_F(Extraction, NamesLeavingTheFolderAreSkippedWithALogLine) {
    // Two levels down, so that names climbing one or two levels would land at `out/a.png` or
    // `a.png`, where the checks below look.
    const wxString target = dir.wfile("out/inner");
    for (const wchar_t* name :
         {L"../a.png", L"pics/../../a.png", L"/etc/passwd", L"C:\\game\\a.png", L"..\\..\\a.png", L"pics/..", L""}) {
        // A fresh log per name: a line from an earlier name cannot satisfy the check.
        CapturedLog log;
        wxFileName n{wxString(name)};
        TComposedFileManager::Extract(n, target, false);
        if (*name) {
            EXPECT_NE(log.Text().find("would leave the target folder"), std::string::npos) << wxString(name).mb_str();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/a.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.png")));
    // The folder may be missing or empty; `exists` comes first because `is_empty` throws on a
    // missing path.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/inner")) && !std::filesystem::is_empty(dir.file("out/inner")));
}

TEST_F(Extraction, ReferencesInTextsBecomePathsOrFileNames) {
    const wxString target = dir.wfile("out");
    struct Case {
        const char* text;
        bool replace;
        const char* result;
    } cases[] = {
        {"x = load(\"pics/a.png#b#-01#00001#\")", false, "x = load(\"pics/a.png\")"},
        {"x = load(\"pics/a.png#b#-01#00001#\")", true, "x = load(\"a.png\")"},
        {"pics/a.png#b#-01#00001# at the start", false, "pics/a.png#b#-01#00001# at the start"},
        {"two x/1.png#b#-01#00007# y/2.ogg#b#-01#00008#", false, "two x/1.png y/2.ogg"},
        {"no reference # here #", false, "no reference # here #"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // Besides rewriting the text in place, this extracts what it finds: no `Extract` call in
        // this test makes the `pics/a.png` checked at the end.
        TComposedFileManager::FindSharps(text, target, c.replace);
        EXPECT_EQ(text, c.result) << c.text;
    }
    EXPECT_EQ(out("pics/a.png"), "picture-a");
}

}  // namespace
