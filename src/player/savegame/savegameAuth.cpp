/*
 * Computes an HMAC-SHA-1 code over a savegame's state and compares it with the codes recorded for
 * that file name. The folder set by SetFolder decides where the key and the code files live, and
 * both it and the cached key are shared by all calls. A save calls Prepare, renames the savegame
 * into place, then calls Sign; a load asks IsAuthentic. Prepare, Sign and IsAuthentic get the key
 * through key(), which creates it when missing, and code files are replaced as a whole through
 * writeCodes.
 */
#include "player/savegame/savegameAuth.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomicfile.h"
#include "base/hmac.h"
#include "base/wxlog.h"

namespace {

constexpr size_t kKeySize = 32;

wxString s_folder;
// The key of the folder it was read from, read once per folder.
std::string s_keyFolder, s_key;

// An empty folder stays empty instead of becoming "/", so key() can still recognise that no folder
// is set.
std::string folderPath() {
    std::string folder = std::string(s_folder.mb_str());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string keyPath() { return folderPath() + "savegame.key"; }

// Only the file name enters the path, not its directory: a savegame renamed outside the game no
// longer finds its codes.
std::string codePath(const wxFileName& savegame) {
    return folderPath() + "SavegameCodes/" + std::string(savegame.GetFullName().mb_str()) + ".code";
}

// Returns false on a read error and on content longer than limit, so callers never work with a
// truncated file.
bool readAll(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    // Never waits on a FIFO; only a regular file holds a key or codes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buf[256];
    ssize_t n;
    // The size is tested after each read, so out exceeds limit by at most one buffer. Success
    // needs a final read of 0 bytes: a 32-byte key takes one read of 32 and one of 0.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && out.size() <= limit)
        out.append(buf, size_t(n));
    ::close(fd);
    return n == 0 && out.size() <= limit;
}

bool randomBytes(unsigned char* out, size_t n) {
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until the buffer is full.
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += size_t(r);
    }
    return true;
}

// A new key, written with the user's rights alone. A key another player
// process made at the same moment wins: it is linked in only when none is
// there, and the one there is read back.
bool makeKey(const std::string& path, bool replace) {
    unsigned char key[kKeySize];
    if (!randomBytes(key, sizeof key))
        return false;
    std::string temp;
    const int fd = brnCreateReplacement(path, temp);
    if (fd < 0)
        return false;
    // The rights are narrowed before the key bytes go in, and fsync comes before the file gets its
    // final name, so that name does not appear ahead of the data.
    bool ok = fchmod(fd, 0600) == 0 && ::write(fd, key, sizeof key) == ssize_t(sizeof key) && fsync(fd) == 0;
    ::close(fd);
    std::memset(key, 0, sizeof key);
    // Replacing a damaged key needs a rename, because link refuses a name that exists.
    if (ok && replace)
        return brnRenameReplacement(temp, path);
    // EEXIST counts as success: key() reads the file again afterwards and so takes up the other
    // process's key.
    if (ok)
        ok = ::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST;
    ::unlink(temp.c_str());
    return ok;
}

// The key of the settings folder, made on first use; empty without one.
const std::string& key() {
    const std::string folder = folderPath();
    // Only a usable key is cached. After a failure s_key is empty, so the next call tries again.
    if (folder == s_keyFolder && !s_key.empty())
        return s_key;
    s_keyFolder = folder;
    s_key.clear();
    if (folder.empty())
        return s_key;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = keyPath();
    std::string bytes;
    bool present = readAll(path, bytes, kKeySize);
    // The file was readable but too short, for example empty after an interrupted copy. Codes made
    // under the lost key can no longer match.
    if (present && bytes.size() != kKeySize) {
        BRN_LOG(wxLOG_Warning,
                L"The savegame key %s is damaged and is made again: the script functions of earlier "
                L"savegames will not be restored.",
                wxString(path));
        present = false;
        if (makeKey(path, true))
            present = readAll(path, bytes, kKeySize);
    } else if (!present && makeKey(path, false)) {
        present = readAll(path, bytes, kKeySize);
    }
    if (present && bytes.size() == kKeySize)
        s_key = bytes;
    else
        BRN_LOG(wxLOG_Warning, L"No savegame key could be kept in %s: savegames keep no script functions.",
                wxString(folder));
    return s_key;
}

std::string codeOf(const std::string& k, const void* state, size_t size) {
    unsigned char mac[kHmacSha1Size];
    HmacSha1(k.data(), k.size(), state, size, mac);
    return std::string(reinterpret_cast<const char*>(mac), sizeof mac);
}

}  // namespace

