// The engine's software mixer: every sound leaves the process through it.
//
// It is driven through plain C functions shaped like OpenAL 1.1 with the EFX
// extension, so that the sound engine's bus bridges and the video player's
// audio feed it as they would feed an OpenAL implementation. Only what the
// engine uses does something. Ids are table index + 1; 0 is never an id.
//
// Differences from OpenAL that callers rely on:
// - a queued buffer is converted at once to 32-bit float at 48000 Hz and
//   appended to the source's ring of ten first-buffer periods; a buffer that
//   does not fit them is refused, and a buffer counts as processed while the
//   ring has room for one more period;
// - there is no spatial processing: the x of AL_POSITION is the pan, pitch and
//   looping are accepted and ignored;
// - stop and pause are the same; a source never reports AL_PAUSED;
// - starting, stopping, deleting and gain changes ramp across one block.
//
// Every call with an unknown id, a bad send number or a bad argument sets the
// error that alGetError reports and changes nothing.
#pragma once

enum : int {
    AL_NONE = 0,
    AL_NO_ERROR = 0,
    AL_PITCH = 0x1003,
    AL_POSITION = 0x1004,
    AL_LOOPING = 0x1007,
    AL_BUFFER = 0x1009,
    AL_GAIN = 0x100A,
    AL_ORIENTATION = 0x100F,
    AL_SOURCE_STATE = 0x1010,
    AL_INITIAL = 0x1011,
    AL_PLAYING = 0x1012,
    AL_PAUSED = 0x1013,
    AL_STOPPED = 0x1014,
    AL_BUFFERS_QUEUED = 0x1015,
    AL_BUFFERS_PROCESSED = 0x1016,
    AL_BYTE_OFFSET = 0x1026,
    AL_FORMAT_MONO16 = 0x1101,
    AL_FORMAT_STEREO16 = 0x1103,
    AL_SIZE = 0x2004,
    AL_FORMAT_MONO_FLOAT32 = 0x10010,
    AL_FORMAT_STEREO_FLOAT32 = 0x10011,
    AL_INVALID_NAME = 0xA001,
    AL_INVALID_ENUM = 0xA002,
    AL_INVALID_VALUE = 0xA003,
    AL_INVALID_OPERATION = 0xA004,
    AL_OUT_OF_MEMORY = 0xA005,
    // EFX
    AL_EFFECTSLOT_EFFECT = 0x0001,
    AL_EFFECT_TYPE = 0x8001,
    AL_AUXILIARY_SEND_FILTER = 0x20006,
    // The engine's own: target gain of send value1 becomes value2 / 1000000.
    AL_AUXILIARY_SEND_GAIN = 0x2000D,
};

// The mixer's block: 256 frames of two-channel 32-bit float at 48000 Hz.
constexpr int kMixRate = 48000;
constexpr int kMixFrames = 256;
constexpr int kMaxSends = 4;

extern "C" {

// ---- sources ----
void alGenSources(int n, unsigned* ids);
void alDeleteSources(int n, const unsigned* ids);
void alSourcef(unsigned id, int param, float value);
void alSource3f(unsigned id, int param, float x, float y, float z);
void alSource3i(unsigned id, int param, int value1, int value2, int value3);
void alSourcei(unsigned id, int param, int value);
void alGetSourcef(unsigned id, int param, float* out);
void alGetSourcei(unsigned id, int param, int* out);
void alSourcePlay(unsigned id);
void alSourceStop(unsigned id);
void alSourcePause(unsigned id);
void alSourceQueueBuffers(unsigned id, int n, const unsigned* buffers);
void alSourceUnqueueBuffers(unsigned id, int n, unsigned* out);

// ---- buffers ----
void alGenBuffers(int n, unsigned* ids);
void alDeleteBuffers(int n, const unsigned* ids);
// The buffer keeps data without copying it; it is read when the buffer is
// queued, so it must stay alive until then.
void alBufferData(unsigned id, int format, const void* data, int size, int frequency);
void alGetBufferi(unsigned id, int param, int* out);

// ---- listener and state ----
void alListenerf(int param, float value);
void alListener3f(int param, float x, float y, float z);
void alListenerfv(int param, const float* values);
// The first error since the last call, then cleared; AL_NO_ERROR when none.
int alGetError();
int alGetEnumValue(const char* name);

// ---- effects and auxiliary effect slots ----
void alGenEffects(int n, unsigned* ids);
void alDeleteEffects(int n, const unsigned* ids);
void alEffecti(unsigned id, int param, int value);
void alEffectiv(unsigned id, int param, const int* values);
void alEffectf(unsigned id, int param, float value);
void alEffectfv(unsigned id, int param, const float* values);
void alGenAuxiliaryEffectSlots(int n, unsigned* ids);
void alDeleteAuxiliaryEffectSlots(int n, const unsigned* ids);
void alAuxiliaryEffectSloti(unsigned id, int param, int value);

// ---- device and context: one SDL output device ----
// Handles are the value 1; only alcCreateContext and alcDestroyContext act.
void* alcOpenDevice(const char* name);
int alcCloseDevice(void* device);
void* alcCreateContext(void* device, const int* attributes);
void alcDestroyContext(void* context);
int alcMakeContextCurrent(void* context);
void* alcGetCurrentContext();
void* alcGetContextsDevice(void* context);
int alcResetDeviceSOFT(void* device, const int* attributes);
int alcGetError(void* device);
int alcIsExtensionPresent(void* device, const char* name);
const char* alcGetString(void* device, int param);
const char* alcGetStringiSOFT(void* device, int param, int index);
void alcGetIntegerv(void* device, int param, int size, int* out);

// The device callback: fills exactly len bytes of stream in the format the
// device was granted (256-frame blocks of float stereo until a device opens).
void fill_audio(void* userdata, unsigned char* stream, int len);

}  // extern "C"

// ---- test seams ----
// The output format fill_audio writes (an SDL audio format and a channel
// count), as alcCreateContext sets it from what the device granted.
void brnMixerSetOutputFormat(unsigned short sdlFormat, int channels);
// Destroys every source, buffer, effect and slot, clears the error and sets
// the listener gain back to 1. The device stays as it is.
void brnMixerReset();
// The slot of an id, for looking at its state; null when there is none.
struct ALeffectslot;
const ALeffectslot* brnMixerSlot(unsigned id);
