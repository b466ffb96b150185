// The surface kinds of the mirror, glass, see-through, composite, wrapper
// and gathering families: their readers, reached from parsesurface.
#ifndef PELLAR_LANGUAGE_PARSESCENE_SURFACES2_H
#define PELLAR_LANGUAGE_PARSESCENE_SURFACES2_H

class surface;

// Whether kind (1-based index in s_surfaces) belongs to these families: the
// kind table's row reads it with parsemirrorkind.
bool ismirrorkind(int kind);
// Reads the arguments of such a kind from pc and answers the new surface,
// owned by the caller; no memory for it raises "No memory".
surface *parsemirrorkind(int kind);

#endif
