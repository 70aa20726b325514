// MD5 message digest (RFC 1321) and its lower-case hexadecimal text form,
// computed by nettle. The text form is the key source of the byte-buffer
// cipher, so it must stay bit-exact.
#pragma once

#include <nettle/md5.h>

#include <cstdint>

class md5 {
public:
    md5() { Init(); }

    // Initial state of RFC 1321 and a zero bit count.
    void Init();
    // Adds len bytes to the message.
    void Update(const unsigned char* input, unsigned int len);
    // Pads the message, stores the digest, then wipes state, count and buffer.
    void Finalize();
    // The 16 bytes stored by the last Finalize.
    const unsigned char* GetDigest() const { return digest; }

    // The compression of one 64-byte block.
    void Transform(const unsigned char* block);
    // 32-bit words to little-endian bytes (len is the byte count, a multiple of 4).
    static void Encode(unsigned char* output, const uint32_t* input, unsigned int len);
    // Little-endian bytes to 32-bit words (len is the byte count, a multiple of 4).
    static void Decode(uint32_t* output, const unsigned char* input, unsigned int len);

private:
    md5_ctx ctx;
    unsigned char digest[16];
};

// The 16 digest bytes as 32 lower-case hex characters and a NUL, in a block from
// malloc; the caller releases it with free.
char* PrintMD5(const unsigned char* digest);
// Digest text of len bytes (malloc'd, release with free).
char* MD5String(const char* data, unsigned long len);
// Digest text of a file's bytes (malloc'd, release with free); null when the
// file cannot be opened. A read error ends the reading.
char* MD5File(const char* path);

// Byte scramblers kept beside the digest for callers that prepare text before
// hashing it. Each works in place; a null pointer is ignored.
// Each character becomes the 8-bit sum of itself, the following (original)
// character and a fixed constant.
void Salt(char* s);
// Permutes consecutive 4-byte groups with a cycle of three permutations and a
// final group of 2 or 3 bytes with a rule of its own.
void shuffle(unsigned char* p, unsigned long len);
// Salt, then shuffle over the string's length as measured before salting.
void ManipulateForMD5(char* s);
// Permutes every 4-byte group of the string with one fixed permutation and a
// final group of 2 or 3 bytes with a rule of its own.
void Shuffle(char* s);
