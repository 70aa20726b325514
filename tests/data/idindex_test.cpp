#include "data/idindex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

TBrennacObject* fakeObject(int number) {
    return reinterpret_cast<TBrennacObject*>(static_cast<intptr_t>(number) * 16 + 8);
}

// The index answers every number exactly as a plain ordered map would.
void expectSame(const TIdIndex& index, const std::map<int, int>& model, const std::vector<int>& probes) {
    ASSERT_EQ(index.size(), model.size());
    for (const auto& [number, position] : model) {
        const TIdIndex::Slot* slot = index.find(number);
        ASSERT_NE(slot, nullptr) << number;
        EXPECT_EQ(slot->position, position) << number;
        EXPECT_EQ(slot->object, fakeObject(number)) << number;
    }
    for (int number : probes)
        if (!model.count(number)) {
            EXPECT_EQ(index.find(number), nullptr) << number;
        }
}

// Random puts, removals and position shifts over number sets that collide
// on purpose (multiples of large powers of two, negative numbers) as well
// as over a dense run, and over a dense run that turns sparse half-way; the
// index grows through many sizes on the way.
TEST(IdIndex, FollowsInsertsRemovalsAndShifts) {
    struct Case {
        const char* name;
        int (*number)(std::mt19937&, int step);
    } cases[] = {
        {"dense", [](std::mt19937& r, int) { return static_cast<int>(r() % 3000); }},
        {"strided", [](std::mt19937& r, int) { return static_cast<int>(r() % 600) << 16; }},
        {"scattered", [](std::mt19937& r, int) { return static_cast<int>(r() % 8388608) - static_cast<int>(r() % 2); }},
        {"dense, then scattered",
         [](std::mt19937& r, int step) {
             return step < 3000 ? static_cast<int>(r() % 2000) : static_cast<int>(r() % 8388608);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(2024);
        TIdIndex index;
        std::map<int, int> model;
        std::vector<int> probes;
        for (int step = 0; step < 6000; ++step) {
            const int number = c.number(rng, step);
            probes.push_back(number);
            switch (rng() % 5) {
            case 0:
            case 1:
            case 2:
                index.put(number, step, fakeObject(number));
                model[number] = step;
                break;
            case 3: EXPECT_EQ(index.remove(number), model.erase(number) == 1); break;
            default: {
                const int from = static_cast<int>(rng() % 6000);
                const int delta = rng() % 2 ? 1 : -1;
                index.shift(from, delta);
                for (auto& entry : model)
                    if (entry.second >= from)
                        entry.second += delta;
                break;
            }
            }
            if (step % 500 == 0)
                expectSame(index, model, probes);
        }
        expectSame(index, model, probes);
        // Emptied one by one, then cleared: nothing is found any more.
        for (auto it = model.begin(); it != model.end();) {
            ASSERT_TRUE(index.remove(it->first));
            it = model.erase(it);
            if (model.size() % 97 == 0)
                expectSame(index, model, probes);
        }
        EXPECT_EQ(index.size(), 0u);
        index.put(5, 0, fakeObject(5));
        index.clear();
        EXPECT_EQ(index.find(5), nullptr);
        EXPECT_FALSE(index.remove(5));
    }
}

// A table numbered 0, 1, 2, ... keeps numbers as their own slots; a number
// far past the others, or a negative one, turns it into the hashed form
// with every entry still found, and clearing makes it dense again.
TEST(IdIndex, DenseNumbersUntilOneIsFarOff) {
    for (const int farOff : {1 << 20, -3}) {
        SCOPED_TRACE(farOff);
        TIdIndex index;
        index.reserve(1000);
        for (int n = 0; n < 1000; ++n)
            index.put(n, n, fakeObject(n));
        index.put(1100, 1000, fakeObject(1100));  // a gap within the bound
        EXPECT_TRUE(index.IsDirect());
        index.put(farOff, 1001, fakeObject(farOff));
        EXPECT_FALSE(index.IsDirect());
        std::map<int, int> model{{1100, 1000}, {farOff, 1001}};
        for (int n = 0; n < 1000; ++n)
            model[n] = n;
        expectSame(index, model, {1000, 1099, 1101, -1, 1 << 21});
        index.clear();
        EXPECT_TRUE(index.IsDirect());
        EXPECT_EQ(index.find(0), nullptr);
    }
}

}  // namespace
