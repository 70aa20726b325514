// Effect objects, auxiliary effect slots and the effect processors behind them.
//
// An effect object holds an effect type and its parameters; loading it into a
// slot copies the parameters into the slot and, for a new type, replaces the
// slot's processor with one from that type's factory. The mixer sums each
// source's sends into the slot's wet buffer and runs the processor on it once
// per block. Everything here runs under the mixer's lock.
#pragma once

enum : int {
    AL_EFFECT_NULL = 0,
    AL_EFFECT_REVERB = 1,
    AL_EFFECT_CHORUS = 2,
    AL_EFFECT_DISTORTION = 3,
    AL_EFFECT_ECHO = 4,
    AL_EFFECT_FLANGER = 5,
    AL_EFFECT_FREQUENCY_SHIFTER = 6,
    AL_EFFECT_VOCAL_MORPHER = 7,
    AL_EFFECT_PITCH_SHIFTER = 8,
    AL_EFFECT_RING_MODULATOR = 9,
    AL_EFFECT_AUTOWAH = 10,
    AL_EFFECT_COMPRESSOR = 11,
    AL_EFFECT_EQUALIZER = 12,
    AL_EFFECT_EAXREVERB = 0x8000,
};

// Parameter numbers are the EFX ones of each type; each names one value.
enum : int {
    // reverb (EAX reverb numbers; the standard reverb uses its own 1..13)
    AL_REVERB_DENSITY = 1,
    AL_REVERB_DIFFUSION,
    AL_REVERB_GAIN,
    AL_REVERB_GAINHF,
    AL_REVERB_DECAY_TIME,
    AL_REVERB_DECAY_HFRATIO,
    AL_REVERB_REFLECTIONS_GAIN,
    AL_REVERB_REFLECTIONS_DELAY,
    AL_REVERB_LATE_REVERB_GAIN,
    AL_REVERB_LATE_REVERB_DELAY,
    AL_REVERB_AIR_ABSORPTION_GAINHF,
    AL_REVERB_ROOM_ROLLOFF_FACTOR,
    AL_REVERB_DECAY_HFLIMIT,
};
enum : int {
    AL_EAXREVERB_DENSITY = 1,
    AL_EAXREVERB_DIFFUSION,
    AL_EAXREVERB_GAIN,
    AL_EAXREVERB_GAINHF,
    AL_EAXREVERB_GAINLF,
    AL_EAXREVERB_DECAY_TIME,
    AL_EAXREVERB_DECAY_HFRATIO,
    AL_EAXREVERB_DECAY_LFRATIO,
    AL_EAXREVERB_REFLECTIONS_GAIN,
    AL_EAXREVERB_REFLECTIONS_DELAY,
    AL_EAXREVERB_REFLECTIONS_PAN,
    AL_EAXREVERB_LATE_REVERB_GAIN,
    AL_EAXREVERB_LATE_REVERB_DELAY,
    AL_EAXREVERB_LATE_REVERB_PAN,
    AL_EAXREVERB_ECHO_TIME,
    AL_EAXREVERB_ECHO_DEPTH,
    AL_EAXREVERB_MODULATION_TIME,
    AL_EAXREVERB_MODULATION_DEPTH,
    AL_EAXREVERB_AIR_ABSORPTION_GAINHF,
    AL_EAXREVERB_HFREFERENCE,
    AL_EAXREVERB_LFREFERENCE,
    AL_EAXREVERB_ROOM_ROLLOFF_FACTOR,
    AL_EAXREVERB_DECAY_HFLIMIT,
};
enum : int {
    AL_CHORUS_WAVEFORM = 1,
    AL_CHORUS_PHASE,
    AL_CHORUS_RATE,
    AL_CHORUS_DEPTH,
    AL_CHORUS_FEEDBACK,
    AL_CHORUS_DELAY,
};
enum : int {
    AL_DISTORTION_EDGE = 1,
    AL_DISTORTION_GAIN,
    AL_DISTORTION_LOWPASS_CUTOFF,
    AL_DISTORTION_EQCENTER,
    AL_DISTORTION_EQBANDWIDTH,
};
enum : int { AL_ECHO_DELAY = 1, AL_ECHO_LRDELAY, AL_ECHO_DAMPING, AL_ECHO_FEEDBACK, AL_ECHO_SPREAD };
enum : int {
    AL_FLANGER_WAVEFORM = 1,
    AL_FLANGER_PHASE,
    AL_FLANGER_RATE,
    AL_FLANGER_DEPTH,
    AL_FLANGER_FEEDBACK,
    AL_FLANGER_DELAY,
};
enum : int { AL_RING_MODULATOR_FREQUENCY = 1, AL_RING_MODULATOR_HIGHPASS_CUTOFF, AL_RING_MODULATOR_WAVEFORM };
enum : int { AL_AUTOWAH_ATTACK_TIME = 1, AL_AUTOWAH_RELEASE_TIME, AL_AUTOWAH_RESONANCE, AL_AUTOWAH_PEAK_GAIN };
enum : int { AL_COMPRESSOR_ONOFF = 1 };
enum : int {
    AL_EQUALIZER_LOW_GAIN = 1,
    AL_EQUALIZER_LOW_CUTOFF,
    AL_EQUALIZER_MID1_GAIN,
    AL_EQUALIZER_MID1_CENTER,
    AL_EQUALIZER_MID1_WIDTH,
    AL_EQUALIZER_MID2_GAIN,
    AL_EQUALIZER_MID2_CENTER,
    AL_EQUALIZER_MID2_WIDTH,
    AL_EQUALIZER_HIGH_GAIN,
    AL_EQUALIZER_HIGH_CUTOFF,
};

