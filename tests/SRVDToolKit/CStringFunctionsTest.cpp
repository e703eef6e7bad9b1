#include "SRVDToolKit/CStringFunctions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace SRVD;

TEST(CStringFunctions, CaseChangesTouchOnlyAsciiLetters)
{
    // A Latin-1 locale would map 0xE9 to 0xC9: ours never does.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    char text[] = "abc XYZ 09 \xC3\xA9\xE9";
    convertStringToUppercase(text);
    EXPECT_STREQ(text, "ABC XYZ 09 \xC3\xA9\xE9");
    convertStringToLowercase(text);
    EXPECT_STREQ(text, "abc xyz 09 \xC3\xA9\xE9");
    std::setlocale(LC_CTYPE, "C");
}

TEST(CStringFunctions, ReplaceAllTable)
{
    struct Row {
        const char* text;
        const char* search;
        const char* replacement;
        int count;
        const char* result;
    };
    const Row rows[] = {
        {"O'Brien", "'", "''", 1, "O''Brien"},
        {"no quote", "'", "''", 0, "no quote"},
        {"a:b:c", ":", "", 2, "abc"},
        {"aaa", "aa", "b", 1, "ba"},  // left to right, no overlap
        {"xx", "x", "xx", 2, "xxxx"}, // inserted text is not searched again
        {"abc", "", "z", 0, "abc"},   // an empty search text does nothing
        {"", "a", "b", 0, ""},
    };
    for (const Row& row : rows) {
        char* text = strdup(row.text);
        char* before = text;
        EXPECT_EQ(replaceAll(&text, row.search, row.replacement), row.count) << row.text;
        EXPECT_STREQ(text, row.result) << row.text;
        if (row.count == 0) {
            EXPECT_EQ(text, before);
        }
        std::free(text);
    }
    EXPECT_EQ(replaceAll(nullptr, "a", "b"), 0);
    char* nothing = nullptr;
    EXPECT_EQ(replaceAll(&nothing, "a", "b"), 0);
}

TEST(CStringFunctions, ReplaceAllThatCannotResizeLeavesTheStringAndFails)
{
    static std::size_t grantedSize = 0;
    const Reallocator refuse = [](void*, std::size_t) -> void* { return nullptr; };
    const Reallocator grant = [](void* block, std::size_t size) {
        grantedSize = size;
        return std::realloc(block, size);
    };
    char* text = strdup("it's Bob's");
    char* const before = text;
    EXPECT_EQ(replaceAll(&text, "'", "''", refuse), -1);
    EXPECT_EQ(text, before);
    EXPECT_STREQ(text, "it's Bob's");

    EXPECT_EQ(replaceAll(&text, "'", "''", grant), 2);
    EXPECT_EQ(grantedSize, std::strlen("it''s Bob''s") + 1);
    EXPECT_STREQ(text, "it''s Bob''s");
    std::free(text);
}

TEST(CStringFunctions, FindStringInBufferTable)
{
    const char buffer[] = {'a', '\0', 'b', 'c', 'd'};
    EXPECT_EQ(findStringInBuffer(buffer, 5, "cd"), buffer + 3);  // ends at the last byte
    EXPECT_EQ(findStringInBuffer(buffer, 5, "bc"), buffer + 2);  // past a NUL
    EXPECT_EQ(findStringInBuffer(buffer, 4, "cd"), nullptr);     // would run past the end
    EXPECT_EQ(findStringInBuffer(buffer, 5, "abcdef"), nullptr); // longer than the buffer
    EXPECT_EQ(findStringInBuffer(buffer, 5, ""), nullptr);
    EXPECT_EQ(findStringInBuffer(buffer, 5, "x"), nullptr);
}
