// The executable: main chooses the build; everything else lives in the core
// library.
#include "geometry/bigbuffer.h"
#include "program/program.h"

int main(int argc, char **argv)
{
    bigbuffer_heap_in_large_pages();
    return pellar_main(argc, argv, standard_build);
}
