// Mesh faces, smooth triangles and the meshes read from LightWave files.
#include "geometry/shapes_mesh.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "geometry/lightwave.h"
#include "geometry/misc.h"
#include "geometry/patch_grid.h"

namespace {

// The gradient whose dot product with (p - edge start) is the weight of the
// corner across the edge: perpendicular to the edge within the plane, and 1
// at the far corner (reached from the edge's end by `across`).
vec gradient(vec const &edge, vec const &across, vec const &n)
{
    // The unit edge direction is turned into the perpendicular lying in the plane; whichever sign
    // that perpendicular g has, scaling by across.g and dividing by the squared length leaves
    // g/(across.g), whose dot with across is 1. Worked: edge (2,0,0), across (-1,3,0), n (0,0,1)
    // give g = ±(0,1,0), across.g = ±3, result (0,1/3,0).
    vec g = wersor(edge);
    g = normal(g, n);
    g = g * skalar(across, g);
    return g / skalar(g, g);
}

using namespace patch_grid;

} // namespace

// When cube_usable rejects the box, nothing is written to buf.
bool sh_sub_face::cubes(cube *buf) const
{
    cube c(*pa);
    c.expand(*pb);
    c.expand(*pc);
    if (!cube_usable(c)) return false;
    if (buf) *buf = c;
    return true;
}

void smooth_gradients(vec const &a, vec const &b, vec const &c, vec const &n, vec &gc, vec &ga, vec &gb)
{
    // Each gradient is perpendicular to one edge, so the weight it gives is 0 at both ends of that
    // edge and 1 at the opposite corner: gc gives 0 at a and b and (c - b).gc = 1 at c.
    gc = gradient(b - a, c - b, n);
    ga = gradient(c - b, a - c, n);
    gb = gradient(a - c, b - a, n);
}

vec smooth_normal(vec const &p, vec const &a, vec const &b, vec const &c, vec const &gc, vec const &ga,
                  vec const &gb, vec const &na, vec const &nb, vec const &nc)
{
    // At corner a, la = (a - c).ga = 1 and the other two weights are 0, so the result there is na
    // made unit.
    float lc = skalar(p - b, gc);
    float la = skalar(p - c, ga);
    float lb = skalar(p - a, gb);
    return wersor(na * la + nb * lb + nc * lc);
}

// ---------------------------------------------------------------- smooth triangle

sh_inttriangle::sh_inttriangle() {}

// The gradients come from the base triangle's plane normal n; all three corner normals start
// equal, so normal() returns the flat normal until they are changed.
sh_inttriangle::sh_inttriangle(vec const &a, vec const &b, vec const &c) : sh_triangle(a, b, c)
{
    smooth_gradients(pa, pb, pc, n, gc, ga, gb);
    na = nb = nc = ::normal(pa - pc, pb - pc);
}

void sh_inttriangle::normal(vec const &p, vec &out) { out = smooth_normal(p, pa, pb, pc, gc, ga, gb, na, nb, nc); }

// The patches sit on the nodes of the flat triangle's polar grid: one more
// sector and one more band, the outer ones half as wide, so that the patch
// colours can be blended between nodes.
int sh_inttriangle::discretize(e_subfacedata *buf, float size)
{
    // With null buf, or a count that is not positive, only the count is returned, so a caller can
    // size buf for sectors*bands records and call again.
    vec A = *c0, B = *c1, C = *c2;
    vec ab = B - A, ac = C - A, bc = B - C;
    float lab = (float)std::sqrt(skalar(ab, ab)), lac = (float)std::sqrt(skalar(ac, ac));
    sectors = plusone(ceilcount((float)std::sqrt(skalar(bc, bc)) / size));
    bands = plusone(ceilcount((lab > lac ? lab : lac) / size));
    int ans = answer((int64_t)sectors * bands, part(bands, sectors));
    if (!buf || ans <= 0) return ans;

    triangle_fan const fan(A, B, C);
    float N = fan.alpha / (float)(sectors - 1), O = fan.H / (float)(bands - 1);
    // The outer bands and sectors are half as wide. Worked: bands 3 gives O = H/2, nodes at 0, H/2
    // and H, bands cut to [0,H/4], [H/4,3H/4], [3H/4,H], heights H/4, H/2, H/4, summing to H.
    float top = (float)(bands - 1) * O, last = (float)(sectors - 1) * N;
    auto P = [&](float y, float th) { return fan.at(y, th); };
    auto cut = [](float v, float hi) { return v < 0.0f ? 0.0f : (v > hi ? hi : v); };
    for (int i = 0; i < bands; i++) {
        float y0 = cut(((float)i - 0.5f) * O, top), y1 = cut(((float)i + 0.5f) * O, top);
        float height = (i == 0 || i == bands - 1) ? O / 2.0f : O;
        for (int j = 0; j < sectors; j++) {
            float t0 = cut(((float)j - 0.5f) * N, last), t1 = cut(((float)j + 0.5f) * N, last);
            vec p = P((float)i * O, (float)j * N);
            buf->position = p;
            normal(p, buf->facenormal);
            // The area is a trapezoid: the sector's chord at the inner and at the outer band edge,
            // averaged, times the band's height.
            vec s0 = P(y0, t0) - P(y0, t1), s1 = P(y1, t0) - P(y1, t1);
            buf->area = 0.5f * ((float)std::sqrt(skalar(s0, s0)) + (float)std::sqrt(skalar(s1, s1))) * height;
            buf++;
        }
    }
    return ans;
}

