// The older build's executable: main hands its build to the common program
// entry.
#include "morphos/build.h"

int main(int argc, char **argv) { return pellar_main(argc, argv, morphos::build); }
