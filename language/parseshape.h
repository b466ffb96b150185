// The shape kinds of the scene language, and the surface-index clauses of
// the object commands.
#ifndef PELLAR_LANGUAGE_PARSESHAPE_H
#define PELLAR_LANGUAGE_PARSESHAPE_H

#include "language/Parser.h"

class shape;

// The shape kinds, numbered as getenumarg answers their words.
enum shape_kind {
    shape_wall = 1, shape_sphere, shape_insphere, shape_triangle, shape_trimesh, shape_inttrimesh, shape_tube,
    shape_cone, shape_paraboloid, shape_circle, shape_square, shape_ellipsoid, shape_and2, shape_or2, shape_sub2,
    shape_box, shape_eliptube, shape_elipcone, shape_elipparaboloid, shape_neg, shape_sside, shape_end
};

// Shape kind words, in the order of shape_kind.
extern const kwtable s_shapes;
// Clause words of "object" and "objectset": next, number.
extern const char *const object_subs[];

// Reads the arguments of shape kind `kind` (1-based index in s_shapes) from
// pc and answers the new shape, which the caller owns; no memory for it
// raises "No memory". An index of no kind raises "Unknown symbol" before any
// argument is read.
shape *parseshape(int kind);

#endif