// The properties area, the same size for every type so that an effect object
// can change its class in place. values[p] holds parameter p (integers as
// floats); vector parameters (the two EAX reverb pans) have their own room.
struct ALeffectProps {
    static constexpr int kValues = 32;
    float values[kValues] = {};
    float reflectionsPan[3] = {};
    float lateReverbPan[3] = {};
};

class ALeffect {
public:
    virtual ~ALeffect() = default;
    virtual void setParami(int param, int value);
    virtual void setParamiv(int param, const int* values);
    virtual void setParamf(int param, float value);
    virtual void setParamfv(int param, const float* values);
    virtual void getParami(int param, int* value) const;
    virtual void getParamiv(int param, int* values) const;
    virtual void getParamf(int param, float* value) const;
    virtual void getParamfv(int param, float* values) const;

    int type = AL_EFFECT_NULL;
    ALeffectProps props;

protected:
    // How many parameters the type has (numbers 1..count).
    virtual int paramCount() const { return 0; }
};

// One class per effect type; they differ only in the parameters they accept.
class ALnull : public ALeffect {};
class ALreverb : public ALeffect {
protected:
    int paramCount() const override { return 13; }
};
class ALeaxreverb : public ALeffect {
public:
    void setParamfv(int param, const float* values) override;
    void getParamfv(int param, float* values) const override;

protected:
    int paramCount() const override { return 23; }
};
class ALchorus : public ALeffect {
protected:
    int paramCount() const override { return 6; }
};
class ALdistortion : public ALeffect {
protected:
    int paramCount() const override { return 5; }
};
class ALecho : public ALeffect {
protected:
    int paramCount() const override { return 5; }
};
class ALflanger : public ALeffect {
protected:
    int paramCount() const override { return 6; }
};
class ALmodulator : public ALeffect {
protected:
    int paramCount() const override { return 3; }
};
class ALautowah : public ALeffect {
protected:
    int paramCount() const override { return 4; }
};
class ALcompressor : public ALeffect {
protected:
    int paramCount() const override { return 1; }
};
class ALequalizer : public ALeffect {
protected:
    int paramCount() const override { return 10; }
};

// A new effect object: an ALnull of type 0, in storage that every effect
// class fits, so that InitEffectParams may change its class in place.
ALeffect* CreateEffect();
// Turns effect into the class of type (unknown types: ALnull), with the
// type's default properties, and stores the type. Returns the object to use
// from now on (the same address).
ALeffect* InitEffectParams(ALeffect* effect, int type);

struct ALeffectslot;

// An effect processor. The mixer runs at 48000 Hz.
class ALeffectState {
public:
    virtual ~ALeffectState() = default;
    // Prepares buffers for the mixer's rate; false when that fails.
    virtual bool deviceUpdate() = 0;
    // Takes the slot's properties and gain.
    virtual void update(const ALeffectslot* slot) = 0;
    // Reads samples mono input samples and adds the effect's output to the
    // interleaved output of the given channel count.
    virtual void process(unsigned samples, const float* input, float* output, unsigned channels) = 0;
};

class AlEffectFactory {
public:
    virtual ~AlEffectFactory() = default;
    // A new state, owned by the caller.
    virtual ALeffectState* Create() = 0;
};

#define BRN_EFFECT_FACTORY(Name)                   \
    class Name##Factory : public AlEffectFactory { \
    public:                                        \
        ALeffectState* Create() override;          \
        static AlEffectFactory* getFactory();      \
    };
BRN_EFFECT_FACTORY(ALnullState)
BRN_EFFECT_FACTORY(ALreverbState)
BRN_EFFECT_FACTORY(ALchorusState)
BRN_EFFECT_FACTORY(ALdistortionState)
BRN_EFFECT_FACTORY(ALechoState)
BRN_EFFECT_FACTORY(ALflangerState)
BRN_EFFECT_FACTORY(ALmodulatorState)
BRN_EFFECT_FACTORY(ALautowahState)
BRN_EFFECT_FACTORY(ALcompressorState)
BRN_EFFECT_FACTORY(ALequalizerState)
#undef BRN_EFFECT_FACTORY

// The factory of an effect type; the null factory for types without one.
AlEffectFactory* getFactoryByType(int type);

struct ALeffectslot {
    ALeffectslot();
    ~ALeffectslot();
    ALeffectslot(const ALeffectslot&) = delete;
    ALeffectslot& operator=(const ALeffectslot&) = delete;

    int effectType = AL_EFFECT_NULL;
    ALeffectProps props;
    float gain = 1.0f;
    bool sendAuto = true;
    int updatePending = 0;
    ALeffectState* state;  // owned
    float wet[256] = {};
};
