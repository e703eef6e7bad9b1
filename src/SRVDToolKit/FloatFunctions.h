#pragma once

namespace SRVD {

// Strict epsilon comparisons: a difference equal to the epsilon is not equal,
// and NaN is never equal or zero.
bool isFloatEqual(float a, float b);
bool isFloatZero(float x);
bool isDoubleEqual(double a, double b);
bool isDoubleZero(double x);
bool isLongDoubleEqual(long double a, long double b);
bool isLongDoubleZero(long double x);

double convertDegreesToRadians(double degrees);
double convertRadiansToDegrees(double radians);

} // namespace SRVD
