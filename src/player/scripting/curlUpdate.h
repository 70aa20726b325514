// Script downloads of the typed-script runtime: the Network class's natives
// over one libcurl multi handle, driven once a frame.
#pragma once

#include <cstddef>
#include <cstdint>

// Polls the running script downloads once a frame and completes finished
// ones. No download runs before a script starts one.
void curl_update();

// Hands Network.DownloadMemory and Network.DownloadFile to the class
// registration (before or after LoadZorbel).
void InstallNetworkNatives();

// Drops the running downloads without completing them and releases their
// callbacks; the player calls it before the runtime is cleaned up.
void ReleaseDownloads();

// How many downloads are running (for the frame loop's tests).
size_t RunningDownloads();

// What one download may bring: a memory download's body and a file
// download's file stop at these sizes.
constexpr uint64_t kDownloadMemoryLimit = 64ull << 20;
constexpr uint64_t kDownloadFileLimit = 1ull << 30;
