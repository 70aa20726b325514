// Script arrays: copy, clear, slice, enumeration through the enumerator's
// table slots and a compiled foreach over the array as an Enumerable, for
// int[], object[] and string[], each as a ratio to a
// std::vector doing the same work (objects counted by an intrusive count,
// strings as std::string).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fastest.h"
#include "ratioreporter.h"
#include "data/schema/brennacgame.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"

namespace {

// Both sides and the timing loops use this size. Changing it also means changing the 100,000 in
// the text that main prints.
constexpr int kN = 100000;

// ---------------------------------------------------------------------------
// The baseline's elements

void NoDestructor(void*) {}
// Builds one shared table for every element object on first use. Its first slot holds a destructor
// that does nothing and its second is null; nativeSlots states the same count as the
// NativeTable<2> argument, so the two have to change together.
void** ObjectTable() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = 2;
        return l;
    }();
    static NativeTable<2> table{&locator, {reinterpret_cast<void*>(&NoDestructor), nullptr}};
    return table.Table();
}

// The count starts at 1 and that reference belongs to the caller. ScriptArrays stores the pointer
// raw and so passes the reference to the array, while CppVectors has to take it back because
// Counted adds its own.
Struct* NewObject() {
    auto* s = static_cast<Struct*>(zbAllocObject(sizeof(Struct) + 8));
    s->vtable = ObjectTable();
    s->count = 1;
    return s;
}

// An intrusive pointer over the same objects and count word.
class Counted {
public:
    Counted() = default;
    // Adds a reference and does not take over the caller's: an object fresh from NewObject has
    // count 2 after this.
    explicit Counted(Struct* s) : p_(s) { Ref(); }
    Counted(const Counted& o) : p_(o.p_) { Ref(); }
    // The new object is counted before the old one is released. On self-assignment with a count of
    // 1 the count goes to 2 and back to 1; in the other order it would reach 0 and the object
    // would be freed while still in use.
    Counted& operator=(const Counted& o) {
        Struct* old = p_;
        p_ = o.p_;
        Ref();
        Release(old);
        return *this;
    }
    ~Counted() { Release(p_); }
    // The pointer is nulled as it is released, so the destructor or a second Reset finds null and
    // does not drop the count twice.
    void Reset() { Release(std::exchange(p_, nullptr)); }
    Struct* get() const { return p_; }

private:
    void Ref() {
        if (p_)
            ++p_->count;
    }
    // Frees the memory directly without calling the table's destructor slot, which is enough here
    // because that slot holds NoDestructor. Null is accepted, as default-made elements hold it.
    static void Release(Struct* s) {
        if (s && --s->count == 0)
            zbFreeObject(s);
    }
    Struct* p_ = nullptr;
};

// The number has six digits for every i below kN, so each text is 13 + 6 = 19 characters long and
// the total over the array is 1,900,000.
std::string Text(int i) { return "element text " + std::to_string(100000 + i); }

// ---------------------------------------------------------------------------
// The arrays

// The runtime as the player starts it (over an empty game): the arrays and
// the compiled foreach below use the same classes.
void StartRuntime() {
    // The static's initialiser runs once however many callers arrive, so ArrayClass and
    // CompiledWalk can both call this in either order and share one runtime.
    static bool started = [] {
        ZbStartRuntime(new TBrennacGame());
        return true;
    }();
    (void)started;
}

// Starts the runtime first because the class lookup and the instantiation below work on its
// classes. The element type is passed by value, so filling in its classDef leaves the caller's
// copy alone.
ClassDef* ArrayClass(bpType element) {
    StartRuntime();
    VariablesStack stack;
    stack.builtinMode = true;
    if (element.kind == bpObject)
        bpInternalClasses().get(pnObject, &element.classDef);
    return ZbInstantiateArrayType(element, &stack);
}

