// Rewriting files without ever losing the old one: the new content goes to a
// temporary file in the same directory, is flushed to disk, and only then is
// renamed over the target. Any failure leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TAtomicFileWriter {
public:
    TAtomicFileWriter() = default;
    ~TAtomicFileWriter();  // discards an uncommitted temporary file
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // Starts writing a replacement for `utf8Path` (which need not exist yet).
    bool Open(const std::string& utf8Path);
    bool Write(const void* data, size_t n);
    // Flushes, syncs and renames over the target. False (old file intact) on any failure.
    bool Commit();
    // Drops the temporary file; the target is untouched.
    void Abort();

    bool IsOpen() const { return m_fd >= 0; }
    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_failed = false;
    std::string m_target;
    std::string m_temp;
    std::string m_error;
};

// Creates the temporary file through which `target` is rewritten:
// "<target>.tmpXXXXXX" in the same directory, with the mode of the file it
// replaces (0644 for a new one). Temporaries of that naming that an earlier
// write left behind (killed between creating and renaming) are removed first,
// once they are older than a minute, so that a concurrent writer keeps its
// own. Returns the open descriptor and the path, or -1 with errno set.
int brnCreateReplacement(const std::string& target, std::string& tempPath);

// Renames the written and synced temporary `tempPath` over `target`, then
// syncs the folder so that the rename itself survives a power loss. On
// failure the temporary is removed and `error` (when given) says why.
bool brnRenameReplacement(const std::string& tempPath, const std::string& target, std::string* error = nullptr);

// One-shot form of the above.
bool brnWriteFileAtomic(const std::string& utf8Path, const void* data, size_t n, std::string* error = nullptr);
