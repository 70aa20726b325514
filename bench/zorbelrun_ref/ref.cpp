// The baselines of the script-code benchmark: the same algorithms written in
// C++, built twice: at -O0 like a plain debug build and at -O2 like a release
// build.

#include <cstdint>
#include <string>

#include "../refsuffix.h"

int32_t BRN_REF(RunFib)(int32_t n) { return n < 2 ? n : BRN_REF(RunFib)(n - 1) + BRN_REF(RunFib)(n - 2); }

int32_t BRN_REF(RunLoops)(int32_t n) {
    int32_t s = 0;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
            s = (s + i * j) % 1000003;
    return s;
}

int32_t BRN_REF(RunAppends)(int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; i++)
        s += "x";
    return static_cast<int32_t>(s.size());
}

namespace {
struct IShape {
    virtual int32_t Area() = 0;
    virtual ~IShape() = default;
};
struct Square : IShape {
    int32_t side = 3;
    int32_t Area() override { return side * side; }
};
}  // namespace

int32_t BRN_REF(RunCalls)(int32_t n) {
    Square sq;
    IShape* shape = &sq;
    int32_t s = 0;
    for (int32_t i = 0; i < n; i++)
        s = (s + shape->Area()) % 1000003;
    return s;
}

int32_t BRN_REF(RunGrid)(int32_t n) {
    int32_t* a = new int32_t[static_cast<size_t>(n) * static_cast<size_t>(n)];
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
            a[i * n + j] = i + j;
    int32_t s = 0;
    for (int32_t k = 0; k < n * n; k++)
        s += a[k];
    delete[] a;
    return s;
}
