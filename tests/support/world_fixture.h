// Everything the in-process scene tests have: the world reset and the probes
// of every layer, with the headers the old single fixture brought along.
// Kept as an umbrella so that tests written against it still build; new
// tests include world_reset.h and the narrower *_probes.h they need.
#ifndef PELLAR_TESTS_WORLD_FIXTURE_H
#define PELLAR_TESTS_WORLD_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "expect_colour.h"
#include "fork_child.h"
#include "geometry/misc.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "geometry_probes.h"
#include "language/Parser.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "program/world.h"
#include "rendering/Multip_Base.h"
#include "rendering/antialias.h"
#include "rendering/render.h"
#include "rendering_probes.h"
#include "scratch_dir.h"
#include "shading/background.h"
#include "shading/blends.h"
#include "shading/enviroment.h"
#include "shading/lights.h"
#include "shading/surfaces.h"
#include "shading/texture.h"
#include "shading_probes.h"
#include "test_rng.h"
#include "world_reset.h"

#endif
