#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The binary property-list form of arrays that refer to one another: object i
// is an array of the objects refs[i] names, and object 0 is the root. Written
// by hand, byte by byte, since no writer makes what a crafted list can hold:
// a chain of arrays deeper than any stack, an array that contains itself, or
// one object referred to from many places.
std::string binaryPlistOfArrays(const std::vector<std::vector<std::uint32_t>>& refs);

// Arrays each holding the next, `depth` of them, the innermost empty.
std::string nestedArraysPlist(std::uint32_t depth);

} // namespace testsupport
