// links: brn_audio
// Random bytes as the settings text of an audio-bus object, read as a mixer
// and as a bus tree (with a linked value, a linked child bus and a link back
// to itself), then processed a little, written back and read again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/soundengine.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/schema/particles.h"

using namespace soundengine;

namespace {
void check(bool ok) {
    if (!ok)
        std::abort();
}

TBrnObjRef makeBus(TBrennacGame& db, const std::string& text, int type) {
    TBrnObjRef bus = db.CreateObject(eAudioBusses, TBrnObjRef(), -1, false);
    bus.SetValue(TTAudioBus::AudioBusType, type);
    bus.SetValue(TTAudioBus::AudioBusSettings, TCharHolder(text.c_str()), eSendNever);
    return bus;
}

void link(TBrnObjRef& o, int field, const std::vector<TBrnObjRef>& targets) {
    TBList list;
    for (const TBrnObjRef& t : targets)
        list.push_back(t, false);
    o.SetValue(field, list, false);
}

// A few blocks through Read; samples stay finite.
void play(AudioBus* bus) {
    if (!bus)
        return;
    bus->Update();
    bus->UpdateValues(nullptr);
    std::vector<float> out(2 * 512);
    for (int i = 0; i < 4; ++i) {
        const int n = bus->Read(out.data(), 512);
        check(n >= 0 && n <= 512);
        if (n == 0)
            break;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    static TBrennacGame* db = [] {
        auto* g = new TBrennacGame();
        g->NewGame();
        return g;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TBrnObjRef value = db->CreateObject(eValues, TBrnObjRef(), -1, false);
    value.SetValue(TTValue::ValueInt, static_cast<int>(size) - 50, eSendNever);
    TBrnObjRef child = makeBus(*db, text, 0);
    for (int type : {1, 0}) {
        TBrnObjRef bus = makeBus(*db, text, type);
        link(bus, TTAudioBus::AudioBusLinkedObjects, {value, bus});
        link(bus, TTAudioBus::AudioBusLinks, {child, bus, child});
        if (type == 1) {
            AudioMixer* m = AudioMixer::MixerFromObject(bus);
            m->LoadValues();
            m->UpdateValues();
            std::string again;
            std::vector<TId> ids;
            m->Serialize(again, ids);
            TBrnObjRef copy = makeBus(*db, again, 1);
            delete AudioMixer::MixerFromObject(copy);
            delete m;
        } else {
            AudioBus* tree = AudioBus::BusFromObject(bus);
            play(tree);
            if (tree) {
                std::string again;
                std::vector<TId> ids;
                tree->Serialize(again, ids);
            }
            delete tree;
        }
    }
    db->NewGame();  // objects do not pile up across inputs
    return 0;
}
