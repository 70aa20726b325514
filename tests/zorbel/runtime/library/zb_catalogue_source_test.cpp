// A script naming every class, enum and global of the catalogue and calling
// one member of each class with its declared parameter types compiles
// without a message.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zorbel/runtime/ZorbelCoreNatives.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

std::string TypeText(int index) { return ZbCatalogueTypeTexts()[static_cast<size_t>(index)]; }

// A value of a parameter type: a local of that type declared before.
std::string Local(const std::string& type, std::string& decls, int& n) {
    std::string t = type;
    const bool ref = !t.empty() && t.back() == '&';
    if (ref)
        t.pop_back();
    const std::string name = "a" + std::to_string(n++);
    // Closures are written as null: default() takes one type name.
    decls += "    " + t + " " + name + " = " + (t.rfind("Func<", 0) == 0 ? std::string("null") : "default(" + t + ")") +
             ";\n";
    return ref ? "ref " + name : name;
}

}  // namespace

TEST(ZbCatalogueSource, EveryClassEnumAndGlobalIsNamed) {
    Game();
    std::string body, params;
    int n = 0;
    for (const ClassDesc& d : classes) {
        const std::string cls = d.name;
        BlockParamType kind = bpNil;
        const bool basic = bpTypeNames().get(TypeLookup(d.name), &kind);
        // The class named as a type.
        // The event records have no constructor: their values come from the
        // engine, as parameters.
        const bool event = cls == "MouseEvent" || cls == "KeyEvent" || cls == "ControllerEvent";
        if (event)
            params += (params.empty() ? "" : ", ") + cls + " v" + std::to_string(n);
        else
            body += "    " + cls + " v" + std::to_string(n) + " = default(" + cls + ");\n";
        const std::string self = "v" + std::to_string(n++);
        // One member with its parameter types: the first non-virtual method.
        for (const MethodDesc* m = d.methods; m && m->name; ++m) {
            if (m->isVirtual || std::strcmp(m->name, "Init") == 0)
                continue;
            int count = 0;
            for (const ParamDesc* p = m->params; p && p->name; ++p)
                ++count;
            if (count > 7)
                continue;
            std::string decls, args;
            int first = 0;
            // Members of values take the value first: called on it.
            const bool onValue = m->isStatic && count > 0 && (basic || d.valueSize > 0) &&
                                 (TypeText(m->params[0].type) == cls || TypeText(m->params[0].type) == cls + "&");
            if (onValue)
                first = 1;
            for (int i = first; i < count; ++i) {
                if (!args.empty())
                    args += ", ";
                args += Local(TypeText(m->params[i].type), decls, n);
            }
            body += decls;
            body += "    " + (m->isStatic && !onValue ? cls : self) + "." + m->name + "(" + args + ");\n";
            break;
        }
    }
    for (const EnumDesc& e : enums)
        body +=
            "    " + std::string(e.name) + " e" + std::to_string(n++) + " = " + e.name + "." + e.values[0].name + ";\n";
    body += "    Ease ease = Ease.BackIn;\n    BrnField f = BrnField.ObjectName;\n";
    body += "    float t = GetTime();\n    Game g = game;\n";
    const std::string source =
        "class P {\n  static void Unused(" + params + ") {\n" + body + "  }\n  static int Main() { return 1; }\n}\n";
    const zblib::Run run = Execute(source);
    EXPECT_TRUE(run.compiled) << run.report << "\n" << source;
}
