#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
// An owned property-list node tree.
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Parses XML or binary property-list bytes; null when they do not parse.
PlistPtr parsePlist(const char* data, std::size_t size);
PlistPtr parsePlist(const std::string& bytes);

std::string plistToBinary(plist_t node);
std::string plistToXml(plist_t node);

// Typed reads of one dictionary entry; empty when absent or of another type.
std::optional<std::string> plistString(plist_t dict, const char* key);
std::optional<bool> plistBool(plist_t dict, const char* key);
std::optional<std::uint64_t> plistUInt(plist_t dict, const char* key);
std::optional<std::string> plistData(plist_t dict, const char* key);

// The text of a string node; empty when the node is not a string.
std::string plistStringValue(plist_t node);

} // namespace platform
