/*
 * Runs second-order filters over blocks of float samples, keeping each filter's coefficients, last
 * two inputs and last two outputs in its ALfilterState. ALfilterState_setParams computes the
 * coefficients, and the process function applies them and writes the history back, so that the
 * next block continues without a step. DoFilters sits on top: it picks which of a low-pass and a
 * high-pass runs and feeds the history of the one left out. A record must therefore see its blocks
 * in order.
 */
#include "audio/alfilter.h"

#include <algorithm>
#include <cmath>

void ALfilterState_clear(ALfilterState* filter) {
    *filter = ALfilterState();
    filter->process = ALfilterState_processC;
}

void ALfilterState_setParams(ALfilterState* filter, int type, float gain, float f, float rcpQ) {
    // The floor keeps A above zero, because the peaking case divides by its square root.
    const float A = std::max(gain, 0.00001f);
    const float w0 = 6.28318530717958647692f * f;
    const float alpha = std::sin(w0) / 2.0f * rcpQ;
    const float c = std::cos(w0);
    float b[3] = {1.0f, 0.0f, 0.0f};
    float a[3] = {1.0f, 0.0f, 0.0f};
    switch (type) {
    case ALfilterType_HighShelf: {
        // Both shelves level off at A squared: a gain of 0.5 brings the shelved side to 0.25 and
        // leaves the other side at 1. The peaking case takes the root first, so its centre gets A
        // itself.
        const float s = 2.0f * std::sqrt(A) * alpha;
        b[0] = A * ((A + 1.0f) + (A - 1.0f) * c + s);
        b[1] = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
        b[2] = A * ((A + 1.0f) + (A - 1.0f) * c - s);
        a[0] = (A + 1.0f) - (A - 1.0f) * c + s;
        a[1] = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
        a[2] = (A + 1.0f) - (A - 1.0f) * c - s;
        break;
    }
    case ALfilterType_LowShelf: {
        const float s = 2.0f * std::sqrt(A) * alpha;
        b[0] = A * ((A + 1.0f) - (A - 1.0f) * c + s);
        b[1] = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
        b[2] = A * ((A + 1.0f) - (A - 1.0f) * c - s);
        a[0] = (A + 1.0f) + (A - 1.0f) * c + s;
        a[1] = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
        a[2] = (A + 1.0f) + (A - 1.0f) * c - s;
        break;
    }
    case ALfilterType_Peaking: {
        const float g = std::sqrt(A);
        b[0] = 1.0f + alpha * g;
        b[1] = -2.0f * c;
        b[2] = 1.0f - alpha * g;
        a[0] = 1.0f + alpha / g;
        a[1] = -2.0f * c;
        a[2] = 1.0f - alpha / g;
        break;
    }
    case ALfilterType_LowPass:
        b[0] = (1.0f - c) / 2.0f;
        b[1] = 1.0f - c;
        b[2] = (1.0f - c) / 2.0f;
        a[0] = 1.0f + alpha;
        a[1] = -2.0f * c;
        a[2] = 1.0f - alpha;
        break;
    case ALfilterType_HighPass:
        b[0] = (1.0f + c) / 2.0f;
        b[1] = -(1.0f + c);
        b[2] = (1.0f + c) / 2.0f;
        a[0] = 1.0f + alpha;
        a[1] = -2.0f * c;
        a[2] = 1.0f - alpha;
        break;
    case ALfilterType_BandPass:
        b[0] = alpha;
        b[1] = 0.0f;
        b[2] = -alpha;
        a[0] = 1.0f + alpha;
        a[1] = -2.0f * c;
        a[2] = 1.0f - alpha;
        break;
    default: break;
    }
    filter->a1 = a[1] / a[0];
    filter->a2 = a[2] / a[0];
    filter->b1 = b[1] / a[0];
    filter->b2 = b[2] / a[0];
    filter->b0 = b[0] / a[0];
    filter->process = ALfilterState_processC;
}

void ALfilterState_processC(ALfilterState* filter, float* out, const float* in, unsigned n) {
    // The fields are worked on as locals because out is a float pointer too: the compiler would
    // have to assume that each store to out may change them.
    float x0 = filter->x0, x1 = filter->x1, y0 = filter->y0, y1 = filter->y1;
    const float b0 = filter->b0, b1 = filter->b1, b2 = filter->b2, a1 = filter->a1, a2 = filter->a2;
    for (unsigned i = 0; i < n; ++i) {
        const float s = in[i];
        // The last output's term comes last: the rest does not wait for it.
        const float o = (b0 * s + b1 * x0 + b2 * x1 - a2 * y1) - a1 * y0;
        // The older value moves before the newer one is overwritten. The input is already in s,
        // which is what lets out be in.
        x1 = x0;
        x0 = s;
        y1 = y0;
        y0 = o;
        out[i] = o;
    }
    filter->x0 = x0;
    filter->x1 = x1;
    filter->y0 = y0;
    filter->y1 = y1;
}

