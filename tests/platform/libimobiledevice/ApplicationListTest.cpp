#include "platform/mobiledevice/libimobiledevice/ApplicationList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::mobiledevice;

namespace {

PlistPtr parseXml(const std::string& body)
{
    return parsePlist("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>");
}

std::vector<std::string> keysInOrder(plist_t dict)
{
    std::vector<std::string> keys;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, iter, &key, &value);
        if (!key)
            break;
        keys.emplace_back(key);
        std::free(key);
    }
    std::free(iter);
    return keys;
}

} // namespace

TEST(ApplicationList, LookupAsksForAppsOfEveryTypeWithTheAttributesTheListUses)
{
    const PlistPtr options = applicationLookupOptions();
    EXPECT_EQ(plistString(options.get(), "ApplicationType"), "Any");
    plist_t attributes = plist_dict_get_item(options.get(), "ReturnAttributes");
    ASSERT_EQ(plist_get_node_type(attributes), PLIST_ARRAY);
    std::vector<std::string> asked;
    for (uint32_t i = 0; i < plist_array_get_size(attributes); ++i)
        asked.push_back(plistStringValue(plist_array_get_item(attributes, i)));
    for (const char* needed : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName", "CFBundleVersion",
                               "ApplicationType", "Container", "UIFileSharingEnabled"})
        EXPECT_NE(std::find(asked.begin(), asked.end(), needed), asked.end()) << needed;
}

TEST(ApplicationList, AnswerIsKeyedByIdentifierInTheAnswersOrder)
{
    PlistPtr answer = parseXml(R"(<array>
        <dict><key>CFBundleIdentifier</key><string>com.example.zeta</string>
              <key>CFBundleName</key><string>Zeta</string><key>CFBundleVersion</key><string>1.1</string></dict>
        <string>not an app</string>
        <dict><key>CFBundleName</key><string>No identifier</string></dict>
        <dict><key>CFBundleIdentifier</key><integer>7</integer></dict>
        <dict><key>CFBundleIdentifier</key><string></string></dict>
        <dict><key>CFBundleIdentifier</key><string>com.example.alpha</string>
              <key>CFBundleDisplayName</key><string>Alpha</string>
              <key>UIFileSharingEnabled</key><true/></dict>
    </array>)");
    ASSERT_TRUE(answer);
    PlistPtr apps = applicationsByIdentifier(answer.get());
    answer.reset(); // the result must own copies
    ASSERT_TRUE(apps);
    EXPECT_EQ(keysInOrder(apps.get()), (std::vector<std::string>{"com.example.zeta", "com.example.alpha"}));
    plist_t zeta = plist_dict_get_item(apps.get(), "com.example.zeta");
    EXPECT_EQ(plistString(zeta, "CFBundleName"), "Zeta");
    EXPECT_EQ(plistString(zeta, "CFBundleVersion"), "1.1");
    plist_t alpha = plist_dict_get_item(apps.get(), "com.example.alpha");
    EXPECT_EQ(plistString(alpha, "CFBundleDisplayName"), "Alpha");
    EXPECT_EQ(plistBool(alpha, "UIFileSharingEnabled"), true);
}

TEST(ApplicationList, EmptyAnswerIsAnEmptyDictionaryAndAnythingButAnArrayIsNull)
{
    PlistPtr empty = parseXml("<array/>");
    PlistPtr apps = applicationsByIdentifier(empty.get());
    ASSERT_TRUE(apps);
    EXPECT_EQ(plist_dict_get_size(apps.get()), 0u);

    PlistPtr dict = parseXml("<dict/>");
    EXPECT_FALSE(applicationsByIdentifier(dict.get()));
    EXPECT_FALSE(applicationsByIdentifier(nullptr));
}
