// Field access by id and object lookup by id, against a plain struct, a
// vector indexed by id (ids are dense) and std::unordered_map, on two working
// sets: 1,024 objects (cached) and 100,000 objects (cold, mostly outside the
// caches); the two sides' runs alternate, and the ratios are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "fastest.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/table.h"

namespace {

constexpr int kCached = 1024;
constexpr int kCold = 100000;
constexpr int kFieldName = 10;
constexpr int kFieldFlag = 11;
constexpr int kFieldInt = 12;
constexpr int kFieldFloat = 13;

class TBenchBrennac : public TBrennac {
public:
    TBenchBrennac() : TBrennac(new TTypeGroup(this, 1, eGame, -1, -1), 207) {
        CreateTables(44);
        AddTable(2, eObjects, L"eObjects", L"Object", L"Objects", new TTypeGroup(this, 2, eObjects, -1, -1), -1, false);
        InitWithVersion(207);
        NewGame();
    }
    void InitWithVersion(int version) override {
        if (version == GetSchemaVersion())
            return;
        AllocFieldIdTable(32);
        InvalidateFieldIds();
        GetGameSchema()->ClearTypes(version, 207);
        TTypeGroup* g = GetTypeGroup(eObjects);
        g->ClearTypes(version, 207);
        g->AddType(TTypeData(kFieldName, TYPE_STRING, -1, -1));
        g->AddType(TTypeData(kFieldFlag, TYPE_BOOL, -1, -1));
        g->AddType(TTypeData(kFieldInt, TYPE_INT, -1, -1));
        g->AddType(TTypeData(kFieldFloat, TYPE_FLOAT, -1, -1));
        SetSchemaVersion(version);
    }
};

struct PlainObject {
    std::string name;
    bool flag = false;
    int value = -1;
    float number = -1.0f;
};

struct Fixture {
    TBenchBrennac db;
    std::vector<TBrennacObject*> objects;
    std::vector<PlainObject> plain;
    std::unordered_map<int, PlainObject*> byNumber;
    std::vector<PlainObject*> byIndex;
    std::vector<int> order;  // random visiting order
    // Plain records as large as an object's whole allocation, in one array,
    // the int at the place the object keeps it: what the object's size
    // alone costs once the working set leaves the caches.
    std::vector<unsigned char> sized;
    size_t sizedStride = 0;
    size_t sizedOffset = 0;

    explicit Fixture(int count) {
        wxLog::SetLogLevel(0);
        TTable* t = nullptr;
        db.GetTable(eObjects, &t);
        plain.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            objects.push_back(t->CreateObject(nullptr, -1, false, false));
            byNumber.emplace(i, &plain[static_cast<size_t>(i)]);
            byIndex.push_back(&plain[static_cast<size_t>(i)]);
            order.push_back(i);
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        const TTypeGroup* schema = objects.front()->GetTypeGroup();
        int offset = 0;
        schema->GetDataOffset(kFieldInt, TYPE_INT, offset);
        sizedStride = (TBrennacObject::AllocationSize(schema) + 15) / 16 * 16;
        sizedOffset = TBrennacObject::DataBlockOffset() + static_cast<size_t>(offset);
        sized.assign(sizedStride * static_cast<size_t>(count), 0);
        for (int n = 0; n < count; ++n)
            sizedInt(n) = objects[static_cast<size_t>(n)]->GetInt(kFieldInt);
    }
    int& sizedInt(int n) {
        return *reinterpret_cast<int*>(sized.data() + static_cast<size_t>(n) * sizedStride + sizedOffset);
    }
};

// Keeps a value read without letting the compiler drop the read: handed a
// member itself, benchmark::DoNotOptimize takes it as a memory operand and
// the value is never loaded at all (so a "read" would cost nothing).
template <class T>
inline void keepRead(T value) {
    asm volatile("" : : "r"(value) : "memory");
}

// One fixture per working-set size, made on first use.
Fixture& fixture(int count) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[count];
    if (!f)
        f = std::make_unique<Fixture>(count);
    return *f;
}

void BM_FieldReadById(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        keepRead(f.objects[static_cast<size_t>(f.order[i])]->GetInt(kFieldInt));
        if (++i == f.order.size())
            i = 0;
    }
}

