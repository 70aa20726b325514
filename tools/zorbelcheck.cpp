// brn_zorbel_check: a script author's "does it compile" check. Parses each
// typed-script source file, builds its definitions and runs the declaration
// passes and analysis, then prints every message with its line, the source
// line and a "#" marker, the way the player logs them.
//
//   brn_zorbel_check [--quiet] FILE...
//   brn_zorbel_check --run FILE
//   brn_zorbel_check --emit FILE
//
// --emit prints the compiled code of a file that compiles: "#" and the
// stored form, the text a block container's "BlockContainerCode" holds.
//
// Prints "FILE: ok" for a file without messages (unless --quiet). Exit code
// 0 when every file compiles, 1 when any has a message, 2 when a file cannot
// be read. With --run the file is compiled to machine code and the static
// Main() of its first class that has one runs under the script error trap:
// its result is printed ("FILE: result N"), or the failure lines; exit code
// 3 after a run-time failure. The runtime library is not loaded: the check knows the operators
// of the value types and the coroutine base class, not the engine's classes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbGen.h"
#include "zorbel/zbStandIn.h"

namespace {

bool ReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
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
  for (const std::string& line : result.report) std::printf("%s: %s\n", path, line.c_str());
  int warnings = 0;
  for (const TError& e : result.messages) warnings += e.isError == 0;
  if (warnings) std::printf("%s: %d warning(s)\n", path, warnings);
  if (clean && !quiet) std::printf("%s: ok\n", path);
  result.DeleteDefinitions();
  return clean ? 0 : 1;
}

FunctionDef* FindMain(const CompileResult& result) {
  const short name = TypeLookup("Main");
  for (ClassDef* c : result.classes)
    for (FunctionDef* f : c ? c->methods : std::vector<FunctionDef*>())
      if (f->name == name && f->isStatic && f->params.empty()) return f;
  return nullptr;
}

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
  const bool clean = stack.messages.empty() && result.CompileCode(text);
  for (const std::string& line : result.report) std::printf("%s: %s\n", path, line.c_str());
  int code = clean ? 0 : 1;
  FunctionDef* main = clean ? FindMain(result) : nullptr;
  if (clean && (!main || !main->entry)) {
    std::printf("%s: no static Main() with code\n", path);
    code = 1;
  }
  if (code == 0) {
    // Failures of the run are logged: their lines are counted through a
    // log file of their own.
    FILE* failures = std::tmpfile();
    wxLogStderr* before = wxLog::SetActiveTarget(failures ? new wxLogStderr(failures) : nullptr);
    std::fflush(stdout);
    void* value = ZBCall(main);
    std::fflush(stdout);
    wxLogStderr* mine = wxLog::SetActiveTarget(before);
    const bool failed = failures && std::ftell(failures) > 0;
    delete mine;
    if (failures) std::fclose(failures);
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
  for (const std::string& line : result.report) std::fprintf(stderr, "%s: %s\n", path, line.c_str());
  result.DeleteDefinitions();
  if (!clean) return 1;
  if (code.empty()) {
    std::fprintf(stderr, "%s: the code cannot be stored\n", path);
    return 1;
  }
  std::printf("#%s\n", code.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  int files = 0, worst = 0;
  // The messages go to standard output here, not through the engine's log.
  wxLog::SetLogLevel(wxLOG_Warning);
  ZbRegisterStandInRuntime();
  if (argc == 3 && std::strcmp(argv[1], "--run") == 0) return RunMain(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--emit") == 0) return Emit(argv[2]);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
      continue;
    }
    ++files;
    int r = Check(argv[i], quiet);
    if (r > worst) worst = r;
  }
  if (files == 0) {
    std::fprintf(stderr, "usage: brn_zorbel_check [--quiet] FILE...\n       brn_zorbel_check --run FILE\n       brn_zorbel_check --emit FILE\n");
    return 2;
  }
  return worst;
}
