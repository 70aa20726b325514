// Loading a game's typed scripts from the compiled code of its block containers.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/base64.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "data/typegroup.h"
#include "zbSource.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbEncode.h"

using namespace zbtest;

namespace {

// The log lines written while it lives.
struct LogCapture {
    // Members are built in the order they are declared, so the file must come before the target
    // that writes to it.
    FILE* file = std::tmpfile();
    wxLogStderr target{file};
    wxLogStderr* old;
    // Read before the constructor's body changes the level, so the destructor can put the former
    // value back.
    int level = wxLog::loglevel;
    LogCapture() : old(wxLog::SetActiveTarget(&target)) { wxLog::SetLogLevel(wxLOG_Info); }
    ~LogCapture() {
        // The former target goes back first. Closing the file while `target` is still the active
        // one would leave later log lines going to a closed file.
        wxLog::SetActiveTarget(old);
        wxLog::SetLogLevel(level);
        std::fclose(file);
    }
    // Returns what has been logged so far and can be called again. The flush and rewind let the
    // same stream be read from its start, and reading on to the end of the file leaves the
    // position where the next log line is appended, so a later call returns the old text plus the
    // new.
    std::string Text() {
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            out.append(buffer, n);
        return out;
    }
};

// "#" text of records written by hand.
std::string CodeText(const std::vector<INode*>& records) {
    // The body is one 0xFF byte, then the four bytes of the version as they lie in memory, then
    // the records in the order given. It is packed before it is turned into base64. The nodes are
    // only read here, so the caller still owns them and may keep them on the stack.
    std::string body = "\xFF";
    const int32_t v = kZbCodeVersion;
    body.append(reinterpret_cast<const char*>(&v), 4);
    std::string error;
    for (INode* n : records)
        EXPECT_TRUE(ZbWriteNode(body, n, error)) << error;
    const std::string payload = ZbPackBody(body);
    return "#" +
           base64_encode(reinterpret_cast<const unsigned char*>(payload.data()), static_cast<unsigned>(payload.size()));
}

// Goes through the real compiler instead of hand-built nodes. The text must be taken before
// `DeleteDefinitions`, and afterwards only the text is left for the loader to work from.
std::string SourceText(const char* source) {
    VariablesStack stack;
    CompileResult r = CompileResult::LoadCode(source, stack);
    std::string code = "#" + r.SaveZB();
    r.DeleteDefinitions();
    return code;
}

struct GameFixture : ::testing::Test {
    TBrennacGame game;
    TBList containers;
    GameFixture() {
        ZbRegisterStandInRuntime();
        InitObjectAccess(&game);
    }
    // The tests use two commands: the function made for a 171 part is expected to return bool, the
    // one for a 170 part nil.
    TBrnObjRef Part(int command) {
        TBrnObjRef part = game.CreateObject(eActionParts, TBrnObjRef(), -1, false);
        part.SetValue(179, command);
        return part;
    }
    // An empty parent makes a container that belongs to no action part, created with index -1
    // instead of 180. The list keeps the order of the calls, so `containers[3]` is the container
    // of the fourth call.
    void Container(const TBrnObjRef& parent, const std::string& code) {
        TBrnObjRef c = game.CreateObject(eBlockContainers, parent, parent.IsEmpty() ? -1 : 180, false);
        c.GetObjectPointer()->SetValue(903, code.c_str());
        containers.push_back(c.GetObjectPointer());
    }
};

}  // namespace

TEST_F(GameFixture, NothingToLoadTouchesNothing) {
    const int saved = INode::Version;
    // An arbitrary mark: if loading an empty list set the version, 77 would be gone. The version
    // is static, so the old value is put back for the tests that follow.
    INode::Version = 77;
    TBList none;
    LoadZorbelClasses(none, std::string());
    EXPECT_EQ(INode::Version, 77);
    INode::Version = saved;
}

