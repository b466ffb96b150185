/*
 * Turns a mesh read from a LightWave object file into one triangle shape and one scene object per
 * triangle. Both kinds of set share place(), which sizes every working table, places each point
 * through the frame and position, and makes one face per triangle. Then load() or the os_lwo2
 * constructor averages face normals at shared points to give each corner a shading normal.
 * addobs() must come after construction (and after any setdata() calls); it makes the shapes,
 * hands their objects to objs and frees the working tables.
 */
#include "geometry/objectsets.h"

#include <climits>
#include <cmath>
#include <new>

#include "geometry/lightwave.h"
#include "geometry/objects.h"
#include "geometry/shapes.h"
#include "geometry/shapes_mesh.h"

namespace {

// The cosine limit of a smoothing angle, computed once and kept as a float
// like every other angle test of the meshes.
float cos_limit(float angle) { return (float)std::cos((double)angle); }

// The nothrow allocation reports failure as null, which every caller tests; a count of zero or
// less still gets one element, so an empty table is never mistaken for failed memory.
template <class T> std::unique_ptr<T[]> table(long n) { return std::unique_ptr<T[]>(new (std::nothrow) T[n > 0 ? n : 1]); }

} // namespace

// ---- both kinds -----------------------------------------------------------

os_lwob::os_lwob(char const *path, vec const &position, axis const &frame, float angle, surface *sf, blend *bl,
                 std::ostream &listing)
{
    autoloader m(path, listing);
    load(m, position, frame, angle, sf, bl);
}

os_lwob::os_lwob(meshloader &m, vec const &position, axis const &frame, float angle, surface *sf, blend *bl)
{
    load(m, position, frame, angle, sf, bl);
}

void os_lwob::load(meshloader &m, vec const &position, axis const &frame, float angle, surface *sf, blend *bl)
{
    nsurfs = m.nsurfs;
    // With no points npoints stays 0, so ok() is false and addobs() does nothing.
    if (m.npoints <= 0) return;
    std::unique_ptr<triface[]> tris;
    std::unique_ptr<vec[]> sums = table<vec>(m.npoints);
    // Either failure releases every table and sets npoints back to 0, leaving an empty set instead
    // of a half-built one.
    if (!sums || !place(m, position, frame, tris)) {
        release_tables();
        return;
    }
    for (int l = 0; l < nsurfs; l++) {
        surfaces[l] = sf;
        blends[l] = bl;
    }

    // Every face adds its unit normal to its three points once, whatever its
    // size; a corner whose averaged normal strays from the face's by more
    // than the angle shades with the face's own normal.
    for (int i = 0; i < npoints; i++) sums[i] = vec(0.0f, 0.0f, 0.0f);
    for (int j = 0; j < ntris; j++) {
        triface const &t = tris[j];
        vec const &n = faces[j].n;
        sums[t.i0] += n;
        sums[t.i1] += n;
        sums[t.i2] += n;
    }
    for (int i = 0; i < npoints; i++) wersor(&sums[i]);
    float lim = cos_limit(angle);
    for (int j = 0; j < ntris; j++) {
        sh_sub_intface &f = faces[j];
        triface const &t = tris[j];
        vec *corner[3] = {&f.na, &f.nb, &f.nc};
        int idx[3] = {t.i0, t.i1, t.i2};
        // Counts the corners that fell back to the face normal; at 3 addobs() makes a flat
        // triangle. For example, at a cube's corner with angle 0.5 the averaged normal is about
        // 54.7 degrees from each face (cosine 0.577, below 0.878), so all three corners fall back.
        cornerflags[j] = 0;
        for (int k = 0; k < 3; k++) {
            vec const &s = sums[idx[k]];
            // A NaN comparison keeps the averaged normal.
            if (skalar(s, f.n) < lim) {
                *corner[k] = f.n;
                cornerflags[j]++;
            } else {
                *corner[k] = s;
            }
        }
    }
}

os_lwob::~os_lwob()
{
    if (shapes)
        for (int j = 0; j < ntris; j++) delete shapes[j];
}

