#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/aleffect.h"
#include "audio/almixer.h"
#include "base/randomgen.h"
#include "audio/soundengine.h"
#include "data/migration/audiobuses.h"
#include "soundtestutil.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

using namespace brntest;
using soundengine::AudioBus;
using soundengine::AudioBusBridge;
using soundengine::AudioMixer;

namespace {

constexpr int kAudioBusLinks = 830;
constexpr int kAudioBusSettings = 831;
constexpr int kAudioBusLinkedObjects = 881;
constexpr int kValueInt = 328;

// An endless sine as 16-bit frames (mono or stereo) at 48 kHz.
class ToneBus : public AudioBus {
public:
    ToneBus(double hz, int channels, int frames = -1) : m_hz(hz), m_channels(channels), m_left(frames) {}
    int Fill(short* out, int frames) override {
        if (m_left >= 0)
            frames = std::min(frames, m_left);
        for (int f = 0; f < frames; ++f, ++m_pos) {
            const short v = static_cast<short>(std::lround(16000.0 * std::sin(2.0 * M_PI * m_hz * m_pos / 48000.0)));
            for (int c = 0; c < m_channels; ++c)
                out[f * m_channels + c] = v;
        }
        if (m_left >= 0)
            m_left -= frames;
        return frames;
    }
    int Channels() const override { return m_channels; }

private:
    double m_hz;
    int m_channels;
    int m_left;
    long m_pos = 0;
};

// Everything a bus gives through Read, up to `limit` frames.
std::vector<float> readAll(AudioBus& bus, int limit) {
    std::vector<float> out;
    std::vector<float> chunk(2048 * 2);
    while (static_cast<int>(out.size()) / bus.Channels() < limit) {
        const int n = bus.Read(chunk.data(), std::min(2048, limit - static_cast<int>(out.size()) / bus.Channels()));
        if (n <= 0)
            break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + n * bus.Channels());
    }
    return out;
}

class BusGraphTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db.NewGame()); }
    void TearDown() override {
        soundengine::AudioBufferFactory::GetInstance()->Clear();
        brnMixerReset();
    }
    TBrnObjRef bus(const char* name, int type, const std::string& settings) {
        TBrnObjRef b = addBus(db, name, type);
        b.SetValue(kAudioBusSettings, TCharHolder(settings.c_str()), eSendNever);
        return b;
    }
    TBrnObjRef value(int v) {
        TBrnObjRef o = db.CreateObject(eValues, TBrnObjRef(), -1, false);
        o.SetValue(kValueInt, v, eSendNever);
        return o;
    }
    std::string wave(const char* name, double hz, int frames) {
        const std::string p = dir / name;
        writeFile(p, toneWave(hz, 48000, frames, 1, 0.5f));
        return p;
    }

    TempDir dir{"brn_busgraph"};
    TBrennacGame db;
};

TEST_F(BusGraphTest, MixerSettingsAreReadFromTheSettingsText) {
    struct Case {
        const char* what;
        std::string json;
        float volumeDb, pan, pitch, lowpass, highpass;
        size_t effects;
        const char* logged;  // a part of the warning, or null for none
    };
    const Case cases[] = {
        {"empty text: defaults", "", 0, 0, 0, 0, 0, 0, nullptr},
        {"all values", R"({"volume":-6,"pan":-0.5,"pitch":2,"lowpass":30,"highpass":10})", -6, -0.5f, 2, 30, 10, 0,
         nullptr},
        {"not JSON: defaults", "{volume:", 0, 0, 0, 0, 0, 0, "not a JSON object"},
        {"a list: defaults", "[1,2]", 0, 0, 0, 0, 0, 0, "not a JSON object"},
        {"wrong kinds stay at their defaults", R"({"volume":"loud","pitch":true,"pan":null})", 0, 0, 0, 0, 0, 0,
         nullptr},
        {"out of range: clamped", R"({"pan":5,"lowpass":300,"highpass":-4,"pitch":99})", 0, 1, 48, 100, 0, 0, nullptr},
        {"two effects", R"({"effects":[{"type":4},{"type":1,"send":0.5,"params":[[1,0.3]]}]})", 0, 0, 0, 0, 0, 2,
         nullptr},
        {"unknown effect type skipped", R"({"effects":[{"type":77},{"type":4}]})", 0, 0, 0, 0, 0, 1, "no known type"},
        {"no more effects than sends", R"({"effects":[{"type":4},{"type":4},{"type":4},{"type":4},{"type":4}]})", 0, 0,
         0, 0, 0, 4, "more effects than"},
        {"bad parameter skipped, effect kept", R"({"effects":[{"type":4,"params":[[1],[99,1],["a",2]]}]})", 0, 0, 0, 0,
         0, 1, "not a pair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        AudioMixer* m = AudioMixer::MixerFromObject(bus("m", 1, c.json));
        EXPECT_FLOAT_EQ(m->volumeDb, c.volumeDb);
        EXPECT_FLOAT_EQ(m->pan, c.pan);
        EXPECT_FLOAT_EQ(m->pitch, c.pitch);
        EXPECT_FLOAT_EQ(m->lowpass, c.lowpass);
        EXPECT_FLOAT_EQ(m->highpass, c.highpass);
        EXPECT_EQ(m->effects.size(), c.effects);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        } else {
            EXPECT_FALSE(log.Contains("Audio bus")) << log.Text();
        }
        delete m;
    }
    EXPECT_TRUE(soundengine::AudioEffectFactory::Effects().empty());  // the mixers took theirs along
}

