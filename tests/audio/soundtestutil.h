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
#include "base/wxthread.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"

namespace brntest {

// A 16-bit PCM wave file of a sine at `rate` Hz.
inline std::string toneWave(double hz, int rate, int frames, int channels, float amplitude) {
    const std::vector<int16_t> pcm = toS16(sine(hz, rate, frames, channels, amplitude));
    std::string out;
    auto put16 = [&out](unsigned v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    auto put32 = [&put16](uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    out += "RIFF";
    put32(36 + dataBytes);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(static_cast<unsigned>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * 2));
    put16(static_cast<unsigned>(channels * 2));
    put16(16);
    out += "data";
    put32(dataBytes);
    out.append(reinterpret_cast<const char*>(pcm.data()), dataBytes);
    return out;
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
        for (int i = 0; i < 2 * frames; ++i) out[i] = 100;
        return frames;
    }
};

// The manager's item with this id, whatever its flags; null without one.
inline TFFMPEGSoundItem* itemOf(const TSoundFFMPEG& sound, int id) {
    for (TSoundItem* i : sound.GetList())
        if (i->id == id) return static_cast<TFFMPEGSoundItem*>(i);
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
    for (const TBrnObjRef& t : targets) list.push_back(t, false);
    object.SetValue(field, list, false);
}

} // namespace brntest
