#include "CStringFunctions.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace SRVD {

void convertStringToUppercase(char* string)
{
    for (char* p = string; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
}

void convertStringToLowercase(char* string)
{
    for (char* p = string; p && *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = char(*p - 'A' + 'a');
}

std::int32_t replaceAll(char** string, const char* search, const char* replacement, Reallocator reallocate)
{
    if (!string || !*string || !search || !replacement || !*search)
        return 0;
    const std::size_t searchLength = std::strlen(search);
    const std::size_t replacementLength = std::strlen(replacement);
    std::string work;
    std::int32_t count = 0;
    try {
        work = *string;
        for (std::size_t pos = work.find(search); pos != std::string::npos;
             pos = work.find(search, pos + replacementLength)) {
            if (count == std::numeric_limits<std::int32_t>::max())
                return -1;
            work.replace(pos, searchLength, replacement);
            ++count;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
    if (count == 0)
        return 0;
    void* block = reallocate ? reallocate(*string, work.size() + 1) : std::realloc(*string, work.size() + 1);
    if (!block)
        return -1; // the old block is left as it was
    char* resized = static_cast<char*>(block);
    std::memcpy(resized, work.c_str(), work.size() + 1);
    *string = resized;
    return count;
}

const char* findStringInBuffer(const char* buffer, std::size_t length, const char* needle)
{
    if (!buffer || !needle)
        return nullptr;
    const std::size_t n = std::strlen(needle);
    if (n == 0 || n > length)
        return nullptr;
    for (std::size_t p = 0; p + n <= length; ++p)
        if (buffer[p] == needle[0] && std::memcmp(buffer + p, needle, n) == 0)
            return buffer + p;
    return nullptr;
}

} // namespace SRVD
