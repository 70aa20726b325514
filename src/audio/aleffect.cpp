/*
 * Stores the parameters of audio effects and turns mono input into effect sound that is added to
 * an interleaved output. The setters reject bad parameter numbers and non-finite values but apply
 * no musical limits; the processors clamp most values when update reads the slot's properties. A
 * processor comes from its type's factory and needs deviceUpdate first, to size and clear its
 * buffers, then update, to turn properties into per-sample coefficients, then process for each
 * block. Delay lines, filter history, envelopes and oscillator phases live in the processor and
 * carry over between blocks, so two slots must not share one.
 */
#include "audio/aleffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "audio/alfilter.h"

// ---- effect objects ----

void ALeffect::setParami(int param, int value) { setParamf(param, static_cast<float>(value)); }

// Reads a single element, whatever the parameter, and goes through setParami and so setParamf,
// where the checks are. A null pointer changes nothing.
void ALeffect::setParamiv(int param, const int* values) {
    if (values)
        setParami(param, values[0]);
}

// The other setters end here for single values. paramCount() is virtual, so the bound is that of
// the current class: an ALnull accepts nothing, an ALecho 1 to 5. NaN has to be refused here,
// because std::clamp in the processors would pass it on. A refused value leaves the old one in
// place without any report.
void ALeffect::setParamf(int param, float value) {
    if (param >= 1 && param <= paramCount() && std::isfinite(value))
        props.values[param] = value;
}

void ALeffect::setParamfv(int param, const float* values) {
    if (values)
        setParamf(param, values[0]);
}

// Converts by truncation, so a stored 0.89 reads back as 0. For a null pointer or a number outside
// 1..paramCount() the caller's variable is left as it was.
void ALeffect::getParami(int param, int* value) const {
    if (value && param >= 1 && param <= paramCount())
        *value = static_cast<int>(props.values[param]);
}

void ALeffect::getParamiv(int param, int* values) const { getParami(param, values); }

void ALeffect::getParamf(int param, float* value) const {
    if (value && param >= 1 && param <= paramCount())
        *value = props.values[param];
}

void ALeffect::getParamfv(int param, float* values) const { getParamf(param, values); }

// The two pans are parameters 11 and 14 and take three floats, kept outside props.values. Any
// other number falls back to the base class, which reads one float.
void ALeaxreverb::setParamfv(int param, const float* values) {
    if (!values)
        return;
    float* pan = param == AL_EAXREVERB_REFLECTIONS_PAN   ? props.reflectionsPan
                 : param == AL_EAXREVERB_LATE_REVERB_PAN ? props.lateReverbPan
                                                         : nullptr;
    // The qualified call runs the base version; an unqualified one would recurse into this
    // override.
    if (!pan) {
        ALeffect::setParamfv(param, values);
        return;
    }
    // The vector is taken whole or not at all: one non-finite component leaves all three old ones
    // in place.
    if (std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]))
        std::copy(values, values + 3, pan);
}

// For a pan the caller must provide room for three floats; for other parameters one is enough.
void ALeaxreverb::getParamfv(int param, float* values) const {
    if (!values)
        return;
    const float* pan = param == AL_EAXREVERB_REFLECTIONS_PAN   ? props.reflectionsPan
                       : param == AL_EAXREVERB_LATE_REVERB_PAN ? props.lateReverbPan
                                                               : nullptr;
    if (pan)
        std::copy(pan, pan + 3, values);
    else
        ALeffect::getParamfv(param, values);
}

