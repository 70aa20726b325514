// Stands first on the include path of every user of Debian's ANTLR runtime
// (4.9), so each "antlr4-runtime.h" of ours and of the generated recognisers
// comes here. Under clang those headers do not compile as they are: the
// default constructor of misc::InterpreterData calls the deleted one of
// dfa::Vocabulary. Nothing of ours uses that struct, so while the runtime is
// read its constructors are declared deleted instead (each written body
// becomes an unused member). GCC reads the runtime unchanged.
#pragma once
#if defined(__clang__)
#define BRN_ANTLR_CAT2(a, b) a##b
#define BRN_ANTLR_CAT(a, b) BRN_ANTLR_CAT2(a, b)
#define InterpreterData(...)               \
    InterpreterData(__VA_ARGS__) = delete; \
    void BRN_ANTLR_CAT(brnUnusedInterpreterData, __COUNTER__)()
#include_next <antlr4-runtime.h>
#undef InterpreterData
#else
#include_next <antlr4-runtime.h>
#endif
