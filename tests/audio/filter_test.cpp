#include "audio/alfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>
#include <vector>

#include "audio/aleffect.h"
#include "audio/almixer.h"
#include "audiotestutil.h"

using namespace brntest;

namespace {

TEST(Filter, CoefficientsFollowTheCookbook) {
    struct Case {
        const char* what;
        int type;
        float gain, f, rcpQ;
        float b0, b1, b2, a1, a2;
    } cases[] = {
        // f = 0.25: cos w0 = 0, sin w0 = 1, so alpha = rcpQ / 2.
        {"low-pass", ALfilterType_LowPass, 1.0f, 0.25f, 2.0f, 0.25f, 0.5f, 0.25f, 0.0f, 0.0f},
        {"high-pass", ALfilterType_HighPass, 1.0f, 0.25f, 2.0f, 0.25f, -0.5f, 0.25f, 0.0f, 0.0f},
        {"band-pass", ALfilterType_BandPass, 1.0f, 0.25f, 2.0f, 0.5f, 0.0f, -0.5f, 0.0f, 0.0f},
        {"peaking", ALfilterType_Peaking, 4.0f, 0.25f, 2.0f, 2.0f, 0.0f, -2.0f / 3.0f, 0.0f, 1.0f / 3.0f},
        // A = 1 makes both shelves flat.
        {"flat low shelf", ALfilterType_LowShelf, 1.0f, 0.1f, 0.7f, 1.0f, -1.3419596f, 0.6587533f, -1.3419596f,
         0.6587533f},
        {"flat high shelf", ALfilterType_HighShelf, 1.0f, 0.1f, 0.7f, 1.0f, -1.3419596f, 0.6587533f, -1.3419596f,
         0.6587533f},
        // Unknown types pass samples through.
        {"type 6", 6, 3.0f, 0.1f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"type -1", -1, 3.0f, 0.1f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ALfilterState f;
        f.x0 = 0.5f;  // the history is left alone
        ALfilterState_setParams(&f, c.type, c.gain, c.f, c.rcpQ);
        EXPECT_NEAR(f.b0, c.b0, 1e-6) << c.what;
        EXPECT_NEAR(f.b1, c.b1, 1e-6) << c.what;
        EXPECT_NEAR(f.b2, c.b2, 1e-6) << c.what;
        EXPECT_NEAR(f.a1, c.a1, 1e-6) << c.what;
        EXPECT_NEAR(f.a2, c.a2, 1e-6) << c.what;
        EXPECT_EQ(f.x0, 0.5f) << c.what;
        EXPECT_EQ(f.process, &ALfilterState_processC) << c.what;
    }
}

TEST(Filter, ZeroGainIsRaisedBeforeTheShelfAndPeakFormulas) {
    for (int type : {ALfilterType_HighShelf, ALfilterType_LowShelf, ALfilterType_Peaking}) {
        ALfilterState zero, tiny;
        ALfilterState_setParams(&zero, type, 0.0f, 0.1f, 1.0f);
        ALfilterState_setParams(&tiny, type, 0.00001f, 0.1f, 1.0f);
        EXPECT_EQ(zero.b0, tiny.b0) << type;
        EXPECT_EQ(zero.a1, tiny.a1) << type;
        EXPECT_TRUE(std::isfinite(zero.b0) && std::isfinite(zero.a2)) << type;
    }
}

TEST(Filter, ProcessRunsTheDifferenceEquationAndKeepsItsHistory) {
    ALfilterState f;
    f.b0 = 0.5f, f.b1 = 0.25f, f.b2 = 0.125f, f.a1 = 0.1f, f.a2 = 0.05f;
    const float in[4] = {1.0f, 0.0f, 0.0f, 2.0f};
    float out[4];
    ALfilterState_processC(&f, out, in, 2);
    ALfilterState_processC(&f, out + 2, in + 2, 2);
    // y0 = 0.5; y1 = 0.25 - 0.05; y2 = 0.125 - 0.1*0.2 - 0.05*0.5; y3 = 1 - 0.1*y2 - 0.05*0.2
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.2f);
    EXPECT_FLOAT_EQ(out[2], 0.08f);
    EXPECT_FLOAT_EQ(out[3], 1.0f - 0.008f - 0.01f);
    EXPECT_EQ(f.x0, 2.0f);
    EXPECT_EQ(f.x1, 0.0f);
    EXPECT_FLOAT_EQ(f.y0, out[3]);
}

TEST(Filter, DoFiltersByKind) {
    const std::vector<float> source = {0.5f, -0.25f, 1.0f, 0.75f};
    auto lowpass = [] {
        ALfilterState f;
        ALfilterState_setParams(&f, ALfilterType_LowPass, 1.0f, 0.1f, 1.0f);
        return f;
    };
    auto highpass = [] {
        ALfilterState f;
        ALfilterState_setParams(&f, ALfilterType_HighPass, 1.0f, 0.01f, 1.0f);
        return f;
    };
    // What each filter gives when it runs alone.
    std::vector<float> lowOut(4), highOut(4), bandOut(4);
    {
        ALfilterState l = lowpass(), h = highpass();
        ALfilterState_processC(&l, lowOut.data(), source.data(), 4);
        ALfilterState_processC(&h, highOut.data(), source.data(), 4);
        ALfilterState l2 = lowpass(), h2 = highpass();
        ALfilterState_processC(&l2, bandOut.data(), source.data(), 4);
        ALfilterState_processC(&h2, bandOut.data(), bandOut.data(), 4);
    }
    struct Case {
        int kind;
        bool returnsSource;
        const std::vector<float>* expected;
        float lowX0, lowY0, highX0, highY0;  // histories afterwards
    } cases[] = {
        {0, true, &source, 0.75f, 0.75f, 0.75f, 0.75f},
        {1, false, &lowOut, 0.75f, lowOut[3], lowOut[3], lowOut[3]},
        {2, false, &highOut, 0.75f, 0.75f, 0.75f, highOut[3]},
        {3, false, &bandOut, 0.75f, lowOut[3], lowOut[3], bandOut[3]},
    };
    for (const Case& c : cases) {
        ALfilterState l = lowpass(), h = highpass();
        std::vector<float> dest(4, 9.0f);
        const float* result = DoFilters(&l, &h, dest.data(), source.data(), 4, c.kind);
        EXPECT_EQ(result, c.returnsSource ? source.data() : dest.data()) << c.kind;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(result[i], (*c.expected)[static_cast<size_t>(i)], 1e-6) << c.kind;
        EXPECT_NEAR(l.x0, c.lowX0, 1e-6) << c.kind;
        EXPECT_NEAR(l.y0, c.lowY0, 1e-6) << c.kind;
        EXPECT_NEAR(h.x0, c.highX0, 1e-6) << c.kind;
        EXPECT_NEAR(h.y0, c.highY0, 1e-6) << c.kind;
    }

    // Unknown kinds touch nothing.
    ALfilterState l = lowpass(), h = highpass();
    l.x0 = 3.0f;
    std::vector<float> dest(4, 9.0f);
    EXPECT_EQ(DoFilters(&l, &h, dest.data(), source.data(), 4, 7), source.data());
    EXPECT_EQ(l.x0, 3.0f);
    EXPECT_EQ(dest[0], 9.0f);
}

TEST(Filter, PassingOneSampleShiftsTheHistoryByOne) {
    ALfilterState l, h;
    l.x0 = l.y0 = 0.3f;
    h.x0 = h.y0 = -0.2f;
    const float one = 0.9f;
    float dest = 0.0f;
    DoFilters(&l, &h, &dest, &one, 1, 0);
    EXPECT_EQ(l.x1, 0.3f);
    EXPECT_EQ(l.y1, 0.3f);
    EXPECT_EQ(l.x0, 0.9f);
    EXPECT_EQ(h.x1, -0.2f);
    EXPECT_EQ(h.y0, 0.9f);
}

TEST(Filter, TheBandOfLongBlocksMatchesOneRunPerFilter) {
    const std::vector<float> source = sine(3000.0, 48000, 1000, 1, 0.5f);
    ALfilterState l, h, l2, h2;
    ALfilterState_setParams(&l, ALfilterType_LowPass, 1.0f, 0.05f, 1.4f);
    ALfilterState_setParams(&h, ALfilterType_HighPass, 1.0f, 0.01f, 1.4f);
    l2 = l, h2 = h;
    std::vector<float> dest(1000), expected(1000);
    DoFilters(&l, &h, dest.data(), source.data(), 1000, 3);
    ALfilterState_processC(&l2, expected.data(), source.data(), 1000);
    ALfilterState_processC(&h2, expected.data(), expected.data(), 1000);
    for (size_t i = 0; i < dest.size(); i += 97)
        EXPECT_NEAR(dest[i], expected[i], 1e-6) << i;
}

TEST(Filter, ShelfSlope) {
    EXPECT_NEAR(calc_rcpQ_from_slope(1.0f, 1.0f), std::sqrt(2.0f), 1e-6);
    EXPECT_NEAR(calc_rcpQ_from_slope(2.0f, 0.5f), std::sqrt(1.0f * 2.5f + 2.0f), 1e-6);
}

// ---- effects and slots ----

TEST(Effects, TypesPickTheirClassDefaultsAndFactory) {
    struct Case {
        int type;
        const std::type_info& cls;
        int param;
        float value;
        AlEffectFactory* factory;
    } cases[] = {
        {AL_EFFECT_NULL, typeid(ALnull), 1, 0.0f, ALnullStateFactory::getFactory()},
        {AL_EFFECT_REVERB, typeid(ALreverb), AL_REVERB_DECAY_TIME, 1.49f, ALreverbStateFactory::getFactory()},
        {AL_EFFECT_EAXREVERB, typeid(ALeaxreverb), AL_EAXREVERB_HFREFERENCE, 5000.0f,
         ALreverbStateFactory::getFactory()},
        {AL_EFFECT_CHORUS, typeid(ALchorus), AL_CHORUS_DELAY, 0.016f, ALchorusStateFactory::getFactory()},
        {AL_EFFECT_DISTORTION, typeid(ALdistortion), AL_DISTORTION_EQCENTER, 3600.0f,
         ALdistortionStateFactory::getFactory()},
        {AL_EFFECT_ECHO, typeid(ALecho), AL_ECHO_SPREAD, -1.0f, ALechoStateFactory::getFactory()},
        {AL_EFFECT_FLANGER, typeid(ALflanger), AL_FLANGER_FEEDBACK, -0.5f, ALflangerStateFactory::getFactory()},
        {AL_EFFECT_RING_MODULATOR, typeid(ALmodulator), AL_RING_MODULATOR_FREQUENCY, 440.0f,
         ALmodulatorStateFactory::getFactory()},
        {AL_EFFECT_AUTOWAH, typeid(ALautowah), AL_AUTOWAH_PEAK_GAIN, 11.22f, ALautowahStateFactory::getFactory()},
        {AL_EFFECT_COMPRESSOR, typeid(ALcompressor), AL_COMPRESSOR_ONOFF, 1.0f, ALcompressorStateFactory::getFactory()},
        {AL_EFFECT_EQUALIZER, typeid(ALequalizer), AL_EQUALIZER_HIGH_CUTOFF, 6000.0f,
         ALequalizerStateFactory::getFactory()},
        {AL_EFFECT_PITCH_SHIFTER, typeid(ALnull), 1, 0.0f, ALnullStateFactory::getFactory()},
        {0x7777, typeid(ALnull), 1, 0.0f, ALnullStateFactory::getFactory()},
    };
    ALeffect* e = CreateEffect();
    for (const Case& c : cases) {
        e = InitEffectParams(e, c.type);
        EXPECT_EQ(typeid(*e), c.cls) << c.type;
        EXPECT_EQ(e->type, c.type);
        float v = -1.0f;
        e->getParamf(c.param, &v);
        EXPECT_FLOAT_EQ(v, c.cls == typeid(ALnull) ? -1.0f : c.value) << c.type;
        EXPECT_EQ(getFactoryByType(c.type), c.factory) << c.type;
    }
    delete e;
}

TEST(Effects, ParametersOutsideTheTypeAreIgnored) {
    ALeffect* e = InitEffectParams(CreateEffect(), AL_EFFECT_ECHO);
    e->setParamf(AL_ECHO_DELAY, 0.2f);
    e->setParamf(AL_ECHO_SPREAD + 1, 5.0f);
    e->setParamf(-3, 5.0f);
    e->setParamf(AL_ECHO_FEEDBACK, NAN);
    float v = 0.0f;
    e->getParamf(AL_ECHO_DELAY, &v);
    EXPECT_FLOAT_EQ(v, 0.2f);
    e->getParamf(AL_ECHO_FEEDBACK, &v);
    EXPECT_FLOAT_EQ(v, 0.5f);
    e = InitEffectParams(e, AL_EFFECT_EAXREVERB);
    const float pan[3] = {0.1f, 0.2f, 0.3f};
    float back[3] = {};
    e->setParamfv(AL_EAXREVERB_LATE_REVERB_PAN, pan);
    e->getParamfv(AL_EAXREVERB_LATE_REVERB_PAN, back);
    EXPECT_FLOAT_EQ(back[2], 0.3f);
    delete e;
}

class SlotTest : public ::testing::Test {
protected:
    void SetUp() override { brnMixerReset(); }
    void TearDown() override { brnMixerReset(); }
};

TEST_F(SlotTest, LoadingTheSameTypeKeepsTheStateAndAnotherTypeReplacesIt) {
    unsigned slot = 0, effects[2] = {};
    alGenAuxiliaryEffectSlots(1, &slot);
    alGenEffects(2, effects);
    alEffecti(effects[0], AL_EFFECT_TYPE, AL_EFFECT_ECHO);
    alEffecti(effects[1], AL_EFFECT_TYPE, AL_EFFECT_ECHO);
    alEffectf(effects[1], AL_ECHO_DELAY, 0.05f);
    const ALeffectslot* s = brnMixerSlot(slot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->effectType, AL_EFFECT_NULL);

    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<int>(effects[0]));
    const ALeffectState* echo = s->state;
    EXPECT_EQ(s->effectType, AL_EFFECT_ECHO);
    EXPECT_EQ(s->updatePending, 0);
    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<int>(effects[1]));
    EXPECT_EQ(s->state, echo);
    EXPECT_EQ(s->updatePending, 1);
    EXPECT_FLOAT_EQ(s->props.values[AL_ECHO_DELAY], 0.05f);

    // A deleted effect leaves the slot its copy.
    alDeleteEffects(2, effects);
    EXPECT_FLOAT_EQ(s->props.values[AL_ECHO_DELAY], 0.05f);
    mixBlock();
    EXPECT_EQ(s->updatePending, 0);

    unsigned chorus = 0;
    alGenEffects(1, &chorus);
    alEffecti(chorus, AL_EFFECT_TYPE, AL_EFFECT_CHORUS);
    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<int>(chorus));
    EXPECT_EQ(s->effectType, AL_EFFECT_CHORUS);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Every processor turns a send into finite output below the clamp, and only
