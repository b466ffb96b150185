// How much of a light reaches a point: the shadow line's crossings, found by
// the octree's walk and by the unbounded objects, each filtered by its
// object's blend.
#ifndef PELLAR_SHADING_TRANSMISSION_H
#define PELLAR_SHADING_TRANSMISSION_H

#include "geometry/vectoraxis.h"

// The three ways a light is let through.
enum class transmission {
    point,         // to a point light: the line ends at the light
    point_caustic, // as point, but a caustic-causing surface blocks the light
    parallel,      // a parallel light: the line has no far end
};

// Lets every crossing of the shadow line l act on the colour. For the point
// kinds the light sits at l.origin + l.direction; for a parallel light
// l.direction is used as given.
void transmit(line const &l, rgb *colour, transmission kind);

#endif
