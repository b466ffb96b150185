// Writes the benchmark terrain as an LWO2 file.
//   make_mesh_lwo2 FACES OUT.lwo
// Prints the number of faces written (the grid rounds FACES).
#include <cstdio>
#include <cstdlib>

#include "../mesh_lwo2.h"

int main(int argc, char **argv)
{
    if (argc != 3 || std::atol(argv[1]) < 2) {
        std::fprintf(stderr, "usage: make_mesh_lwo2 FACES OUT.lwo\n");
        return 2;
    }
    mesh_lwo2::grid g = mesh_lwo2::grid_for(std::atol(argv[1]));
    if ((long)(g.cols + 1) * (g.rows + 1) >= 0xFF00) {
        std::fprintf(stderr, "make_mesh_lwo2: too many points per layer\n");
        return 2;
    }
    if (!mesh_lwo2::write(argv[2], g)) {
        std::fprintf(stderr, "make_mesh_lwo2: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%ld\n", g.faces());
    return 0;
}