// the null effect stays silent.
TEST_F(SlotTest, EveryEffectProcessesItsSends) {
    const int types[] = {AL_EFFECT_NULL,       AL_EFFECT_REVERB,     AL_EFFECT_EAXREVERB, AL_EFFECT_CHORUS,
                         AL_EFFECT_DISTORTION, AL_EFFECT_ECHO,       AL_EFFECT_FLANGER,   AL_EFFECT_RING_MODULATOR,
                         AL_EFFECT_AUTOWAH,    AL_EFFECT_COMPRESSOR, AL_EFFECT_EQUALIZER};
    const std::vector<float> tone = sine(330.0, 48000, 48000, 1, 0.5f);
    for (int type : types) {
        brnMixerReset();
        unsigned slot = 0, effect = 0, src = 0, buf = 0;
        alGenAuxiliaryEffectSlots(1, &slot);
        alGenEffects(1, &effect);
        alEffecti(effect, AL_EFFECT_TYPE, type);
        alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<int>(effect));
        alGenSources(1, &src);
        alGenBuffers(1, &buf);
        alBufferData(buf, AL_FORMAT_MONO_FLOAT32, tone.data(), 48000 * 4, 48000);
        alSourceQueueBuffers(src, 1, &buf);
        alSource3i(src, AL_AUXILIARY_SEND_FILTER, static_cast<int>(slot), 0, 0);
        alSource3i(src, AL_AUXILIARY_SEND_GAIN, 0, 1000000, 0);
        alSourcePlay(src);
        ASSERT_EQ(alGetError(), AL_NO_ERROR) << type;
        const std::vector<float> out = mixBlocks(40);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 0.98f) << type;
        if (type == AL_EFFECT_NULL)
            EXPECT_EQ(peakOf(out), 0.0f);
        else
            EXPECT_GT(peakOf(out), 0.001f) << type;
    }
}

}  // namespace