void BM_StructRead(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        keepRead(f.plain[static_cast<size_t>(f.order[i])].value);
        if (++i == f.order.size())
            i = 0;
    }
}

void BM_SizedStructRead(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        keepRead(f.sizedInt(f.order[i]));
        if (++i == f.order.size())
            i = 0;
    }
}

void BM_FieldWriteById(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.objects[static_cast<size_t>(f.order[i])]->SetValue(kFieldInt, ++v, eSendChanged));
        if (++i == f.order.size())
            i = 0;
    }
}

void BM_StructWrite(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    int v = 0;
    for (auto _ : state) {
        PlainObject& p = f.plain[static_cast<size_t>(f.order[i])];
        p.value = ++v;
        benchmark::DoNotOptimize(p);
        if (++i == f.order.size())
            i = 0;
    }
}

void BM_SizedStructWrite(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    int v = 0;
    for (auto _ : state) {
        int& value = f.sizedInt(f.order[i]);
        value = ++v;
        benchmark::DoNotOptimize(value);
        if (++i == f.order.size())
            i = 0;
    }
}

void BM_GetObjectById(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.db.GetObjectById(TId(f.order[i], eObjects)));
        if (++i == f.order.size())
            i = 0;
    }
}

void BM_UnorderedMapFind(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.byNumber.find(f.order[i]));
        if (++i == f.order.size())
            i = 0;
    }
}

// What a user would write for dense ids: a vector indexed by the id, with
// the range check that an id from outside needs.
void BM_VectorIndex(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const size_t id = static_cast<size_t>(f.order[i]);
        benchmark::DoNotOptimize(id < f.byIndex.size() ? f.byIndex[id] : nullptr);
        if (++i == f.order.size())
            i = 0;
    }
}

#define WORKING_SETS ->Arg(kCached)->Arg(kCold) BENCH_FASTEST_OF_FIVE
BENCHMARK(BM_FieldReadById) WORKING_SETS;
BENCHMARK(BM_StructRead) WORKING_SETS;
BENCHMARK(BM_FieldWriteById) WORKING_SETS;
BENCHMARK(BM_StructWrite) WORKING_SETS;
BENCHMARK(BM_SizedStructRead) WORKING_SETS;
BENCHMARK(BM_SizedStructWrite) WORKING_SETS;
BENCHMARK(BM_GetObjectById) WORKING_SETS;
BENCHMARK(BM_UnorderedMapFind) WORKING_SETS;
BENCHMARK(BM_VectorIndex) WORKING_SETS;

}  // namespace

int main(int argc, char** argv) {
    // Every run of each side alternates with the others' in random order: a
    // burst of load on a shared machine weighs on both sides alike.
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_FieldReadById", "BM_StructRead"},       {"BM_FieldWriteById", "BM_StructWrite"},
        {"BM_FieldReadById", "BM_SizedStructRead"},  {"BM_FieldWriteById", "BM_SizedStructWrite"},
        {"BM_GetObjectById", "BM_UnorderedMapFind"}, {"BM_GetObjectById", "BM_VectorIndex"},
    };
    for (int count : {kCached, kCold}) {
        std::printf("\nratios (data model / plain C++), %d objects (%s):\n", count,
                    count == kCached ? "cached" : "cold");
        // Appended, not prefixed: GCC 12 warns falsely on inserting at the front.
        std::string arg = "/";
        arg += std::to_string(count);
        for (const auto& p : pairs) {
            std::string first = p.first, second = p.second;
            first += arg;
            second += arg;
            auto a = reporter.times.find(first);
            auto b = reporter.times.find(second);
            if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                std::printf("  %-20s / %-22s %8.2f\n", p.first, p.second, a->second / b->second);
        }
    }
    std::printf("\nbaselines: reading and writing the int field of a plain struct held in a vector, and\n"
                "  std::unordered_map<int, struct*>::find and a range-checked std::vector<struct*> index for the\n"
                "  object of an id, on the same ids in the same order; the Sized lines read and write records as\n"
                "  large as an object's allocation, in one array, to show what the object's size alone costs\n");
    return 0;
}
