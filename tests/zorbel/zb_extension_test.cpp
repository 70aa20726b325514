// Extensions binding methods into existing classes, and enum values.

#include <gtest/gtest.h>

#include "zbBuilder.h"

using namespace zbtest;

namespace {

// Counts its analyses, so that skipped methods show.
class CountedFunction : public FunctionDef {
public:
    // Stays at 0 when the extension leaves the method out and goes to 1 when it is analysed, so
    // the tests can tell both outcomes apart without giving the method a body.
    int analyses = 0;
    CountedFunction() : FunctionDef(kSource) {}
    bool SemanticAnalysis(VariablesStack*) override {
        ++analyses;
        return true;
    }
};

// Builds a method the way an extension declares one. The receiver goes in first under the name
// pnThis, so the script's own parameters start at index 1. The method is appended to x.methods, so
// the order of calls is the order in which PhaseOne meets them.
CountedFunction* ExtMethod(ExtensionDef& x, const char* name, const bpType& receiver, const bpType& ret,
                           std::initializer_list<bpType> params = {}, uint8_t mode = vmNone) {
    auto* f = new CountedFunction();
    f->name = TypeLookup(name);
    f->virtualMode = mode;
    f->returnType = ret;
    f->params.push_back(new bpParam(pnThis, receiver));
    for (const bpType& p : params)
        f->params.push_back(new bpParam(TypeLookup("p"), p));
    x.methods.push_back(f);
    return f;
}

}  // namespace

