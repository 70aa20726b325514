// A game's stored script code loaded over the built-in classes.

#include <gtest/gtest.h>

#include <string>

#include "data/brnobjref.h"
#include "data/typegroup.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

// The class goes the whole way round: compiled from source, saved as text, put into a game object
// and loaded from there. Its static block runs during the load, so the value of total shows that
// List, Map and Scenes were usable at that point.
TEST(ZbGameCode, StoredCodeUsesTheBuiltInClassesAndModules) {
    TBrennacGame& db = Game();
    VariablesStack stack;
    CompileResult source = CompileResult::LoadCode("class GcBoot {\n"
                                                   "  static int total;\n"
                                                   "  static {\n"
                                                   "    List<int> l = new List<int>();\n"
                                                   "    for (int i = 0; i < 5; i++) { l.Add(i); }\n"
                                                   "    Map<int, int> m = new Map<int, int>();\n"
                                                   "    m[2] = 40;\n"
                                                   "    total = l.Len * 100 + m[2] + Scenes.Len();\n"
                                                   "  }\n"
                                                   "}\n",
                                                   stack);
    ASSERT_TRUE(stack.messages.empty());
    const std::string code = "#" + source.SaveZB();
    // The definitions from compiling are dropped, so the class found later can only come from the
    // stored text.
    source.DeleteDefinitions();
    TBrnObjRef container = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    container.GetObjectPointer()->SetValue(903, code.c_str(), eSendNever);
    TBList list;
    list.push_back(container, false);
    // Capture starts just before the load, so the empty log speaks for the load alone.
    CapturedLog log;
    LoadZorbelClasses(list, std::string());
    EXPECT_EQ(log.Text(), "");
    // The class may be registered in either of two tables. The second is searched only when the
    // first has no such name.
    ClassDef* c = Class("GcBoot");
    ClassDef* blocks = nullptr;
    if (!c)
        bpBlocksClasses().get(TypeLookup("GcBoot"), &blocks);
    ClassDef* boot = c ? c : blocks;
    ASSERT_NE(boot, nullptr);
    VariableDef* total = nullptr;
    for (VariableDef* v : boot->fields)
        if (TypeName(v->name) == std::string("total"))
            total = v;
    ASSERT_NE(total, nullptr);
    // A static field has its storage at this address; it must be there before the value is read
    // through it.
    ASSERT_NE(total->staticAddress, nullptr);
    // Five list entries give 500 and the map value adds 40, so 540 also requires Scenes.Len() to
    // be 0 in the test game.
    EXPECT_EQ(*static_cast<int32_t*>(total->staticAddress), 540);
}