// The values do three jobs: benchmark argument, index into the static tables made and walks, and
// index into the kinds names in main. Reordering them means reordering those lists and the names
// in CompiledWalk.
enum Kind { kInt, kObject, kString };

struct Arrays {
    varr* src;
    varr* dst;
};

// Makes the pair for a kind on first request and returns the same pair afterwards, so dst keeps
// whatever the previous benchmark left in it. A non-null src marks a pair as built.
Arrays& ScriptArrays(Kind k) {
    static Arrays made[3] = {};
    Arrays& a = made[k];
    if (a.src)
        return a;
    ClassDef* c = ArrayClass(k == kInt ? type_int : k == kObject ? bpType(pnObject, false) : type_string);
    a.src = ZbNewArray(c->vtables[0], kN);
    // No elements are stored in dst here; the copy and clear benchmarks fill it before they depend
    // on its contents.
    a.dst = ZbNewArray(c->vtables[0], kN);
    for (int i = 0; i < kN; ++i) {
        if (k == kInt)
            reinterpret_cast<int32_t*>(a.src->Elements())[i] = i;
        // The pointer is stored without raising the count: the reference made by NewObject becomes
        // the array's.
        if (k == kObject)
            reinterpret_cast<Struct**>(a.src->Elements())[i] = NewObject();
        if (k == kString)
            reinterpret_cast<zb_string*>(a.src->Elements())[i].Set(Text(i));
    }
    return a;
}

struct Vectors {
    std::vector<int32_t> ints, intsDst;
    std::vector<Counted> objects, objectsDst;
    std::vector<std::string> strings, stringsDst;
};

// Built once and never deleted, so the vectors stay valid for every benchmark and for the checks
// in main. The Dst vectors are sized up front because std::copy writes over existing elements and
// does not grow its target.
Vectors& CppVectors() {
    static Vectors* v = [] {
        auto* made = new Vectors();
        made->ints.resize(kN);
        made->intsDst.resize(kN);
        made->objectsDst.resize(kN);
        made->stringsDst.resize(kN);
        for (int i = 0; i < kN; ++i) {
            made->ints[i] = i;
            // The same element values as ScriptArrays, but separate objects, so counting on one
            // side does not touch the other's count words.
            Struct* s = NewObject();
            made->objects.emplace_back(s);
            --s->count;  // the vector's reference is the only one
            made->strings.push_back(Text(i));
        }
        return made;
    }();
    return *v;
}

