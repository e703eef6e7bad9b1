#include "PlistBounds.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::uint64_t kTrailerSize = 32;
constexpr std::size_t npos = std::string_view::npos;

// A big-endian number of `width` bytes at `at`, as the library reads it: of a
// wider one only the last eight bytes count.
std::uint64_t bigEndian(std::string_view bytes, std::uint64_t at, std::uint64_t width)
{
    std::uint64_t value = 0;
    for (std::uint64_t i = width > 8 ? width - 8 : 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A binary list's layout, from its trailer.
struct BinaryList {
    std::string_view bytes;
    std::uint64_t objectCount = 0;
    std::uint64_t root = 0;
    // Where the offset table starts: every object lies before it.
    std::uint64_t tableAt = 0;
    std::uint64_t offsetSize = 0;
    std::uint64_t refSize = 0;
};

// What the library makes of one object.
struct BinaryObject {
    bool container = false;
    // A container's references to other objects (a dictionary's keys, then its values).
    std::uint64_t refsAt = 0;
    std::uint64_t refCount = 0;
    // The bytes of a text or data.
    std::uint64_t payload = 0;
};

// The trailer as the library checks it; false where it refuses the list.
bool readTrailer(std::string_view bytes, BinaryList& list)
{
    if (bytes.size() < kBinaryMagic.size() + kTrailerSize)
        return false;
    const std::uint64_t trailerAt = bytes.size() - kTrailerSize;
    list.bytes = bytes;
    list.offsetSize = static_cast<unsigned char>(bytes[trailerAt + 6]);
    list.refSize = static_cast<unsigned char>(bytes[trailerAt + 7]);
    list.objectCount = bigEndian(bytes, trailerAt + 8, 8);
    list.root = bigEndian(bytes, trailerAt + 16, 8);
    list.tableAt = bigEndian(bytes, trailerAt + 24, 8);
    if (list.objectCount == 0 || list.offsetSize == 0 || list.refSize == 0 || list.root >= list.objectCount)
        return false;
    if (list.tableAt < kBinaryMagic.size() || list.tableAt >= trailerAt)
        return false;
    // The table of one offset per object lies between the objects and the trailer.
    return list.objectCount <= (trailerAt - list.tableAt) / list.offsetSize;
}

// Object `index` as the library parses it; false where it refuses it.
bool readObject(const BinaryList& list, std::uint64_t index, BinaryObject& object)
{
    const std::uint64_t at = bigEndian(list.bytes, list.tableAt + index * list.offsetSize, list.offsetSize);
    if (at >= list.tableAt)
        return false;
    const auto byteAt = [&list](std::uint64_t position) { return static_cast<unsigned char>(list.bytes[position]); };
    const unsigned type = byteAt(at) & 0xF0u;
    const unsigned low = byteAt(at) & 0x0Fu;
    std::uint64_t position = at + 1; // at most tableAt: still within the bytes
    std::uint64_t count = low;
    const bool counted = type == 0x40 || type == 0x50 || type == 0x60 || type == 0xA0 || type == 0xC0 || type == 0xD0;
    if (counted && low == 0x0F) {
        // A larger count follows as an integer object of 2^n bytes.
        const unsigned countMarker = byteAt(position);
        if ((countMarker & 0xF0u) != 0x10)
            return false;
        ++position;
        const std::uint64_t width = std::uint64_t(1) << (countMarker & 0x0Fu);
        if (width > list.tableAt - position)
            return false;
        count = bigEndian(list.bytes, position, width);
        position += width;
    }
    const std::uint64_t room = list.tableAt - position;
    switch (type) {
    case 0x00: return low == 0x08 || low == 0x09; // false, true
    case 0x10:                                    // integer
    case 0x20:                                    // real
    case 0x30:                                    // date
    case 0x80: return true;                       // UID
    case 0x40:                                    // data
    case 0x50:                                    // ASCII text
    case 0x60: {                                  // UTF-16 text
        const std::uint64_t unit = type == 0x60 ? 2 : 1;
        if (count > room / unit)
            return false;
        object.payload = count * unit;
        return true;
    }
    case 0xA0:   // array
    case 0xC0:   // set, read as an array
    case 0xD0: { // dictionary
        if (type == 0xD0 && count > room)
            return false;
        const std::uint64_t refs = type == 0xD0 ? 2 * count : count;
        if (refs > room / list.refSize)
            return false;
        object.container = true;
        object.refsAt = position;
        object.refCount = refs;
        return true;
    }
    default: return false;
    }
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void skipSpace(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
}

// Moves to the next of `wanted`, with `quotes` passing over what double quotes
// enclose; at the end when there is none.
void findAny(std::string_view text, std::size_t& pos, std::string_view wanted, bool quotes)
{
    while (pos < text.size()) {
        if (quotes && text[pos] == '"') {
            pos = text.find('"', pos + 1);
            if (pos == npos) {
                pos = text.size();
                return;
            }
        }
        if (wanted.find(text[pos]) != npos)
            return;
        ++pos;
    }
}

// Moves to the next `wanted` as the library looks for it (with `quotes`
// passing over quoted text); false when there is none.
bool findText(std::string_view text, std::size_t& pos, std::string_view wanted, bool quotes)
{
    if (text.size() < wanted.size())
        return false;
    const std::size_t last = text.size() - wanted.size();
    while (pos < last && text.compare(pos, wanted.size(), wanted) != 0) {
        if (quotes && text[pos] == '"') {
            pos = text.find('"', pos + 1);
            if (pos == npos)
                return false;
        }
        ++pos;
    }
    return pos <= last && text.compare(pos, wanted.size(), wanted) == 0;
}

// A comment or a document type between elements; `pos` at its "!".
bool skipDeclaration(std::string_view text, std::size_t& pos)
{
    const std::size_t left = text.size() - pos;
    if (left > 3 && text.compare(pos, 3, "!--") == 0) {
        pos += 3;
        if (!findText(text, pos, "-->", false))
            return false;
        pos += 3;
        return true;
    }
    if (left > 8 && text.compare(pos, 8, "!DOCTYPE") == 0) {
        pos += 8;
        while (pos < text.size()) {
            findAny(text, pos, " \t\r\n[>", true);
            if (pos >= text.size())
                return false;
            if (text[pos] == '[') {
                if (!findText(text, pos, "]>", true))
                    return false;
                pos += 2;
                return true;
            }
            if (text[pos] == '>') {
                ++pos;
                return true;
            }
            skipSpace(text, pos);
        }
        return true;
    }
    return false;
}

// A value's text up to and past its closing tag; `pos` just after the
// opening tag. Comments and character data may interrupt the text, nothing
// else may.
bool skipText(std::string_view text, std::size_t& pos, std::string_view name)
{
    for (;;) {
        pos = text.find('<', pos);
        if (pos == npos || ++pos >= text.size())
            return false;
        if (text[pos] == '/')
            break;
        if (text[pos] != '!' || ++pos + 1 >= text.size())
            return false;
        if (text[pos] == '-' && text[pos + 1] == '-') {
            pos += 2;
            if (!findText(text, pos, "-->", false))
                return false;
            pos += 3;
        } else if (text[pos] == '[') {
            ++pos;
            if (pos + 8 >= text.size() || text.compare(pos, 6, "CDATA[") != 0)
                return false;
            pos += 6;
            if (!findText(text, pos, "]]>", false))
                return false;
            pos += 3;
        } else {
            return false;
        }
    }
    ++pos;
    if (pos + name.size() >= text.size() || text.compare(pos, name.size(), name) != 0)
        return false;
    pos += name.size();
    skipSpace(text, pos);
    if (pos >= text.size() || text[pos] != '>')
        return false;
    ++pos;
    return true;
}

bool isValueWithText(std::string_view name)
{
    return name == "key" || name == "string" || name == "integer" || name == "real" || name == "true" ||
           name == "false" || name == "data" || name == "date";
}

} // namespace

PlistBounds::Verdict PlistBounds::check(std::string_view bytes)
{
    return bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic ? checkBinary(bytes) : checkText(bytes);
}

std::string PlistBounds::describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Within: break;
    case Verdict::NotAList: return "the data is not a property list";
    case Verdict::TooDeep:
        return "the property list nests arrays and dictionaries more than " + std::to_string(kMaxNesting) + " deep";
    case Verdict::RefersToItself: return "the property list contains itself";
    case Verdict::TooLarge: return "the objects the property list shares would make a tree too large to build";
    }
    return {};
}

