// Main-table lists, interface tables, run-time type records, the run-time
// cast over them, class analysis messages and the generation queue.

#include <gtest/gtest.h>

#include <cstring>

#include "zbBuilder.h"
#include "zorbel/zbGen.h"
#include "zorbel/zbStruct.h"

using namespace zbtest;

namespace {

// Turns a table into one line so that a whole layout can be compared at once: "~" stands for a
// destructor, "-" for an empty slot, and other entries give their name. A table with a destructor,
// an empty slot and F reads "~ - F".
std::string Names(const std::vector<FunctionDef*>& list) {
    std::string out;
    for (FunctionDef* f : list) {
        if (!out.empty())
            out += ' ';
        out += f ? (f->functionKind == fkDestructor ? std::string("~") : std::string(TypeName(f->name))) : "-";
    }
    return out;
}

// Three separate loops, so that the listed classes have all finished one phase before the first of
// them starts the next. Callers list bases and interfaces ahead of the classes that use them.
void Analyse(Builder& b, std::initializer_list<ClassDef*> classes) {
    for (ClassDef* c : classes)
        c->PhaseOne(&b.stack);
    for (ClassDef* c : classes)
        c->PhaseTwo(&b.stack);
    for (ClassDef* c : classes)
        c->SemanticAnalysis(&b.stack);
}

// The entries member points to a word that in turn holds the address of the list, hence the
// dereference. The hierarchy is read unchecked, so the locators have to be generated before this
// is called.
BaseDescriptor** Entries(const ClassDef* c) { return *c->hierarchy->entries; }

}  // namespace

// ---------------------------------------------------------------------------
// Main-table lists

TEST(ZbVtable, DestructorThenNullWithoutVirtuals) {
    // Slot 0 holds the destructor and slot 1 stays empty, so a class without virtual methods still
    // has two entries. The plain method takes no slot; slots for virtual methods start at 2.
    Builder b;
    ClassDef* c = b.Class("VtPlain");
    b.Method(c, "Plain", type_nil);
    Analyse(b, {c});
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(Names(c->vtableFunctions), "~ -");
    EXPECT_EQ(c->vtableFunctions[0], c->destructor);
}

// The derived table starts as a copy of the base layout: F keeps slot 2, the override of G
// replaces the entry at 3, and the new H is appended at 4. F is still the base's own definition,
// and the base's list must not change when the derived class is built.
TEST(ZbVtable, OverridesReplaceInheritedEntries) {
    Builder b;
    ClassDef* base = b.Class("VtBase");
    FunctionDef* f = b.Method(base, "F", type_nil, {}, vmVirtual);
    b.Method(base, "G", type_nil, {}, vmVirtual);
    b.Method(base, "Make", type_nil, {}, vmVirtual, true);  // static: no slot
    ClassDef* derived = b.Class("VtDerived", {Named("VtBase")});
    FunctionDef* g = b.Method(derived, "G", type_nil, {}, vmOverride);
    FunctionDef* h = b.Method(derived, "H", type_nil, {}, vmVirtual);
    Analyse(b, {base, derived});
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(Names(derived->vtableFunctions), "~ - F G H");
    EXPECT_EQ(derived->vtableFunctions[2], f);
    EXPECT_EQ(derived->vtableFunctions[3], g);
    EXPECT_EQ(h->slot, 4);
    EXPECT_EQ(Names(base->vtableFunctions), "~ - F G");
    // Every entry sits at its function's slot.
    for (size_t i = 2; i < derived->vtableFunctions.size(); ++i)
        EXPECT_EQ(derived->vtableFunctions[i]->slot, static_cast<int>(i));
}

// The method takes slot 2 although it is declared after the property, which gets 3 and 4. The
// getter sits in the first of the pair, and the second stays null for a read-only property.
// Together with the two leading entries that makes five.
TEST(ZbVtable, VirtualPropertyTakesTwoSlots) {
    Builder b;
    ClassDef* c = b.Class("VtProp");
    FieldDef* p = b.Prop(c, "Size", type_int);
    p->isVirtual = true;
    p->isAuto = true;
    p->isReadOnly = true;
    b.Method(c, "After", type_nil, {}, vmVirtual);
    Analyse(b, {c});
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(p->slot, 3);
    ASSERT_EQ(c->vtableFunctions.size(), 5u);
    EXPECT_EQ(c->vtableFunctions[3], p->getter);
    EXPECT_EQ(c->vtableFunctions[4], nullptr);
}

