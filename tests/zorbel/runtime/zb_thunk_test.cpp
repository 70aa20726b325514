// Interface thunks: callable code that is never writable while executable.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "zorbel/gen/zbGenTest.h"

using namespace zbgentest;

namespace {

// The permissions of the mapping that holds an address ("r-xp" and the like).
std::string PermissionsAt(const void* p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long lo = 0, hi = 0;
        char perms[8] = {0};
        // The end address is exclusive, as it may be the start of the next mapping. The width of 7
        // leaves room in perms for the terminating zero.
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && a >= lo && a < hi)
            return perms;
    }
    return "";
}

}  // namespace

TEST(ZbThunks, TwoInterfacesReachTheImplementationFromCodeThatIsNotWritable) {
    Generator gen;
    Analysed a("interface IThA { IntPtr Who(); }\ninterface IThB { IntPtr Whom(); }\n"
               "class ThImpl : IThA, IThB { int pad; IntPtr Who() { return null; } IntPtr Whom() { return null; } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* c = a.Class("ThImpl");
    // Both bodies return the object they were called with, so the result shows which address the
    // thunk passed on.
    for (const char* m : {"Who", "Whom"})
        SetBody(Method(c, m), [](GenInfo& g) { Ret(g, g.Reg(g.argRegs[0])); });
    ASSERT_TRUE(a.Generate("ThImpl"));
    ASSERT_EQ(c->vtables.size(), 3u) << "the main table and one per interface";
    void* o = ZBConstruct(FirstCtor(c), 0, nullptr);
    ASSERT_NE(o, nullptr);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // Table 0 is the main one, so interface k uses table k + 1, and slot 0 is its only method.
        void* thunk = c->vtables[k + 1][0];
        ASSERT_NE(thunk, nullptr);
        const std::string perms = PermissionsAt(thunk);
        EXPECT_EQ(perms.find('w'), std::string::npos) << perms;
        EXPECT_NE(perms.find('x'), std::string::npos) << perms;
        // An interface call passes the address of the interface's part inside the object. The
        // thunk must take the offset off again, so that the method receives o and not o plus the
        // offset.
        char* sub = static_cast<char*>(o) + c->interfaceOffsets[k];
        EXPECT_EQ(reinterpret_cast<void* (*)(void*)>(thunk)(sub), o);
    }
    StructDeref(o);
}
