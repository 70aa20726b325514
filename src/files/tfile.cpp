/*
 * Reads and writes byte streams on disk, keeping a logical position of its own beside that of the
 * underlying wxFile. A successful open sets the mode, the window start and the length; reads then
 * pass through readStep, which stays inside that window. Writes record a shortfall in a flag that
 * Close reports. On top of this, PasteFile and PasteData append content in its stored form,
 * compressed or enciphered as the flags ask, and TPkfFile adds the binary mark and version checks.
 */
#include "files/tfile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

// The result of Close is dropped here, so a writer that must know whether its data arrived calls
// Close itself first.
TFile::~TFile() { Close(); }

void TFile::SetOriginalPath(const wxFileName& path) {
    wxString text = path.GetFullPath();
    // Backslashes are replaced before the name is parsed, so the same path written in either style
    // gives one form.
    std::replace(text.begin(), text.end(), L'\\', L'/');
    m_originalPath = wxFileName(text);
}

bool TFile::OpenRead(const wxFileName& path) {
    Close();
    m_path = path;
    if (!m_file.Open(path.GetFullPath(), "rb"))
        return false;
    long len = m_file.Length();
    if (len < 0) {
        m_file.Close();
        return false;
    }
    m_mode = 1;
    m_windowStart = 0;
    m_position = 0;
    // The length is taken once at opening and bounds later reads, so bytes appended to the file
    // afterwards are not seen.
    m_length = len;
    return true;
}

bool TFile::OpenReadFromComposedFile(const wxFileName& container, const wxString& password, long offset, long length) {
    Close();
    m_path = container;
    m_password = password;
    if (offset < 0 || length < 0)
        return false;
    if (!m_file.Open(container.GetFullPath(), "rb"))
        return false;
    // The window comes from a container table: it must lie inside the file.
    long fileLength = m_file.Length();
    // The subtraction keeps the test from overflowing, and the offset is checked first so that it
    // cannot go negative. In a file of 1000 bytes, offset 900 with length 200 is refused because
    // 200 exceeds the 100 bytes left.
    if (fileLength < 0 || offset > fileLength || length > fileLength - offset ||
        !m_file.Seek(static_cast<unsigned long long>(offset), 0)) {
        m_file.Close();
        return false;
    }
    m_mode = 1;
    m_windowStart = offset;
    m_position = 0;
    m_length = length;
    return true;
}

bool TFile::OpenWrite(const wxFileName& path, bool inPlace) {
    Close();
    m_path = path;
    m_writeError = false;
    if (inPlace) {
        if (!m_file.Open(path.GetFullPath(), "r+b"))
            return false;
        // Opening with "r+b" keeps the old content, so it is cut to nothing here; otherwise a
        // shorter new text would leave the old tail behind.
        if (ftruncate(fileno(m_file.fp()), 0) != 0) {
            m_file.Close();
            return false;
        }
    } else if (!m_file.Open(path.GetFullPath(), "wb")) {
        return false;
    }
    m_mode = 2;
    m_windowStart = 0;
    m_position = 0;
    // -1 marks an unknown length: seeking from the end is refused and reads are not clamped.
    m_length = -1;
    return true;
}

bool TFile::Close() {
    bool ok = true;
    if (m_mode != 0) {
        m_file.Flush();
        ok = m_file.Close();
    } else if (m_file.IsOpened()) {
        // Covers a stream that is open although no mode was set for it.
        ok = m_file.Close();
    }
    m_mode = 0;
    // A write that fell short earlier makes the result false even if the closing itself succeeds.
    return ok && !m_writeError;
}

// Works out the new position relative to the window and changes nothing until it is known to be
// valid. With length 100, mode 2 and offset 10 lead to position 90. A position past the end is
// accepted, and reads from there return nothing.
bool TFile::Seek(unsigned long long offset, int mode) {
    if (m_mode == 0)
        return false;
    long pos = m_position;
    // A negative step passed as unsigned becomes negative again here, which lets mode 1 move
    // backwards.
    const long off = static_cast<long>(offset);
    // Offsets come from files: a position that cannot be represented is refused.
    if (mode == 0) {
        pos = off;
    } else if (mode == 1) {
        if (__builtin_add_overflow(m_position, off, &pos))
            return false;
    } else if (mode == 2) {
        if (m_length < 0 || __builtin_sub_overflow(m_length, off, &pos))
            return false;
    }
    long absolute = 0;
    if (pos < 0 || __builtin_add_overflow(m_windowStart, pos, &absolute))
        return false;
    m_position = pos;
    return m_file.Seek(static_cast<unsigned long long>(absolute), 0);
}

bool TFile::Eof() {
    if (!m_file.IsOpened())
        return true;
    // The end of the window counts as the end of the file even if the container goes on behind it.
    if (m_length >= 0 && m_position >= m_length)
        return true;
    return m_file.Eof();
}

