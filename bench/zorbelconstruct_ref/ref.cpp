// The baseline of the construction benchmark: the same object layout and
// the same counting written in C++, built twice: at -O0 like a plain debug
// build and at -O2 like a release build.

#include <cstdint>
#include <cstdlib>

#include "zorbel/zbStruct.h"
#include "../refsuffix.h"

namespace {

struct RefPt {
    float x;
    float y;
};

struct RefObj {
    void** vtable;
    uint64_t count;
    int32_t i;
    zb_string s;
    RefObj* ref;
    RefPt p;
};

void RefRelease(RefObj* o);

void RefDestroy(RefObj* o) {
    zb_string::CleanUp(&o->s);
    if (o->ref)
        RefRelease(o->ref);
}

void RefPtInit(RefPt* p) {
    p->x = 0;
    p->y = 0;
}

void RefRelease(RefObj* o) {
    o->count -= 1;
    if ((o->count & 0xFFFF) != 0)
        return;
    o->count += 1;
    RefDestroy(o);
    o->count -= 1;
    if (o->count == 0)
        std::free(o);
}

void* gTable[2] = {reinterpret_cast<void*>(&RefDestroy), nullptr};

}  // namespace

void* BRN_REF(RefConstruct)() {
    auto* o = static_cast<RefObj*>(std::calloc(1, sizeof(RefObj)));
    o->vtable = gTable;
    o->count = 1;
    o->i = 0;
    zb_string::Init(&o->s);
    o->ref = nullptr;
    RefPtInit(&o->p);
    return o;
}

void BRN_REF(RefDeref)(void* o) { RefRelease(static_cast<RefObj*>(o)); }
