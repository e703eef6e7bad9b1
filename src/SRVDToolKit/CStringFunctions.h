#pragma once

#include <cstddef>
#include <cstdint>

namespace SRVD {

// ASCII case changes in place, independent of the process locale; bytes from
// 0x80 up are left alone.
void convertStringToUppercase(char* string);
void convertStringToLowercase(char* string);

// Resizes a malloc'ed block as realloc does: null on failure, the block untouched.
using Reallocator = void* (*)(void* block, std::size_t size);

// Replaces every occurrence of `search` in the heap string held at `string`,
// left to right, never searching inserted text again; the block is resized
// with `reallocate` (the C library's realloc when null). Returns the number of
// replacements; -1 when the result cannot be made (no memory, or more
// replacements than the count can hold), in which case the caller's string is
// untouched. An empty search text changes nothing.
std::int32_t replaceAll(char** string, const char* search, const char* replacement, Reallocator reallocate = nullptr);

// The first occurrence of `needle` inside `length` bytes (which may hold NULs),
// or null; an empty needle finds nothing.
const char* findStringInBuffer(const char* buffer, std::size_t length, const char* needle);

} // namespace SRVD