TEST_F(BusGraphTest, AutomationFollowsItsValueObjectThroughTheCurve) {
    TBrnObjRef level = value(5);
    TBrnObjRef m = bus("m", 1,
                       R"({"pitch":1,"automation":[{"target":"pitch","value":0,"curve":[0,0,10,12]},
                           {"target":"volume","value":1},{"target":"pan","value":7},{"target":"nope","value":0}]})");
    TBrnObjRef raw = value(-20);
    linkList(m, kAudioBusLinkedObjects, {level, raw});
    CapturedLog log;
    AudioMixer* mixer = AudioMixer::MixerFromObject(m);
    EXPECT_TRUE(log.Contains("no linked value")) << log.Text();
    EXPECT_TRUE(log.Contains("no known target")) << log.Text();
    EXPECT_FLOAT_EQ(mixer->pitch, 6.0f);       // 5 on the curve 0..10 -> 0..12
    EXPECT_FLOAT_EQ(mixer->volumeDb, -20.0f);  // no curve: the value itself
    EXPECT_NEAR(mixer->combinedGain, 0.1f, 1e-6f);
    level.SetValue(kValueInt, 20, eSendNever);  // past the last key
    mixer->LoadValues();
    mixer->UpdateValues();
    EXPECT_FLOAT_EQ(mixer->combinedPitch, 12.0f);
    delete mixer;

    // A bus's automation is read by its Update.
    TBrnObjRef b = bus("b", 0, R"({"automation":[{"target":"lowpass","value":0}]})");
    linkList(b, kAudioBusLinkedObjects, {level});
    AudioBus* tree = AudioBus::BusFromObject(b);
    EXPECT_FLOAT_EQ(tree->lowpass, 20.0f);
    level.SetValue(kValueInt, 400, eSendNever);
    tree->Update();
    EXPECT_FLOAT_EQ(tree->lowpass, 100.0f);  // clamped
    delete tree;
}

TEST_F(BusGraphTest, CombinedValuesAddPitchMultiplyGainAndKeepTheStrongerFilter) {
    TBrnObjRef top = bus("top", 1, R"({"volume":-6,"pitch":2,"lowpass":40,"highpass":5})");
    TBrnObjRef mid = bus("mid", 1, R"({"volume":-6,"pitch":-5,"lowpass":10,"highpass":50})");
    linkList(top, kAudioBusLinks, {mid, top});  // a link back to itself is skipped
    AudioMixer* m = AudioMixer::MixerFromObject(top);
    ASSERT_EQ(m->children.size(), 1u);
    const AudioMixer* c = m->children[0];
    EXPECT_EQ(c->parent, m);
    EXPECT_NEAR(c->combinedGain, std::pow(10.0f, -12.0f / 20.0f), 1e-6f);
    EXPECT_FLOAT_EQ(c->combinedPitch, -3.0f);
    EXPECT_FLOAT_EQ(c->combinedLowpass, 40.0f);
    EXPECT_FLOAT_EQ(c->combinedHighpass, 50.0f);

    // A bus tree under that mixer.
    ToneBus root(100, 2), child(100, 2);
    root.pitch = 1;
    root.lowpass = 60;
    child.pitch = 1;
    child.gain = 0.5f;
    root.children.push_back(&child);
    root.UpdateValues(nullptr, c);
    root.children.clear();
    EXPECT_FLOAT_EQ(root.combinedPitch, -2.0f);
    EXPECT_FLOAT_EQ(root.combinedLowpass, 60.0f);
    EXPECT_FLOAT_EQ(root.combinedHighpass, 50.0f);
    EXPECT_FLOAT_EQ(child.combinedPitch, -1.0f);
    EXPECT_NEAR(child.combinedGain, 0.5f * c->combinedGain, 1e-6f);
    delete m;
}

