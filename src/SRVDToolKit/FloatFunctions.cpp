#include "FloatFunctions.h"

#include <cfloat>
#include <cmath>
#include <numbers>

namespace SRVD {

namespace {
// 2^-63: the epsilon of the 64-bit significand of x87 extended precision.
constexpr long double kLongDoubleEpsilon = 1.0842021724855044340e-19L;
} // namespace

bool isFloatEqual(float a, float b)
{
    return std::fabs(a - b) < FLT_EPSILON;
}
bool isFloatZero(float x)
{
    return std::fabs(x) < FLT_EPSILON;
}
bool isDoubleEqual(double a, double b)
{
    return std::fabs(a - b) < DBL_EPSILON;
}
bool isDoubleZero(double x)
{
    return std::fabs(x) < DBL_EPSILON;
}
bool isLongDoubleEqual(long double a, long double b)
{
    return std::fabs(a - b) < kLongDoubleEpsilon;
}
bool isLongDoubleZero(long double x)
{
    return std::fabs(x) < kLongDoubleEpsilon;
}

double convertDegreesToRadians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}
double convertRadiansToDegrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

double angleBetweenPoints(double x1, double y1, double x2, double y2)
{
    return std::atan2(y2 - y1, x2 - x1);
}
double distanceBetweenPoints(double x1, double y1, double x2, double y2)
{
    return std::hypot(x1 - x2, y1 - y2);
}

} // namespace SRVD