// ---------------------------------------------------------------------------
// Interfaces, records and locators

TEST(ZbVtable, InterfacesHierarchyAndLocators) {
    // The base implements VtK, so the derived class lists that one first and then its own two. The
    // inherited interface keeps the offset it has in the base, which lets code written for the
    // base find it in a derived object.
    Builder b;
    ClassDef* k = b.Interface("VtK");
    ClassDef* i = b.Interface("VtI");
    ClassDef* j = b.Interface("VtJ");
    ClassDef* base = b.Class("VtB", {Named("VtK")});
    ClassDef* c = b.Class("VtC", {Named("VtB"), Named("VtI"), Named("VtJ")});
    Analyse(b, {k, i, j, base, c});
    EXPECT_EQ(b.Messages(), "");
    ASSERT_EQ(c->interfaces.size(), 3u);
    EXPECT_EQ(c->interfaces[0], k);
    EXPECT_EQ(c->interfaces[1], i);
    EXPECT_EQ(c->interfaces[2], j);
    ASSERT_EQ(c->interfaceOffsets.size(), 3u);
    EXPECT_EQ(c->interfaceOffsets[0], base->interfaceOffsets[0]);

    c->GenerateCompleteObjectLocator();
    ASSERT_NE(c->hierarchy, nullptr);
    EXPECT_EQ(c->hierarchy->signature, 0);
    EXPECT_EQ(c->hierarchy->attributes, 1);
    ASSERT_EQ(c->hierarchy->entryCount, 6);  // VtC, VtB, object, K, I, J
    const char* expected[] = {"VtC", "VtB", "object", "VtK", "VtI", "VtJ"};
    // Entries 0 to 2 are the class chain, from the class up to object, and lie at offset 0.
    // Entries 3 to 5 are the interfaces, in the order of interfaceOffsets, so entry e belongs to
    // offset e - 3.
    for (int e = 0; e < 6; ++e) {
        const BaseDescriptor* d = Entries(c)[e];
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->type->name, expected[e]);
        EXPECT_EQ(d->containedBases, e < 3 ? 1 : 0);
        EXPECT_EQ(d->memberOffset, e < 3 ? 0 : static_cast<int32_t>(c->interfaceOffsets[e - 3]));
        EXPECT_EQ(d->vbaseOffset, -1);
        EXPECT_EQ(d->vbaseDisplacement, 0);
        EXPECT_EQ(d->attributes, 0);
        EXPECT_EQ(d->hierarchy, nullptr);
    }
    // The entry for a base points to the type record that the base itself owns, not to a copy made
    // for the derived class.
    EXPECT_EQ(Entries(c)[1]->type, base->typeDescriptor);
    ASSERT_EQ(c->locators.size(), 4u);
    // Locator 0 serves the main table at offset 0, and locator l serves interface l - 1 at that
    // interface's offset. With three interfaces this gives four locators, which share one type
    // record and one hierarchy.
    for (int l = 0; l < 4; ++l) {
        const CompleteObjectLocator* loc = c->locators[l];
        EXPECT_EQ(loc->tableIndex, l);
        EXPECT_EQ(loc->subObjectOffset, l == 0 ? 0u : c->interfaceOffsets[l - 1]);
        EXPECT_EQ(loc->typeDescriptor, c->typeDescriptor);
        EXPECT_EQ(loc->hierarchy, c->hierarchy);
        EXPECT_EQ(loc->classDef, c);
    }
    // Byte 12 is what the counting routines read.
    uint32_t word = 0;
    // Read as raw bytes and not through the member, so that a change to the order or size of the
    // fields shows here. Locator 2 belongs to the second interface, hence index 1.
    std::memcpy(&word, reinterpret_cast<const char*>(c->locators[2]) + 12, 4);
    EXPECT_EQ(word, c->interfaceOffsets[1]);

    // Built once.
    size_t blocks = c->ownedBlocks.size();
    c->GenerateCompleteObjectLocator();
    EXPECT_EQ(c->ownedBlocks.size(), blocks);
    EXPECT_EQ(c->locators.size(), 4u);

    // Zero means that the interface is not implemented, and it is also the answer for the class
    // itself. That leaves no doubt for real interfaces, because their offsets are greater than
    // zero.
    EXPECT_EQ(c->InterfaceOffset(i), static_cast<int>(c->interfaceOffsets[1]));
    EXPECT_GT(c->InterfaceOffset(j), 0);
    ClassDef* other = b.Interface("VtOther");
    Analyse(b, {other});
    EXPECT_EQ(c->InterfaceOffset(other), 0);
    EXPECT_EQ(c->InterfaceOffset(c), 0);
}

