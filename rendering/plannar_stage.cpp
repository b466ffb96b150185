// The area-light stage: every luminous object becomes a light before the
// picture, a parallelogram integrated by subdivision or, for any other shape
// that can be cut, a set of its patches.
#include <climits>
#include <cmath>
#include <new>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/pi.h"
#include "geometry/shape.h"
#include "rendering/stages.h"
#include "shading/lights_area.h"
#include "shading/settings.h"
#include "shading/surface.h"
#include "shading/texture.h"

namespace {

// The patch lights of a shape that can be cut; null when it cannot, or when
// the patches or the set cannot be allocated.
l_set2 *patchset(object *o, surface *s, l_set2 *(*make_set)(int, int, int, float))
{
    shape *sh = o->myshape;
    float size = scenecube.radius();
    int n;
    do {
        size = (float)(size * 0.9);
        // A shape that cannot be cut, or a size shrunk to nothing, would
        // never reach the count.
        if (!(std::isnormal(size) && size > 0.0f)) return nullptr;
        n = sh->discretize(nullptr, size);
        if (n < 0) return nullptr;
    } while (n < min_cells);
    if (n >= INT_MAX) return nullptr;
    e_subfacedata *patches = new (std::nothrow) e_subfacedata[(size_t)n];
    if (!patches) return nullptr;
    sh->discretize(patches, size);
    l_set2 *set = make_set(n + 1, lamp_probe, lamp_full, lamp_var);
    if (!set || set->capacity < n + 1) {
        delete set;
        delete[] patches;
        return nullptr;
    }
    vec weighted(0, 0, 0);
    float area = 0.0f;
    for (int i = 0; i < n; i++) {
        s->getradiosity(&patches[i]);
        weighted += patches[i].position * patches[i].area;
        area += patches[i].area;
    }
    for (int i = 0; i < n; i++) {
        e_subfacedata &pt = patches[i];
        float k = pt.area * PI_F * (float)n;
        pt.emission *= k;
        l_fadedpoint *m = new (std::nothrow) l_fadedpoint(pt.position, pt.facenormal, pt.emission);
        if (!m) break;
        set->add(m);
    }
    set->setpos(weighted / area);
    delete[] patches;
    return set;
}

} // namespace

l_set2 *patchset_common(int capacity, int minsamples, int maxsamples, float threshold)
{
    return new (std::nothrow) l_set2(capacity, minsamples, maxsamples, threshold);
}

int plannar_init()
{
    l_set2 *(*make_set)(int, int, int, float) = parts_in_force->make_patchset;
    for (object *o = objs.firsto(); o; o = objs.nexto()) {
        surface *s = o->sface();
        texture *t = s ? s->illuminate() : nullptr;
        if (!t || !o->myshape) continue;
        vec c1, c2, c3, c4;
        light *l;
        if (o->myshape->corners(&c1, &c2, &c3, &c4))
            l = new (std::nothrow) l_adaptive(c1, c2, c3, c4, lamp_adapt, t, lamp_rec_max, lamp_rec_min);
        else
            l = patchset(o, s, make_set);
        if (l) lghts.add(l);
    }
    return 1;
}
