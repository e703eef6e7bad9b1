#pragma once

#include <cstdint>

namespace SRVD {

// Base64 with the standard alphabet, "=" padding and no line breaks.

// Output size of encoding n bytes, terminating NUL included.
std::int32_t base64EncodedLength(std::int32_t n);
// Writes the text and a NUL into `out` (base64EncodedLength(n) bytes);
// returns the characters written, NUL included.
std::int32_t base64Encode(char* out, const unsigned char* in, std::int32_t n);
// An upper bound of the decoded size plus one, from the leading alphabet characters.
std::int32_t base64DecodedLength(const char* text);
// Decodes the leading alphabet characters (the first other byte ends the text),
// writes a NUL after them and returns the number of bytes decoded.
std::int32_t base64Decode(unsigned char* out, const char* text);

} // namespace SRVD
