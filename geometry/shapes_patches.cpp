// Radiosity patches of the analytic kinds: how each cuts its surface into
// patches of about a given size, and how a hit point finds its patch again.
//
// Every count is a ceiling that converts saturating; a part whose counts
// would not let the fill write it (a negative count) counts as empty, so the
// answer of a counting call is always what the fill writes. A total that
// comes out negative still refuses the cut, and a total past the int range
// does too.
#include <climits>
#include <cmath>
#include <cstdint>

#include "geometry/misc.h"
#include "geometry/patch_grid.h"
#include "geometry/pi.h"
#include "geometry/shapes.h"

namespace {

using namespace patch_grid;

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The column angle of the ring grids; it decreases as j grows.
inline float colangle(int j, int columns) { return -PI_F - ((float)j + 0.5f) * TWO_PI_F / (float)columns; }

// u wrapped once around a ring of columns, then kept inside it.
inline int wrapcol(int u, int columns)
{
    // Only one lap is undone: any negative u lands on the last column and any u at or past columns
    // on column 0, so with columns = 8, u = -3 gives 7 and u = 11 gives 0.
    if (u < 0) u = columns - 1;
    else if (u >= columns) u = 0;
    // Callers return before this when columns is not above 0, so the clamp's range is never empty.
    return clampi(u, 0, columns - 1);
}

// Fills one ring part (a disc or a cap): ring i at rho = r (i + 0.5)/rings.
e_subfacedata *fillcap(e_subfacedata *buf, int rings, int columns, float r, float z, vec const &n, vec const &pos,
                       axis const &ax)
{
    // An empty part returns buf untouched, so the chained calls in the tube and two-cap fills
    // write nothing for it and the next part starts in the same slot.
    if (rings <= 0 || columns <= 0) return buf;
    float width = r / (float)rings;
    for (int i = 0; i < rings; i++) {
        // Ring centres are evenly spaced, e.g. r = 2 and rings = 4 give rho 0.25, 0.75, 1.25,
        // 1.75.
        float rho = r * ((float)i + 0.5f) / (float)rings;
        // Each ring's patches add up to 2π·rho·width, and the rho values sum to r·rings/2, so the
        // whole part totals π r² exactly.
        float area = rho * (TWO_PI_F / (float)columns) * width;
        for (int j = 0; j < columns; j++) {
            float th = colangle(j, columns);
            // The point lies in the plane at height z along ax.Z; 0 gives a disc or base, and the
            // caller's height gives a top cap.
            vec local(rho * std::cos(th), rho * std::sin(th), z);
            buf->position = pos + local.x * ax.X + local.y * ax.Y + local.z * ax.Z;
            buf->facenormal = n;
            buf->area = area;
            buf++;
        }
    }
    // The slot after the last one written is returned, so the caller can fill the next part from
    // it.
    return buf;
}

} // namespace

// ---------------------------------------------------------------- sphere

int sh_sphere::discretize(e_subfacedata *buf, float size)
{
    // a is the half circumference πr measured in patch sizes, e.g. r = 1 and size = 0.5 give a ≈
    // 6.28, then ucells = ceil(12.57) = 13 and vcells = 7 + 1 = 8.
    float a = r * PI_F / size;
    nrg.ucells = ceilcount(2.0f * a);
    nrg.vcells = plusone(ceilcount(a));
    int uc = nrg.ucells, vc = nrg.vcells;
    int64_t written = part(vc, uc);
    int ans = answer((int64_t)uc * vc, written);
    // A null buf is a counting call: the count comes back and nothing is written, as also happens
    // when the answer is not positive.
    if (!buf || ans <= 0) return ans;
    // t is the width of one column at the equator, 2πr/uc.
    float t = TWO_PI_F * r / (float)uc;
    for (int i = 0; i < vc; i++) {
        // Rows are latitude nodes from -π/2 (i = 0) to +π/2 (i = vc-1) in steps of π/(vc-1); a
        // single row sits on the equator.
        float lat = vc > 1 ? (float)i * PI_F / (float)(vc - 1) - HALF_PI_F : 0.0f;
        bool pole = i == 0 || i == vc - 1;
        float q = pole ? 1e-6f : std::cos(lat);
        if (!(q > 0.0f)) q = 1e-6f;
        // Pole rows are given half weight.
        float w = pole ? 0.5f : 1.0f;
        for (int j = 0; j < uc; j++) {
            float lon = ((float)j + 0.5f) * TWO_PI_F / (float)uc - PI_F;
            // y is the pole axis and longitude turns in the x-z plane; the vector has unit length,
            // so it is both the normal and the direction to the surface point.
            vec n(std::cos(lon) * std::cos(lat), std::sin(lat), std::cos(lat) * std::sin(lon));
            buf->facenormal = n;
            buf->position = ctr + n * r;
            buf->area = w * t * t * q;
            buf++;
        }
    }
    return ans;
}

