// The stages of a run, from the octree to the written picture, and the
// program entry that chains them.
#ifndef PELLAR_RENDERING_STAGES_H
#define PELLAR_RENDERING_STAGES_H

int plannar_init();
int ilumtree_init();
void ilumtree_exit();
int shadowmapsrender();
int photon_init();
void photon_exit();
int energy_init();
void energy_exit();
// 1 when the picture was written; 0 when it was abandoned or could not be
// allocated or written.
int render();

// What a build puts together: its version tag, its parser and its stages.
// Tests and build variants substitute pieces of it.
struct program_parts {
    const char *version_tag;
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
};

extern const program_parts standard_program;

// Exit status: 0 when the picture was written, 1 on any failure, 2 when no
// scene file was named.
int pellar_main(int argc, char **argv, program_parts const &parts);

#endif
