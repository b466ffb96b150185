// The program with one of the tables that speed up the octree's queries
// switched off, to measure what it buys and what it costs against the same
// build with all of them: bench/crowd.sh runs the two side by side.
//   pellar_without grids|lanes|views|all[,...] scene_filename [picture_name.bmp]
// (several, joined by commas: "grids,lanes" is the plain leaf loop)
// The pictures and the console text are the program's own: none of these
// tables changes an answer.
#include <algorithm>
#include <iostream>
#include <string>

#include "geometry/bigbuffer.h"
#include "geometry/octree.h"
#include "program/program.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: pellar_without grids|lanes|views|all[,...] scene_filename [picture_name.bmp]\n";
        return 2;
    }
    oct_root::speedups &s = oct_tree.speed;
    std::string list = argv[1];
    for (size_t at = 0; at <= list.size();) {
        size_t end = std::min(list.find(',', at), list.size());
        std::string what = list.substr(at, end - at);
        bool all = what == "all";
        if (all || what == "grids") s.grids = false;
        if (all || what == "lanes") s.lanes = false;
        if (all || what == "views") s.views = false;
        if (!all && what != "grids" && what != "lanes" && what != "views") {
            std::cerr << "pellar_without: nothing called " << what << " to switch off\n";
            return 2;
        }
        at = end + 1;
    }
    bigbuffer_heap_in_large_pages();
    argv[1] = argv[0];
    return pellar_main(argc - 1, argv + 1, standard_build);
}
