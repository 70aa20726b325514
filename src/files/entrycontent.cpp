#include "files/entrycontent.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/wxlog.h"
#include "base/zinflate.h"
#include "files/tfile.h"

namespace {

constexpr uint32_t kChunkEndMarker = 0xFFEEFFEEu;

uint32_t readEntryU32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

bool failDecode(TMemoryFile& out, const wxString& what, const wchar_t* why) {
    out.ReleaseMemory();
    BRN_LOG(0, L"Could not read the entry '%s': %s", what, wxString(why));
    return false;
}

// Inflates one zlib stream into out, never beyond cap bytes. The stream is
// inflated in one call (much faster than zlib's streaming) into a block of
// the recorded size (`expected`, 0 when unknown) or of a guess from the
// stored size; a block found too small is made four times larger and the
// stream inflated again, so the work thrown away stays below a third of the
// last round. A stream the one-call inflater refuses is given to zlib's
// streaming inflate, whose block grows to what the stream's expansion so far
// promises. Blocks are never zero-filled, and the result is handed to out
// without a copy, so that the peak stays near the output's size.
bool inflateInto(const unsigned char* src, size_t n, uint64_t cap, uint64_t expected, TMemoryFile& out) {
    // No stream yields more than the ceiling; a recorded size beyond it is a wrong claim.
    const uint64_t ceiling = std::min<uint64_t>(cap, static_cast<uint64_t>(n) * 1040 + 1024);
    const uint64_t guess = std::min<uint64_t>(static_cast<uint64_t>(n) * 4 + 64, ceiling);
    for (uint64_t room = expected > 0 ? std::min(expected, ceiling) : guess;;) {
        std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[static_cast<size_t>(room ? room : 1)]);
        if (!block)
            return false;
        unsigned long produced = static_cast<unsigned long>(room);
        const int rc = brnUncompress(block.get(), &produced, src, static_cast<unsigned long>(n));
        if (rc == Z_OK) {
            if (produced > 0)
                out.Adopt(block.release(), static_cast<long>(produced));
            return true;
        }
        if (rc != Z_BUF_ERROR)
            break;
        if (room >= ceiling)
            return false;  // more than the limit allows
        room = std::min(std::max(room * 4, guess), ceiling);
    }
    uint64_t room = expected > 0 ? std::min(expected, ceiling) : guess;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[static_cast<size_t>(room ? room : 1)]);
    size_t consumed = 0;
    size_t produced = 0;
    int rc = block ? Z_OK : Z_MEM_ERROR;
    while (rc == Z_OK) {
        if (produced == room) {
            if (room >= ceiling)
                break;
            // The rest of the stream likely expands as its start did: grow to
            // that estimate at once, with room to spare (a block's untouched
            // end costs no memory, a further growth copies all of it), and
            // double at least.
            uint64_t grown = room * 2 + 64;
            if (consumed > 0) {
                const double ratio = static_cast<double>(produced) / static_cast<double>(consumed);
                const double estimate = ratio * static_cast<double>(n) * 1.5 + 64;
                if (estimate > static_cast<double>(grown))
                    grown = estimate >= static_cast<double>(ceiling) ? ceiling : static_cast<uint64_t>(estimate);
            }
            grown = std::min(grown, ceiling);
            std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[static_cast<size_t>(grown)]);
            if (!bigger) {
                rc = Z_MEM_ERROR;
                break;
            }
            std::memcpy(bigger.get(), block.get(), produced);
            block = std::move(bigger);
            room = grown;
        }
        size_t inChunk = n - consumed > 0x40000000u ? 0x40000000u : n - consumed;
        size_t outChunk = room - produced > 0x40000000u ? 0x40000000u : static_cast<size_t>(room - produced);
        zs.next_in = const_cast<unsigned char*>(src + consumed);
        zs.avail_in = static_cast<uInt>(inChunk);
        zs.next_out = block.get() + produced;
        zs.avail_out = static_cast<uInt>(outChunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        consumed += inChunk - zs.avail_in;
        produced += outChunk - zs.avail_out;
        if (rc == Z_BUF_ERROR && zs.avail_out != 0)
            break;  // input ended early
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return false;
    if (produced > 0)
        out.Adopt(block.release(), static_cast<long>(produced));
    return true;
}

}  // namespace

wxString StripEntrySuffix(const wxString& gamePath) {
    wxString name = gamePath;
    size_t len = name.size();
    if (len >= 13 && name[len - 1] == L'#') {
        if (name[len - 13] == L'#')
            name.resize(len - 13);
        len = name.size();
        if (len >= 12 && name[len - 12] == L'#')
            name.resize(len - 12);
    }
    return name;
}

wxString PictureHeaderKey(const wxString& gamePath) {
    // The writer keys with the source path, which carries no entry suffix.
    wxString name = StripEntrySuffix(gamePath);
    size_t sep = name.rfind(L'\\');
    if (sep == wxString::npos)
        sep = name.rfind(L'/');
    if (sep != wxString::npos)
        name.erase(0, sep + 1);
    size_t dot = name.rfind(L'.');
    if (dot != wxString::npos)
        name.resize(dot);
    return name;
}

