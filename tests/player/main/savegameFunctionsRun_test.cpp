// Script functions in savegames, played by the real player: a savegame that a
// stranger packed with the project's own writer, whose functions would write
// a file, loads everything but its functions and handler names, whether it
// comes with "-s" or through a load action; a bookmark that the player
// itself saved brings its table's function back, callable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/base64.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "files/containerpasswords.h"
#include "files/gamepacker.h"
#include "files/xmlWriter.h"
#include "player/savegameAuth.h"
#include "testutil/fsutil.h"
#include "testutil/luachunk.h"
#include "testutil/playerrun.h"

namespace {

using brntest::xmlText;

// What every variant of the game's script does: at its third frame it
// notes the score and what the table's functions give.
const char* kNotes =
    "frame = 0\n"
    "function note(s) local f = io.open('seen.txt', 'a') f:write(s .. '\\n') f:close() end\n"
    "local function show(v) if type(v) == 'function' then return v() end return tostring(v) end\n"
    "function onLoop()\n"
    "  frame = frame + 1\n"
    "  if frame == 3 then note('score ' .. tostring(score) .. ' f ' .. show(holder.f) .. ' g ' .. show(holder.g)) end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'onLoop')\n";

// The code a stranger would like to run: it leaves a file behind.
const char* kEvil = "local f = io.open('pwned.txt', 'w') f:write('x') f:close() return 'ran'";

// The game: a scene, the script, and a start action whose one part loads
// (load true) or saves bookmark 4; no start action for -1.
std::string project(const std::string& script, int bookmarkPart) {
    std::string start, actions;
    if (bookmarkPart >= 0) {
        start = "<GameStartAction parentLink=\"F\" id=\"0\" tableId=\"7\"/>";
        actions = "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>"
                  "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/></ActionActionParts></Action></Actions>\n"
                  "<ActionParts tableId=\"8\"><ActionPart id=\"0\" name=\"Bookmark\" order=\"0\" "
                  "ActionPartCommand=\"145\" ActionPartInt=\"" +
                  std::to_string(bookmarkPart) + "\" ActionPartAltInt=\"4\"/></ActionParts>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Savegame Functions\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>" +
           start +
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks>"
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Blue\"><SceneSprite name=\"blue\" path=\"blue.svg\"/>"
           "</Scene></Scenes>\n" +
           actions + "<Scripts tableId=\"30\"><Script id=\"0\" name=\"Defs\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
           xmlText(std::string(kNotes) + script) + "\"/></Scripts>\n</BrennacAdventure>\n";
}

// The script of a game that holds no functions in its table.
const char* kPlainScript = "score = 0\nholder = {_savefunctions_ = true, f = 'none', g = 'none'}\n";

void writeGame(const brntest::TempDir& dir, const std::string& script, int bookmarkPart) {
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/blue.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                        "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    brntest::writeBytes(dir / "game/game.xml", project(script, bookmarkPart));
}

std::string base64(const std::string& bytes) {
    return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

TBrnObjRef variable(TBrennacGame& game, const TBrnObjRef& parent, const char* name, int kind,
                    const std::string& value) {
    TBrnObjRef v = parent.IsEmpty()
                       ? game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false)
                       : game.CreateObject(eScriptVariables, parent, TTScriptVariable::ScriptVariableItems, false);
    v.SetName(TCharHolder(name));
    v.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, parent.IsEmpty());
    v.SetValue(TTScriptVariable::ScriptVariableKeyType, 4);
    v.SetValue(TTScriptVariable::ScriptVariableValueType, kind);
    v.SetValue(TTScriptVariable::ScriptVariableValue, TCharHolder(value.c_str()));
    return v;
}

// A savegame state of the game as a stranger packs it: the score 7, the
// table's functions f (a dumped chunk) and g (a text chunk), a global
// function and handler names that call it.
std::string forgedState(const brntest::TempDir& dir, int score) {
    TBrennacGame game;
    if (!game.Load(wxFileName(wxString(dir / "game/game.xml")), wxString(), eSaveGameNo, eLoadingWhole, nullptr,
                   nullptr, nullptr))
        return std::string();
    variable(game, TBrnObjRef(), "score", 3, std::to_string(score));
    const TBrnObjRef holder = variable(game, TBrnObjRef(), "holder", 5, "");
    variable(game, holder, "f", 6, brntest::dumpedChunk(kEvil));
    variable(game, holder, "g", 6, base64(kEvil));
    variable(game, TBrnObjRef(), "evil", 6, base64(kEvil));
    game.GetGame().SetValue(TTGame::GameRegisteredEventHandlers, wxString(L"mainLoop:onLoop,evil;engineEvent:evil"),
                            eSendNever);
    TXMLStringWriter state;
    state.SetSaveGame(true);
    if (!game.SaveSaveGame(state))
        return std::string();
    const TMemoryBuffer& bytes = state.GetBuffer();
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLen());
}

