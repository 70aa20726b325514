// base64 text with the standard alphabet (RFC 4648).
#pragma once

#include <string>
#include <string_view>

// Every 3 bytes become 4 characters; a final 1 or 2 bytes become 2 or 3
// characters and "==" or "="; no line breaks.
std::string base64_encode(const unsigned char* bytes, unsigned int len);

// Lenient decoding: reads until the first "=", the first character outside the
// alphabet, or the end; a final group of 2 or 3 characters gives 1 or 2 bytes
// (padding not required), a final single character gives nothing, and spare
// low bits are ignored. Never fails. Table driven, four characters a step:
// every base64 text of the tree goes through here.
std::string base64_decode(std::string_view text);
