// Stages whose features no scene can ask for yet: each does what it does for
// a scene that uses none of its features.
#include "rendering/stages.h"

int plannar_init() { return 1; }
int ilumtree_init() { return 1; }
void ilumtree_exit() {}
int shadowmapsrender() { return 1; }