int sh_sphere::undiscretize(int u, int v)
{
    int uc = nrg.ucells, vc = nrg.vcells;
    if (uc <= 0 || vc <= 0) return 0;
    v = clampi(v, 0, vc - 1);
    // Only one lap is undone here, e.g. uc = 13 turns u = -1 into 12 and u = 13 into 0; anything
    // farther is clamped by the next step.
    if (u >= uc) u -= uc;
    else if (u < 0) u += uc;
    u = clampi(u, 0, uc - 1);
    // Row-major, with v as the latitude row, matching the fill order.
    return u + uc * v;
}

int sh_sphere::patchgrids(patch_grid_frame *out)
{
    *out = patch_grid_frame::about(patch_grid_frame::sphere, ctr, axis(), (float)nrg.ucells,
                                   (float)(nrg.vcells - 1), this);
    return 1;
}

// ---------------------------------------------------------------- triangle

int sh_triangle::discretize(e_subfacedata *buf, float size)
{
    vec A = *c0, B = *c1, C = *c2;
    vec ab = B - A, ac = C - A, bc = B - C;
    float lab = (float)std::sqrt(skalar(ab, ab)), lac = (float)std::sqrt(skalar(ac, ac));
    // Sectors come from BC, the edge opposite A, and bands from the longer edge at A, e.g. A = 0,
    // B = (3,0,0), C = (0,4,0), size 1 give 5 sectors and 4 bands, so 20 patches.
    sectors = ceilcount((float)std::sqrt(skalar(bc, bc)) / size);
    bands = ceilcount((lab > lac ? lab : lac) / size);
    int ans = answer((int64_t)sectors * bands, part(bands, sectors));
    if (!buf || ans <= 0) return ans;

    triangle_fan const fan(A, B, C);
    // The fan's alpha is split into equal steps N and its H into steps O; each patch sits at the
    // centre parameters of its cell.
    float N = fan.alpha / (float)sectors, O = fan.H / (float)bands;
    auto P = [&](float y, float th) { return fan.at(y, th); };
    for (int i = 0; i < bands; i++) {
        float y0 = (float)i * O, y1 = (float)(i + 1) * O;
        for (int j = 0; j < sectors; j++) {
            float t0 = (float)j * N, t1 = (float)(j + 1) * N;
            vec p = P(((float)i + 0.5f) * O, ((float)j + 0.5f) * N);
            buf->position = p;
            normal(p, buf->facenormal);
            vec s0 = P(y0, t0) - P(y0, t1), s1 = P(y1, t0) - P(y1, t1);
            // The area is the mean of the cell's chord lengths at y0 and y1, times the band step
            // O.
            buf->area = 0.5f * ((float)std::sqrt(skalar(s0, s0)) + (float)std::sqrt(skalar(s1, s1))) * O;
            buf++;
        }
    }
    return ans;
}

int sh_triangle::undiscretize(int u, int v)
{
    if (sectors <= 0 || bands <= 0) return 0;
    // Neither index wraps, because the fan does not close on itself.
    return clampi(u, 0, sectors - 1) + sectors * clampi(v, 0, bands - 1);
}

int sh_triangle::patchgrids(patch_grid_frame *out)
{
    *out = patch_grid_frame::over(patch_grid_frame::triangle, *c0, *c1, *c2, (float)sectors, (float)bands, this);
    return 1;
}

// ---------------------------------------------------------------- circle

int sh_circle::discretize(e_subfacedata *buf, float size)
{
    // Columns are computed in double from the circumference, e.g. r = 1 and size = 0.5 give
    // ceil(12.57) = 13 columns and 2 rings, so 26 patches.
    columns = ceilcount(TWO_PI_D * (double)r / (double)size);
    rings = ceilcount(r / size);
    int ans = answer((int64_t)columns * rings, part(rings, columns));
    if (!buf || ans <= 0) return ans;
    fillcap(buf, rings, columns, r, 0.0f, n, ctr, ax);
    return ans;
}

