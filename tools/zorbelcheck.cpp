// brn_zorbel_check: a script author's "does it compile" check. Parses each
// typed-script source file, builds its definitions and runs the declaration
// passes and analysis, then prints every message with its line, the source
// line and a "#" marker, the way the player logs them.
//
//   brn_zorbel_check [--quiet] FILE...
//   brn_zorbel_check --run FILE
//   brn_zorbel_check --emit FILE
//   brn_zorbel_check --emit FILE FILE...
//
// --emit prints the compiled code of a file that compiles: "#" and the
// stored form, the text a block container's "BlockContainerCode" holds.
// With several files they are built-in modules, one line each: every file's
// code is loaded as the player loads a built-in module, so the later files
// see the earlier ones; any message of that load fails the run. The build's
// own copy (brn_zorbel_check_boot) also takes --emit-class-sources: the
// stored form of each class the runtime writes as source, "#NAME CODE";
// and --emit-predictions FILE...: the C++ source of the parser's prediction
// table, learnt on those classes and the files.
//
// Prints "FILE: ok" for a file without messages (unless --quiet). Exit code
// 0 when every file compiles, 1 when any has a message, 2 when a file cannot
// be read. With --run the file is compiled to machine code and the static
// Main() of its first class that has one runs under the script error trap,
// at level Info: what it and the static constructors print (Debug.Print)
// shows on standard output in order, then its result ("FILE: result N"),
// or the failure lines with the script stack; exit code 3 after a run-time
// failure. The built-in classes are those the player registers, with the
// classes of an empty game.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/base64.h"
#include "base/wxlog.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"
#include "zorbel/ZorbelPredictions.h"
#include "zorbel/zbGen.h"
#include "data/schema/brennacgame.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "toolCommandLine.h"

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The start fills some 5 MB of heap, each page touched for the first time:
// a thousand page faults, a third of the start's time. The heap grows here in
// one step, before anything else runs, and asks for huge pages (which the
// system gives or not): then it is a handful of faults.
void* gUntouchedHead = nullptr;

__attribute__((constructor(101))) void PrepareHeap() {
    constexpr size_t kPad = size_t(10) << 20, kHuge = size_t(2) << 20, kStep = size_t(32) << 10;
    constexpr size_t kMapping = size_t(128) << 10;  // the library's own threshold
    constexpr int kMostSteps = 64;
    mallopt(M_TOP_PAD, static_cast<int>(kPad));
    // Blocks below the mapping threshold come from the heap's top: once it is
    // used up, the next one grows the heap by the pad. Given back in reverse,
    // they join the top again.
    char* const before = static_cast<char*>(sbrk(0));
    void* held[kMostSteps];
    int count = 0;
    while (count < kMostSteps && static_cast<char*>(sbrk(0)) == before)
        held[count++] = std::malloc(kStep);
    char* const after = static_cast<char*>(sbrk(0));
    const uintptr_t top = count > 0 ? reinterpret_cast<uintptr_t>(held[0]) : 0;
    while (count > 0)
        std::free(held[--count]);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(after) & ~(kHuge - 1);
    if (to <= from)
        return;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    if (top == 0 || top >= from)
        return;
    // The pages below the first huge one stay small: one block that is never
    // touched takes them, so that what the start allocates lies on huge pages.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHuge + kMapping));
    const size_t head = from - top;
    if (head > kMapping)
        gUntouchedHead = std::malloc(head - 64);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapping));
}
#endif

bool ReadFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return static_cast<bool>(in) || in.eof();
}

// 0 clean, 1 messages, 2 unreadable.
int Check(const char* path, bool quiet) {
    std::string text;
    if (!ReadFile(path, text)) {
        std::fprintf(stderr, "%s: can't read the file\n", path);
        return 2;
    }
    VariablesStack stack;
    CompileResult result = CompileResult::LoadCode(text, stack);
    bool clean = stack.messages.empty() && result.CompileCode(text);
    for (const std::string& line : result.report)
        std::printf("%s: %s\n", path, line.c_str());
    int warnings = 0;
    for (const TError& e : result.messages)
        warnings += e.isError == 0;
    if (warnings)
        std::printf("%s: %d warning(s)\n", path, warnings);
    if (clean && !quiet)
        std::printf("%s: ok\n", path);
    result.DeleteDefinitions();
    return clean ? 0 : 1;
}

