#pragma once
// The inline operation codes of the operator methods of the basic value
// types: a JIT-kit instruction code below 1000, or one of the program's own
// codes from 1001. The runtime library's registration and the stand-in
// classes both take them from here, and the generator emits them inline.

#include "zorbel/zbTypes.h"

enum eZbInlineCode : int {
    kZbTrunc = 1001,
    kZbNots = 1002,
    kZbIncs = 1003,
    kZbDecs = 1004,
    kZbAndAnd = 1005,
    kZbOrOr = 1006,
    kZbNot = 1007,
    kZbInc = 1008,
    kZbDec = 1009,
    kZbFmod = 1010,
    kZbDmod = 1011,
    kZbExt = 1012,
    kZbLongNot = 1013,  // the 64-bit complement of a long
};

// The code of the named operator of a basic kind (int, long, float, double,
// bool, byte, IntPtr, enum); 0 when the kind has no such inline operator.
int ZbOperatorCode(BlockParamType kind, const char* name);
