// Triangle meshes read from LightWave files, their face records, and the
// smooth triangle whose corner normals are interpolated across it.
#ifndef PELLAR_GEOMETRY_SHAPES_MESH_H
#define PELLAR_GEOMETRY_SHAPES_MESH_H

#include <vector>

#include "geometry/facetree.h"
#include "geometry/shapes.h"
#include "geometry/vectoraxis.h"

class meshloader;

// The plane parameter of a flat face (plane n.p + d = 0, inside test
// leaving out coordinate drop, corners a, b, c) when the plane point lies
// inside, else -1. No minimum. The one formula every mesh face test uses,
// whether it reads the face itself or a copy of its values.
inline float face_collide(vec const &n, float d, int drop, vec const &a, vec const &b, vec const &c, line const &l)
{
    float den = skalar(n, l.direction);
    if (den == 0.0f) return -1.0f;
    float t = -(skalar(n, l.origin) + d) / den;
    vec p = l.origin + l.direction * t;
    return triangle_inside(drop, a, b, c, p) ? t : -1.0f;
}

// What the face test reads, copied side by side: the mesh keeps one per
// boxed face in the order the hierarchy's leaves visit them, so that a ray
// reads a few neighbouring records instead of faces and points scattered
// over the whole mesh.
struct mesh_face_copy {
    vec n;
    float d;
    int drop;
    vec a, b, c;

    float collide(line const &l) const { return face_collide(n, d, drop, a, b, c, l); }
};

// One flat face of a mesh. The corners point into the owning mesh's points.
struct sh_sub_face {
    int surf;
    vec *pa, *pb, *pc;
    vec n;
    float d;
    int drop;

    // Plane data from the corners, cut exactly as a lone triangle's.
    void countd() { triangle_plane(*pa, *pb, *pc, n, d, drop); }
    // The plane parameter when the plane point lies inside, else -1. No
    // minimum: the mesh compares the answers of all its faces.
    float collide(line const &l) const { return face_collide(n, d, drop, *pa, *pb, *pc, l); }
    bool hit(vec const &p) const { return triangle_inside(drop, *pa, *pb, *pc, p); }
    // The box of the three corners; false when it cannot be indexed.
    bool cubes(cube *buf) const;
};

// The barycentric gradients of a triangle A, B, C with unit normal n: the
// weight of C at a point p of the plane is (p - B).gc, of A (p - C).ga, of B
// (p - A).gb.
void smooth_gradients(vec const &a, vec const &b, vec const &c, vec const &n, vec &gc, vec &ga, vec &gb);
// The corner normals blended by those weights, made unit.
vec smooth_normal(vec const &p, vec const &a, vec const &b, vec const &c, vec const &gc, vec const &ga,
                  vec const &gb, vec const &na, vec const &nb, vec const &nc);

// One smooth face: the gradients and the unit corner normals.
struct sh_sub_intface : sh_sub_face {
    vec gc, ga, gb;
    vec na, nb, nc;

    void gradients() { smooth_gradients(*pa, *pb, *pc, n, gc, ga, gb); }
    void normal(vec const &p, vec *out) const { *out = smooth_normal(p, *pa, *pb, *pc, gc, ga, gb, na, nb, nc); }
};

// A triangle with a normal per corner. The corner normals start as the
// face's own (unnormalised) normal, so it shades flat until its owner sets
// them.
class sh_inttriangle : public sh_triangle {
public:
    sh_inttriangle();
    sh_inttriangle(vec const &a, vec const &b, vec const &c);
    void normal(vec const &p, vec &out) override;
    int discretize(e_subfacedata *buf, float size) override;
    int patchgrids(patch_grid_frame *out) override;

    vec gc, ga, gb;
    vec na, nb, nc;
};

// A mesh of the triangles of a LightWave object file, placed by a position
// and a frame. Faces keep their file order; the last hit is a face pointer.
// A file that delivers no points leaves the mesh not ok(); an allocation that
// fails does too, and says so in `nomemory`.
template <class Face> class sh_meshbase : public shape {
public:
    ~sh_meshbase() override { release(); }
    bool ok() const { return points != nullptr; }
    void pushnormal(normal_data *s) override { s->pointer = hitface; }
    void popnormal(normal_data *s) override { hitface = static_cast<Face *>(s->pointer); }
    float collide(line const &l, float tmin) override
    {
        float best;
        Face *f = nearest_face(l, tmin, best);
        if (!f) return -1.0f;
        hitface = f;
        return best;
    }
    int lastsurface() override { return hitface ? hitface->surf : 0; }
    int maxsurface() override { return nsurfs; }
    // One box per face, in face order; boxes the octree cannot use it drops.
    int cubes(cube *buf) override;

    // The one per-ray query: the face with the smallest parameter strictly
    // above tmin (the earlier face on a tie) and that parameter in `best`,
    // or null.
    Face *nearest_face(line const &l, float tmin, float &best) const;
    // The same answer from testing every face in order.
    Face *nearest_face_all(line const &l, float tmin, float &best) const;

    int nsurfs;
    vec *points;
    Face *faces;
    Face *hitface;
    int npoints;
    int nfaces;
    bool nomemory;
    facetree tree;
    // The boxed faces' test data in the tree's leaf order (empty when there
    // was no room for it: the faces themselves answer then).
    std::vector<mesh_face_copy> leaf_faces;

protected:
    sh_meshbase(char const *path, vec const &pos, axis const &frame);
    // The same from a reader the caller made for the file.
    sh_meshbase(meshloader &file, vec const &pos, axis const &frame);
    void load(meshloader &file, vec const &pos, axis const &frame);
    void release();
};

extern template class sh_meshbase<sh_sub_face>;
extern template class sh_meshbase<sh_sub_intface>;

// Flat faces ("trimesh").
class sh_trimesh : public sh_meshbase<sh_sub_face> {
public:
    sh_trimesh(char const *path, vec const &pos, axis const &frame) : sh_meshbase(path, pos, frame) {}
    sh_trimesh(meshloader &file, vec const &pos, axis const &frame) : sh_meshbase(file, pos, frame) {}
    void normal(vec const &p, vec &out) override;
};

// Faces whose corners share the normals of the points they meet, except
// where a face turns away from the mean by more than the smoothing angle
// (radians): that corner keeps the face's own normal ("inttrimesh").
class sh_inttrimesh : public sh_meshbase<sh_sub_intface> {
public:
    sh_inttrimesh(char const *path, vec const &pos, axis const &frame, float angle);
    sh_inttrimesh(meshloader &file, vec const &pos, axis const &frame, float angle);
    void normal(vec const &p, vec &out) override;

private:
    void smooth(float angle);
};

#endif
