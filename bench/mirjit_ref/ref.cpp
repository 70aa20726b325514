// The benchmark's programs in C++, compiled twice (at -O0 and -O2) with
// BRN_REF_SUFFIX naming each copy.
#include <cmath>
#include <cstdint>

#include "../refsuffix.h"

int32_t BRN_REF(refFib)(int32_t n) {
    if (n < 2)
        return n;
    return BRN_REF(refFib)(n - 1) + BRN_REF(refFib)(n - 2);
}

// Bodies of 7 doubles each: x, y, z, vx, vy, vz, mass.
void BRN_REF(refAdvance)(double* b, int64_t steps, double dt) {
    for (int64_t s = 0; s < steps; ++s) {
        for (int64_t i = 0; i < 5; ++i) {
            double* pi = b + i * 7;
            for (int64_t j = i + 1; j < 5; ++j) {
                double* pj = b + j * 7;
                const double dx = pi[0] - pj[0], dy = pi[1] - pj[1], dz = pi[2] - pj[2];
                const double d2 = dx * dx + dy * dy + dz * dz;
                const double mag = dt / (d2 * std::sqrt(d2));
                const double mj = pj[6] * mag, mi = pi[6] * mag;
                pi[3] -= dx * mj;
                pi[4] -= dy * mj;
                pi[5] -= dz * mj;
                pj[3] += dx * mi;
                pj[4] += dy * mi;
                pj[5] += dz * mi;
            }
        }
        for (int64_t i = 0; i < 5; ++i) {
            double* p = b + i * 7;
            p[0] += dt * p[3];
            p[1] += dt * p[4];
            p[2] += dt * p[5];
        }
    }
}