void TSavegameAuth::SetFolder(const wxString& folder) { s_folder = folder; }

const wxString& TSavegameAuth::GetFolder() { return s_folder; }

namespace {

// A code file holds at most the codes of two states (a save in progress).
constexpr size_t kMaxCodes = 2;

// The codes recorded for the savegame file, as bytes; none when there is no
// readable code file.
std::vector<std::string> recordedCodes(const wxFileName& savegame) {
    std::vector<std::string> codes;
    std::string text;
    // Room for two lines of 40 hex digits, each with up to two line-end characters: 2 * (2 * 20 +
    // 2) = 84 bytes. A longer file yields no codes.
    if (!readAll(codePath(savegame), text, kMaxCodes * (2 * kHmacSha1Size + 2)))
        return codes;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string code = HexBytes(line);
        // Lines that do not decode to a full code are skipped; the others still count.
        if (code.size() == kHmacSha1Size)
            codes.push_back(code);
        from = end + 1;
    }
    return codes;
}

bool writeCodes(const wxFileName& savegame, const std::vector<std::string>& codes) {
    const std::string path = codePath(savegame);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string text;
    for (const std::string& code : codes)
        text += HexText(reinterpret_cast<const unsigned char*>(code.data()), code.size()) + "\n";
    std::string error;
    if (brnWriteFileAtomic(path, text.data(), text.size(), &error))
        return true;
    BRN_LOG(wxLOG_Warning,
            L"The code of savegame %s could not be kept (%s): its script functions will not be "
            L"restored.",
            savegame.GetFullPath(), wxString(error));
    return false;
}

// The sizes are checked first because the comparison reads kHmacSha1Size bytes from both. An empty
// code therefore matches nothing, which Prepare relies on.
bool sameCode(const std::string& a, const std::string& b) {
    return a.size() == kHmacSha1Size && b.size() == kHmacSha1Size &&
           SameCode(reinterpret_cast<const unsigned char*>(a.data()), reinterpret_cast<const unsigned char*>(b.data()),
                    kHmacSha1Size);
}

}  // namespace

bool TSavegameAuth::Prepare(const wxFileName& savegame, const void* state, size_t size,
                            const std::function<bool(std::string& state)>& readCurrent) {
    const std::string& k = key();
    if (k.empty())
        return false;
    // Example: the file holds A and B is being saved, so B and A are recorded. Killed before the
    // rename, A still matches; after it, B does. If the next save C finds both and the file holds
    // A, B is dropped and C and A are written.
    std::vector<std::string> codes{codeOf(k, state, size)};
    std::vector<std::string> recorded = recordedCodes(savegame);
    if (recorded.size() > 1) {
        // A save was cut short: only the code of what the file holds stays.
        std::string current;
        // When the current state cannot be read, the code stays empty and both recorded codes are
        // dropped.
        const std::string currentCode =
            readCurrent && readCurrent(current) ? codeOf(k, current.data(), current.size()) : std::string();
        std::vector<std::string> matching;
        for (const std::string& code : recorded)
            if (sameCode(code, currentCode))
                matching.push_back(code);
        recorded.swap(matching);
    }
    // Saving an unchanged state gives the same code, which is recorded once.
    if (recorded.size() == 1 && !sameCode(recorded[0], codes[0]))
        codes.push_back(recorded[0]);
    return writeCodes(savegame, codes);
}

bool TSavegameAuth::Sign(const wxFileName& savegame, const void* state, size_t size) {
    const std::string& k = key();
    if (k.empty())
        return false;
    // Replaces the pair left by Prepare, so it must not run before the rename: until then the file
    // still needs its old code.
    return writeCodes(savegame, {codeOf(k, state, size)});
}

bool TSavegameAuth::IsAuthentic(const wxFileName& savegame, const void* state, size_t size) {
    if (s_folder.empty())
        return false;
    // Looked up before the key, so checking a savegame without codes does not create a key.
    const std::vector<std::string> recorded = recordedCodes(savegame);
    if (recorded.empty())
        return false;
    const std::string& k = key();
    if (k.empty())
        return false;
    const std::string code = codeOf(k, state, size);
    bool found = false;
    // sameCode stands first so that every recorded code is compared, even after a match.
    for (const std::string& r : recorded)
        found = sameCode(r, code) || found;
    return found;
}

void TSavegameAuth::Forget(const wxFileName& savegame) {
    // Without a folder the code path would be relative to the working directory.
    if (s_folder.empty())
        return;
    ::unlink(codePath(savegame).c_str());
}
