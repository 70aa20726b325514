// The process's one pseudo-random generator (xorshift64*), shared by the
// sound engine's random buses and the particles. Main thread only.
#pragma once

#include <cstdint>

class RandomGenerator {
public:
    using Seed = uint64_t;
    void setSeed(Seed s);
    uint64_t rand();

private:
    Seed m_seed = 0xCBBF7A440139408DULL;
    uint64_t m_state = 0xCD445185C9CE1404ULL;
};

extern RandomGenerator generator;

// A float in [0, x] drawn from `generator`.
float RandF(float x);
