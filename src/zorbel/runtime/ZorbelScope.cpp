/*
 * Supplies small natives that script code calls (hash codes, byte formatting, time, events) and
 * moves compiled scripts between their stored text and the live class tables. Stored code is
 * base64 over a 4-byte length and a zlib stream, whose content is an optional version header
 * followed by node records. Saving runs from SaveZB through ZbWriteNode to ZbEncodeBody; loading
 * runs through ZbOpenPayload and ZbReadRecords into LoadZB for built-in modules or
 * LoadZorbelClasses for a game. Both loaders register classes by name before analysing them.
 * Opening a payload sets the global INode::Version, so its records must be read before another
 * payload is opened.
 */
#include "zorbel/runtime/ZorbelScope.h"

#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelLifecycle.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include <zlib.h>

#include "base/base64.h"
#include "base/clock.h"
#include "base/wxlog.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "data/schema/action_part.h"
#include "data/schema/script.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbEncode.h"
#include "zorbel/zbStatements.h"

// While this is null, CreateEvent0 and its two short forms log an error and return false.
ZbCreateEventHook gZbCreateEvent = nullptr;

float zb_Math::F_Pi() {
    // The bit pattern of the float nearest to pi, about 3.1415927, copied with memcpy because
    // reading an integer through a float pointer is undefined.
    const uint32_t bits = 0x40490FDB;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int32_t GetHashCodeS(const zb_string& s) { return s.Hash(); }

int32_t GetHashCodeI(int32_t v) { return v; }

// Hashes the bit pattern, not the rounded value: 1.0f gives 0x3F800000, which is 1065353216.
int32_t GetHashCodeF(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

int32_t GetHashCodeD(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Takes the low 32 bits and shifts them left by one. The shift is done unsigned because the
    // top bit may fall out: a low word of 0x80000001 gives 2.
    return static_cast<int32_t>(static_cast<uint32_t>(bits) << 1);
}

int64_t GetHashCodeL(int64_t v) { return v; }

namespace {

// Fills the result slot of the text natives below; a null slot is skipped. Init runs before Set so
// that Set does not depend on what the slot held.
void SetResult(zb_string* result, const char* text) {
    if (!result)
        return;
    zb_string::Init(result);
    result->Set(text);
}

// One integer conversion with flags, width and precision of at most two
// digits each; "%%" is text.
bool OneIntegerConversion(std::string_view f) {
    // Guards a format that comes from script before snprintf sees it. Exactly one int is passed,
    // so exactly one conversion that consumes an int may appear: "%03d" and "%5.2x%%" pass, "%d%d"
    // fails on the count. "%s", "%n", "%*d" and "%ld" fail because the character after the flags
    // and digits is not in the accepted set.
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        ++i;
        while (i < f.size() && std::strchr("-+ #0", f[i]))
            ++i;
        // At most two digits are taken, so in "%123d" the 3 is tested as the conversion letter and
        // the format is refused.
        for (int d = 0; d < 2 && i < f.size() && f[i] >= '0' && f[i] <= '9'; ++d)
            ++i;
        if (i < f.size() && f[i] == '.') {
            ++i;
            for (int d = 0; d < 2 && i < f.size() && f[i] >= '0' && f[i] <= '9'; ++d)
                ++i;
        }
        if (i >= f.size() || !std::strchr("diouxXc", f[i]))
            return false;
        ++conversions;
    }
    // The search for a zero byte is needed because strchr also matches the terminator of its list:
    // an embedded zero would otherwise pass above as a flag or a conversion.
    return conversions == 1 && f.find('\0') == std::string_view::npos;
}

}  // namespace

void ByteToString(zb_string* result, int8_t v) {
    // The longest text is "-128", five bytes with its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    SetResult(result, text);
}

void ByteToString2(zb_string* result, int8_t v, const zb_string& format) {
    // Checked and copied on the stack: a failure abandons this frame.
    const std::string_view f = format.View();
    char text[256];
    // The length is tested first so that an accepted format is at most 63 bytes and fits the copy
    // below with its terminator.
    if (f.size() >= 64 || !OneIntegerConversion(f)) {
        // The quoted format is cut at 200 bytes, so the message needs at most 230 bytes and its
        // ending is not lost.
        std::snprintf(text, sizeof text, "invalid format %.*s for type byte",
                      static_cast<int>(std::min<size_t>(f.size(), 200)), f.data() ? f.data() : "");
        jit_fail(text);
    }
    // snprintf needs a terminated string, which a string_view does not promise.
    char copy[64];
    std::memcpy(copy, f.data(), f.size());
    copy[f.size()] = 0;
    // Bounded: the width is at most two digits, and the buffer cuts the rest.
    std::snprintf(text, sizeof text, copy, static_cast<int>(v));
    SetResult(result, text);
}

// Gives lower-case hexadecimal digits without a prefix; the integer is widened to match the format
// whatever the pointer size.
void zb_ptr_ToString(zb_string* result, void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    SetResult(result, text);
}

// The whole 64-bit count of milliseconds: no wrap after 24.8 days.
float zb_gettime() {
    // Initialised by the first call and then shared by later ones. The division is done in double
    // and rounded to float last; from 16384 seconds on, neighbouring float values are about 2 ms
    // apart.
    static const TTimer timer;
    return static_cast<float>(static_cast<double>(timer.GetTime()) / 1000.0);
}

// The base tables carry the empty defaults of every slot.
void** ZbAudioSourceTable() { return ZbBaseTable(ZbBase::AudioSource); }

void** ZbEditorPluginTable() { return ZbBaseTable(ZbBase::EditorPlugin); }

namespace {

// Writes the table and the count into storage the caller already has and leaves the other members
// untouched. Null is passed through, so a failed allocation stays null.
void* WriteHeader(void* object, void** table, uint64_t count) {
    if (!object)
        return object;
    auto* s = static_cast<Struct*>(object);
    s->vtable = table;
    s->count = count;
    return object;
}

}  // namespace

void* ConstructAudioSource(void* object) { return WriteHeader(object, ZbAudioSourceTable(), 0); }

void DeconstructAudioSource(void*) {}

// The count starts at 1 here, where ConstructAudioSource starts it at 0.
void* ConstructEditorPlugin(void* object) { return WriteHeader(object, ZbEditorPluginTable(), 1); }

// The common end of the three event natives. A missing hook is logged and answered with false
// rather than raised as a script error, so the calling script goes on.
bool CreateEvent0(zbe_CreateEventType type, const wxPoint& point, int32_t first, int32_t second) {
    if (gZbCreateEvent)
        return gZbCreateEvent(type, point, first, second);
    BRN_LOG(wxLOG_Error, L"Event can't be pushed: %s", "no event queue");
    return false;
}

bool CreateEvent1(zbe_CreateEventType type, const wxPoint& point) { return CreateEvent0(type, point, 0, 0); }

bool CreateEvent2(zbe_CreateEventType type) { return CreateEvent0(type, wxPoint(), 0, 0); }

// ---------------------------------------------------------------------------
// Stored compiled code

namespace {

// A body bigger than any game's scripts: a larger length is damage.
constexpr int64_t kZbMaxBody = 64 * 1024 * 1024;
// zlib inflates at most about 1032 bytes per compressed byte.
constexpr int64_t kZbMaxInflateRatio = 1032;

void LogDamaged(int object, const std::string& what) {
    BRN_LOG(0, L"compiled code of block container %d is damaged: %s", object, what.c_str());
}

bool Contains(const std::vector<ClassDef*>& list, const ClassDef* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// The level is tested here because the messages go straight to wxLog::log. The text is passed as
// an argument, so a percent sign in a message is not read as a format.
void LogMessages(const VariablesStack& stack) {
    if (wxLog::loglevel < 0)
        return;
    for (const TError& e : stack.messages)
        wxLog::log(0, L"%s", e.message.c_str());
}

}  // namespace

// Unpacks a payload into its body and sets pos to the first record. On refusal it logs, returns
// false and leaves body, pos and INode::Version as they were.
bool ZbOpenPayload(const std::string& payload, std::string& body, int& pos) {
    auto refuse = [] {
        BRN_LOG(0, L"decompressing code failed");
        return false;
    };
    if (payload.size() < 4)
        return refuse();
    int32_t n;
    std::memcpy(&n, payload.data(), 4);
    const int64_t compressed = static_cast<int64_t>(payload.size()) - 4;
    // The length is checked before memory is reserved for it: 10 compressed bytes can claim at
    // most 10320. The minimum of 5 also guarantees that the version header read below lies inside
    // the body.
    if (n < 5 || n > kZbMaxBody || n > compressed * kZbMaxInflateRatio)
        return refuse();
    std::string out(static_cast<size_t>(n), '\0');
    uLongf length = static_cast<uLongf>(n);
    const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                  reinterpret_cast<const Bytef*>(payload.data() + 4), static_cast<uLong>(compressed));
    // A stream that ends early is refused too, since the rest of the buffer would be zero bytes
    // read as records.
    if (status != Z_OK || length != static_cast<uLongf>(n))
        return refuse();
    body = std::move(out);
    pos = 0;
    // A leading 0xFF marks the header that ZbNewBody writes: the marker and four version bytes, so
    // records start at 5. Without the marker the body counts as version 0 and records start at 0.
    if (static_cast<unsigned char>(body[0]) == 0xFF) {
        int32_t version;
        std::memcpy(&version, body.data() + 1, 4);
        INode::Version = version;
        pos = 5;
    } else {
        INode::Version = 0;
    }
    return true;
}

// All or nothing: nodes gather in a local list and reach out only when the whole body was read. On
// failure those already read are deleted and out is unchanged; on success the caller owns them.
bool ZbReadRecords(const std::string& body, int pos, std::vector<INode*>& out, std::string& error) {
    std::vector<INode*> read;
    const int end = static_cast<int>(body.size());
    while (pos < end) {
        INode* n = nullptr;
        if (!ZbReadNode(body, pos, end, n, error)) {
            for (INode* r : read)
                delete r;
            return false;
        }
        if (n)
            read.push_back(n);
    }
    out.insert(out.end(), read.begin(), read.end());
    return true;
}

// The inverse of ZbOpenPayload. The buffer is sized for zlib's worst case and trimmed afterwards.
// A body above kZbMaxBody or a failed compression gives an empty string, which cannot be mistaken
// for a payload because a real one has at least its 4 length bytes.
std::string ZbPackBody(const std::string& body) {
    const uLong bound = compressBound(static_cast<uLong>(body.size()));
    std::string payload(4 + bound, '\0');
    const int32_t n = static_cast<int32_t>(body.size());
    std::memcpy(payload.data(), &n, 4);
    uLongf length = bound;
    if (body.size() > static_cast<size_t>(kZbMaxBody) ||
        compress(reinterpret_cast<Bytef*>(payload.data() + 4), &length, reinterpret_cast<const Bytef*>(body.data()),
                 static_cast<uLong>(body.size())) != Z_OK)
        return {};
    payload.resize(4 + length);
    return payload;
}

std::string ZbNewBody() {
    std::string body;
    body.push_back(static_cast<char>(0xFF));
    const int32_t version = kZbCodeVersion;
    body.append(reinterpret_cast<const char*>(&version), 4);
    return body;
}

// With written false the records failed and error already holds the reason; a compression failure
// sets its own. Either way the result is empty. The '#' that ReadObject expects in front of stored
// code is not part of the result.
std::string ZbEncodeBody(const std::string& body, bool written, std::string& error) {
    const std::string payload = written ? ZbPackBody(body) : std::string();
    if (written && payload.empty())
        error = "compressing the code failed";
    if (payload.empty()) {
        BRN_LOG(0, L"the compiled code cannot be stored: %s", error.c_str());
        return {};
    }
    return base64_encode(reinterpret_cast<const unsigned char*>(payload.data()), static_cast<unsigned>(payload.size()));
}

std::string CompileResult::SaveZB() {
    std::string body = ZbNewBody();
    std::string error;
    bool ok = true;
    // The condition also assigns ok, so the first extension that cannot be written ends this loop,
    // keeps the class loop from starting and makes ZbEncodeBody report the error.
    for (ExtensionDef* x : extensions)
        if (x && !(ok = ZbWriteNode(body, x, error)))
            break;
    for (size_t i = 0; ok && i < classes.size(); ++i) {
        ClassDef* c = classes[i];
        if (!c)
            continue;
        const std::string name = TypeName(c->name);
        // Closure and coroutine classes come back from analysis of the loaded code.
        if (name.find("ScopeNode") != std::string::npos || name.find("zbStateMachine") != std::string::npos)
            continue;
        ok = ZbWriteNode(body, c, error);
    }
    return ZbEncodeBody(body, ok, error);
}

// Sorts the records of a module into classes and extensions, which the caller then owns. A false
// return leaves both lists unchanged.
bool ZbReadModule(std::string& payload, std::vector<ClassDef*>& classes, std::vector<ExtensionDef*>& extensions) {
    std::string body;
    int pos = 0;
    if (!ZbOpenPayload(payload, body, pos))
        return false;
    std::vector<INode*> nodes;
    std::string error;
    if (!ZbReadRecords(body, pos, nodes, error)) {
        BRN_LOG(0, L"built-in script module is damaged: %s", error.c_str());
        return false;
    }
    for (INode* n : nodes) {
        if (n->kind == nkClassDef) {
            classes.push_back(static_cast<ClassDef*>(n));
        } else if (n->kind == nkExtensionDef) {
            extensions.push_back(static_cast<ExtensionDef*>(n));
        } else {
            // Enums and stray records of a module are not used.
            delete n;
        }
    }
    return true;
}

void LoadZB(std::string& payload) {
    std::vector<ClassDef*> classes;
    std::vector<ExtensionDef*> extensions;
    if (!ZbReadModule(payload, classes, extensions))
        return;
    // The classes are registered before any of them is analysed, so they can refer to each other
    // by name in any order.
    for (ClassDef* c : classes)
        bpInternalClasses().put(c->name, c);
    VariablesStack stack;
    stack.builtinMode = true;
    for (ClassDef* c : classes)
        c->PhaseOne(&stack);
    for (ExtensionDef* x : extensions)
        x->PhaseOne(&stack);
    // Each phase runs over the whole list before the next one starts, because a class may depend
    // on what the earlier phase found in another. Declarations nested too deeply skip both class
    // phases.
    if (!classes.empty() && !stack.declarationsTooDeep) {
        for (ClassDef* c : classes)
            c->PhaseTwo(&stack);
        stack.phase = 1;
        for (ClassDef* c : classes)
            c->SemanticAnalysis(&stack);
    }
    // Set again because the block above may have been skipped; the extensions are analysed in
    // either case.
    stack.phase = 1;
    for (ExtensionDef* x : extensions)
        x->SemanticAnalysis(&stack);
    // Extensions belong to no class: they are released at shutdown.
    tocleanupext().insert(tocleanupext().end(), extensions.begin(), extensions.end());
    // Classes that analysis itself created, such as those of closures, are registered beside the
    // ones read from the module.
    for (auto& entry : stack.localClasses)
        if (entry.second)
            bpInternalClasses().put(entry.first, entry.second);
    // A module that does not analyse cleanly is a fault of the build.
    LogMessages(stack);
}

namespace {

// The command of an action part whose typed code answers a condition.
constexpr int kCmdIfZorbel = 171;

// What one call of LoadZorbelClasses gathers from all objects. It holds plain pointers and frees
// nothing; the class tables and clean-up lists take the nodes over. actionParts is made on first
// need and also stands in classes.
struct LoadRun {
    std::vector<FunctionDef*> functions;
    std::vector<ClassDef*> classes;
    std::vector<EnumDef*> enums;
    std::vector<ExtensionDef*> extensions;
    ClassDef* actionParts = nullptr;
};

// A class that a later load replaces under its name stays alive (its code
// and texts may still be referred to) and is released at shutdown.
void RegisterGameClass(ClassDef* c) {
    ClassDef* old = nullptr;
    // The test against c matters for the action part class: AddActionPart registers it, and
    // LoadZorbelClasses registers it again with the rest. Without the test a class in use would be
    // queued for release.
    if (bpBlocksClasses().get(c->name, &old) && old && old != c)
        tocleanup().push_back(old);
    bpBlocksClasses().put(c->name, c);
}

// Turns a loose block into a static method of the shared action part class. The method is named
// after the parent's id: part 12 gives __ap12, and an object without a parent gives __ap-1.
void AddActionPart(LoadRun& run, BlockNode* block, TBrennacObject* object) {
    if (!run.actionParts) {
        run.actionParts = new ClassDef();
        run.actionParts->isBuiltIn = false;
        run.actionParts->name = pnActionParts;
        RegisterGameClass(run.actionParts);
        run.classes.push_back(run.actionParts);
    }
    TBrennacObject* part = object->GetParent();
    const short name = TypeLookup(zbFormat("__ap%d", part ? part->GetId().nr : -1));
    // A part runs one body: a second one under the same name would stop
    // analysis, and with it every script of the game. The first one is kept.
    for (FunctionDef* known : run.actionParts->methods)
        if (known->name == name) {
            BRN_LOG(0, L"action part %d has more than one compiled body: block container %d is not loaded",
                    part ? part->GetId().nr : -1, object->GetId().nr);
            delete block;
            return;
        }
    auto* f = new FunctionDef(block->range);
    f->name = name;
    f->body = block;
    f->isStatic = true;
    f->virtualMode = vmNone;
    f->owner = run.actionParts;
    // Only a part with this command has its body declared as bool; the others keep the default
    // return type of FunctionDef.
    if (part && part->GetInt(TTActionPart::ActionPartCommand) == kCmdIfZorbel)
        f->returnType = bpType(bpBool);
    run.actionParts->methods.push_back(f);
}

// Reads one object's code into the run; damaged code adds nothing.
void ReadObject(LoadRun& run, TBrennacObject* object) {
    const char* text = object->GetStrHolder(TTBlockContainer::BlockContainerCode).mb_str();
    // Only text that starts with '#' is stored code; anything else is passed over without a
    // message.
    if (!text || text[0] != '#')
        return;
    std::string payload = base64_decode(std::string_view(text + 1));
    std::string body;
    int pos = 0;
    if (!ZbOpenPayload(payload, body, pos))
        return;
    std::vector<INode*> nodes;
    std::string error;
    if (!ZbReadRecords(body, pos, nodes, error)) {
        LogDamaged(object->GetId().nr, error);
        return;
    }
    // The run takes over the nodes it has a list for, a block goes to AddActionPart, and other
    // kinds are deleted here.
    for (INode* n : nodes) {
        switch (n->kind) {
        case nkFunctionDef: run.functions.push_back(static_cast<FunctionDef*>(n)); break;
        case nkClassDef: run.classes.push_back(static_cast<ClassDef*>(n)); break;
        case nkBlockNode: AddActionPart(run, static_cast<BlockNode*>(n), object); break;
        case nkExtensionDef: run.extensions.push_back(static_cast<ExtensionDef*>(n)); break;
        case nkEnumDef: run.enums.push_back(static_cast<EnumDef*>(n)); break;
        default: delete n;
        }
    }
}

// RaiseF(p1, ..., pk): C.GetBehaviours((C x) => x.F(p1, ..., pk)), the
// parameters captured weakly.
FunctionDef* MakeRaise(FunctionDef* f, ClassDef* c) {
    auto* r = new FunctionDef();
    r->name = TypeLookup(std::string("Raise") + TypeName(f->name));
    r->owner = c;
    r->isStatic = true;
    r->virtualMode = vmNone;
    const std::vector<bpType>& args = f->functionType.templateArgs;
    auto* lambda = new FunctionNode();
    lambda->params.push_back(new bpParam(TypeLookup("x"), bpType(c->name, false)));
    std::vector<INode*> callArgs;
    // The type list starts with the class parameter and ends with the return type, and both are
    // left out. For {C, int, string, R} the loop takes 1 and 2, so RaiseF has two parameters.
    // Adding to i instead of subtracting from the size avoids wrap-around on an empty list.
    for (size_t i = 1; i + 1 < args.size() && i < f->params.size(); ++i) {
        const short name = f->params[i]->name;
        r->params.push_back(new bpParam(name, args[i]));
        auto* capture = new bpCapture(name);
        capture->captureMode = 2;
        lambda->captures.push_back(capture);
        callArgs.push_back(new VarNode(name));
    }
    lambda->body = new FunctionCallNode(
        new IndexNode(new VarNode(TypeLookup("x")), new StringVarNode(f->name), true, TokenRange()),
        std::move(callArgs));
    auto* call = new FunctionCallNode(
        new IndexNode(new VarNode(c->name), new StringVarNode(TypeLookup("GetBehaviours")), true, TokenRange()),
        std::vector<INode*>{lambda});
    r->body = new BlockNode();
    r->body->statements.push_back(call);
    return r;
}

// Makes a free function a member of the class of its first parameter and adds the matching Raise
// function. The class must already be registered, since PhaseOne has to resolve that parameter's
// type. A function that is dropped is deleted here.
void AttachFunction(FunctionDef* f, VariablesStack& stack) {
    f->PhaseOne(&stack);
    const std::vector<bpType>& args = f->functionType.templateArgs;
    ClassDef* c = args.size() >= 2 && args[0].kind == bpObject ? args[0].classDef : nullptr;
    if (!c) {
        BRN_LOG(0, L"attached function %s has no class as its first parameter: dropped", TypeName(f->name));
        delete f;
        return;
    }
    INode* known = nullptr;
    // A name the class already has keeps its member; the function goes.
    if (c->members.get(f->name, &known)) {
        delete f;
        return;
    }
    f->owner = c;
    c->methods.push_back(f);
    stack.phase = 1;
    f->SemanticAnalysis(&stack);
    // Back to the declaration phase, because the stack is shared and the next PhaseOne runs on it.
    stack.phase = 0;
    c->members.put(f->name, f);
    // Generated at once, before any class: the classes' code may call it.
    // Code that has a message is never generated.
    if (stack.messages.empty() && gZbClassGenerator) {
        ZorbelGen2 batch;
        f->GenerateCodePhase1(&batch);
        batch.Compile();
    }
    // Made after the function became a member, because the lambda in its body calls it by name.
    FunctionDef* r = MakeRaise(f, c);
    c->methods.push_back(r);
    c->members.put(r->name, r);
    r->PhaseOne(&stack);
    stack.phase = 1;
    r->SemanticAnalysis(&stack);
    stack.phase = 0;
}

}  // namespace

// Loads a game's scripts from its stored objects and from optional source text. With neither, it
// returns before touching the class tables. Damaged objects are left out and the rest goes on, but
// a single analysis message stops code generation for the classes of the whole run.
void LoadZorbelClasses(TBList& objects, const std::string& source) {
    if (objects.empty() && source.empty())
        return;
    LoadRun run;
    for (TBrennacObject* object : objects)
        if (object)
            ReadObject(run, object);

    // Declared at function level because its tokens are handed to the generator and the static
    // runner near the end.
    CompileResult parsed;
    if (!source.empty()) {
        VariablesStack parseStack;
        parsed = CompileResult::LoadCode(source, parseStack);
        // Source that does not parse adds no classes. Its errors stay in parseStack, so they do
        // not block the stored code.
        if (!parseStack.HasErrors())
            for (ClassDef* c : parsed.classes)
                if (c)
                    run.classes.push_back(c);
    }

    // Registration comes before all analysis, so attached functions and classes can name any class
    // of the run.
    for (ClassDef* c : run.classes)
        RegisterGameClass(c);
    for (EnumDef* e : run.enums)
        bpGlobalEnums().put(e->name, e);

    VariablesStack stack;
    // Attached functions go first so that their names are members before the bodies of the classes
    // are analysed.
    for (FunctionDef* f : run.functions)
        AttachFunction(f, stack);
    for (ClassDef* c : run.classes)
        c->PhaseOne(&stack);
    for (ExtensionDef* x : run.extensions)
        x->PhaseOne(&stack);
    if (!stack.declarationsTooDeep)
        ZbAnalyse(stack, run.classes, run.extensions);

    if (stack.messages.empty()) {
        // Analysis may have created further classes, which need code as well. Contains keeps a
        // class already in the run from being generated twice.
        for (auto& entry : stack.localClasses)
            if (entry.second && !Contains(run.classes, entry.second))
                run.classes.push_back(entry.second);
        // The whole run is generated before any static constructor starts, since such a
        // constructor may call into another class.
        if (gZbClassGenerator)
            for (ClassDef* c : run.classes)
                gZbClassGenerator(c, parsed.tokens.get());
        // Built-in classes first, then the game's, each static constructor once.
        if (gZbStaticRunner)
            gZbStaticRunner(run.classes, parsed.tokens.get());
        // Sorted once the run's code has been added, so the table is in order for the stack text.
        ZbSortCompiled();
    } else {
        LogMessages(stack);
    }
    // Handed over whether or not the analysis succeeded, so the extensions are released at
    // shutdown in both cases.
    tocleanupext().insert(tocleanupext().end(), run.extensions.begin(), run.extensions.end());
}
