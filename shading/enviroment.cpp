#include "shading/enviroment.h"

dlisterdel<enviroment> envs;
