#include "PropertyListFile.h"

#include "platform/AtomicFile.h"

#include <cstdlib>
#include <cstring>

namespace SRVD {

namespace {
// Property lists of this program are small; anything larger is not one of ours.
constexpr std::size_t kMaxPropertyListFile = 256 * 1024 * 1024;
} // namespace

platform::PlistPtr readPropertyListFromFile(const char* path, ErrorInfo** error)
{
    const std::string failure = std::string("readPropertyListFromFile: path:") + (path ? path : "");
    std::string bytes;
    if (!path || !platform::readWholeFile(path, bytes, kMaxPropertyListFile) || bytes.empty()) {
        reportError(error, failure);
        return nullptr;
    }
    platform::PlistPtr root = platform::parsePlist(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        reportError(error, failure);
        return nullptr;
    }
    return root;
}

bool writePropertyListToFile(const char* path, plist_t propertyList, ErrorInfo** error)
{
    const std::string quotedPath = std::string(" path: \"") + (path ? path : "") + "\"";
    // Check the list by a round trip through its XML form before touching the file.
    platform::PlistPtr checked;
    if (propertyList)
        checked = platform::parsePlist(platform::plistToXml(propertyList));
    if (!checked) {
        reportError(error, "writePropertyListToFile: the property list cannot be serialized" + quotedPath);
        return false;
    }
    const std::string bytes = platform::plistToBinary(checked.get());
    std::string why;
    if (!path || bytes.empty() || !platform::writeFileAtomically(path, bytes.data(), bytes.size(), &why)) {
        reportError(error, "writePropertyListToFile: " + (why.empty() ? std::string("nothing written") : why) +
                               quotedPath);
        return false;
    }
    return true;
}

char* convertCFStringToCString(plist_t string, ErrorInfo** error)
{
    if (!string || plist_get_node_type(string) != PLIST_STRING) {
        reportError(error, "convertCFStringToCString: not a string.");
        return nullptr;
    }
    const std::string text = platform::plistStringValue(string);
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (!buffer) {
        reportError(error, "convertCFStringToCString: malloc failed to allocate the requested block of memory.");
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

} // namespace SRVD