// Checks that both sides hold the same elements after a copy.
bool SameAfterCopy(Kind k) {
    Arrays& a = ScriptArrays(k);
    Vectors& v = CppVectors();
    // A step of 997 samples indices 0, 997 and so on up to 99,700, which is 101 elements, and
    // keeps the check cheap.
    for (int i = 0; i < kN; i += 997) {
        if (k == kInt && reinterpret_cast<int32_t*>(a.dst->Elements())[i] != v.intsDst[i])
            return false;
        if (k == kString && reinterpret_cast<zb_string*>(a.dst->Elements())[i].View() != v.stringsDst[i])
            return false;
        // The two sides hold different objects, so their addresses cannot be compared; what has to
        // agree is whether the element is null.
        if (k == kObject &&
            (reinterpret_cast<Struct**>(a.dst->Elements())[i] == nullptr) != (v.objectsDst[i].get() == nullptr))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Copy

void BM_ArrayCopy(benchmark::State& state) {
    const Kind k = static_cast<Kind>(state.range(0));
    Arrays& a = ScriptArrays(k);
    for (auto _ : state)
        ArrayCopy(a.src, 0, a.dst, 0, kN);
    // The vector side is copied once here, after the timed loop, because SameAfterCopy reads both
    // targets and BM_VectorCopy may not have run yet.
    CppVectors();
    if (k == kInt)
        std::copy(CppVectors().ints.begin(), CppVectors().ints.end(), CppVectors().intsDst.begin());
    if (k == kObject)
        std::copy(CppVectors().objects.begin(), CppVectors().objects.end(), CppVectors().objectsDst.begin());
    if (k == kString)
        std::copy(CppVectors().strings.begin(), CppVectors().strings.end(), CppVectors().stringsDst.begin());
    if (!SameAfterCopy(k))
        state.SkipWithError("copies differ");
}

void BM_VectorCopy(benchmark::State& state) {
    const Kind k = static_cast<Kind>(state.range(0));
    Vectors& v = CppVectors();
    for (auto _ : state) {
        if (k == kInt)
            std::copy(v.ints.begin(), v.ints.end(), v.intsDst.begin());
        // From the second pass on, the target already holds the same objects, so a count goes from
        // 2 to 3 and back to 2 and nothing is freed.
        if (k == kObject)
            std::copy(v.objects.begin(), v.objects.end(), v.objectsDst.begin());
        if (k == kString)
            std::copy(v.strings.begin(), v.strings.end(), v.stringsDst.begin());
        // Nothing in the loop reads the target, so this makes the compiler treat the written
        // memory as used and keep the copy.
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Clear: the copy that refills the target is timed on both sides too.

void BM_ArrayClear(benchmark::State& state) {
    const Kind k = static_cast<Kind>(state.range(0));
    Arrays& a = ScriptArrays(k);
    for (auto _ : state) {
        // Without the refill, every pass after the first would clear an array that is already
        // empty and have no references or texts to release.
        ArrayCopy(a.src, 0, a.dst, 0, kN);
        ArrayClear(a.dst, 0, kN);
    }
}

void BM_VectorClear(benchmark::State& state) {
    const Kind k = static_cast<Kind>(state.range(0));
    Vectors& v = CppVectors();
    for (auto _ : state) {
        if (k == kInt) {
            std::copy(v.ints.begin(), v.ints.end(), v.intsDst.begin());
            std::fill(v.intsDst.begin(), v.intsDst.end(), 0);
        }
        if (k == kObject) {
            std::copy(v.objects.begin(), v.objects.end(), v.objectsDst.begin());
            // The source vector still holds its own reference, so each Reset lowers a count
            // without reaching 0 and no object is freed.
            for (Counted& c : v.objectsDst)
                c.Reset();
        }
        if (k == kString) {
            std::copy(v.strings.begin(), v.strings.end(), v.stringsDst.begin());
            // A cleared script string frees its text: so does this.
            for (std::string& s : v.stringsDst)
                std::string().swap(s);
        }
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Slice of all but the first and last element, made and released.

void BM_ArrayRange(benchmark::State& state) {
    const Kind k = static_cast<Kind>(state.range(0));
    Arrays& a = ScriptArrays(k);
    for (auto _ : state) {
        // The range starts at index 1, and -2 counts from the end to index 99,998, which is
        // included: 99,998 elements, the length checked below.
        Range r{1, -2, 1, 0};
        varr* s = ArrayRange(a.src, r);
        benchmark::DoNotOptimize(s);
        if (s->length != kN - 2)
            state.SkipWithError("slice length");
        // The slice is released inside the timed loop, matching the vector versions, whose copy is
        // destroyed at the end of its block.
        StructDeref(s);
    }
}

// Constructing from iterators copies the same 99,998 elements. For objects that raises every count
// by one and lowers it again when s goes out of scope.
void BM_VectorRange(benchmark::State& state) {
    const Kind k = static_cast<Kind>(state.range(0));
    Vectors& v = CppVectors();
    for (auto _ : state) {
        if (k == kInt) {
            std::vector<int32_t> s(v.ints.begin() + 1, v.ints.end() - 1);
            benchmark::DoNotOptimize(s.data());
        }
        if (k == kObject) {
            std::vector<Counted> s(v.objects.begin() + 1, v.objects.end() - 1);
            benchmark::DoNotOptimize(s.data());
        }
        if (k == kString) {
            std::vector<std::string> s(v.strings.begin() + 1, v.strings.end() - 1);
            benchmark::DoNotOptimize(s.data());
        }
    }
}

// ---------------------------------------------------------------------------
// Enumeration through the enumerator's slots, as foreach does it.

void BM_ArrayEnumerate(benchmark::State& state) {
    // Fetches the entries once per enumerator and tests the kind outside the element loops, so the
    // cost per element is the two calls through the table plus releasing what they hand out. Slot
    // 2 advances and slot 4 reads the current element; the signature of slot 4 depends on the
    // element type.
    const Kind k = static_cast<Kind>(state.range(0));
    Arrays& a = ScriptArrays(k);
    int64_t sum = 0;
    for (auto _ : state) {
        void* e = arrayEnumerator(a.src);
        void** t = static_cast<Struct*>(e)->vtable;
        auto moveNext = reinterpret_cast<bool (*)(void*)>(t[2]);
        if (k == kInt) {
            auto current = reinterpret_cast<int32_t (*)(void*)>(t[4]);
            while (moveNext(e))
                sum += current(e);
        } else if (k == kObject) {
            auto current = reinterpret_cast<void* (*)(void*)>(t[4]);
            while (moveNext(e)) {
                void* o = current(e);
                sum += o != nullptr;
                // The current entry hands out a counted reference. Without this release every pass
                // would leave each object's count one higher.
                StructDeref(o);
            }
        } else {
            // A string comes back through memory: the address of the result is the first argument
            // and the enumerator the second, the reverse of what the int and object forms suggest.
            auto current = reinterpret_cast<void (*)(void*, void*)>(t[4]);
            zb_string cell{};
            while (moveNext(e)) {
                current(&cell, e);
                sum += static_cast<int64_t>(cell.size);
                // The cell is cleaned after every element because the next call writes a new
                // string into it.
                zb_string::CleanUp(&cell);
            }
        }
        // Each pass makes its own enumerator, so its creation and release are part of the measured
        // time.
        StructDeref(e);
    }
    benchmark::DoNotOptimize(sum);
}

// Objects and strings are taken by value on purpose: the copy raises and lowers the count, or
// duplicates the text, as the script side's current entry and release do.
void BM_VectorEnumerate(benchmark::State& state) {
    const Kind k = static_cast<Kind>(state.range(0));
    Vectors& v = CppVectors();
    int64_t sum = 0;
    for (auto _ : state) {
        if (k == kInt)
            for (int32_t x : v.ints) {
                // Keeps the loop element by element; otherwise the compiler could vectorise the
                // sum or work it out in fewer steps.
                benchmark::DoNotOptimize(x);
                sum += x;
            }
        if (k == kObject)
            for (Counted c : v.objects)
                sum += c.get() != nullptr;
        if (k == kString)
            for (std::string s : v.strings)
                sum += static_cast<int64_t>(s.size());
    }
    benchmark::DoNotOptimize(sum);
}

// The floor of any walk through the slots, whatever the entries do: the
// same two calls per element through a table, to entries that only count
// down and hand out one value.
struct FloorEnumerator : Struct {
    int32_t left;
    int32_t value;
};
// Decrements before testing: with left at 3 it returns true at 2, 1 and 0, then false at -1, so it
// allows exactly left steps. Marked noinline so that a real call remains.
__attribute__((noinline)) bool FloorMoveNext(FloorEnumerator* e) { return --e->left >= 0; }
__attribute__((noinline)) int32_t FloorCurrent(FloorEnumerator* e) { return e->value; }

void BM_SlotCallFloor(benchmark::State& state) {
    // The entries sit in slots 2 and 4, the same positions that BM_ArrayEnumerate reads.
    static void* slots[5] = {nullptr, nullptr, reinterpret_cast<void*>(&FloorMoveNext), nullptr,
                             reinterpret_cast<void*>(&FloorCurrent)};
    FloorEnumerator e{};
    int64_t sum = 0;
    for (auto _ : state) {
        // Has to be set again for every pass, because the previous walk ended with left at -1.
        e.left = kN;
        e.value = 1;
        void** t = slots;
        benchmark::DoNotOptimize(t);  // the entries are known only at run time, as an enumerator's are
        auto moveNext = reinterpret_cast<bool (*)(FloorEnumerator*)>(t[2]);
        auto current = reinterpret_cast<int32_t (*)(FloorEnumerator*)>(t[4]);
        while (moveNext(&e))
            sum += current(&e);
    }
    benchmark::DoNotOptimize(sum);
    // Every step adds the value 1, so each pass must add exactly 100,000. A different total means
    // that steps were skipped or repeated.
    if (sum != static_cast<int64_t>(state.iterations()) * kN)
        state.SkipWithError("floor count");
}

// A compiled foreach over a value typed as Enumerable: the way scripts walk
// any collection, arrays included.
const char* kForeachSource =
    "class E {\n"
    "  static int Sum(Enumerable<int> e) { int s = 0; for x in e { s += x; } return s; }\n"
    "  static int Count(Enumerable<object> e) { int n = 0; for o in e { if (o != null) { n++; } } return n; }\n"
    "  static int Bytes(Enumerable<string> e) { int n = 0; for t in e { n += t.Len; } return n; }\n"
    "  static int Ints(int[] a) { return Sum(a); }\n"
    "  static int Objects(object[] a) { return Count(a); }\n"
    "  static int Strings(string[] a) { return Bytes(a); }\n"
    "}\n";

using ArrayWalk = int32_t (*)(varr*);

// Compiles the script on the first call and keeps one entry per kind. After a failure the entries
// stay null and later calls return null without trying again, so callers have to test the result.
ArrayWalk CompiledWalk(Kind k) {
    static ArrayWalk walks[3] = {};
    static bool compiled = [] {
        StartRuntime();
        std::string text = kForeachSource;
        VariablesStack stack;
        // Not deleted on any path, so the definitions behind the stored entries last as long as
        // the program.
        auto* result = new CompileResult(CompileResult::LoadCode(text, stack));
        if (!stack.messages.empty() || !result->CompileCode(text)) {
            for (const std::string& line : result->report)
                std::fprintf(stderr, "%s\n", line.c_str());
            return false;
        }
        // Listed in the order of Kind, since the position of a name becomes the index into walks.
        const char* names[3] = {"Ints", "Objects", "Strings"};
        for (ClassDef* c : result->classes)
            for (FunctionDef* f : c->methods)
                for (int i = 0; i < 3; ++i)
                    if (TypeName(f->name) == std::string(names[i]) && f->entry)
                        walks[i] = reinterpret_cast<ArrayWalk>(f->entry);
        return true;
    }();
    (void)compiled;
    return walks[k];
}

void BM_ScriptForeach(benchmark::State& state) {
    const Kind k = static_cast<Kind>(state.range(0));
    Arrays& a = ScriptArrays(k);
    ArrayWalk walk = CompiledWalk(k);
    if (!walk) {
        state.SkipWithError("the foreach script did not compile");
        return;
    }
    int64_t sum = 0;
    for (auto _ : state)
        sum += walk(a.src);
    benchmark::DoNotOptimize(sum);
}

// The compiled walk and the vector's give the same sums.
bool SameWalk(Kind k) {
    // Works out the expected total from the vectors and runs the compiled walk once. A script that
    // did not compile counts as a mismatch.
    Vectors& v = CppVectors();
    ArrayWalk walk = CompiledWalk(k);
    if (!walk)
        return false;
    int64_t expect = 0;
    if (k == kInt)
        for (int32_t x : v.ints)
            expect += x;
    if (k == kObject)
        expect = static_cast<int64_t>(v.objects.size());
    if (k == kString)
        for (const std::string& t : v.strings)
            expect += static_cast<int64_t>(t.size());
    // The script sums in a 32-bit int, so the expected value is cut to the same width: the ints
    // add up to 4,999,950,000, which becomes 704,982,704.
    return static_cast<int32_t>(expect) == walk(ScriptArrays(k).src);
}

// The arguments become the name suffixes /0, /1 and /2, which main appends when it looks up the
// times.
#define KINDS ->Arg(kInt)->Arg(kObject)->Arg(kString)->Unit(benchmark::kMicrosecond) BENCH_FASTEST_OF_FIVE
BENCHMARK(BM_ArrayCopy) KINDS;
BENCHMARK(BM_VectorCopy) KINDS;
BENCHMARK(BM_ArrayClear) KINDS;
BENCHMARK(BM_VectorClear) KINDS;
BENCHMARK(BM_ArrayRange) KINDS;
BENCHMARK(BM_VectorRange) KINDS;
BENCHMARK(BM_ArrayEnumerate) KINDS;
BENCHMARK(BM_VectorEnumerate) KINDS;
BENCHMARK(BM_ScriptForeach) KINDS;
BENCHMARK(BM_SlotCallFloor)->Unit(benchmark::kMicrosecond) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nbaseline: std::vector of the same 100,000 elements doing the same work (int; objects with the same "
                "intrusive count word; std::string for strings)\n");
    const char* kinds[] = {"int[]", "object[]", "string[]"};
    // The compiled foreach shares its baseline with the enumeration row. The goals are printed
    // beside the ratios and do not affect the exit code.
    const struct {
        const char* op;
        const char* array;
        const char* vector;
        double goal;
    } ops[] = {{"copy", "BM_ArrayCopy", "BM_VectorCopy", 1.5},
               {"clear (with refill)", "BM_ArrayClear", "BM_VectorClear", 1.5},
               {"slice", "BM_ArrayRange", "BM_VectorRange", 1.5},
               {"enumeration", "BM_ArrayEnumerate", "BM_VectorEnumerate", 3.0},
               {"compiled foreach", "BM_ScriptForeach", "BM_VectorEnumerate", 3.0}};
    // Runs whichever benchmarks were selected, building the arrays and compiling the script if
    // nothing has done so yet.
    for (int k = 0; k < 3; ++k)
        if (!SameWalk(static_cast<Kind>(k)))
            std::printf("  compiled foreach over %s: sums differ from the vector's\n", kinds[k]);
    for (const auto& op : ops)
        for (int k = 0; k < 3; ++k) {
            const std::string args = "/" + std::to_string(k);
            const auto x = reporter.fastestCpu.find(std::string(op.array) + args);
            const auto y = reporter.fastestCpu.find(std::string(op.vector) + args);
            // A ratio of -1.00 means there is no result: one of the two benchmarks has no recorded
            // time, for instance because a filter left it out, or the baseline's time is zero.
            // Times of 300 and 200 would give 1.50.
            const double ratio = x != reporter.fastestCpu.end() && y != reporter.fastestCpu.end() && y->second > 0
                                     ? x->second / y->second
                                     : -1.0;
            std::printf("  %-20s %-9s ratio %.2f (goal <= %.1f)\n", op.op, kinds[k], ratio, op.goal);
        }
    const auto floor = reporter.fastestCpu.find("BM_SlotCallFloor/");
    // The suffix /0 is kInt, the kind whose loop matches the floor's int entries.
    const auto ints = reporter.fastestCpu.find("BM_VectorEnumerate/0");
    if (floor != reporter.fastestCpu.end() && ints != reporter.fastestCpu.end() && ints->second > 0)
        std::printf("  enumeration floor: two table calls per element to entries that only count, ratio %.2f to the "
                    "int vector loop (what any walk through the slots costs at least)\n",
                    floor->second / ints->second);
    benchmark::Shutdown();
    return 0;
}
