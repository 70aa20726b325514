// What a frame runs of the scripts' own making, which game control calls at
// its places in the frame without knowing the script bindings: the draw
// hooks and the script downloads. The bindings fill it as the player
// installs them at start-up; a slot left empty runs nothing.
#pragma once

// The three places of a frame where scripts' draw hooks run.
enum TScriptDrawPlace : int {
    eDrawBeforeScene = 0,
    eDrawAfterScene = 1,
    eDrawAfterInterfaces = 2,
};

struct TScriptFrameHooks {
    // Runs the draw hooks of one place.
    void (*draw)(TScriptDrawPlace place) = nullptr;
    // Polls the running downloads, once at the start of every update.
    void (*pollDownloads)() = nullptr;
};

TScriptFrameHooks& ScriptFrameHooks();