size_t TFile::clampToWindow(size_t want) const {
    if (m_length < 0)
        return want;
    // With length 100 and position 90, a request for 30 bytes is cut to 10.
    long left = m_length - m_position;
    if (left <= 0)
        return 0;
    return std::min(want, static_cast<size_t>(left));
}

// The common path of the read methods: it clamps the request, reads, and advances the position by
// what really arrived, so a short read still consumes its bytes.
size_t TFile::readStep(void* dest, size_t count) {
    if (m_length >= 0 && m_position >= m_length)
        return 0;
    if (!m_file.IsOpened() || m_file.Eof())
        return 0;
    size_t want = clampToWindow(count);
    if (want == 0)
        return 0;
    size_t got = m_file.Read(dest, want);
    m_position += static_cast<long>(got);
    // A short read may leave the stream elsewhere; keep offset = start + position.
    if (got != want)
        m_file.Seek(static_cast<unsigned long long>(m_windowStart + m_position), 0);
    return got;
}

size_t TFile::ReadMem(void* dest, size_t count) {
    if (!dest)
        return 0;
    return readStep(dest, count);
}

bool TFile::ReadByte(char& out) { return readStep(&out, 1) == 1; }
bool TFile::ReadByte(unsigned char& out) { return readStep(&out, 1) == 1; }

bool TFile::ReadShort(short& out) {
    unsigned short v = 0;
    if (!ReadShort(v))
        return false;
    out = static_cast<short>(v);
    return true;
}

bool TFile::ReadShort(unsigned short& out) {
    unsigned char b[2];
    // On failure the output stays untouched, but a single byte that was read has already moved the
    // position on.
    if (readStep(b, 2) != 2)
        return false;
    // The first byte is the high one: 0x01 0x02 gives 258.
    out = static_cast<unsigned short>((b[0] << 8) | b[1]);
    return true;
}

bool TFile::ReadLong(long& out) {
    unsigned long v = 0;
    if (!ReadLong(v))
        return false;
    // Narrowing to 32 bits first restores the sign: 0xFFFFFFFF becomes -1, where a 64-bit long
    // would otherwise hold 4294967295.
    out = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    return true;
}

bool TFile::ReadLong(unsigned long& out) {
    unsigned char b[4];
    if (readStep(b, 4) != 4)
        return false;
    out = (static_cast<unsigned long>(b[0]) << 24) | (static_cast<unsigned long>(b[1]) << 16) |
          (static_cast<unsigned long>(b[2]) << 8) | b[3];
    return true;
}

// Here limit is -1 when neither the window nor the caller sets a bound, 0 when nothing is left,
// and otherwise the most bytes to fetch. Data passes through a scratch block of at most
// kTransferPiece bytes. A failed allocation also returns 0, so 0 alone does not prove the end was
// reached.
unsigned long TFile::ReadToBuf(TMemoryBuffer& buffer, unsigned long maximum) {
    long limit = -1;
    if (m_length >= 0)
        limit = std::max(0L, m_length - m_position);
    if (maximum != 0 && (limit < 0 || static_cast<long>(maximum) < limit))
        limit = static_cast<long>(maximum);
    buffer.Init(limit > 0 ? static_cast<unsigned long>(limit) : 0);
    if (limit == 0)
        return 0;
    const size_t scratchSize = limit > 0 ? std::min<long>(limit, kTransferPiece) : kTransferPiece;
    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[scratchSize]);
    if (!scratch)
        return 0;
    unsigned long total = 0;
    size_t lastRequest = kTransferPiece;
    // Only a request of a full piece can be followed by another. A window of 20 MiB is fetched as
    // 8, 8 and 4 MiB, and the smaller last request ends the loop.
    while (lastRequest == static_cast<size_t>(kTransferPiece) && m_file.IsOpened() && !m_file.Eof() &&
           (m_length < 0 || m_position < m_length)) {
        size_t request = scratchSize;
        if (limit > 0)
            request = std::min<size_t>(request, static_cast<size_t>(limit) - total);
        // Reached when the maximum is an exact multiple of the piece size and has been used up
        // while the window still has data.
        if (request == 0)
            break;
        lastRequest = request;
        size_t got = readStep(scratch.get(), request);
        if (got == 0)
            break;
        buffer.AppendData(scratch.get(), got);
        total += got;
        if (got < request)
            break;
    }
    return total;
}

bool TFile::WriteBytes(const void* data, size_t n, bool keepPosition) {
    if (m_mode == 0)
        return false;
    if (n == 0)
        return true;
    size_t written = m_file.Write(data, n);
    if (written != n)
        m_writeError = true;
    // With keepPosition only the logical position stays; the stream itself has moved past the
    // written bytes.
    if (!keepPosition)
        m_position += static_cast<long>(written);
    return written == n;
}

