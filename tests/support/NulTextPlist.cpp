#include "NulTextPlist.h"

#include "platform/Plist.h"

namespace testsupport {

std::string binaryPlistWithNulText(plist_t node)
{
    // A string with a non-ASCII character is stored as UTF-16: "é" is 00 E9.
    std::string bytes = platform::plistToBinary(node);
    for (std::size_t at = bytes.find(std::string("\0\xE9", 2)); at != std::string::npos;
         at = bytes.find(std::string("\0\xE9", 2), at + 2))
        bytes[at + 1] = '\0';
    return bytes;
}

} // namespace testsupport
