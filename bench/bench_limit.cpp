// The tracer near its limit: the program's primary rays against a lower
// bound, a tight scalar tracer over a uniform grid of the same spheres.
//
// Scene: bench/make_limit_scene.sh N (spheres on a grid, a floor, one point
// light, 1920x1440, no antialiasing), parsed by the program itself, so both
// sides see the same floats. Both sides make the camera rays with the
// program's camera and trace them the same way: the nearest hit beyond
// outsidesize with the sphere's float formula, the shading normal, one
// shadow line from the light to the hit point (a crossing within outsidesize
// of either end does not count), and the Lambert term times the texture.
// The lower bound has no octree walk, no virtual calls, no mailbox and no
// surface, light or blend objects: only a grid walk and the arithmetic.
//
// Program/N times scene::getcol for every pixel (the first pass of the render
// without the picture buffer, the byte conversion and the file); Limit/N times
// the lower bound. Items are primary rays; the counter `differ` is the number
// of pixels whose colours differ between the two (0: the same work was done).
//
// Run: make bench && build-bench/bench/pellar_bench --benchmark_filter='Program|Limit'
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shapes.h"
#include "geometry/sphere_hit.h"
#include "language/parsescene.h"
#include "program/world.h"
#include "rendering/scene.h"
#include "rendering/settings.h"
#include "shading/background.h"
#include "shading/lights.h"
#include "shading/surfaces.h"
#include "shading/texture.h"

#ifndef PELLAR_BENCH_DIR
#define PELLAR_BENCH_DIR "bench"
#endif

namespace {

// The scene text, parsed once per size; it must outlive the run (symbols
// point into it).
struct loaded_scene {
    int n = 0;
    std::vector<char> text;
    std::unique_ptr<c_picture> cam;
    scene query;
};

loaded_scene &load(int n)
{
    static loaded_scene s;
    if (s.n == n) return s;
    oct_tree.oct_exit();
    objs.delall();
    lghts.delall();
    reset_world();
    std::string cmd = std::string(PELLAR_BENCH_DIR) + "/make_limit_scene.sh " + std::to_string(n);
    FILE *p = popen(cmd.c_str(), "r");
    s.text.clear();
    if (p) {
        char buf[65536];
        size_t k;
        while ((k = fread(buf, 1, sizeof buf, p)) > 0) s.text.insert(s.text.end(), buf, buf + k);
        pclose(p);
    }
    s.text.push_back('\0');
    std::ostringstream quiet;
    std::streambuf *old = std::cout.rdbuf(quiet.rdbuf());
    parsescene(s.text.data());
    oct_tree.oct_init();
    std::cout.rdbuf(old);
    s.cam.reset(new c_picture(campos, camaxis, scene_camera.distance, scene_camera.width, scene_camera.height));
    s.query.setcam(s.cam.get());
    s.n = n;
    return s;
}

// ---------------------------------------------------------------- lower bound

struct sphere_rec {
    float cx, cy, cz, rr, r;
    rgb tex;
};

// Grid density: one cell per sphere was the fastest of 1/4 to 8 on both
// scenes.
const float cells_per_sphere = 1.0f;

class limit_tracer {
public:
    explicit limit_tracer(loaded_scene &sc) : cam(sc.cam.get())
    {
        for (object *o = objs.firsto(); o; o = objs.nexto()) {
            surface *sf = o->sface();
            rgb t(1, 1, 1);
            if (auto *ss = dynamic_cast<s_shadedshadowed_p *>(sf)) ss->tex->modifycol(&t, vec(0, 0, 0));
            if (auto *s = dynamic_cast<sh_sphere *>(o->myshape)) {
                spheres.push_back({s->ctr.x, s->ctr.y, s->ctr.z, s->rr, s->r, t});
            } else if (auto *w = dynamic_cast<sh_flatsurface *>(o->myshape)) {
                pn = w->n;
                pd = w->d;
                ptex = t;
            }
        }
        light *l = lghts.firsto();
        lpos = *l->position();
        lcol = l->col;
        backcol = back->col(line(vec(0, 0, 0), vec(0, 0, 1)));
        build_grid();
    }

