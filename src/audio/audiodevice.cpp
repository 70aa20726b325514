/*
 * Brings up OpenAL once for the process and keeps the master volume. The first call of
 * ensureALInit constructs the device object, whose constructor leaves the opened device and
 * context in two file-level pointers that the volume setter and the destructor share. A null
 * context stands for a failed setup: the object still exists, and volume changes are then only
 * remembered. Error reporting stands apart from this state and merely turns a pending OpenAL code
 * into a log line.
 */
#include "audio/audiodevice.h"

#include <atomic>

#include "audio/almixer.h"
#include "base/clock.h"
#include "base/wxlog.h"

namespace soundengine::priv {

namespace {

void* audioDevice = nullptr;
void* audioContext = nullptr;
// Read by the sound manager's thread as well as the main thread.
std::atomic<float> listenerVolume{100.0f};

}  // namespace

AudioDevice::AudioDevice() {
    // Up to three tries, with a 200 ms pause after each failure. Each failing branch undoes what
    // it opened and nulls the pointers, so the next try, or the destructor, starts from a clean
    // state.
    for (int attempt = 0; attempt < 3; ++attempt) {
        audioDevice = alcOpenDevice(nullptr);
        if (!audioDevice) {
            BRN_LOG(0, L"Failed to create the audio device");
        } else {
            audioContext = alcCreateContext(audioDevice, nullptr);
            if (!audioContext) {
                BRN_LOG(0, L"Failed to create the audio context");
                alcCloseDevice(audioDevice);
                audioDevice = nullptr;
            } else if (!alcMakeContextCurrent(audioContext)) {
                alcDestroyContext(audioContext);
                audioContext = nullptr;
                BRN_LOG(0, L"Failed to make context current");
                alcCloseDevice(audioDevice);
                audioDevice = nullptr;
            } else {
                alListenerf(AL_GAIN, 1.0f);
                alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
                // The first three numbers are the direction the listener faces, along negative z,
                // and the last three its up direction.
                const float orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
                alListenerfv(AL_ORIENTATION, orientation);
                return;
            }
        }
        wxMilliSleep(200);
    }
}

AudioDevice::~AudioDevice() {
    // Teardown reverses the setup: the context stops being current, is destroyed, and only then
    // the device it was created on is closed.
    alcMakeContextCurrent(nullptr);
    if (audioContext)
        alcDestroyContext(audioContext);
    if (audioDevice)
        alcCloseDevice(audioDevice);
    audioContext = nullptr;
    audioDevice = nullptr;
}

void AudioDevice::setGlobalVolume(float volume) {
    // A volume of 50 sets a gain of 0.5. The value is stored even without a context, so
    // getGlobalVolume returns the last request either way.
    if (audioContext)
        alListenerf(AL_GAIN, volume * 0.01f);
    listenerVolume.store(volume);
}

float AudioDevice::getGlobalVolume() { return listenerVolume.load(); }

AudioDevice& ensureALInit() {
    // The language runs this constructor once even when several threads arrive together; the
    // others wait, which includes the 600 ms of pauses if all three tries fail.
    static AudioDevice globalDevice;
    return globalDevice;
}

void alCheckError(const char* file, unsigned line) {
    const int code = alGetError();
    if (code == AL_NO_ERROR)
        return;
    static const struct {
        int code;
        const char* name;
        const char* description;
    } kErrors[] = {
        {AL_INVALID_NAME, "AL_INVALID_NAME", "an unacceptable name has been specified"},
        {AL_INVALID_ENUM, "AL_INVALID_ENUM", "an unacceptable value has been specified for an enumerated argument"},
        {AL_INVALID_VALUE, "AL_INVALID_VALUE", "a numeric argument is out of range"},
        {AL_INVALID_OPERATION, "AL_INVALID_OPERATION", "the specified operation is not allowed in the current state"},
        {AL_OUT_OF_MEMORY, "AL_OUT_OF_MEMORY", "there is not enough memory left to execute the command"},
    };
    // A code missing from the table is still logged, with an empty name and description.
    const char* name = "";
    const char* description = "";
    for (const auto& e : kErrors) {
        if (e.code == code) {
            name = e.name;
            description = e.description;
        }
    }
    BRN_LOG(0, L"An internal OpenAL call failed in %s (%d) %s , %s", file ? file : "", static_cast<int>(line), name,
            description);
}

}  // namespace soundengine::priv