// Action-part bodies become functions of the action-part class; damaged code
// is refused for its object alone; the others load.
TEST_F(GameFixture, ActionPartsClassesAndDamagedCode) {
    LogCapture log;
    BlockNode yes;
    yes.statements.push_back(new ReturnNode(new BoolNode(true)));
    BlockNode plain;
    TBrnObjRef ifPart = Part(171), execPart = Part(170);
    // Two containers under one part both ask for the same function name, which is made from the
    // part's id.
    Container(ifPart, CodeText({&yes}));
    Container(ifPart, CodeText({&yes}));
    Container(execPart, CodeText({&plain}));
    // `substr(1)` drops the leading "#", which is not part of the base64 text.
    std::string damaged = base64_decode(SourceText("class Broken { int F() { return 1; } }").substr(1));
    std::string body;
    int pos = 0;
    ASSERT_TRUE(ZbOpenPayload(damaged, body, pos));
    // The cut is made in the unpacked body, which is then packed again. The packing itself stays
    // intact, so the fault is met only while the records are read.
    body.resize(body.size() - 3);  // the last record cut short
    const std::string repacked = ZbPackBody(body);
    Container(TBrnObjRef(), "#" + base64_encode(reinterpret_cast<const unsigned char*>(repacked.data()),
                                                static_cast<unsigned>(repacked.size())));
    Container(TBrnObjRef(), SourceText("class Loaded { int G() { return 2; } }"));
    Container(TBrnObjRef(), "not code");
    LoadZorbelClasses(containers, std::string());

    const std::string text = log.Text();
    EXPECT_NE(text.find(zbFormat("compiled code of block container %d is damaged: the data ends inside a record",
                                 containers[3]->GetId().nr)),
              std::string::npos)
        << text;
    ClassDef* parts = nullptr;
    ASSERT_TRUE(bpBlocksClasses().get(pnActionParts, &parts));
    ASSERT_NE(parts, nullptr);
    EXPECT_FALSE(parts->isBuiltIn);
    // For a part with id 12 the name looked up is `__ap12`.
    const short ifName = TypeLookup(zbFormat("__ap%d", ifPart.GetId().nr));
    int ifCount = 0, execCount = 0;
    for (FunctionDef* f : parts->methods) {
        if (f->name == ifName) {
            ++ifCount;
            EXPECT_EQ(f->returnType.kind, bpBool);
            EXPECT_TRUE(f->isStatic);
        } else if (f->name == TypeLookup(zbFormat("__ap%d", execPart.GetId().nr))) {
            ++execCount;
            EXPECT_EQ(f->returnType.kind, bpNil);
        }
    }
    // A part runs one body: the second is refused with its line, and the
    // others still load and analyse.
    EXPECT_EQ(ifCount, 1);
    EXPECT_EQ(execCount, 1);
    EXPECT_NE(text.find(zbFormat("action part %d has more than one compiled body: block container %d is not loaded",
                                 ifPart.GetId().nr, containers[1]->GetId().nr)),
              std::string::npos)
        << text;
    // The second body is refused before it is added as a method, so no message about a duplicate
    // name may appear.
    EXPECT_EQ(text.find("already exists"), std::string::npos) << text;
    EXPECT_TRUE(parts->isAnalysed);
    ClassDef* loaded = nullptr;
    EXPECT_TRUE(bpBlocksClasses().get(TypeLookup("Loaded"), &loaded));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->isAnalysed);
    ClassDef* broken = nullptr;
    // `get` may find an entry that holds null, so the class counts as present only if the pointer
    // is set too.
    EXPECT_FALSE(bpBlocksClasses().get(TypeLookup("Broken"), &broken) && broken);
}

// An attached function needs a class as its first parameter; analysis
// messages are logged and stop generation.
TEST_F(GameFixture, AttachedFunctionsAndMessages) {
    LogCapture log;
    auto* loose = new FunctionDef();
    loose->name = TypeLookup("Loose");
    // The first parameter is an int, so there is no class for the function to join.
    loose->params.push_back(new bpParam(TypeLookup("n"), bpType(bpInt)));
    loose->body = new BlockNode();
    Container(TBrnObjRef(), CodeText({loose}));
    // The record is already encoded as text, so the definition can go before the load.
    delete loose;
    Container(TBrnObjRef(), SourceText("class Wrong { int F() { return undefinedName; } }"));
    LoadZorbelClasses(containers, std::string());
    const std::string text = log.Text();
    EXPECT_NE(text.find("attached function Loose has no class as its first parameter: dropped"), std::string::npos)
        << text;
    EXPECT_NE(text.find("undefinedName"), std::string::npos) << text;
}

namespace {

// An attached function of the class named, with one further int parameter.
FunctionDef* Attached(const char* name, const char* cls) {
    auto* f = new FunctionDef();
    f->name = TypeLookup(name);
    f->virtualMode = vmNone;
    // The type of this parameter names the class the function is to join. The caller deletes the
    // returned definition.
    f->params.push_back(new bpParam(TypeLookup("self"), bpType(TypeLookup(cls), false)));
    f->params.push_back(new bpParam(TypeLookup("times"), bpType(bpInt)));
    f->body = new BlockNode();
    return f;
}

// Looks only at the methods held by `c` itself and returns the first with that name, or null.
FunctionDef* Method(ClassDef* c, const char* name) {
    for (FunctionDef* f : c->methods)
        if (f->name == TypeLookup(name))
            return f;
    return nullptr;
}

}  // namespace