FunctionDef* FindMain(const CompileResult& result) {
    const short name = TypeLookup("Main");
    for (ClassDef* c : result.classes)
        for (FunctionDef* f : c ? c->methods : std::vector<FunctionDef*>())
            if (f->name == name && f->isStatic && f->params.empty())
                return f;
    return nullptr;
}

// The length of the log's time prefix ("H:MM:SS.mmm: ") at the start of a
// line; 0 when the line has none (the later lines of a multi-line message).
size_t LogPrefix(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    if (i == 0)
        return 0;
    static const char shape[] = ":dd:dd.ddd: ";
    for (const char* c = shape; *c; ++c, ++i) {
        if (i >= line.size())
            return 0;
        if (*c == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != *c)
            return 0;
    }
    return i;
}

// Runs work at level Info with standard output taken to a file of its own
// (the log writes there itself), and gives back what it logged, line by
// line, without the log's time prefix.
template <class Work>
std::vector<std::string> LoggedBy(const Work& work) {
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    const int saved = capture ? dup(STDOUT_FILENO) : -1;
    const bool captured = saved >= 0 && dup2(fileno(capture), STDOUT_FILENO) >= 0;
    const int level = wxLog::loglevel;
    wxLog::SetLogLevel(wxLOG_Info);
    work();
    wxLog::SetLogLevel(level);
    std::fflush(stdout);
    std::vector<std::string> shown;
    if (captured) {
        dup2(saved, STDOUT_FILENO);
        std::rewind(capture);
        std::vector<std::string> lines(1);
        for (int c; (c = std::fgetc(capture)) != EOF;) {
            if (c == '\n')
                lines.emplace_back();
            else
                lines.back() += static_cast<char>(c);
        }
        if (lines.back().empty())
            lines.pop_back();  // after the last line break
        for (size_t i = 0; i < lines.size(); ++i) {
            const size_t prefix = LogPrefix(lines[i]);
            // A message that ends in a line break (the stack text) leaves an empty
            // line before the next message: not part of what was printed.
            const bool endsMessage = i + 1 == lines.size() || LogPrefix(lines[i + 1]) > 0;
            if (prefix == 0 && lines[i].empty() && endsMessage)
                continue;
            shown.push_back(lines[i].substr(prefix));
        }
    }
    if (saved >= 0)
        close(saved);
    if (capture)
        std::fclose(capture);
    return shown;
}

void Show(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
}

struct MainRun {
    FunctionDef* main;
    void* value;
};

// 0 ran, 1 messages or no Main, 2 unreadable, 3 stopped by a run-time failure.
int RunMain(const char* path) {
    std::string text;
    if (!ReadFile(path, text)) {
        std::fprintf(stderr, "%s: can't read the file\n", path);
        return 2;
    }
    ZbInstallCodeGenerator();
    // Arrays are the runtime's classes: without them their code has no tables.
    ZbInstallArrayClasses();
    VariablesStack stack;
    CompileResult result = CompileResult::LoadCode(text, stack);
    // Compiling runs the static constructors: what they print shows too. A
    // compile stopped by messages logs its report, printed below instead; one
    // stopped in code generation shows why.
    bool clean = false;
    const std::vector<std::string> statics =
        LoggedBy([&] { clean = stack.messages.empty() && result.CompileCode(text); });
    for (const std::string& line : result.report)
        std::printf("%s: %s\n", path, line.c_str());
    if (clean || result.report.empty())
        Show(statics);
    int code = clean ? 0 : 1;
    FunctionDef* main = clean ? FindMain(result) : nullptr;
    if (clean && (!main || !main->entry)) {
        std::printf("%s: no static Main() with code\n", path);
        code = 1;
    }
    if (code == 0) {
        // Main under the trap: what it prints, then the failure lines and the
        // script stack of a failure, in order; failure is the trap's outcome.
        MainRun run{main, nullptr};
        ZbTrapResult outcome = ZbTrapResult::Failed;
        Show(LoggedBy([&] {
            outcome = ZbTrappedCall(
                [](void* context) {
                    auto* r = static_cast<MainRun*>(context);
                    r->value = reinterpret_cast<void* (*)()>(r->main->entry)();
                },
                &run);
        }));
        const bool failed = outcome != ZbTrapResult::Done;
        void* value = failed ? nullptr : run.value;
        if (failed) {
            code = 3;
        } else {
            const BlockParamType k = main->returnType.kind;
            const auto bits = reinterpret_cast<uintptr_t>(value);
            if (k == bpInt || k == bpEnum || k == bpChar)
                std::printf("%s: result %d\n", path, static_cast<int32_t>(bits));
            else if (k == bpBool)
                std::printf("%s: result %s\n", path, bits & 1 ? "true" : "false");
            else if (k == bpLong)
                std::printf("%s: result %lld\n", path, static_cast<long long>(bits));
            else
                std::printf("%s: ran\n", path);
        }
    }
    // The classes' static clean-up, as the player runs it at its end: what
    // static variables hold is released (a destructor's prints show).
    if (clean)
        Show(LoggedBy([&] {
            for (ClassDef* c : result.classes)
                if (c && c->staticFinaliser && c->staticFinaliser->entry)
                    ZBCall(c->staticFinaliser);
        }));
    std::fflush(stdout);
    // Generated code refers to the trees: they go only after the kit.
    ZbReleaseCodeGenerator();
    result.DeleteDefinitions();
    return code;
}

