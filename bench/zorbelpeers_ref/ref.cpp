// The peer benchmark's programs in C++, built twice (at -O2 like a release
// build, and at -O3 for the vectorised loop), each copy's names suffixed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "refsuffix.h"

int32_t BRN_REF(PeerFib)(int32_t n) { return n < 2 ? n : BRN_REF(PeerFib)(n - 1) + BRN_REF(PeerFib)(n - 2); }

int32_t BRN_REF(PeerSieve)(int32_t n) {
    std::vector<int32_t> flags(static_cast<size_t>(n) + 1, 0);
    int32_t count = 0;
    for (int32_t i = 2; i <= n; i++)
        if (flags[static_cast<size_t>(i)] == 0) {
            count++;
            for (int32_t j = i + i; j <= n; j += i)
                flags[static_cast<size_t>(j)] = 1;
        }
    return count;
}

double BRN_REF(PeerFloats)(int32_t n) {
    double s = 0;
    for (int32_t i = 0; i < n; i++) {
        const double x = i * 0.5;
        for (int32_t j = 0; j < n; j++) {
            const double y = j;
            s += (x * y + 1) / (x + y + 1);
        }
    }
    return s;
}

// Direct appends, as a C++ programmer builds a string.
int32_t BRN_REF(PeerStrings)(int32_t n) {
    std::string all;
    for (int32_t i = 0; i < n; i++) {
        all += std::to_string(i);
        all += ',';
    }
    return static_cast<int32_t>(all.size());
}

// 2,000 keys "k0".."k1999", read-modify-written n times in turn.
int32_t BRN_REF(PeerMap)(int32_t n) {
    std::vector<std::string> keys;
    for (int32_t i = 0; i < 2000; i++) {
        // Appended piece by piece: GCC's optimiser warns of overlapping copies
        // on "k" + std::to_string(i).
        std::string key = "k";
        key += std::to_string(i);
        keys.push_back(key);
    }
    std::unordered_map<std::string, int32_t> m;
    for (const std::string& k : keys)
        m[k] = 0;
    for (int32_t i = 0; i < n; i++) {
        const std::string& key = keys[static_cast<size_t>(i % 2000)];
        m[key] += i % 7;
    }
    int32_t s = static_cast<int32_t>(m.size());
    for (int32_t i = 0; i < 2000; i += 37)
        s += m[keys[static_cast<size_t>(i)]];
    return s;
}

namespace {
struct Pair {
    int32_t a, b;
};
struct Shape {
    virtual ~Shape() = default;
    virtual int32_t Step(int32_t x) = 0;
};
struct Square : Shape {
    int32_t k;
    explicit Square(int32_t v) : k(v) {}
    int32_t Step(int32_t x) override { return (x * 3 + k) & 1023; }
};
struct Ring : Shape {
    int32_t k;
    explicit Ring(int32_t v) : k(v) {}
    int32_t Step(int32_t x) override { return (x ^ k) & 255; }
};
// Makes a small object on each call, keeping the last one.
struct Maker : Shape {
    std::unique_ptr<Pair> last;
    int32_t Step(int32_t x) override {
        last = std::make_unique<Pair>(Pair{x, x >> 1});
        return last->a - last->b;
    }
};
}  // namespace

// 1,000 objects of three classes behind one interface, n calls in turn.
int32_t BRN_REF(PeerObjects)(int32_t n) {
    std::vector<std::unique_ptr<Shape>> shapes;
    for (int32_t i = 0; i < 1000; i++) {
        if (i % 3 == 0)
            shapes.push_back(std::make_unique<Square>(i));
        else if (i % 3 == 1)
            shapes.push_back(std::make_unique<Ring>(i));
        else
            shapes.push_back(std::make_unique<Maker>());
    }
    int32_t s = 0;
    for (int32_t i = 0; i < n; i++)
        s = (s + shapes[static_cast<size_t>(i % 1000)]->Step(i)) & 0xFFFFFFF;
    return s;
}

namespace {
struct Item {
    int32_t a, b;
};
}  // namespace

// n items (distinct keys) sorted by a and then by b descending, each by a
// comparer capturing its direction.
int32_t BRN_REF(PeerSort)(int32_t n) {
    std::vector<std::unique_ptr<Item>> items;
    for (int32_t i = 0; i < n; i++) {
        const int32_t a = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % n);
        items.push_back(std::make_unique<Item>(Item{a, static_cast<int32_t>((static_cast<int64_t>(a) * 3 + 1) % n)}));
    }
    int32_t dir = 1;
    std::sort(items.begin(), items.end(), [dir](const std::unique_ptr<Item>& x, const std::unique_ptr<Item>& y) {
        return (x->a - y->a) * dir < 0;
    });
    int32_t s = 0;
    for (int32_t i = 0; i < n; i += 1000)
        s += items[static_cast<size_t>(i)]->b;
    dir = -1;
    std::sort(items.begin(), items.end(), [dir](const std::unique_ptr<Item>& x, const std::unique_ptr<Item>& y) {
        return (x->b - y->b) * dir < 0;
    });
    for (int32_t i = 0; i < n; i += 1000)
        s += items[static_cast<size_t>(i)]->a;
    return s;
}

int32_t BRN_REF(PeerVectorSum)(const std::vector<int32_t>& v) {
    int32_t s = 0;
    for (int32_t x : v)
        s += x;
    return s;
}