bool writeSavegame(const std::string& file, const std::string& state) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    return TGamePacker::WriteSavegame(wxFileName(wxString(file)), {{L"btp_savedata.xml", state}},
                                      TContainerPasswords::GetSavegamePassword());
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SavegameFunctionsRun, AStrangersFunctionsAndHandlerNamesNeverRun) {
    // How the savegame reaches the player, and the code beside it.
    enum Code { kNone, kOtherKey, kOtherState };
    struct Case {
        const char* what;
        const char* file;  // in the savegame folder
        Code code;
        int bookmarkPart;  // the start action: -1 none, 0 loads bookmark 4
        const char* args;
    } cases[] = {
        // "-s" resumes from slot 0, whatever number it carries.
        {"-s without a code", "savegame00.dat", kNone, -1, "-s 5 "},
        {"-s with a code under another user's key", "savegame00.dat", kOtherKey, -1, "-s 5 "},
        {"a load action, the savegame changed after it was written here", "bookmark04.dat", kOtherState, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        brntest::TempDir dir{"brn_savefunctions"};
        writeGame(dir, kPlainScript, c.bookmarkPart);
        const std::string state = forgedState(dir, 7);
        ASSERT_FALSE(state.empty());
        const std::string file = dir / (std::string("sp/Savegames/") + c.file);
        if (c.code != kNone) {
            // Codes made by the project's own signing: under a key of another
            // settings folder, or under this one's key for another state.
            TSavegameAuth::SetFolder(wxString(c.code == kOtherKey ? dir / "elsewhere" : dir / "sp"));
            const std::string signedState = c.code == kOtherKey ? state : forgedState(dir, 8);
            ASSERT_TRUE(TSavegameAuth::Sign(wxFileName(wxString(file)), signedState.data(), signedState.size()));
            TSavegameAuth::SetFolder(wxString());
            if (c.code == kOtherKey) {
                std::filesystem::create_directories(dir / "sp/SavegameCodes");
                const std::string code = std::string(c.file) + ".code";
                std::filesystem::copy_file(dir / ("elsewhere/SavegameCodes/" + code), dir / ("sp/SavegameCodes/" + code));
            }
        }
        ASSERT_TRUE(writeSavegame(file, state));
        const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), std::string(c.args) + "-fr 6 game/game.xml");
        const std::string& log = r.log;
        ASSERT_EQ(r.status, 0) << log;
        EXPECT_FALSE(std::filesystem::exists(dir / "game/pwned.txt")) << log;
        EXPECT_FALSE(std::filesystem::exists(dir / "pwned.txt")) << log;
        // Everything else came back.
        EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"), "score 7.0 f none g none\n") << log;
        for (const char* warning :
             {"The savegame's global script variable evil is a function: it is not restored.",
              "The script function f in holder is not restored: this installation did not write the savegame.",
              "The script function g in holder is not restored: this installation did not write the savegame.",
              "The savegame's event handler 'evil' is not restored: it names no global function."})
            EXPECT_TRUE(has(log, warning)) << warning << "\n" << log;
        EXPECT_FALSE(has(log, "LoadingSavegameFailed")) << log;
    }
}

TEST(SavegameFunctionsRun, ABookmarkThePlayerSavedBringsItsTablesFunctionBack) {
    brntest::TempDir dir{"brn_savefunctions_own"};
    // The first run saves bookmark 4 from its start action, with a function
    // in its table.
    writeGame(dir,
              "score = 7\nholder = {_savefunctions_ = true, f = function() return 'made here ' .. tostring(score) "
              "end, g = 'none'}\n",
              1);
    brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 2 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_TRUE(std::filesystem::exists(dir / "sp/Savegames/bookmark04.dat")) << r.log;
    EXPECT_TRUE(std::filesystem::exists(dir / "sp/SavegameCodes/bookmark04.dat.code")) << r.log;
    // The key: made once, for the user alone.
    struct stat key{};
    ASSERT_EQ(stat((dir / "sp/savegame.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(key.st_size, 32);
    const std::string keyBytes = brntest::readBytes(dir / "sp/savegame.key");

    // The second run's game defines no function there; its start action
    // loads the bookmark, and the function is the one saved.
    std::filesystem::remove(dir / "game/seen.txt");
    writeGame(dir, kPlainScript, 0);
    r = brntest::runPlayer(dir.path(), "-fr 6 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"), "score 7.0 f made here 7.0 g none\n") << r.log;
    EXPECT_FALSE(has(r.log, "is not restored")) << r.log;
    EXPECT_EQ(brntest::readBytes(dir / "sp/savegame.key"), keyBytes) << "the key is kept";
}

}  // namespace
