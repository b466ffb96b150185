// The stages of a run, from the octree to the written picture, and the
// table a build chains them by (the program entry is program/program.h).
#ifndef PELLAR_RENDERING_STAGES_H
#define PELLAR_RENDERING_STAGES_H

int plannar_init();
int ilumtree_init();
void ilumtree_exit();
int photon_init();
void photon_exit();
int energy_init();
void energy_exit();
// 1 when the picture was written; 0 when it was abandoned or could not be
// allocated or written.
int render();

struct rgb;
class scene;
class l_set2;

// The common build's rules where the builds render differently; the
// defaults of program_parts below.
// Whether a pixel and its left or upper neighbour lie on a colour edge (both
// are then refined): they differ by more than antialiassens in some channel
// and one of them is darker than antialias_oversample.
bool edge_pair_common(rgb const &pixel, rgb const &neighbour);
// The refinement of antialias mode 2: the corner-subdivision sampler.
void adaptive_pass_common(scene &query);
// The patch-light set of a luminous shape that can be cut, before members
// are added; null without memory.
l_set2 *patchset_common(int capacity, int minsamples, int maxsamples, float threshold);

// The stages a build chains, from the parser to the written picture. Tests
// substitute pieces of it.
struct program_parts {
    void (*parsescene)(char *text);
    int (*oct_init)();
    void (*oct_exit)();
    int (*plannar_init)();
    int (*ilumtree_init)();
    void (*ilumtree_exit)();
    int (*shadowmapsrender)();
    int (*photon_init)();
    void (*photon_exit)();
    int (*energy_init)();
    void (*energy_exit)();
    int (*render)();
    // Rules the stages above follow where the builds differ, chosen once per
    // call of the stage that uses them (never per ray): the edge marking of
    // every antialiasing pass, the pass of antialias mode 2, and the set
    // plannar_init makes of a shape's patch lights.
    bool (*edge_pair)(rgb const &pixel, rgb const &neighbour) = edge_pair_common;
    void (*adaptive_pass)(scene &query) = adaptive_pass_common;
    l_set2 *(*make_patchset)(int capacity, int minsamples, int maxsamples, float threshold) = patchset_common;
};

// The parts of the build running: the program entry puts its build's in
// force for the run (and restores the previous ones after it); the common
// rules (common_rules below) otherwise. The render driver, markedges and
// plannar_init read their rules here.
extern const program_parts *parts_in_force;
// The common build's rules, with no stage of their own.
extern const program_parts common_rules;

#endif