// The stored form is taken from the tree as built, before analysis rewrites
// it; the file is then checked like any other.
int Emit(const char* path) {
    std::string text;
    if (!ReadFile(path, text)) {
        std::fprintf(stderr, "%s: can't read the file\n", path);
        return 2;
    }
    VariablesStack stack;
    CompileResult result = CompileResult::LoadCode(text, stack);
    const std::string code = stack.messages.empty() ? result.SaveZB() : std::string();
    const bool clean = stack.messages.empty() && result.CompileCode(text);
    for (const std::string& line : result.report)
        std::fprintf(stderr, "%s: %s\n", path, line.c_str());
    result.DeleteDefinitions();
    if (!clean)
        return 1;
    if (code.empty()) {
        std::fprintf(stderr, "%s: the code cannot be stored\n", path);
        return 1;
    }
    std::printf("#%s\n", code.c_str());
    return 0;
}

// Built-in modules: each stored form is loaded back as a module before the
// next file is read.
int EmitModules(const std::vector<std::string>& files) {
    std::vector<std::string> lines;
    const size_t count = files.size();
    for (size_t i = 0; i < count; ++i) {
        const char* path = files[i].c_str();
        std::string text;
        if (!ReadFile(path, text)) {
            std::fprintf(stderr, "%s: can't read the file\n", path);
            return 2;
        }
        VariablesStack stack;
        CompileResult result = CompileResult::LoadCode(text, stack);
        for (const std::string& line : result.report)
            std::fprintf(stderr, "%s: %s\n", path, line.c_str());
        const std::string code = stack.messages.empty() ? result.SaveZB() : std::string();
        result.DeleteDefinitions();
        if (code.empty()) {
            std::fprintf(stderr, "%s: the code cannot be stored\n", path);
            return 1;
        }
        FILE* log = std::tmpfile();
        wxLogStderr* before = wxLog::SetActiveTarget(log ? new wxLogStderr(log) : nullptr);
        std::string bytes = base64_decode(code);
        LoadZB(bytes);
        delete wxLog::SetActiveTarget(before);
        const long logged = log ? std::ftell(log) : 0;
        if (logged > 0) {
            std::rewind(log);
            std::string messages(static_cast<size_t>(logged), '\0');
            messages.resize(std::fread(messages.data(), 1, messages.size(), log));
            std::fprintf(stderr, "%s: the module does not load:\n%s", path, messages.c_str());
        }
        if (log)
            std::fclose(log);
        if (logged > 0)
            return 1;
        lines.push_back("#" + code);
    }
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

#ifdef BRN_ZORBEL_BOOT
// The build's encoding of the classes the runtime writes as source: one
// line each, "#", its name, a space and its stored form.
int EmitClassSources() {
    int count = 0;
    const ZbClassSource* sources = ZbBuiltInClassSources(&count);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        VariablesStack stack;
        CompileResult result = CompileResult::LoadCode(sources[i].text, stack);
        for (const std::string& line : result.report)
            std::fprintf(stderr, "%s: %s\n", sources[i].name, line.c_str());
        const std::string code = stack.messages.empty() ? result.SaveZB() : std::string();
        result.DeleteDefinitions();
        if (code.empty()) {
            std::fprintf(stderr, "%s: the code cannot be stored\n", sources[i].name);
            return 1;
        }
        // Appended piece by piece: GCC's optimiser takes the chained additions
        // for overlapping copies once this is inlined.
        std::string line = "#";
        line += sources[i].name;
        line += ' ';
        line += code;
        lines.push_back(std::move(line));
    }
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

// The build's table of parser predictions (see ZorbelPredictions.h), learnt
// on the classes the runtime writes as source and on the files, printed as a
// C++ source.
int EmitPredictions(const std::vector<std::string>& files) {
    std::vector<std::pair<std::string, std::string>> texts;
    int count = 0;
    const ZbClassSource* sources = ZbBuiltInClassSources(&count);
    for (int i = 0; i < count; ++i)
        texts.emplace_back(sources[i].name, sources[i].text);
    for (const std::string& file : files) {
        std::string text;
        if (!ReadFile(file.c_str(), text)) {
            std::fprintf(stderr, "%s: can't read the file\n", file.c_str());
            return 2;
        }
        texts.emplace_back(file, std::move(text));
    }
    std::vector<std::string> skipped;
    const std::string table = ZbLearnPredictions(texts, skipped);
    for (const std::string& name : skipped)
        std::fprintf(stderr, "%s: learnt up to its first error only\n", name.c_str());
    std::printf("%s", table.c_str());
    return 0;
}
#endif

// A run ends the process at once: what the runtime built goes with it,
// without the static clean-up of the recognisers' networks and the
// registries, a few percent of a small program's run. The sanitizers' leak
// check needs the usual end.
int EndRun(int code) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    std::fflush(nullptr);
    std::_Exit(code);
#endif
    return code;
}

