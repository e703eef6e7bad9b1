#include "CStringFunctions.h"

#include <cstdlib>
#include <cstring>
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

std::int32_t replaceAll(char** string, const char* search, const char* replacement)
{
    if (!string || !*string || !search || !replacement || !*search)
        return 0;
    std::string work(*string);
    const std::size_t searchLength = std::strlen(search);
    const std::size_t replacementLength = std::strlen(replacement);
    std::int32_t count = 0;
    for (std::size_t pos = work.find(search); pos != std::string::npos;
         pos = work.find(search, pos + replacementLength)) {
        work.replace(pos, searchLength, replacement);
        ++count;
    }
    if (count == 0)
        return 0;
    char* resized = static_cast<char*>(std::realloc(*string, work.size() + 1));
    if (!resized)
        return -1; // realloc leaves the old block as it was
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