namespace {

// Every class must fit the storage of the first one created.
constexpr std::size_t kEffectSize = sizeof(ALeffect);
// InitEffectParams builds any of these classes in memory allocated for an ALnull, so a data member
// added to just one of them must stop the build here. Data that only one type needs belongs in
// ALeffectProps, which they all share.
static_assert(sizeof(ALreverb) == kEffectSize && sizeof(ALeaxreverb) == kEffectSize &&
              sizeof(ALchorus) == kEffectSize && sizeof(ALdistortion) == kEffectSize && sizeof(ALecho) == kEffectSize &&
              sizeof(ALflanger) == kEffectSize && sizeof(ALmodulator) == kEffectSize &&
              sizeof(ALautowah) == kEffectSize && sizeof(ALcompressor) == kEffectSize &&
              sizeof(ALequalizer) == kEffectSize && sizeof(ALnull) == kEffectSize);

// Resets the whole properties area first, pans included, so nothing of a former type remains.
// Types without a case keep all zeros.
void setDefaults(ALeffectProps& p, int type) {
    p = ALeffectProps();
    // Fills from index 1 because parameter numbers start there; values[0] stays 0. Each list must
    // therefore follow the order of its enum: for echo, 0.1 lands in AL_ECHO_DELAY (1) and -1 in
    // AL_ECHO_SPREAD (5). There is no bounds check, so a list may hold at most 31 entries.
    auto set = [&p](std::initializer_list<float> values) {
        int i = 1;
        for (float v : values)
            p.values[i++] = v;
    };
    switch (type) {
    case AL_EFFECT_REVERB:
        set({1.0f, 1.0f, 0.32f, 0.89f, 1.49f, 0.83f, 0.05f, 0.007f, 1.26f, 0.011f, 0.994f, 0.0f, 1.0f});
        break;
    case AL_EFFECT_EAXREVERB:
        set({1.0f,   1.0f, 0.32f, 0.89f, 1.0f,  1.49f, 0.83f,  1.0f,    0.05f,  0.007f, 0.0f, 1.26f,
             0.011f, 0.0f, 0.25f, 0.0f,  0.25f, 0.0f,  0.994f, 5000.0f, 250.0f, 0.0f,   1.0f});
        break;
    case AL_EFFECT_CHORUS: set({1.0f, 90.0f, 1.1f, 0.1f, 0.25f, 0.016f}); break;
    case AL_EFFECT_DISTORTION: set({0.2f, 0.05f, 8000.0f, 3600.0f, 3600.0f}); break;
    case AL_EFFECT_ECHO: set({0.1f, 0.1f, 0.5f, 0.5f, -1.0f}); break;
    case AL_EFFECT_FLANGER: set({1.0f, 0.0f, 0.27f, 1.0f, -0.5f, 0.002f}); break;
    case AL_EFFECT_RING_MODULATOR: set({440.0f, 800.0f, 0.0f}); break;
    case AL_EFFECT_AUTOWAH: set({0.06f, 0.06f, 1000.0f, 11.22f}); break;
    case AL_EFFECT_COMPRESSOR: set({1.0f}); break;
    case AL_EFFECT_EQUALIZER: set({1.0f, 200.0f, 1.0f, 500.0f, 1.0f, 1.0f, 3000.0f, 1.0f, 1.0f, 6000.0f}); break;
    default: break;
    }
}

// Uses placement new, so storage must hold no live object and be large and aligned enough for an
// ALeffect. Types with no class of their own, such as AL_EFFECT_PITCH_SHIFTER, become an ALnull.
ALeffect* constructAs(void* storage, int type) {
    switch (type) {
    case AL_EFFECT_REVERB: return new (storage) ALreverb();
    case AL_EFFECT_EAXREVERB: return new (storage) ALeaxreverb();
    case AL_EFFECT_CHORUS: return new (storage) ALchorus();
    case AL_EFFECT_DISTORTION: return new (storage) ALdistortion();
    case AL_EFFECT_ECHO: return new (storage) ALecho();
    case AL_EFFECT_FLANGER: return new (storage) ALflanger();
    case AL_EFFECT_RING_MODULATOR: return new (storage) ALmodulator();
    case AL_EFFECT_AUTOWAH: return new (storage) ALautowah();
    case AL_EFFECT_COMPRESSOR: return new (storage) ALcompressor();
    case AL_EFFECT_EQUALIZER: return new (storage) ALequalizer();
    default: return new (storage) ALnull();
    }
}

}  // namespace

ALeffect* CreateEffect() { return InitEffectParams(new ALnull(), AL_EFFECT_NULL); }

// Old parameter values are lost even when the type stays the same. The number is stored as given:
// type 8 yields an ALnull whose type field reads 8.
ALeffect* InitEffectParams(ALeffect* effect, int type) {
    if (!effect)
        return nullptr;
    void* storage = effect;
    // The virtual destructor ends the object's life as its current class but keeps the memory. It
    // must run before constructAs puts a new object, with a new vtable, at the same address.
    effect->~ALeffect();
    ALeffect* fresh = constructAs(storage, type);
    setDefaults(fresh->props, type);
    // Must follow construction, since the new object starts with type AL_EFFECT_NULL.
    fresh->type = type;
    return fresh;
}

// ---- processors ----

