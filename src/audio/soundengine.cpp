#include "audio/soundengine.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/almixer.h"
#include "audio/audiodatasource.h"
#include "base/membuffer.h"
#include "base/wxlog.h"
#include "base/wxthread.h"
#include "data/schema/particles.h"
#include "files/composedfileManager.h"

namespace soundengine {

namespace {
// Frames per mixer buffer: a fifth of a 48 kHz block of 2 ms passes is ample.
constexpr int kChunkFrames = 2048;

AudioBus::Builder& builder() {
    static AudioBus::Builder b;
    return b;
}

class SilentBus : public AudioBus {
public:
    int Fill(short*, int) override { return 0; }
};
} // namespace

wxCriticalSection& processingLock() {
    static wxCriticalSection lock;
    return lock;
}

// ---- buses ----

AudioBus* AudioBus::BusFromObject(TBrnObjRef& bus) {
    if (builder()) {
        if (AudioBus* b = builder()(bus)) return b;
    }
    return new SilentBus();
}

void AudioBus::SetBuilder(Builder b) { builder() = std::move(b); }

AudioSourceBus::~AudioSourceBus() { delete dataSource; }

int AudioSourceBus::Channels() const {
    if (!dataSource) return 2;
    return dataSource->channels == 1 && monoPassThrough ? 1 : 2;
}

int AudioSourceBus::Fill(short* out, int frames) {
    if (!dataSource || frames <= 0) return 0;
    const int srcChannels = dataSource->channels;
    if (srcChannels < 1 || srcChannels > 2) return 0;
    const int outChannels = Channels();
    std::vector<short> tmp;
    short* dst = out;
    if (srcChannels != outChannels) {
        tmp.resize(static_cast<size_t>(frames) * static_cast<size_t>(srcChannels));
        dst = tmp.data();
    }
    const unsigned long want = static_cast<unsigned long>(frames) * static_cast<unsigned long>(srcChannels) * 2u;
    unsigned long got = 0;
    bool rewound = false;
    while (got < want) {
        const int n = dataSource->FillBuffer(reinterpret_cast<char*>(dst) + got, want - got);
        if (n > 0) {
            got += static_cast<unsigned long>(n);
            rewound = false;
            continue;
        }
        // A loop that gives nothing right after rewinding would spin forever.
        if (!looping || rewound) break;
        dataSource->Seek(0);
        ++loopCount;
        rewound = true;
    }
    const int framesGot = static_cast<int>(got / (static_cast<unsigned long>(srcChannels) * 2u));
    if (srcChannels != outChannels) // mono source delivered as stereo
        for (int f = 0; f < framesGot; ++f) out[2 * f] = out[2 * f + 1] = tmp[static_cast<size_t>(f)];
    return framesGot;
}

int AudioSourceBus::GetOffset() { return dataSource ? dataSource->GetOffset() : 0; }
int AudioSourceBus::GetDuration() { return dataSource ? dataSource->GetDuration() : 0; }
void AudioSourceBus::Seek(int ms) {
    if (dataSource) dataSource->Seek(std::max(0, ms));
}

// ---- mixers ----

AudioMixer::~AudioMixer() {
    for (AudioMixer* c : children) delete c;
}

AudioMixer* AudioMixer::MixerFromObject(TBrnObjRef object) {
    auto* m = new AudioMixer();
    m->name = object.GetName().c_str().mb_str();
    m->objectNumber = object.GetId().GetNr();
    TBList links;
    if (object.GetLinks(TTAudioBus::AudioBusLinks, eTypeOrder(0), links)) {
        for (size_t i = 0; i < links.size(); ++i) {
            TBrnObjRef child(links[static_cast<int>(i)]);
            // A link back to an ancestor would recurse without end.
            if (child.IsEmpty() || child.GetInt(TTAudioBus::AudioBusType) != 1 || child == object) continue;
            m->children.push_back(MixerFromObject(child));
        }
    }
    return m;
}

void AudioMixer::LoadValues() {
    for (AudioMixer* c : children) c->LoadValues();
}

void AudioMixer::UpdateValues(const AudioMixer* parent) {
    const float own = std::isinf(volumeDb) && volumeDb < 0 ? 0.0f : std::pow(10.0f, volumeDb / 20.0f);
    combinedGain = own * (parent ? parent->combinedGain : 1.0f);
    combinedPitch = pitch + (parent ? parent->combinedPitch : 0.0f);
    combinedLowpass = std::max(lowpass, parent ? parent->combinedLowpass : 0.0f);
    combinedHighpass = std::max(highpass, parent ? parent->combinedHighpass : 0.0f);
    for (AudioMixer* c : children) c->UpdateValues(this);
}

// ---- buffers ----

struct AudioBufferFactory::Entry {
    std::string path;
    TMemoryFile file;
};

AudioBufferFactory* AudioBufferFactory::GetInstance() {
    static AudioBufferFactory instance;
    return &instance;
}

TMemoryFile* AudioBufferFactory::LoadBuffer(const std::string& utf8Path) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    for (Entry* e : m_entries)
        if (e->path == utf8Path) return &e->file;
    auto* e = new Entry();
    e->path = utf8Path;
    // What follows a "#" names a variant of the sound, not another file.
    const std::string file = utf8Path.substr(0, utf8Path.find('#'));
    if (!TComposedFileManager::GetMemoryFile(e->file, wxFileName(wxString(file))) || e->file.GetSize() <= 0) {
        delete e;
        return nullptr;
    }
    m_entries.push_back(e);
    return &e->file;
}