TEST_F(BusGraphTest, PitchAndFiltersShapeWhatABusDelivers) {
    struct Case {
        const char* what;
        double hz;
        float pitch, lowpass, highpass;
        double expectHz;         // 0: not measured
        float minGain, maxGain;  // output RMS relative to the input's
    };
    const Case cases[] = {
        {"nothing set", 1000, 0, 0, 0, 1000, 0.99f, 1.01f},
        {"an octave up", 1000, 12, 0, 0, 2000, 0.95f, 1.05f},
        {"an octave down", 1000, -12, 0, 0, 500, 0.95f, 1.05f},
        {"a fifth up", 1000, 7, 0, 0, 1000 * std::pow(2.0, 7.0 / 12.0), 0.95f, 1.05f},
        {"strong low-pass cuts a high tone", 5000, 0, 100, 0, 0, 0.0f, 0.05f},
        {"light low-pass keeps a low tone", 200, 0, 20, 0, 200, 0.9f, 1.1f},
        {"strong high-pass cuts a low tone", 200, 0, 0, 100, 0, 0.0f, 0.05f},
        {"light high-pass keeps a high tone", 5000, 0, 0, 20, 5000, 0.9f, 1.1f},
        {"both: a narrow band removes a low tone", 200, 0, 40, 60, 0, 0.0f, 0.1f},
    };
    const float inRms = 16000.0f / 32768.0f / std::sqrt(2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int channels : {1, 2}) {
            ToneBus b(c.hz, channels);
            b.pitch = c.pitch;
            b.lowpass = c.lowpass;
            b.highpass = c.highpass;
            b.UpdateValues(nullptr);
            std::vector<float> out = readAll(b, 48000);
            ASSERT_EQ(out.size(), 48000u * static_cast<size_t>(channels));
            // Skip the filters' settling time.
            std::vector<float> tail(out.begin() + 4800 * channels, out.end());
            for (int ch = 0; ch < channels; ++ch) {
                const std::vector<float> one = channel(tail, ch, channels);
                if (c.expectHz > 0) {
                    EXPECT_NEAR(frequencyOf(one, 48000), c.expectHz, c.expectHz * 0.01);
                }
                const float g = rmsOf(one) / inRms;
                EXPECT_GE(g, c.minGain);
                EXPECT_LE(g, c.maxGain);
            }
        }
    }
}

TEST_F(BusGraphTest, PitchChangesHowLongAFiniteBusLasts) {
    struct Case {
        float pitch;
        int frames;
    };
    for (const Case& c : {Case{0, 9600}, Case{12, 4800}, Case{-12, 19200}}) {
        SCOPED_TRACE(c.pitch);
        ToneBus b(440, 1, 9600);
        b.pitch = c.pitch;
        b.UpdateValues(nullptr);
        EXPECT_NEAR(static_cast<double>(readAll(b, 100000).size()), c.frames, 2.0);
    }
    // A pitch that goes back to none mid-stream loses nothing.
    ToneBus b(440, 1, 9600);
    b.pitch = 12;
    b.UpdateValues(nullptr);
    std::vector<float> first(1000);
    ASSERT_EQ(b.Read(first.data(), 1000), 1000);  // 2000 source frames
    b.pitch = 0;
    b.UpdateValues(nullptr);
    EXPECT_NEAR(static_cast<double>(readAll(b, 100000).size()), 7600.0, 1100.0);
}

