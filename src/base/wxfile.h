// The engine's file object: a disk file through C stdio, or a read-only file
// served by the debugger front end over the debugger connection.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/wxstring.h"

// Set by start-up when the "net" option is given: relative paths opened for
// reading then come from the debugger front end while it is connected.
extern bool loadFilesFromNet;

class wxFile {
public:
    wxFile();
    explicit wxFile(const wxString& path);  // opens with "rb"
    // Closes an open disk file (finishing a pending rewrite). A network file
    // is not closed here: its owner sends the close explicitly.
    ~wxFile();
    wxFile(const wxFile&) = delete;
    wxFile& operator=(const wxFile&) = delete;

    // A path opened for writing whose file already exists is written to a
    // temporary file beside it; Close renames that over the old file, so a
    // failed write never loses the old content.
    bool Open(const wxString& path, const wxString& mode);
    bool Open(const wxString& path, const char* mode) { return Open(path, wxString(mode)); }
    bool Open(const wxString& path, const wchar_t* mode) { return Open(path, wxString(mode)); }
    // 1 "rb", 2 "wb", anything else "r+b".
    bool Open(const wxString& path, int mode);

    bool IsOpened() const { return m_network || m_stream != nullptr; }
    bool Exists() const { return IsOpened(); }

    size_t Read(void* buffer, size_t count);
    size_t Read(char* buffer, size_t count) { return Read(static_cast<void*>(buffer), count); }
    size_t Write(const void* data, size_t count);
    // UTF-8 bytes of text followed by "\r\n"; returns the bytes written.
    size_t Write(const wxString& text);
    // UTF-8 bytes of text, no line end.
    size_t WriteStr(const wxString& text);

    // whence 0 from the start, 1 from the current position, 2 from the end.
    bool Seek(unsigned long long offset, int whence = 0);
    long Tell();
    long Length();
    bool Eof() const;
    void Flush();
    FILE* fp() const { return m_stream; }
    // False when a pending rewrite could not be completed (the old file is kept).
    bool Close();

    // Regular file test; relative paths are asked of the front end while the
    // debugger is connected, and its answers are remembered.
    static bool Exists(const wxString& path);
    // Whether something other than a regular file stands at the path on
    // disk (a FIFO, a device, a socket or a directory; a symbolic link
    // counts as what it names). No reading open of such a path waits.
    static bool IsNoRegularFile(const wxString& path);

    // Longest wait for one answer of the front end, in milliseconds.
    static void SetNetworkTimeout(int ms);
    static int GetNetworkTimeout();

private:
    bool openNetwork(const wxString& path);
    bool openDisk(const std::string& path, const std::string& mode);
    size_t readNetwork(void* buffer, size_t count);
    bool closeDisk();

    FILE* m_stream = nullptr;
    int64_t m_length = -1;
    int32_t m_start = 0;  // disk: offset of the first byte; network: read position
    int32_t m_handle = 0;
    std::unique_ptr<char[]> m_content;
    bool m_network = false;
    // Pending rewrite of an existing file: where the temporary goes when done.
    std::string m_target;
    std::string m_temp;
};

// Whole file as bytes; empty for a missing, unreadable or empty file.
std::string file_get_contents(const char* path);

// Replaces out with at most n bytes read from the file's position on. The
// length of a network file is the peer's claim, so out grows with the bytes
// that actually arrive instead of being sized by n up front. False (out
// empty) when memory runs out.
bool readUpTo(wxFile& file, size_t n, std::string& out);

// Reads the decimal number that ends at the next ';' at or after pos and moves
// pos past that ';'. False (nothing changed) when there is no further ';'.
bool nextInt(int& value, const std::string& text, int& pos);
