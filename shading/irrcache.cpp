#include "shading/irrcache.h"

#include <cmath>
#include <new>

#include "shading/membudget.h"
#include "shading/settings.h"

void cubize(cube &c)
{
    float mx = (c.x0 + c.x1) / 2.0f, my = (c.y0 + c.y1) / 2.0f, mz = (c.z0 + c.z1) / 2.0f;
    float h = (c.x1 - c.x0) / 2.0f;
    float hy = (c.y1 - c.y0) / 2.0f, hz = (c.z1 - c.z0) / 2.0f;
    if (hy > h) h = hy;
    if (hz > h) h = hz;
    c.x0 = mx - h;
    c.x1 = mx + h;
    c.y0 = my - h;
    c.y1 = my + h;
    c.z0 = mz - h;
    c.z1 = mz + h;
}

void ioctreenode::reset(ioctreenode *up, int octant, vec const &c, float s)
{
    centre = c;
    size = s;
    for (ioctreenode *&ch : children) ch = nullptr;
    head = nullptr;
    tail = &head;
    parent = up;
    index = octant;
}

bool ioctreenode::reaches(vec const &q) const
{
    float r = 1.5f * size;
    return std::fabs(q.x - centre.x) <= r && std::fabs(q.y - centre.y) <= r &&
           std::fabs(q.z - centre.z) <= r;
}

ioctree::ioctree()
    : qpos(nullptr), qnormal(nullptr), sum(0, 0, 0), weight(0), maxweight(0), root(nullptr)
{
    box.x0 = box.x1 = box.y0 = box.y1 = box.z0 = box.z1 = 0.0f;
    half = 0.0f;
    root = newnode(nullptr, 0, vec(0, 0, 0), 0.0f);
}

ioctreenode *ioctree::newnode(ioctreenode *up, int octant, vec const &c, float s)
{
    ioctreenode *n = nodes.take();
    n->reset(up, octant, c, s);
    return n;
}

void ioctree::clear()
{
    recs.release();
    nodes.release();
    root = newnode(nullptr, 0, vec(0, 0, 0), 0.0f);
}

void ioctree::setcube(cube const &c)
{
    box = c;
    cubize(box);
    half = (box.x1 - box.x0) / 2.0f;
}

illumdata *ioctree::adata(float radius, vec const &p)
{
    ioctreenode *n = root;
    if (!(radius > half)) {
        // A negative radius would keep every half side above it and descend
        // for ever; it files like radius 0, where the halving reaches 0.
        float r = radius < 0.0f ? 0.0f : radius;
        cube b = box;
        float c = half;
        // An infinite cube never halves: its records stay in the root, which
        // every query searches.
        while (c > r && std::isfinite(c)) {
            float mx = (b.x0 + b.x1) / 2.0f, my = (b.y0 + b.y1) / 2.0f, mz = (b.z0 + b.z1) / 2.0f;
            int i = 0;
            if (mx < p.x) { i |= ioctreenode::xmask; b.x0 = mx; } else b.x1 = mx;
            if (my < p.y) { i |= ioctreenode::ymask; b.y0 = my; } else b.y1 = my;
            if (mz < p.z) { i |= ioctreenode::zmask; b.z0 = mz; } else b.z1 = mz;
            if (!n->children[i]) {
                vec centre((b.x0 + b.x1) / 2.0f, (b.y0 + b.y1) / 2.0f, (b.z0 + b.z1) / 2.0f);
                n->children[i] = newnode(n, i, centre, c);
            }
            n = n->children[i];
            c /= 2.0f;
        }
    }
    illumdata *d = recs.take();
    d->next = nullptr;
    d->pos = p;
    d->irradiance = rgb(0, 0, 0);
    d->radius = radius;
    d->surfnormal = vec(0, 0, 0);
    d->dist = 0.0f;
    for (int k = 0; k < 3; k++) {
        d->rotgrad[k] = vec(0, 0, 0);
        d->transgrad[k] = vec(0, 0, 0);
    }
    *n->tail = d;
    n->tail = &d->next;
    return d;
}

void ioctree::search(vec const &position, vec const &normal)
{
    qpos = &position;
    qnormal = &normal;
    sum.clear();
    weight = 0.0f;
    maxweight = 0.0f;
    search(root);
}

namespace {
// The first child from index `from` on that can hold records for q.
inline ioctreenode *next_reaching(ioctreenode const *n, int from, vec const &q)
{
    for (int i = from; i < 8; i++) {
        ioctreenode *c = n->children[i];
        if (c && c->reaches(q)) return c;
    }
    return nullptr;
}
} // namespace

// Each node's list, then its children 0 to 7 depth first: the order of a
// recursive walk, kept without a stack by climbing through the parents.
void ioctree::search(ioctreenode *from)
{
    vec const &q = *qpos;
    vec const &qn = *qnormal;
    ioctreenode *n = from;
    while (n) {
        for (illumdata const *d = n->head; d; d = d->next) {
            vec v = q - d->pos;
            float e = std::sqrt(skalar(v, v));
            if (!(e <= d->radius)) continue;
            float turn = 1.0f - skalar(qn, d->surfnormal);
            if (turn < 0.0f) turn = 0.0f;
            float eps = e / d->dist + std::sqrt(turn);
            if (!(eps < pm_a)) continue;
            float w = max_weight;
            if (eps != 0.0f) {
                float inv = 1.0f / eps;
                if (inv < max_weight) w = inv;
            }
            vec nq = normal(d->surfnormal, qn);
            sum.red += w * (d->irradiance.red + skalar(nq, d->rotgrad[0]) + skalar(v, d->transgrad[0]));
            sum.green += w * (d->irradiance.green + skalar(nq, d->rotgrad[1]) + skalar(v, d->transgrad[1]));
            sum.blue += w * (d->irradiance.blue + skalar(nq, d->rotgrad[2]) + skalar(v, d->transgrad[2]));
            weight += w;
            if (w > maxweight) maxweight = w;
        }
        ioctreenode *down = next_reaching(n, 0, q);
        if (down) {
            n = down;
            continue;
        }
        // Climb until some later sibling reaches q.
        ioctreenode *m = n;
        n = nullptr;
        for (; m != from && !n; m = m->parent) n = next_reaching(m->parent, m->index + 1, q);
    }
}

bool ioctree::lookup(vec const &position, vec const &normal, rgb &out)
{
    search(position, normal);
    if (!(1.0f / pm_a < maxweight)) return false;
    // With a negative accuracy nothing is accepted and every lookup still
    // answers; the empty sum reads as black rather than 0/0.
    if (weight == 0.0f) out = rgb(0, 0, 0);
    else out = sum / weight;
    return true;
}

rcelldata *pm_strata(int depth)
{
    auto &levels = irrcache.strata;
    if (depth < 0) depth = 0;
    if ((std::size_t)depth >= levels.size()) levels.resize((std::size_t)depth + 1);
    std::unique_ptr<rcelldata[]> &level = levels[(std::size_t)depth];
    if (!level) {
        // Each depth a gathering reaches (behind mirrors, up to the trace
        // depth) holds strata of its own: together they stay within the
        // budget the stage granted one set, or end the run as memory
        // running out.
        unsigned long long per = ray_avgxyz > 0 ? (unsigned long long)ray_avgxyz : 1, made = 1;
        for (auto const &l : levels)
            if (l) made++;
        if (!membudget_admit("irradiance cache", made * per, "strata", sizeof(rcelldata))) throw std::bad_alloc();
        level.reset(new rcelldata[per]);
    }
    return level.get();
}
