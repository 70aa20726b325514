// CPU time of the software mixer: 64 playing sources with pitch and filters,
// fed the way the sound engine feeds them, mixed into 10 seconds of 48 kHz
// stereo. Beside it the same mix through OpenAL Soft (loaded at run time and
// rendered through its loopback device) as the baseline; the figure printed
// at the end is our CPU time over OpenAL Soft's.
//
// Our mixer takes pitch as a property it ignores and leaves filtering to the
// bus graph, so our side filters each buffer with DoFilters (low-pass and
// high-pass) before queueing it; OpenAL Soft resamples for the pitch and runs
// a band-pass direct filter on each source.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/alfilter.h"
#include "audio/almixer.h"

namespace {

constexpr int kSources = 64;
constexpr int kSeconds = 10;
// The division is exact: 480,000 frames in blocks of 256 give 1,875 blocks.
constexpr int kBlocks = kSeconds * 48000 / 256;
constexpr int kFeedRate = 44100;
// At pitch 1.1 a buffer is used up faster, after about 45.5 ms, which is still more than eight
// output blocks of 5.3 ms.
constexpr int kBufferFrames = 2205;  // 50 ms, two per source
constexpr float kPitch = 1.1f;

// The process clock adds up the CPU time of all threads and leaves out time spent waiting, so work
// done on a helper thread would count too.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A different tone per source, looped.
struct Feeder {
    // One second of samples. The frequencies are whole numbers of hertz, from 110 for index 0 to
    // 1,181 for index 63, so a whole number of cycles fits and the loop has no click at its seam.
    std::vector<float> tone;
    size_t pos = 0;
    explicit Feeder(int index) : tone(kFeedRate) {
        const double hz = 110.0 + 17.0 * index;
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] =
                0.2f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / kFeedRate));
    }
    // The position is kept between calls, so successive buffers continue the tone where the last
    // one stopped. The wrap is checked per sample, because a buffer may run across the end of the
    // table.
    void next(float* out, int frames) {
        for (int i = 0; i < frames; ++i) {
            out[i] = tone[pos];
            if (++pos == tone.size())
                pos = 0;
        }
    }
};

// Best times in CPU seconds, handed from the benchmark to main. They stay 0 when the benchmark is
// skipped, and main then prints no ratio.
double g_ours = 0.0, g_openal = 0.0;

