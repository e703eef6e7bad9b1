#include "LinkedArraysPlist.h"

namespace testsupport {

namespace {
// The fewest bytes that hold `value`.
unsigned widthFor(std::uint64_t value)
{
    unsigned width = 1;
    while (width < 8 && (value >> (8 * width)) != 0)
        ++width;
    return width;
}

void appendBigEndian(std::string& out, std::uint64_t value, unsigned width)
{
    for (unsigned i = width; i-- > 0;)
        out += char((value >> (8 * i)) & 0xFF);
}
} // namespace

std::string binaryPlistOfArrays(const std::vector<std::vector<std::uint32_t>>& refs)
{
    const unsigned refSize = widthFor(refs.empty() ? 0 : refs.size() - 1);
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    offsets.reserve(refs.size());
    for (const std::vector<std::uint32_t>& array : refs) {
        offsets.push_back(out.size());
        if (array.size() < 15) {
            out += char(0xA0 | array.size());
        } else {
            // The count follows as an integer of 8 bytes.
            out += char(0xAF);
            out += char(0x13);
            appendBigEndian(out, array.size(), 8);
        }
        for (const std::uint32_t ref : array)
            appendBigEndian(out, ref, refSize);
    }
    const std::uint64_t tableAt = out.size();
    const unsigned offsetSize = widthFor(tableAt);
    for (const std::uint64_t offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    out.append(6, '\0');
    out += char(offsetSize);
    out += char(refSize);
    appendBigEndian(out, refs.size(), 8);
    appendBigEndian(out, 0, 8); // the root
    appendBigEndian(out, tableAt, 8);
    return out;
}

std::string nestedArraysPlist(std::uint32_t depth)
{
    std::vector<std::vector<std::uint32_t>> refs(depth);
    for (std::uint32_t i = 0; i + 1 < depth; ++i)
        refs[i] = {i + 1};
    return binaryPlistOfArrays(refs);
}

} // namespace testsupport
