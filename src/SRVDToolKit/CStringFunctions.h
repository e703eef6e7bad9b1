#pragma once

#include <cstddef>
#include <cstdint>

namespace SRVD {

// ASCII case changes in place, independent of the process locale; bytes from
// 0x80 up are left alone.
void convertStringToUppercase(char* string);
void convertStringToLowercase(char* string);

// Replaces every occurrence of `search` in the heap string held at `string`,
// left to right, never searching inserted text again. Returns the number of
// replacements; -1 when the block could not be resized, in which case the
// caller's string is untouched. An empty search text changes nothing.
std::int32_t replaceAll(char** string, const char* search, const char* replacement);

// The first occurrence of `needle` inside `length` bytes (which may hold NULs),
// or null; an empty needle finds nothing.
const char* findStringInBuffer(const char* buffer, std::size_t length, const char* needle);

} // namespace SRVD
