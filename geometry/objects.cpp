/*
 * Forwards collisions and normals of placed objects to their shape, then bends the normal and
 * colours the hit through a surface. object_p uses one surface and blend; objectmulti_p picks both
 * from tables by the surface index the shape reports for its last hit.
 */
#include "geometry/objects.h"

#include "geometry/shapes.h"
#include "shading/surface.h"

float object_p::collide(line const &l, float tmin) { return myshape->collide(l, tmin); }

float object_p::collide_below(line const &l, float tmin, float below) { return myshape->collide_below(l, tmin, below); }

void object_p::normal(vec const &p, vec &n)
{
    myshape->normal(p, n);
    // The hit surface's bump shifts the shape's normal in place.
    sface()->mybump->shift(&n, p);
}

void object_p::getcol(ray const &r, rgb &col) { sface()->getcol(r, col); }

objectmulti_p::objectmulti_p(shape *s, surface *sf, blend *b) : object(s)
{
    count = s->maxsurface();
    // With no surfaces reported the tables stay empty, and sface() and blnd() answer null.
    int n = count > 0 ? count : 0;
    surfaces.assign(n, sf);
    blends.assign(n, b);
    esurface = sf;
}

// The index of the last hit; a shape answering outside its own range falls
// back to the first entry rather than reading past the table.
int objectmulti_p::current()
{
    int i = myshape->lastsurface();
    return (i >= 0 && i < count) ? i : 0;
}

float objectmulti_p::collide(line const &l, float tmin) { return myshape->collide(l, tmin); }

void objectmulti_p::normal(vec const &p, vec &n)
{
    myshape->normal(p, n);
    sface()->mybump->shift(&n, p);
}

void objectmulti_p::getcol(ray const &r, rgb &col) { sface()->getcol(r, col); }

surface *objectmulti_p::sface() { return count > 0 ? surfaces[current()] : nullptr; }

blend *objectmulti_p::blnd() { return count > 0 ? blends[current()] : nullptr; }

bool objectmulti_p::setsurface(int index, surface *sf)
{
    if (index < 0 || index >= count) return false;
    surfaces[index] = sf;
    // Positive dissize makes this surface the one esface() reports; the latest such wins.
    if (sf->dissize() > 0.0f) esurface = sf;
    return true;
}

bool objectmulti_p::setblend(int index, blend *b)
{
    if (index < 0 || index >= count) return false;
    blends[index] = b;
    return true;
}