PlistBounds::Verdict PlistBounds::checkBinary(std::string_view bytes)
{
    BinaryList list;
    if (!readTrailer(bytes, list))
        return Verdict::NotAList;
    const std::uint64_t budget = kCostBase + kCostPerByte * bytes.size();

    // Depth first from the root, each object measured once however often it
    // is referred to: its nesting (a text or number 0, a container one more
    // than its deepest part) and the cost of the tree it makes.
    enum : std::uint8_t { Unseen, OnPath, Measured };
    std::vector<std::uint8_t> state(list.objectCount, Unseen);
    std::vector<std::uint16_t> nesting(list.objectCount, 0);
    std::vector<std::uint64_t> cost(list.objectCount, 0);
    // The containers from the root to the one being walked.
    struct Open {
        std::uint64_t index;
        BinaryObject object;
        std::uint64_t nextRef = 0;
        std::uint16_t deepestPart = 0;
        std::uint64_t cost = kNodeCost;
    };
    std::vector<Open> path;

    // Adds a measured part to the innermost open container; Within when the
    // part was the root.
    const auto addToContainer = [&](std::uint16_t partNesting, std::uint64_t partCost) -> std::optional<Verdict> {
        if (path.empty())
            return Verdict::Within;
        if (path.size() + partNesting > kMaxNesting)
            return Verdict::TooDeep;
        Open& container = path.back();
        container.deepestPart = std::max(container.deepestPart, partNesting);
        container.cost = std::min(budget + 1, container.cost + partCost);
        if (container.cost > budget)
            return Verdict::TooLarge;
        return std::nullopt;
    };

    std::uint64_t index = list.root;
    for (;;) {
        // Enter object `index`: a container opens, anything else is measured at once.
        if (state[index] == OnPath)
            return Verdict::RefersToItself;
        if (state[index] == Unseen) {
            BinaryObject object;
            if (!readObject(list, index, object))
                return Verdict::NotAList;
            if (object.container) {
                if (path.size() >= kMaxNesting)
                    return Verdict::TooDeep;
                state[index] = OnPath;
                path.push_back({index, object});
            } else {
                state[index] = Measured;
                cost[index] = kNodeCost + object.payload;
            }
        }
        if (state[index] == Measured)
            if (const std::optional<Verdict> verdict = addToContainer(nesting[index], cost[index]))
                return *verdict;
        // Close every container whose parts are all measured, then go on to the next part.
        while (path.back().nextRef == path.back().object.refCount) {
            const Open closed = path.back();
            path.pop_back();
            state[closed.index] = Measured;
            nesting[closed.index] = static_cast<std::uint16_t>(closed.deepestPart + 1);
            cost[closed.index] = closed.cost;
            if (const std::optional<Verdict> verdict = addToContainer(nesting[closed.index], closed.cost))
                return *verdict;
        }
        Open& current = path.back();
        index = bigEndian(bytes, current.object.refsAt + current.nextRef * list.refSize, list.refSize);
        ++current.nextRef;
        if (index >= list.objectCount)
            return Verdict::NotAList;
    }
}

