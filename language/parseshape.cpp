#include "language/parseshape.h"

#include <new>

#include "geometry/shapes.h"
#include "language/parsescene.h"

const char *const s_shapes[] = {"wall",   "sphere",   "insphere", "triangle", "trimesh", "inttrimesh",
                                "tube",   "cone",     "paraboloid", "circle", "square",  "ellipsoid",
                                "and2",   "or2",      "sub2",     "box",      "eliptube", "elipcone",
                                "elipparaboloid", "neg", "sside", KW_END};

const char *const object_subs[] = {"next", "number", KW_END};

namespace {

enum shape_kind {
    k_wall = 1, k_sphere, k_insphere, k_triangle, k_trimesh, k_inttrimesh, k_tube, k_cone, k_paraboloid,
    k_circle, k_square, k_ellipsoid, k_and2, k_or2, k_sub2, k_box, k_eliptube, k_elipcone, k_elipparaboloid,
    k_neg, k_sside
};

// Every argument is read into its own variable first: the order of reading
// is the order of the text, which an argument list would not fix.

// Position and frame of the elliptic kinds, with the frame's Y row scaled
// by a/b before any further number is read.
struct elliptic_start {
    vec pos;
    axis frame;
    float a;
    elliptic_start()
    {
        pos = getvecarg(&pc);
        axis f = getaxisarg(&pc);
        a = getnumarg(&pc);
        float b = getnumarg(&pc);
        frame = elliptic_frame(f, a, b);
    }
};

// Position, frame and three numbers, the arguments of the cone, paraboloid,
// ellipsoid and box.
struct framed_three {
    vec pos;
    axis frame;
    float a, b, c;
    framed_three()
    {
        pos = getvecarg(&pc);
        frame = getaxisarg(&pc);
        a = getnumarg(&pc);
        b = getnumarg(&pc);
        c = getnumarg(&pc);
    }
};

} // namespace

shape *parseshape(int kind)
{
    switch (kind) {
    case k_wall: {
        vec point = getvecarg(&pc);
        vec normal = getvecarg(&pc);
        return new (std::nothrow) sh_flatsurface(normal, point);
    }
    case k_sphere:
    case k_insphere: {
        vec centre = getvecarg(&pc);
        float r = getnumarg(&pc);
        if (kind == k_sphere) return new (std::nothrow) sh_sphere(centre, r);
        return new (std::nothrow) sh_insphere(centre, r);
    }
    case k_triangle: {
        vec a = getvecarg(&pc);
        vec b = getvecarg(&pc);
        vec c = getvecarg(&pc);
        return new (std::nothrow) sh_triangle(a, b, c);
    }
    case k_tube: {
        vec pos = getvecarg(&pc);
        axis frame = getaxisarg(&pc);
        float r = getnumarg(&pc);
        float h = getnumarg(&pc);
        return new (std::nothrow) sh_tube(pos, frame, r, h);
    }
    case k_cone:
    case k_paraboloid: {
        framed_three g; // radii at both ends, height
        if (kind == k_cone) return new (std::nothrow) sh_cone(g.pos, g.frame, g.a, g.b, g.c);
        return new (std::nothrow) sh_paraboloid(g.pos, g.frame, g.a, g.b, g.c);
    }
    case k_circle: {
        vec centre = getvecarg(&pc);
        vec normal = getvecarg(&pc);
        float r = getnumarg(&pc);
        return new (std::nothrow) sh_circle(normal, centre, r);
    }
    case k_square: {
        vec corner = getvecarg(&pc);
        vec e1 = getvecarg(&pc);
        vec e2 = getvecarg(&pc);
        return new (std::nothrow) sh_square(corner, e1, e2);
    }
    case k_ellipsoid:
    case k_box: {
        framed_three g; // centre, frame and three extents
        if (kind == k_box) return new (std::nothrow) sh_box(g.pos, g.frame, g.a, g.b, g.c);
        return new (std::nothrow) sh_ellipsoid(g.pos, g.frame, g.a, g.b, g.c);
    }
    case k_eliptube: {
        elliptic_start s;
        float h = getnumarg(&pc);
        return new (std::nothrow) sh_tube(s.pos, s.frame, s.a, h);
    }
    case k_elipcone:
    case k_elipparaboloid: {
        elliptic_start s;
        float r2 = getnumarg(&pc);
        float h = getnumarg(&pc);
        if (kind == k_elipcone) return new (std::nothrow) sh_cone(s.pos, s.frame, s.a, r2, h);
        return new (std::nothrow) sh_paraboloid(s.pos, s.frame, s.a, r2, h);
    }
    // The meshes, the Boolean shapes and the wrappers are not built yet:
    // their words read as no kind at all.
    case k_trimesh:
    case k_inttrimesh:
    case k_and2:
    case k_or2:
    case k_sub2:
    case k_neg:
    case k_sside:
    default:
        throw error(err_symbol);
    }
}
