// The analytic shape kinds. Their interface and the radiosity records are in
// geometry/shape.h.
#ifndef PELLAR_GEOMETRY_SHAPES_H
#define PELLAR_GEOMETRY_SHAPES_H

#include "geometry/shape.h"
#include "geometry/smallpool.h"
#include "geometry/vectoraxis.h"

// The plane n.p + d = 0 ("wall").
class sh_flatsurface : public shape {
public:
    sh_flatsurface() : d(0.0f), n(0.0f, 1.0f, 0.0f) {}
    sh_flatsurface(vec const &normal, vec const &point);
    float collide(line const &l, float tmin) override;
    // The plane's own test, without a second dispatch: an unbounded plane is
    // asked by every shadow line.
    float collide_below(line const &l, float tmin, float below) override;
    void normal(vec const &p, vec &out) override;

    float d;
    vec n;
};

class sh_sphere : public shape {
public:
    // Scenes hold spheres by the hundred thousand: pooled, at their own
    // size and not the allocator's.
    PELLAR_SMALLPOOL_ALLOC(40)
    sh_sphere() : r(1.0f), rr(1.0f), ctr(0.0f, 0.0f, 0.0f) {}
    sh_sphere(vec const &centre, float radius);
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override;
    int cubes(cube *buf) override;
    int discretize(e_subfacedata *buf, float size) override;
    int undiscretize(int u, int v) override;
    int patchgrids(patch_grid_frame *out) override;

    float r, rr;
    vec ctr;
};

// A sphere seen from inside: the normal points to the centre.
class sh_insphere : public sh_sphere {
public:
    sh_insphere(vec const &centre, float radius) : sh_sphere(centre, radius) {}
    void normal(vec const &p, vec &out) override;
};

// The plane of the triangle a, b, c: unit normal (a - c) x (b - c), constant,
// and the coordinate the inside test leaves out (ties keep z, then y). Shared
// by the lone triangle and the mesh faces so that both cut rays alike.
void triangle_plane(vec const &a, vec const &b, vec const &c, vec &n, float &d, int &drop);
// The inside test of a point of that plane; edges and corners are outside.
bool triangle_inside(int drop, vec const &a, vec const &b, vec const &c, vec const &p);

class sh_triangle : public shape {
public:
    sh_triangle() : c0(nullptr), c1(nullptr), c2(nullptr), sectors(0), bands(0) {}
    sh_triangle(vec const &a, vec const &b, vec const &c);
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override;
    int cubes(cube *buf) override;
    int discretize(e_subfacedata *buf, float size) override;
    int undiscretize(int u, int v) override;
    int patchgrids(patch_grid_frame *out) override;

    // Plane data and the coordinate left out of the inside test.
    void countd();
    // Orders the corners by sharpness for the radiosity patches.
    void findcorners();
    // Inside test of a point of the plane; edges and corners are outside.
    bool hit(vec const &p) const;

    vec *c0, *c1, *c2;
    int sectors, bands;
    vec pa, pb, pc;
    vec n;
    float d;
    int drop;
};

// The capped kinds of revolution: surface index 0 is the side, 1 the base
// cap, 2 the top cap, kept from the last hit.
class sh_capped : public shape {
public:
    void pushnormal(normal_data *s) override { s->index = lastsurf; }
    void popnormal(normal_data *s) override { lastsurf = (unsigned char)s->index; }
    int lastsurface() override { return lastsurf; }
    int maxsurface() override { return 3; }

    unsigned char lastsurf;

protected:
    sh_capped() : lastsurf(0) {}
};

// The radiosity patch grids of a capped kind whose two caps differ.
class sh_twocaps : public sh_capped {
public:
    int undiscretize(int u, int v) override;
    int patchgrids(patch_grid_frame *out) override;
    patch_grid_ref patchgrid() override;
    // The cut of the side once its per-row radius is known; the counts are
    // set by the kind.
    int fill(e_subfacedata *buf, float r1, float r2, float h, vec const &pos, axis const &ax);
    // The kind's frame, end radii and height, and its side radius at row i
    // (local height z).
    virtual void geometry(vec &pos, axis &ax, float &r1, float &r2, float &h) = 0;
    virtual float sideradius(int i, float z) = 0;

    int baserings, toprings, siderows, columns;

protected:
    sh_twocaps() : baserings(0), toprings(0), siderows(0), columns(0) {}
};

// A capped cylinder along the frame's Z row, base cap at pos.
class sh_tube : public sh_capped {
public:
    sh_tube(vec const &pos, axis const &frame, float r, float h);
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override;
    int cubes(cube *buf) override;
    int discretize(e_subfacedata *buf, float size) override;
    int undiscretize(int u, int v) override;
    int patchgrids(patch_grid_frame *out) override;
    patch_grid_ref patchgrid() override;

