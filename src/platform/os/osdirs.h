// Where the engine keeps its files on Linux: the XDG base directories, the
// executable's directory, and a private directory for temporary files.
// Plain C++ over POSIX; paths are UTF-8 and never end with '/' unless stated.
#pragma once

#include <string>

namespace brnos {

// The user's home directory: $HOME when absolute, else the password database, else ".".
std::string HomeDir();

// The directory that holds the running executable (no trailing '/'); "" when unknown.
std::string ExecutableDir();

// ${XDG_DOCUMENTS_DIR:-$HOME/Documents}
std::string DocumentsDir();
// ${XDG_STATE_HOME:-$HOME/.local/state}: logs.
std::string StateDir();
// ${XDG_DATA_HOME:-$HOME/.local/share}: settings and savegames.
std::string DataDir();
// ${XDG_CACHE_HOME:-$HOME/.cache}: what can be made again, kept to save time.
std::string CacheDir();
// ${TMPDIR:-/tmp} followed by exactly one '/'. TMPDIR counts only when it is an
// absolute path naming an existing directory.
std::string TempDir();

// Makes `name` usable as one path component that cannot leave its parent:
// '/', '\\', NUL and control characters become '_', "." and ".." get a '_' in
// front, and the result is cut to at most 255 bytes (on a UTF-8 boundary).
// An empty name stays empty; callers decide whether to skip it.
std::string SafePathComponent(const std::string& name);

// True when `path` names an existing directory.
bool IsDirectory(const std::string& path);
// Creates `path` and every missing parent (mode 0755 before umask). True when
// the directory exists afterwards.
bool MakeDirs(const std::string& path);

// Creates a new, empty file with an unpredictable name
// "<prefix><6 random characters><suffix>" inside a directory that only this
// user can enter (made once per process with mkdtemp under TempDir()). The file
// is created exclusively (O_EXCL, mode 0600). Returns its full path, or "" on
// failure. Characters of prefix and suffix that cannot be in a file name are
// replaced by '_'.
std::string CreatePrivateTempFile(const std::string& prefix, const std::string& suffix);

// The private temporary directory made by CreatePrivateTempFile ("" when none yet).
std::string PrivateTempDir();

// Removes the private temporary directory when it is empty, so that the next
// temporary file gets a fresh one. Returns true when it was removed.
bool RemovePrivateTempDirIfEmpty();

}  // namespace brnos