TEST_F(BusGraphTest, BusObjectsBuildSoundAndGroupTrees) {
    const std::string low = wave("low.wav", 300, 4800);
    const std::string high = wave("high.wav", 3000, 9600);
    TBrnObjRef a = bus("a", 0, R"({"file":")" + low + R"(","volume":-6,"pan":-1})");
    TBrnObjRef b = bus("b", 0, R"({"file":")" + high + R"(","pitch":12,"pan":1,"loop":true})");
    TBrnObjRef group = bus("group", 0, R"({"volume":-3})");
    TBrnObjRef mixer = bus("mixer", 1, "");
    linkList(group, kAudioBusLinks, {a, b, mixer, group});
    linkList(b, kAudioBusLinks, {group});  // ignored: b plays a file

    AudioBus* tree = AudioBus::BusFromObject(group);
    EXPECT_EQ(tree->name, "group");
    EXPECT_EQ(tree->object, group);
    EXPECT_NEAR(tree->gain, std::pow(10.0f, -3.0f / 20.0f), 1e-6f);
    ASSERT_EQ(tree->children.size(), 2u);  // the mixer and the loop back are left out
    AudioBus* ca = tree->children[0];
    AudioBus* cb = tree->children[1];
    EXPECT_TRUE(ca->HasDataSource());
    EXPECT_TRUE(cb->looping);
    EXPECT_EQ(tree->Channels(), 2);

    // a (300 Hz, half level, left only) and b (6 kHz after its pitch, right).
    std::vector<float> out = readAll(*tree, 4000);
    ASSERT_GE(out.size(), 8000u);
    const std::vector<float> left = channel(out, 0, 2), right = channel(out, 1, 2);
    EXPECT_NEAR(frequencyOf(left, 48000), 300.0, 3.0);
    EXPECT_NEAR(rmsOf(left), 0.5f / std::sqrt(2.0f) * std::pow(10.0f, -6.0f / 20.0f), 0.01f);
    EXPECT_NEAR(frequencyOf(right, 48000), 6000.0, 60.0);
    // b loops, so the group plays on after a has ended.
    EXPECT_GE(readAll(*tree, 48000).size(), 96000u);
    delete tree;

    struct NoTree {
        const char* what;
        TBrnObjRef object;
        const char* logged;
    };
    const NoTree none[] = {
        {"a mixer is no bus", mixer, nullptr},
        {"an empty reference", TBrnObjRef(), nullptr},
        {"a missing sound", bus("gone", 0, R"({"file":")" + (dir / "gone.wav") + R"("})"), "cannot read its sound"},
    };
    for (const NoTree& s : none) {
        SCOPED_TRACE(s.what);
        CapturedLog log;
        TBrnObjRef o = s.object;
        EXPECT_EQ(AudioBus::BusFromObject(o), nullptr);
        if (s.logged) {
            EXPECT_TRUE(log.Contains(s.logged)) << log.Text();
        }
    }
    // A group without members is a tree that delivers nothing.
    TBrnObjRef empty = bus("empty", 0, "");
    AudioBus* t = AudioBus::BusFromObject(empty);
    ASSERT_NE(t, nullptr);
    std::vector<float> buf(512);
    EXPECT_EQ(t->Read(buf.data(), 256), 0);
    delete t;
}

// Each candidate of a random bus plays once before any repeats, and the one
// drawn last does not open the next round.
TEST_F(BusGraphTest, RandomBusesPlayEachCandidateOnceARound) {
    const std::string path = wave("r.wav", 440, 480);
    std::vector<TBrnObjRef> choices;
    for (const char* name : {"one", "two", "three"})
        choices.push_back(bus(name, 0, R"({"file":")" + path + R"("})"));
    TBrnObjRef r = bus("r", 0, R"({"random":true})");
    linkList(r, kAudioBusLinks, choices);
    soundengine::RandomBus::lastPlayed().clear();
    std::vector<std::string> drawn;
    for (int round = 0; round < 4; ++round) {
        AudioBus* tree = AudioBus::BusFromObject(r);
        auto* random = dynamic_cast<soundengine::RandomBus*>(tree);
        ASSERT_NE(random, nullptr);
        EXPECT_EQ(random->candidates.size(), 3u);
        ASSERT_EQ(tree->children.size(), 1u);
        drawn.push_back(tree->children[0]->name);
        std::vector<float> buf(2 * 256);
        EXPECT_EQ(tree->Read(buf.data(), 256), 256);  // the drawn one plays
        if (round == 0) {
            std::string text;
            std::vector<TId> ids;
            tree->Serialize(text, ids);
            EXPECT_NE(text.find("\"random\":true"), std::string::npos) << text;
        }
        delete tree;
    }
    std::vector<std::string> firstRound(drawn.begin(), drawn.begin() + 3);
    std::sort(firstRound.begin(), firstRound.end());
    EXPECT_EQ(firstRound, (std::vector<std::string>{"one", "three", "two"}));
    EXPECT_NE(drawn[3], drawn[2]);
}

