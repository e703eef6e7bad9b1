#include "PropertyListFile.h"

#include "platform/AtomicFile.h"

#include <cstdlib>
#include <cstring>

namespace SRVD {

namespace {
// Property lists of this program are small; anything larger is not one of ours.
constexpr std::size_t kMaxPropertyListFile = 256 * 1024 * 1024;

// Well-formed UTF-8 without NUL: shortest forms, no surrogates, nothing past U+10FFFF.
bool isPlainUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead == 0)
            return false;
        if (lead < 0x80)
            continue;
        int more = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            more = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

// Whether every string and key of the tree can be written and read back.
bool holdsOnlyPlainText(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: return isPlainUtf8(platform::plistStringValue(node));
    case PLIST_ARRAY:
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            if (!holdsOnlyPlainText(plist_array_get_item(node, i)))
                return false;
        return true;
    case PLIST_DICT: {
        // Keys holding a NUL byte are passed over by the walk; the count tells.
        bool plain = true;
        uint32_t seen = 0;
        platform::forEachDictItem(node, [&](const std::string& key, plist_t value) {
            ++seen;
            plain = plain && isPlainUtf8(key) && holdsOnlyPlainText(value);
        });
        return plain && seen == plist_dict_get_size(node);
    }
    default: return true;
    }
}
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
    if (propertyList && !holdsOnlyPlainText(propertyList)) {
        reportError(error, "writePropertyListToFile: a text of the property list is not valid UTF-8" + quotedPath);
        return false;
    }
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
        reportError(error,
                    "writePropertyListToFile: " + (why.empty() ? std::string("nothing written") : why) + quotedPath);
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
    if (text.find('\0') != std::string::npos) {
        reportError(error, "convertCFStringToCString: the string holds a NUL byte.");
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (!buffer) {
        reportError(error, "convertCFStringToCString: malloc failed to allocate the requested block of memory.");
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

} // namespace SRVD
