#pragma once

#include <cstddef>

// A debugging allocator: blocks framed by guard texts, a table of every live
// block with the source position that made it, and retain counts. The first
// misuse it sees (an unknown pointer, an overwritten guard, a zero size) is
// reported on standard error and ends the process with status 1.
// The functions may be called from any thread.

// A new zero-filled block of `size` bytes; null when no memory can be had.
void* memoryDebuggerAllocate(std::size_t size, const char* file, int line, const char* function);
// Resizes a block; null when no memory can be had, the old block then staying
// valid and known. A null address allocates.
void* memoryDebuggerReallocate(void* pointer, std::size_t size);
void memoryDebuggerRetain(void* pointer);
// Frees the block when its retain count reaches 0.
void memoryDebuggerRelease(void* pointer);
// A block holding a copy of the string and its NUL; null for a null string.
char* memoryDebuggerCopyString(const char* string, const char* file, int line, const char* function);