// A struct goes through the same analysis and the same generate call, but it ends up without type
// record, hierarchy or locators, and the call must simply return.
TEST(ZbVtable, StructsHaveNoRecords) {
    Builder b;
    ClassDef* s = b.Struct("VtStruct");
    b.Var(s, "x", type_int);
    Analyse(b, {s});
    s->GenerateCompleteObjectLocator();
    EXPECT_TRUE(s->locators.empty());
    EXPECT_EQ(s->hierarchy, nullptr);
    EXPECT_EQ(s->typeDescriptor, nullptr);
}

// PhaseOne is enough here; the later phases are not run. Both leading slots hold the destructor,
// unlike in a script class, where the second is empty. The address of a static variable serves as
// the native entry, as it is compared and not called.
TEST(ZbVtable, BuiltInClassGetsItsMainTableInPhaseOne) {
    Builder b;
    ClassDef builtIn;
    builtIn.name = TypeLookup("VtBuiltIn");
    builtIn.destructor = new FunctionDef(&builtIn, fkDestructor);
    static int marker;
    builtIn.destructor->nativeEntry = &marker;
    builtIn.PhaseOne(&b.stack);
    ASSERT_EQ(builtIn.vtables.size(), 1u);
    EXPECT_EQ(Names(builtIn.vtableFunctions), "~ ~");
    EXPECT_EQ(builtIn.vtables[0][0], &marker);
    ASSERT_EQ(builtIn.locators.size(), 1u);
    // The table pointer points just past the locator word, so slot 0 is the first function and
    // index -1 leads back to the locator of that table.
    EXPECT_EQ(builtIn.vtables[0][-1], builtIn.locators[0]);
    EXPECT_EQ(builtIn.typeDescriptor->table, builtIn.vtables[0]);
}

// ---------------------------------------------------------------------------
// Class analysis messages

