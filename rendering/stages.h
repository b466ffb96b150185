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

struct language_variant;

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
};

// What a build puts together; main chooses one. The version text is written
// here only.
struct build_variant {
    // "$VER: " followed by the banner.
    const char *version;
    // The scene language; pellar_main puts it in force before parsing.
    const language_variant *language;
    program_parts stages;
};

extern const build_variant standard_build;

// The version text without its "$VER: " prefix.
inline const char *banner(build_variant const &build) { return build.version + 6; }

// Exit status: 0 when the picture was written, 1 on any failure, 2 when no
// scene file was named.
int pellar_main(int argc, char **argv, build_variant const &build);

#endif
