#include "platform/Plist.h"
#include "platform/PlistBounds.h"

#include "support/LinkedArraysPlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using platform::PlistBounds;
using platform::PlistPtr;

namespace {

constexpr std::uint32_t kMax = PlistBounds::kMaxNesting;

std::string nestedArraysText(std::uint32_t depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    for (std::uint32_t i = 0; i < depth; ++i)
        text += "<array>";
    for (std::uint32_t i = 0; i < depth; ++i)
        text += "</array>";
    return text + "\n</plist>\n";
}

// `depth` arrays each holding the next, as the library builds them.
PlistPtr nestedArrays(std::uint32_t depth)
{
    PlistPtr root(plist_new_array());
    plist_t inner = root.get();
    for (std::uint32_t i = 1; i < depth; ++i) {
        plist_t next = plist_new_array();
        plist_array_append_item(inner, next);
        inner = next;
    }
    plist_array_append_item(inner, plist_new_string("innermost"));
    return root;
}

} // namespace

// A list from outside (a message of usbmuxd, a manifest, a drag, the
// settings) nested deeply enough overflowed the stack of the thread reading
// it; one whose objects refer to one another many times over made a tree
// without end.
TEST(BoundedPlistParse, ListsBeyondTheBoundsAreRefusedBeforeTheLibraryReadsThem)
{
    const auto emptyArrayInside = [](std::string text) { return text.insert(text.find("</array>"), "<array/>"); };
    const PlistPtr deepest = nestedArrays(kMax);
    const PlistPtr tooDeep = nestedArrays(kMax + 1);
    // Each of 40 arrays holds the next twice: 2^40 arrays once expanded.
    std::vector<std::vector<std::uint32_t>> doubling(40);
    for (std::uint32_t i = 0; i + 1 < doubling.size(); ++i)
        doubling[i] = {i + 1, i + 1};
    // One small array shared by 100,000 places: what sharing a writer does stays readable.
    std::vector<std::vector<std::uint32_t>> shared{std::vector<std::uint32_t>(100000, 1), {}};
    const struct {
        const char* what;
        std::string bytes;
        const char* problem; // nullptr: parses
    } cases[] = {
        {"binary, as deep as allowed", platform::plistToBinary(deepest.get()), nullptr},
        {"text, as deep as allowed", platform::plistToXml(deepest.get()), nullptr},
        {"binary, by hand, as deep as allowed", testsupport::nestedArraysPlist(kMax), nullptr},
        {"text, by hand, as deep as allowed", nestedArraysText(kMax), nullptr},
        {"binary, one level deeper", platform::plistToBinary(tooDeep.get()), "more than 512 deep"},
        {"text, one level deeper", platform::plistToXml(tooDeep.get()), "more than 512 deep"},
        {"text, one level deeper in an empty array", emptyArrayInside(nestedArraysText(kMax)), "more than 512 deep"},
        {"binary, 90,000 deep", testsupport::nestedArraysPlist(90000), "more than 512 deep"},
        {"text, 200,000 deep", nestedArraysText(200000), "more than 512 deep"},
        {"binary, an array that holds itself", testsupport::binaryPlistOfArrays({{0}}), "contains itself"},
        {"binary, two arrays that hold each other", testsupport::binaryPlistOfArrays({{1}, {0}}), "contains itself"},
        {"binary, shared parts doubling 40 times", testsupport::binaryPlistOfArrays(doubling), "too large"},
        {"binary, one array in 100,000 places", testsupport::binaryPlistOfArrays(shared), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        const PlistPtr parsed = platform::parsePlist(c.bytes, &problem);
        if (!c.problem) {
            EXPECT_TRUE(parsed) << problem;
        } else {
            EXPECT_FALSE(parsed);
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

// The bounds follow the library's own reading of both forms: whatever the
// library reads of a list within them, the bounded parse reads too. Lists of
// every kind of value, in the forms the library and other writers give them,
// damaged at random.
TEST(BoundedPlistParse, RefusesNothingTheLibraryReadsWithinTheBounds)
{
    PlistPtr dict(plist_new_dict());
    plist_dict_set_item(dict.get(), "text", plist_new_string("a <b> & \"c\" \xC3\xA9 \xF0\x9F\x98\x80"));
    plist_dict_set_item(dict.get(), "number", plist_new_uint(uint64_t(-5)));
    plist_dict_set_item(dict.get(), "big", plist_new_uint(1ull << 40));
    plist_dict_set_item(dict.get(), "real", plist_new_real(0.25));
    plist_dict_set_item(dict.get(), "yes", plist_new_bool(1));
    plist_dict_set_item(dict.get(), "when", plist_new_date(700000000, 5));
    const std::string data("\0\1\2\3 long enough for a count", 28);
    plist_dict_set_item(dict.get(), "data", plist_new_data(data.data(), data.size()));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("same"));
    plist_array_append_item(list, plist_new_string("same"));
    plist_array_append_item(list, plist_new_dict());
    plist_array_append_item(list, plist_new_array());
    for (int i = 0; i < 16; ++i)
        plist_array_append_item(list, plist_new_uint(uint64_t(i)));
    plist_dict_set_item(dict.get(), "list", list);
    PlistPtr withUid(plist_new_dict());
    plist_dict_set_item(withUid.get(), "ref", plist_new_uid(7));
    plist_dict_set_item(withUid.get(), "nested", plist_new_array());
    plist_array_append_item(plist_dict_get_item(withUid.get(), "nested"), plist_new_string("x"));

    // What other writers put in: comments, character data, attributes, a
    // document type with its own part, empty and self-closed elements.
    const std::string foreign =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY x \"]>\"> ]>\n<!-- a <dict> in a comment -->\n"
        "<plist version='1.0' note=\"a > b\"><dict >\n<key>a<!-- </key> --></key><string><![CDATA[<x>]]>y</string>"
        "<key>b</key><array><true/><false></false><integer>0x10</integer><real/><array/><dict/></array>"
        "<key>c</key><data>AAEC</data><key>d</key><date>2001-01-01T00:00:00Z</date></dict ></plist>";
    const std::string seeds[] = {
        platform::plistToBinary(dict.get()),
        platform::plistToBinary(withUid.get()),
        platform::plistToXml(dict.get()),
        foreign,
        "<string>alone</string> and what follows is never read <",
    };
    std::mt19937 random(20240521);
    for (const std::string& seed : seeds) {
        for (int round = 0; round < 3000; ++round) {
            std::string bytes = seed;
            const int changes = 1 + int(random() % 3);
            for (int change = 0; change < changes && !bytes.empty(); ++change) {
                const std::size_t at = random() % bytes.size();
                switch (random() % 4) {
                case 0: bytes[at] = char(random()); break;
                case 1: bytes[at] = "<>/\"![]-?"[random() % 9]; break;
                case 2: bytes.erase(at, 1 + random() % 4); break;
                default: bytes.insert(at, bytes.substr(random() % bytes.size(), 1 + random() % 12)); break;
                }
            }
            plist_t raw = nullptr;
            plist_from_memory(bytes.data(), uint32_t(bytes.size()), &raw);
            const PlistPtr library(raw);
            std::string problem;
            const PlistPtr bounded = platform::parsePlist(bytes, &problem);
            ASSERT_EQ(bool(bounded), bool(library)) << problem << "\nin: " << ::testing::PrintToString(bytes);
        }
    }
}