int sh_circle::undiscretize(int u, int v)
{
    if (columns <= 0 || rings <= 0) return 0;
    // Columns wrap once and the ring index is clamped; the index is ring-major, as fillcap writes
    // it.
    return wrapcol(u, columns) + columns * clampi(v, 0, rings - 1);
}

int sh_circle::patchgrids(patch_grid_frame *out)
{
    *out = patch_grid_frame::about(patch_grid_frame::circle, ctr, ax, r / (float)rings, (float)columns, this);
    return 1;
}

// ---------------------------------------------------------------- square

int sh_square::discretize(e_subfacedata *buf, float size)
{
    // These are node counts, one more than the steps, so patches sit on grid nodes including both
    // edges, e.g. len1 = 2 and size 0.5 give 5 nodes 0.5 apart.
    nrg.ucells = plusone(ceilcount(len1 / size));
    nrg.vcells = plusone(ceilcount(len2 / size));
    int uc = nrg.ucells, vc = nrg.vcells;
    int ans = answer((int64_t)uc * vc, part(vc, uc));
    if (!buf || ans <= 0) return ans;
    // A single node across (an edge of length 0) has no step: it stays on
    // the corner with no area.
    float du = uc > 1 ? len1 / (float)(uc - 1) : 0.0f;
    float dv = vc > 1 ? len2 / (float)(vc - 1) : 0.0f;
    // full is one interior cell; edge nodes take half and corners a quarter. With uc = 5, the node
    // weights along u sum to 3·1 + 2·0.5 = 4 = uc-1, so the total is len1·len2.
    float full = (uc > 1 && vc > 1) ? len1 * len2 / ((float)(uc - 1) * (float)(vc - 1)) : 0.0f;
    for (int i = 0; i < vc; i++) {
        for (int j = 0; j < uc; j++) {
            buf->position = corner + e1 * ((float)j * du) + e2 * ((float)i * dv);
            buf->facenormal = n;
            float a = full;
            if (j == 0 || j == uc - 1) a *= 0.5f;
            if (i == 0 || i == vc - 1) a *= 0.5f;
            buf->area = a;
            buf++;
        }
    }
    return ans;
}

int sh_square::undiscretize(int u, int v)
{
    int uc = nrg.ucells, vc = nrg.vcells;
    if (uc <= 0 || vc <= 0) return 0;
    // The index is u + uc·v, the same order as the fill: rows i, then columns j.
    return clampi(u, 0, uc - 1) + uc * clampi(v, 0, vc - 1);
}

int sh_square::patchgrids(patch_grid_frame *out)
{
    // su and sv are grid steps per unit length along each edge.
    float su = (float)(nrg.ucells - 1) / len1, sv = (float)(nrg.vcells - 1) / len2;
    vec U = e1 * su, V = e2 * sv;
    // Half a step before the corner along both edges.
    vec O = corner - e1 * (0.5f / su) - e2 * (0.5f / sv);
    out->kind = patch_grid_frame::rect;
    out->frame = axis(U, V, O);
    out->owner = this;
    return 1;
}

// ---------------------------------------------------------------- tube

int sh_tube::discretize(e_subfacedata *buf, float size)
{
    caprings = ceilcount(r / size);
    siderows = ceilcount(h / size);
    columns = ceilcount(TWO_PI_D * (double)r / (double)size);
    // For example, r = 1, h = 2 and size 0.5 give 2 cap rings, 4 side rows and 13 columns, so
    // 13·(4 + 2·2) = 104 patches.
    int64_t counted = (int64_t)columns * ((int64_t)siderows + 2 * (int64_t)caprings);
    int ans = answer(counted, part(siderows, columns) + 2 * part(caprings, columns));
    if (!buf || ans <= 0) return ans;
    // A cut resets lastsurf to the side, so undiscretize uses the side grid until lastsurf is set
    // to 1 or 2.
    lastsurf = 0;
    if (siderows > 0 && columns > 0) {
        float row = h / (float)siderows;
        // Side patches are r·dθ by one row, summing to 2πrh.
        float area = r * (TWO_PI_F / (float)columns) * row;
        for (int i = 0; i < siderows; i++) {
            float z = ((float)i + 0.5f) * row;
            for (int j = 0; j < columns; j++) {
                float th = colangle(j, columns);
                buf->position = pos + (r * std::cos(th)) * ax.X + (r * std::sin(th)) * ax.Y + z * ax.Z;
                normal(buf->position, buf->facenormal);
                buf->area = area;
                buf++;
            }
        }
    }
    // The parts are written side, base cap, then top cap; undiscretize's offsets assume this
    // order.
    buf = fillcap(buf, caprings, columns, r, 0.0f, -ax.Z, pos, ax);
    fillcap(buf, caprings, columns, r, h, ax.Z, pos, ax);
    return ans;
}

