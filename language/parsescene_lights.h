// The light kinds of the scene language: the keyword table s_lights and the
// reader that turns a kind and its arguments into one light.
#ifndef PELLAR_LANGUAGE_PARSESCENE_LIGHTS_H
#define PELLAR_LANGUAGE_PARSESCENE_LIGHTS_H

class light;

extern const char *const s_lights[];

// Reads the arguments of light kind `kind` (1-based index in s_lights) from
// pc and answers the new light, owned by the caller; null when it could not
// be made. A kind that is not in the table raises "Unknown symbol" before
// anything is read.
light *parselight(int kind);

#endif
