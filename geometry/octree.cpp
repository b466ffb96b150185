#include "geometry/octree.h"

oct_root oct_tree;

int oct_root::oct_init() { return 1; }

void oct_root::oct_exit() {}
