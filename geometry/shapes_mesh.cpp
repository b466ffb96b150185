// Mesh faces, smooth triangles and the meshes read from LightWave files.
#include "geometry/shapes_mesh.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "geometry/misc.h"
#include "shading/mapping_tri.h"

namespace {

// The gradient whose dot product with (p - edge start) is the weight of the
// corner across the edge: perpendicular to the edge within the plane, and 1
// at the far corner (reached from the edge's end by `across`).
vec gradient(vec const &edge, vec const &across, vec const &n)
{
    vec g = wersor(edge);
    g = normal(g, n);
    g = g * skalar(across, g);
    return g / skalar(g, g);
}

int ceilcount(float x) { return float2int(std::ceil(x)); }
int plusone(int c) { return c == INT_MAX ? c : c + 1; }

} // namespace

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
    gc = gradient(b - a, c - b, n);
    ga = gradient(c - b, a - c, n);
    gb = gradient(a - c, b - a, n);
}

vec smooth_normal(vec const &p, vec const &a, vec const &b, vec const &c, vec const &gc, vec const &ga,
                  vec const &gb, vec const &na, vec const &nb, vec const &nc)
{
    float lc = skalar(p - b, gc);
    float la = skalar(p - c, ga);
    float lb = skalar(p - a, gb);
    return wersor(na * la + nb * lb + nc * lc);
}

// ---------------------------------------------------------------- smooth triangle

sh_inttriangle::sh_inttriangle() {}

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
    vec A = *c0, B = *c1, C = *c2;
    vec ab = B - A, ac = C - A, bc = B - C;
    float lab = (float)std::sqrt(skalar(ab, ab)), lac = (float)std::sqrt(skalar(ac, ac));
    sectors = plusone(ceilcount((float)std::sqrt(skalar(bc, bc)) / size));
    bands = plusone(ceilcount((lab > lac ? lab : lac) / size));
    int64_t counted = (int64_t)sectors * bands;
    int64_t written = (sectors > 0 && bands > 0) ? counted : 0;
    if (counted < 0 || written > INT_MAX) return -1;
    int ans = (int)written;
    if (!buf || ans <= 0) return ans;

    vec e1 = ab, e2 = ac;
    vec m = ::normal(e1, e2);
    vec g = wersor(::normal(C - B, m));
    float alpha = sacos(skalar(e1, e2) / ((float)std::sqrt(skalar(e1, e1)) * (float)std::sqrt(skalar(e2, e2))));
    float H = skalar(g, e1);
    float N = alpha / (float)(sectors - 1), O = H / (float)(bands - 1);
    float top = (float)(bands - 1) * O, last = (float)(sectors - 1) * N;
    e1 = wersor(e1);
    vec f = wersor(e2 - e1 * skalar(e2, e1));
    auto P = [&](float y, float th) {
        vec d = e1 * std::cos(th) + f * std::sin(th);
        return A + d * (y / skalar(d, g));
    };
    auto cut = [](float v, float hi) { return v < 0.0f ? 0.0f : (v > hi ? hi : v); };
    for (int i = 0; i < bands; i++) {
        float y0 = cut(((float)i - 0.5f) * O, top), y1 = cut(((float)i + 0.5f) * O, top);
        float height = (i == 0 || i == bands - 1) ? O / 2.0f : O;
        for (int j = 0; j < sectors; j++) {
            float t0 = cut(((float)j - 0.5f) * N, last), t1 = cut(((float)j + 0.5f) * N, last);
            vec p = P((float)i * O, (float)j * N);
            buf->position = p;
            normal(p, buf->facenormal);
            vec s0 = P(y0, t0) - P(y0, t1), s1 = P(y1, t0) - P(y1, t1);
            buf->area = 0.5f * ((float)std::sqrt(skalar(s0, s0)) + (float)std::sqrt(skalar(s1, s1))) * height;
            buf++;
        }
    }
    return ans;
}

void sh_inttriangle::allocnrgmapping()
{
    nrg.setnrgmapping(new m_inttri(*c0, *c1, *c2, (float)sectors, (float)(bands - 1)));
}