bool os_lwob::place(meshloader &m, vec const &position, axis const &frame, std::unique_ptr<triface[]> &tris)
{
    int np = m.npoints, nt = m.ntris;
    if (nt < 0) nt = 0;
    // At least one slot, so index 0, which surface_index() falls back to, always exists.
    int ns = nsurfs > 0 ? nsurfs : 1;
    points = table<vec>(np);
    faces = table<sh_sub_intface>(nt);
    tris = table<triface>(nt);
    cornerflags = table<char>(nt);
    surfaces = table<surface *>(ns);
    blends = table<blend *>(ns);
    if (!points || !faces || !tris || !cornerflags || !surfaces || !blends) {
        tris.reset();
        return false;
    }
    for (int l = 0; l < ns; l++) {
        surfaces[l] = nullptr;
        blends[l] = nullptr;
    }
    npoints = np;
    // Points are read only after newpoint(), and triangles only after newtriface().
    m.newpoint();
    for (int i = 0; i < np; i++) {
        vec q(0.0f, 0.0f, 0.0f);
        m.getnextpoint(&q);
        points[i] = q * frame + position;
    }
    ntris = nt;
    m.newtriface();
    for (int j = 0; j < nt; j++) {
        tris[j] = *m.getnexttriface();
        sh_sub_intface &f = faces[j];
        // The faces point into `points`, so the points must outlive every face until addobs() has
        // copied the corners into shapes.
        f.pa = &points[tris[j].i0];
        f.pb = &points[tris[j].i1];
        f.pc = &points[tris[j].i2];
        // File surface numbers start at 1: surface 1 becomes index 0, and surface 0 becomes -1,
        // which surface_index() sends to 0.
        f.surf = tris[j].surf - 1;
        f.countd();
    }
    return true;
}

void os_lwob::release_tables()
{
    cornerflags.reset();
    blends.reset();
    surfaces.reset();
    faces.reset();
    points.reset();
    npoints = 0;
    ntris = 0;
}

void os_lwob::setdata(int index, surface *sf, blend *bl)
{
    // Also ignored after addobs() of an os_lwob, which releases `surfaces`.
    if (index < 0 || index >= nsurfs || !surfaces) return;
    surfaces[index] = sf;
    blends[index] = bl;
}

int os_lwob::surface_index(int j) const
{
    // The readers keep every surface number within the file's; this only
    // holds a damaged count to the table.
    int s = faces[j].surf;
    return s >= 0 && s < nsurfs ? s : 0;
}

shape *os_lwob::make_shape(int j, bool flat) const
{
    sh_sub_intface const &f = faces[j];
    if (flat) return new sh_triangle(*f.pa, *f.pb, *f.pc);
    sh_inttriangle *t = new sh_inttriangle(*f.pa, *f.pb, *f.pc);
    t->na = f.na;
    t->nb = f.nb;
    t->nc = f.nc;
    return t;
}

void os_lwob::addobs()
{
    // A second call returns here, because `shapes` is already set.
    if (!ok() || shapes) return;
    shapes = table<shape *>(ntris);
    if (!shapes) throw std::bad_alloc();
    for (int j = 0; j < ntris; j++) shapes[j] = nullptr;
    for (int j = 0; j < ntris; j++) {
        // A face is flat only when all three corners fell back to its own normal.
        shapes[j] = make_shape(j, cornerflags[j] == 3);
        int l = surface_index(j);
        objs.add(new object_p(shapes[j], surfaces[l], blends[l]));
    }
    // The shapes hold copies of the corners, so the faces and points they came from can go now.
    cornerflags.reset();
    surfaces.reset();
    blends.reset();
    faces.reset();
    points.reset();
}

// ---- LWO2 sets ------------------------------------------------------------