    void trace(float x, float y, rgb *col) const
    {
        line l;
        cam->pix2line(x, y, &l);
        vec const &o = l.origin, &d = l.direction;
        float a = d.x * d.x + d.y * d.y + d.z * d.z;
        int hit = -1;
        float t = nearest(l, a, outsidesize, infinity, &hit);
        float tp = plane_hit(o, d, outsidesize);
        if (tp > outsidesize && tp < t) {
            t = tp;
            hit = -2;
        }
        if (hit == -1) {
            *col = backcol;
            return;
        }
        vec p = o + d * t;
        vec n;
        rgb tex;
        if (hit == -2) {
            n = pn;
            tex = ptex;
        } else {
            sphere_rec const &s = spheres[hit];
            n = (p - vec(s.cx, s.cy, s.cz)) / s.r;
            tex = s.tex;
        }
        col->clear();
        vec tl = lpos - p;
        float c = skalar(n, tl) / (float)std::sqrt(skalar(tl, tl));
        if (c > 0.0f && lit(p)) *col += lcol * c;
        col->red *= tex.red;
        col->green *= tex.green;
        col->blue *= tex.blue;
    }

private:
    float plane_hit(vec const &o, vec const &d, float tmin) const
    {
        float den = skalar(pn, d);
        if (den == 0.0f) return -1.0f;
        float t = -(skalar(pn, o) + pd) / den;
        return t > tmin ? t : -1.0f;
    }

    // The shadow line as the program walks it: from the light, made unit,
    // crossings between outsidesize and the length less outsidesize.
    bool lit(vec const &p) const
    {
        vec d = p - lpos;
        float len = (float)std::sqrt(skalar(d, d));
        vec u = wersor(d);
        float end = len - outsidesize;
        float a = skalar(u, u);
        int hit;
        if (nearest(line(lpos, u), a, outsidesize, end, &hit) < end) return false;
        float tp = plane_hit(lpos, u, outsidesize);
        return !(tp > 0.0f && tp < end);
    }

    void build_grid()
    {
        lo = vec(infinity, infinity, infinity);
        vec hi(-infinity, -infinity, -infinity);
        for (sphere_rec const &s : spheres) {
            lo = vec(std::min(lo.x, s.cx - s.r), std::min(lo.y, s.cy - s.r), std::min(lo.z, s.cz - s.r));
            hi = vec(std::max(hi.x, s.cx + s.r), std::max(hi.y, s.cy + s.r), std::max(hi.z, s.cz + s.r));
        }
        vec ext = hi - lo;
        float cell = std::cbrt(ext.x * ext.y * ext.z / (cells_per_sphere * (float)spheres.size() + 1.0f));
        res[0] = std::max(1, (int)(ext.x / cell + 1));
        res[1] = std::max(1, (int)(ext.y / cell + 1));
        res[2] = std::max(1, (int)(ext.z / cell + 1));
        size = vec(ext.x / res[0], ext.y / res[1], ext.z / res[2]);
        hib = hi;
        std::vector<int> count((size_t)res[0] * res[1] * res[2] + 1, 0);
        auto span = [&](sphere_rec const &s, int ax, int *a0, int *a1) {
            float c = ax == 0 ? s.cx : ax == 1 ? s.cy : s.cz;
            float l0 = ax == 0 ? lo.x : ax == 1 ? lo.y : lo.z;
            float sz = ax == 0 ? size.x : ax == 1 ? size.y : size.z;
            *a0 = std::max(0, std::min(res[ax] - 1, (int)((c - s.r - l0) / sz)));
            *a1 = std::max(0, std::min(res[ax] - 1, (int)((c + s.r - l0) / sz)));
        };
        for (int pass = 0; pass < 2; pass++) {
            if (pass == 1) {
                for (size_t i = 1; i < count.size(); i++) count[i] += count[i - 1];
                start.assign(count.begin(), count.end());
                items.resize(count.back());
            }
            std::vector<int> fill = pass == 1 ? std::vector<int>(count.begin(), count.end() - 1) : std::vector<int>();
            for (size_t k = 0; k < spheres.size(); k++) {
                int x0, x1, y0, y1, z0, z1;
                span(spheres[k], 0, &x0, &x1);
                span(spheres[k], 1, &y0, &y1);
                span(spheres[k], 2, &z0, &z1);
                for (int z = z0; z <= z1; z++)
                    for (int y = y0; y <= y1; y++)
                        for (int x = x0; x <= x1; x++) {
                            size_t c = ((size_t)z * res[1] + y) * res[0] + x;
                            if (pass == 0) count[c + 1]++;
                            else items[fill[c]++] = (int)k;
                        }
            }
        }
    }

