// FFmpeg's own messages (from its decoders and demuxers, on any thread) go
// to the player's log instead of standard error.
#pragma once

// Installs the bridge; the player calls it once at start-up.
void InstallFFmpegLog();
// The player's log level for an FFmpeg level; -1 for messages the log does not take.
int FFmpegLogLevel(int avLevel);