// Runs our side once and returns the CPU seconds used. Building the tones, sources and filter
// settings happens before the clock starts; filtering, queueing and mixing are inside it, so the
// filter work counts as part of our cost.
double oursOnce() {
    brnMixerReset();
    std::vector<Feeder> feeders;
    std::vector<unsigned> sources(kSources);
    std::vector<ALfilterState> low(kSources), high(kSources);
    // Each source cycles through its own buffers; the mixer reads them when queued.
    constexpr int kRing = 12;
    std::vector<unsigned> buffers(static_cast<size_t>(kSources) * kRing);
    // Every buffer has its own sample storage for the whole run, so filtering into the next one
    // does not overwrite samples of one still queued.
    std::vector<std::vector<float>> data(buffers.size(), std::vector<float>(kBufferFrames));
    std::vector<int> nextBuffer(kSources, 0);
    alGenSources(kSources, sources.data());
    alGenBuffers(static_cast<int>(buffers.size()), buffers.data());
    std::vector<float> raw(kBufferFrames);
    for (int s = 0; s < kSources; ++s) {
        feeders.emplace_back(s);
        ALfilterState_clear(&low[static_cast<size_t>(s)]);
        ALfilterState_clear(&high[static_cast<size_t>(s)]);
        // The cutoffs are given as fractions of the feed rate: 4000 / 44100 is about 0.091 and 200
        // / 44100 about 0.0045.
        ALfilterState_setParams(&low[static_cast<size_t>(s)], ALfilterType_LowPass, 1.0f, 4000.0f / kFeedRate, 1.4142f);
        ALfilterState_setParams(&high[static_cast<size_t>(s)], ALfilterType_HighPass, 1.0f, 200.0f / kFeedRate,
                                1.4142f);
        alSourcef(sources[static_cast<size_t>(s)], AL_GAIN, 0.25f);
        alSourcef(sources[static_cast<size_t>(s)], AL_PITCH, kPitch);
        // The x position takes nine values in steps of 0.25: source 0 is at -1, source 4 at 0,
        // source 8 at 1, and source 9 starts again at -1.
        alSource3f(sources[static_cast<size_t>(s)], AL_POSITION, (s % 9) / 4.0f - 1.0f, 0.0f, 0.0f);
    }
    auto feed = [&](int s) {
        const size_t i = static_cast<size_t>(s);
        // Each source owns a run of twelve consecutive buffers. Source 2 uses 24 to 35, and after
        // 35 its counter wraps to 0 and it returns to 24.
        const size_t b = i * kRing + static_cast<size_t>(nextBuffer[i]);
        nextBuffer[i] = (nextBuffer[i] + 1) % kRing;
        feeders[i].next(raw.data(), kBufferFrames);
        // The filter states belong to the source and carry over from one buffer to the next.
        // Sharing them between sources, or clearing them here, would break the signal at each
        // buffer boundary.
        DoFilters(&low[i], &high[i], data[b].data(), raw.data(), kBufferFrames, 3);
        // The size is in bytes: 2,205 mono floats take 8,820.
        alBufferData(buffers[b], AL_FORMAT_MONO_FLOAT32, data[b].data(), kBufferFrames * 4, kFeedRate);
        alSourceQueueBuffers(sources[i], 1, &buffers[b]);
    };
    // Room for 256 stereo frames, which is the 2,048 bytes that fill_audio is asked for below.
    std::vector<float> out(512);
    const double start = cpuSeconds();
    // Two buffers are queued before playback starts, so one is still waiting when the first runs
    // out. The loop below then keeps the queue at two.
    for (int s = 0; s < kSources; ++s) {
        feed(s);
        feed(s);
        alSourcePlay(sources[static_cast<size_t>(s)]);
    }
    for (int block = 0; block < kBlocks; ++block) {
        for (int s = 0; s < kSources; ++s) {
            int processed = 0;
            alGetSourcei(sources[static_cast<size_t>(s)], AL_BUFFERS_PROCESSED, &processed);
            // Taking back one buffer per block is enough, because a block covers about 5 ms and a
            // buffer about 50 ms, so two cannot run out within the same block.
            if (processed > 0) {
                unsigned done = 0;
                alSourceUnqueueBuffers(sources[static_cast<size_t>(s)], 1, &done);
                feed(s);
            }
        }
        fill_audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), 2048);
        // Marks the output as used, so the compiler cannot drop work whose result nobody reads.
        benchmark::DoNotOptimize(out.data());
    }
    const double used = cpuSeconds() - start;
    if (alGetError() != AL_NO_ERROR)
        std::fprintf(stderr, "mixer reported an error\n");
    brnMixerReset();
    return used;
}

