// Runtime start and clean-up: in a child process, as clean-up ends every
// process-wide registry of the runtime.

#include <gtest/gtest.h>

#include <cstdlib>

#include "data/datahooks.h"
#include "zorbel/runtime/ZorbelHandlers.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbrt;

namespace {

// Starts the runtime, makes array classes and one string array, then cleans up and checks that the
// hook list, the published tables, the registries, the string presets and the installed hooks are
// gone. The first failed check prints its name to stderr and gives 1, and a full pass gives 0;
// that number becomes the child's exit status, which is all the test looks at.
int Fail(const char* what) {
    std::fprintf(stderr, "clean-up check failed: %s\n", what);
    return 1;
}

int StartUseAndCleanUp() {
    ZbStartRuntime();
    if (!brnDataHooks().structDerefZbObject)
        return Fail("hooks installed");
    ClassDef* ints = ArrayClassOf(type_int);
    ClassDef* strings = ArrayClassOf(type_string);
    if (!ints || !strings || !varr_addr_int)
        return Fail("array classes");
    varr* s = NewArray(strings, 3);
    At<zb_string>(s, 1).Set("held by the hook list");
    // An object the runtime's lists hold: released by clean-up.
    StructList hooks{GetTextTextHookList()};
    StructList::AddAssign(&hooks, s);
    // Drops the reference from NewArray, so the list's own reference is what keeps the array alive
    // until clean-up.
    StructDeref(s);
    ZBEventHandler loop = BrnMainLoop();
    (void)loop;
    CleanUpZorbel();
    if (!TextTextHooks().empty())
        return Fail("hook list emptied");
    if (varr_addr_int || varr_addr_string)
        return Fail("published tables cleared");
    if (bpInternalClasses().size() != 0 || bpInternalTypes().size() != 0)
        return Fail("registries emptied");
    if (type_string.classDef || type_wstring.classDef)
        return Fail("presets cleared");
    if (brnDataHooks().structDerefZbObject || gArrayClassMaker)
        return Fail("hooks uninstalled");
    return 0;
}

}  // namespace

TEST(ZbCleanUpDeathTest, CleanUpZorbelReleasesEverything) {
    EXPECT_EXIT(std::exit(StartUseAndCleanUp()), ::testing::ExitedWithCode(0), "");
}
