// Shape kinds: each reads its arguments in the order given with it and makes
// one shape.
#include "language/parseshape.h"

#include <memory>

#include "geometry/lightwave.h"
#include "geometry/shapes.h"
#include "geometry/shapes_csg.h"
#include "geometry/shapes_mesh.h"
#include "language/kinds.h"
#include "language/variant.h"

const char *const object_subs[] = {"next", "number", KW_END};

namespace {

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

shape *read_wall()
{
    vec point = getvecarg(&pc);
    vec normal = getvecarg(&pc);
    return make<sh_flatsurface>(normal, point);
}

// sphere, insphere: centre, radius
template <class S> shape *read_sphere()
{
    vec centre = getvecarg(&pc);
    float r = getnumarg(&pc);
    return make<S>(centre, r);
}

// triangle: three corners; square: a corner and two edges
template <class S> shape *read_three_vectors()
{
    vec a = getvecarg(&pc);
    vec b = getvecarg(&pc);
    vec c = getvecarg(&pc);
    return make<S>(a, b, c);
}

shape *read_tube()
{
    vec pos = getvecarg(&pc);
    axis frame = getaxisarg(&pc);
    float r = getnumarg(&pc);
    float h = getnumarg(&pc);
    return make<sh_tube>(pos, frame, r, h);
}

// cone, paraboloid: radii at both ends, height; box, ellipsoid: centre, frame
// and three extents.
template <class S> shape *read_framed()
{
    framed_three g;
    return make<S>(g.pos, g.frame, g.a, g.b, g.c);
}

shape *read_circle()
{
    vec centre = getvecarg(&pc);
    vec normal = getvecarg(&pc);
    float r = getnumarg(&pc);
    return make<sh_circle>(normal, centre, r);
}

shape *read_eliptube()
{
    elliptic_start s;
    float h = getnumarg(&pc);
    return make<sh_tube>(s.pos, s.frame, s.a, h);
}

// elipcone, elipparaboloid: the far radius, height
template <class S> shape *read_elliptic()
{
    elliptic_start s;
    float r2 = getnumarg(&pc);
    float h = getnumarg(&pc);
    return make<S>(s.pos, s.frame, s.a, r2, h);
}

// The shapes made of named shapes take them by name; the named shapes stay
// their symbols' own.
shape *shapearg() { return getsymbolelarg(&pc)->getshape(); }

// A node one level deeper than the bound would run the tracing stack out at
// the first ray that reaches it; it cannot be made, like any kind the memory
// does not hold.
void refuse_too_deep(shape const *deeper)
{
    if (shape_nesting(deeper) >= max_shape_nesting) throw error(err_memory);
}

// and2, or2, sub2: the first shape, the second
template <class S> shape *read_boolean()
{
    shape *a = shapearg();
    shape *b = shapearg();
    refuse_too_deep(a);
    refuse_too_deep(b);
    return make<S>(a, b);
}

// neg, sside: the wrapped shape
template <class S> shape *read_wrapper()
{
    shape *s = shapearg();
    refuse_too_deep(s);
    return make<S>(s);
}

// A mesh that could not be allocated is "No memory"; one whose file
// delivered no points (missing, not LightWave, damaged) is "I/O error".
template <class M> shape *loaded_mesh(M *m)
{
    if (m->nomemory) {
        delete m;
        throw error(err_memory);
    }
    if (!m->ok()) {
        delete m;
        throw error(err_io);
    }
    return m;
}

// The reader of the file named at pc, of the kind the language in force
// reads.
meshloader *mesh_file()
{
    meshloader *m = open_mesh_reader(gettextarg(&pc));
    if (!m) throw error(err_memory);
    return m;
}

// trimesh: position, frame, file name
shape *read_trimesh()
{
    vec pos = getvecarg(&pc);
    axis frame = getaxisarg(&pc);
    std::unique_ptr<meshloader> file(mesh_file());
    return loaded_mesh(make<sh_trimesh>(*file, pos, frame));
}

// inttrimesh: position, frame, smoothing angle (radians), file name
shape *read_inttrimesh()
{
    vec pos = getvecarg(&pc);
    axis frame = getaxisarg(&pc);
    float angle = getnumarg(&pc);
    std::unique_ptr<meshloader> file(mesh_file());
    return loaded_mesh(make<sh_inttrimesh>(*file, pos, frame, angle));
}

constexpr kind_row<shape *(*)()> shape_kinds[] = {
    {shape_wall, "wall", read_wall},
    {shape_sphere, "sphere", read_sphere<sh_sphere>},
    {shape_insphere, "insphere", read_sphere<sh_insphere>},
    {shape_triangle, "triangle", read_three_vectors<sh_triangle>},
    {shape_trimesh, "trimesh", read_trimesh},
    {shape_inttrimesh, "inttrimesh", read_inttrimesh},
    {shape_tube, "tube", read_tube},
    {shape_cone, "cone", read_framed<sh_cone>},
    {shape_paraboloid, "paraboloid", read_framed<sh_paraboloid>},
    {shape_circle, "circle", read_circle},
    {shape_square, "square", read_three_vectors<sh_square>},
    {shape_ellipsoid, "ellipsoid", read_framed<sh_ellipsoid>},
    {shape_and2, "and2", read_boolean<sh_and2>},
    {shape_or2, "or2", read_boolean<sh_or2>},
    {shape_sub2, "sub2", read_boolean<sh_sub2>},
    {shape_box, "box", read_framed<sh_box>},
    {shape_eliptube, "eliptube", read_eliptube},
    {shape_elipcone, "elipcone", read_elliptic<sh_cone>},
    {shape_elipparaboloid, "elipparaboloid", read_elliptic<sh_paraboloid>},
    {shape_neg, "neg", read_wrapper<sh_neg>},
    {shape_sside, "sside", read_wrapper<sh_singleside>},
};

} // namespace

const kwtable s_shapes = kind_family<shape_kinds, shape_wall, shape_end>::words.data();

shape *parseshape(int kind)
{
    return read_kind(shape_kinds, kind);
}
