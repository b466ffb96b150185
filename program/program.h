// The program entry: a build is a scene language and a table of stages, and
// pellar_main runs one scene file through them. main chooses the build.
#ifndef PELLAR_PROGRAM_PROGRAM_H
#define PELLAR_PROGRAM_PROGRAM_H

#include "rendering/stages.h"

struct language_variant;

// What a build puts together. The version text is written here only.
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

// The shadow-map stage of the standard build: the maps the symbols hold when
// it starts, in the table's order of definition, each under the name of the
// symbol that holds it (an alias names the map it stands for then).
int symbol_shadowmaps_render();

#endif
