// The tree creator's definitions: classes, structs, interfaces, extensions,
// enums, members and types.

#include <gtest/gtest.h>

#include "zbSource.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/zbTreeCreator.h"

using namespace zbtest;

namespace {

// Most tests hand a text to Source, whose constructor turns it into definitions, and inspect the
// resulting trees without analysing them; only the test of the reported property goes on to
// Compile. TypeText and the bare-block test drive TZorbelSyntax and ZorbelTreeCreator themselves,
// because they enter the grammar at another rule. The trees store names as numbers, which this
// helper turns back into text. A first token of -1 means that a node has no place in the source.
std::string Name(short id) { return TypeName(id); }

// A type text through one of the type entry rules.
antlrcpp::Any TypeText(const std::string& text, eZorbelEntry entry) {
    TZorbelSyntax syntax;
    // ASSERT_TRUE can't be used in a function that returns a value, so a failed parse is only
    // recorded here. The test for a tree then keeps the visitor from running on null, and the
    // caller gets an empty Any.
    EXPECT_TRUE(syntax.Parse(text, entry)) << text;
    if (!syntax.Tree())
        return {};
    ZorbelTreeCreator creator;
    return syntax.Tree()->accept(&creator);
}

}  // namespace

TEST(ZbDefinitions, CompileUnitOrderIsByKind) {
    Source s("struct S { int a; int b; } class C { } enum E { A } interface I { } extension C { void X() { } }");
    // Written as S, C, I, the three come out as I, C, S: interfaces, then classes, then structs.
    // Enums and extensions go to lists of their own.
    ASSERT_EQ(s.result.classes.size(), 3u);
    EXPECT_EQ(Name(s.Class(0)->name), "I");
    EXPECT_TRUE(s.Class(0)->isInterface);
    EXPECT_EQ(Name(s.Class(1)->name), "C");
    EXPECT_EQ(Name(s.Class(2)->name), "S");
    EXPECT_TRUE(s.Class(2)->isStruct);
    // Structs and interfaces have no constructor set at all, while a class has one even when it is
    // empty.
    EXPECT_EQ(s.Class(2)->constructors, nullptr);
    EXPECT_EQ(s.Class(0)->constructors, nullptr);
    ASSERT_EQ(s.Class(2)->fields.size(), 2u);
    EXPECT_EQ(Name(s.Class(2)->fields[1]->name), "b");
    ASSERT_EQ(s.result.enums.size(), 1u);
    ASSERT_EQ(s.result.extensions.size(), 1u);
    EXPECT_EQ(s.result.extensions[0]->target, "C");
    // An extension keeps its position in declRange and leaves the ordinary range empty.
    EXPECT_EQ(s.result.extensions[0]->range.firstToken, -1);
    EXPECT_NE(s.result.extensions[0]->declRange.firstToken, -1);
    ASSERT_NE(s.result.tokens, nullptr);
    // The text holds only definitions; a block appears when statements are parsed through the
    // bare-block entry.
    EXPECT_EQ(s.result.block, nullptr);
}

