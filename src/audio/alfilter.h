// The mixer's biquad filter, used on blocks of float samples by the bus graph
// (low-pass and high-pass of buses and mixers), the video player's audio and
// the effect processors. Each owner keeps its record between blocks so that
// the history carries over; nothing here takes a lock.
#pragma once

struct ALfilterState;
using ALfilterProcessFn = void (*)(ALfilterState*, float* out, const float* in, unsigned n);
// out = b0*in + b1*x0 + b2*x1 - a1*y0 - a2*y1 for each sample; out may be in.
void ALfilterState_processC(ALfilterState* filter, float* out, const float* in, unsigned n);

enum ALfilterType : int {
    ALfilterType_HighShelf = 0,
    ALfilterType_LowShelf = 1,
    ALfilterType_Peaking = 2,
    ALfilterType_LowPass = 3,
    ALfilterType_HighPass = 4,
    ALfilterType_BandPass = 5,
};

// Direct form I; coefficients already divided by a0.
struct ALfilterState {
    float x0 = 0.0f, x1 = 0.0f;  // last input and the one before
    float y0 = 0.0f, y1 = 0.0f;  // last output and the one before
    float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f, b0 = 1.0f;
    ALfilterProcessFn process = ALfilterState_processC;
};

// Clears the history and makes the filter pass samples through.
void ALfilterState_clear(ALfilterState* filter);
// f is frequency / sampling rate, rcpQ the reciprocal of Q; gain is raised to
// at least 0.00001. Unknown types pass samples through. The history stays.
void ALfilterState_setParams(ALfilterState* filter, int type, float gain, float f, float rcpQ);
// Reciprocal Q of a shelf from its gain and slope.
float calc_rcpQ_from_slope(float gain, float slope);

// Filters a block by kind: 0 none, 1 low-pass, 2 high-pass, 3 both (a band).
// A filter that is not run takes the block into its history as if it had
// passed it through. Returns the block holding the result: source for kind 0
// and unknown kinds (nothing touched then), destination otherwise.
const float* DoFilters(ALfilterState* lowpass, ALfilterState* highpass, float* destination, const float* source,
                       unsigned n, int kind);
