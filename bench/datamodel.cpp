// Field access by id and object lookup by id on a database of 100,000
// objects, against a plain struct and std::unordered_map; prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/wxlog.h"
#include "ratioreporter.h"
#include "data/brennac.h"
#include "data/table.h"

namespace {

constexpr int kObjects = 100000;
constexpr int kFieldName = 10;
constexpr int kFieldFlag = 11;
constexpr int kFieldInt = 12;
constexpr int kFieldFloat = 13;

class TBenchBrennac : public TBrennac {
public:
    TBenchBrennac() : TBrennac(new TTypeGroup(this, 1, eGame, -1, -1), 207) {
        CreateTables(44);
        AddTable(2, eObjects, L"eObjects", L"Object", L"Objects", new TTypeGroup(this, 2, eObjects, -1, -1), -1,
                 false);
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
    std::vector<int> order;  // random visiting order

    Fixture() {
        wxLog::SetLogLevel(0);
        TTable* t = nullptr;
        db.GetTable(eObjects, &t);
        plain.resize(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            objects.push_back(t->CreateObject(nullptr, -1, false, false));
            byNumber.emplace(i, &plain[static_cast<size_t>(i)]);
            order.push_back(i);
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FieldReadById(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.objects[static_cast<size_t>(f.order[i])]->GetInt(kFieldInt));
        if (++i == f.order.size())
            i = 0;
    }
}
BENCHMARK(BM_FieldReadById);

void BM_StructRead(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.plain[static_cast<size_t>(f.order[i])].value);
        if (++i == f.order.size())
            i = 0;
    }
}
BENCHMARK(BM_StructRead);

void BM_FieldWriteById(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            f.objects[static_cast<size_t>(f.order[i])]->SetValue(kFieldInt, ++v, eSendChanged));
        if (++i == f.order.size())
            i = 0;
    }
}
BENCHMARK(BM_FieldWriteById);

void BM_StructWrite(benchmark::State& state) {
    Fixture& f = fixture();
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
BENCHMARK(BM_StructWrite);

void BM_GetObjectById(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.db.GetObjectById(TId(f.order[i], eObjects)));
        if (++i == f.order.size())
            i = 0;
    }
}
BENCHMARK(BM_GetObjectById);

void BM_UnorderedMapFind(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.byNumber.find(f.order[i]));
        if (++i == f.order.size())
            i = 0;
    }
}
BENCHMARK(BM_UnorderedMapFind);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_FieldReadById", "BM_StructRead"},
        {"BM_FieldWriteById", "BM_StructWrite"},
        {"BM_GetObjectById", "BM_UnorderedMapFind"},
    };
    std::printf("\nratios (data model / plain C++), %d objects:\n", kObjects);
    for (const auto& p : pairs) {
        auto a = reporter.times.find(p.first);
        auto b = reporter.times.find(p.second);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("  %-20s / %-22s %8.2f\n", p.first, p.second, a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
