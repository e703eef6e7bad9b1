#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Measures what the property-list library would build from bytes, before it
// builds anything, in one pass that keeps its own stack: the library parses a
// binary list's objects and frees every tree by recursion, so a list nested
// deeply enough overflows the thread's stack; and it builds an object that
// several references share once for each of them, so a few objects that each
// refer twice to the next make a tree of billions of nodes. Both forms are
// read as the library reads them (a binary list's object table by its
// references, a text list's elements as it tokenizes them), so what is
// measured is what it would build.
class PlistBounds {
public:
    // Arrays and dictionaries nested in one another, the outermost counted.
    static constexpr std::size_t kMaxNesting = 512;

    enum class Verdict { Within, NotAList, TooDeep, RefersToItself, TooLarge };

    // Within when the library may parse the bytes; NotAList when it would
    // refuse them anyway.
    static Verdict check(std::string_view bytes);
    // What a verdict other than Within means, for an error text.
    static std::string describe(Verdict verdict);

    // The tree a binary list's shared objects may expand to, in bytes of
    // texts and data plus kNodeCost a node: what the list's own bytes could
    // hold unshared (kCostPerByte each), and kCostBase more.
    static constexpr std::uint64_t kNodeCost = 64;
    static constexpr std::uint64_t kCostPerByte = 64;
    static constexpr std::uint64_t kCostBase = 16 * 1024 * 1024;

private:
    static Verdict checkBinary(std::string_view bytes);
    static Verdict checkText(std::string_view bytes);
};

} // namespace platform
