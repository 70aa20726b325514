#include "base/zinflate.h"

#include <libdeflate.h>
#include <zlib.h>

namespace {

// One decompressor per thread, made on first use: it holds only tables that
// every call builds afresh, so callers on several threads need no lock.
struct TInflater {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~TInflater() { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* threadInflater() {
    thread_local TInflater inflater;
    return inflater.d;
}

}  // namespace

uint32_t brnAdler32(uint32_t adler, const unsigned char* data, size_t n) {
    // libdeflate's picks the widest vector instructions the processor has;
    // a short run (or none, from a null buffer) is zlib's.
    if (n < 64)
        return static_cast<uint32_t>(adler32_z(adler, data, n));
    return libdeflate_adler32(adler, data, n);
}

int brnUncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen) {
    const unsigned long room = *destLen;
    *destLen = 0;
    // The zlib header: deflate with a window of at most 32 KB, a valid check
    // value and no preset dictionary (none is ever written).
    if (sourceLen < 2)
        return Z_DATA_ERROR;
    const unsigned cmf = source[0], flg = source[1];
    if ((cmf & 0x0f) != Z_DEFLATED || (cmf >> 4) + 8 > 15 || ((cmf << 8) | flg) % 31 != 0)
        return Z_DATA_ERROR;
    if (flg & 0x20)
        return Z_DATA_ERROR;
    libdeflate_decompressor* inflater = threadInflater();
    if (!inflater)
        return Z_MEM_ERROR;
    const bool hasRoom = room > 0 && dest;
    unsigned char none = 0;  // somewhere to point at when there is no room
    size_t used = 0, written = 0;
    const libdeflate_result rc = libdeflate_deflate_decompress_ex(
        inflater, source + 2, sourceLen - 2, hasRoom ? dest : &none, hasRoom ? room : 0, &used, &written);
    if (rc == LIBDEFLATE_INSUFFICIENT_SPACE)
        return Z_BUF_ERROR;
    if (rc != LIBDEFLATE_SUCCESS)
        return Z_DATA_ERROR;  // damaged or cut short
    *destLen = hasRoom ? static_cast<unsigned long>(written) : 0;
    used += 2;
    // The checksum follows the deflate data, most significant byte first.
    if (sourceLen - used < 4)
        return Z_DATA_ERROR;
    const unsigned char* t = source + used;
    const uint32_t stored = (uint32_t{t[0]} << 24) | (uint32_t{t[1]} << 16) | (uint32_t{t[2]} << 8) | t[3];
    if (brnAdler32(1, dest, *destLen) != stored)
        return Z_DATA_ERROR;
    return Z_OK;
}
