#include "shading/bump.h"

bump _stdbum;
