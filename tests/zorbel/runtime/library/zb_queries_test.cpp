// The type-testing queries of the built-in modules: Cast and OfType over any
// enumerable, Join over any enumerable of strings; template members that do
// not compile for their arguments; arrays walked as enumerables; behaviours
// finding the other behaviours of their scene object.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

struct Body {
    const char* name;
    const char* body;
};

const char* kAnimals = "class Animal { int legs = 4; }\n"
                       "class Bird : Animal { Bird() { legs = 2; } }\n"
                       "class Fish : Animal { Fish() { legs = 0; } }\n";

std::string WithAnimals(const char* body) {
    return std::string(kAnimals) + "class P { static int Main() { " + body + " } }";
}

}  // namespace

TEST(ZbQueries, CastAndOfType) {
    const Body rows[] = {
        {"OfType keeps the elements of the class, in order",
         "List<Animal> l = new List<Animal>(); l.Add(new Bird()); l.Add(new Fish()); l.Add(new Bird()); l.Add(new "
         "Animal());\n"
         "List<Bird> b = l.OfType<Bird>(); if (b.Len == 2 && b[0].legs == 2 && b[1].legs == 2) { return 1; } return "
         "0;"},
        {"OfType of the element class itself keeps everything",
         "Animal[] a = [new Bird(), new Fish()]; List<Animal> all = a.OfType<Animal>(); return all.Len - 1;"},
        {"OfType over an empty array is empty", "Animal[] a = new Animal[](0); return 1 - a.OfType<Fish>().Len;"},
        {"OfType picks boxed ints out of objects",
         "object[] o = [3 as object, new Bird() as object, 5 as object]; List<int> i = o.OfType<int>();\n"
         "if (i.Len == 2 && i[0] == 3 && i[1] == 5) { return 1; } return 0;"},
        {"Cast converts each element; another class gives null",
         "List<Animal> l = new List<Animal>(); l.Add(new Fish()); l.Add(new Bird());\n"
         "List<Fish> f = l.Cast<Fish>(); if (f.Len == 2 && f[0] != null && f[0].legs == 0 && f[1] == null) { return 1; "
         "} return 0;"},
        {"Cast unboxes objects",
         "object[] o = [7 as object, 8 as object]; List<int> i = o.Cast<int>(); return i[0] * 10 + i[1] - 77;"},
    };
    for (const Body& r : rows) {
        SCOPED_TRACE(r.name);
        const zblib::Run run = Execute(WithAnimals(r.body));
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, 1) << run.log;
    }
}

TEST(ZbQueries, CastOfAnotherBoxedTypeFails) {
    const zblib::Run run =
        Execute(WithAnimals("object[] o = [1.5 as object]; List<int> i = o.Cast<int>(); return i.Len;"));
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_TRUE(run.trapped) << run.log;
    EXPECT_NE(run.log.find("nullcheck fail"), std::string::npos) << run.log;
}

