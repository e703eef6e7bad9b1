#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
// An owned property-list node tree.
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Parses XML or binary property-list bytes; null when they do not parse, with
// why in `problem`. Every list from outside is read here: what would nest
// arrays and dictionaries more than PlistBounds::kMaxNesting deep, contain
// itself or expand its shared objects past its bound is refused before the
// library, which recurses, sees it.
PlistPtr parsePlist(const char* data, std::size_t size, std::string* problem = nullptr);
PlistPtr parsePlist(const std::string& bytes, std::string* problem = nullptr);

std::string plistToBinary(plist_t node);
std::string plistToXml(plist_t node);

// Typed reads of one dictionary entry; empty when absent or of another type.
std::optional<std::string> plistString(plist_t dict, const char* key);
std::optional<bool> plistBool(plist_t dict, const char* key);
std::optional<std::uint64_t> plistUInt(plist_t dict, const char* key);
std::optional<std::string> plistData(plist_t dict, const char* key);

// The text of a string node, all its bytes; empty when the node is not a string.
std::string plistStringValue(plist_t node);

// True when a string or key of the tree holds a NUL byte. The library aborts
// the process when such text is read through its plain getters, so every read
// of a list from outside goes through the functions here.
bool plistHoldsNul(plist_t node);

// Each entry of a dictionary in order; an entry whose key holds a NUL byte is
// passed over.
void forEachDictItem(plist_t dict, const std::function<void(const std::string& key, plist_t value)>& visit);

} // namespace platform