unsigned long TFile::WriteFromBuf(const TMemoryBuffer& buffer, bool keepPosition) {
    // An empty buffer also returns 0, so callers that compare the result with the buffer's length
    // take it as a success.
    if (m_mode == 0 || buffer.GetLen() == 0)
        return 0;
    size_t written = m_file.Write(buffer.GetData(), buffer.GetLen());
    if (written != buffer.GetLen())
        m_writeError = true;
    if (!keepPosition)
        m_position += static_cast<long>(written);
    return static_cast<unsigned long>(written);
}

bool TFile::WriteToFile(const wxFileName& target) {
    if (m_mode != 0) {
        // The copy starts at the window's beginning wherever the reader stood, and the old
        // position is not restored.
        m_position = 0;
        m_file.Seek(static_cast<unsigned long long>(m_windowStart), 0);
    }
    wxFile out;
    if (!out.Open(target.GetFullPath(), "wb"))
        return false;
    TMemoryBuffer piece;
    bool ok = true;
    while (m_file.IsOpened() && !Eof()) {
        if (ReadToBuf(piece, kTransferPiece) == 0)
            break;
        if (out.Write(piece.GetData(), piece.GetLen()) != piece.GetLen()) {
            ok = false;
            break;
        }
    }
    // Close stands on the left so that it runs even after a failed write.
    ok = out.Close() && ok;
    return ok;
}

namespace {

void appendFileU32(TMemoryBuffer& b, uint32_t v) { b << static_cast<unsigned long>(v); }

}  // namespace

// Appends a source file in one of three forms, chosen in this order: compressed chunks, one
// compressed block, or raw pieces. When both compression flags are set, the chunked form wins.
bool TFile::PasteFile(const wxFileName& source, const wxString& password, uint32_t flags, uint64_t& stored) {
    TFile in;
    TMemoryBuffer piece;
    if (flags & kContentCompressedChunks) {
        stored = 0;
        if (!in.OpenRead(source))
            return false;
        bool ok = true;
        while (!in.Eof()) {
            unsigned long len = in.ReadToBuf(piece, kTransferPiece);
            if (len == 0)
                break;
            // Compression comes before the cipher, since enciphered bytes hardly compress.
            if (!piece.Compress() || ((flags & kContentEncrypted) && !piece.Encrypt(password, nullptr, 0))) {
                ok = false;
                break;
            }
            TMemoryBuffer header;
            header.Init(16);
            // Each chunk is preceded by its plain length and then its stored length, the latter
            // taken after compressing and enciphering. A source of 20 MiB gives three chunks and
            // then the end marker.
            appendFileU32(header, static_cast<uint32_t>(len));
            appendFileU32(header, static_cast<uint32_t>(piece.GetLen()));
            if (WriteFromBuf(header) != 8 || WriteFromBuf(piece) != piece.GetLen())
                ok = false;
            stored += 8 + piece.GetLen();
            if (!ok)
                break;
        }
        TMemoryBuffer marker;
        marker.Init(16);
        // The end marker has the shape of a chunk header; an empty source consists of it alone,
        // with stored at 8.
        appendFileU32(marker, 0xFFEEFFEEu);
        appendFileU32(marker, 0);
        if (WriteFromBuf(marker) != 8)
            ok = false;
        stored += 8;
        return ok;
    }
    if (flags & kContentCompressed) {
        if (!in.OpenRead(source))
            return false;
        in.ReadToBuf(piece, 0);
        // Must be compared before closing, because GetCurrentPos returns 0 for a closed file.
        bool complete = in.GetCurrentPos() == in.GetFileLength();
        in.Close();
        if (!complete || !piece.Compress())
            return false;
        if ((flags & kContentEncrypted) && !piece.Encrypt(password, nullptr, 0))
            return false;
        stored = piece.GetLen();
        return WriteFromBuf(piece) == piece.GetLen();
    }
    // Raw: copied in pieces, each enciphered afresh when asked for.
    if (!in.OpenRead(source))
        return false;
    bool ok = true;
    long sourcePos = 0;
    if (!(flags & (kContentEncrypted | kContentHeaderEncrypted))) {
        // As it is: through one buffer of a fixed size, kept for the next
        // file, so that a large game is packed in little memory and without
        // fresh pages for every file.
        constexpr size_t kPlainPiece = 1 << 20;
        thread_local std::unique_ptr<unsigned char[]> plain(new unsigned char[kPlainPiece]);
        for (;;) {
            const size_t got = in.ReadMem(plain.get(), kPlainPiece);
            if (got == 0)
                break;
            if (!WriteBytes(plain.get(), got)) {
                ok = false;
                break;
            }
        }
    }
    // Skipped for plain copies, which the block above has already finished.
    while (ok && (flags & (kContentEncrypted | kContentHeaderEncrypted)) && !in.Eof()) {
        unsigned long len = in.ReadToBuf(piece, kTransferPiece);
        if (len == 0)
            break;
        if (flags & kContentEncrypted) {
            // Each piece is enciphered on its own, so the piece size is part of the stored format.
            if (!piece.Encrypt(password, nullptr, 0)) {
                ok = false;
                break;
            }
        } else if ((flags & kContentHeaderEncrypted) && sourcePos < kEncryptedHeaderBytes) {
            // A source of 120 bytes has all 120 enciphered; in a longer one only the first 300 of
            // the first piece are.
            long head = std::min<long>(kEncryptedHeaderBytes - sourcePos, static_cast<long>(len));
            // The cipher works on a whole buffer, so it runs on a copy and only the head is taken
            // back, leaving the rest of the piece plain.
            TMemoryBuffer copy;
            copy.Init(piece.GetLen() + 16);
            copy.AppendData(piece.GetData(), piece.GetLen());
            if (!copy.Encrypt(password, nullptr, 0)) {
                ok = false;
                break;
            }
            std::memcpy(piece.GetData(), copy.GetData(), static_cast<size_t>(head));
        }
        sourcePos += static_cast<long>(len);
        if (WriteFromBuf(piece) != piece.GetLen()) {
            ok = false;
            break;
        }
    }
    // A failed read of the source must not pass for a complete copy.
    if (in.GetCurrentPos() != in.GetFileLength())
        ok = false;
    in.Close();
    // The zero byte is written even when no companion can be opened, and its absence is not an
    // error.
    if (flags & kContentCompanion) {
        const unsigned char zero = 0;
        if (!WriteBytes(&zero, 1))
            ok = false;
        TFile companion;
        if (companion.OpenRead(wxFileName(source.GetFullPath() + L".tsv"))) {
            while (!companion.Eof()) {
                if (companion.ReadToBuf(piece, kTransferPiece) == 0)
                    break;
                if (WriteFromBuf(piece) != piece.GetLen())
                    ok = false;
            }
        }
    }
    return ok;
}