TEST(ZbDefinitions, ClassMembersAndThis) {
    Source s("sealed class C<T, U> : Base<int>, IRun {\n"
             "  static weak Foo a, b;\n"
             "  int M(int x) { return x; }\n"
             "  static int S() { return 1; }\n"
             "  T G<V>(V v) { return default(T); }\n"
             "  ref int R() { return 0; }\n"
             "  C(int n) : Base(1), Other(2, 3) { }\n"
             "  ~C { } ~C { }\n"
             "}");
    ClassDef* c = s.Class(0);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isSealed);
    ASSERT_EQ(c->templateParams.size(), 2u);
    ASSERT_EQ(c->fields.size(), 2u);
    // One declaration with two names makes two fields, which share the static flag, the weak mode
    // (2) and the starting token.
    for (VariableDef* v : c->fields) {
        EXPECT_TRUE(v->isStatic);
        EXPECT_EQ(v->referenceMode, 2);
        EXPECT_EQ(v->range.firstToken, c->fields[0]->range.firstToken);
    }
    // Template methods first, then the others in written order.
    ASSERT_EQ(c->methods.size(), 4u);
    // G is written third but comes first as the only template method; M, S and R follow in the
    // order of the source.
    EXPECT_EQ(Name(c->methods[0]->name), "G");
    EXPECT_EQ(c->methods[0]->templateParams.size(), 1u);
    EXPECT_EQ(Name(c->methods[1]->name), "M");
    FunctionDef* m = c->methods[1];
    // The receiver is inserted as the first parameter, so M(int x) has two. It was never written
    // in the source, hence its empty range, and its type is the class with its own parameters,
    // C<T, U>.
    ASSERT_EQ(m->params.size(), 2u);
    EXPECT_EQ(m->params[0]->name, pnThis);
    EXPECT_EQ(m->params[0]->range.firstToken, -1);
    ASSERT_EQ(m->params[0]->type.templateArgs.size(), 2u);
    EXPECT_EQ(Name(m->params[0]->type.templateArgs[1].name), "U");
    EXPECT_EQ(m->virtualMode, vmNone);
    EXPECT_TRUE(c->methods[2]->params.empty());  // static: no receiver
    EXPECT_TRUE(c->methods[3]->returnType.isRef);
    ASSERT_EQ(c->constructors->overloads.size(), 1u);
    FunctionDef* k = c->constructors->overloads[0];
    // Constructors carry no name and are found through the class's constructor set.
    EXPECT_EQ(k->name, 0);
    // Both initialisers are kept in written order, though only Base is among the supers; nothing
    // is looked up at this stage.
    ASSERT_EQ(k->initialisers.size(), 2u);
    EXPECT_EQ(Name(k->initialisers[0].name), "Base");
    EXPECT_EQ(k->initialisers[1].args.size(), 2u);
    ASSERT_NE(c->destructor, nullptr);
    EXPECT_EQ(c->destructor->functionKind, fkDestructor);
    // The base class and the interface share one list, in the order written.
    ASSERT_EQ(c->supers.size(), 2u);
    EXPECT_EQ(Name(c->supers[0].name), "Base");
    ASSERT_EQ(c->supers[0].templateArgs.size(), 1u);
    EXPECT_EQ(c->supers[0].templateArgs[0].kind, bpInt);
    EXPECT_EQ(Name(c->supers[1].name), "IRun");
}

TEST(ZbDefinitions, EmptyClassStillHasConstructors) {
    Source s("class C { virtual void V() { } override void O() { } }");
    ASSERT_NE(s.Class(0)->constructors, nullptr);
    EXPECT_TRUE(s.Class(0)->constructors->overloads.empty());
    EXPECT_EQ(s.Class(0)->methods[0]->virtualMode, vmVirtual);
    EXPECT_EQ(s.Class(0)->methods[1]->virtualMode, vmOverride);
}

TEST(ZbDefinitions, PropertyForms) {
    struct Row {
        const char* source;
        // The first two columns tell whether an accessor with a body is attached, isAuto whether a
        // bare "get;" was written, and noSetter whether there is no set at all. The last can't be
        // derived from the setter pointer: "{ get => 1; set; }" has no setter function and yet
        // isn't read-only.
        bool getter, setter, isAuto, noSetter;
    } rows[] = {
        {"int P => 1;", true, false, false, true},
        {"int P { get; }", false, false, true, true},
        {"int P { get; set; }", false, false, true, false},
        {"int P { get { return 1; } }", true, false, false, true},
        {"int P { get => 1; set; }", true, false, false, false},
        {"int P { get { return 1; } set { } }", true, true, false, false},
        // The set block beside "get;" is kept for the declaration pass to report.
        {"int P { get; set { } }", false, true, true, false},
    };
    for (const Row& r : rows) {
        Source s(std::string("class C { ") + r.source + " }");
        ASSERT_NE(s.Class(0), nullptr) << r.source;
        ASSERT_EQ(s.Class(0)->properties.size(), 1u) << r.source;
        FieldDef* p = s.Class(0)->properties[0];
        EXPECT_EQ(p->getter != nullptr, r.getter) << r.source;
        EXPECT_EQ(p->setter != nullptr, r.setter) << r.source;
        EXPECT_EQ(p->isAuto, r.isAuto) << r.source;
        EXPECT_EQ(p->isReadOnly, r.noSetter) << r.source;
        if (p->getter) {
            EXPECT_EQ(p->getter->params.size(), 1u) << r.source;  // this
        }
        if (p->setter) {
            // The receiver comes first, then the new value, which has the property's own type.
            ASSERT_EQ(p->setter->params.size(), 2u) << r.source;
            EXPECT_EQ(p->setter->params[1]->name, pnNewValue);
            EXPECT_EQ(p->setter->params[1]->type.kind, bpInt);
        }
    }
    Source st("class C { static int P { get { return 1; } set { } } }");
    // Without a receiver the getter's parameters drop from one to none and the setter's from two
    // to one.
    EXPECT_TRUE(st.Class(0)->properties[0]->getter->params.empty());
    EXPECT_EQ(st.Class(0)->properties[0]->setter->params.size(), 1u);
}

