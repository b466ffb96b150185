// The light kinds of the scene language: the keyword table s_lights and the
// reader that turns a kind and its arguments into one light.
#ifndef PELLAR_LANGUAGE_PARSESCENE_LIGHTS_H
#define PELLAR_LANGUAGE_PARSESCENE_LIGHTS_H

#include "language/Parser.h"

class light;

// The light kinds, numbered as getenumarg answers their words.
enum light_kind {
    light_point = 1, light_sharpspot, light_softspot, light_projector1, light_projector21, light_projector21col,
    light_projector22, light_ambient, light_parallel, light_pointball, light_pointwall, light_smapoint, light_name,
    light_dirpoint, light_fadepoint, light_fade, light_end
};

// Light kind words, in the order of light_kind.
extern const kwtable s_lights;

// Reads the arguments of light kind `kind` (1-based index in s_lights) from
// pc and answers the new light, owned by the caller; no memory for it raises
// "No memory". A kind that is not in the table raises "Unknown symbol" before
// anything is read.
light *parselight(int kind);

#endif
