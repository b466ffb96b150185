// The shape kinds of the scene language, and the surface-index clauses of
// the object commands.
#ifndef PELLAR_LANGUAGE_PARSESHAPE_H
#define PELLAR_LANGUAGE_PARSESHAPE_H

#include "language/Parser.h"

class shape;

// Shape kind words, in the order their indices are read by parseshape.
extern const char *const s_shapes[];
// Clause words of "object" and "objectset": next, number.
extern const char *const object_subs[];

// Reads the arguments of shape kind `kind` (1-based index in s_shapes) from
// pc and answers the new shape, which the caller owns, or null when it could
// not be allocated. An index of no kind raises "Unknown symbol" before any
// argument is read.
shape *parseshape(int kind);

#endif
