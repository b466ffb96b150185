// The surface kinds of the scene language: the keyword table s_surfaces and
// the readers that turn a kind and its arguments into one surface.
#ifndef PELLAR_LANGUAGE_PARSESCENE_SURFACES_H
#define PELLAR_LANGUAGE_PARSESCENE_SURFACES_H

class surface;

// 66 words; the empty words (46, 50 and 51) make nothing.
extern const char *const s_surfaces[];

// Reads the arguments of surface kind `kind` (1-based index in s_surfaces)
// from pc and answers the new surface, owned by the caller. A kind that is
// not in the table raises "Unknown symbol" before anything is read; a kind
// that makes nothing raises "No memory".
surface *parsesurface(int kind);
// The three ranges parsesurface dispatches to (kinds 0-29, 30-59, 60 on);
// each answers null for a kind that makes nothing.
surface *parsesurface1(int kind);
surface *parsesurface2(int kind);
surface *parsesurface3(int kind);

#endif
