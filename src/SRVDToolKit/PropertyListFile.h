#pragma once

#include "ErrorInfo.h"

#include "platform/Plist.h"

namespace SRVD {

// Reads a property-list file (XML or binary) whose root is a dictionary.
// Null, with an error record in the slot, when the file is missing, not a
// regular file, empty, too large, unreadable or not such a property list.
platform::PlistPtr readPropertyListFromFile(const char* path, ErrorInfo** error);

// Writes the property list as a binary property list. The file is replaced
// only once the whole new content is on disk; false with an error record otherwise.
bool writePropertyListToFile(const char* path, plist_t propertyList, ErrorInfo** error);

// The UTF-8 text of a string node, allocated with malloc (the caller frees it),
// or null with an error record.
char* convertCFStringToCString(plist_t string, ErrorInfo** error);

} // namespace SRVD
