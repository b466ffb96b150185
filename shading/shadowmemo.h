// What the shadow queries (shading/transmission.cpp) keep of the octree
// while it stands, to skip the walks whose answer they are sure of: the
// sphere that stopped the last shadow line from each of a few keys, with
// its room; what the objects in the tree do to light (with seethrough, the
// largest of radius seethrough_r); the rooms of the stopping spheres worked
// out so far, by record (NaN for the others); and the views of the
// stopping spheres from the point lights (geometry/pointview.h).
#ifndef PELLAR_SHADING_SHADOWMEMO_H
#define PELLAR_SHADING_SHADOWMEMO_H

#include <vector>

#include "geometry/octree.h"
#include "geometry/pointview.h"
#include "geometry/vectoraxis.h"

struct shadow_memo {
    struct stopper {
        bool used = false;
        bool parallel = false;
        vec key = vec(0, 0, 0);
        vec ctr = vec(0, 0, 0);
        float rr = 0;
        cube box;
        double boxsize = 0; // boxsize() of its box
        double room = 0;
    };
    static constexpr int stoppers_kept = 8;
    stopper stoppers[stoppers_kept];
    int nextstopper = 0;
    enum class stops : signed char {
        unknown,    // not worked out yet
        mixed,      // some object does something else
        all,        // every one stops it outright
        seethrough, // the others are spheres that let it pass untouched
    };
    stops stopkind = stops::unknown;
    double seethrough_r = 0;
    std::vector<double> rooms;
    viewcache views;

    // The memo of tree t as it stands: this one, emptied first where it
    // was kept of another tree, or of t as it was built before (each has a
    // serial of its own).
    shadow_memo &of(oct_root const &t)
    {
        if (built != t.builds()) {
            reset();
            built = t.builds();
            if (!t.speed.views) views.shut();
        }
        return *this;
    }
    // Forgets everything kept.
    void reset()
    {
        for (stopper &k : stoppers) k.used = false;
        nextstopper = 0;
        stopkind = stops::unknown;
        seethrough_r = 0;
        std::vector<double>().swap(rooms);
        views.reset();
        built = 0;
    }

private:
    unsigned long long built = 0; // no tree's serial
};

// The memo of the shadow queries: a member of the world (program/world.h).
extern shadow_memo &shadowmemo;

#endif
