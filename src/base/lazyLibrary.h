// Libraries that only some games use (video and sound decoding, 3D models,
// SVG pictures, downloads) are not loaded with the program: every function of
// theirs that the engine calls is a small stub that loads the library on its
// first call. A process that never needs one does not pay for loading it, and
// the libraries that are loaded stay out of the search list of every later
// load (the GL driver's among them).
//
// Before its first call into a group, a caller asks BrnLazyLoad: when the
// group cannot be loaded it logs why once and returns false, and the caller
// goes on without the feature. Where the build links a group directly (a
// machine the stubs are not made for), BrnLazyLoad is always true.
//
// The libraries are opened through wxDynamicLibrary, the engine's one loader.
#pragma once

// One group of libraries loaded together; the build generates one for each.
struct TLazyGroup {
    const char* name;              // as logged, e.g. "FFmpeg"
    const char* purpose;           // what does not work without it, for the log
    const char* const* libraries;  // sonames, each loaded after those before it
    int libraryCount;
    const char* const* symbols;       // the stubbed functions
    const unsigned short* libraryOf;  // the library each symbol is looked up in
    int symbolCount;
    void** slots;  // each stub's target, null until resolved
};

// The groups (defined by the generated stubs).
extern TLazyGroup brnLazyFFmpeg;
extern TLazyGroup brnLazyAssimp;
extern TLazyGroup brnLazyCurl;
extern TLazyGroup brnLazySvg;

// Loads the group if that is not done yet; false (logged once) when it
// cannot be loaded.
bool BrnLazyLoad(TLazyGroup& group);

// Whether the group is loaded now (true where it is linked directly).
bool BrnLazyLoaded(const TLazyGroup& group);

// Loads the group and binds every stub to its function at once, so that no
// later call resolves under the loader's lock: a process forked while
// another thread held that lock would wait for it for ever. False (logged
// once) when the group cannot be loaded.
bool BrnLazyBindAll(TLazyGroup& group);

// Runs `onLoad` once the group is loaded: at once when it already is, else
// right after it loads, before the call that loaded it goes on.
void BrnLazyOnLoad(TLazyGroup& group, void (*onLoad)());

// The stubs' way in: the function behind symbol `index`, the group loaded
// first. A stub reached although the group cannot be loaded ends the
// process with a log line: its caller skipped BrnLazyLoad.
extern "C" void* BrnLazyResolve(TLazyGroup* group, unsigned index);
