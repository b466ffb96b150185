// Objects: a shape placed in the scene with the surface that colours it and
// the blend that decides how it passes light along shadow rays.
#ifndef PELLAR_GEOMETRY_OBJECTS_H
#define PELLAR_GEOMETRY_OBJECTS_H

#include <vector>

#include "geometry/lister_d.h"
#include "geometry/smallpool.h"
#include "geometry/vectoraxis.h"

class shape;
class surface;
class blend;
class ray;

class object {
public:
    // A scene places objects by the hundred thousand: the plain kind is pooled.
    PELLAR_SMALLPOOL_ALLOC(32)
    // The placed shape; owned by the symbol table or an object set.
    shape *myshape;

    object() : myshape(nullptr) {}
    explicit object(shape *s) : myshape(s) {}
    object(object const &) = delete;
    object &operator=(object const &) = delete;
    virtual ~object() {}

    // Nearest parameter beyond tmin, or -1 (the bare base answers 0).
    virtual float collide(line const &, float) { return 0.0f; }
    // As collide(), knowing a hit at `below` (shape::collide_below()).
    virtual float collide_below(line const &l, float tmin, float below)
    {
        (void)below;
        return collide(l, tmin);
    }
    // Shading normal at a point found by the last collide().
    virtual void normal(vec const &, vec &) {}
    // Colour seen along a ray that hit this object.
    virtual void getcol(ray const &, rgb &col) { col = rgb(0.5f, 0.5f, 0.5f); }
    // Surface for shading, photons, the caustics and the luminous tests.
    virtual surface *sface() { return nullptr; }
    // Surface for the radiosity solution.
    virtual surface *esface() { return nullptr; }
    // Blend applied by the shadow queries.
    virtual blend *blnd() = 0;
};

// One surface and one blend for the whole shape.
class object_p : public object {
public:
    object_p(shape *s, surface *sf, blend *b) : object(s), mysurface(sf), myblend(b) {}
    float collide(line const &l, float tmin) override;
    float collide_below(line const &l, float tmin, float below) override;
    void normal(vec const &p, vec &n) override;
    void getcol(ray const &r, rgb &col) override;
    surface *sface() override { return mysurface; }
    surface *esface() override { return mysurface; }
    blend *blnd() override { return myblend; }

    surface *mysurface;  // not owned
    blend *myblend;      // not owned
};

static_assert(sizeof(object_p) == 32, "object_p fills one pooled slot");

// A surface and a blend per surface index of the shape, chosen by the index
// of the last hit.
class objectmulti_p : public object {
public:
    objectmulti_p(shape *s, surface *sf, blend *b);
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &n) override;
    void getcol(ray const &r, rgb &col) override;
    surface *sface() override;
    surface *esface() override { return esurface; }
    blend *blnd() override;

    // Both answer whether the index lies within the shape's indices; an
    // index outside changes nothing.
    bool setsurface(int index, surface *sf);
    bool setblend(int index, blend *b);

    std::vector<surface *> surfaces;  // the table; the surfaces are not owned
    std::vector<blend *> blends;
    int count;
    surface *esurface;

private:
    int current();
};

// The objects of the scene, in order of creation (a member of the world,
// program/world.h).
extern dlisterdel<object> &objs;

#endif
