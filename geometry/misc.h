// Shared helpers with no home of their own.
#ifndef PELLAR_GEOMETRY_MISC_H
#define PELLAR_GEOMETRY_MISC_H

#include <cstdlib>

// A random fraction rand() * 2^-31 in [0, 1). The C library's rand(), never
// seeded, is the only source of randomness, so every draw is one call here
// or to rand() itself, one per statement: the draw order is part of the
// picture. glibc's largest rand() rounds to 2^31 as a float, and a product of
// exactly 1 would overrun set indices and stall radical-inverse steps, so it
// is answered by the largest float below 1.
inline float randfrac()
{
    float u = (float)rand() * 4.656613e-10f;
    if (u >= 1.0f) u = 0.99999994f;
    return u;
}

// Float to int conversion that saturates instead of invoking undefined
// behaviour; NaN converts to 0.
int float2int(float f);

#endif
