// How much of a light reaches a point: the shadow line's crossings, found by
// the octree's walk and by the unbounded objects, each filtered by its
// object's blend.
#ifndef PELLAR_SHADING_TRANSMISSION_H
#define PELLAR_SHADING_TRANSMISSION_H


#include "geometry/vectoraxis.h"

class object;
class oct_root;

// The three ways a light is let through.
enum class transmission {
    point,         // to a point light: the line ends at the light
    point_caustic, // as point, but a caustic-causing surface blocks the light
    parallel,      // a parallel light: the line has no far end
};

// The kind of a positioned light's shadow line: on the photon-map road
// (caustic_road) a caustic-causing surface blocks the light, whose light
// arrives through the caustics photon map instead.
inline transmission point_kind(bool caustic_road)
{
    return caustic_road ? transmission::point_caustic : transmission::point;
}

// Whether every crossing of o stops the light and leaves it black: a plain
// object whose blend blocks.
bool stops_outright(object *o);

// Lets every crossing of the shadow line l found in tree (its octree walk
// and its unbounded objects) act on the colour. For the point kinds the light
// sits at l.origin + l.direction; for a parallel light l.direction is used as
// given.
// (The line travels as its two vectors, which a call passes in registers:
// a line the caller has just built is not read back from memory.)
void transmit(oct_root &tree, vec from, vec dir, rgb *colour, transmission kind);
inline void transmit(oct_root &tree, line const &l, rgb *colour, transmission kind)
{
    transmit(tree, l.origin, l.direction, colour, kind);
}

// The queries under their own names, kept apart from the blends (a plain
// function named blend would hide the class). Shadow line from a point to a
// light at origin + direction: every crossing's blend acts on the colour;
// crossings within outsidesize of either end are ignored.
namespace shadow {
void blend(oct_root &tree, line const &l, rgb *colour);
// As blend(), but a surface that causes caustics blocks the light.
void blendpm(oct_root &tree, line const &l, rgb *colour);
// Shadow line of a parallel light: no far end.
void blendinf(oct_root &tree, line const &l, rgb *colour);
} // namespace shadow

#endif
