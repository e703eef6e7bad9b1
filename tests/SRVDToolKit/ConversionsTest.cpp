#include "SRVDToolKit/Exception.h"
#include "SRVDToolKit/FloatFunctions.h"
#include "SRVDToolKit/NumberConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace SRVD;

namespace {
const char* const kToSigned = "Error converting an unsigned value to a signed value - 'type' (out of range).";
const char* const kToUnsigned = "Error converting a signed value to an unsigned value - 'type' (out of range).";

template <class F>
std::string refusal(F f)
{
    try {
        f();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 0);
        return e.message();
    }
    return "accepted";
}
} // namespace

TEST(NumberConversions, UnsignedToSignedAtEveryWidth)
{
    EXPECT_EQ(convertUnsignedToSigned(std::uint8_t(127)), 127);
    EXPECT_EQ(convertUnsignedToSigned(std::uint16_t(32767)), 32767);
    EXPECT_EQ(convertUnsignedToSigned(std::uint32_t(2147483647u)), 2147483647);
    EXPECT_EQ(convertUnsignedToSigned(std::uint64_t(9223372036854775807ull)), 9223372036854775807ll);
    EXPECT_EQ(refusal([] { convertUnsignedToSigned(std::uint8_t(128)); }), kToSigned);
    EXPECT_EQ(refusal([] { convertUnsignedToSigned(std::uint16_t(32768)); }), kToSigned);
    EXPECT_EQ(refusal([] { convertUnsignedToSigned(std::uint32_t(2147483648u)); }), kToSigned);
    EXPECT_EQ(refusal([] { convertUnsignedToSigned(std::uint64_t(1) << 63); }), kToSigned);
}

TEST(NumberConversions, SignedToUnsignedAtEveryWidth)
{
    EXPECT_EQ(convertSignedToUnsigned(std::int8_t(0)), 0u);
    EXPECT_EQ(convertSignedToUnsigned(std::int64_t(std::numeric_limits<std::int64_t>::max())),
              std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(refusal([] { convertSignedToUnsigned(std::int8_t(-1)); }), kToUnsigned);
    EXPECT_EQ(refusal([] { convertSignedToUnsigned(std::int16_t(-1)); }), kToUnsigned);
    EXPECT_EQ(refusal([] { convertSignedToUnsigned(std::int32_t(-1)); }), kToUnsigned);
    EXPECT_EQ(refusal([] { convertSignedToUnsigned(std::int64_t(-1)); }), kToUnsigned);
}

TEST(FloatFunctions, StrictEpsilonComparisons)
{
    EXPECT_TRUE(isDoubleEqual(0.1 + 0.2, 0.3));
    EXPECT_FALSE(isFloatZero(std::ldexp(1.0f, -23)));
    EXPECT_TRUE(isFloatZero(std::ldexp(1.0f, -24)));
    EXPECT_FALSE(isDoubleZero(std::ldexp(1.0, -52)));
    EXPECT_TRUE(isDoubleZero(std::ldexp(1.0, -53)));
    EXPECT_FALSE(isLongDoubleZero(std::ldexp(1.0L, -63)));
    EXPECT_TRUE(isLongDoubleEqual(1.0L, 1.0L + std::ldexp(1.0L, -64)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(isDoubleEqual(nan, nan));
    EXPECT_FALSE(isDoubleZero(nan));
    EXPECT_FALSE(isFloatEqual(1.0f, 1.0f + std::ldexp(1.0f, -22)));
    EXPECT_DOUBLE_EQ(convertDegreesToRadians(180.0), M_PI);
    EXPECT_DOUBLE_EQ(convertRadiansToDegrees(M_PI / 2), 90.0);
}