bool DecodeEntryContent(const unsigned char* stored, size_t size, uint32_t flags, const wxString& password,
                        const wxString& gamePath, TMemoryFile& out, const wxString& what, uint64_t maxOutput,
                        uint64_t recordedSize, const wchar_t* chunkFailure) {
    out.ReleaseMemory();
    if (size > 0 && !stored)
        return failDecode(out, what, L"no data");

    if (flags & kContentCompressedChunks) {
        // First walk: every header must fit the entry before anything is allocated.
        uint64_t total = 0;
        size_t pos = 0;
        while (pos < size) {
            if (size - pos < 8)
                return failDecode(out, what, L"truncated chunk header");
            uint32_t pieceLen = readEntryU32(stored + pos);
            uint32_t bodyLen = readEntryU32(stored + pos + 4);
            if (pieceLen == kChunkEndMarker && bodyLen == 0)
                break;
            if (pieceLen > static_cast<uint32_t>(kTransferPiece))
                return failDecode(out, what, L"chunk larger than 8 MiB");
            if (bodyLen > size - pos - 8)
                return failDecode(out, what, L"chunk runs past the end of the entry");
            // zlib cannot expand more than about 1032 times: a larger claim is
            // corrupt and must not decide how much we allocate.
            if (pieceLen > static_cast<uint64_t>(bodyLen) * 1040 + 1024)
                return failDecode(out, what, L"chunk sizes do not match");
            total += pieceLen;
            if (total > maxOutput)
                return failDecode(out, what, L"content too large");
            pos += 8 + static_cast<size_t>(bodyLen);
        }
        if (total == 0)
            return true;
        if (!out.Reserve(static_cast<long>(total)))
            return failDecode(out, what, L"out of memory");
        unsigned char* dest = out.GetBuffer();
        uint64_t written = 0;
        TMemoryBuffer body;
        for (pos = 0; pos + 8 <= size;) {
            uint32_t pieceLen = readEntryU32(stored + pos);
            uint32_t bodyLen = readEntryU32(stored + pos + 4);
            if (pieceLen == kChunkEndMarker && bodyLen == 0)
                break;
            const unsigned char* src = stored + pos + 8;
            if (flags & kContentEncrypted) {
                body.Init(bodyLen + 16);
                body.AppendData(src, bodyLen);
                body.Decrypt(password, nullptr, 0);
                src = body.GetData();
            }
            uLongf destLen = pieceLen;
            if (pieceLen > 0) {
                if (brnUncompress(dest + written, &destLen, src, bodyLen) != Z_OK || destLen != pieceLen) {
                    if (!chunkFailure)
                        return failDecode(out, what, L"corrupt compressed chunk");
                    out.ReleaseMemory();
                    BRN_LOG(0, L"%s", wxString(chunkFailure));
                    return false;
                }
            }
            written += pieceLen;
            pos += 8 + static_cast<size_t>(bodyLen);
        }
        return true;
    }

    if (flags & kContentCompressed) {
        const unsigned char* src = stored;
        TMemoryBuffer plain;
        if (flags & kContentEncrypted) {
            plain.Init(static_cast<unsigned long>(size) + 16);
            plain.AppendData(stored, size);
            plain.Decrypt(password, nullptr, 0);
            src = plain.GetData();
        }
        if (!inflateInto(src, size, maxOutput, recordedSize, out))
            return failDecode(out, what, L"corrupt or oversized compressed data");
        return true;
    }

    if (size == 0)
        return true;
    if (size > maxOutput)
        return failDecode(out, what, L"content too large");
    if (!out.Reserve(static_cast<long>(size)))
        return failDecode(out, what, L"out of memory");
    unsigned char* dest = out.GetBuffer();
    std::memcpy(dest, stored, size);
    unsigned char pictureHeader[8];
    const bool picture = (flags & kContentPictureHeader) && size >= 24;
    if (picture) {
        TMemoryBuffer head;
        head.Init(16);
        head.AppendData(dest + 16, 8);
        head.Decrypt(PictureHeaderKey(gamePath), nullptr, 0);
        std::memcpy(pictureHeader, head.GetData(), 8);
    }
    size_t enciphered = 0;
    if (flags & kContentEncrypted)
        enciphered = size;
    else if (flags & kContentHeaderEncrypted)
        enciphered =
            size < static_cast<size_t>(kEncryptedHeaderBytes) ? size : static_cast<size_t>(kEncryptedHeaderBytes);
    if (enciphered > 0) {
        // Pieces of 8 MiB were enciphered afresh; the key repeats every 16
        // bytes, so one pass over the whole gives the same bytes.
        TMemoryBuffer plain;
        plain.Init(static_cast<unsigned long>(enciphered) + 16);
        plain.AppendData(dest, enciphered);
        plain.Decrypt(password, nullptr, 0);
        std::memcpy(dest, plain.GetData(), enciphered);
    }
    if (picture)
        std::memcpy(dest + 16, pictureHeader, 8);
    return true;
}
