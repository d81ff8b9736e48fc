// Number conversions (see convert.h).
#include "system/math/convert/convert.h"

#include <climits>
#include <cmath>

int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Every double at or past these bounds truncates to the limit or beyond it.
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return (int)value;
}
