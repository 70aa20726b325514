// A game's typed scripts played by the program: block containers hold the
// compiled code that the checker's --emit writes, the player compiles it at
// game load, runs the static constructors under the trap and goes on playing.
// Each check reports itself through the failure lines of the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/gamebuilder.h"
#include "testutil/tinyproject.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbEncode.h"
#include "zorbel/zbStandIn.h"

namespace {

const std::string kProject = brntest::oneRoomProject("Script Game");

// The command of an action part whose typed code answers a condition.
constexpr int kIfZorbel = 171;

std::string Encoded(const std::string& payload) {
    return base64_encode(reinterpret_cast<const unsigned char*>(payload.data()), static_cast<unsigned>(payload.size()));
}

// What `brn_zorbel_check --emit` prints for a source: "#" and the stored code.
std::string Emit(const std::string& source) {
    VariablesStack stack;
    CompileResult r = CompileResult::LoadCode(source, stack);
    EXPECT_TRUE(stack.messages.empty()) << source;
    const std::string code = r.SaveZB();
    r.DeleteDefinitions();
    EXPECT_FALSE(code.empty()) << source;
    return "#" + code;
}

// The stored code of an action part: one block record, here the body of a
// method as the tree builder makes it.
std::string EmitBlock(const std::string& body) {
    VariablesStack stack;
    CompileResult r = CompileResult::LoadCode("class BlockHolder { static bool F() " + body + " }", stack);
    BlockNode* block =
        r.classes.size() == 1 && r.classes[0]->methods.size() == 1 ? r.classes[0]->methods[0]->body : nullptr;
    EXPECT_NE(block, nullptr) << body;
    std::string code = "\xFF";
    const int32_t version = kZbCodeVersion;
    code.append(reinterpret_cast<const char*>(&version), 4);
    std::string error;
    EXPECT_TRUE(block && ZbWriteNode(code, block, error)) << error;
    r.DeleteDefinitions();
    return "#" + Encoded(ZbPackBody(code));
}

// Stored code cut short inside its last record.
std::string Damaged(const std::string& code) {
    std::string body;
    int pos = 0;
    EXPECT_TRUE(ZbOpenPayload(base64_decode(code.substr(1)), body, pos));
    body.resize(body.size() - 3);
    return "#" + Encoded(ZbPackBody(body));
}

std::string ReadFile(const char* path) { return brntest::readBytes(path); }

using Outcome = brntest::PlayerOutcome;

class ZorbelGame : public ::testing::Test {
protected:
    ZorbelGame() {
        ZbRegisterStandInRuntime();
        std::filesystem::create_directories(dir / "game");
        brntest::writeBytes(dir / "game/game.xml", kProject);
        EXPECT_TRUE(brnLoadProject(db, wxFileName(wxString(dir / "game/game.xml")), wxString(), eSaveGameNo,
                                   eLoadingWhole, nullptr, nullptr, nullptr));
    }
    TBrnObjRef Container(const TBrnObjRef& parent, const std::string& code) {
        TBrnObjRef c = db.CreateObject(eBlockContainers, parent, parent.IsEmpty() ? -1 : 180, false);
        c.GetObjectPointer()->SetValue(903, code.c_str(), eSendNever);
        return c;
    }
    TBrnObjRef Part(int command) {
        TBrnObjRef part = db.CreateObject(eActionParts, TBrnObjRef(), -1, false);
        part.GetObjectPointer()->SetValue(179, command, eSendNever);
        return part;
    }
    // Writes the project, builds the game and plays `frames` frames of it.
    Outcome Play(int frames) {
        EXPECT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game/code.xml")), nullptr));
        TGameBuildOptions options;
        options.project = wxFileName(wxString(dir / "game/code.xml"));
        options.output = wxFileName(wxString(dir / "game/code.brn"));
        options.password = L"BROKT8QUENS3";
        EXPECT_TRUE(brnBuildGame(options));
        return brntest::runPlayer(dir.path(), "-fr " + std::to_string(frames) + " code.brn", dir / "game");
    }

    brntest::TempDir dir{"brn_zbgame"};
    TBrennacGame db;
};

// Positions of `parts` in `text`, each searched after the one before; npos
// for the first one missing and all after it.
std::vector<size_t> InOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::vector<size_t> at;
    size_t from = 0;
    for (const std::string& p : parts) {
        const size_t found = from == std::string::npos ? std::string::npos : text.find(p, from);
        at.push_back(found);
        from = found == std::string::npos ? found : found + p.size();
    }
    return at;
}

}  // namespace

// The checks of loops, calls, strings, arrays, numbers and a virtual call
// run from game data and, all right, fail a range check on purpose; the next
// class fails a null check two calls deep, the one after a range check, each
// reported with its stack; an action part's body joins the compiled code
// (the first class calls it); a damaged object is refused alone; the game's
// extension is released at shutdown with the rest.
TEST_F(ZorbelGame, StaticConstructorsRunTheGamesCompiledCode) {
    const std::string checks = ReadFile(BRN_ZB_CHECKS);
    ASSERT_FALSE(checks.empty());
    TBrnObjRef part = Part(kIfZorbel);
    const std::string ap = "__ap" + std::to_string(part.GetId().nr);
    Container(part, EmitBlock("{ return Checks.Fib(6) == 8; }"));
    Container(TBrnObjRef(), Emit(checks +
                                 "class GameChecks {\n"
                                 "  static {\n"
                                 "    int[] probe = [0];\n"
                                 "    if (Checks.Main() == 0 && __ActionPartsZB." +
                                 ap +
                                 "()) {\n"
                                 "      probe[3] = 1;\n"
                                 "    }\n"
                                 "  }\n"
                                 "}\n"));
    Container(TBrnObjRef(), Emit("class Holder { int v; }\n"
                                 "class Deep {\n"
                                 "  static Holder h;\n"
                                 "  static int Inner() { return h.v; }\n"
                                 "  static int Outer() { return Inner() + 1; }\n"
                                 "  static { Outer(); }\n"
                                 "}\n"
                                 "extension Holder { int Twice() { return v * 2; } }\n"));
    const TBrnObjRef damaged = Container(TBrnObjRef(), Damaged(Emit("class Lost { static { } }\n")));
    Container(TBrnObjRef(), Emit("class After { static { int[] a = [1]; a[2] = 0; } }\n"));

    const Outcome r = Play(30);
    EXPECT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_NE(r.log.find("compiled code of block container " + std::to_string(damaged.GetId().nr) +
                         " is damaged: the data ends inside a record"),
              std::string::npos)
        << r.log;
    const std::vector<size_t> at =
        InOrder(r.log, {"rangecheck fail", "GameChecks::", " line ", "nullcheck fail", "Deep::Inner+0x", " line ",
                        "Deep::Outer+0x", " line ", "Deep::+0x", "rangecheck fail", "After::+0x"});
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << "step " << i << "\n" << r.log;
    EXPECT_EQ(r.log.find("Lost"), std::string::npos) << r.log;
}

// One analysis message anywhere stops the whole game's code: the message is
// logged and no static constructor runs; the game still plays.
TEST_F(ZorbelGame, AnAnalysisErrorRunsNoStaticConstructor) {
    Container(TBrnObjRef(), Emit("class Fine { static { int[] a = [1]; a[2] = 0; } }\n"));
    Container(TBrnObjRef(), Emit("class Wrong { static int F() { return notDeclared; } }\n"));
    const Outcome r = Play(3);
    EXPECT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_NE(r.log.find("notDeclared"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("check fail"), std::string::npos) << r.log;
}
