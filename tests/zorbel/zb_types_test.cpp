// Type descriptors: interned names, readable names, sizes, sameness and
// assignability, template substitution and name resolution.

#include <gtest/gtest.h>

#include "zbBuilder.h"
#include "zorbel/zbStruct.h"

using namespace zbtest;

namespace {

// The rows are samples with gaps between their ids, tried in both directions: text to id through
// TypeLookup, and id back to text through TypeName. A preset that moved by one place would fail
// both checks.
TEST(ZbNames, PresetIdsAreFixed) {
    struct Row {
        short id;
        const char* text;
    } rows[] = {{1, "object"},      {3, "null"},     {6, "wstring"},     {13, "CoroutineVoid"},
                {24, "Enumerable"}, {26, "this"},    {30, "newValue"},   {32, "Assign"},
                {38, "Len"},        {44, "__state"}, {45, "AudioSource"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(TypeLookup(r.text), r.id);
        EXPECT_STREQ(TypeName(r.id), r.text);
    }
    // A lower bound and not an equality, because other tests in the same process intern names of
    // their own and the table keeps them.
    EXPECT_GE(TypeNames().size(), static_cast<size_t>(kPresetNameCount));
}

// The empty string maps to id 0 without growing the table, which is why the size is taken first. A
// new name gets an id past the presets, and asking again with a std::string must give that same
// id. Ids that were not handed out, here -1 and 32767, read back as an empty text. The 32767 check
// relies on this process holding fewer than 32768 names.
TEST(ZbNames, LookupInternsOnceAndEmptyIsZero) {
    size_t before = TypeNames().size();
    EXPECT_EQ(TypeLookup(""), 0);
    EXPECT_EQ(TypeNames().size(), before);
    short a = TypeLookup("SomeFreshName");
    EXPECT_GE(a, kPresetNameCount);
    EXPECT_EQ(TypeLookup(std::string("SomeFreshName")), a);
    EXPECT_STREQ(TypeName(a), "SomeFreshName");
    EXPECT_STREQ(TypeName(-1), "");
    EXPECT_STREQ(TypeName(32767), "");
}

// The registry of ids by text holds every interned name, those interned
// before it was first asked for and those after.
TEST(ZbNames, TypesHoldsEveryInternedName) {
    // This name is interned before the test touches Types(), the other one after it. The first
    // covers names that the registry has to pick up when it is asked for, the second covers a
    // lookup that has to reach the name list and the registry together.
    const short before = TypeLookup("NameBeforeTypesIsRead");
    int id = -1;
    ASSERT_TRUE(Types().get("NameBeforeTypesIsRead", &id));
    EXPECT_EQ(id, before);
    const short after = TypeLookup("NameAfterTypesIsRead");
    ASSERT_TRUE(Types().get("NameAfterTypesIsRead", &id));
    EXPECT_EQ(id, after);
    ASSERT_TRUE(Types().get("object", &id));
    EXPECT_EQ(id, 1);
    // Equal sizes rule out a name that sits in the list but not in the registry, and the reverse.
    // The three lookups above could not show that for names they do not ask about.
    EXPECT_EQ(Types().size(), TypeNames().size());
}

// A full table is an error, never a wrapped id; run in a child so the table
// of this process stays usable.
TEST(ZbNamesDeathTest, FullTableGivesMinusOne) {
    // Ids are shorts that start at 0, so 32768 names use up 0 to 32767 and one more would wrap to
    // a negative id. The child fills the table to that size, then expects -1 for a new name, a
    // valid id for the already interned "fill0", and an unchanged size. It exits with 0 if the
    // three conditions hold. The loop is bounded by the table size, not by i, since the number of
    // names present at the start is not fixed.
    EXPECT_EXIT(
        {
            for (int i = 0; TypeNames().size() < 32768; ++i)
                TypeLookup("fill" + std::to_string(i));
            short last = TypeLookup("one too many");
            short again = TypeLookup("fill0");
            std::exit(last == -1 && again >= 0 && TypeNames().size() == 32768 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A fresh process (the threadsafe style runs the test binary again): nothing
// is interned or registered before the first use.
TEST(ZbRegistriesDeathTest, EmptyBeforeFirstUse) {
    // The style is a process-wide gtest flag, so the old value is kept and put back at the end for
    // the other death tests. With the "fast" style the child would be a fork of this process and
    // would inherit registries that earlier tests had filled.
    std::string style = ::testing::FLAGS_gtest_death_test_style;
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Calling an accessor must not fill what it returns: the checks run one after another in a
    // single expression, so a registry filled as a side effect of an earlier accessor would show
    // up as not empty in a later one.
    EXPECT_EXIT(
        {
            bool empty = TypeNames().empty() && bpTypeNames().empty() && bpBlocksClasses().empty() &&
                         bpBlocksEnums().empty() && bpInternalClasses().empty() && bpInternalTypes().empty() &&
                         bpGlobalEnums().empty() && bpGlobals().empty() && BoxSystemHashMap().empty() &&
                         Types().empty() && arrayClass().members.empty();
            std::exit(empty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::testing::FLAGS_gtest_death_test_style = style;
}

// The rows hold pointers, so the constants themselves are examined and not copies. Two of them
// carry a name: type_wstring is a struct named pnWString, and type_nil_struct is an object named
// pnNull. The others are told apart by kind alone and keep name 0.
TEST(ZbTypes, PresetConstants) {
    struct Row {
        const bpType* t;
        BlockParamType kind;
        short name;
    } rows[] = {{&type_wstring, bpStruct, pnWString},
                {&type_string, bpString, 0},
                {&type_bool, bpBool, 0},
                {&type_int, bpInt, 0},
                {&type_byte, bpByte, 0},
                {&type_char, bpChar, 0},
                {&type_float, bpFloat, 0},
                {&type_nil, bpNil, 0},
                {&type_nil_struct, bpObject, pnNull},
                {&type_enum, bpEnum, 0},
                {&type_double, bpDouble, 0},
                {&type_long, bpLong, 0},
                {&type_ptr, bpPtr, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.t->kind, r.kind);
        EXPECT_EQ(r.t->name, r.name);
        EXPECT_FALSE(r.t->isRef);
        EXPECT_TRUE(r.t->templateArgs.empty());
    }
}

TEST(ZbTypes, RegistriesExistWith128Buckets) {
    EXPECT_EQ(bpTypeNames().GetBucketCount(), 128);
    EXPECT_EQ(bpBlocksClasses().GetBucketCount(), 128);
    EXPECT_EQ(bpInternalTypes().GetBucketCount(), 128);
    EXPECT_EQ(bpGlobals().GetBucketCount(), 128);
    EXPECT_EQ(BoxSystemHashMap().GetBucketCount(), 128);
    EXPECT_EQ(Types().GetBucketCount(), 128);
    EXPECT_TRUE(arrayClass().isBuiltIn);
    EXPECT_TRUE(arrayClass().members.empty());
    // The keyword registry starts out empty in a fresh process. Registering here lets the two
    // lookups below succeed even when this test is run by itself or before the others.
    RegisterTypeKeywords();
    BlockParamType k = bpNil;
    ASSERT_TRUE(bpTypeNames().get(TypeLookup("IntPtr"), &k));
    EXPECT_EQ(k, bpPtr);
    ASSERT_TRUE(bpTypeNames().get(TypeLookup("Func"), &k));
    EXPECT_EQ(k, bpFunc);
}

// Names are built recursively from the kind, the ref flag and the template arguments. The flag
// noPrefix drops the outer "ref" and leaves an element's own: a ref to an array of ref int still
// gives "ref int[]". An array of refs and a ref to an array print the same text, so the text
// cannot tell them apart.
TEST(ZbTypes, GetName) {
    bpType refInt(bpInt, true);
    bpType dict = Named("Dictionary");
    dict.templateArgs = {type_string, type_int};
    // A type named pnNull prints as "object", and its template arguments are left out of the text.
    bpType nullNamed(pnNull, false);
    nullNamed.templateArgs = {type_int};
    // The ref flag set on this struct does not show in its name: the expected text is "Vec", while
    // the ref Dictionary below does get the prefix.
    bpType structT = Named("Vec");
    structT.kind = bpStruct;
    structT.isRef = true;
    bpType classRef = Named("Foo");
    classRef.kind = bpClass;
    bpType namedPtr = Named("Handle", true);
    namedPtr.kind = bpPtr;
    bpType enumT(bpEnum);
    enumT.name = TypeLookup("Colour");
    // An array is expected to have one element type. With two arguments the name falls back to the
    // bare "Array" and does not pick one of them.
    bpType twoArgArray(bpArray, type_int, type_int);
    struct Row {
        bpType t;
        bool noPrefix;
        const char* text;
    } rows[] = {
        {refInt, false, "ref int"},
        {refInt, true, "int"},
        {Array(refInt), false, "ref int[]"},
        {Array(refInt).Ref(), true, "ref int[]"},
        {Array(type_int).Ref(), false, "ref int[]"},
        {twoArgArray, false, "Array"},
        {nullNamed, false, "object"},
        {dict, false, "Dictionary<string,int>"},
        {dict.Ref(), false, "ref Dictionary<string,int>"},
        {structT, false, "Vec"},
        {bpType(bpFuncPtr, type_int, type_string), false, "FuncPtr<int,string>"},
        {bpType(bpMemFuncPtr, Named("A"), type_nil), false, "MemFuncPtr<A,void>"},
        {bpType(bpFunc, type_bool).Ref(), false, "ref Func<bool>"},
        {bpType(bpRange), false, "range"},
        {classRef, false, "Class<Foo>"},
        {type_ptr, false, "IntPtr"},
        {namedPtr, false, "ref Handle"},
        {enumT, false, "Colour"},
        {bpType(bpFlowIn), false, "<>"},
        {bpType(bpNoValue), false, "<>"},
        {bpType(bpAny), false, "any"},
        {type_byte, false, "byte"},
        {type_nil, false, "void"},
        {bpType(bpReserved), false, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.t.GetName(r.noPrefix), r.text);
    // GetBlockName differs from GetName for the class kind: the same type gives "Class<Foo>" there
    // and "Foo" here. For a ref int both give the same text.
    EXPECT_EQ(classRef.GetBlockName(false), "Foo");
    EXPECT_EQ(refInt.GetBlockName(false), "ref int");
}

// GetSize returns bytes. Is4BytesType is true for bool, int, char, float and enum, but not for
// byte, which takes 1. The kinds that live on the stack are string (24) and range (16); object,
// array and closure are reference counted. A value outside the enumeration, here 99, has size 0
// and answers false to the three predicates.
TEST(ZbTypes, SizesAndPredicates) {
    struct Row {
        BlockParamType kind;
        int size;
        bool four, stack, counted;
    } rows[] = {
        {bpNil, 0, false, false, false},
        {bpFlowIn, 0, false, false, false},
        {bpAny, 8, false, false, false},
        {bpBool, 4, true, false, false},
        {bpInt, 4, true, false, false},
        {bpChar, 4, true, false, false},
        {bpFloat, 4, true, false, false},
        {bpDouble, 8, false, false, false},
        {bpLong, 8, false, false, false},
        {bpEnum, 4, true, false, false},
        {bpString, 24, false, true, false},
        {bpObject, 8, false, false, true},
        {bpArray, 8, false, false, true},
        {bpReserved, 0, false, false, false},
        {bpFuncPtr, 8, false, false, false},
        {bpMemFuncPtr, 8, false, false, false},
        {bpFunc, 8, false, false, true},
        {bpRange, 16, false, true, false},
        {bpClass, 8, false, false, false},
        {bpPtr, 8, false, false, false},
        {bpByte, 1, false, false, false},
        {bpNoValue, 0, false, false, false},
        {static_cast<BlockParamType>(99), 0, false, false, false},
    };
    for (const Row& r : rows) {
        bpType t(r.kind);
        SCOPED_TRACE(static_cast<int>(r.kind));
        EXPECT_EQ(t.GetSize(), r.size);
        EXPECT_EQ(t.Is4BytesType(), r.four);
        EXPECT_EQ(t.IsStackType(), r.stack);
        EXPECT_EQ(t.IsRefCountType(), r.counted);
    }
    // A struct has no fixed size, so it is kept out of the table above: the size is read from
    // structSize of the bound ClassDef. Without a binding the answer is 0 and not a failure.
    ClassDef s;
    s.isStruct = true;
    s.structSize = 12;
    bpType st(bpStruct);
    st.classDef = &s;
    EXPECT_EQ(st.GetSize(), 12);
    EXPECT_EQ(bpType(bpStruct).GetSize(), 0);
}

// evenForRef asks for the release function although the type is a ref, and weak selects the weak
// variant for objects and arrays. A ref to an object or a closure gives null by default, since a
// ref does not own its target, yet a ref string still gives the string cleanup. An int has nothing
// to release and gives null even with evenForRef.
TEST(ZbTypes, Deallocators) {
    ClassDef s;
    s.isStruct = true;
    // For a struct the answer comes from its class definition. The string cleanup is borrowed as a
    // function with a fitting signature; what counts is that the pointer set here is the one
    // returned.
    s.structCleanup = &zb_string::CleanUp;
    bpType st(bpStruct);
    st.classDef = &s;
    struct Row {
        bpType t;
        bool evenForRef, weak;
        zbDeallocator expected;
    } rows[] = {
        {type_string, false, false, &zb_string::CleanUp},
        {type_string.Ref(), false, false, &zb_string::CleanUp},
        {Named("A"), false, false, &StructDeref},
        {Named("A"), false, true, &StructWeakDeref},
        {Named("A", true), false, false, nullptr},
        {Named("A", true), true, false, &StructDeref},
        {Array(type_int), false, true, &StructWeakDeref},
        {bpType(bpFunc, type_nil), false, false, &ScopeFuncDeref},
        {bpType(bpFunc, type_nil).Ref(), false, false, nullptr},
        {st, false, false, &zb_string::CleanUp},
        {type_int, true, false, nullptr},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.t.GetDeallocator(r.evenForRef, r.weak), r.expected) << r.t.GetName(false);
}

// Same is not symmetric: object accepts null, but null does not accept object. The operators ==
// and != are checked to follow Same, so the order of the operands matters for them as well.
TEST(ZbTypes, Same) {
    bpType object(pnObject, false), null(pnNull, false);
    struct Row {
        bpType a, b;
        bool same;
    } rows[] = {
        {type_int, type_int, true},
        {type_int, type_int.Ref(), true},  // the ref flag is not compared
        {type_int, type_float, false},
        {object, null, true},
        {null, object, false},
        {Named("A"), Named("B"), false},
        {Array(type_int), Array(type_int), true},
        {Array(type_int), Array(type_float), false},
        {bpType(bpFunc, type_int), bpType(bpFunc, type_int, type_int), false},
        {bpType(bpEnum), bpType(bpEnum), true},  // names count for object, struct and pointer kinds only
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.a.Same(r.b), r.same) << r.a.GetName(false) << " / " << r.b.GetName(false);
        EXPECT_EQ(r.a == r.b, r.same);
        EXPECT_EQ(r.a != r.b, !r.same);
    }
    // The overload that takes a node looks at the expression and not just at its type: an int
    // literal counts as float but not as double. A node that is not a literal is judged by the
    // type it carries.
    IntNode literal(3);
    TypedNode floatNode(type_float);
    EXPECT_TRUE(type_float.Same(&literal));
    EXPECT_FALSE(type_double.Same(&literal));
    EXPECT_TRUE(type_float.Same(&floatNode));
    EXPECT_TRUE(type_float.SameOrAssignable(&literal));
}

// In function types the return type is the last argument, and in member function types the
// receiver is the first. FuncPtr<int,string> and FuncPtr<int,int> therefore match except for the
// return. MemFuncPtr<IA,int,int> and MemFuncPtr<A,int,int> match once the receiver is ignored, but
// not if the return differs too. With an int as receiver, even two equal types fail
// SameIgnoringReceiver.
TEST(ZbTypes, SameExceptReturnAndIgnoringReceiver) {
    bpType a = Named("A"), b = Named("B"), ia = Named("IA");
    bpType pa = bpType(bpPtr);
    pa.name = a.name;
    struct Row {
        bpType x, y;
        bool exceptReturn, ignoringReceiver;
    } rows[] = {
        {bpType(bpFuncPtr, type_int, type_string), bpType(bpFuncPtr, type_int, type_int), true, false},
        {bpType(bpFuncPtr, type_string), bpType(bpFuncPtr, type_int), true, false},
        {bpType(bpMemFuncPtr, ia, type_int, type_int), bpType(bpMemFuncPtr, a, type_int, type_int), false, true},
        {bpType(bpMemFuncPtr, ia, type_int, type_int), bpType(bpMemFuncPtr, a, type_int, type_string), false, false},
        {bpType(bpMemFuncPtr, type_int, type_int), bpType(bpMemFuncPtr, type_int, type_int), true, false},
        {a, a, true, true},
        {a, b, true, false},
        {pa, a, false, false},  // same name, different kind
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x.GetName(false) + " / " + r.y.GetName(false));
        EXPECT_EQ(r.x.SameExceptReturn(r.y), r.exceptReturn);
        EXPECT_EQ(r.x.SameIgnoringReceiver(r.y), r.ignoringReceiver);
    }
}

TEST(ZbTypes, SameOrAssignableFollowsBasesAndInterfaces) {
    // The interface is listed on the base and not on the derived class, so assigning a Derived to
    // an Intf makes the walk go up to the base first and look at its interfaces there.
    ClassDef base, derived, unrelated, intf;
    intf.isInterface = true;
    derived.base = &base;
    base.interfaces.push_back(&intf);
    auto ref = [](ClassDef* c, BlockParamType k = bpObject) {
        bpType t(k);
        t.name = 0;
        t.classDef = c;
        return t;
    };
    bpType tBase = ref(&base), tDerived = ref(&derived), tIntf = ref(&intf), tOther = ref(&unrelated);
    // Distinct names are needed because Same compares names for object kinds. If the four kept
    // name 0, they would count as the same type before the bases were looked at, and the negative
    // checks would fail.
    tBase.name = TypeLookup("Base");
    tDerived.name = TypeLookup("Derived");
    tIntf.name = TypeLookup("Intf");
    tOther.name = TypeLookup("Other");
    EXPECT_TRUE(tBase.SameOrAssignable(&tDerived));
    EXPECT_TRUE(tIntf.SameOrAssignable(&tDerived));
    EXPECT_FALSE(tDerived.SameOrAssignable(&tBase));
    EXPECT_FALSE(tBase.SameOrAssignable(&tOther));
    // The cast picks the overload for types; a bare nullptr would fit the one for nodes as well. A
    // missing source type is not assignable, and the call must return instead of reading it.
    EXPECT_FALSE(tBase.SameOrAssignable(static_cast<const bpType*>(nullptr)));
    bpType intKind = type_int;
    EXPECT_FALSE(intKind.SameOrAssignable(&tDerived));
}

// The two vectors run in parallel: names[i] is replaced by types[i]. List<T,U[]> with T as int and
// U as string becomes List<int,string[]>, so the substitution also reaches inside the array. A ref
// flag on the parameter survives the replacement, which turns ref T into ref int.
TEST(ZbTypes, CloneTemplateSubstitutes) {
    short t = TypeLookup("T"), u = TypeLookup("U");
    std::vector<short> names{t, u};
    ClassDef bound;
    bpType boundInt = type_int;
    boundInt.classDef = &bound;
    std::vector<bpType> types{boundInt, type_string};
    bpType list = Named("List");
    list.templateArgs = {bpType(t, false), Array(bpType(u, false))};
    bpType clone = list.CloneTemplate(names, types);
    EXPECT_EQ(clone.GetName(false), "List<int,string[]>");
    EXPECT_EQ(clone.templateArgs[0].classDef, &bound);  // the argument's resolution comes along
    EXPECT_EQ(clone.classDef, nullptr);
    EXPECT_EQ(bpType(t, true).CloneTemplate(names, types).GetName(false), "ref int");
    bpType ptrT(bpPtr);
    ptrT.name = t;
    EXPECT_EQ(ptrT.CloneTemplate(names, types).kind, bpPtr);  // only object and struct kinds are replaced
}

TEST(ZbResolve, Messages) {
    Builder b;
    ClassDef* pair = b.Class("Pair2");
    pair->templateParams = {TypeLookup("K"), TypeLookup("V")};
    bpType three = Named("Pair2");
    three.templateArgs = {type_int, type_int, type_int};
    bpType unknownGeneric = Named("NoSuchGeneric");
    unknownGeneric.templateArgs = {type_int};
    bpType intArgs = type_int;
    intArgs.templateArgs = {type_int};
    bpType enumT(bpEnum);
    enumT.name = TypeLookup("NoSuchEnum");
    struct Row {
        bpType t;
        bool ok;
        const char* messages;
    } rows[] = {
        {Named("NoSuchClass"), false, "can't resolve NoSuchClass"},
        {three, false, "template arguments count mismatch"},
        {unknownGeneric, false, "can't resolve NoSuchGeneric<int>"},
        {bpType(bpArray, type_int, type_int), false, "array requires one type"},
        {Array(Named("Missing")), false, "can't resolve Missing"},
        {intArgs, false, "type cannot be templated"},
        {enumT, false, "can't resolve NoSuchEnum"},
        {bpType(bpEnum), true, ""},
        {type_nil, true, ""},
        {bpType(bpFuncPtr, Named("Gone"), type_int), false, "can't resolve Gone"},
    };
    // Each row is taken by value because ResolveNames writes into the type it is called on. The
    // messages are cleared per row, since the builder would otherwise return those of earlier rows
    // joined with the new one.
    for (Row r : rows) {
        b.stack.messages.clear();
        SCOPED_TRACE(r.t.GetName(false));
        EXPECT_EQ(r.t.ResolveNames(&b.stack, nullptr), r.ok);
        EXPECT_EQ(b.Messages(), r.messages);
    }
    // Reported without a node: tokens 0 and 0.
    ASSERT_FALSE(b.stack.messages.empty());
    // The message examined here was left by the last row, the unresolved "Gone", because messages
    // are cleared at the start of a row and not at its end.
    EXPECT_EQ(b.stack.messages.back().firstToken, 0);
}

// The three types are made from nothing but a name, and resolving decides their kind by what the
// name is bound to: a struct gives bpStruct, a class marked isPointer gives bpPtr, and an entry in
// localEnums gives bpEnum together with its enumDef.
TEST(ZbResolve, ClassesEnumsAndKinds) {
    Builder b;
    ClassDef* s = b.Struct("ResolveStruct");
    ClassDef* p = b.Class("ResolveHandle");
    p->isPointer = true;
    EnumDef colours(TypeLookup("ResolveColours"));
    b.stack.localEnums.put(colours.name, &colours);

    bpType st = Named("ResolveStruct");
    ASSERT_TRUE(st.ResolveNames(&b.stack, nullptr));
    EXPECT_EQ(st.kind, bpStruct);
    EXPECT_EQ(st.classDef, s);
    EXPECT_TRUE(s->phaseOneDone);  // binding declares the class

    bpType ph = Named("ResolveHandle");
    ASSERT_TRUE(ph.ResolveNames(&b.stack, nullptr));
    EXPECT_EQ(ph.kind, bpPtr);

    bpType en = Named("ResolveColours");
    ASSERT_TRUE(en.ResolveNames(&b.stack, nullptr));
    EXPECT_EQ(en.kind, bpEnum);
    EXPECT_EQ(en.enumDef, &colours);
    EXPECT_EQ(en.GetName(false), "ResolveColours");
    EXPECT_EQ(b.Messages(), "");
}

TEST(ZbResolve, TemplateInstanceIsMadeOnce) {
    Builder b;
    ClassDef* list = b.Class("RList");
    short t = TypeLookup("T");
    list->templateParams = {t};
    b.Var(list, "item", bpType(t, false));
    bpType a = Named("RList");
    a.templateArgs = {type_int};
    // The copy is taken before either type is resolved, so it has no class yet. Its own resolving
    // must then find the instance made for the first one, which is what the comparison of the two
    // pointers shows.
    bpType again = a;
    ASSERT_TRUE(a.ResolveNames(&b.stack, nullptr));
    ASSERT_TRUE(again.ResolveNames(&b.stack, nullptr));
    ASSERT_NE(a.classDef, nullptr);
    EXPECT_EQ(a.classDef, again.classDef);
    EXPECT_STREQ(TypeName(a.classDef->name), "RList<int>");
    EXPECT_EQ(a.classDef->templateOrigin, list);
    EXPECT_TRUE(a.classDef->phaseTwoDone);
    ASSERT_EQ(a.classDef->fields.size(), 1u);
    // The field was declared as T; in the instance it has become int, while the instance itself
    // has been taken through phase two by the resolving alone.
    EXPECT_EQ(a.classDef->fields[0]->type->kind, bpInt);
    EXPECT_EQ(b.Messages(), "");
}

// A template holding a bigger instance of itself stops with a message
// instead of instantiating without end.
TEST(ZbResolve, SelfGrowingTemplateStops) {
    Builder b;
    ClassDef* g = b.Class("Grow");
    short t = TypeLookup("T");
    g->templateParams = {t};
    bpType inner = Named("Grow");
    inner.templateArgs = {bpType(t, false)};
    bpType bigger = Named("Grow");
    bigger.templateArgs = {inner};
    // Grow<int> gets a field of type Grow<Grow<int>>, whose own field is Grow<Grow<Grow<int>>>,
    // and so on: each instance asks for one that is a level deeper. A depth limit has to end this,
    // because the names differ and an existing instance is not found.
    b.Var(g, "next", bigger);
    bpType use = Named("Grow");
    use.templateArgs = {type_int};
    // The outer type still resolves, and the failure is reported as a message. The bounds of 4
    // messages and 40 classes make sure that the limit stops the growth early and is not reported
    // again on each level while unwinding.
    EXPECT_TRUE(use.ResolveNames(&b.stack, nullptr));
    ASSERT_FALSE(b.stack.messages.empty());
    EXPECT_EQ(b.stack.messages[0].message.rfind("template instantiation too deep for Grow<Grow<", 0), 0u)
        << b.stack.messages[0].message;
    EXPECT_LE(b.stack.messages.size(), 4u);
    EXPECT_LE(b.stack.localClasses.size(), 40u);
}

// An array type and a closure type are backed by a class made on demand and named after the type's
// text. The element size comes from the argument, 4 for int. A closure class derives from the
// internal object class, and a second Func<int,string> must get the class of the first.
TEST(ZbResolve, ArraysAndClosuresGetClasses) {
    Builder b;
    bpType arr = Array(type_int);
    ASSERT_TRUE(arr.ResolveNames(&b.stack, nullptr));
    ASSERT_NE(arr.classDef, nullptr);
    EXPECT_TRUE(arr.classDef->isArray);
    EXPECT_STREQ(TypeName(arr.classDef->name), "int[]");
    EXPECT_EQ(arr.classDef->elementSize, 4);

    bpType f(bpFunc, type_int, type_string);
    ASSERT_TRUE(f.ResolveNames(&b.stack, nullptr));
    ASSERT_NE(f.classDef, nullptr);
    EXPECT_STREQ(TypeName(f.classDef->name), "Func<int,string>");
    EXPECT_EQ(f.classDef->base, bpInternalClasses().find(static_cast<short>(pnObject))->second);
    bpType g(bpFunc, type_int, type_string);
    ASSERT_TRUE(g.ResolveNames(&b.stack, nullptr));
    EXPECT_EQ(g.classDef, f.classDef);
    EXPECT_EQ(b.Messages(), "");
}

}  // namespace