// Compresses and enciphers the caller's buffer in place, so afterwards it holds the stored form
// and not the original data.
bool TFile::PasteData(TMemoryBuffer& buffer, const wxString& password, uint32_t flags, uint64_t& stored) {
    bool ok = true;
    if (flags & kContentCompressed) {
        ok = buffer.Compress();
        stored = buffer.GetLen();
    }
    if (ok && (flags & kContentEncrypted))
        ok = buffer.Encrypt(password, nullptr, 0);
    if (!ok)
        return false;
    return WriteFromBuf(buffer) == buffer.GetLen();
}

// EncryptHeader calls this too, which works only because applying the cipher twice gives the
// original bytes back.
bool TFile::DecryptHeader(const wxFileName& path, const wxString& password) {
    wxFile f;
    if (!f.Open(path.GetFullPath(), "r+b"))
        return false;
    unsigned char head[kEncryptedHeaderBytes];
    size_t got = f.Read(head, sizeof head);
    if (got == 0) {
        f.Close();
        return false;
    }
    TMemoryBuffer buf;
    buf.Init(static_cast<unsigned long>(got) + 16);
    buf.AppendData(head, got);
    buf.Decrypt(password, nullptr, 0);
    // Exactly as many bytes go back as were read, so a file shorter than 300 bytes keeps its size
    // and the rest of a longer one is untouched.
    bool ok = f.Seek(0, 0) && f.Write(buf.GetData(), got) == got;
    f.Flush();
    ok = f.Close() && ok;
    return ok;
}

int64_t TFile::GetFileTime(const wxFileName& path) {
    wxStructStat st;
    wxStat(path, &st);
    return st.st_mtime_;
}

// Once the mark has been found, further calls do nothing and do not rewind either.
void TPkfFile::CheckBinary() {
    if (!m_binary) {
        char magic[4] = {0, 0, 0, 0};
        int got = 0;
        for (int i = 0; i < 4; ++i)
            if (ReadByte(magic[i]))
                ++got;
        if (got == 4 && std::memcmp(magic, "BBIN", 4) == 0)
            m_binary = true;
        if (IsOpened()) {
            // Position and stream are reset together, because readStep relies on the stream
            // standing at window start plus position.
            m_position = 0;
            m_file.Seek(static_cast<unsigned long long>(m_windowStart), 0);
        }
    }
}

// A file being written is judged by its write version, a closed or reading one by its read
// version. The upper end is exclusive: from 3 to 5 accepts 3 and 4.
bool TPkfFile::GetVersionOk(int from, int to) const {
    int version;
    if (m_mode == 2)
        version = m_writeVersion;
    else if (m_mode == 0 || m_mode == 1)
        version = m_readVersion;
    else
        return false;
    return from <= version && (to == -1 || version < to);
}