TEST(ZbClassAnalysis, Messages) {
    // Each row declares a base method F in one mode and then what the derived class does about it.
    // A derivedMode of 0xff means that the derived class declares no method F at all, and
    // derivedField adds a variable of that name instead.
    struct Case {
        const char* what;
        uint8_t baseMode;
        bpType baseParam;
        bool derivedField;
        uint8_t derivedMode;
        bpType derivedParam;
        const char* messages;
    };
    const Case cases[] = {
        {"abstract not implemented", vmAbstract, type_int, false, 0xff, type_int, "needs to override F from Base%d"},
        {"abstract met by a field", vmAbstract, type_int, true, 0xff, type_int,
         "Name F is already taken; needs to override F from Base%d"},
        // The abstract F is found in the merged set; the same-named method still
        // needs "override" since the base member is a single virtual method.
        {"abstract beside another overload", vmAbstract, type_int, false, vmNone, type_string, "override is missing"},
        {"abstract implemented", vmAbstract, type_int, false, vmOverride, type_int, ""},
        {"virtual beside another overload", vmVirtual, type_int, false, vmNone, type_string, "override is missing"},
        {"virtual over virtual", vmVirtual, type_int, false, vmVirtual, type_int,
         "cannot be virtual, superclass already has a virtual function"},
        {"override of a plain method", vmNone, type_int, false, vmOverride, type_int, "no function found to override"},
        {"abstract over abstract", vmAbstract, type_int, false, vmAbstract, type_int, "override is missing"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Builder b;
        // The counter gives each case class names of its own. The same name is later put in place
        // of "Base%d" in the expected text, so for the first case that reads "needs to override F
        // from Base0".
        std::string baseName = "Base" + std::to_string(n++);
        ClassDef* base = b.Class(baseName.c_str());
        b.Method(base, "F", type_nil, {c.baseParam}, c.baseMode);
        ClassDef* derived = b.Class(("Derived" + baseName).c_str(), {Named(baseName.c_str())});
        if (c.derivedField)
            b.Var(derived, "F", type_int);
        if (c.derivedMode != 0xff)
            b.Method(derived, "F", type_nil, {c.derivedParam}, c.derivedMode);
        Analyse(b, {base, derived});
        std::string expected = c.messages;
        // The placeholder is six characters long, which is the length replaced. Rows without it
        // keep their text as written.
        if (auto at = expected.find("Base%d"); at != std::string::npos)
            expected.replace(at, 6, baseName);
        EXPECT_EQ(b.Messages(), expected);
    }
}

// The middle class overrides F and the last one overrides it again. Both have to reuse the slot
// given out by the first class, since a call through a ChainA reference uses that slot in
// whichever table the object has.
TEST(ZbClassAnalysis, OverrideChainKeepsTheSlot) {
    Builder b;
    ClassDef* a = b.Class("ChainA");
    FunctionDef* f = b.Method(a, "F", type_nil, {}, vmVirtual);
    ClassDef* m = b.Class("ChainB", {Named("ChainA")});
    b.Method(m, "F", type_nil, {}, vmOverride);
    ClassDef* c = b.Class("ChainC", {Named("ChainB")});
    FunctionDef* cf = b.Method(c, "F", type_nil, {}, vmOverride);
    Analyse(b, {a, m, c});
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(cf->slot, f->slot);
    EXPECT_EQ(c->vtableFunctions[static_cast<size_t>(f->slot)], cf);
}

// There is nothing that F could override, yet no message is expected: the check for a missing base
// method is not applied to structs in this pass.
TEST(ZbClassAnalysis, StructOverrideIsNotThisPassesConcern) {
    Builder b;
    ClassDef* s = b.Struct("AnStruct");
    b.Method(s, "F", type_nil, {}, vmOverride);
    Analyse(b, {s});
    EXPECT_EQ(b.Messages(), "");
}

// The interface table follows the interface's own method order, G then H. The base lacks H, so its
// second entry is empty and a message is reported. The derived class gets a table of its own
// through the inherited interface, with its new G in place of the base's and with H filled in, and
// so adds no message.
TEST(ZbClassAnalysis, InterfaceBinding) {
    Builder b;
    ClassDef* i = b.Interface("BindI");
    b.IMethod(i, "G", type_int);
    b.IMethod(i, "H", type_nil, {type_int});
    ClassDef* base = b.Class("BindBase", {Named("BindI")});
    FunctionDef* g = b.Method(base, "G", type_int);
    ClassDef* derived = b.Class("BindDerived", {Named("BindBase")});
    FunctionDef* h = b.Method(derived, "H", type_nil, {type_int});
    FunctionDef* g2 = b.Method(derived, "G", type_int);
    Analyse(b, {i, base, derived});
    // H is missing from the base only.
    EXPECT_EQ(b.Messages(), "needs to override H from BindI");
    ASSERT_EQ(base->interfaceTables.size(), 1u);
    EXPECT_EQ(Names(base->interfaceTables[0]), "G -");
    EXPECT_EQ(base->interfaceTables[0][0], g);
    ASSERT_EQ(derived->interfaceTables.size(), 1u);
    EXPECT_EQ(derived->interfaceTables[0][0], g2);
    EXPECT_EQ(derived->interfaceTables[0][1], h);
}

// The derived class inherits the interface along with the gap. Both classes build a table for it
// and both find G missing, so the same message comes twice.
TEST(ZbClassAnalysis, MissingInterfaceMethodReportedPerListingClass) {
    Builder b;
    ClassDef* i = b.Interface("MissI");
    b.IMethod(i, "G", type_int);
    ClassDef* base = b.Class("MissBase", {Named("MissI")});
    ClassDef* derived = b.Class("MissDerived", {Named("MissBase")});
    Analyse(b, {i, base, derived});
    EXPECT_EQ(b.Messages(), "needs to override G from MissI; needs to override G from MissI");
}

// With hasDestructorSlots the interface table begins with two destructor entries, and the
// interface's methods move up by two: G is at index 2 instead of 0.
TEST(ZbClassAnalysis, DestructorSlotsOfInterfaces) {
    Builder b;
    ClassDef* i = b.Interface("DtorI");
    i->hasDestructorSlots = true;
    b.IMethod(i, "G", type_int);
    ClassDef* c = b.Class("DtorC", {Named("DtorI")});
    FunctionDef* g = b.Method(c, "G", type_int);
    Analyse(b, {i, c});
    EXPECT_EQ(b.Messages(), "");
    ASSERT_EQ(c->interfaceTables.size(), 1u);
    EXPECT_EQ(Names(c->interfaceTables[0]), "~ ~ G");
    EXPECT_EQ(c->interfaceTables[0][2], g);
}

TEST(ZbClassAnalysis, OnceAndNeverGeneric) {
    Builder b;
    ClassDef* base = b.Class("OnceBase");
    b.Method(base, "F", type_nil, {}, vmAbstract);
    ClassDef* c = b.Class("OnceC", {Named("OnceBase")});
    Analyse(b, {base, c});
    EXPECT_EQ(b.Messages(), "needs to override F from OnceBase");
    // The second call must not repeat the work, so the message count stays at 1.
    c->SemanticAnalysis(&b.stack);
    EXPECT_EQ(b.stack.messages.size(), 1u);

    // The template has an override with nothing to override, which would be reported for an
    // ordinary class. Analysis of the open template returns true at once, without building a table
    // or adding a message.
    ClassDef* g = b.Class("OnceGeneric");
    g->templateParams.push_back(TypeLookup("T"));
    b.Method(g, "F", type_nil, {}, vmOverride);
    EXPECT_TRUE(g->SemanticAnalysis(&b.stack));
    EXPECT_TRUE(g->vtableFunctions.empty());
    EXPECT_EQ(b.stack.messages.size(), 1u);
}

// ---------------------------------------------------------------------------
// Run-time cast over hand-built records

namespace {

// A hierarchy built by hand: entries are added in order.
struct Hand {
    // The records point into each other: bases into types, list into bases, and the headers into
    // members of this same object. A Hand must therefore stay where it is once Finish has run, as
    // a copy would still point into the first one.
    std::vector<TypeDescriptor> types;
    std::vector<BaseDescriptor> bases;
    std::vector<BaseDescriptor*> list;
    BaseDescriptor** listWord = nullptr;
    HierarchyDescriptor h;
    CompleteObjectLocator loc;
    void* table[3] = {};
    explicit Hand(std::vector<const char*> names) {
        // Base entries keep pointers to these elements. The names are added here and nowhere else,
        // so the addresses stay valid for the calls to Add.
        types.reserve(names.size());
        for (const char* n : names)
            types.push_back(TypeDescriptor{nullptr, 0, n});
    }
    // contained is the number of entries right after this one that belong to it. For the chain D,
    // B, R the values are 2, 1 and 0. The order of the calls is thus part of the hierarchy.
    void Add(int type, int32_t contained, int32_t offset, int32_t attributes = 0) {
        BaseDescriptor d;
        d.type = &types[static_cast<size_t>(type)];
        d.containedBases = contained;
        d.memberOffset = offset;
        d.attributes = attributes;
        bases.push_back(d);
    }
    // Has to come after the last Add. The bases vector may move its elements while it grows, so
    // pointers to them are collected here, once it has its final size.
    void Finish(uint32_t subObject) {
        for (BaseDescriptor& d : bases)
            list.push_back(&d);
        listWord = list.data();
        h.entryCount = static_cast<int32_t>(list.size());
        h.entries = &listWord;
        loc.hierarchy = &h;
        loc.subObjectOffset = subObject;
        table[0] = &loc;
    }
    // Gives the address one word past the start, so that index -1 holds the locator, as in a
    // generated table.
    void** Table() { return table + 1; }
};

}  // namespace

TEST(ZbRTDynamicCast, HandBuiltHierarchies) {
    // Single chain: D (0) derives from B (1) derives from R (2).
    {
        Hand hand({"D", "B", "R"});
        hand.Add(0, 2, 0);
        hand.Add(1, 1, 0);
        hand.Add(2, 0, 0);
        hand.Finish(0);
        alignas(8) char object[32] = {};
        void** t = hand.Table();
        std::memcpy(object, &t, sizeof t);
        // The type arguments are the source and then the target. The chain sits at offset 0
        // throughout, so casting down and casting up both return the pointer that was passed in.
        EXPECT_EQ(brn__RTDynamicCast(object, 0, &hand.types[1], &hand.types[0]), object);  // down
        EXPECT_EQ(brn__RTDynamicCast(object, 0, &hand.types[0], &hand.types[2]), object);  // up
        TypeDescriptor stranger{nullptr, 0, "Stranger"};
        EXPECT_EQ(brn__RTDynamicCast(object, 0, &hand.types[0], &stranger), nullptr);
        // Another record with the same name text is the same class.
        TypeDescriptor sameName{nullptr, 0, "D"};
        EXPECT_EQ(brn__RTDynamicCast(object, 0, &hand.types[2], &sameName), object);
        // A null object and a null source type both give a null result instead of being read.
        EXPECT_EQ(brn__RTDynamicCast(nullptr, 0, &hand.types[2], &sameName), nullptr);
        EXPECT_EQ(brn__RTDynamicCast(object, 0, nullptr, &sameName), nullptr);
    }
    // Multiple bases: C (0) contains A (1) at 0 and I (2) at 16; the object
    // pointer given is the I sub-object.
    {
        Hand hand({"C", "A", "I"});
        hand.Add(0, 2, 0);
        hand.Add(1, 0, 0);
        hand.Add(2, 0, 16);
        // The locator says that its table belongs to the sub-object at 16. The cast subtracts this
        // from the given pointer to reach the start of the object, then adds the target's offset,
        // which is 0 for both C and A.
        hand.Finish(16);
        alignas(8) char object[32] = {};
        void** t = hand.Table();
        std::memcpy(object + 16, &t, sizeof t);
        EXPECT_EQ(brn__RTDynamicCast(object + 16, 0, &hand.types[2], &hand.types[0]), object);
        EXPECT_EQ(brn__RTDynamicCast(object + 16, 0, &hand.types[2], &hand.types[1]), object);  // cross
    }
    // A diamond: C (0) holds two A bases (1, 3) at offsets 0 and 8, both sharing
    // one X (2, 4) at offset 0. X to A is ambiguous; X to C is not.
    {
        // The counts 4, 1, 0, 1, 0 give each A entry the X entry that follows it. Going from X,
        // both A entries qualify, at offsets 0 and 8, so there is no single answer and the result
        // is null.
        Hand hand({"C", "A", "X"});
        hand.Add(0, 4, 0);
        hand.Add(1, 1, 0);
        hand.Add(2, 0, 0);
        hand.Add(1, 1, 8);
        hand.Add(2, 0, 0);
        hand.Finish(0);
        alignas(8) char object[32] = {};
        void** t = hand.Table();
        std::memcpy(object, &t, sizeof t);
        EXPECT_EQ(brn__RTDynamicCast(object, 0, &hand.types[2], &hand.types[1]), nullptr);
        EXPECT_EQ(brn__RTDynamicCast(object, 0, &hand.types[2], &hand.types[0]), object);
    }
    // A base marked not visible forbids the down-cast from it.
    {
        // Apart from the flag this has the shape of the single chain above, where the same cast
        // down succeeds, so the null result can be put down to the attribute.
        Hand hand({"D", "B"});
        hand.Add(0, 1, 0);
        hand.Add(1, 0, 0, kBaseNotVisible);
        hand.Finish(0);
        alignas(8) char object[16] = {};
        void** t = hand.Table();
        std::memcpy(object, &t, sizeof t);
        EXPECT_EQ(brn__RTDynamicCast(object, 0, &hand.types[1], &hand.types[0]), nullptr);
    }
}

TEST(ZbRTDynamicCast, GeneratedRecordsOfAClass) {
    Builder b;
    ClassDef* i = b.Interface("CastI");
    ClassDef* c = b.Class("CastC", {Named("CastI")});
    b.Var(c, "x", type_int);
    Analyse(b, {i, c});
    c->GenerateCompleteObjectLocator();
    ASSERT_EQ(c->locators.size(), 2u);
    const uint32_t at = c->interfaceOffsets[0];
    // The interface's table pointer must lie behind the common object header, or writing it below
    // would overwrite the main table pointer at offset 0.
    ASSERT_GE(at, sizeof(Struct));
    // Small tables made by hand around the generated locators: word 0 is the locator, and the
    // pointer stored in the object is that of word 1. The casts read the records and not the
    // slots, so one empty slot is enough.
    void* main[2] = {c->locators[0], nullptr};
    void* itable[2] = {c->locators[1], nullptr};
    std::vector<char> object(static_cast<size_t>(c->instanceSize), 0);
    void** mt = main + 1;
    void** it = itable + 1;
    std::memcpy(object.data(), &mt, sizeof mt);
    std::memcpy(object.data() + at, &it, sizeof it);
    // From the interface reference to the class: the start of the object.
    EXPECT_EQ(brn__RTDynamicCast(object.data() + at, 0, i->typeDescriptor, c->typeDescriptor), object.data());
    // And back to the interface's sub-object.
    EXPECT_EQ(brn__RTDynamicCast(object.data(), 0, c->typeDescriptor, i->typeDescriptor), object.data() + at);
    // Given the interface sub-object, the offset in its locator is taken off again, which leads to
    // the start of the object.
    EXPECT_EQ(CompleteObject(object.data() + at), reinterpret_cast<Struct*>(object.data()));
}

// ---------------------------------------------------------------------------
// Generation entry and queue

namespace {

// Takes the place of a real code generator and notes what it is asked for, in order. It returns
// the definition itself as a non-null result, and it leaves tables untouched in FillTables, which
// lets the test below see them still zeroed.
class FakeGenerator : public GeneratorFactory {
public:
    std::vector<std::string> generated;
    std::vector<ClassDef*> filled;
    std::vector<FunctionDef*> dependsOnFirst;
    int compiles = 0;
    void* GenerateFunction(FunctionDef* f) override {
        generated.push_back(f->functionKind == fkDestructor    ? std::string("~")
                            : f->functionKind == fkConstructor ? std::string("new")
                                                               : std::string(TypeName(f->name)));
        // The dependencies are added while a function is being generated, as a call inside a body
        // would do, and then dropped so that they are reported for the first function alone.
        for (FunctionDef* d : dependsOnFirst)
            AddDepends(d);
        dependsOnFirst.clear();
        return f;
    }
    void GenerateClosure(FunctionNode*) override {}
    bool Compile() override {
        ++compiles;
        return true;
    }
    void FillTables(ClassDef* c) override { filled.push_back(c); }
    std::string Generated() const {
        std::string out;
        for (const std::string& s : generated)
            out += (out.empty() ? "" : " ") + s;
        return out;
    }
};

}  // namespace

// The class is queued once however often it is named, and a null class is ignored. A constructor
// leads to its class, which is queued already. A function without a class goes to the separate
// function queue, also once.
TEST(ZbGenerate, AddDependsQueuesOnce) {
    Builder b;
    ClassDef* c = b.Class("GenDep");
    Analyse(b, {c});
    FakeGenerator gen;
    gen.AddDepends(c);
    gen.AddDepends(c);
    gen.AddDepends(static_cast<ClassDef*>(nullptr));
    EXPECT_EQ(gen.classQueue.size(), 1u);
    gen.AddDepends(c->constructors->overloads.front());
    EXPECT_EQ(gen.classQueue.size(), 1u);
    FunctionDef free(TokenRange(1, 2));
    gen.AddDepends(&free);
    gen.AddDepends(&free);
    ASSERT_EQ(gen.functionQueue.size(), 1u);
    EXPECT_EQ(gen.functionQueue[0], &free);
}

TEST(ZbGenerate, ClassEntryTablesAndQueue) {
    Builder b;
    ClassDef* i = b.Interface("GenI");
    b.IMethod(i, "G", type_int);
    ClassDef* other = b.Class("GenOther");
    b.Method(other, "Helper", type_nil);
    ClassDef* c = b.Class("GenC", {Named("GenI")});
    b.Method(c, "G", type_int, {}, vmVirtual);
    FunctionDef* native = b.Method(c, "Native", type_nil);
    // A method with a native entry needs no generated code, so "Native" is absent from the
    // expected list.
    static int entry;
    native->nativeEntry = &entry;
    Analyse(b, {i, other, c});
    ASSERT_EQ(b.Messages(), "");

    FakeGenerator gen;
    // Generating G refers to GenOther's constructor: the class is queued and generated too.
    gen.dependsOnFirst.push_back(other->constructors->overloads.front());
    // Generation starts with the given class and then works through the queue: "new ~ G" comes
    // from GenC and "new ~ Helper" from GenOther. There is one Compile for the whole run, and the
    // tables of both classes are filled in the same order.
    EXPECT_TRUE(GenerateClassCode(c, &gen));
    EXPECT_EQ(gen.Generated(), "new ~ G new ~ Helper");
    EXPECT_EQ(gen.compiles, 1);
    ASSERT_EQ(gen.filled.size(), 2u);
    EXPECT_EQ(gen.filled[0], c);
    EXPECT_EQ(gen.filled[1], other);
    // One main table and one for the interface. The main one has three slots here ("~ - G"), so it
    // takes six words. The loop starts at slot 0 and covers the five words after the locator.
    ASSERT_EQ(c->vtables.size(), 2u);
    EXPECT_EQ(c->typeDescriptor->table, c->vtables[0]);
    // n + 3 words: locator word, the slots, two spare words, all zero until filled.
    for (size_t w = 0; w < c->vtableFunctions.size() + 2; ++w)
        EXPECT_EQ(c->vtables[0][w], nullptr);

    // Once per run.
    gen.generated.clear();
    // The class has been generated in this run, so another call must not produce its functions
    // again.
    c->GenerateCodePhase1(&gen);
    EXPECT_TRUE(gen.generated.empty());
}

TEST(ZbGenerate, BuiltInsStructsAndGenerics) {
    Builder b;
    ClassDef builtIn;
    builtIn.name = TypeLookup("GenBuiltIn");
    builtIn.PhaseOne(&b.stack);
    ClassDef* s = b.Struct("GenStruct");
    b.Var(s, "x", type_int);
    ClassDef* g = b.Class("GenGeneric");
    g->templateParams.push_back(TypeLookup("T"));
    b.Method(g, "F", type_nil);
    Analyse(b, {s, g});
    FakeGenerator gen;
    // PhaseOne has already given the built-in class its table, so the number is kept to show that
    // code generation adds none.
    const size_t builtInTables = builtIn.vtables.size();
    builtIn.GenerateCodePhase1(&gen);
    EXPECT_EQ(builtIn.vtables.size(), builtInTables);
    EXPECT_FALSE(builtIn.codeStarted);
    g->GenerateCodePhase1(&gen);
    EXPECT_FALSE(g->codeStarted);
    EXPECT_TRUE(gen.generated.empty());
    s->GenerateCodePhase1(&gen);
    EXPECT_TRUE(s->vtables.empty());
    // The struct declares just a field, so these five functions were supplied by its analysis: two
    // constructors, a destructor, Assign and Clone. The built-in class and the open template added
    // nothing to the list.
    EXPECT_EQ(gen.Generated(), "new new ~ Assign Clone");
}

TEST(ZbGenerate, ToCodeAndTraverse) {
    Builder b;
    ClassDef* i = b.Interface("PrI");
    ClassDef* base = b.Class("PrB");
    ClassDef* c = b.Class("PrC", {Named("PrB"), Named("PrI")});
    b.Var(c, "x", type_int);
    Analyse(b, {i, base, c});
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests a prefix. The last three characters are compared separately, which leaves the printed
    // members free to change.
    EXPECT_EQ(c->ToCode(0).rfind("class PrC : PrBPrI\n{\n", 0), 0u);
    EXPECT_EQ(c->ToCode(0).substr(c->ToCode(0).size() - 3), "\n}\n");
    std::vector<int> kinds;
    // The visitor is called with a node and its parent. Nodes below the direct children are left
    // out, as their number depends on what the analysis generated. The destructor is expected
    // last, after the fields and the constructor set.
    c->Traverse(nullptr, [&](INode* n, INode* parent) {
        if (parent == c || n == c)
            kinds.push_back(n->kind);
    });
    // The class, its field, the constructor set (with its constructor), the destructor.
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(kinds[0], nkClassDef);
    EXPECT_EQ(kinds[1], nkVariableDef);
    EXPECT_EQ(kinds[2], nkOverloadNode);
    EXPECT_EQ(kinds.back(), nkFunctionDef);
}