#ifdef BRN_ZORBEL_BOOT
#define BRN_ZB_PROGRAM "brn_zorbel_check_boot"
#define BRN_ZB_BOOT_USAGE                              \
    "       " BRN_ZB_PROGRAM " --emit-class-sources\n" \
    "       " BRN_ZB_PROGRAM " --emit-predictions FILE...\n"
#else
#define BRN_ZB_PROGRAM "brn_zorbel_check"
#define BRN_ZB_BOOT_USAGE ""
#endif

const char* const kUsage = "usage: " BRN_ZB_PROGRAM " [--quiet] FILE...\n"
                           "       " BRN_ZB_PROGRAM " --run FILE\n"
                           "       " BRN_ZB_PROGRAM " --emit FILE...\n" BRN_ZB_BOOT_USAGE
                           "  checks Zorbel scripts as the player compiles them: each message with its line\n"
                           "  --quiet   no \"FILE: ok\" lines\n"
                           "  --run     also runs the static Main() of the file's first class that has one\n"
                           "  --emit    prints the compiled code (several files: built-in modules, in order)\n"
                           "  --help, --version   this text; the version\n"
                           "exit code: 0 all compile, 1 a file has messages, 2 a file cannot be read, 3 --run failed\n";

}  // namespace

int main(int argc, char** argv) {
    TToolCommandLine args(BRN_ZB_PROGRAM, kUsage);
#ifdef BRN_ZORBEL_BOOT
    const int done = args.Read(argc, argv,
                               {{"quiet", false},
                                {"run", false},
                                {"emit", false},
                                {"emit-class-sources", false},
                                {"emit-predictions", false}});
#else
    const int done = args.Read(argc, argv, {{"quiet", false}, {"run", false}, {"emit", false}});
#endif
    if (done >= 0)
        return done;
    const std::vector<std::string>& files = args.Operands();
    const bool run = args.Has("run"), emit = args.Has("emit");
    if (run && emit)
        return args.UsageError("--run and --emit do not go together");
    if (run && files.size() != 1)
        return args.UsageError("--run takes one file");
#ifdef BRN_ZORBEL_BOOT
    const bool classSources = args.Has("emit-class-sources");
    if (args.Has("emit-predictions"))
        return EmitPredictions(files);
#else
    const bool classSources = false;
#endif
    if (!classSources && files.empty())
        return args.UsageError("no file to check");
    // The messages go to standard output here, not through the engine's log.
    wxLog::SetLogLevel(wxLOG_Warning);
    // The real catalogue, with the classes of an empty game's schema.
    static TBrennacGame* game = new TBrennacGame();
    ZbStartRuntime(game);
#ifdef BRN_ZORBEL_BOOT
    if (classSources)
        return EmitClassSources();
#endif
    if (run)
        return EndRun(RunMain(files[0].c_str()));
    if (emit)
        return files.size() == 1 ? Emit(files[0].c_str()) : EmitModules(files);
    int worst = 0;
    for (const std::string& file : files)
        worst = std::max(worst, Check(file.c_str(), args.Has("quiet")));
    return worst;
}