// An attached function joins its class with a raise function that hands its
// parameters on; one whose name the class has is dropped without one.
TEST_F(GameFixture, AttachedFunctionsGetRaiseFunctions) {
    QuietLog quiet;
    Container(TBrnObjRef(), SourceText("class Host { int F() { return 1; } }"));
    LoadZorbelClasses(containers, std::string());
    ClassDef* host = nullptr;
    ASSERT_TRUE(bpBlocksClasses().get(TypeLookup("Host"), &host));
    ASSERT_TRUE(host && host->isAnalysed);

    // Host stays registered from the first load. Clearing the list keeps its container out of the
    // second load, which brings only the attached functions.
    containers.clear();
    FunctionDef* greet = Attached("Greet", "Host");
    FunctionDef* clash = Attached("F", "Host");
    Container(TBrnObjRef(), CodeText({greet, clash}));
    delete greet;
    delete clash;
    LoadZorbelClasses(containers, std::string());

    FunctionDef* attached = Method(host, "Greet");
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->owner, host);
    FunctionDef* raise = Method(host, "RaiseGreet");
    ASSERT_NE(raise, nullptr);
    EXPECT_TRUE(raise->isStatic);
    // Of `self` and `times` only `times` is left: the raise function is static and takes no
    // object.
    ASSERT_EQ(raise->params.size(), 1u);
    EXPECT_EQ(raise->params[0]->name, TypeLookup("times"));
    ASSERT_NE(raise->body, nullptr);
    ASSERT_EQ(raise->body->statements.size(), 1u);
    EXPECT_EQ(raise->body->statements[0]->kind, nkFunctionCallNode);
    int fs = 0;
    for (FunctionDef* f : host->methods)
        fs += f->name == TypeLookup("F");
    // The one F left is the method that Host was compiled with.
    EXPECT_EQ(fs, 1) << "the clashing function is dropped";
    EXPECT_EQ(Method(host, "RaiseF"), nullptr);
}

// Extensions of the game's code belong to no class: they are kept for the
// clean-up at shutdown, whether or not analysis let the code be generated.
TEST_F(GameFixture, ExtensionsAreKeptForTheCleanUp) {
    QuietLog quiet;
    // The list is shared by the whole program and may hold entries from earlier tests, so only the
    // growth is compared.
    const size_t before = tocleanupext().size();
    Container(TBrnObjRef(), SourceText("class Extended { int F() { return 1; } }\n"
                                       "extension Extended { int Twice() { return 2; } }\n"));
    LoadZorbelClasses(containers, std::string());
    ASSERT_EQ(tocleanupext().size(), before + 1);
    EXPECT_EQ(tocleanupext().back()->target, "Extended");

    containers.clear();
    // `missing` is not defined, so analysis fails here, yet the extension must still be added.
    Container(TBrnObjRef(), SourceText("class Extended2 { int F() { return missing; } }\n"
                                       "extension Extended2 { int Twice() { return 2; } }\n"));
    LoadZorbelClasses(containers, std::string());
    EXPECT_EQ(tocleanupext().size(), before + 2);
}

// Game code names an action part's function through the action-part class.
TEST_F(GameFixture, ActionPartFunctionsAreNamedFromGameCode) {
    LogCapture log;
    TBrnObjRef part = Part(171);
    BlockNode yes;
    yes.statements.push_back(new ReturnNode(new BoolNode(true)));
    Container(part, CodeText({&yes}));
    // With part id 12 the body reads `return __ActionPartsZB.__ap12();`. An unresolved name would
    // be logged, so the empty log shows that the call was resolved.
    Container(TBrnObjRef(), SourceText(("class Caller { static bool F() { return __ActionPartsZB.__ap" +
                                        std::to_string(part.GetId().nr) + "(); } }")
                                           .c_str()));
    LoadZorbelClasses(containers, std::string());
    EXPECT_EQ(log.Text(), "");
}

// A built-in module: its classes join the internal classes analysed, its
// extensions are kept for the clean-up; a damaged one registers nothing.
TEST(ZbModules, LoadZBRegistersClassesAndKeepsExtensions) {
    ZbRegisterStandInRuntime();
    LogCapture log;
    const size_t before = tocleanupext().size();
    // `LoadZB` is given the decoded bytes, without the "#" and base64 that container code has.
    std::string payload = base64_decode(SourceText("class ModHelper { int F() { return 1; } }\n"
                                                   "extension ModHelper { int Twice() { return 2; } }\n")
                                            .substr(1));
    // Copied before the load, so the cut version below starts from the bytes as they were encoded.
    std::string damaged = payload;
    LoadZB(payload);
    ClassDef* helper = nullptr;
    ASSERT_TRUE(bpInternalClasses().get(TypeLookup("ModHelper"), &helper));
    ASSERT_NE(helper, nullptr);
    EXPECT_TRUE(helper->isAnalysed);
    ASSERT_EQ(tocleanupext().size(), before + 1);
    EXPECT_EQ(tocleanupext().back()->target, "ModHelper");
    EXPECT_EQ(log.Text(), "");

    std::string body;
    int pos = 0;
    ASSERT_TRUE(ZbOpenPayload(damaged, body, pos));
    body.resize(body.size() - 3);
    std::string cut = ZbPackBody(body);
    // `get` writes to `helper` further down, so the class is remembered here to be put back at the
    // end.
    ClassDef* kept = helper;
    // The entry is emptied first. Otherwise the class from the good load would still be found and
    // hide whether the damaged one registered anything.
    bpInternalClasses().put(TypeLookup("ModHelper"), nullptr);
    LoadZB(cut);
    EXPECT_NE(log.Text().find("built-in script module is damaged: the data ends inside a record"), std::string::npos)
        << log.Text();
    EXPECT_FALSE(bpInternalClasses().get(TypeLookup("ModHelper"), &helper) && helper);
    // The count is still that of the good load: the damaged module added no extension.
    EXPECT_EQ(tocleanupext().size(), before + 1);
    bpInternalClasses().put(TypeLookup("ModHelper"), kept);
}