// OpenAL Soft through function pointers, so that its names never meet ours
// (its headers declare the same C functions, so they are not included; these
// are the few values the baseline needs).
namespace oal {
using ALuint = unsigned;
using ALint = int;
using ALsizei = int;
using ALenum = int;
// These two stay incomplete, since the code only passes pointers to them.
struct ALCdevice;
struct ALCcontext;
using ALCint = int;
constexpr ALCint ALC_FREQUENCY = 0x1007, ALC_MONO_SOURCES = 0x1010, ALC_FORMAT_CHANNELS_SOFT = 0x1990,
                 ALC_FORMAT_TYPE_SOFT = 0x1991, ALC_STEREO_SOFT = 0x1501, ALC_FLOAT_SOFT = 0x1406,
                 ALC_HRTF_SOFT = 0x1992, ALC_FALSE = 0;
constexpr ALenum AL_SOURCE_RELATIVE = 0x202, AL_TRUE = 1, AL_FILTER_TYPE = 0x8001, AL_FILTER_BANDPASS = 3,
                 AL_BANDPASS_GAINLF = 2, AL_BANDPASS_GAINHF = 3, AL_DIRECT_FILTER = 0x20005;
using LPALCGETPROCADDRESS = void* (*)(ALCdevice*, const char*);
using LPALGETPROCADDRESS = void* (*)(const char*);
using LPALCLOOPBACKOPENDEVICESOFT = ALCdevice* (*)(const char*);
using LPALCISRENDERFORMATSUPPORTEDSOFT = char (*)(ALCdevice*, ALCint, ALenum, ALenum);
using LPALCRENDERSAMPLESSOFT = void (*)(ALCdevice*, void*, ALint);
using LPALCCREATECONTEXT = ALCcontext* (*)(ALCdevice*, const ALCint*);
using LPALCMAKECONTEXTCURRENT = char (*)(ALCcontext*);
using LPALCDESTROYCONTEXT = void (*)(ALCcontext*);
using LPALCCLOSEDEVICE = char (*)(ALCdevice*);
using LPALGENSOURCES = void (*)(ALsizei, ALuint*);
using LPALDELETESOURCES = void (*)(ALsizei, const ALuint*);
using LPALGENBUFFERS = void (*)(ALsizei, ALuint*);
using LPALDELETEBUFFERS = void (*)(ALsizei, const ALuint*);
using LPALBUFFERDATA = void (*)(ALuint, ALenum, const void*, ALsizei, ALsizei);
using LPALSOURCEF = void (*)(ALuint, ALenum, float);
using LPALSOURCE3F = void (*)(ALuint, ALenum, float, float, float);
using LPALSOURCEI = void (*)(ALuint, ALenum, ALint);
using LPALGETSOURCEI = void (*)(ALuint, ALenum, ALint*);
using LPALSOURCEPLAY = void (*)(ALuint);
using LPALSOURCEQUEUEBUFFERS = void (*)(ALuint, ALsizei, const ALuint*);
using LPALSOURCEUNQUEUEBUFFERS = void (*)(ALuint, ALsizei, ALuint*);
using LPALGENFILTERS = void (*)(ALsizei, ALuint*);
using LPALDELETEFILTERS = void (*)(ALsizei, const ALuint*);
using LPALFILTERI = void (*)(ALuint, ALenum, ALint);
using LPALFILTERF = void (*)(ALuint, ALenum, float);
}  // namespace oal
using namespace oal;

// A table of the library's entry points, filled by load. The pointers may be used only while lib
// is not null, which callers test through openal().
struct OpenAL {
    void* lib = nullptr;
    LPALCGETPROCADDRESS alcGetProcAddress = nullptr;
    LPALGETPROCADDRESS alGetProcAddress = nullptr;
    LPALCLOOPBACKOPENDEVICESOFT loopbackOpen = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    LPALCCREATECONTEXT createContext = nullptr;
    LPALCMAKECONTEXTCURRENT makeCurrent = nullptr;
    LPALCDESTROYCONTEXT destroyContext = nullptr;
    LPALCCLOSEDEVICE closeDevice = nullptr;
    LPALGENSOURCES genSources = nullptr;
    LPALDELETESOURCES deleteSources = nullptr;
    LPALGENBUFFERS genBuffers = nullptr;
    LPALDELETEBUFFERS deleteBuffers = nullptr;
    LPALBUFFERDATA bufferData = nullptr;
    LPALSOURCEF sourcef = nullptr;
    LPALSOURCE3F source3f = nullptr;
    LPALSOURCEI sourcei = nullptr;
    LPALGETSOURCEI getSourcei = nullptr;
    LPALSOURCEPLAY play = nullptr;
    LPALSOURCEQUEUEBUFFERS queue = nullptr;
    LPALSOURCEUNQUEUEBUFFERS unqueue = nullptr;
    LPALGENFILTERS genFilters = nullptr;
    LPALDELETEFILTERS deleteFilters = nullptr;
    LPALFILTERI filteri = nullptr;
    LPALFILTERF filterf = nullptr;

