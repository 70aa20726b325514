// A baseline compiled twice (at -O0 and -O2) names each copy's functions
// with BRN_REF_SUFFIX, so that both link into one benchmark.
#pragma once

#define BRN_REF_CAT2(a, b) a##b
#define BRN_REF_CAT(a, b) BRN_REF_CAT2(a, b)
#define BRN_REF(name) BRN_REF_CAT(name, BRN_REF_SUFFIX)