    // Nearest sphere hit above tmin along the grid (3D digital differential
    // analyser), stopping at the first cell whose exit lies beyond the best
    // hit or beyond tmax.
    float nearest(line const &l, float a, float tmin, float tmax, int *hit) const
    {
        vec const &o = l.origin, &d = l.direction;
        *hit = -1;
        float best = infinity;
        // Clip the line to the grid box.
        float t0 = 0.0f, t1 = infinity;
        float oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
        float l0[3] = {lo.x, lo.y, lo.z}, h0[3] = {hib.x, hib.y, hib.z}, sz[3] = {size.x, size.y, size.z};
        for (int i = 0; i < 3; i++) {
            if (dd[i] == 0.0f) {
                if (oo[i] < l0[i] || oo[i] > h0[i]) return best;
                continue;
            }
            float inv = 1.0f / dd[i];
            float ta = (l0[i] - oo[i]) * inv, tb = (h0[i] - oo[i]) * inv;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        if (t0 > t1) return best;
        int cell[3], step[3];
        float next[3], delta[3];
        for (int i = 0; i < 3; i++) {
            float p = oo[i] + dd[i] * t0;
            int c = (int)((p - l0[i]) / sz[i]);
            cell[i] = std::max(0, std::min(res[i] - 1, c));
            if (dd[i] > 0.0f) {
                step[i] = 1;
                next[i] = (l0[i] + (cell[i] + 1) * sz[i] - oo[i]) / dd[i];
                delta[i] = sz[i] / dd[i];
            } else if (dd[i] < 0.0f) {
                step[i] = -1;
                next[i] = (l0[i] + cell[i] * sz[i] - oo[i]) / dd[i];
                delta[i] = -sz[i] / dd[i];
            } else {
                step[i] = 0;
                next[i] = infinity;
                delta[i] = infinity;
            }
        }
        for (;;) {
            size_t c = ((size_t)cell[2] * res[1] + cell[1]) * res[0] + cell[0];
            for (int k = start[c]; k < start[c + 1]; k++) {
                int s = items[k];
                sphere_rec const &sp = spheres[s];
                float w = sphere_hit(vec(sp.cx, sp.cy, sp.cz), sp.rr, l, a, tmin);
                if (w > 0.0f && w < best) {
                    best = w;
                    *hit = s;
                }
            }
            int ax = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
            float exit = next[ax];
            if (best <= exit || tmax < exit || exit > t1) return best;
            cell[ax] += step[ax];
            if (cell[ax] < 0 || cell[ax] >= res[ax]) return best;
            next[ax] += delta[ax];
        }
    }

    camera *cam;
    std::vector<sphere_rec> spheres;
    std::vector<int> start, items;
    int res[3];
    vec lo, hib, size;
    vec pn;
    float pd = 0.0f;
    rgb ptex, lcol, backcol;
    vec lpos;
};

void Program(benchmark::State &st)
{
    loaded_scene &sc = load((int)st.range(0));
    rgb sink(0, 0, 0);
    for (auto _ : st) {
        for (int y = 0; y < scene_camera.height; y++)
            for (int x = 0; x < scene_camera.width; x++) {
                rgb col;
                sc.query.getcol(&col, (float)x + 0.5f, (float)y + 0.5f);
                sink += col;
            }
        benchmark::DoNotOptimize(sink);
    }
    st.SetItemsProcessed(st.iterations() * (long long)scene_camera.width * scene_camera.height);
}

void Limit(benchmark::State &st)
{
    loaded_scene &sc = load((int)st.range(0));
    limit_tracer lt(sc);
    rgb sink(0, 0, 0);
    for (auto _ : st) {
        for (int y = 0; y < scene_camera.height; y++)
            for (int x = 0; x < scene_camera.width; x++) {
                rgb col;
                lt.trace((float)x + 0.5f, (float)y + 0.5f, &col);
                sink += col;
            }
        benchmark::DoNotOptimize(sink);
    }
    st.SetItemsProcessed(st.iterations() * (long long)scene_camera.width * scene_camera.height);
    // The same picture, or the comparison is not fair.
    long differ = 0;
    for (int y = 0; y < scene_camera.height; y++)
        for (int x = 0; x < scene_camera.width; x++) {
            rgb a, b;
            sc.query.getcol(&a, (float)x + 0.5f, (float)y + 0.5f);
            lt.trace((float)x + 0.5f, (float)y + 0.5f, &b);
            if (a.red != b.red || a.green != b.green || a.blue != b.blue) differ++;
        }
    st.counters["differ"] = (double)differ;
}

} // namespace

BENCHMARK(Program)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Limit)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);