    bool load() {
        // RTLD_LOCAL keeps the library's symbols out of the global lookup, where names such as
        // alGenSources would meet our mixer's. RTLD_NOW resolves everything at once, so an
        // unusable library fails here and not during a timed run.
        lib = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        // Only these two come from dlsym; all other functions are then asked for through them,
        // which also reaches extension functions.
        alcGetProcAddress = reinterpret_cast<LPALCGETPROCADDRESS>(dlsym(lib, "alcGetProcAddress"));
        alGetProcAddress = reinterpret_cast<LPALGETPROCADDRESS>(dlsym(lib, "alGetProcAddress"));
        if (!alcGetProcAddress || !alGetProcAddress)
            return false;
        // The pointer is taken by reference and the result cast to that pointer's own type, so one
        // helper serves every signature. The returned bool drives the chain below.
        auto alc = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(alcGetProcAddress(nullptr, name));
            return fn != nullptr;
        };
        auto al = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(alGetProcAddress(name));
            return fn != nullptr;
        };
        // The chain stops at the first name that is not found, leaving the later pointers null, so
        // a false result means the table must not be used.
        return alc(loopbackOpen, "alcLoopbackOpenDeviceSOFT") &&
               alc(formatSupported, "alcIsRenderFormatSupportedSOFT") && alc(render, "alcRenderSamplesSOFT") &&
               alc(createContext, "alcCreateContext") && alc(makeCurrent, "alcMakeContextCurrent") &&
               alc(destroyContext, "alcDestroyContext") && alc(closeDevice, "alcCloseDevice") &&
               al(genSources, "alGenSources") && al(deleteSources, "alDeleteSources") &&
               al(genBuffers, "alGenBuffers") && al(deleteBuffers, "alDeleteBuffers") &&
               al(bufferData, "alBufferData") && al(sourcef, "alSourcef") && al(source3f, "alSource3f") &&
               al(sourcei, "alSourcei") && al(getSourcei, "alGetSourcei") && al(play, "alSourcePlay") &&
               al(queue, "alSourceQueueBuffers") && al(unqueue, "alSourceUnqueueBuffers") &&
               al(genFilters, "alGenFilters") && al(deleteFilters, "alDeleteFilters") && al(filteri, "alFilteri") &&
               al(filterf, "alFilterf");
    }
};

// The library is loaded on the first call only, and a failure is not retried. Since load can fail
// after dlopen has succeeded, lib is set to null here to make it the one sign of success.
OpenAL& openal() {
    static OpenAL o;
    static const bool loaded = o.load();
    if (!loaded)
        o.lib = nullptr;
    return o;
}