namespace {

constexpr float kRate = 48000.0f;
constexpr float kPi = 3.14159265358979323846f;

// Adds to the output, so several effects can share one buffer. Mono gets the mean of both sides;
// with more than two channels only the first two of each frame are touched.
inline void addOut(float* output, unsigned channels, unsigned i, float left, float right) {
    if (channels == 1) {
        output[i] += (left + right) * 0.5f;
        return;
    }
    output[i * channels] += left;
    output[i * channels + 1] += right;
}

// Limits a property to the range the processor can handle, as the setters accept any finite
// number. lo must not exceed hi.
inline float prop(const ALeffectslot* slot, int param, float lo, float hi) {
    return std::clamp(slot->props.values[param], lo, hi);
}

// A delay line whose length is a power of two.
class DelayLine {
public:
    // Rounds the length up to a power of two, so that a mask can replace a modulo: a request for
    // 1540 gives 2048. The line is also filled with silence, so calling this again drops old
    // sound. It must run before the first write, as the vector starts empty.
    void init(unsigned minLength) {
        unsigned n = 1;
        while (n < minLength)
            n <<= 1;
        m_line.assign(n, 0.0f);
        m_mask = n - 1;
        m_pos = 0;
    }
    // m_pos then points at the oldest sample, the next to be overwritten. tap(0) would therefore
    // read the sound of a full line length ago, not the newest, which is why the users below keep
    // their delays at 1 or more.
    void write(float v) {
        m_line[m_pos] = v;
        m_pos = (m_pos + 1) & m_mask;
    }
    // The sample written `delay` writes ago (1 = the last one).
    float tap(unsigned delay) const { return m_line[(m_pos - delay) & m_mask]; }
    // Interpolates linearly between two neighbouring samples, so a sweeping delay moves without
    // steps: 2.25 gives 0.75 of tap(2) plus 0.25 of tap(3). The delay must not be negative, and
    // its whole part plus one must not exceed length().
    float tapFrac(float delay) const {
        const unsigned d = static_cast<unsigned>(delay);
        const float frac = delay - static_cast<float>(d);
        return tap(d) * (1.0f - frac) + tap(d + 1) * frac;
    }
    unsigned length() const { return m_mask + 1; }

private:
    std::vector<float> m_line;
    // Length minus one. With it an unsigned m_pos - delay that wraps below zero still lands in the
    // line: for length 8, position 0 and delay 1 give index 7.
    unsigned m_mask = 0;
    unsigned m_pos = 0;
};

// Leaves the output untouched, so a slot without an effect is silent and its owner needs no
// special case.
class ALnullState : public ALeffectState {
public:
    bool deviceUpdate() override { return true; }
    void update(const ALeffectslot*) override {}
    void process(unsigned, const float*, float*, unsigned) override {}
};

// Two taps on one delay line with a damped feedback path; spread places the
// taps left and right.
class ALechoState : public ALeffectState {
public:
    bool deviceUpdate() override {
        // Room for both delays at their maximum, since the second tap lies behind the first: about
        // 29330 samples, rounded up to 32768.
        m_line.init(static_cast<unsigned>((0.207f + 0.404f) * kRate) + 2);
        ALfilterState_clear(&m_damp);
        return true;
    }
    void update(const ALeffectslot* slot) override {
        // At least 1, because tap(0) is the oldest sample in the line.
        m_tap1 = std::max(1u, static_cast<unsigned>(prop(slot, AL_ECHO_DELAY, 0.0f, 0.207f) * kRate));
        // Counted from the first tap: the defaults of 0.1 s and 0.1 s put the taps at 4800 and
        // 9600 samples.
        m_tap2 = m_tap1 + static_cast<unsigned>(prop(slot, AL_ECHO_LRDELAY, 0.0f, 0.404f) * kRate);
        // The 0.99 ceiling keeps the shelf gain, 1 - damping, above zero.
        const float damping = prop(slot, AL_ECHO_DAMPING, 0.0f, 0.99f);
        ALfilterState_setParams(&m_damp, ALfilterType_HighShelf, 1.0f - damping, 5000.0f / kRate,
                                calc_rcpQ_from_slope(1.0f - damping, 1.0f));
        m_feedback = prop(slot, AL_ECHO_FEEDBACK, 0.0f, 1.0f);
        const float spread = prop(slot, AL_ECHO_SPREAD, -1.0f, 1.0f);
        // A spread of -1 sends the first tap fully left and the second fully right, 0 puts both in
        // the middle, and +1 swaps the sides. The second tap's gains are the first's mirrored.
        m_g1L = (1.0f - spread) * 0.5f * slot->gain;
        m_g1R = (1.0f + spread) * 0.5f * slot->gain;
        m_g2L = m_g1R;
        m_g2R = m_g1L;
    }
    void process(unsigned samples, const float* input, float* output, unsigned channels) override {
        for (unsigned i = 0; i < samples; ++i) {
            // Both taps are read before this sample is written, so a delay of 1 means the previous
            // input.
            const float y1 = m_line.tap(m_tap1);
            const float y2 = m_line.tap(m_tap2);
            // Only the second tap feeds back, and the damping works on this copy: the first repeat
            // is heard undamped and each further trip round the loop loses more treble.
            float fb = y2;
            ALfilterState_processC(&m_damp, &fb, &fb, 1);
            m_line.write(input[i] + fb * m_feedback);
            addOut(output, channels, i, y1 * m_g1L + y2 * m_g2L, y1 * m_g1R + y2 * m_g2R);
        }
    }

private:
    DelayLine m_line;
    ALfilterState m_damp;
    unsigned m_tap1 = 1, m_tap2 = 1;
    float m_feedback = 0.0f, m_g1L = 0.0f, m_g1R = 0.0f, m_g2L = 0.0f, m_g2R = 0.0f;
};

// Chorus and flanger: a delay swept by a sine or triangle, one sweep per
// channel offset by the phase.
class ModulatedDelayState : public ALeffectState {
public:
    bool deviceUpdate() override {
        // About 1540 samples are asked for, which init rounds up to 2048; update derives its delay
        // limit from that real length.
        m_line.init(static_cast<unsigned>(0.032f * kRate) + 4);
        m_lfo = 0.0f;
        return true;
    }
    void update(const ALeffectslot* slot) override {
        // Half the usable line, because full depth adds as much again to the delay. With length
        // 2048 the furthest delay is 1 + 2045 = 2046, and tapFrac's second sample, 2047, still
        // fits.
        const float maxDelay = static_cast<float>(m_line.length() - 3) / kRate / 2.0f;
        m_triangle = slot->props.values[AL_CHORUS_WAVEFORM] >= 1.0f;
        // Degrees become a fraction of a sweep: 90 gives 0.25.
        m_phase = prop(slot, AL_CHORUS_PHASE, -180.0f, 180.0f) / 360.0f;
        // In sweeps per sample, at most 10 / 48000, so the single subtraction in process is enough
        // to wrap m_lfo.
        m_rate = prop(slot, AL_CHORUS_RATE, 0.0f, 10.0f) / kRate;
        // Delay and depth are in samples from here on. The chorus defaults give 768 and 76.8, a
        // sweep between about 769 and 846 samples.
        m_delay = prop(slot, AL_CHORUS_DELAY, 0.0f, maxDelay) * kRate;
        m_depth = prop(slot, AL_CHORUS_DEPTH, 0.0f, 1.0f) * m_delay;
        // The factor 0.99 keeps the loop gain below 1 at either extreme, so repeats die away.
        m_feedback = prop(slot, AL_CHORUS_FEEDBACK, -1.0f, 1.0f) * 0.99f;
        m_gain = slot->gain;
    }
    void process(unsigned samples, const float* input, float* output, unsigned channels) override {
        for (unsigned i = 0; i < samples; ++i) {
            // The added 1 keeps the delay off tap(0) when m_delay is zero.
            const float dl = 1.0f + m_delay + m_depth * wave(m_lfo);
            const float dr = 1.0f + m_delay + m_depth * wave(m_lfo + m_phase);
            const float l = m_line.tapFrac(dl), r = m_line.tapFrac(dr);
            // One mono line serves both sides, so the mean of the two taps goes back into it.
            m_line.write(input[i] + (l + r) * 0.5f * m_feedback);
            addOut(output, channels, i, l * m_gain, r * m_gain);
            m_lfo += m_rate;
            if (m_lfo >= 1.0f)
                m_lfo -= 1.0f;
        }
    }

private:
    // 0..1 over one period.
    float wave(float t) const {
        // Wraps to 0..1, also below zero: a negative phase may bring t to -0.25, which becomes
        // 0.75.
        t -= std::floor(t);
        if (m_triangle)
            return t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
        return 0.5f + 0.5f * std::sin(2.0f * kPi * t);
    }
    DelayLine m_line;
    bool m_triangle = true;
    float m_lfo = 0.0f, m_phase = 0.0f, m_rate = 0.0f, m_delay = 0.0f, m_depth = 0.0f, m_feedback = 0.0f, m_gain = 1.0f;
};
// Chorus and flanger behave alike and differ in their default values. The base class reads both
// through the AL_CHORUS_ numbers, so the AL_FLANGER_ enum must keep the same order.
class ALchorusState : public ModulatedDelayState {};
class ALflangerState : public ModulatedDelayState {};

// Low-pass, then waveshaper, then band-pass. The order matters: the first filter limits what gets
// distorted, the second shapes the harmonics the distortion creates.
class ALdistortionState : public ALeffectState {
public:
    bool deviceUpdate() override {
        ALfilterState_clear(&m_lowpass);
        ALfilterState_clear(&m_band);
        return true;
    }
    void update(const ALeffectslot* slot) override {
        // The factor 0.99 keeps the divisor below from reaching zero: a full edge gives m_k = 1.98
        // / 0.01 = 198, the default 0.2 about 0.49.
        const float edge = prop(slot, AL_DISTORTION_EDGE, 0.0f, 1.0f) * 0.99f;
        m_k = 2.0f * edge / (1.0f - edge);
        m_gain = prop(slot, AL_DISTORTION_GAIN, 0.01f, 1.0f) * slot->gain;
        ALfilterState_setParams(&m_lowpass, ALfilterType_LowPass, 1.0f,
                                prop(slot, AL_DISTORTION_LOWPASS_CUTOFF, 80.0f, 24000.0f) / kRate, 1.4142f);
        const float center = prop(slot, AL_DISTORTION_EQCENTER, 80.0f, 23900.0f);
        const float width = prop(slot, AL_DISTORTION_EQBANDWIDTH, 80.0f, 24000.0f);
        // Bandwidth over centre is the reciprocal of Q, the form the filter call takes: the
        // defaults of 3600 and 3600 give 1.
        ALfilterState_setParams(&m_band, ALfilterType_BandPass, 1.0f, center / kRate, width / center);
    }
    void process(unsigned samples, const float* input, float* output, unsigned channels) override {
        for (unsigned i = 0; i < samples; ++i) {
            float s = input[i];
            ALfilterState_processC(&m_lowpass, &s, &s, 1);
            // Soft clipping that maps 1 to 1 and lifts quiet samples: with m_k = 198 an input of
            // 0.1 comes out near 0.96. With m_k = 0 the signal passes unchanged.
            s = (1.0f + m_k) * s / (1.0f + m_k * std::fabs(s));
            ALfilterState_processC(&m_band, &s, &s, 1);
            addOut(output, channels, i, s * m_gain, s * m_gain);
        }
    }

private:
    ALfilterState m_lowpass, m_band;
    float m_k = 0.0f, m_gain = 0.0f;
};

// Multiplies the high-passed input by an oscillator. update leaves m_phase alone, so a parameter
// change does not restart the wave.
class ALmodulatorState : public ALeffectState {
public:
    bool deviceUpdate() override {
        ALfilterState_clear(&m_highpass);
        m_phase = 0.0f;
        return true;
    }
    void update(const ALeffectslot* slot) override {
        // In periods per sample, at most 1/6, so one subtraction in process wraps the phase.
        m_step = prop(slot, AL_RING_MODULATOR_FREQUENCY, 0.0f, 8000.0f) / kRate;
        m_waveform = static_cast<int>(slot->props.values[AL_RING_MODULATOR_WAVEFORM]);
        ALfilterState_setParams(&m_highpass, ALfilterType_HighPass, 1.0f,
                                prop(slot, AL_RING_MODULATOR_HIGHPASS_CUTOFF, 0.0f, 24000.0f) / kRate, 1.4142f);
        m_gain = slot->gain;
    }
    void process(unsigned samples, const float* input, float* output, unsigned channels) override {
        for (unsigned i = 0; i < samples; ++i) {
            float s = input[i];
            ALfilterState_processC(&m_highpass, &s, &s, 1);
            float mod;
            // 1 is a sawtooth rising from -1 to 1, 2 a square wave; any other number falls through
            // to the sine.
            if (m_waveform == 1)
                mod = 2.0f * m_phase - 1.0f;
            else if (m_waveform == 2)
                mod = m_phase < 0.5f ? 1.0f : -1.0f;
            else
                mod = std::sin(2.0f * kPi * m_phase);
            s *= mod * m_gain;
            addOut(output, channels, i, s, s);
            m_phase += m_step;
            if (m_phase >= 1.0f)
                m_phase -= 1.0f;
        }
    }

private:
    ALfilterState m_highpass;
    float m_phase = 0.0f, m_step = 0.0f, m_gain = 1.0f;
    int m_waveform = 0;
};

// An envelope follower sweeping a resonant peak.
class ALautowahState : public ALeffectState {
public:
    bool deviceUpdate() override {
        ALfilterState_clear(&m_peak);
        m_env = 0.0f;
        return true;
    }
    void update(const ALeffectslot* slot) override {
        // Share of the distance to the input level that remains after one sample: 0.06 s is 2880
        // samples and gives about 0.99965. After the set time about 37% remains. The lower limit
        // of 0.0001 s prevents a division by zero.
        m_attack = std::exp(-1.0f / (prop(slot, AL_AUTOWAH_ATTACK_TIME, 0.0001f, 1.0f) * kRate));
        m_release = std::exp(-1.0f / (prop(slot, AL_AUTOWAH_RELEASE_TIME, 0.0001f, 1.0f) * kRate));
        // Higher resonance means a narrower peak: 1000 gives 0.02. A resonance of 2 gives 10,
        // which process cuts to 2.
        m_rcpQ = 1.0f / prop(slot, AL_AUTOWAH_RESONANCE, 2.0f, 1000.0f) * 20.0f;
        m_peakGain = prop(slot, AL_AUTOWAH_PEAK_GAIN, 0.00003f, 31621.0f);
        m_gain = slot->gain;
    }
    void process(unsigned samples, const float* input, float* output, unsigned channels) override {
        for (unsigned i = 0; i < samples; ++i) {
            const float a = std::fabs(input[i]);
            // Moves the envelope towards the rectified input, with the attack coefficient while
            // rising and the release one while falling.
            m_env = a > m_env ? a + m_attack * (m_env - a) : a + m_release * (m_env - a);
            // Recomputes the filter every 32 samples to save work. Index 0 qualifies, so each
            // block starts with coefficients from the latest update, which does not set the filter
            // itself. The peak moves from 200 Hz in silence to 3200 Hz at full level; an envelope
            // of 0.5 gives 1700 Hz.
            if ((i & 31) == 0) {
                const float freq = 200.0f + std::min(m_env, 1.0f) * 3000.0f;
                ALfilterState_setParams(&m_peak, ALfilterType_Peaking, m_peakGain, freq / kRate,
                                        std::min(m_rcpQ, 2.0f));
            }
            float s = input[i];
            ALfilterState_processC(&m_peak, &s, &s, 1);
            addOut(output, channels, i, s * m_gain, s * m_gain);
        }
    }

private:
    ALfilterState m_peak;
    float m_env = 0.0f, m_attack = 0.0f, m_release = 0.0f, m_rcpQ = 1.0f, m_peakGain = 1.0f, m_gain = 1.0f;
};

// Evens out the level: quiet input is raised, loud input lowered.
class ALcompressorState : public ALeffectState {
public:
    bool deviceUpdate() override {
        m_env = 0.0f;
        return true;
    }
    void update(const ALeffectslot* slot) override {
        m_on = slot->props.values[AL_COMPRESSOR_ONOFF] != 0.0f;
        m_gain = slot->gain;
    }
    void process(unsigned samples, const float* input, float* output, unsigned channels) override {
        constexpr float attack = 0.9979f;   // about 10 ms
        constexpr float release = 0.9998f;  // about 100 ms
        for (unsigned i = 0; i < samples; ++i) {
            float s = input[i];
            // While switched off, the envelope stands still and the input passes with only the
            // slot's gain.
            if (m_on) {
                const float a = std::fabs(s);
                m_env = a > m_env ? a + attack * (m_env - a) : a + release * (m_env - a);
                // Steers the level towards 0.5 but changes it by no more than a factor of two: an
                // envelope of 0.8 gives 0.625, while 0.1 would ask for 5 and gets 2. The floor of
                // 0.0001 avoids dividing by zero in silence.
                s *= std::clamp(0.5f / std::max(m_env, 0.0001f), 0.5f, 2.0f);
            }
            addOut(output, channels, i, s * m_gain, s * m_gain);
        }
    }

private:
    bool m_on = true;
    float m_env = 0.0f, m_gain = 1.0f;
};

// Low shelf, two peaks, high shelf.
class ALequalizerState : public ALeffectState {
public:
    bool deviceUpdate() override {
        for (auto& f : m_bands)
            ALfilterState_clear(&f);
        return true;
    }
    void update(const ALeffectslot* slot) override {
        const float lowGain = prop(slot, AL_EQUALIZER_LOW_GAIN, 0.126f, 7.943f);
        const float highGain = prop(slot, AL_EQUALIZER_HIGH_GAIN, 0.126f, 7.943f);
        ALfilterState_setParams(&m_bands[0], ALfilterType_LowShelf, lowGain,
                                prop(slot, AL_EQUALIZER_LOW_CUTOFF, 50.0f, 800.0f) / kRate,
                                calc_rcpQ_from_slope(lowGain, 0.75f));
        peak(m_bands[1], prop(slot, AL_EQUALIZER_MID1_GAIN, 0.126f, 7.943f),
             prop(slot, AL_EQUALIZER_MID1_CENTER, 200.0f, 3000.0f), prop(slot, AL_EQUALIZER_MID1_WIDTH, 0.01f, 1.0f));
        peak(m_bands[2], prop(slot, AL_EQUALIZER_MID2_GAIN, 0.126f, 7.943f),
             prop(slot, AL_EQUALIZER_MID2_CENTER, 1000.0f, 8000.0f), prop(slot, AL_EQUALIZER_MID2_WIDTH, 0.01f, 1.0f));
        ALfilterState_setParams(&m_bands[3], ALfilterType_HighShelf, highGain,
                                prop(slot, AL_EQUALIZER_HIGH_CUTOFF, 4000.0f, 16000.0f) / kRate,
                                calc_rcpQ_from_slope(highGain, 0.75f));
        m_gain = slot->gain;
    }
    void process(unsigned samples, const float* input, float* output, unsigned channels) override {
        // The input is const, so the bands work in this scratch block. Longer input goes through
        // in pieces, 600 samples as 256, 256 and 88; the filter states in m_bands carry the sound
        // across the joins.
        float block[256];
        for (unsigned done = 0; done < samples;) {
            const unsigned n = std::min(samples - done, 256u);
            // The first band copies from input to block; the other three then filter the block in
            // place, in series.
            ALfilterState_processC(&m_bands[0], block, input + done, n);
            for (int b = 1; b < 4; ++b)
                ALfilterState_processC(&m_bands[b], block, block, n);
            for (unsigned i = 0; i < n; ++i)
                addOut(output, channels, done + i, block[i] * m_gain, block[i] * m_gain);
            done += n;
        }
    }

private:
    // Turns a bandwidth in octaves into the reciprocal of Q the filter takes: one octave at 500 Hz
    // gives about 0.71. The callers' limits of 200 to 8000 Hz keep sin(w0) well away from zero.
    static void peak(ALfilterState& f, float gain, float center, float octaves) {
        const float w0 = 2.0f * kPi * center / kRate;
        const float rcpQ = 2.0f * std::sinh(std::log(2.0f) / 2.0f * octaves * w0 / std::sin(w0));
        ALfilterState_setParams(&f, ALfilterType_Peaking, gain, center / kRate, rcpQ);
    }
    ALfilterState m_bands[4];
    float m_gain = 1.0f;
};

// A small room: an early reflection tap, four damped combs and two
// all-passes per channel after a pre-delay. Serves reverb and EAX reverb
// (whose numbers differ; both are read by meaning).
class ALreverbState : public ALeffectState {
public:
    // Must run before update, which computes the comb feedback from m_combLen: with lengths still
    // zero every feedback would be 1 and the combs would not decay.
    bool deviceUpdate() override {
        // The longest early and late delays added together, about 19200 samples.
        m_pre.init(static_cast<unsigned>((0.3f + 0.1f) * kRate) + 2);
        static const unsigned combs[4] = {1116, 1188, 1277, 1356};
        static const unsigned passes[2] = {556, 441};
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 4; ++i) {
                // Scales the lengths by 48/44 in whole numbers. The second channel's are 23 longer
                // beforehand, so the two sides ring differently: 1116 becomes 1217 on the left and
                // 1242 on the right.
                m_combLen[c][i] = (combs[i] + 23 * c) * 48 / 44;
                m_comb[c][i].init(m_combLen[c][i] + 1);
                m_combLp[c][i] = 0.0f;
            }
            for (int i = 0; i < 2; ++i) {
                m_passLen[c][i] = (passes[i] + 23 * c) * 48 / 44;
                m_pass[c][i].init(m_passLen[c][i] + 1);
            }
        }
        return true;
    }
    void update(const ALeffectslot* slot) override {
        // Both reverbs share this class, yet their numbers differ: decay time is 5 in the standard
        // set and 6 in the EAX one. The slot's effectType must therefore match its props before
        // update is called.
        const bool eax = slot->effectType == AL_EFFECT_EAXREVERB;
        auto value = [&](int std, int eaxParam, float lo, float hi) {
            return std::clamp(slot->props.values[eax ? eaxParam : std], lo, hi);
        };
        // Includes the slot's gain, so early and late sound both follow it.
        const float gain = value(AL_REVERB_GAIN, AL_EAXREVERB_GAIN, 0.0f, 1.0f) * slot->gain;
        const float decay = value(AL_REVERB_DECAY_TIME, AL_EAXREVERB_DECAY_TIME, 0.1f, 20.0f);
        const float hfRatio = value(AL_REVERB_DECAY_HFRATIO, AL_EAXREVERB_DECAY_HFRATIO, 0.1f, 2.0f);
        m_reflGain = value(AL_REVERB_REFLECTIONS_GAIN, AL_EAXREVERB_REFLECTIONS_GAIN, 0.0f, 3.16f) * gain;
        m_lateGain = value(AL_REVERB_LATE_REVERB_GAIN, AL_EAXREVERB_LATE_REVERB_GAIN, 0.0f, 10.0f) * gain * 0.1f;
        // Process writes the current sample before tapping, so 1 here means no delay.
        m_reflDelay = 1 + static_cast<unsigned>(
                              value(AL_REVERB_REFLECTIONS_DELAY, AL_EAXREVERB_REFLECTIONS_DELAY, 0.0f, 0.3f) * kRate);
        // Counted from the early reflection, not from the input.
        m_lateDelay =
            m_reflDelay + static_cast<unsigned>(
                              value(AL_REVERB_LATE_REVERB_DELAY, AL_EAXREVERB_LATE_REVERB_DELAY, 0.0f, 0.1f) * kRate);
        // Weight of the old value in the comb low-pass, from 0 to 0.9; larger is duller. The
        // reverb defaults of 0.83 and 0.89 give 0.585 * 0.555, about 0.32.
        m_damp = std::clamp(1.0f - hfRatio * 0.5f, 0.0f, 0.9f) *
                 (1.0f - value(AL_REVERB_GAINHF, AL_EAXREVERB_GAINHF, 0.0f, 1.0f) * 0.5f);
        // Sets each comb to fall by 60 dB, a factor of 1000, in the decay time whatever its
        // length: 1217 samples and 1.49 s give about 0.89 per pass. Longer combs get a smaller
        // factor, so all fade together.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4; ++i)
                m_feedback[c][i] = std::pow(10.0f, -3.0f * static_cast<float>(m_combLen[c][i]) / (decay * kRate));
    }
    void process(unsigned samples, const float* input, float* output, unsigned channels) override {
        for (unsigned i = 0; i < samples; ++i) {
            m_pre.write(input[i]);
            const float early = m_pre.tap(m_reflDelay) * m_reflGain;
            const float late = m_pre.tap(m_lateDelay);
            float out[2];
            for (int c = 0; c < 2; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    // Read before the write below, which makes the delay exactly m_combLen
                    // samples. The low-pass acts only on what returns to the line, so treble fades
                    // faster with each pass while the sum takes the raw tap.
                    const float y = m_comb[c][k].tap(m_combLen[c][k]);
                    m_combLp[c][k] = y * (1.0f - m_damp) + m_combLp[c][k] * m_damp;
                    m_comb[c][k].write(late + m_combLp[c][k] * m_feedback[c][k]);
                    sum += y;
                }
                // The all-passes run in series, each output becoming the next one's input, and
                // smear the combs' regular echoes.
                for (int k = 0; k < 2; ++k) {
                    const float buffered = m_pass[c][k].tap(m_passLen[c][k]);
                    const float y = buffered - sum;
                    m_pass[c][k].write(sum + buffered * 0.5f);
                    sum = y;
                }
                // The early reflection is equal on both sides; the stereo width comes from the
                // late part alone.
                out[c] = early + sum * m_lateGain;
            }
            addOut(output, channels, i, out[0], out[1]);
        }
    }

