// A game's stored scripts loaded with the generator installed: classes get
// machine code and their static constructors run once.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "data/typegroup.h"
#include "base/base64.h"
#include "zbGenTest.h"
#include "zorbel/runtime/ZorbelScope.h"

using namespace zbgentest;

// Takes a class through its whole stored form: compiled from source, saved as text, its
// definitions deleted, then loaded again by LoadZorbelClasses from value 903 of a game object.
// What the assertions look at is therefore the class built by the load, not the one the compiler
// made.
TEST(ZbGenLoadGame, StaticConstructorsRunOnceAndCompiledIsSorted) {
    Generator gen;
    ZbRegisterStandInRuntime();
    TBrennacGame game;
    InitObjectAccess(&game);
    std::string code;
    {
        VariablesStack stack;
        CompileResult r =
            CompileResult::LoadCode("class SLoaded { static int n; static { } int F() { return 1; } }\n", stack);
        // Saving has to come before DeleteDefinitions, while r still has the class to write out.
        code = "#" + r.SaveZB();
        r.DeleteDefinitions();
    }
    TBrnObjRef c = game.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    c.GetObjectPointer()->SetValue(903, code.c_str());
    TBList list;
    list.push_back(c.GetObjectPointer());
    LoadZorbelClasses(list, std::string());
    ClassDef* loaded = nullptr;
    ASSERT_TRUE(bpBlocksClasses().get(TypeLookup("SLoaded"), &loaded));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->staticInitialiser, nullptr);
    EXPECT_NE(loaded->staticInitialiser->entry, nullptr);
    EXPECT_TRUE(loaded->staticsInitialised);
    const auto& table = compiled();
    // The start addresses are compared as integers, since < between pointers into unrelated blocks
    // has no specified result in C++.
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const ZbCompiledEntry& a, const ZbCompiledEntry& b) {
        return reinterpret_cast<uintptr_t>(a.start) < reinterpret_cast<uintptr_t>(b.start);
    }));
    // An empty table would also count as sorted, so this gives the check above its meaning.
    EXPECT_FALSE(table.empty());
}

// Without any compiled code in the game, the built-in classes still get
// their code and run their static constructors, once per process.
TEST(ZbGenLoadGame, BuiltInStaticConstructorsRunOnceWithoutGameCode) {
    Generator gen;
    ZbRegisterStandInRuntime();
    TBrennacGame game;
    InitObjectAccess(&game);
    {
        VariablesStack stack;
        CompileResult r =
            CompileResult::LoadCode("class ModCounter { static int runs; static { runs = runs + 1; } }\n", stack);
        // This class skips the game object: its decoded payload goes straight to LoadZB, and the
        // lookup below finds it among the internal classes.
        std::string payload = base64_decode(r.SaveZB());
        r.DeleteDefinitions();
        LoadZB(payload);
    }
    ClassDef* counter = nullptr;
    ASSERT_TRUE(bpInternalClasses().get(TypeLookup("ModCounter"), &counter));
    ASSERT_NE(counter, nullptr);
    TBrnObjRef c = game.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    c.GetObjectPointer()->SetValue(903, "no code here");
    TBList list;
    list.push_back(c.GetObjectPointer());
    LoadZorbelClasses(list, std::string());
    EXPECT_TRUE(counter->staticsInitialised);
    VariableDef* runs = Field(counter, "runs");
    ASSERT_TRUE(runs && runs->staticAddress);
    // The constructor adds one instead of storing a constant, so a second run would show as 2.
    EXPECT_EQ(FieldAt<int32_t>(runs->staticAddress, 0), 1);
    LoadZorbelClasses(list, std::string());
    EXPECT_EQ(FieldAt<int32_t>(runs->staticAddress, 0), 1);
}
