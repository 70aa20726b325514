#include "base/zinflate.h"

#include <libdeflate.h>
#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BRN_ADLER_AVX2 1
#endif

namespace {

constexpr uint32_t kAdlerBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before a reduction
// (zlib's NMAX), rounded down to whole 32-byte blocks for the vector loop.
constexpr size_t kAdlerRun = 5552 / 32 * 32;

uint32_t adlerScalar(uint32_t adler, const unsigned char* p, size_t n) {
    return static_cast<uint32_t>(adler32_z(adler, p, n));
}

#ifdef BRN_ADLER_AVX2
// 32 bytes a step: s1 gains the bytes' sum, s2 gains 32 times the s1 before
// the step plus the bytes weighted 32 down to 1.
__attribute__((target("avx2"))) uint32_t adlerAvx2(uint32_t adler, const unsigned char* p, size_t n) {
    uint32_t s1 = adler & 0xffff;
    uint32_t s2 = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (n >= 32) {
        const size_t run = n < kAdlerRun ? n / 32 * 32 : kAdlerRun;
        n -= run;
        __m256i vs1 = _mm256_setr_epi32(static_cast<int>(s1), 0, 0, 0, 0, 0, 0, 0);
        __m256i vs2 = _mm256_setr_epi32(static_cast<int>(s2), 0, 0, 0, 0, 0, 0, 0);
        __m256i before = zero;  // the sum of s1 before each step
        for (size_t k = 0; k < run; k += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
            before = _mm256_add_epi32(before, vs1);
            vs1 = _mm256_add_epi32(vs1, _mm256_sad_epu8(v, zero));
            vs2 = _mm256_add_epi32(vs2, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
        }
        p += run;
        vs2 = _mm256_add_epi32(vs2, _mm256_slli_epi32(before, 5));
        alignas(32) uint32_t a[8], b[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(a), vs1);
        _mm256_store_si256(reinterpret_cast<__m256i*>(b), vs2);
        uint64_t t1 = 0, t2 = 0;
        for (int i = 0; i < 8; ++i) {
            t1 += a[i];
            t2 += b[i];
        }
        s1 = static_cast<uint32_t>(t1 % kAdlerBase);
        s2 = static_cast<uint32_t>(t2 % kAdlerBase);
    }
    return adlerScalar((s2 << 16) | s1, p, n);
}

bool haveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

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
#ifdef BRN_ADLER_AVX2
    if (n >= 64 && haveAvx2())
        return adlerAvx2(adler, data, n);
#endif
    return adlerScalar(adler, data, n);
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