private:
    DelayLine m_pre;
    DelayLine m_comb[2][4];
    DelayLine m_pass[2][2];
    unsigned m_combLen[2][4] = {};
    unsigned m_passLen[2][2] = {};
    float m_combLp[2][4] = {};
    float m_feedback[2][4] = {};
    unsigned m_reflDelay = 1, m_lateDelay = 1;
    float m_reflGain = 0.0f, m_lateGain = 0.0f, m_damp = 0.0f;
};

}  // namespace

// Create returns null when the allocation fails, so callers must check. Each factory is one static
// object shared by all callers, who must not delete it.
#define BRN_EFFECT_FACTORY_IMPL(Name)                                            \
    ALeffectState* Name##Factory::Create() { return new (std::nothrow) Name(); } \
    AlEffectFactory* Name##Factory::getFactory() {                               \
        static Name##Factory factory;                                            \
        return &factory;                                                         \
    }
BRN_EFFECT_FACTORY_IMPL(ALnullState)
BRN_EFFECT_FACTORY_IMPL(ALreverbState)
BRN_EFFECT_FACTORY_IMPL(ALchorusState)
BRN_EFFECT_FACTORY_IMPL(ALdistortionState)
BRN_EFFECT_FACTORY_IMPL(ALechoState)
BRN_EFFECT_FACTORY_IMPL(ALflangerState)
BRN_EFFECT_FACTORY_IMPL(ALmodulatorState)
BRN_EFFECT_FACTORY_IMPL(ALautowahState)
BRN_EFFECT_FACTORY_IMPL(ALcompressorState)
BRN_EFFECT_FACTORY_IMPL(ALequalizerState)
#undef BRN_EFFECT_FACTORY_IMPL

