#include "shading/lights.h"

dlisterdel<light> lghts;
