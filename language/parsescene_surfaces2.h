// The surface kinds of the mirror, glass, see-through, composite, wrapper
// and gathering families: their readers, reached from parsesurface.
#ifndef PELLAR_LANGUAGE_PARSESCENE_SURFACES2_H
#define PELLAR_LANGUAGE_PARSESCENE_SURFACES2_H

class surface;

// Whether kind (1-based index in s_surfaces) belongs to these families.
bool ismirrorkind(int kind);
// Reads the arguments of such a kind from pc and answers the new surface,
// owned by the caller, or null when its memory could not be had.
surface *parsemirrorkind(int kind);

#endif