AlEffectFactory* getFactoryByType(int type) {
    switch (type) {
    // One processor class serves both types; it tells them apart by the slot's effectType in
    // update.
    case AL_EFFECT_REVERB:
    case AL_EFFECT_EAXREVERB: return ALreverbStateFactory::getFactory();
    case AL_EFFECT_CHORUS: return ALchorusStateFactory::getFactory();
    case AL_EFFECT_DISTORTION: return ALdistortionStateFactory::getFactory();
    case AL_EFFECT_ECHO: return ALechoStateFactory::getFactory();
    case AL_EFFECT_FLANGER: return ALflangerStateFactory::getFactory();
    case AL_EFFECT_RING_MODULATOR: return ALmodulatorStateFactory::getFactory();
    case AL_EFFECT_AUTOWAH: return ALautowahStateFactory::getFactory();
    case AL_EFFECT_COMPRESSOR: return ALcompressorStateFactory::getFactory();
    case AL_EFFECT_EQUALIZER: return ALequalizerStateFactory::getFactory();
    // Also reached by AL_EFFECT_NULL and the effect types without a processor, so the result is
    // not null for any number.
    default: return ALnullStateFactory::getFactory();
    }
}

// Starts with the null processor, so a new slot adds no sound until an effect is loaded. state may
// be null if memory ran out.
ALeffectslot::ALeffectslot() : state(ALnullStateFactory::getFactory()->Create()) {
    if (state)
        state->deviceUpdate();
}

// The slot owns its processor, so code that replaces state must delete the old one itself.
ALeffectslot::~ALeffectslot() { delete state; }