// Runs the baseline once and returns its CPU seconds, or -1 when the device or context cannot be
// set up. The caller must have checked openal().lib first, because the function pointers are
// called without a test.
double openalOnce() {
    OpenAL& o = openal();
    ALCdevice* device = o.loopbackOpen(nullptr);
    if (!device)
        return -1.0;
    // Key and value pairs ended by a 0. The 48000 matches the rate kBlocks is computed from, HRTF
    // is switched off so that plain stereo panning is compared, and 64 mono sources are requested
    // so that all of them can play.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            48000,
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            ALC_MONO_SOURCES,
                            kSources,
                            0};
    ALCcontext* context = o.createContext(device, attrs);
    if (!context || !o.makeCurrent(context)) {
        o.closeDevice(device);
        return -1.0;
    }
    std::vector<Feeder> feeders;
    std::vector<ALuint> sources(kSources), buffers(static_cast<size_t>(kSources) * 2), filters(kSources);
    o.genSources(kSources, sources.data());
    o.genBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    o.genFilters(kSources, filters.data());
    // One scratch vector serves all sources, because alBufferData copies the samples. For the same
    // reason two buffers per source are enough here.
    std::vector<float> data(kBufferFrames);
    for (int s = 0; s < kSources; ++s) {
        feeders.emplace_back(s);
        const ALuint src = sources[static_cast<size_t>(s)], f = filters[static_cast<size_t>(s)];
        // The type is set first, since the band-pass gains are valid only on a filter of that
        // type.
        o.filteri(f, AL_FILTER_TYPE, AL_FILTER_BANDPASS);
        o.filterf(f, AL_BANDPASS_GAINLF, 0.3f);
        o.filterf(f, AL_BANDPASS_GAINHF, 0.3f);
        // Attaching copies the filter's settings into the source, so this has to follow the gains;
        // later changes to the filter would not reach the source.
        o.sourcei(src, AL_DIRECT_FILTER, static_cast<ALint>(f));
        o.sourcef(src, AL_GAIN, 0.25f);
        o.sourcef(src, AL_PITCH, kPitch);
        o.sourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        // The same nine x positions as on our side, here placed one unit in front of the listener,
        // with coordinates relative to it.
        o.source3f(src, AL_POSITION, (s % 9) / 4.0f - 1.0f, 0.0f, -1.0f);
    }
    auto fill = [&](int s, ALuint buffer) {
        feeders[static_cast<size_t>(s)].next(data.data(), kBufferFrames);
        o.bufferData(buffer, AL_FORMAT_MONO_FLOAT32, data.data(), kBufferFrames * 4, kFeedRate);
        o.queue(sources[static_cast<size_t>(s)], 1, &buffer);
    };
    std::vector<float> out(512);
    const double start = cpuSeconds();
    for (int s = 0; s < kSources; ++s) {
        fill(s, buffers[static_cast<size_t>(2 * s)]);
        fill(s, buffers[static_cast<size_t>(2 * s + 1)]);
        o.play(sources[static_cast<size_t>(s)]);
    }
    for (int block = 0; block < kBlocks; ++block) {
        for (int s = 0; s < kSources; ++s) {
            ALint processed = 0;
            o.getSourcei(sources[static_cast<size_t>(s)], AL_BUFFERS_PROCESSED, &processed);
            // Every finished buffer is taken back and refilled under the same id, so the queue
            // returns to two buffers.
            while (processed-- > 0) {
                ALuint done = 0;
                o.unqueue(sources[static_cast<size_t>(s)], 1, &done);
                fill(s, done);
            }
        }
        // The count is in frames: 256 of them fill the 512 floats. A loopback device has no output
        // of its own and mixes only when asked, so this call sets the pace.
        o.render(device, out.data(), 256);
        benchmark::DoNotOptimize(out.data());
    }
    const double used = cpuSeconds() - start;
    // The clock has already been read, so cleanup is not measured. Sources go before buffers,
    // because a buffer still attached to a source cannot be deleted, and all objects go before
    // their context and device.
    o.deleteSources(kSources, sources.data());
    o.deleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    o.deleteFilters(kSources, filters.data());
    o.makeCurrent(nullptr);
    o.destroyContext(context);
    o.closeDevice(device);
    return used;
}

// The two mixes take turns, so that a busy machine slows both alike; the
// best of each counts.
void BM_MixerAgainstOpenALSoft(benchmark::State& state) {
    if (!openal().lib) {
        state.SkipWithError("libopenal.so.1 could not be loaded");
        return;
    }
    // The starting values are larger than any real run, so the first iteration replaces them.
    double ours = 1e9, theirs = 1e9;
    for (auto _ : state) {
        ours = std::min(ours, oursOnce());
        const double t = openalOnce();
        // A failed device ends the benchmark before the globals are written, so no partial result
        // reaches main.
        if (t < 0) {
            state.SkipWithError("OpenAL Soft loopback device failed");
            return;
        }
        theirs = std::min(theirs, t);
    }
    g_ours = ours;
    g_openal = theirs;
    // CPU seconds per second of sound: 0.5 seconds of CPU for the 10 second mix would give 0.05.
    state.counters["mixer_cpu_fraction_of_realtime"] = ours / kSeconds;
    state.counters["openal_soft_cpu_fraction_of_realtime"] = theirs / kSeconds;
    state.counters["ratio"] = ours / theirs;
}
// An iteration runs both mixes, so the time the library reports covers the pair; the separate
// figures are in the counters. Five iterations give each side five tries for its best time.
BENCHMARK(BM_MixerAgainstOpenALSoft)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ours > 0 && g_openal > 0)
        std::printf("mixer: %.4f of real time, OpenAL Soft: %.4f of real time, ratio mixer/OpenAL Soft = %.2f "
                    "(goal: at most 1)\n",
                    g_ours / kSeconds, g_openal / kSeconds, g_ours / g_openal);
    std::printf("baseline: OpenAL Soft mixing the same 64 sources and buffers through its loopback device, resampling\n"
                "  for pitch and band-pass filtering each source (process CPU time)\n");
    return 0;
}
