// Puts a build's stages in force for one scope, as pellar_main does for a
// run, and puts the previous ones back.
#ifndef PELLAR_TESTS_PARTS_IN_FORCE_H
#define PELLAR_TESTS_PARTS_IN_FORCE_H

#include "program/program.h"

struct parts_swap {
    program_parts parts;
    program_parts const *saved;
    explicit parts_swap(program_parts const &p) : parts(p), saved(parts_in_force) { parts_in_force = &parts; }
    ~parts_swap() { parts_in_force = saved; }
    parts_swap(parts_swap const &) = delete;
    parts_swap &operator=(parts_swap const &) = delete;
};

#endif