float calc_rcpQ_from_slope(float gain, float slope) {
    // Slope 1 gives the square root of 2 whatever the gain; slope 0.5 with gain 1 gives sqrt(1 * 2
    // + 2) = 2. With a positive gain, slopes above 0 and up to 1 keep the argument at 2 or more.
    return std::sqrt((1.0f / slope - 1.0f) * (1.0f / gain + gain) + 2.0f);
}

namespace {

// A filter that is not run still hears the block, so that switching it on
// later starts from the right history.
void passThrough(ALfilterState* filter, const float* block, unsigned n) {
    if (n == 0)
        return;
    // A single sample replaces half of the history, so the newest value must first move into the
    // older place.
    if (n == 1) {
        filter->x1 = filter->x0;
        filter->y1 = filter->y0;
        filter->x0 = filter->y0 = block[0];
        return;
    }
    filter->x1 = filter->y1 = block[n - 2];
    filter->x0 = filter->y0 = block[n - 1];
}

void run(ALfilterState* filter, float* out, const float* in, unsigned n) {
    (filter->process ? filter->process : ALfilterState_processC)(filter, out, in, n);
}

// Low-pass then high-pass, one sample at a time through both: the same
// arithmetic as running them one after the other, but the two filters' work
// overlaps.
void bandC(ALfilterState* lp, ALfilterState* hp, float* out, const float* in, unsigned n) {
    float lx0 = lp->x0, lx1 = lp->x1, ly0 = lp->y0, ly1 = lp->y1;
    float hx0 = hp->x0, hx1 = hp->x1, hy0 = hp->y0, hy1 = hp->y1;
    const float lb0 = lp->b0, lb1 = lp->b1, lb2 = lp->b2, la1 = lp->a1, la2 = lp->a2;
    const float hb0 = hp->b0, hb1 = hp->b1, hb2 = hp->b2, ha1 = hp->a1, ha2 = hp->a2;
    for (unsigned i = 0; i < n; ++i) {
        const float s = in[i];
        const float l = (lb0 * s + lb1 * lx0 + lb2 * lx1 - la2 * ly1) - la1 * ly0;
        lx1 = lx0, lx0 = s, ly1 = ly0, ly0 = l;
        // The terms are grouped as in ALfilterState_processC; another order would round
        // differently, and the two paths of kind 3 would no longer agree.
        const float h = (hb0 * l + hb1 * hx0 + hb2 * hx1 - ha2 * hy1) - ha1 * hy0;
        hx1 = hx0, hx0 = l, hy1 = hy0, hy0 = h;
        out[i] = h;
    }
    lp->x0 = lx0, lp->x1 = lx1, lp->y0 = ly0, lp->y1 = ly1;
    hp->x0 = hx0, hp->x1 = hx1, hp->y0 = hy0, hp->y1 = hy1;
}

}  // namespace

const float* DoFilters(ALfilterState* lowpass, ALfilterState* highpass, float* destination, const float* source,
                       unsigned n, int kind) {
    switch (kind) {
    case 0:
        passThrough(lowpass, source, n);
        passThrough(highpass, source, n);
        return source;
    case 1:
        run(lowpass, destination, source, n);
        passThrough(highpass, destination, n);
        return destination;
    case 2:
        // The low-pass listens before the run: if destination is source, the run overwrites the
        // samples it has to remember.
        passThrough(lowpass, source, n);
        run(highpass, destination, source, n);
        return destination;
    case 3:
        if (lowpass->process == ALfilterState_processC && highpass->process == ALfilterState_processC) {
            bandC(lowpass, highpass, destination, source, n);
        } else {
            float scratch[256];
            for (unsigned done = 0; done < n;) {
                // The scratch block is on the stack, so long blocks go through in pieces: 600
                // samples run as 256, 256 and 88. The records carry the history from piece to
                // piece.
                const unsigned part = std::min(n - done, 256u);
                run(lowpass, scratch, source + done, part);
                run(highpass, destination + done, scratch, part);
                done += part;
            }
        }
        return destination;
    default: return source;
    }
}