    int caprings, siderows, columns;
    vec pos;
    axis ax;
    float r, rr, h;
};

// A capped cone: radius r1 at local z 0, r2 at local z h.
class sh_cone : public sh_twocaps {
public:
    sh_cone(vec const &pos, axis const &frame, float r1, float r2, float h);
    void geometry(vec &p, axis &a, float &ra, float &rb, float &height) override;
    float sideradius(int i, float z) override;
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override;
    int cubes(cube *buf) override;
    int discretize(e_subfacedata *buf, float size) override;

    float h;
    axis ax;
    float r1, r2, k, k2;
    vec pos;
};

// The uncapped cone of a spot light's visible glow, apex at pos.
class sh_spotcone : public sh_cone {
public:
    sh_spotcone(vec const &apex, axis const &frame, float angle);
    float collide(line const &l, float tmin) override;
    // Length of the line's chord through the infinite cone.
    float raylenin(line const &l);
    float raylenout(line const &l) { return raylenin(l); }
    // Steps a point of the surface a little towards the axis.
    void inside(vec &p);

private:
    void coefficients(line const &l, float &a, float &b, float &c, float &oz, float &dz) const;
};

// x^2 + y^2 = a^2 + k z^2 between the caps at local z 0 and h.
class sh_paraboloid : public sh_twocaps {
public:
    sh_paraboloid(vec const &pos, axis const &frame, float a, float b, float h);
    void geometry(vec &p, axis &aa, float &ra, float &rb, float &height) override;
    float sideradius(int i, float z) override;
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override;
    int cubes(cube *buf) override;
    int discretize(e_subfacedata *buf, float size) override;

    vec pos;
    axis ax;
    float a, a2, b, h, k;
};

// A flat disc; the rim is outside.
class sh_circle : public shape {
public:
    sh_circle(vec const &normal, vec const &centre, float r);
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override;
    int cubes(cube *buf) override;
    int discretize(e_subfacedata *buf, float size) override;
    int undiscretize(int u, int v) override;
    int patchgrids(patch_grid_frame *out) override;

    int columns, rings;
    float d;
    vec n;
    axis ax;
    vec ctr;
    float r, rr;
};

// A parallelogram given by a corner and two edges; the edges are inside.
class sh_square : public shape {
public:
    sh_square(vec const &corner, vec const &edge1, vec const &edge2);
    float collide(line const &l, float tmin) override;
    float collide_below(line const &l, float tmin, float below) override;
    void normal(vec const &p, vec &out) override;
    int cubes(cube *buf) override;
    int discretize(e_subfacedata *buf, float size) override;
    int undiscretize(int u, int v) override;
    int patchgrids(patch_grid_frame *out) override;
    int corners(vec *p0, vec *p1, vec *p2, vec *p3) override;
    // Grows a box over everything collide() can accept.
    void expand(cube *c) const;

    float d;
    vec n;
    vec corner;
    vec e1, e2;
    float len1, len2;
};

// Six squares around a centre; faces -z, -x, -y, +y, +x, +z.
class sh_box : public shape {
public:
    sh_box(vec const &centre, axis const &frame, float sx, float sy, float sz);
    ~sh_box() override;
    void pushnormal(normal_data *s) override { s->index = lastface; }
    void popnormal(normal_data *s) override { lastface = s->index; }
    float collide(line const &l, float tmin) override;
    float collide_below(line const &l, float tmin, float below) override;
    void normal(vec const &p, vec &out) override;
    int lastsurface() override { return lastface; }
    int maxsurface() override { return 6; }
    int cubes(cube *buf) override;
    int discretize(e_subfacedata *buf, float size) override;
    int undiscretize(int u, int v) override;
    int patchgrids(patch_grid_frame *out) override;
    patch_grid_ref patchgrid() override;

    sh_square *faces[6];
    int offsets[6];
    int total;
    int lastface;

private:
    bool hullmiss(line const &l, float tmin, float below) const;
    // The nearest face crossing above tmin and below best (its face in
    // lastface), or best.
    float nearestface(line const &l, float tmin, float best);
    cube hull;
    double hullmid[3], hullhalf[3];
    float hullreach;
    bool hullok;
};

class sh_ellipsoid : public shape {
public:
    sh_ellipsoid(vec const &centre, axis const &frame, float ra, float rb, float rc);
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override;

    axis nax;
    float ra, rb, rc;
    vec pos;
    axis sax;
};

// The frame of the elliptic kinds: the Y row scaled by a/b, so that a radius
// of a reaches b along the unit Y direction.
axis elliptic_frame(axis frame, float a, float b);

#endif
