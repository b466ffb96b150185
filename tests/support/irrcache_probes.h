// What the irradiance-cache tests share: boxes given by two corners,
// records filed without gradients, and a fixture that hands the scene cube
// and the cache back as it found them.
#ifndef PELLAR_TESTS_IRRCACHE_PROBES_H
#define PELLAR_TESTS_IRRCACHE_PROBES_H

#include <gtest/gtest.h>

#include "geometry/octree.h"
#include "program/world.h"
#include "rendering/stages.h"
#include "shading/irrcache.h"

inline cube box(vec const &lo, vec const &hi)
{
    cube c(lo);
    c.expand(hi);
    return c;
}

// Files a record with no gradients.
inline illumdata *put(ioctree &t, float radius, vec const &p, rgb irr, float dist, vec n = vec(0, 0, 1))
{
    illumdata *d = t.adata(radius, p);
    d->irradiance = irr;
    d->surfnormal = n;
    d->dist = dist;
    return d;
}

// Settings at their defaults; the scene cube the tests move and the cache
// the stage fills are restored or emptied after each test.
class irrcache_fixture : public ::testing::Test {
protected:
    cube saved_scene;
    void SetUp() override
    {
        reset_settings();
        saved_scene = scenecube;
    }
    void TearDown() override
    {
        scenecube = saved_scene;
        ilumtree_exit();
        reset_settings();
    }
};

#endif
