#include "files/projectload.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "files/entrycontent.h"
#include "files/tfile.h"

namespace {
// Forms a project file may be stored in.
constexpr uint64_t kDecodableFlags = kContentCompressed | kContentEncrypted | kContentHeaderEncrypted |
                                     kContentPictureHeader | kContentCompressedChunks | kContentMeasureLater |
                                     kContentCompanion;

constexpr uint32_t kProjectChunkEndMarker = 0xFFEEFFEEu;

uint32_t bigEndianU32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The chunk headers of a project file, walked before anything is decoded, so
// that a cut or corrupt file is reported in the words editors and support
// logs look for. The largest body is what the writer can make of one piece.
bool projectChunksWhole(const unsigned char* data, size_t size) {
    const uint32_t maxBody = static_cast<uint32_t>(compressBound(static_cast<uLong>(kTransferPiece)));
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 8) {
            BRN_LOG(0, L"Invalid chunk, file is corrupt.");
            return false;
        }
        if (bigEndianU32(data + pos) == kProjectChunkEndMarker)
            return true;
        const uint32_t body = bigEndianU32(data + pos + 4);
        if (body > maxBody) {
            BRN_LOG(0,
                    L"Invalid chunk size, compressed chunk size is %lld, maximum chunk size is %lld. File is corrupt.",
                    static_cast<long long>(body), static_cast<long long>(maxBody));
            return false;
        }
        const size_t left = size - pos - 8;
        if (body > left) {
            BRN_LOG(0, L"Invalid chunk size, expected chunk size is %lld, read chunk size is %lld. File is corrupt.",
                    static_cast<long long>(body), static_cast<long long>(left));
            return false;
        }
        pos += 8 + body;
    }
    return true;
}

}  // namespace

TPendingProjectLoad* brnPendingLoad(TBrennac& database) {
    return static_cast<TPendingProjectLoad*>(database.PendingLoad().get());
}

void brnSetPendingLoad(TBrennac& database, std::shared_ptr<TPendingProjectLoad> state) {
    database.PendingLoad() = std::move(state);
}

bool brnReadProjectContent(TPkfFile& file, const wxString& password, TProjectContent& content) {
    content = TProjectContent();
    const wxString name = file.GetOriginalPath().GetFullPath().empty() ? file.GetPath().GetFullPath()
                                                                       : file.GetOriginalPath().GetFullPath();
    const uint64_t flags = file.GetContentFlags();
    if (flags & ~kDecodableFlags) {
        BRN_LOG(0, L"Project file '%s' is stored in a form this player cannot read (content flags 0x%llx)", name,
                static_cast<unsigned long long>(flags));
        return false;
    }
    if (!file.Seek(0))
        return false;
    const long length = file.GetFileLength();
    const uint64_t stored = kContentCompressed | kContentEncrypted | kContentHeaderEncrypted | kContentPictureHeader |
                            kContentCompressedChunks;
    if (!(flags & stored) && length >= 0) {
        // Plain bytes: read once, straight into place.
        if (static_cast<uint64_t>(length) > TMemoryBuffer::MaxUncompressedSize) {
            BRN_LOG(0, L"Project file '%s' is larger than any this player reads", name);
            return false;
        }
        content.data.reset(new char[static_cast<size_t>(length) + 1]);
        // Read a piece at a time and look for a zero byte in each while it is
        // still in the cache: a text reader would otherwise walk the whole
        // file once more, from memory, just to find where it ends.
        constexpr size_t kPiece = size_t(1) << 18;
        size_t got = 0;
        const char* zero = nullptr;
        while (got < static_cast<size_t>(length)) {
            const size_t n =
                file.ReadMem(content.data.get() + got, std::min(kPiece, static_cast<size_t>(length) - got));
            if (n == 0)
                break;
            if (!zero)
                zero = static_cast<const char*>(std::memchr(content.data.get() + got, 0, n));
            got += n;
        }
        content.size = got;
        content.data[got] = 0;
        content.textLength = zero ? static_cast<size_t>(zero - content.data.get()) : got;
        return got == static_cast<size_t>(length);
    }
    TMemoryBuffer raw;
    file.ReadToBuf(raw, 0);
    if ((flags & kContentCompressedChunks) && !projectChunksWhole(raw.GetData(), raw.GetLen()))
        return false;
    const wxString& key = password.empty() ? file.GetPassword() : password;
    TMemoryFile decoded;
    if (!DecodeEntryContent(raw.GetData(), raw.GetLen(), static_cast<uint32_t>(flags), key, name, decoded, name,
                            TMemoryBuffer::MaxUncompressedSize, 0,
                            L"Failed to uncompress buffer of project file. File is corrupt."))
        return false;
    content.size = static_cast<size_t>(decoded.GetSize());
    content.data.reset(new char[content.size + 1]);
    if (content.size > 0)
        std::memcpy(content.data.get(), decoded.GetBuffer(), content.size);
    content.data[content.size] = 0;
    return true;
}
