#pragma once

#include <plist/plist.h>

#include <string>

namespace testsupport {

// The binary form of `node` with every "é" of its strings and keys turned into
// a NUL character: text that parses, but that the library aborts on in its
// plain getters, as a crafted file or blob can hand it over.
std::string binaryPlistWithNulText(plist_t node);

} // namespace testsupport
