// The program with one of the tables that speed up the octree's queries
// switched off, to measure what it buys and what it costs against the same
// build with all of them: bench/crowd.sh runs the two side by side.
//   pellar_without grids|lanes|views|all scene_filename [picture_name.bmp]
// The pictures and the console text are the program's own: none of these
// tables changes an answer.
#include <cstring>
#include <iostream>

#include "geometry/bigbuffer.h"
#include "geometry/octree.h"
#include "program/program.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: pellar_without grids|lanes|views|all scene_filename [picture_name.bmp]\n";
        return 2;
    }
    char const *what = argv[1];
    bool all = std::strcmp(what, "all") == 0;
    oct_root::speedups &s = oct_tree.speed;
    if (all || std::strcmp(what, "grids") == 0) s.grids = false;
    if (all || std::strcmp(what, "lanes") == 0) s.lanes = false;
    if (all || std::strcmp(what, "views") == 0) s.views = false;
    if (s.grids && s.lanes && s.views) {
        std::cerr << "pellar_without: nothing called " << what << " to switch off\n";
        return 2;
    }
    bigbuffer_heap_in_large_pages();
    argv[1] = argv[0];
    return pellar_main(argc - 1, argv + 1, standard_build);
}
