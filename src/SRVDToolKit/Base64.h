#pragma once

#include <cstddef>
#include <cstdint>

namespace SRVD {

// Base64 with the standard alphabet, "=" padding and no line breaks. Sizes are
// 32-bit: a size that does not fit, or a negative count, gives -1.

// Output size of encoding n bytes, terminating NUL included.
std::int32_t base64EncodedLength(std::int32_t n);
// Writes the text and a NUL into `out` (base64EncodedLength(n) bytes);
// returns the characters written, NUL included. Writes nothing and returns -1
// when base64EncodedLength(n) is -1.
std::int32_t base64Encode(char* out, const unsigned char* in, std::int32_t n);
// An upper bound of the decoded size plus one, from the leading alphabet characters.
std::int32_t base64DecodedLength(const char* text);
// The same bound for a text of `m` leading alphabet characters.
std::int32_t base64DecodedLengthOfCharacters(std::size_t m);
// Decodes the leading alphabet characters (the first other byte ends the text),
// writes a NUL after them and returns the number of bytes decoded. Writes
// nothing and returns -1 when base64DecodedLength(text) is -1.
std::int32_t base64Decode(unsigned char* out, const char* text);

} // namespace SRVD
