// Name lookups by address over the address book's lines, in one table.
#include "personaldata/ContactNameIndex.h"

#include <gtest/gtest.h>

TEST(ContactNameIndex, FindsTheFirstMatchingLineExactlyThenByItsLastCharacters)
{
    ContactNameIndex index;
    index.add("+1 (415) 555-0100", true, "Ann Lee");
    index.add("+1 (415) 555-0100", true, "Second Card"); // a later line of the same text loses
    index.add("friend@example.com", true, "Bo Friend");
    index.add("0101", true, "");                         // a line without a name
    index.add("4155550101", true, "Carl Short");         // same last digits as the one before
    index.add("14155550199", false, "Stored As Number"); // never equal to a text
    index.add("+33 1 23 45 67 \xC3\xA9\xC3\xA9", true, "Accented");

    struct Row {
        const char* address;
        std::optional<std::string> name;
    };
    const Row rows[] = {
        {"+1 (415) 555-0100", "Ann Lee"},
        {"415-555-0100", "Ann Lee"}, // another spelling of the same number
        {"friend@example.com", "Bo Friend"},
        {"other@example.com", std::nullopt}, // addresses are never compared by their end
        {"0101", std::nullopt},              // the exact line has no name, and it is the first by digits too
        {"14155550199", "Stored As Number"}, // found by its digits only
        {"999", std::nullopt},
        {"1234567\xC3\xA9\xC3\xA9", "Accented"},
        {"x 45 67 \xC3\xA9\xC3\xA9", std::nullopt}, // seven characters, not seven bytes
        {"#2345-67\xC3\xA9\xC3\xA9", "Accented"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(index.find(row.address), row.name) << row.address;
}