os_lwo2::os_lwo2(char const *path, vec const &position, axis const &frame, lwo2_dresser &dresser,
                 std::ostream &listing)
{
    lwo2loader m(path, listing);
    nsurfs = m.nsurfs;
    if (m.npoints <= 0) return;
    std::unique_ptr<triface[]> tris;
    if (!place(m, position, frame, tris)) {
        release_tables();
        return;
    }
    // The blend is asked for before any surface, in the order lwo2_dresser promises.
    opaque = dresser.shadow_blend();

    // Each point's face normals in face order, laid out one point after the
    // other: the lists of the points, without a list object per point.
    std::unique_ptr<int[]> first = table<int>((long)npoints + 1);
    // Each triangle adds its normal to three lists, so 3 * ntris slots hold them all.
    std::unique_ptr<vec const *[]> normals = table<vec const *>(3L * ntris);
    if (!first || !normals) {
        release_tables();
        return;
    }
    for (int i = 0; i <= npoints; i++) first[i] = 0;
    for (int j = 0; j < ntris; j++) {
        // Counts land one slot up, so the running sum below turns first[i] into the start of point
        // i's list. Triangles (0,1,2) and (1,2,3) give counts 1,2,2,1 and then first = 0,1,3,5,6;
        // point 1's normals fill slots 1 and 2.
        first[tris[j].i0 + 1]++;
        first[tris[j].i1 + 1]++;
        first[tris[j].i2 + 1]++;
    }
    for (int i = 0; i < npoints; i++) first[i + 1] += first[i];
    {
        std::unique_ptr<int[]> fill = table<int>(npoints);
        if (!fill) {
            release_tables();
            return;
        }
        // fill[i] is the next free slot of point i; it is kept apart so that first stays intact.
        for (int i = 0; i < npoints; i++) fill[i] = first[i];
        for (int j = 0; j < ntris; j++) {
            int idx[3] = {tris[j].i0, tris[j].i1, tris[j].i2};
            for (int k = 0; k < 3; k++) normals[fill[idx[k]]++] = &faces[j].n;
        }
    }

    for (int j = 0; j < ntris; j++) {
        sh_sub_intface &f = faces[j];
        // Each face is smoothed with the angle of its own surface, so neighbours on different
        // surfaces may use different limits.
        float lim = cos_limit(m.surface_of(surface_index(j)).sman);
        vec *corner[3] = {&f.na, &f.nb, &f.nc};
        int idx[3] = {tris[j].i0, tris[j].i1, tris[j].i2};
        int alone = 0;
        for (int k = 0; k < 3; k++) {
            int i = idx[k];
            if (sum_limit(f.n, lim, normals.get() + first[i], first[i + 1] - first[i], corner[k]) == 1) alone++;
        }
        // Flat only when every corner took a single normal.
        cornerflags[j] = alone == 3 ? 1 : 0;
    }
    // The lists are freed before the dresser runs, so they are not held while it makes surfaces.
    first.reset();
    normals.reset();

    // The names in the descriptions point into the reader, which is still
    // alive here.
    for (int l = 0; l < nsurfs; l++) surfaces[l] = dresser.surface_for(&m.surface_of(l));
}

os_lwo2::~os_lwo2() { ownshapes.delall(); }

void os_lwo2::addobs()
{
    if (!ok() || shapes) return;
    shapes = table<shape *>(ntris);
    if (!shapes) throw std::bad_alloc();
    for (int j = 0; j < ntris; j++) shapes[j] = nullptr;
    for (int j = 0; j < ntris; j++) {
        shapes[j] = make_shape(j, cornerflags[j] != 0);
        // Every triangle uses the same shadow blend, whatever its surface.
        objs.add(new object_p(shapes[j], surfaces[surface_index(j)], opaque));
    }
    cornerflags.reset();
    faces.reset();
    points.reset();
}

namespace {

// The rule of both list forms: `each` hands every normal of the list, in
// order, to the function it is given.
template <class Each> int sum_within(vec const &n, float limit, Each each, vec *out)
{
    vec sum(0.0f, 0.0f, 0.0f);
    int taken = 0;
    each([&](vec const &m) {
        // A NaN product fails the test.
        if (skalar(n, m) >= limit) {
            sum += m;
            taken++;
        }
    });
    // With nothing taken the face keeps its own normal. With one normal taken that normal is used
    // unchanged; only a sum of two or more goes through wersor().
    if (taken == 0) {
        sum = n;
        taken = 1;
    } else if (taken > 1) {
        wersor(&sum);
    }
    *out = sum;
    return taken;
}

} // namespace

int os_lwo2::sum_limit(vec const &n, float limit, vec const *const *normals, int count, vec *out)
{
    return sum_within(
        n, limit, [&](auto take) {
            // Walks the `count` pointers in order.
            for (int k = 0; k < count; k++) take(*normals[k]);
        },
        out);
}

int os_lwo2::sum_limit(vec const &n, float limit, dlister<vec> &normals, vec *out)
{
    return sum_within(
        n, limit, [&](auto take) {
            // Walks the list from firsto() until nexto() answers null.
            for (vec *m = normals.firsto(); m; m = normals.nexto()) take(*m);
        },
        out);
}