void AudioBufferFactory::Clear() {
    for (Entry* e : m_entries) delete e;
    m_entries.clear();
}

void AudioEffectFactory::Update() {}

void AudioBusInit() {}

// ---- bridge ----

AudioBusBridge::AudioBusBridge(AudioBus* b) : bus(b) {
    alGenSources(1, &m_source);
    alGenBuffers(2, m_buffers);
}

AudioBusBridge::~AudioBusBridge() {
    {
        wxCriticalSectionLocker lock(processingLock());
        if (m_source) {
            alSourceStop(m_source);
            alDeleteSources(1, &m_source);
        }
        alDeleteBuffers(2, m_buffers);
    }
    delete bus;
}

bool AudioBusBridge::sourcePlays() {
    if (!m_source) return false;
    int st = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &st);
    return st == AL_PLAYING;
}

float AudioBusBridge::fadeFactor(bool& fadeOutDone) {
    fadeOutDone = false;
    if (!m_fading) return fadeOut ? 0.0f : 1.0f;
    const int64_t elapsed = wxGetLocalTimeMillis() - m_fadeStart;
    float t = m_fadeDuration <= 0 ? 1.0f : static_cast<float>(elapsed) / static_cast<float>(m_fadeDuration);
    t = std::clamp(t, 0.0f, 1.0f);
    if (t >= 1.0f) {
        m_fading = false;
        if (fadeOut) fadeOutDone = true;
    }
    return fadeOut ? 1.0f - t : t;
}

bool AudioBusBridge::refill(unsigned buffer) {
    if (!bus || m_busDone) return false;
    const int ch = bus->Channels();
    const int i = buffer == m_buffers[0] ? 0 : 1;
    m_data[i].assign(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(ch), 0);
    const int frames = bus->Fill(m_data[i].data(), kChunkFrames);
    if (frames <= 0) {
        m_busDone = true;
        return false;
    }
    alBufferData(buffer, ch == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, m_data[i].data(), frames * ch * 2,
                 bus->Rate());
    alSourceQueueBuffers(m_source, 1, &buffer);
    return alGetError() == AL_NO_ERROR;
}

bool AudioBusBridge::Process() {
    wxCriticalSectionLocker lock(processingLock());
    if (state != kPlaying) return true;
    if (!bus || !m_source) return false;
    bool fadeOutDone = false;
    const float fade = fadeFactor(fadeOutDone);
    if (fadeOutDone) {
        alSourcef(m_source, AL_GAIN, 0.0f);
        return false;
    }
    const float mg = mixer ? mixer->combinedGain : 1.0f;
    alSourcef(m_source, AL_GAIN, std::max(0.0f, m_gain * mg * bus->gain * fade));
    const float pan = std::clamp(m_pan + (mixer ? mixer->pan : 0.0f) + bus->pan, -1.0f, 1.0f);
    alSource3f(m_source, AL_POSITION, pan, 0.0f, 0.0f);
    // Refill what the source has played, one buffer per free period.
    for (int guard = 0; guard < 16 && !m_busDone; ++guard) {
        int processed = 0;
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        if (processed <= 0) break;
        unsigned b = 0;
        alSourceUnqueueBuffers(m_source, 1, &b);
        if (!b || !refill(b)) break;
    }
    if (!sourcePlays()) {
        if (m_busDone) return false; // everything delivered has been heard
        alSourcePlay(m_source);
    }
    return true;
}

