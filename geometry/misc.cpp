/*
 * Float to int that clamps out-of-range values and maps NaN to 0.
 */
#include "geometry/misc.h"

#include <climits>

int float2int(float f)
{
    if (f != f) return 0;
    if (f >= 2147483648.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return (int)f;
}
