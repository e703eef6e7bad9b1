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

// The direction from the first point to the second, in radians (atan2).
double angleBetweenPoints(double x1, double y1, double x2, double y2);
double distanceBetweenPoints(double x1, double y1, double x2, double y2);

} // namespace SRVD
