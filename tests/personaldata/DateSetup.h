#pragma once

#include "personaldata/RecordFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

// Date texts of the tests: a given zone and the C locale's "%x %X".
inline void useTimeZone(const char* zone)
{
    ::setenv("TZ", zone, 1);
    ::tzset();
    ASSERT_TRUE(setFormattedDateLocale("C"));
}

inline std::string expectedFile(const std::string& name)
{
    return std::string(QUENBAR_EXPECTED_DIR) + "/" + name;
}
