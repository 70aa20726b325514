// Script functions in savegames, played by the real player: a savegame that a
// stranger packed with the project's own writer, whose functions would write
// a file, loads everything but its functions and handler names, whether it
// comes with "-s" or through a load action; a bookmark that the player
// itself saved brings its table's function back, callable.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/base64.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/gamepacker.h"
#include "files/xmlWriter.h"
#include "player/savegame/savegameAuth.h"
#include "player/savegame/savegameManaged.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/luachunk.h"
#include "testutil/playerrun.h"
#include "testutil/scriptvariable.h"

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

// The game: a scene (a menu with two savegame slots for menu), the script,
// and a start action whose one part loads (load true) or saves bookmark 4;
// no start action for -1.
std::string project(const std::string& script, int bookmarkPart, bool menu = false) {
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
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Blue\"" +
           (menu ? " SceneIsMenu=\"T\"><SceneSavegameAreas><rect top=\"10\" left=\"10\" bottom=\"60\" right=\"90\"/>"
                   "<rect top=\"10\" left=\"100\" bottom=\"60\" right=\"180\"/></SceneSavegameAreas>"
                 : ">") +
           "<SceneSprite name=\"blue\" path=\"blue.svg\"/></Scene></Scenes>\n" + actions +
           "<Scripts tableId=\"30\"><Script id=\"0\" name=\"Defs\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
           xmlText(std::string(kNotes) + script) + "\"/></Scripts>\n</BrennacAdventure>\n";
}

// The script of a game that holds no functions in its table.
const char* kPlainScript = "score = 0\nholder = {_savefunctions_ = true, f = 'none', g = 'none'}\n";

void writeGame(const brntest::TempDir& dir, const std::string& script, int bookmarkPart, bool menu = false) {
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/blue.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                                               "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    brntest::writeBytes(dir / "game/game.xml", project(script, bookmarkPart, menu));
}

