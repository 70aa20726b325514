// Child processes and the desktop's URL opener, done with fork/exec and never
// through a shell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brnos {

// Runs argv[0] (looked up in PATH when it holds no '/') with the arguments
// argv, and waits until it has ended. When `output` is not null, the child's
// standard output and standard error go into one pipe that is read while the
// child runs; the first `maxOutput` bytes are kept and the rest is drained.
// Returns false when the child could not be made or the program could not be
// started (exec failure is reported back through a close-on-exec pipe);
// `errorText` then says why. `exitStatus`, when not null, gets the child's
// exit code (128 + signal number when a signal ended it).
bool RunProcess(const std::vector<std::string>& argv, std::string* output, size_t maxOutput, int* exitStatus,
                std::string* errorText = nullptr);

// Starts argv without waiting for it; the child is detached (a new session,
// reaped at once through an intermediate process) so no zombie is left.
// True once the program has been started.
bool SpawnDetached(const std::vector<std::string>& argv, std::string* errorText = nullptr);

// True for an absolute http or https URL: the scheme (any case), "://", at
// least one more character, and no blanks or control characters.
bool IsWebUrl(const std::string& url);

// Opens a web page with the user's default browser: `opener` (normally
// "xdg-open") gets the URL as its one argument. Anything but http and https is
// refused. True when the opener was started.
bool OpenUrl(const std::string& url, const char* opener = "xdg-open");

}  // namespace brnos
