// Two-dimensional simplex noise: a smooth pseudo-random field, a pure
// function of its arguments.
#pragma once

class SimplexNoise1234 {
public:
    // About -1 to 1 (never outside).
    static float noise(float x, float y);
};
