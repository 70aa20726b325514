// brn-build-game: turns a project (XML or binary) and a folder of assets into
// a compiled game, or, with --binary, into a binary project file.
#include <lauxlib.h>
#include <lua.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/wxlog.h"
#include "base/wxstring.h"
#include "data/schema/brennacgame.h"
#include "files/containerpasswords.h"
#include "files/gamebuilder.h"
#include "script/brnLua.h"
#include "toolCommandLine.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"

namespace {

const char* const kUsage = "usage: brn-build-game [--password TEXT] [--containers N] PROJECT ASSETS OUTPUT.brn\n"
                           "       brn-build-game --binary PROJECT OUTPUT.pkb\n"
                           "  PROJECT   a project file: XML (root BrennacAdventure) or binary (BBIN)\n"
                           "  ASSETS    folder whose files the game names by paths relative to it ('-' for none)\n"
                           "  OUTPUT    the main container; N named data containers are written beside it\n"
                           "  --help, --version   this text; the version\n";

// A Lua text loaded as the player loads it (its stored line breaks made new
// lines where the player reads them so, under its chunk name), in a state of
// its own, and not run.
std::string checkLua(const std::string& stored, const std::string& chunkName, bool lineBreaks) {
    lua_State* state = luaL_newstate();
    if (!state)
        return "no Lua state";
    const std::string source = lineBreaks ? LuaSourceFromStored(stored) : stored;
    std::string message;
    if (luaL_loadbufferx(state, source.data(), source.size(), chunkName.c_str(), "bt") != LUA_OK) {
        const char* text = lua_tostring(state, -1);
        message = text ? text : "it does not load";
    }
    lua_close(state);
    return message;
}

// The typed-script runtime with the built-in classes and those of the
// game schema, started when the first typed script is checked.
void startTypedScripts() {
    static bool started = false;
    if (started)
        return;
    started = true;
    static TBrennacGame* schema = new TBrennacGame();
    ZbStartRuntime(schema);
}

// A typed script's source through the declaration passes and the analysis,
// as the player's compiler takes it (no code is made, nothing runs). An
// action part's block is the body of the function the player makes of it,
// "__ap" and the part's number, which returns a boolean when it answers an
// IF; the function starts on the block's first line, so lines stay its own.
std::vector<std::string> checkTypedSource(const std::string& source, int actionPart, bool answers) {
    startTypedScripts();
    const std::string head = actionPart < 0
                                 ? std::string()
                                 : std::string("class __ActionPartCheck { static ") + (answers ? "bool" : "void") +
                                       " __ap" + std::to_string(actionPart) + "() { ";
    std::string text = actionPart < 0 ? source : head + source + "\n} }";
    VariablesStack stack;
    CompileResult result = CompileResult::LoadCode(text, stack);
    const int level = wxLog::loglevel;
    // The compiler logs its report as well: it is said once, here.
    wxLog::loglevel = -1;
    const bool clean = stack.messages.empty() && result.CompileCode(text);
    wxLog::loglevel = level;
    std::vector<std::string> messages = result.report;
    if (!clean && messages.empty())
        for (const TError& e : stack.messages)
            messages.push_back(e.message);
    if (!clean && messages.empty())
        messages.push_back("it does not compile");
    // A message quotes its line under it, with a marker line below: the
    // block's first line is shown without the function around it.
    for (std::string& m : messages) {
        const size_t quoted = head.empty() ? std::string::npos : m.find("\n" + head);
        if (quoted == std::string::npos)
            continue;
        m.erase(quoted + 1, head.size());
        const size_t marker = m.find('\n', quoted + 1);
        if (marker != std::string::npos)
            m.erase(marker + 1, std::min(head.size(), m.find_first_not_of(' ', marker + 1) - marker - 1));
    }
    result.DeleteDefinitions();
    return messages;
}

// A block container's stored code read back as the player reads it.
std::string checkTypedCode(const std::string& code) {
    startTypedScripts();
    if (code[0] != '#')
        return "it does not begin with '#'";
    std::string body, error;
    int pos = 0;
    const int level = wxLog::loglevel;
    wxLog::loglevel = -1;
    const bool opened = ZbOpenPayload(base64_decode(std::string_view(code).substr(1)), body, pos);
    wxLog::loglevel = level;
    if (!opened)
        return "it cannot be decompressed";
    std::vector<INode*> nodes;
    if (!ZbReadRecords(body, pos, nodes, error))
        return error.empty() ? std::string("its records are damaged") : error;
    for (INode* n : nodes)
        delete n;
    return std::string();
}

// One line that says how far packing has come, rewritten in place, on a
// terminal only; wiped when packing ends.
class TProgressLine {
public:
    TProgressLine() : m_shown(isatty(STDERR_FILENO) == 1) {}
    ~TProgressLine() {
        if (m_written)
            std::fputs("\r\033[K", stderr);
    }
    bool Shown() const { return m_shown; }
    void Show(const TGameBuildProgress& p) {
        const auto now = std::chrono::steady_clock::now();
        // A few times a second, and the last step.
        if (m_written && p.files < p.totalFiles && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        m_written = true;
        std::fprintf(stderr, "\rpacked %zu of %zu files, %.1f of %.1f MB\033[K", p.files, p.totalFiles,
                     static_cast<double>(p.bytes) / 1e6, static_cast<double>(p.totalBytes) / 1e6);
        std::fflush(stderr);
    }

private:
    bool m_shown;
    bool m_written = false;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace

int main(int argc, char** argv) {
    TToolCommandLine args("brn-build-game", kUsage);
    const int done = args.Read(argc, argv, {{"binary", false}, {"password", true}, {"containers", true}});
    if (done >= 0)
        return done;
    TGameBuildOptions options;
    // The player's own default, so that a game built without --password plays as it is.
    options.password = args.Has("password") ? wxString(args.Value("password")) : TContainerPasswords::GetGamePassword();
    options.binaryOnly = args.Has("binary");
    long containers = 0;
    if (!args.Number("containers", 0, 999, 0, containers))
        return 2;
    options.dataContainers = static_cast<int>(containers);
    const std::vector<std::string>& positional = args.Operands();
    if (options.binaryOnly ? positional.size() != 2 : positional.size() != 3)
        return args.UsageError(options.binaryOnly ? "--binary takes a project and an output file"
                                                  : "a project, an asset folder and an output file are needed");
    // Errors and warnings only; the loaders' timings are of no use here.
    wxLog::loglevel = 1;
    options.project = wxFileName(wxString(positional[0]));
    if (options.binaryOnly) {
        options.output = wxFileName(wxString(positional[1]));
    } else {
        if (positional[1] != "-")
            options.assetFolder = wxString(positional[1]);
        options.output = wxFileName(wxString(positional[2]));
    }
    options.checkLua = checkLua;
    options.checkTypedSource = checkTypedSource;
    options.checkTypedCode = checkTypedCode;
    bool built = false;
    {
        TProgressLine line;
        if (line.Shown())
            options.progress = [&line](const TGameBuildProgress& p) { line.Show(p); };
        built = brnBuildGame(options);
    }
    if (!built)
        return 1;
    std::printf("written: %s\n", positional.back().c_str());
    return 0;
}
