// Stages whose features no scene can ask for yet: each does what it does for
// a scene that uses none of its features.
#include "rendering/stages.h"

int energy_init() { return 1; }
void energy_exit() {}
