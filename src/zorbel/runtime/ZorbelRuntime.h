#pragma once
// Entry into compiled script code under the error trap, the failure routines
// that leave it, and the table of compiled functions the stack text reads.

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mir/mir.h"

class INode;
class ClassDef;
class FunctionDef;

// Nested traps: script code calling an engine routine that calls script
// again takes one level each.
constexpr int kZbTrapDepth = 10;
extern jmp_buf executionContext[kZbTrapDepth];
extern int executionContextIndex;
extern void* stacktop;

struct ZbCompiledEntry {
  void* start = nullptr;
  uint64_t length = 0;
  INode* node = nullptr;
  ClassDef* owner = nullptr;
  const MIR_line_t* lines = nullptr;
  size_t lineCount = 0;
};
std::vector<ZbCompiledEntry>& compiled();
void ZbSortCompiled();

// Calls compiled code under the trap; null after a failure (reported) or
// when the function has no entry (logged).
void* ZBCall(FunctionDef* f);
void* ZBCall(FunctionDef* f, void* a, void* b);
void* ZBCall(FunctionDef* f, void* a, int n);
void* ZBConstruct(FunctionDef* c);
void* ZBConstruct(FunctionDef* c, void* arg);
void* ZBConstruct(FunctionDef* c, unsigned long count, MIR_val_t* args);
uint64_t safe_exec(void* fn);

// Report a script error and resume at the innermost trap; never return.
// Frames between are abandoned without clean-up: natives pass plain text,
// not a string of their own that would be lost.
[[noreturn]] void jit_fail(const char* message);
[[noreturn]] void jit_fail(const std::string& message);
[[noreturn]] void jit_rangecheck_fail();
[[noreturn]] void jit_nullcheck_fail();
// The kit's trap function: run-time failures of generated code.
void jit_trap(const char* message);

// The script call stack as text, innermost first; at most
// kZbStackTextFrames lines, then "...".
constexpr size_t kZbStackTextFrames = 1000;
std::string stackwalk();

// Stack the script may use below the outermost trap's frame (the rest stays
// for the failure report and the engine).
constexpr uintptr_t kZbStackReserve = 256 * 1024;