TEST(ZbDefinitions, AutoPropertyWithSetBlockIsReported) {
    Source s("class C { int P { get; set { } } }");
    // The tree creator accepts this form and keeps both parts; it is Compile that refuses it.
    EXPECT_FALSE(s.Compile());
    ASSERT_EQ(s.result.messages.size(), 1u);
    // The marks start under "int", after the ten characters of "class C { ", and end under the
    // property's closing brace, so only the property is underlined.
    EXPECT_EQ(s.Report(), "line 1: auto property P can't have a set block:\n"
                          "class C { int P { get; set { } } }\n"
                          "          ######################");
}

TEST(ZbDefinitions, InterfaceMembers) {
    Source s("interface IRun<T> { int Speed(int x); string Name { get; } int Mode { get; set; } }");
    ClassDef* i = s.Class(0);
    ASSERT_EQ(i->interfaceMethods.size(), 1u);
    // The receiver and x.
    ASSERT_EQ(i->interfaceMethods[0]->params.size(), 2u);
    // The receiver of a generic interface has no template arguments.
    EXPECT_TRUE(i->interfaceMethods[0]->params[0]->type.templateArgs.empty());
    ASSERT_EQ(i->interfaceProperties.size(), 2u);
    EXPECT_TRUE(i->interfaceProperties[0]->isReadOnly);
    EXPECT_FALSE(i->interfaceProperties[1]->isReadOnly);
}

TEST(ZbDefinitions, ExtensionMethods) {
    Source s("extension List<T> { void A() { } static void B() { } T C<U>(U u) { return default(T); } }");
    ExtensionDef* e = s.result.extensions[0];
    ASSERT_EQ(e->templateParams.size(), 1u);
    ASSERT_EQ(e->methods.size(), 3u);
    // C is the only template method, so it moves to the front; A becomes methods[1] and the static
    // B methods[2].
    EXPECT_EQ(Name(e->methods[0]->name), "C");
    // The receiver's type is rebuilt from the extension's header, so it is List<T> and not a bare
    // List.
    const bpType& self = e->methods[1]->params[0]->type;
    EXPECT_EQ(Name(self.name), "List");
    ASSERT_EQ(self.templateArgs.size(), 1u);
    EXPECT_EQ(Name(self.templateArgs[0].name), "T");
    EXPECT_TRUE(e->methods[2]->params.empty());
}

TEST(ZbDefinitions, EnumNumbering) {
    Source s("enum A { X, Y, Z } enum B { X, Y = 5, Z } enum C { X = 3, Y = 3 } enum D { X = 0x1F, Y = 0xffffffff }");
    // Values needn't be unique: in B the Z after Y = 5 is 5 as well, and C gives 3 twice.
    // Hexadecimal is accepted, and 0xffffffff, with all 32 bits set, comes out as the int -1.
    std::vector<std::vector<int>> want = {{0, 1, 2}, {0, 5, 5}, {3, 3}, {31, -1}};
    ASSERT_EQ(s.result.enums.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EnumDef* e = s.result.enums[i];
        EXPECT_EQ(e->range.firstToken, -1);
        ASSERT_EQ(e->values.size(), want[i].size());
        for (size_t v = 0; v < want[i].size(); ++v)
            EXPECT_EQ(e->values[v].value, want[i][v]) << i << "/" << v;
    }
}

