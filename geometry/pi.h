// Every π the renderer uses, each at the precision its formula was written
// with. They are different numbers on purpose: float formulas take the float
// nearest π (and its exact halves and multiples), double formulas the
// double of the twelve-digit 3.14159265359. Changing a digit of any one
// changes pictures.
#ifndef PELLAR_GEOMETRY_PI_H
#define PELLAR_GEOMETRY_PI_H

constexpr float PI_F = 3.1415927f;
constexpr float HALF_PI_F = 1.5707964f;
constexpr float TWO_PI_F = 6.2831855f;
constexpr float FOUR_PI_F = 12.566371f;

constexpr double PI_D = 3.14159265359;
constexpr double HALF_PI_D = 1.570796326795;
constexpr double TWO_PI_D = 6.28318530718;

static_assert(HALF_PI_F == PI_F / 2.0f && TWO_PI_F == 2.0f * PI_F && FOUR_PI_F == 4.0f * PI_F,
              "the float multiples of pi are exact");
static_assert(HALF_PI_D == PI_D / 2.0 && TWO_PI_D == 2.0 * PI_D, "the double multiples of pi are exact");

#endif