int sh_tube::undiscretize(int u, int v)
{
    if (columns <= 0) return 0;
    u = wrapcol(u, columns);
    if (v < 0) v = 0;
    int rows = 0, first = 0;
    // Negative counts are treated as 0, as the fill treats them by skipping the part.
    int side = siderows > 0 ? siderows : 0, cap = caprings > 0 ? caprings : 0;
    switch (lastsurf) {
    case 1: rows = cap; first = side; break;
    case 2: rows = cap; first = side + cap; break;
    default: rows = side; first = 0; break;
    }
    if (rows <= 0) return 0;
    if (v > rows - 1) v = rows - 1;
    // With 13 columns, 4 side rows and 2 cap rings, lastsurf = 2, u = 3 and v = 5: v clamps to 1,
    // first = 6, so the index is 3 + 13·7 = 94.
    return u + columns * (first + v);
}

// Both caps share one grid, which a later cut renews.
int sh_tube::patchgrids(patch_grid_frame *out)
{
    out[0] = patch_grid_frame::about(patch_grid_frame::tube, pos, ax, h / (float)siderows, (float)columns, this, 0);
    out[1] = patch_grid_frame::about(patch_grid_frame::circle, pos, ax, r / (float)caprings, (float)columns, this, 1,
                                     true);
    // Two frames are written, so out must have room for them.
    return 2;
}

// Both caps report grid 1.
patch_grid_ref sh_tube::patchgrid() { return patch_grid_ref{this, (lastsurf == 1 || lastsurf == 2) ? 1 : 0}; }

// ---------------------------------------------------------------- cone and paraboloid

int sh_twocaps::fill(e_subfacedata *buf, float ra, float rb, float height, vec const &pos, axis const &ax)
{
    (void)rb;
    lastsurf = 0;
    e_subfacedata *start = buf;
    if (siderows > 0 && columns > 0) {
        float row = height / (float)siderows;
        for (int i = 0; i < siderows; i++) {
            float z = ((float)i + 0.5f) * row;
            float rho = sideradius(i, z);
            // The area uses the axial row height and this row's circumference share.
            float area = row * (TWO_PI_F * rho / (float)columns);
            for (int j = 0; j < columns; j++) {
                float th = colangle(j, columns);
                buf->position = pos + (rho * std::cos(th)) * ax.X + (rho * std::sin(th)) * ax.Y + z * ax.Z;
                normal(buf->position, buf->facenormal);
                buf->area = area;
                buf++;
            }
        }
    }
    buf = fillcap(buf, baserings, columns, ra, 0.0f, -ax.Z, pos, ax);
    buf = fillcap(buf, toprings, columns, rb, height, ax.Z, pos, ax);
    // The return value is the number of slots written across all three parts.
    return (int)(buf - start);
}

int sh_twocaps::undiscretize(int u, int v)
{
    if (columns <= 0) return 0;
    u = wrapcol(u, columns);
    if (v < 0) v = 0;
    int side = siderows > 0 ? siderows : 0, base = baserings > 0 ? baserings : 0, top = toprings > 0 ? toprings : 0;
    int rows, first;
    switch (lastsurf) {
    case 1: rows = base; first = side; break;
    case 2: rows = top; first = side + base; break;
    default: rows = side; first = 0; break;
    }
    if (rows <= 0) return 0;
    if (v > rows - 1) v = rows - 1;
    return u + columns * (first + v);
}

// Unlike the tube, the top cap keeps its own grid, index 2.
patch_grid_ref sh_twocaps::patchgrid() { return patch_grid_ref{this, lastsurf == 1 ? 1 : lastsurf == 2 ? 2 : 0}; }