TEST(ZbDefinitions, Types) {
    // Class with exactly one argument is a kind of its own: the argument becomes the name and no
    // arguments are left. Without arguments or with two it is an ordinary object type called
    // "Class". "Array<int>" and "int[]" give the same result, and an unknown name is simply an
    // object type, since no lookup takes place here.
    struct Row {
        const char* text;
        int kind;
        const char* name;
        size_t args;
        bool ref;
    } rows[] = {
        {"Class<Item>", bpClass, "Item", 0, false},
        {"Class", bpObject, "Class", 0, false},
        {"Class<A, B>", bpObject, "Class", 2, false},
        {"Array<int>", bpArray, "", 1, false},
        {"int[]", bpArray, "", 1, false},
        {"ref Foo", bpObject, "Foo", 0, true},
        {"Unknown", bpObject, "Unknown", 0, false},
        {"string", bpString, "", 0, false},
    };
    for (const Row& r : rows) {
        antlrcpp::Any a = TypeText(r.text, eZorbelEntry::TypeEof);
        ASSERT_TRUE(a.is<bpType>()) << r.text;
        bpType t = a.as<bpType>();
        EXPECT_EQ(t.kind, r.kind) << r.text;
        EXPECT_EQ(Name(t.name), r.name) << r.text;
        EXPECT_EQ(t.templateArgs.size(), r.args) << r.text;
        EXPECT_EQ(t.isRef, r.ref) << r.text;
    }
    // The brackets apply to the whole type before them: an array of Class<Item>, not a class of
    // arrays.
    bpType nested = TypeText("Class<Item>[]", eZorbelEntry::TypeEof).as<bpType>();
    ASSERT_EQ(nested.kind, bpArray);
    EXPECT_EQ(nested.templateArgs[0].kind, bpClass);
    bpType twice = TypeText("int[][]", eZorbelEntry::TypeEof).as<bpType>();
    EXPECT_EQ(twice.templateArgs[0].kind, bpArray);

    bpType sig = TypeText("Handler<int,string>(float)", eZorbelEntry::TypeList).as<bpType>();
    EXPECT_EQ(sig.kind, bpFuncPtr);
    // In a signature, the name and its angle brackets are kept as one flat text, and the types in
    // parentheses become the template arguments.
    EXPECT_EQ(Name(sig.name), "Handler<int,string>");
    ASSERT_EQ(sig.templateArgs.size(), 1u);
    EXPECT_EQ(sig.templateArgs[0].kind, bpFloat);
    bpType dotted = TypeText(".Name()", eZorbelEntry::TypeList).as<bpType>();
    // The leading dot is not part of the name, and empty parentheses give an empty argument list.
    EXPECT_EQ(Name(dotted.name), "Name");
    EXPECT_TRUE(dotted.templateArgs.empty());
    auto list = TypeText("int, Foo", eZorbelEntry::Types).as<std::vector<bpType>>();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].kind, bpObject);
}

TEST(ZbDefinitions, TypePositionsAreRecordedWithoutRef) {
    // The result is ignored; the call is made for the entry it leaves in typeNodes(), which is
    // keyed by token position.
    TypeText("ref Foo", eZorbelEntry::TypeEof);
    auto stored = typeNodes().find(2);  // "ref" is token 0, the blank 1, then Foo
    ASSERT_NE(stored, typeNodes().end());
    EXPECT_EQ(Name(stored->second.name), "Foo");
    EXPECT_FALSE(stored->second.isRef);
    // The table outlives a single parse and may hold entries of other tests, so its size is
    // compared with itself and not with a fixed number.
    const size_t size = typeNodes().size();
    TypeText("ref Foo", eZorbelEntry::TypeEof);
    EXPECT_EQ(typeNodes().size(), size);  // the same positions again
}

TEST(ZbDefinitions, BareBlockEntry) {
    TZorbelSyntax syntax;
    ASSERT_TRUE(syntax.Parse("x = 1; y();", eZorbelEntry::BlockEof));
    ZorbelTreeCreator creator;
    antlrcpp::Any a = syntax.Tree()->accept(&creator);
    ASSERT_TRUE(a.is<CompileResult>());
    // Taken by reference, so that the cleanup at the end works on the result held in the Any and
    // not on a copy.
    CompileResult& r = a.as<CompileResult&>();
    ASSERT_NE(r.block, nullptr);
    EXPECT_EQ(static_cast<BlockNode*>(r.block)->statements.size(), 2u);
    EXPECT_TRUE(r.classes.empty());
    // No Source owns this result, so the test has to free the definitions itself.
    r.DeleteDefinitions();
}

TEST(ZbDefinitions, StaticConstructor) {
    Source s("class C { static { } }");
    ASSERT_NE(s.Class(0), nullptr);
    // The block is stored apart from the constructors and, being static, has no receiver.
    ASSERT_NE(s.Class(0)->staticInitialiser, nullptr);
    EXPECT_EQ(s.Class(0)->staticInitialiser->functionKind, fkStaticInit);
    EXPECT_TRUE(s.Class(0)->staticInitialiser->params.empty());
}
