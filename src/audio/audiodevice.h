// The one audio device of the process: opens the mixer's device and context
// the OpenAL way, sets up the listener and holds the global volume.
#pragma once

namespace soundengine::priv {

class AudioDevice {
public:
    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Percent; sets the listener gain (volume / 100) while a context exists.
    void setGlobalVolume(float volume);
    float getGlobalVolume();
};

// Creates the device on the first call from any thread; it lives until the
// process exits. Returns it.
AudioDevice& ensureALInit();

// Logs the mixer's pending error, if any, with where it was noticed.
void alCheckError(const char* file, unsigned line);

}  // namespace soundengine::priv
