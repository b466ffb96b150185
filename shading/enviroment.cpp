#include "shading/enviroment.h"