PlistBounds::Verdict PlistBounds::checkText(std::string_view text)
{
    // The library's own reading of a text list is a loop with a stack of the
    // elements open; this follows its tokens and counts the arrays and
    // dictionaries open. It stops where the library stops: after the root
    // closes, or after a root that is a single value.
    std::size_t pos = 0;
    std::size_t open = 0;
    bool rootSeen = false;
    while (pos < text.size()) {
        skipSpace(text, pos);
        if (pos >= text.size())
            break;
        if (text[pos] != '<' || ++pos >= text.size())
            return Verdict::NotAList;
        if (text[pos] == '?') {
            if (!findText(text, pos, "?>", true))
                return Verdict::NotAList;
            pos += 2;
            continue;
        }
        if (text[pos] == '!') {
            if (!skipDeclaration(text, pos))
                return Verdict::NotAList;
            continue;
        }
        const std::size_t nameAt = pos;
        findAny(text, pos, " \r\n\t<>", false);
        if (pos >= text.size())
            return Verdict::NotAList;
        std::string_view name = text.substr(nameAt, pos - nameAt);
        if (text[pos] != '>')
            findAny(text, pos, "<>", true);
        if (pos >= text.size() || text[pos] != '>')
            return Verdict::NotAList;
        const bool empty = text[pos - 1] == '/';
        if (empty)
            name = name.substr(0, pos - nameAt - 1);
        ++pos;
        if (name == "plist" || name == "/plist") {
            if (empty && name == "plist")
                return Verdict::NotAList;
            continue;
        }
        if (name == "array" || name == "dict") {
            if (open + 1 > kMaxNesting)
                return Verdict::TooDeep;
            // The root takes what follows it even when it is written empty.
            if (!empty || !rootSeen)
                ++open;
            rootSeen = true;
            continue;
        }
        if (isValueWithText(name)) {
            if (!empty && !skipText(text, pos, name))
                return Verdict::NotAList;
            if (!rootSeen)
                return Verdict::Within;
            continue;
        }
        if (name != "/array" && name != "/dict")
            return Verdict::NotAList;
        if (open == 0)
            return Verdict::NotAList;
        if (--open == 0)
            return Verdict::Within;
    }
    return Verdict::Within;
}

} // namespace platform
