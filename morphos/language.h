// The scene language of the older build: the first 55 command words of the
// common table with the same handlers and indices, no function "scl(", its
// own readers of vector and axis arguments, and the older forms of the
// commands that language_variant lets a build change (language/variant.h).
#ifndef PELLAR_MORPHOS_LANGUAGE_H
#define PELLAR_MORPHOS_LANGUAGE_H

#include "geometry/vectoraxis.h"
#include "language/variant.h"

namespace morphos {

extern const language_variant variant_language;

// Vector argument: a literal runs on past its ')' to the next ';' or ',';
// anything else is a name, whose value answers get3() (axes do not).
vec getvecarg(char **cursor);
// Axis argument: the common forms, but a literal runs on past its '>' to the
// next ';' or ',' only.
axis getaxisarg(char **cursor);
// The LWOB reader alone, without a listing: an LWO2 file delivers nothing.
meshloader *mesh_reader(char const *path);

} // namespace morphos

#endif