// The cap grids are renewed by a later cut.
int sh_twocaps::patchgrids(patch_grid_frame *out)
{
    vec p;
    axis a;
    float ra, rb, height;
    geometry(p, a, ra, rb, height);
    out[0] = patch_grid_frame::about(patch_grid_frame::tube, p, a, height / (float)siderows, (float)columns, this, 0);
    float radius[2] = {ra / (float)baserings, rb / (float)toprings};
    for (int k = 1; k <= 2; k++)
        out[k] = patch_grid_frame::about(patch_grid_frame::circle, p, a, radius[k - 1], (float)columns, this, k, true);
    // Three frames are written, so out must hold them.
    return 3;
}

namespace {

// The counts shared by the cone and the paraboloid; the answer of the cut.
int twocapcounts(sh_twocaps &s, float ra, float rb, float height, float size)
{
    // Side rows follow the slant length, e.g. ra = 3, rb = 1, height 1.5, size 1: slant √(2.25 +
    // 4) = 2.5 gives 3 rows, with 3 base rings, 1 top ring and 19 columns, so 133 patches; rb = 0
    // leaves the top empty.
    s.baserings = ceilcount(ra / size);
    s.toprings = ceilcount(rb / size);
    float dr = rb - ra;
    s.siderows = ceilcount((float)std::sqrt(height * height + dr * dr) / size);
    // Columns are taken from the larger radius, so the side and both caps share one column count
    // and column u lines up across them.
    s.columns = ceilcount(TWO_PI_D * (double)(ra > rb ? ra : rb) / (double)size);
    int64_t counted = (int64_t)s.columns * ((int64_t)s.siderows + s.baserings + s.toprings);
    return answer(counted, part(s.siderows, s.columns) + part(s.baserings, s.columns) + part(s.toprings, s.columns));
}

} // namespace

void sh_cone::geometry(vec &p, axis &a, float &ra, float &rb, float &height)
{
    p = pos; a = ax; ra = r1; rb = r2; height = h;
}

// The radius is interpolated linearly at the row's centre, e.g. r1 = 3, r2 = 1 and 4 rows give
// 2.75 for row 0.
float sh_cone::sideradius(int i, float) { return r1 + ((float)i + 0.5f) * (r2 - r1) / (float)siderows; }

int sh_cone::discretize(e_subfacedata *buf, float size)
{
    int ans = twocapcounts(*this, r1, r2, h, size);
    if (!buf || ans <= 0) return ans;
    fill(buf, r1, r2, h, pos, ax);
    return ans;
}

void sh_paraboloid::geometry(vec &p, axis &aa, float &ra, float &rb, float &height)
{
    p = pos; aa = ax; ra = a; rb = b; height = h;
}

float sh_paraboloid::sideradius(int, float z) { return (float)std::sqrt(a2 + k * z * z); }

int sh_paraboloid::discretize(e_subfacedata *buf, float size)
{
    int ans = twocapcounts(*this, a, b, h, size);
    if (!buf || ans <= 0) return ans;
    fill(buf, a, b, h, pos, ax);
    return ans;
}

// ---------------------------------------------------------------- box

int sh_box::discretize(e_subfacedata *buf, float size)
{
    // The offsets always belong to this size, so a box shared by objects of
    // different patch sizes never fills past its own count.
    int64_t run = 0;
    for (int f = 0; f < 6; f++) {
        // Offsets are running sums of the face counts, e.g. counts 6, 6, 12, 12, 8, 8 give offsets
        // 0, 6, 12, 24, 36, 44 and a total of 52.
        offsets[f] = (int)run;
        // The counting call also sets the face's own counts for this size before the second pass
        // fills it.
        int c = faces[f]->discretize(nullptr, size);
        if (c < 0) return -1;
        run += c;
        if (run > INT_MAX) return -1;
    }
    total = (int)run;
    if (buf)
        for (int f = 0; f < 6; f++) faces[f]->discretize(buf + offsets[f], size);
    return total;
}

// The face's local index is shifted by that face's offset to give the box-wide index.
int sh_box::undiscretize(int u, int v) { return faces[lastface]->undiscretize(u, v) + offsets[lastface]; }

// Each face keeps its own grid.
int sh_box::patchgrids(patch_grid_frame *out)
{
    int n = 0;
    // Each face's frames are appended after the previous face's, so out must hold them all.
    for (int f = 0; f < 6; f++) n += faces[f]->patchgrids(out + n);
    return n;
}

patch_grid_ref sh_box::patchgrid() { return faces[lastface]->patchgrid(); }