// sectors and bands are the values the last discretize left, so discretize has to run before this.
int sh_inttriangle::patchgrids(patch_grid_frame *out)
{
    *out = patch_grid_frame::over(patch_grid_frame::smooth_triangle, *c0, *c1, *c2, (float)sectors,
                                  (float)(bands - 1), this);
    return 1;
}

// ---------------------------------------------------------------- meshes

namespace {

// The faces' boxes for the hierarchy; false when there is no room for them
// (the mesh then tests every face).
template <class Face> bool tree_reach(Face const *faces, int n, std::vector<facetree_reach> &reach)
{
    // A failed resize reports false instead of throwing; the mesh then has no tree and scans every
    // face.
    try {
        reach.resize((size_t)n);
    } catch (std::bad_alloc const &) {
        return false;
    }
    for (int j = 0; j < n; j++) {
        Face const &f = faces[j];
        reach[j] = facetree_face_reach(*f.pa, *f.pb, *f.pc, f.n, f.d, f.drop);
    }
    return true;
}

} // namespace

template <class Face>
sh_meshbase<Face>::sh_meshbase(char const *path, vec const &pos, axis const &frame)
    : nsurfs(1), points(nullptr), faces(nullptr), hitface(nullptr), npoints(0), nfaces(0), nomemory(false)
{
    autoloader file(path);
    load(file, pos, frame);
}

template <class Face>
sh_meshbase<Face>::sh_meshbase(meshloader &file, vec const &pos, axis const &frame)
    : nsurfs(1), points(nullptr), faces(nullptr), hitface(nullptr), npoints(0), nfaces(0), nomemory(false)
{
    load(file, pos, frame);
}

template <class Face> void sh_meshbase<Face>::load(meshloader &file, vec const &pos, axis const &frame)
{
    // nsurfs stays 1 unless the file reports more surfaces.
    if (file.nsurfs > 1) nsurfs = file.nsurfs;
    // With no points, points stays null and the mesh is not ok().
    if (file.npoints <= 0) return;
    int ntris = file.ntris > 0 ? file.ntris : 0;
    points = new (std::nothrow) vec[file.npoints];
    // At least one face is allocated, so a file with points but no triangles still gets a non-null
    // faces array.
    faces = new (std::nothrow) Face[ntris > 0 ? ntris : 1];
    if (!points || !faces) {
        nomemory = true;
        release();
        return;
    }
    npoints = file.npoints;
    file.newpoint();
    for (int i = 0; i < npoints; i++) {
        vec q(0.0f, 0.0f, 0.0f);
        file.getnextpoint(&q);
        // Each point is turned by the frame first, then moved by pos.
        points[i] = q * frame + pos;
    }
    file.newtriface();
    // One bad triangle releases the whole mesh, leaving it not ok() with nomemory false.
    for (int j = 0; j < ntris; j++) {
        triface const *t = file.getnexttriface();
        // The readers refuse such indices already; a face must never point
        // outside the points whatever a reader delivers.
        if (!t || t->i0 < 0 || t->i0 >= npoints || t->i1 < 0 || t->i1 >= npoints || t->i2 < 0 ||
            t->i2 >= npoints) {
            release();
            return;
        }
        Face &f = faces[j];
        f.pa = &points[t->i0];
        f.pb = &points[t->i1];
        f.pc = &points[t->i2];
        // Surfaces are numbered from 1 in the file and stored from 0; a number out of range falls
        // to surface 0.
        f.surf = t->surf >= 1 && t->surf <= nsurfs ? t->surf - 1 : 0;
        f.countd();
    }
    nfaces = ntris;
    std::vector<facetree_reach> reach;
    if (tree_reach(faces, nfaces, reach)) tree.build(reach);
    // A tree whose size equals nfaces is the test nearest_face uses before trusting it.
    if (tree.size() == nfaces) {
        std::vector<int> const &order = tree.leaf_order();
        try {
            leaf_faces.resize(order.size());
        } catch (std::bad_alloc const &) {
            // With no copies, nearest_face finds their count differs from the leaf order and reads
            // the faces themselves.
            leaf_faces.clear();
            return;
        }
        for (size_t s = 0; s < order.size(); s++) {
            Face const &f = faces[order[s]];
            leaf_faces[s] = mesh_face_copy{f.n, f.d, f.drop, *f.pa, *f.pb, *f.pc};
        }
    }
}