// Each row offers one method to ExtT, which already has F(int), E() and the field fld, and
// inherits G from ExtBase. PhaseOne binds or refuses it, and the row says what the member lookup
// must then give.
TEST(ZbExtension, BindingRules) {
    struct Case {
        const char* what;
        const char* name;
        bpType ret;
        std::vector<bpType> params;
        uint8_t mode;
        const char* messages;
        const char* bound;  // "new", "replaced", "overload", "" (not bound)
    };
    const Case cases[] = {
        {"same signature", "F", type_int, {type_int}, vmNone, "F already exists with these parameters", ""},
        {"only the return type differs",
         "F",
         type_string,
         {type_int},
         vmNone,
         "F cannot be only different by return type",
         ""},
        {"no parameters, other return", "E", type_string, {}, vmNone, "E cannot be only different by return type", ""},
        {"other parameters", "F", type_int, {type_string}, vmNone, "", "overload"},
        {"inherited namesake", "G", type_int, {}, vmNone, "", "replaced"},
        {"a field's name", "fld", type_int, {}, vmNone, "Name fld is already taken", ""},
        {"virtual", "H", type_int, {}, vmVirtual, "extension can't be virtual or override", ""},
        {"a free name", "H", type_int, {}, vmNone, "", "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Classes and messages are rebuilt for each row, since a method bound by one row would
        // change the lookup in the next.
        Builder b;
        ClassDef* base = b.Class("ExtBase");
        b.Method(base, "G", type_int);
        ClassDef* t = b.Class("ExtT", {Named("ExtBase")});
        FunctionDef* f = b.Method(t, "F", type_int, {type_int});
        b.Method(t, "E", type_int);
        b.Var(t, "fld", type_int);
        b.Declare(t);
        ASSERT_EQ(b.Messages(), "");
        // The range starts at a token other than -1, so that the -1 expected after PhaseOne can't
        // be a mere default.
        ExtensionDef x(TokenRange(3, 9));
        x.target = "ExtT";
        // A vector can't be turned into an initializer_list, so the parameters are added
        // afterwards. That has to happen before PhaseOne, which compares signatures.
        CountedFunction* m = ExtMethod(x, c.name, SelfType(t), c.ret, std::initializer_list<bpType>(), c.mode);
        for (const bpType& p : c.params)
            m->params.push_back(new bpParam(TypeLookup("p"), p));
        x.PhaseOne(&b.stack);
        EXPECT_EQ(b.Messages(), c.messages);
        EXPECT_EQ(x.range.firstToken, -1);
        INode* entry = t->FindMember(m->name);
        const std::string bound = c.bound;
        if (bound == "new" || bound == "replaced") {
            EXPECT_EQ(entry, m);
        }
        // Only a name that ExtT could not find before is listed in extensionMethods. G, which
        // hides an inherited method, and the new overload of F are reachable through the members
        // but not listed.
        if (bound == "new") {
            EXPECT_EQ(t->extensionMethods, std::vector<FunctionDef*>{m});
        } else {
            EXPECT_TRUE(t->extensionMethods.empty());
        }
        if (bound == "overload") {
            ASSERT_NE(entry, nullptr);
            ASSERT_EQ(entry->kind, nkOverloadNode);
            auto* set = static_cast<OverloadNode*>(entry);
            // The extension's method goes in front of the one it joins: F(int) was there first,
            // yet the set reads F(string), F(int).
            EXPECT_EQ(set->overloads, (std::vector<FunctionDef*>{m, f}));
        }
        if (bound.empty()) {
            EXPECT_NE(entry, m);
        }
        // A refused binding doesn't make the analysis fail. Methods refused for a clash of name or
        // signature are still analysed once, just like the bound ones.
        EXPECT_TRUE(x.SemanticAnalysis(&b.stack));
        // The virtual method was never bound: it has no owner and is not analysed.
        EXPECT_EQ(m->analyses, c.mode == vmVirtual ? 0 : 1);
    }
}

// Covers a target whose name already holds an overload set, and shows that one refused method
// doesn't stop the methods after it.
TEST(ZbExtension, OverloadSetTakesItFirstAndOthersStillBind) {
    Builder b;
    ClassDef* t = b.Class("ExtSet");
    FunctionDef* a = b.Method(t, "F", type_int, {type_int});
    FunctionDef* c = b.Method(t, "F", type_int, {type_string});
    b.Declare(t);
    ExtensionDef x;
    x.target = "ExtSet";
    // The refused method is put first on purpose: if PhaseOne gave up at the first error, neither
    // F nor Fresh would be bound.
    ExtMethod(x, "V", SelfType(t), type_nil, {}, vmOverride);
    // Same signature as a member of the set: no clash check against sets.
    CountedFunction* m = ExtMethod(x, "F", SelfType(t), type_int, {type_int});
    CountedFunction* fresh = ExtMethod(x, "Fresh", SelfType(t), type_nil);
    x.PhaseOne(&b.stack);
    EXPECT_EQ(b.Messages(), "extension can't be virtual or override");
    INode* entry = t->FindMember(m->name);
    ASSERT_EQ(entry->kind, nkOverloadNode);
    // The newest method leads the set. The class added a and then c, which gave {c, a}, and the
    // extension puts m in front of both.
    EXPECT_EQ(static_cast<OverloadNode*>(entry)->overloads, (std::vector<FunctionDef*>{m, c, a}));
    EXPECT_EQ(t->FindMember(fresh->name), fresh);
}

TEST(ZbExtension, ArrayTargetAndUnresolvedTarget) {
    Builder b;
    ExtensionDef arrays;
    arrays.target = "Array";
    // The receiver is int although the target is Array, and the method is still bound without a
    // message: the target's name picks the class.
    CountedFunction* m = ExtMethod(arrays, "ExtArrayHelperOnce", type_int, type_int);
    arrays.PhaseOne(&b.stack);
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(m->owner, &arrayClass());
    EXPECT_EQ(arrayClass().FindMember(m->name), m);
    // The global class keeps the method; it belongs to the extension.
    arrayClass().members.remove(m->name);
    // The bound method is held in two places of the global class. Both must let go of it before
    // the extension ends, or later tests would find a stale pointer there.
    std::erase(arrayClass().extensionMethods, m);

    ExtensionDef lost;
    lost.target = "NoSuchExtTarget";
    CountedFunction* n = ExtMethod(lost, "F", bpType(TypeLookup("NoSuchExtTarget"), false), type_int);
    // An unknown target gives one message and leaves the method without an owner. The later
    // analysis then passes over it and still succeeds.
    lost.PhaseOne(&b.stack);
    EXPECT_EQ(b.Messages(), "can't resolve NoSuchExtTarget");
    EXPECT_EQ(n->owner, nullptr);
    EXPECT_TRUE(lost.SemanticAnalysis(&b.stack));
    EXPECT_EQ(n->analyses, 0);

    ExtensionDef generic;
    generic.target = "NoSuchExtTarget2";
    generic.templateParams.push_back("T");
    // The target doesn't exist and PhaseOne has not run, yet the analysis of an extension with
    // template parameters succeeds.
    EXPECT_TRUE(generic.SemanticAnalysis(&b.stack));
}

TEST(ZbExtension, TemplatedExtensionSkipsClashChecksAndDeclaration) {
    Builder b;
    ClassDef* t = b.Class("ExtTpl");
    b.Method(t, "F", type_int);
    b.Declare(t);
    ExtensionDef x;
    x.target = "ExtTpl";
    x.templateParams.push_back("T");
    // F() returning int repeats the signature ExtTpl already has. Without the template parameter
    // this would be reported as already existing.
    CountedFunction* m = ExtMethod(x, "F", SelfType(t), type_int);
    x.PhaseOne(&b.stack);
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(m->owner, t);
    EXPECT_EQ(m->functionType.kind, bpNil);  // no declaration pass
    EXPECT_TRUE(x.SemanticAnalysis(&b.stack));
    // Having an owner is not enough to be analysed: the method is bound to ExtTpl, but the
    // extension's template parameter keeps its body out of this pass.
    EXPECT_EQ(m->analyses, 0);
}

// An enum value builds its own constant node from the number it is given. The negative value shows
// that the sign is kept.
TEST(ZbEnum, ValuesCarryTheirConstantNodes) {
    EnumDef e(TypeLookup("ExtColours"));
    e.values.emplace_back("Red", 1);
    e.values.emplace_back("Blue", -7);
    ASSERT_EQ(e.values.size(), 2u);
    EXPECT_EQ(e.values[1].name, "Blue");
    ASSERT_NE(e.values[1].node, nullptr);
    EXPECT_EQ(e.values[1].node->value, -7);
    EXPECT_EQ(e.values[1].node->range.firstToken, -1);
    EXPECT_EQ(e.kind, nkEnumDef);
    VariablesStack s;
    EXPECT_TRUE(e.SemanticAnalysis(&s));
    // An enum hands back no copy for a template and prints no code, so callers have to cope with
    // null and with an empty string.
    EXPECT_EQ(e.CloneTemplate({}, {}), nullptr);
    EXPECT_EQ(e.ToCode(0), "");
}
