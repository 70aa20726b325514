// Inflating whole zlib streams held in memory.
#pragma once

#include <cstddef>
#include <cstdint>

// The Adler-32 checksum of n bytes, continued from `adler` (1 to start), as
// zlib computes it, with vector instructions where the processor has them.
uint32_t brnAdler32(uint32_t adler, const unsigned char* data, size_t n);

// Inflates the zlib stream at source into dest, as zlib's uncompress does:
// *destLen is the room on entry and the bytes written on return; Z_OK only
// when the stream is complete and its checksum matches what was inflated,
// otherwise zlib's error code (Z_BUF_ERROR when dest is too small,
// Z_DATA_ERROR for a damaged or cut stream). The whole-buffer inflater of
// libdeflate does the work (the room is known, so no stream state is kept
// between pieces), and the checksum is computed over the output in one pass
// afterwards: both make it cheaper than uncompress on large bodies.
int brnUncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen);