TEST(RandomGenerator, NeverStallsAndDrawsWithinRange) {
    RandomGenerator g;
    g.setSeed(0);  // would be a zero state, which xorshift never leaves
    EXPECT_NE(g.rand(), 0u);
    EXPECT_NE(g.rand(), g.rand());
    double sum = 0.0;
    for (int i = 0; i < 10000; ++i) {
        const float r = RandF(2.0f);
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 2.0f);
        sum += r;
    }
    EXPECT_NEAR(sum / 10000.0, 1.0, 0.05);
}

// What Serialize writes reads back into the same mixer or bus, its object
// references going through the linked-object list.
TEST_F(BusGraphTest, SerializedSettingsReadBackTheSame) {
    TBrnObjRef level = value(3), other = value(8);
    TBrnObjRef m = bus("m", 1,
                       R"({"volume":-4.5,"pan":0.25,"pitch":-2,"lowpass":12,"highpass":7,
                           "effects":[{"type":4,"send":0.5,"params":[[1,0.04]]}],
                           "automation":[{"target":"pan","value":1,"curve":[0,-1,10,1]},
                                         {"target":"pitch","value":0}]})");
    linkList(m, kAudioBusLinkedObjects, {other, level});
    AudioMixer* first = AudioMixer::MixerFromObject(m);
    std::string text;
    std::vector<TId> ids;
    first->Serialize(text, ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], level.GetId());  // in the order the text refers to them
    EXPECT_EQ(ids[1], other.GetId());

    TBrnObjRef copy = bus("copy", 1, text);
    linkList(copy, kAudioBusLinkedObjects, {level, other});
    AudioMixer* second = AudioMixer::MixerFromObject(copy);
    for (const AudioMixer* x : {first, second}) {
        EXPECT_FLOAT_EQ(x->volumeDb, -4.5f);
        EXPECT_FLOAT_EQ(x->pan, -0.4f);   // 3 on the curve -1..1 over 0..10
        EXPECT_FLOAT_EQ(x->pitch, 8.0f);  // the value itself
        EXPECT_FLOAT_EQ(x->lowpass, 12.0f);
        EXPECT_FLOAT_EQ(x->highpass, 7.0f);
        ASSERT_EQ(x->effects.size(), 1u);
        EXPECT_EQ(x->effects[0]->Type(), 4);
        EXPECT_FLOAT_EQ(x->effects[0]->sendGain, 0.5f);
        ASSERT_EQ(x->effects[0]->Params().size(), 1u);
        EXPECT_FLOAT_EQ(x->effects[0]->Params()[0].second, 0.04f);
    }
    std::string again;
    std::vector<TId> againIds;
    second->Serialize(again, againIds);
    EXPECT_EQ(again, text);
    delete first;
    delete second;

    const std::string path = wave("s.wav", 440, 480);
    TBrnObjRef b = bus("b", 0, R"({"file":")" + path + R"(","loop":true,"volume":-6})");
    AudioBus* tree = AudioBus::BusFromObject(b);
    text.clear();
    ids.clear();
    tree->Serialize(text, ids);
    EXPECT_TRUE(ids.empty());
    delete tree;
    TBrnObjRef bc = bus("bc", 0, text);
    tree = AudioBus::BusFromObject(bc);
    EXPECT_TRUE(tree->HasDataSource());
    EXPECT_TRUE(tree->looping);
    EXPECT_NEAR(tree->gain, 0.5012f, 1e-3f);
    delete tree;
}