template <class Face> void sh_meshbase<Face>::release()
{
    // The pointers are nulled so that the destructor's later release deletes nothing twice.
    delete[] points;
    delete[] faces;
    points = nullptr;
    faces = nullptr;
    hitface = nullptr;
    npoints = nfaces = 0;
    tree = facetree();
    // Swapping with an empty vector frees its storage, which clear alone would keep.
    std::vector<mesh_face_copy>().swap(leaf_faces);
}

template <class Face> int sh_meshbase<Face>::cubes(cube *buf)
{
    // buf must hold nfaces boxes; a face whose box is unusable leaves its slot unwritten but is
    // still counted.
    if (buf)
        for (int j = 0; j < nfaces; j++) faces[j].cubes(&buf[j]);
    return nfaces;
}

template <class Face> Face *sh_meshbase<Face>::nearest_face(line const &l, float tmin, float &best) const
{
    if (tree.size() != nfaces) return nearest_face_all(l, tmin, best);
    int j;
    // A negative slot marks a face with no copy, which is then read from faces; j is -1 when
    // nothing is hit.
    if (leaf_faces.size() == tree.leaf_order().size()) {
        mesh_face_copy const *copy = leaf_faces.data();
        best = tree.query_slots(
            l, tmin,
            [this, copy](int i, int slot, line const &L) {
                return slot < 0 ? faces[i].collide(L) : copy[slot].collide(L);
            },
            j);
    } else {
        best = tree.query(l, tmin, [this](int i, line const &L) { return faces[i].collide(L); }, j);
    }
    return j < 0 ? nullptr : &faces[j];
}

template <class Face> Face *sh_meshbase<Face>::nearest_face_all(line const &l, float tmin, float &best) const
{
    best = FLT_MAX;
    Face *found = nullptr;
    for (int j = 0; j < nfaces; j++) {
        float t = faces[j].collide(l);
        // The strict comparison keeps the earlier face when two give the same parameter.
        if (t > tmin && t < best) {
            best = t;
            found = &faces[j];
        }
    }
    return found;
}

// These instantiations back the extern template declarations of the header.
template class sh_meshbase<sh_sub_face>;
template class sh_meshbase<sh_sub_intface>;

void sh_trimesh::normal(vec const &, vec &out)
{
    // With no face hit yet, out is left as it was.
    if (hitface) out = hitface->n;
}

sh_inttrimesh::sh_inttrimesh(char const *path, vec const &pos, axis const &frame, float angle)
    : sh_meshbase(path, pos, frame)
{
    smooth(angle);
}

sh_inttrimesh::sh_inttrimesh(meshloader &file, vec const &pos, axis const &frame, float angle)
    : sh_meshbase(file, pos, frame)
{
    smooth(angle);
}

void sh_inttrimesh::smooth(float angle)
{
    // Smoothing is skipped for a mesh that failed to load.
    if (!ok()) return;
    vec *vn = new (std::nothrow) vec[npoints];
    if (!vn) {
        nomemory = true;
        release();
        return;
    }
    for (int i = 0; i < npoints; i++) vn[i] = vec(0.0f, 0.0f, 0.0f);
    // Every face counts once at each of its points, whatever its size.
    for (int j = 0; j < nfaces; j++) {
        sh_sub_intface const &f = faces[j];
        // The pointer difference from points is the corner's point index.
        vn[f.pa - points] += f.n;
        vn[f.pb - points] += f.n;
        vn[f.pc - points] += f.n;
    }
    for (int i = 0; i < npoints; i++) wersor(&vn[i]);
    // A corner takes the point's mean normal only when that normal lies within the angle of the
    // face's normal. Worked: angle 0.5 gives kappa about 0.878; a mean normal 40 degrees off (dot
    // about 0.766) leaves the face's own normal at that corner.
    float kappa = (float)std::cos((double)angle);
    for (int j = 0; j < nfaces; j++) {
        sh_sub_intface &f = faces[j];
        vec *corner[3] = {&f.na, &f.nb, &f.nc};
        vec *at[3] = {f.pa, f.pb, f.pc};
        for (int k = 0; k < 3; k++) {
            vec v = vn[at[k] - points];
            *corner[k] = skalar(v, f.n) < kappa ? f.n : v;
        }
        // The gradients are recomputed from the face's plane normal after its corners are set.
        f.gradients();
    }
    delete[] vn;
}

void sh_inttrimesh::normal(vec const &p, vec &out)
{
    // The hit face blends its corner normals at p; with no hit, out is left as it was.
    if (hitface) hitface->normal(p, &out);
}
