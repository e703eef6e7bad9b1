#include "platform/mobiledevice/libimobiledevice/AfcLists.h"

#include <gtest/gtest.h>

using namespace platform::mobiledevice;

TEST(AfcLists, KeyValuePairsBecomeInfo)
{
    const char* list[] = {"st_size", "10", "st_ifmt", "S_IFREG", "st_mtime", "1356998400000000000", nullptr};
    const AfcInfo expected{{"st_size", "10"}, {"st_ifmt", "S_IFREG"}, {"st_mtime", "1356998400000000000"}};
    EXPECT_EQ(afcInfoFromList(list), expected);
}

TEST(AfcLists, KeyWithoutValueIsDroppedAndReadingStopsThere)
{
    const char* list[] = {"FSFreeBytes", "4096", "Model", nullptr};
    EXPECT_EQ(afcInfoFromList(list), (AfcInfo{{"FSFreeBytes", "4096"}}));
}

TEST(AfcLists, MissingListsAreEmpty)
{
    EXPECT_TRUE(afcInfoFromList(nullptr).empty());
    EXPECT_TRUE(namesFromList(nullptr).empty());
    const char* empty[] = {nullptr};
    EXPECT_TRUE(afcInfoFromList(empty).empty());
    EXPECT_TRUE(namesFromList(empty).empty());
}

TEST(AfcLists, NamesKeepTheDevicesOrder)
{
    const char* list[] = {".", "..", "b.txt", "A", nullptr};
    EXPECT_EQ(namesFromList(list), (std::vector<std::string>{".", "..", "b.txt", "A"}));
}