// The data migration rewrites old bus objects through the engine's own
// builders and writers: a linking program has them installed.
TEST_F(BusGraphTest, MigrationRewritesBusObjectsInTheEnginesForm) {
    TBrnObjRef level = value(3);
    TBrnObjRef m = bus("m", 1, R"({ "volume" : -3, "automation" : [{"target":"pitch","value":0}] })");
    linkList(m, kAudioBusLinkedObjects, {level});
    std::string text;
    std::vector<TId> ids;
    ASSERT_TRUE(brnAudioBusSerializer().Serialize(m, true, text, ids));
    AudioMixer* direct = AudioMixer::MixerFromObject(m);
    std::string expected;
    std::vector<TId> expectedIds;
    direct->Serialize(expected, expectedIds);
    delete direct;
    EXPECT_EQ(text, expected);
    EXPECT_EQ(ids, expectedIds);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], level.GetId());

    const std::string path = wave("m.wav", 440, 480);
    TBrnObjRef b = bus("b", 0, R"({"file":")" + path + R"(","loop":true})");
    ASSERT_TRUE(brnAudioBusSerializer().Serialize(b, false, text, ids));
    EXPECT_NE(text.find("\"loop\":true"), std::string::npos) << text;
    EXPECT_TRUE(ids.empty());
}

// An activated bus is fed by Process alone (nothing calls ReProcess on it),
// and a bridge on no tree is retired at its first processing.
TEST_F(BusGraphTest, ProcessingAloneStartsAFreshBridge) {
    brnMixerSetOutputFormat(AUDIO_F32SYS, 2);
    TBrnObjRef b = bus("b", 0, R"({"file":")" + wave("t.wav", 1000, 48000) + R"("})");
    {
        AudioBusBridge bridge(AudioBus::BusFromObject(b));
        EXPECT_TRUE(bridge.Process());
        const std::vector<float> out = mixBlocks(8);
        EXPECT_NEAR(rmsOf(channel(out, 0, 2)), 0.5f / std::sqrt(2.0f), 0.02f);
    }
    AudioBusBridge none(nullptr);
    EXPECT_FALSE(none.Process());
    TBrnObjRef empty = bus("empty", 0, "");
    AudioBusBridge silent(AudioBus::BusFromObject(empty));
    EXPECT_FALSE(silent.Process());
}

// A burst through a mixer whose echo repeats it 50 ms later: the echo is
// there only when the mixer has the effect, and follows the sound's level.
TEST_F(BusGraphTest, SoundsReachTheEffectsOfTheirMixerAndItsParents) {
    brnMixerSetOutputFormat(AUDIO_F32SYS, 2);
    const std::string echo = R"({"effects":[{"type":4,"params":[[1,0.05],[2,0],[4,0]]}]})";
    struct Case {
        const char* what;
        std::string parentJson, childJson;
        float bridgeGain;
        bool echoed;
    };
    const Case cases[] = {
        {"mixer without effects", "", "", 1.0f, false},
        {"echo on the mixer", "", echo, 1.0f, true},
        {"echo on the parent mixer", echo, "", 1.0f, true},
        {"a silenced sound sends nothing", "", echo, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBrnObjRef parent = bus("parent", 1, c.parentJson);
        TBrnObjRef child = bus("child", 1, c.childJson);
        linkList(parent, kAudioBusLinks, {child});
        AudioMixer* m = AudioMixer::MixerFromObject(parent);
        soundengine::AudioEffectFactory::Update();
        // 10 ms of tone, then silence that keeps the source playing.
        auto* burst = new ToneBus(1000, 2, 480);
        auto* group = new soundengine::AudioGroupBus();
        group->children.push_back(burst);
        group->children.push_back(new ToneBus(0, 2));
        std::vector<float> out;
        {
            AudioBusBridge bridge(group);
            bridge.mixer = m->children[0];
            bridge.SetVolume(c.bridgeGain);
            bridge.ReProcess();
            for (int block = 0; block < 40; ++block) {
                if (block % 4 == 0)
                    bridge.Process();
                const std::vector<float> b = mixBlock();
                out.insert(out.end(), b.begin(), b.end());
            }
        }
        // From 30 ms on: the dry burst is over, its echo is due at 50..60 ms.
        const std::vector<float> late(out.begin() + 2 * 1440, out.end());
        EXPECT_EQ(peakOf(late) > 0.05f, c.echoed) << peakOf(late);
        delete m;
        brnMixerReset();
        brnMixerSetOutputFormat(AUDIO_F32SYS, 2);
    }
}

}  // namespace