bool AudioBusBridge::ReProcess() {
    wxCriticalSectionLocker lock(processingLock());
    if (!m_source || !bus) return false;
    if (state != kPaused && sourcePlays()) return true;
    int queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    int processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (queued > 0 && processed > 0 && state != kPaused && !m_busDone) {
        alSourcePlay(m_source);
        return true;
    }
    bool any = false;
    for (unsigned b : m_buffers) {
        int q = 0;
        alGetSourcei(m_source, AL_BUFFERS_QUEUED, &q);
        if (q >= 2) {
            unsigned out = 0;
            alSourceUnqueueBuffers(m_source, 1, &out);
        }
        if (refill(b)) any = true;
    }
    if (!any) return false;
    alSourcePlay(m_source);
    state = kPlaying;
    return true;
}

void AudioBusBridge::Play() {
    {
        wxCriticalSectionLocker lock(processingLock());
        state = kPlaying;
        if (m_source) alSourcePlay(m_source);
    }
    ReProcess();
}

void AudioBusBridge::Pause() {
    wxCriticalSectionLocker lock(processingLock());
    if (m_source) alSourcePause(m_source);
    state = kPaused;
}

void AudioBusBridge::Stop() {
    wxCriticalSectionLocker lock(processingLock());
    if (m_source) alSourceStop(m_source);
    state = kStopped;
}

bool AudioBusBridge::IsPlaying() {
    wxCriticalSectionLocker lock(processingLock());
    if (state == kPaused || !m_source) return false;
    return sourcePlays();
}

bool AudioBusBridge::HasFinished() {
    wxCriticalSectionLocker lock(processingLock());
    if (!m_busDone) return false;
    return state == kPaused || !m_source || !sourcePlays();
}

void AudioBusBridge::FadeIn(int durationMs, int) {
    wxCriticalSectionLocker lock(processingLock());
    fadeOut = false;
    m_fading = true;
    m_fadeStart = wxGetLocalTimeMillis();
    m_fadeDuration = durationMs;
}

void AudioBusBridge::FadeOut(int durationMs, int) {
    wxCriticalSectionLocker lock(processingLock());
    fadeOut = true;
    m_fading = true;
    m_fadeStart = wxGetLocalTimeMillis();
    m_fadeDuration = durationMs;
}

void AudioBusBridge::SetVolume(float gain) {
    wxCriticalSectionLocker lock(processingLock());
    m_gain = gain;
}

float AudioBusBridge::GetVolume() {
    wxCriticalSectionLocker lock(processingLock());
    return m_gain;
}

void AudioBusBridge::SetPan(float pan) {
    wxCriticalSectionLocker lock(processingLock());
    m_pan = std::clamp(pan, -1.0f, 1.0f);
}

bool AudioBusBridge::IsLooping() {
    wxCriticalSectionLocker lock(processingLock());
    return bus && bus->looping;
}

void AudioBusBridge::SetLoop(bool loop) {
    wxCriticalSectionLocker lock(processingLock());
    if (!bus) return;
    bus->looping = loop;
    bus->loopCount = 0;
}

int AudioBusBridge::GetOffset() {
    wxCriticalSectionLocker lock(processingLock());
    return m_source && bus ? bus->GetOffset() : 0;
}

int AudioBusBridge::GetDuration() {
    wxCriticalSectionLocker lock(processingLock());
    return m_source && bus ? bus->GetDuration() : 0;
}

void AudioBusBridge::Seek(int ms) {
    wxCriticalSectionLocker lock(processingLock());
    if (!bus) return;
    bus->Seek(ms);
    m_busDone = false;
}

void AudioBusBridge::UpdateMixer(AudioMixer* m) {
    wxCriticalSectionLocker lock(processingLock());
    mixer = m;
}

bool AudioBusBridge::ContainsGenerator() {
    wxCriticalSectionLocker lock(processingLock());
    return bus && bus->ContainsGenerator();
}

} // namespace soundengine