std::string base64(const std::string& bytes) {
    return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

TBrnObjRef variable(TBrennacGame& game, const TBrnObjRef& parent, const char* name, int kind,
                    const std::string& value) {
    return brntest::scriptVariable(game, parent, name, kind, value);
}

// A savegame state of the game as a stranger packs it with the project's own
// writer: the game data with the variables and handler text fill adds.
template <typename Fill>
std::string packedState(const brntest::TempDir& dir, Fill fill) {
    TBrennacGame game;
    if (!brnLoadProject(game, wxFileName(wxString(dir / "game/game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                        nullptr, nullptr, nullptr))
        return std::string();
    fill(game);
    return brntest::savegameState(game);
}

void setHandlers(TBrennacGame& game, const std::string& text) {
    game.GetGame().SetValue(TTGame::GameRegisteredEventHandlers, wxString(text), eSendNever);
}

// The score, the table's functions f (a dumped chunk) and g (a text chunk),
// a global function and handler names that call it.
std::string forgedState(const brntest::TempDir& dir, int score) {
    return packedState(dir, [&](TBrennacGame& game) {
        variable(game, TBrnObjRef(), "score", 3, std::to_string(score));
        const TBrnObjRef holder = variable(game, TBrnObjRef(), "holder", 5, "");
        variable(game, holder, "f", 6, brntest::dumpedChunk(kEvil));
        variable(game, holder, "g", 6, base64(kEvil));
        variable(game, TBrnObjRef(), "evil", 6, base64(kEvil));
        setHandlers(game, "mainLoop:onLoop,evil;engineEvent:evil");
    });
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
                std::filesystem::copy_file(dir / ("elsewhere/SavegameCodes/" + code),
                                           dir / ("sp/SavegameCodes/" + code));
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
    struct stat key {};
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

// ---- what a stranger's savegame may not reach

// Lua's and the engine's functions a stranger would like to see called with
// the engine's arguments, and names that only look like them.
const char* const kLibraryNames[] = {"require", "dofile", "load",       "loadfile",
                                     "error",   "print",  "os.execute", "_G.dofile"};

// The game: its own tables (one holding the string library), a guard that
// checks, from locals no savegame reaches, that the libraries and the
// engine's globals are as they were, and a handler for each section.
const char* kGuardScript =
    "score = 0\n"
    "holder = {_savefunctions_ = true, f = 'none', g = 'none', lib = string}\n"
    "inventory = {count = 0}\n"
    "local path, cpath, searchers = package.path, package.cpath, #package.searchers\n"
    "local format, printer, register, globals = string.format, print, registerEventHandler, _G\n"
    "function intact()\n"
    "  return package.path == path and package.cpath == cpath and #package.searchers == searchers and\n"
    "    package.searchers[6] == nil and string.format == format and string.x == nil and print == printer and\n"
    "    registerEventHandler == register and _G == globals and holder.lib == string and (S == nil or S == string)\n"
    "end\n"
    "function onEngine(name) note('engine ' .. name) end\n"
    "registerEventHandler('engineEvent', 'onEngine')\n"
    "function onKey() if not keyed then keyed = true note('key') end end\n"
    "registerEventHandler('keyEvent', 'onKey')\n"
    "function onMouse() end\n"
    "function onArea() end\n"
    "later = 0\n"
    "function onLater()\n"
    "  later = later + 1\n"
    "  if later == 4 then\n"
    "    note('intact ' .. tostring(intact()) .. ' inventory ' .. tostring(inventory.count) .. ' ' ..\n"
    "      tostring(inventory.items and inventory.items[2]) .. ' ' ..\n"
    "      tostring(inventory.deep and inventory.deep.er and inventory.deep.er.v))\n"
    "    createEvent(10, 0, 0, 97, 0) createEvent(11, 0, 0, 97, 0)\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'onLater')\n";

// The handler text of a stranger: every list section names every library
// name and the game's own handler; the four one-name sections take the
// library names from first on.
std::string strangersHandlers(size_t first) {
    std::string all, mouse;
    for (const char* n : kLibraryNames) {
        all += std::string(n) + ",";
        mouse += std::string(n) + "|3,";
    }
    const size_t count = std::size(kLibraryNames);
    auto single = [&](size_t i) { return std::string(kLibraryNames[(first + i) % count]); };
    return "mainLoop:onLoop,onLater," + all + ";mouseEvent:" + mouse + "onMouse|3;keyEvent:" + all +
           "onKey;engineEvent:" + all + "onEngine;actionArea:" + all + "onArea;animationStarted:" + single(0) +
           ";animationStopped:" + single(1) + ";textStarted:" + single(2) + ";textStopped:" + single(3);
}

// The state of a stranger's savegame: the package library's paths and
// searchers, the string library, print, a player command and the
// globals table replaced, a library table inside a game table written
// into; the game's own score and inventory beside them.
std::string strangersState(const brntest::TempDir& dir, const std::string& folder, const std::string& handlers) {
    return packedState(dir, [&](TBrennacGame& game) {
        const TBrnObjRef package = variable(game, TBrnObjRef(), "package", 5, "");
        variable(game, package, "path", 4, folder + "/?.lua");
        variable(game, package, "cpath", 4, folder + "/?.so");
        const TBrnObjRef searchers = variable(game, package, "searchers", 5, "");
        // After the searchers there are: require still looks along the path.
        variable(game, searchers, "6", 4, "searcher").SetValue(TTScriptVariable::ScriptVariableKeyType, 3);
        const TBrnObjRef string = variable(game, TBrnObjRef(), "string", 5, "");
        variable(game, string, "format", 4, "broken");
        variable(game, string, "x", 4, "added");
        variable(game, TBrnObjRef(), "print", 4, "hijacked");
        variable(game, TBrnObjRef(), "registerEventHandler", 3, "1");
        const TBrnObjRef globals = variable(game, TBrnObjRef(), "_G", 5, "");
        variable(game, globals, "print", 4, "hijacked");
        const TBrnObjRef holder = variable(game, TBrnObjRef(), "holder", 5, "");
        const TBrnObjRef lib = variable(game, holder, "lib", 5, "");
        variable(game, lib, "format", 4, "broken");
        variable(game, TBrnObjRef(), "score", 3, "7");
        const TBrnObjRef inventory = variable(game, TBrnObjRef(), "inventory", 5, "");
        variable(game, inventory, "count", 3, "2");
        const TBrnObjRef items = variable(game, inventory, "items", 5, "");
        variable(game, items, "1", 4, "key").SetValue(TTScriptVariable::ScriptVariableKeyType, 3);
        variable(game, items, "2", 4, "lamp").SetValue(TTScriptVariable::ScriptVariableKeyType, 3);
        const TBrnObjRef deep = variable(game, inventory, "deep", 5, "");
        variable(game, variable(game, deep, "er", 5, ""), "v", 4, "x");
        setHandlers(game, handlers);
    });
}

TEST(SavegameFunctionsRun, AStrangersSavegameReachesNoLibraryNoEngineTableAndNoLibraryHandler) {
    struct Case {
        const char* what;
        const char* file;
        int bookmarkPart;
        const char* args;
        size_t firstSingle;  // the library names of the one-name sections
    } cases[] = {
        {"-s", "savegame00.dat", -1, "-s 0 ", 0},
        {"a load action", "bookmark04.dat", 0, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        brntest::TempDir dir{"brn_savestranger"};
        writeGame(dir, kGuardScript, c.bookmarkPart);
        const std::string folder = dir / "sp/Savegames";
        std::filesystem::create_directories(folder);
        // The one file beside the savegame: what require would run.
        brntest::writeBytes(folder + "/LoadingSavegameSuccess.lua", kEvil);
        const std::string state = strangersState(dir, folder, strangersHandlers(c.firstSingle));
        ASSERT_FALSE(state.empty());
        ASSERT_TRUE(writeSavegame(folder + "/" + c.file, state));
        const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), std::string(c.args) + "-fr 8 game/game.xml");
        const std::string& log = r.log;
        ASSERT_EQ(r.status, 0) << log;
        EXPECT_FALSE(std::filesystem::exists(dir / "game/pwned.txt")) << log;
        EXPECT_FALSE(std::filesystem::exists(dir / "pwned.txt")) << log;
        // The game's own values came back, the libraries are untouched, the
        // game's own handlers run and the game plays on.
        EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"),
                  "engine LoadingSavegameSuccess\nscore 7.0 f none g none\nintact true inventory 2.0 lamp x\nkey\n")
            << log;
        for (const char* name : {"package", "string", "print", "registerEventHandler", "_G", "holder.lib"}) {
            const std::string warning = std::string("The savegame's script variable ") + name +
                                        " is not restored: it belongs to the engine or a Lua library.";
            EXPECT_EQ(CountIn(log, warning), 1u) << warning << "\n" << log;
        }
        // One warning for each name in each section.
        const size_t total = std::size(kLibraryNames);
        for (size_t i = 0; i < total; ++i) {
            const std::string name = kLibraryNames[i];
            const bool plain = name.find('.') == std::string::npos;
            const std::string warning =
                "The savegame's event handler '" + name + "' is not restored: " +
                (plain ? "it names a function of the engine or a Lua library." : "it names no global function.");
            const size_t singles = (i + total - c.firstSingle) % total < 4 ? 1 : 0;
            EXPECT_EQ(CountIn(log, warning), 5 + singles) << warning << "\n" << log;
        }
        EXPECT_FALSE(has(log, "LoadingSavegameFailed")) << log;
        EXPECT_FALSE(has(log, "module 'LoadingSavegameSuccess'")) << log;
    }
}

TEST(SavegameFunctionsRun, AGamesOwnTablesRoundTripBesideTheLibraryTablesTheyHold) {
    brntest::TempDir dir{"brn_saveowntables"};
    // The first run saves bookmark 4 with the game's tables filled; one of
    // them and a global hold the string library.
    writeGame(dir,
              std::string(kGuardScript) +
                  "score = 7\nS = string\ninventory = {count = 2, items = {'key', 'lamp'}, deep = {er = {v = 'x'}}}\n",
              1);
    brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 2 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_TRUE(std::filesystem::exists(dir / "sp/Savegames/bookmark04.dat")) << r.log;
    // The second run starts from the game's first values and loads it.
    std::filesystem::remove(dir / "game/seen.txt");
    writeGame(dir, std::string(kGuardScript) + "S = string\n", 0);
    r = brntest::runPlayer(dir.path(), "-fr 8 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"),
              "engine LoadingSavegameSuccess\nscore 7.0 f none g none\nintact true inventory 2.0 lamp x\nkey\n")
        << r.log;
    EXPECT_FALSE(has(r.log, "is not restored")) << r.log;
}

// ---- only regular files are opened

// Something at path that is no regular file, or a link to one; false when
// it could not be made. A socket stays bound while its descriptor lives.
struct Placed {
    int socket = -1;
    ~Placed() {
        if (socket >= 0)
            ::close(socket);
    }
};
enum Kind { kFifo, kDirectory, kDevice, kSocket, kLinkToFile };
const char* const kKindNames[] = {"a FIFO", "a directory", "a link to /dev/zero", "a socket",
                                  "a link to a regular file"};

bool place(Kind kind, const std::string& path, const std::string& regular, Placed& placed) {
    switch (kind) {
    case kFifo: return mkfifo(path.c_str(), 0600) == 0;
    case kDirectory: return std::filesystem::create_directory(path);
    case kDevice: return symlink("/dev/zero", path.c_str()) == 0;
    case kSocket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        placed.socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        return placed.socket >= 0 && bind(placed.socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    case kLinkToFile: return symlink(regular.c_str(), path.c_str()) == 0;
    }
    return false;
}

// A run that would wait for ever on such a file ends all the same.
const char* kBounded = "timeout -s KILL 120";

TEST(SavegameFunctionsRun, OnlyARegularFileIsOpenedAsASavegameOrBookmark) {
    struct Route {
        const char* what;
        const char* file;
        int bookmarkPart;
        const char* args;
    } routes[] = {
        {"-s", "savegame00.dat", -1, "-s 0 "},
        {"a load action", "bookmark04.dat", 0, ""},
    };
    for (const Route& route : routes)
        for (Kind kind : {kFifo, kDirectory, kDevice, kSocket, kLinkToFile}) {
            SCOPED_TRACE(std::string(route.what) + ", " + kKindNames[kind]);
            brntest::TempDir dir{"brn_savefiles"};
            writeGame(dir, kPlainScript, route.bookmarkPart);
            const std::string folder = dir / "sp/Savegames";
            std::filesystem::create_directories(folder);
            const std::string regular = dir / "elsewhere.dat";
            ASSERT_TRUE(writeSavegame(
                regular, packedState(dir, [](TBrennacGame& game) { variable(game, TBrnObjRef(), "score", 3, "7"); })));
            const std::string file = folder + "/" + route.file;
            Placed placed;
            ASSERT_TRUE(place(kind, file, regular, placed)) << std::strerror(errno);
            const brntest::PlayerOutcome r =
                brntest::runPlayer(dir.path(), std::string(route.args) + "-fr 6 game/game.xml", "", kBounded);
            ASSERT_EQ(r.status, 0) << r.log;
            const std::string refused = "The savegame " + file + " is no regular file: it is not opened.";
            if (kind == kLinkToFile) {
                EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"), "score 7.0 f none g none\n") << r.log;
                EXPECT_FALSE(has(r.log, "no regular file")) << r.log;
            } else {
                // The game plays on from its own start.
                EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"), "score 0 f none g none\n") << r.log;
                EXPECT_EQ(CountIn(r.log, refused), 1u) << r.log;
                EXPECT_EQ(CountIn(r.log, route.file), 2u) << "the refusal and the load's own line\n" << r.log;
            }
        }
}

TEST(SavegameFunctionsRun, ASlotOnAMenuOpensOnlyARegularFile) {
    brntest::TempDir dir{"brn_saveslots"};
    writeGame(dir, kPlainScript, -1, true);
    const std::string folder = dir / "sp/Savegames";
    std::filesystem::create_directories(folder);
    // The menu shows the last page of the listing, savegames 2 and 3 in its
    // two slots: the FIFO is in one of them.
    ASSERT_EQ(symlink("/dev/zero", (folder + "/savegame01.dat").c_str()), 0);
    ASSERT_TRUE(writeSavegame(folder + "/savegame02.dat", packedState(dir, [](TBrennacGame& game) {
                                  variable(game, TBrnObjRef(), "score", 3, "7");
                              })));
    ASSERT_EQ(mkfifo((folder + "/savegame03.dat").c_str(), 0600), 0);
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 6 game/game.xml", "", kBounded);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"), "score 0 f none g none\n") << r.log;
    EXPECT_EQ(CountIn(r.log, "The savegame " + folder + "/savegame03.dat is no regular file: it is not opened."), 1u)
        << r.log;
    EXPECT_EQ(CountIn(r.log, "savegame03.dat"), 1u) << r.log;
    // The regular one is a slot: it looked for its snapshot.
    EXPECT_TRUE(has(r.log, "'btp_savepic2.webp#g#-01#00001#' in container '" + folder + "/savegame02.dat'")) << r.log;
    // The one off the page is never opened.
    EXPECT_FALSE(has(r.log, "savegame01.dat")) << r.log;
}

TEST(SavegameFunctionsRun, OnlyARegularFileIsOpenedAsTheGameFile) {
    for (Kind kind : {kFifo, kDirectory, kDevice, kSocket, kLinkToFile}) {
        SCOPED_TRACE(kKindNames[kind]);
        brntest::TempDir dir{"brn_gamefiles"};
        writeGame(dir, kPlainScript, -1);
        const std::string file = dir / "game/named.xml";
        Placed placed;
        ASSERT_TRUE(place(kind, file, dir / "game/game.xml", placed)) << std::strerror(errno);
        const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 6 game/named.xml", "", kBounded);
        if (kind == kLinkToFile) {
            EXPECT_EQ(r.status, 0) << r.log;
            EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"), "score 0 f none g none\n") << r.log;
        } else {
            EXPECT_NE(r.status, 0) << r.log;
            EXPECT_TRUE(r.status != 124 && r.status != 137) << "it ends by itself\n" << r.log;
            EXPECT_EQ(CountIn(r.log, "The game file " + file + " is no regular file: it is not opened."), 1u) << r.log;
        }
    }
}

// ---- a kill at any instant of a save

// A game whose start action saves bookmark 4 with the score and a function
// in its table that tells the score.
std::string savingScript(int score) {
    return "score = " + std::to_string(score) +
           "\nholder = {_savefunctions_ = true, f = function() return 'made here ' .. tostring(score) end, "
           "g = 'none'}\n";
}

// The score a savegame file holds, as its variable's text; empty when the
// file does not read.
std::string savedScore(const std::string& file) {
    if (!TComposedFileManager::SetSavegameFile(wxFileName(wxString(file)), TContainerPasswords::GetSavegamePassword()))
        return "";
    wxFileName entry{wxString(file)};
    entry.SetFullName(L"btp_savedata.xml#g#-01#00000#");
    TBrennacGame state;
    if (!brnLoadSaveGame(state, entry, TContainerPasswords::GetSavegamePassword()))
        return "";
    TBList variables;
    state.GetList(eScriptVariables, variables, false);
    for (TBrennacObject* v : variables)
        if (std::string(v->GetName().mb_str()) == "score")
            return std::string(v->GetStrHolder(TTScriptVariable::ScriptVariableValue).mb_str());
    return "";
}

// Whether the savegame file's state carries a code of the settings folder,
// as the player's load decides.
bool signedHere(const std::string& settings, const std::string& file) {
    std::string state;
    TSavegameAuth::SetFolder(wxString(settings));
    const bool ok = ReadSavegameState(wxFileName(wxString(file)), state) &&
                    TSavegameAuth::IsAuthentic(wxFileName(wxString(file)), state.data(), state.size());
    TSavegameAuth::SetFolder(wxString());
    return ok;
}

TEST(SavegameFunctionsRun, AKillBetweenAnyTwoStepsOfASaveLeavesASavegameWithItsFunctions) {
    brntest::TempDir dir{"brn_savekill"};
    const std::string sp = dir / "sp", file = sp + "/Savegames/bookmark04.dat", trace = dir / "trace.txt";
    // The savegame as it was: score 7, saved and signed here.
    writeGame(dir, savingScript(7), 1);
    brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 2 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_EQ(savedScore(file), "7");
    ASSERT_TRUE(signedHere(sp, file));
    std::filesystem::copy(sp, dir / "before", std::filesystem::copy_options::recursive);
    auto reset = [&] {
        std::filesystem::remove_all(sp);
        std::filesystem::copy(dir / "before", sp, std::filesystem::copy_options::recursive);
        std::filesystem::remove(trace);
    };
    // The player, its calls that change the settings folder watched.
    auto watched = [&](int killAt) {
        return std::string("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 LD_PRELOAD='") + BRN_KILL_SHIM +
               "' BRN_KILL_WATCH='" + sp + "' BRN_KILL_TRACE='" + trace + "' BRN_KILL_AT=" + std::to_string(killAt);
    };
    // The save of score 8, step by step.
    writeGame(dir, savingScript(8), 1);
    reset();
    r = brntest::runPlayer(dir.path(), "-fr 2 game/game.xml", "", watched(0));
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_EQ(savedScore(file), "8");
    const std::string steps = brntest::readBytes(trace);
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = steps.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(steps.substr(from, end - from));
    int containerRename = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(" rename " + file) != std::string::npos)
            containerRename = static_cast<int>(i) + 1;
    ASSERT_GT(containerRename, 0) << steps;
    // Killed before each step in turn: the file holds the old state or the
    // new one, and a code for it.
    std::set<std::string> seenScores;
    for (int at = 1; at <= static_cast<int>(lines.size()); ++at) {
        SCOPED_TRACE("killed before " + lines[at - 1]);
        reset();
        r = brntest::runPlayer(dir.path(), "-fr 2 game/game.xml", "", watched(at));
        EXPECT_NE(r.status, 0) << "the player was killed\n" << r.log;
        const std::string score = savedScore(file);
        EXPECT_TRUE(score == "7" || score == "8") << score;
        EXPECT_EQ(score, at <= containerRename ? "7" : "8");
        EXPECT_TRUE(signedHere(sp, file));
        seenScores.insert(score);
        // Right around the container's rename, the player loads it with its
        // function.
        if (at == containerRename || at == containerRename + 1) {
            std::filesystem::remove(dir / "game/seen.txt");
            writeGame(dir, kPlainScript, 0);
            const brntest::PlayerOutcome load = brntest::runPlayer(dir.path(), "-fr 6 game/game.xml");
            EXPECT_EQ(load.status, 0) << load.log;
            EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"),
                      "score " + score + ".0 f made here " + score + ".0 g none\n")
                << load.log;
            EXPECT_FALSE(has(load.log, "is not restored")) << load.log;
            writeGame(dir, savingScript(8), 1);
        }
    }
    EXPECT_EQ(seenScores, (std::set<std::string>{"7", "8"}));
}
