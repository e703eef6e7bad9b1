#include "device/PathFunctions.h"

#include <gtest/gtest.h>

TEST(PathFunctions, BundleIdentifiersThatCanNameTheirIconFile)
{
    struct Case {
        std::string identifier;
        bool usable;
    };
    const Case cases[] = {
        {"com.example.notes", true},
        {"", false},
        {"..", false},
        {"escape/../../x", false},
        {std::string("com.example\0.x", 15), false},
        // "<identifier>.png" must fit a file name of 255 bytes.
        {std::string(251, 'a'), true},
        {std::string(252, 'a'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUsableBundleIdentifier(c.identifier), c.usable) << c.identifier.size() << " " << c.identifier;
}
