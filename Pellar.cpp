// The executable: main chooses the build; everything else lives in the core
// library.
#include "program/program.h"

int main(int argc, char **argv) { return pellar_main(argc, argv, standard_build); }
