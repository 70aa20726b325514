#pragma once

// Helpers of the sound manager suites: tone files on disk, an injected frame
// clock and a game database with audio-bus objects.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "audio/soundFFMPEG.h"
#include "audio/soundengine.h"
#include "audiotestutil.h"
#include "base/clock.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "testutil/wavefile.h"

namespace brntest {

// A 16-bit PCM wave file of a sine at `rate` Hz.
inline std::string toneWave(double hz, int rate, int frames, int channels, float amplitude) {
    const std::vector<int16_t> pcm = toS16(sine(hz, rate, frames, channels, amplitude));
    return waveFile(1, static_cast<unsigned>(channels), static_cast<uint32_t>(rate), 16,
                    std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2));
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The engine clock as the tests set it.
inline std::atomic<int64_t>& fakeNow() {
    static std::atomic<int64_t> now{1000};
    return now;
}
inline int64_t fakeClock() { return fakeNow().load(); }

struct FakeClock {
    FakeClock() { m_old = brnSetTickSource(&fakeClock); }
    ~FakeClock() { brnSetTickSource(m_old); }
    void advance(int64_t ms) { fakeNow() += ms; }
    TTickSource m_old;
};

// A bus that never ends: a quiet constant, so that activated buses stay.
class EndlessBus : public soundengine::AudioBus {
public:
    int Fill(short* out, int frames) override {
        for (int i = 0; i < 2 * frames; ++i)
            out[i] = 100;
        return frames;
    }
};

// The manager's item with this id, whatever its flags; null without one.
inline TFFMPEGSoundItem* itemOf(const TSoundFFMPEG& sound, int id) {
    for (TSoundItem* i : sound.GetList())
        if (i->id == id)
            return static_cast<TFFMPEGSoundItem*>(i);
    return nullptr;
}

// An audio-bus object; type 1 makes it a mixer.
inline TBrnObjRef addBus(TBrennacGame& db, const char* name, int type) {
    TBrnObjRef bus = db.CreateObject(eAudioBusses, TBrnObjRef(), -1, false);
    bus.SetName(TCharHolder(name));
    bus.SetValue(829, type);
    return bus;
}

inline void linkList(TBrnObjRef& object, int field, const std::vector<TBrnObjRef>& targets) {
    TBList list;
    for (const TBrnObjRef& t : targets)
        list.push_back(t, false);
    object.SetValue(field, list, false);
}

}  // namespace brntest