TEST(ZbQueries, JoinOverEnumerables) {
    const Body rows[] = {
        {"a list", "List<string> l = new List<string>(); l.Add(\"a\"); l.Add(\"bc\"); l.Add(\"\"); l.Add(\"d\");\n"
                   "if (string.Join(\", \", l) == \"a, bc, , d\") { return 1; } return 0;"},
        {"one element has no separator", "List<string> l = new List<string>(); l.Add(\"only\"); if (string.Join(\"-\", "
                                         "l) == \"only\") { return 1; } return 0;"},
        {"nothing gives the empty text",
         "List<string> l = new List<string>(); if (string.Join(\"-\", l) == \"\") { return 1; } return 0;"},
        {"a query's result",
         "string[] a = [\"x\", \"yy\", \"z\"]; List<string> w = a.Where((string s) => s.Len == 1);\n"
         "if (string.Join(\"+\", w) == \"x+z\") { return 1; } return 0;"},
        {"an array still takes the native",
         "string[] a = [\"p\", \"q\"]; if (string.Join(\"/\", a) == \"p/q\") { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
}

// A List of a class without an order compiles: only the members that need
// the order (Sort) do not, and they say so where a script calls them.
TEST(ZbQueries, ListsOfClassesWithoutAnOrder) {
    const zblib::Run usable = Execute(WithAnimals(
        "List<Animal> l = new List<Animal>(); l.Add(new Bird()); l.Add(new Fish()); l.Insert(0, new Animal());\n"
        "int legs = 0; for a in l { legs += a.legs; } return legs - 5;"));
    ASSERT_TRUE(usable.compiled) << usable.report;
    EXPECT_EQ(usable.result, 1) << usable.log;
    const zblib::Run sorted = Execute(WithAnimals("List<Animal> l = new List<Animal>(); l.Sort(); return 1;"));
    EXPECT_FALSE(sorted.compiled);
    EXPECT_NE(sorted.report.find("Sort can't be used here"), std::string::npos) << sorted.report;
}

// Arrays walked as Enumerables: an array's own enumerator of plain values is
// stepped in place, others through their table; break and continue keep
// their meaning on both ways.
TEST(ZbQueries, ForeachOverArraysAsEnumerables) {
    const char* helpers =
        "  static int Sum(Enumerable<int> e) { int s = 0; for x in e { if (x == 2) { continue; } if (x > 40) { break; "
        "} s = s * 10 + x; } return s; }\n"
        "  static float Half(Enumerable<float> e) { float s = 0.0; for x in e { s += x / 2.0; } return s; }\n"
        "  static string Glue(Enumerable<string> e) { string s = \"\"; for t in e { s += t; } return s; }\n"
        "  static int Count(Enumerable<object> e) { int n = 0; for o in e { if (o != null) { n++; } } return n; }\n"
        "  static int Empty(Enumerable<int> e) { int n = 1; for x in e { n = 0; } return n; }\n";
    const Body rows[] = {
        {"ints, with continue and break", "int[] a = [1, 2, 3, 50, 4]; return Sum(a) - 12;"},
        {"floats", "float[] d = [1.0, 3.0]; if (Half(d) == 2.0) { return 1; } return 0;"},
        {"strings through the table",
         "string[] s = [\"ab\", \"\", \"c\"]; if (Glue(s) == \"abc\") { return 1; } return 0;"},
        {"objects through the table",
         "object[] o = new object[](3); o[1] = 1 as object; o[2] = \"x\" as object; return Count(o) - 1;"},
        {"an empty array", "int[] a = new int[](0); return Empty(a);"},
        {"a list still takes its own enumerator",
         "List<int> l = new List<int>(); l.Add(1); l.Add(2); l.Add(3); return Sum(l) - 12;"},
    };
    for (const Body& r : rows) {
        SCOPED_TRACE(r.name);
        const zblib::Run run =
            Execute(std::string("class P {\n") + helpers + "  static int Main() { " + r.body + " } }");
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, 1) << run.log;
    }
}

namespace {

// The behaviour lists of scene objects, by whole entity id, as the scenes
// hand them to the walks.
std::map<uint32_t, std::vector<void*>>& SceneLists() {
    static auto* lists = new std::map<uint32_t, std::vector<void*>>();
    return *lists;
}

const std::vector<void*>* SceneListOf(uint32_t entity) {
    auto it = SceneLists().find(entity);
    return it == SceneLists().end() ? nullptr : &it->second;
}

struct SceneListsInstalled {
    ZbEntityBehaviours saved = gZbEntityBehaviours;
    SceneListsInstalled() { gZbEntityBehaviours = &SceneListOf; }
    ~SceneListsInstalled() {
        gZbEntityBehaviours = saved;
        SceneLists().clear();
    }
};

uint64_t Strong(void* object) { return static_cast<Struct*>(object)->count & kStrongMask; }

// Calls a compiled static function (object, int) returning a pointer-sized
// value, under the trap; 0 after a failure.
intptr_t CallObjectInt(FunctionDef* f, void* object, int n) {
    struct Call {
        FunctionDef* f;
        void* object;
        int n;
        intptr_t result;
    } call{f, object, n, 0};
    ZbTrappedCall(
        [](void* context) {
            auto* c = static_cast<Call*>(context);
            c->result = reinterpret_cast<intptr_t (*)(void*, int)>(c->f->entry)(c->object, c->n);
        },
        &call);
    return call.result;
}

}  // namespace

// Behaviour objects made as the engine makes them (their class's constructor
// with the object and the entity id, under the trap); GetComponent answers
// from the behaviours of the asking behaviour's own scene object, in list
// order, and leaves every count as it was.
TEST(ZbQueries, GetComponentFindsABehaviourOfTheSameObject) {
    std::string report;
    CompileResult* code = CompileKept("class Mover : ObjectBehaviour { int speed = 3; }\n"
                                      "class Spinner : ObjectBehaviour { string name = \"spin\"; }\n"
                                      "class FastSpinner : Spinner { }\n"
                                      "class Jumper : ObjectBehaviour { }\n"
                                      "class Q {\n"
                                      "  static ObjectBehaviour Find(ObjectBehaviour b, int kind) {\n"
                                      "    if (kind == 0) { return b.GetComponent<Mover>(); }\n"
                                      "    if (kind == 1) { return b.GetComponent<Spinner>(); }\n"
                                      "    if (kind == 2) { return b.GetComponent<FastSpinner>(); }\n"
                                      "    if (kind == 3) { return b.GetComponent<Jumper>(); }\n"
                                      "    return b.GetComponent<ObjectBehaviour>();\n"
                                      "  }\n"
                                      "  static int Speed(Mover m, int unused) { return m.speed; }\n"
                                      "}",
                                      report);
    ASSERT_NE(code, nullptr) << report;
    FunctionDef* find = CompiledMethod(code, "Q", "Find");
    FunctionDef* speed = CompiledMethod(code, "Q", "Speed");
    ASSERT_TRUE(find && speed);
    enum Kind { kMover, kSpinner, kFast, kJumper, kAny };

    CapturedLog log;
    auto make = [&](const char* cls, int32_t entity) -> void* {
        ClassDef* c = CompiledClass(code, cls);
        if (!c || !c->constructors || c->constructors->overloads.empty())
            return nullptr;
        MIR_val_t args[2];
        args[0].a = nullptr;  // the scene object's wrapper
        args[1].i = entity;
        return ZBConstruct(c->constructors->overloads.front(), 2, args);
    };
    SceneListsInstalled installed;
    void* made[] = {make("Mover", 7),   make("Spinner", 7), make("FastSpinner", 7),
                    make("Spinner", 7), make("Spinner", 8), make("Mover", 9)};
    for (void* b : made)
        ASSERT_NE(b, nullptr) << log.Text();
    EXPECT_EQ(log.Text().find("fail"), std::string::npos) << log.Text();
    // The entity id lies where the engine reads it, and the class's own fields
    // after it.
    EXPECT_EQ(static_cast<ZbBehaviour*>(made[0])->ID, 7);
    EXPECT_EQ(static_cast<ZbBehaviour*>(made[4])->ID, 8);
    EXPECT_EQ(CallObjectInt(speed, made[0], 0), 3);
    SceneLists()[7] = {made[0], made[1], made[2], made[3]};
    SceneLists()[8] = {made[4]};  // entity 9 has no scene object

    struct Row {
        const char* name;
        int asking;
        int kind;
        int found;  // -1: null
    } rows[] = {
        {"the first behaviour of the class in list order", 0, kSpinner, 1},
        {"a derived class finds only its own kind", 0, kFast, 2},
        {"asking for its own class finds itself", 0, kMover, 0},
        {"the base class finds the first behaviour", 3, kAny, 0},
        {"a class the object lacks gives null", 0, kJumper, -1},
        {"behaviours of other objects are not seen", 4, kMover, -1},
        {"an entity without a scene object gives null", 5, kSpinner, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        void* found = reinterpret_cast<void*>(CallObjectInt(find, made[r.asking], r.kind));
        EXPECT_EQ(found, r.found < 0 ? nullptr : made[r.found]);
        if (found) {
            EXPECT_EQ(Strong(found), 2u);  // the caller's reference
            StructDeref(found);
        }
        for (void* b : made)
            EXPECT_EQ(Strong(b), 1u);
    }
    EXPECT_EQ(log.Text().find("fail"), std::string::npos) << log.Text();
    for (void* b : made)
        StructDeref(b);
}
// Objects walked through an array's enumerator: every loop variable lets go
// of its reference each time round, after break and continue too, and an
// element the body takes out of the array lives until its turn ends.
TEST(ZbQueries, ForeachOverObjectArraysKeepsCountsRight) {
    const char* helpers =
        "class Probe { int v = 7; }\n"
        "class P {\n"
        "  static int Walk(Enumerable<Probe> e) { int s = 0; for p in e { if (p.v == 1) { continue; } if (p.v == 9) { "
        "break; } s += p.v; } return s; }\n"
        "  static int Take(Enumerable<Probe> e, Probe[] a) { int s = 0; int i = 0; for p in e { a[i] = null; i++; s += "
        "p.v + p.Refcount * 100; } return s; }\n"
        "  static int Count(Enumerable<Probe> e) { int n = 0; for p in e { if (p != null) { n++; } } return n; }\n"
        "  static int Main() { ";
    const Body rows[] = {
        {"counts after a whole walk, continue and break",
         "Probe[] a = [new Probe(), new Probe(), new Probe(), new Probe()]; a[1].v = 1; a[3].v = 9;\n"
         "int s = Walk(a); int n = 0; for p in a { n += p.Refcount; } if (s == 14 && n == 8) { return 1; } return 0;"},
        {"an element taken out of the array during its turn",
         "Probe[] a = [new Probe(), new Probe()]; int s = Take(a, a); if (s == 214 && a[0] == null && a[1] == null) { "
         "return 1; } return 0;"},
        {"null elements", "Probe[] a = new Probe[](3); a[1] = new Probe(); return Count(a) * 10 - a[1].Refcount * 9;"},
    };
    for (const Body& r : rows) {
        SCOPED_TRACE(r.name);
        const zblib::Run run = Execute(std::string(helpers) + r.body + " } }");
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, 1) << run.log;
    }
}

// A boxed value is an object whose table has no locator: copying it to
// another variable, an array, a list, a field or a result counts it like
// any other object (the copies used to read through the missing locator).
TEST(ZbQueries, BoxedValuesAreCountedWhereverTheyAreCopied) {
    const Body rows[] = {
        {"variables, arrays and lists",
         "object o = 3 as object; object p = o; object[] a = [o, p]; List<object> l = new List<object>(); l.Add(o);\n"
         "if (o.Refcount == 5 && (a[1] as int) == 3) { return 1; } return 0;"},
        {"a field and a result",
         "Holder h = new Holder(); h.kept = \"text\" as object; object back = h.Get(); h.kept = null;\n"
         "if (back.Refcount == 1 && (back as string) == \"text\") { return 1; } return 0;"},
        {"a foreach over boxes",
         "object[] a = [1 as object, 2 as object]; int s = 0; for x in a { s += x as int; } return s - 2;"},
    };
    for (const Body& r : rows) {
        SCOPED_TRACE(r.name);
        const zblib::Run run = Execute(std::string("class Holder { object kept; object Get() { return kept; } }\n") +
                                       "class P { static int Main() { " + r.body + " } }");
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, 1) << run.log;
    }
}
