// Forced into the ANTLR users of the fuzz build. Under clang, Debian's ANTLR
// runtime headers (4.9) do not compile: the default constructor of
// misc::InterpreterData calls the deleted one of dfa::Vocabulary. Nothing of
// ours uses that struct, so while its header is read its constructors are
// declared deleted instead (each written body becomes an unused member).
#pragma once
#define BRN_ANTLR_CAT2(a, b) a##b
#define BRN_ANTLR_CAT(a, b) BRN_ANTLR_CAT2(a, b)
#define InterpreterData(...) \
  InterpreterData(__VA_ARGS__) = delete; \
  void BRN_ANTLR_CAT(brnUnusedInterpreterData, __COUNTER__)()
#include "antlr4-runtime.h"
#undef InterpreterData
