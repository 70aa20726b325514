/*
 * Hashes a seed into a 64-bit state, steps that state once per draw and scales draws to floats.
 */
#include "base/randomgen.h"

RandomGenerator generator;

void RandomGenerator::setSeed(Seed s) {
    m_seed = s;
    uint64_t x = (s << 21) + ~s;  // Thomas Wang's 64-bit hash
    x ^= x >> 24;
    x *= 265;
    x ^= x >> 14;
    x *= 21;
    x ^= x >> 28;
    x += x << 31;
    // A zero state would stay zero through every xorshift step.
    m_state = x ? x : 0x77CFA1EEF01BCA90ULL;
}

uint64_t RandomGenerator::rand() {
    uint64_t x = m_state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    m_state = x;
    return x * 0x2545F4914F6CDD1DULL;
}

float RandF(float x) {
    // The constant is 2^-64, which maps a draw to 0..1 before scaling.
    return static_cast<float>(static_cast<double>(generator.rand()) * 5.421010862427522e-20 * static_cast<double>(x));
}
