/*
 * The crossing rules of three blend kinds: an opaque crossing blacks out the light and stops it,
 * and a partial crossing absorbs by thickness.
 */
#include "shading/blends.h"

#include <cmath>

#include "shading/texture.h"

bool b_total::modcol(rgb *col, line const &, object *, float)
{
    col->clear();
    return false;
}

// The thickness in float, the exponential in double.
bool b_partial::modcol(rgb *col, line const &, object *, float tin, float tout)
{
    // The entry is before the exit, so d is negative and every factor is below 1: a thickness of
    // 500 with kabs 500 keeps exp(-1), about 0.37.
    float d = tin - tout;
    col->red = (float)(col->red * std::exp((double)(d / kabs.red)));
    col->green = (float)(col->green * std::exp((double)(d / kabs.green)));
    col->blue = (float)(col->blue * std::exp((double)(d / kabs.blue)));
    return true;
}

bool b_superficial::modcol(rgb *col, line const &l, object *, float t)
{
    tex->modifycol(col, l.origin + t * l.direction);
    return true;
}
