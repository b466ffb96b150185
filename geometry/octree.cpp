#include "geometry/octree.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

#include "geometry/bigbuffer.h"
#include "geometry/console.h"
#include "geometry/leafgrid.h"
#include "geometry/objects.h"
#include "geometry/shapes.h"
#include "geometry/shapes_csg.h"
#include "geometry/sphere_hit.h"

cubeinfo *const _oct_empty_list[1] = {nullptr};

namespace {

// Limits of one build. Beyond them the build gives up exactly as when memory
// runs out: "otree" settings that would subdivide without end (a deep tree
// over overlapping objects, a negative object limit) cost a plain list
// instead of the machine's memory or stack. The cells that stay in the tree
// are bounded by their bytes (oct_root::cellbytes); the cells made in all,
// collapsed ones included, only by a count far above what any kept tree
// needs, so that a build that keeps collapsing still ends in seconds.
const long long made_cell_limit = 1LL << 27;
const int build_depth_limit = 1024;

struct build_budget_exceeded {};

bool contains(cube const &b, cube const &box)
{
    return b.x0 <= box.x0 && box.x1 <= b.x1 && b.y0 <= box.y0 && box.y1 <= b.y1 && b.z0 <= box.z0 && box.z1 <= b.z1;
}


bool samelist(cubeinfo *const *a, cubeinfo *const *b)
{
    for (;; a++, b++) {
        if (*a != *b) return false;
        if (!*a) return true;
    }
}

} // namespace

// The kinds whose collide() is the sphere's own formula, and whose one box
// is centre and radius alone.
bool oct_root::plain_sphere(shape const *s)
{
    return typeid(*s) == typeid(sh_sphere) || typeid(*s) == typeid(sh_insphere);
}

bool oct_root::plain_sphere(cubeinfo const &c) { return c.sphere() && c.obj && plain_sphere(c.obj->myshape); }

double oct_root::boxsize(cube const &b)
{
    return std::max({std::fabs((double)b.x0), std::fabs((double)b.x1), std::fabs((double)b.y0),
                     std::fabs((double)b.y1), std::fabs((double)b.z0), std::fabs((double)b.z1)});
}

// ---------------------------------------------------------------- cells

void oct_el::setdata(int i, cube const &b, oct_el *p, int lv)
{
    index = (signed char)i;
    box = b;
    parent = p;
    level = (unsigned char)lv;
}

void oct_node::setdata(int i, cube const &b, oct_el *p, int lv)
{
    oct_el::setdata(i, b, p, lv);
    cube eight[8];
    b.divide(eight);
    for (int k = 0; k < 8; k++) children[k]->setdata(k, eight[k], this, level * 2);
    mid = vec(eight[0].x1, eight[0].y1, eight[0].z1);
}

oct_el *oct_node::getleaf()
{
    vec const &p = *oct_tree.locpoint;
    cube const &c0 = children[0]->box;
    int i = (c0.x1 < p.x ? 1 : 0) + (c0.y1 < p.y ? 2 : 0) + (c0.z1 < p.z ? 4 : 0);
    return children[i]->getleaf();
}

namespace {

// The same descent without virtual calls; a point on a dividing plane goes
// to the lower octant.
inline oct_el *descend(oct_el *c, vec const &p)
{
    while (!c->leaf()) {
        oct_node *n = static_cast<oct_node *>(c);
        vec const &m = n->mid;
        int i = (m.x < p.x ? 1 : 0) + (m.y < p.y ? 2 : 0) + (m.z < p.z ? 4 : 0);
        c = n->children[i];
    }
    return c;
}

} // namespace

// ---------------------------------------------------------------- build

// levels[r] holds the records handed to the cells at recursion depth r + 1,
// as indices into infos (half the bytes of pointers at the peak of a large
// build); a deque, because cells deeper down add levels while their ancestors still
// read theirs. octants[r], beside it, holds for each of those records the
// children of the dividing cell it meets (bit i: child i), worked out once
// against the cell's middle planes instead of once per child.
struct oct_root::builder {
    oct_root &t;
    std::deque<std::vector<unsigned>> levels;
    std::deque<std::vector<unsigned char>> octants;
    long long bytes; // of the cells made and not yet collapsed away
    long long made;
    int height;

    explicit builder(oct_root &tree) : t(tree), bytes(0), made(0), height(0) {}

    cube const *first(cubeinfo const *c) const { return t.boxes.data() + t.boxfirst[c->mark]; }
    cube const *last(cubeinfo const *c) const { return t.boxes.data() + t.boxfirst[c->mark + 1]; }
    bool meets(cubeinfo const *c, cube const &box) const
    {
        if (c->sphere()) return t.spherebox(c).intersects(box);
        for (cube const *b = first(c); b != last(c); b++)
            if (b->intersects(box)) return true;
        return false;
    }
    // The children of `box` that one of c's boxes meets: box.divide() puts
    // each child's faces on box's own faces or on the middle planes m, so
    // these are the very comparisons of meets() with each child.
    static unsigned char octant_bits(cube const &b, cube const &box, vec const &m)
    {
        unsigned lx = b.x0 <= m.x && box.x0 <= b.x1, hx = b.x0 <= box.x1 && m.x <= b.x1;
        unsigned ly = b.y0 <= m.y && box.y0 <= b.y1, hy = b.y0 <= box.y1 && m.y <= b.y1;
        unsigned lz = b.z0 <= m.z && box.z0 <= b.z1, hz = b.z0 <= box.z1 && m.z <= b.z1;
        unsigned x = lx | hx << 1; // bit 0: the lower half, bit 1: the upper
        unsigned xy = (ly ? x : 0u) | (hy ? x << 2 : 0u);
        return (unsigned char)((lz ? xy : 0u) | (hz ? xy << 4 : 0u));
    }
    unsigned char octants_of(cubeinfo const *c, cube const &box, vec const &m) const
    {
        if (c->sphere()) return octant_bits(t.spherebox(c), box, m);
        unsigned char bits = 0;
        for (cube const *b = first(c); b != last(c); b++) bits |= octant_bits(*b, box, m);
        return bits;
    }
    bool covers(cubeinfo const *c, cube const &box) const
    {
        if (c->sphere()) return contains(t.spherebox(c), box);
        for (cube const *b = first(c); b != last(c); b++)
            if (contains(*b, box)) return true;
        return false;
    }

    static long long size(oct_el const *c)
    {
        if (!c->leaf()) return node_cost;
        cubeinfo *const *l = c->records();
        if (l == _oct_empty_list) return empty_leaf_cost;
        long long n = 1;
        while (*l++) n++;
        return leaf_cost + n * record_cost;
    }
    void keep(oct_el const *c)
    {
        bytes += size(c);
        if (bytes > t.cellbytes || ++made > made_cell_limit) throw build_budget_exceeded();
    }
    void drop(oct_el const *c) { bytes -= size(c); }

    oct_el *leaf(std::vector<unsigned> const &recs)
    {
        oct_el *l;
        if (recs.empty()) {
            l = new oct_leaf;
        } else {
            std::unique_ptr<cubeinfo *[]> arr(new cubeinfo *[recs.size() + 1]);
            for (size_t i = 0; i < recs.size(); i++) arr[i] = t.infos + recs[i];
            arr[recs.size()] = nullptr;
            l = new oct_leaflist(arr.get());
            arr.release();
        }
        std::unique_ptr<oct_el> owned(l);
        keep(l);
        return owned.release();
    }

    // The cell `box`, child `octant` of its parent (the root has none).
    oct_el *make(cube const &box, int r, int octant)
    {
        if (r > height) height = r;
        if (r > build_depth_limit) throw build_budget_exceeded();
        if ((int)levels.size() <= r) levels.emplace_back();
        while ((int)octants.size() <= r) octants.emplace_back();
        std::vector<unsigned> const &cand = levels[r - 1];
        std::vector<unsigned> &mine = levels[r];
        mine.clear();
        bool covered = true;
        if (octant < 0) {
            for (unsigned i : cand)
                if (cubeinfo const *c = t.infos + i; meets(c, box)) {
                    mine.push_back(i);
                    covered = covered && covers(c, box);
                }
        } else {
            std::vector<unsigned char> const &met = octants[r - 1];
            unsigned char bit = (unsigned char)(1u << octant);
            for (size_t k = 0; k < cand.size(); k++)
                if (met[k] & bit) {
                    unsigned i = cand[k];
                    mine.push_back(i);
                    covered = covered && covers(t.infos + i, box);
                }
        }

        t.depth -= 1;
        oct_el *cell;
        // A cell that lies inside a box of every record it meets would
        // divide into cells holding that same list, down to the last level,
        // and collapse back into one leaf: it is that leaf at once.
        if (t.depth <= 0 || mine.empty() || (int)mine.size() <= t.maxobjs || covered) {
            cell = leaf(mine);
        } else {
            std::unique_ptr<oct_node> node(new oct_node);
            keep(node.get());
            cube eight[8];
            box.divide(eight);
            vec m(eight[0].x1, eight[0].y1, eight[0].z1);
            std::vector<unsigned char> &met = octants[r];
            met.resize(mine.size());
            for (size_t k = 0; k < mine.size(); k++) met[k] = octants_of(t.infos + mine[k], box, m);
            for (int i = 0; i < 8; i++) node->children[i] = make(eight[i], r + 1, i);
            // Eight leaves holding one and the same list are one leaf.
            cubeinfo *const *l0 = node->children[0]->records();
            bool same = l0 != nullptr;
            for (int i = 1; i < 8 && same; i++) {
                cubeinfo *const *li = node->children[i]->records();
                same = li && samelist(l0, li);
            }
            if (same) {
                cell = node->children[0];
                node->children[0] = nullptr;
                for (int i = 1; i < 8; i++) drop(node->children[i]);
                drop(node.get());
            } else {
                cell = node.release();
            }
        }
        t.depth += 1;
        return cell;
    }
};

oct_root::oct_root()
    : infos(nullptr), glist(nullptr), root(nullptr), xneg(0), yneg(0), zneg(0), path(nullptr), pathtop(0),
      xexit(1), yexit(3), zexit(5), nbound(0), depth(0), maxdepth(5), maxobjs(14), raycount(0), tcell(0),
      curleaf(nullptr), locpoint(nullptr), lastobj(nullptr), cellbytes(default_cellbytes), pathsize(0)
{
    rootbox.x0 = rootbox.x1 = rootbox.y0 = rootbox.y1 = rootbox.z0 = rootbox.z1 = 0.0f;
    point = vec(0, 0, 0);
}

oct_root::~oct_root() { release(); }

void oct_root::release()
{
    delete root;
    root = nullptr;
    lanepool.reset();
    for (stopper &k : stoppers) k.used = false;
    nextstopper = 0;
    stopkind = stops::unknown;
    seethrough_r = 0;
    std::vector<double>().swap(rooms);
    sightviews.reset();
    shadowviews.reset();
    fine = 0;
    std::vector<oct_el *>().swap(leafof);
    curleaf = nullptr;
    dropboxes();
    delete[] infos;
    infos = nullptr;
    nbound = 0;
    delete[] glist;
    glist = nullptr;
    delete[] path;
    path = nullptr;
    pathsize = 0;
}

// The box sh_sphere::cubes() gives, from the record alone: while the tree
// is built a sphere's lastt holds its |r| (the walk's mailbox is unused
// until then), so the build reaches for no shape and calls nothing virtual.
// Only spheres whose box is usable become records, so it needs no test.
cube oct_root::spherebox(cubeinfo const *c)
{
    float ar = c->lastt;
    cube k;
    k.x0 = c->ctr.x - ar;
    k.x1 = c->ctr.x + ar;
    k.y0 = c->ctr.y - ar;
    k.y1 = c->ctr.y + ar;
    k.z0 = c->ctr.z - ar;
    k.z1 = c->ctr.z + ar;
    return k;
}

void oct_root::dropboxes()
{
    std::vector<cube>().swap(boxes);
    std::vector<int>().swap(boxfirst);
}

int oct_root::oct_exit()
{
    release();
    return 1;
}

int oct_root::fallback()
{
    std::cout << "*** No 8T needed";
    endline();
    release();
    int n = objs.elements();
    glist = new (std::nothrow) object *[n + 1];
    if (!glist) return 0;
    int i = 0;
    for (object *o = objs.firsto(); o && i < n; o = objs.nexto()) glist[i++] = o;
    glist[i] = nullptr;
    return 1;
}

bool oct_root::buildtree(int unbounded, int bounded, long long boxcount)
{
    glist = new object *[unbounded + 1];
    infos = new cubeinfo[bounded + 1];
    // Every record is written below; its pages come in in one go.
    prefault(infos, sizeof(cubeinfo) * ((size_t)bounded + 1));
    std::fill(infos, infos + bounded + 1, cubeinfo());
    nbound = bounded;
    int gi = 0, li = 0;
    unsigned ranks = 0;
    boxes.clear();
    // Sized once: grown by doubling, the boxes of a large scene would take
    // up to twice their bytes at the peak of the build.
    boxes.reserve((size_t)boxcount);
    boxfirst.assign(1, 0);
    for (object *o = objs.firsto(); o; o = objs.nexto()) {
        shape *s = o->myshape;
        int n = s->cubes(nullptr);
        if (n < 0) {
            if (gi < unbounded) glist[gi++] = o;
            continue;
        }
        if (li >= bounded) continue;
        cubeinfo &c = infos[li++];
        c.obj = o;
        // Only the kinds whose collide() is the sphere's own formula.
        c.rr = -1.0f;
        if (plain_sphere(s)) {
            sh_sphere const *sp = static_cast<sh_sphere const *>(s);
            c.ctr = sp->ctr;
            c.rr = sp->rr;
            c.lastt = std::fabs(sp->r);
        }
        // A sphere's one box is asked of it again whenever the build needs
        // it (spherebox()); the boxes of every other record are kept, and
        // while the tree is built its mark holds its rank among them.
        if (c.sphere()) continue;
        c.mark = ranks++;
        size_t from = boxes.size();
        if (n > 0) {
            boxes.resize(from + n);
            int got = s->cubes(&boxes[from]);
            // Boxes that are not finite (or inverted) cannot be placed in cells.
            size_t k = from;
            for (int i = 0; i < got && i < n; i++)
                if (cube_usable(boxes[from + i])) boxes[k++] = boxes[from + i];
            boxes.resize(k);
        }
        boxfirst.push_back((int)boxes.size());
    }
    glist[gi] = nullptr;
    for (; li < bounded; li++) {
        infos[li].rr = -1.0f;
        infos[li].mark = ranks++;
    }
    boxfirst.resize(ranks + 1, (int)boxes.size());

    // The scene box is seeded by the first usable box, not by a record that
    // happens to have none.
    bool seeded = false;
    cube sc;
    for (int i = 0; i < nbound; i++) {
        cubeinfo const *c = &infos[i];
        cube one;
        cube const *b = c->sphere() ? &(one = spherebox(c)) : boxes.data() + boxfirst[c->mark];
        cube const *e = c->sphere() ? b + 1 : boxes.data() + boxfirst[c->mark + 1];
        for (; b != e; b++) {
            if (!seeded) sc = *b;
            else sc.expand(*b);
            seeded = true;
        }
    }
    if (!seeded) return false;
    scenecube = sc;
    rootbox = sc;
    // With one level the root is a leaf whatever it holds.
    if (maxdepth <= 1) return false;

    depth = maxdepth;
    builder b(*this);
    b.levels.emplace_back();
    b.levels[0].reserve((size_t)nbound);
    prefault(b.levels[0].data(), (size_t)nbound * sizeof(unsigned));
    for (int i = 0; i < nbound; i++) {
        cubeinfo *c = &infos[i];
        if (c->sphere() || boxfirst[c->mark + 1] > boxfirst[c->mark]) b.levels[0].push_back((unsigned)i);
    }
    root = b.make(rootbox, 1, -1);
    depth = maxdepth;
    dropboxes();
    for (int i = 0; i < nbound; i++) {
        infos[i].mark = 0;
        infos[i].lastt = 0.0f;
    }
    if (root->leaf()) return false;
    std::deque<std::vector<unsigned>>().swap(b.levels);
    std::deque<std::vector<unsigned char>>().swap(b.octants);
    speedtables(b.bytes);

    root->setdata(0, rootbox, nullptr, 1);
    pathsize = b.height + 1;
    leaftable(b.height);
    path = new unsigned char[pathsize];
    raycount = 0;
    if (!speed.views) {
        sightviews.shut();
        shadowviews.shut();
    }
    return true;
}

// The tables that speed up the walk through the leaves: grids for the
// leaves crowded with spheres, lane blocks for the other leaves holding
// one. They take only what the cells (`kept` bytes, counted as the budget
// counts them) leave of the budget, and the grids together at most four
// times the leaves' lists (a grid of spheres a cell apart takes about
// their lists' bytes, one of spheres as wide as its cells several times
// that); past either, a leaf keeps its plain loop, which answers the
// same.
void oct_root::speedtables(long long kept)
{
    long long lists = 0;
    std::vector<oct_el *> todo(1, root);
    while (!todo.empty()) {
        oct_el *c = todo.back();
        todo.pop_back();
        if (!c->leaf()) {
            for (oct_el *k : static_cast<oct_node *>(c)->children) todo.push_back(k);
            continue;
        }
        if (c->records() == _oct_empty_list) continue;
        long long n = 1;
        for (cubeinfo *const *p = c->records(); *p; ++p) n++;
        lists += leaf_cost + n * record_cost;
    }
    long long room = std::max(0LL, cellbytes - kept);
    long long grids = speed.grids ? std::min(room, 4 * lists) : 0;
    room -= grids - crowdleaves(root, grids);
    if (speed.lanes) laneleaves(room);
}

// Leaves crowded with spheres get their grids, in the order of the tree,
// while they fit in `room` bytes; answers the bytes left. A grid that
// cannot be made (short of memory, or a list it does not suit) leaves the
// plain leaf.
long long oct_root::crowdleaves(oct_el *&cell, long long room)
{
    if (!cell->leaf()) {
        oct_node *nd = static_cast<oct_node *>(cell);
        for (int i = 0; i < 8; i++) room = crowdleaves(nd->children[i], room);
        return room;
    }
    if (cell->records() == _oct_empty_list) return room;
    oct_leaflist *plain = static_cast<oct_leaflist *>(cell);
    int spheres = 0;
    for (cubeinfo *const *p = plain->list; *p; ++p) spheres += (*p)->sphere() ? 1 : 0;
    if (spheres < leafgrid::crowd) return room;
    try {
        leafgrid g;
        if (!g.build(plain->list, infos, (size_t)room)) return room;
        oct_crowdleaf *c = new oct_crowdleaf(plain->list);
        c->grid = std::move(g);
        plain->list = nullptr;
        delete plain;
        cell = c;
        room -= (long long)c->grid.bytes();
    } catch (std::bad_alloc &) {
    }
    return room;
}

// The plain leaves holding a sphere get their lane blocks, in one pool of
// at most `room` bytes; the leaves past it, or all of them without the
// memory for the pool, keep their plain loop, which answers the same. A
// leaf crowded with spheres that got no grid keeps it too: its spheres are
// ones no cell separates, listed again in the leaves around it, and the
// plain loop's mailbox tests each once a walk where lanes would test them
// again in every leaf the walk enters.
void oct_root::laneleaves(long long room)
{
    try {
        std::vector<oct_el *> leaves;
        std::vector<oct_el *> todo(1, root);
        size_t total = 0;
        while (!todo.empty()) {
            oct_el *c = todo.back();
            todo.pop_back();
            if (!c->leaf()) {
                oct_node *nd = static_cast<oct_node *>(c);
                for (int i = 0; i < 8; i++) todo.push_back(nd->children[i]);
                continue;
            }
            if (c->crowded || c->records() == _oct_empty_list) continue;
            int spheres = 0;
            for (cubeinfo *const *p = c->records(); *p; ++p) spheres += (*p)->sphere() ? 1 : 0;
            if (spheres == 0 || spheres >= leafgrid::crowd) continue;
            size_t more = leaflanes::floats(c->records());
            if ((long long)((total + more) * sizeof(float)) > room) break;
            leaves.push_back(c);
            total += more;
        }
        if (leaves.empty()) return;
        // Every float of a block is written by fill().
        lanepool.reset(new float[total]);
        prefault(lanepool.get(), total * sizeof(float));
        size_t at = 0;
        for (oct_el *c : leaves) {
            leaflanes::fill(c->records(), lanepool.get() + at);
            c->lanes = lanepool.get() + at;
            at += leaflanes::floats(c->records());
        }
    } catch (std::bad_alloc &) {
        lanepool.reset();
    }
}

namespace {

// The planes dividing [lo, hi] down to `levels` more halvings, in order, as
// cube::divide() places them level by level.
void halvings(float lo, float hi, int levels, std::vector<float> &out)
{
    if (levels <= 0) return;
    float m = (lo + hi) * 0.5f;
    halvings(lo, m, levels - 1, out);
    out.push_back(m);
    halvings(m, hi, levels - 1, out);
}

} // namespace

// A node sends a point above its middle plane to the upper half along each
// axis. The planes of one axis are the same for every node of a level, and
// in order they cannot decrease, so the fine cell a descent ends in along an
// axis is the count of planes below the point: the look-up answers the leaf
// the descent from the root reaches.
void oct_root::leaftable(int height)
{
    fine = 0;
    if (height < 2 || height > 6) return;
    int n = 1 << (height - 1);
    if (n > most_fine) return;
    float lo[3] = {rootbox.x0, rootbox.y0, rootbox.z0}, hi[3] = {rootbox.x1, rootbox.y1, rootbox.z1};
    try {
        for (int a = 0; a < 3; a++) {
            std::vector<float> pl;
            halvings(lo[a], hi[a], height - 1, pl);
            for (size_t i = 0; i < pl.size(); i++)
                if (i > 0 && !(pl[i - 1] <= pl[i])) return;
            for (int i = 0; i < most_fine; i++)
                planes[a][i] = i < (int)pl.size() ? pl[i] : std::numeric_limits<float>::quiet_NaN();
        }
        leafof.assign((size_t)n * n * n, nullptr);
        for (int z = 0; z < n; z++)
            for (int y = 0; y < n; y++)
                for (int x = 0; x < n; x++) {
                    oct_el *c = root;
                    for (int bit = n / 2; !c->leaf(); bit /= 2) {
                        if (bit == 0) return;
                        int i = ((x & bit) ? 1 : 0) + ((y & bit) ? 2 : 0) + ((z & bit) ? 4 : 0);
                        c = static_cast<oct_node *>(c)->children[i];
                    }
                    leafof[((size_t)z * n + y) * n + x] = c;
                }
    } catch (std::bad_alloc &) {
        std::vector<oct_el *>().swap(leafof);
        return;
    }
    fine = n;
}

int oct_root::fineindex(int ax, float x) const
{
    int i = 0;
    for (int k = 0; k < fine - 1; k++) i += planes[ax][k] < x ? 1 : 0;
    return i;
}

oct_el *oct_root::rootleaf(vec const &p) const
{
    if (!fine) return descend(root, p);
#if defined(__SSE2__)
    // The three axes side by side, so that their counts overlap.
    __m128 vx = _mm_set1_ps(p.x), vy = _mm_set1_ps(p.y), vz = _mm_set1_ps(p.z);
    __m128i cx = _mm_setzero_si128(), cy = cx, cz = cx;
    for (int k = 0; k < fine - 1; k += 4) {
        cx = _mm_sub_epi32(cx, _mm_castps_si128(_mm_cmplt_ps(_mm_load_ps(planes[0] + k), vx)));
        cy = _mm_sub_epi32(cy, _mm_castps_si128(_mm_cmplt_ps(_mm_load_ps(planes[1] + k), vy)));
        cz = _mm_sub_epi32(cz, _mm_castps_si128(_mm_cmplt_ps(_mm_load_ps(planes[2] + k), vz)));
    }
    // Each comparison's lane is -1 where the plane lies below the point.
    auto total = [](__m128i c) {
        c = _mm_add_epi32(c, _mm_shuffle_epi32(c, 0x4e));
        c = _mm_add_epi32(c, _mm_shuffle_epi32(c, 0xb1));
        return _mm_cvtsi128_si32(c);
    };
    int x = total(cx), y = total(cy), z = total(cz);
#else
    int x = fineindex(0, p.x), y = fineindex(1, p.y), z = fineindex(2, p.z);
#endif
    return leafof[((size_t)z * fine + y) * fine + x];
}

int oct_root::oct_init()
{
    release();
    int g = 0, l = 0;
    long long total = 0, kept = 0;
    for (object *o = objs.firsto(); o; o = objs.nexto()) {
        int n = o->myshape->cubes(nullptr);
        if (n < 0) {
            g++;
        } else {
            l++;
            total += n;
            if (!plain_sphere(o->myshape)) kept += n;
        }
    }
    std::cout << "*** 8T G=" << g << " L=" << l << "/" << total;
    endline();
    if (l > 0) {
        bool built = false;
        try {
            built = buildtree(g, l, kept);
        } catch (std::bad_alloc &) {
            built = false;
        } catch (build_budget_exceeded &) {
            built = false;
        }
        if (built) return 1;
        depth = maxdepth;
    }
    return fallback();
}

// ---------------------------------------------------------------- walk

// Inlined into enter(), its one caller, as neighbour() is into the walk:
// each is asked once per line or per step, and its call cost a fair share
// of its own work.
__attribute__((always_inline)) inline bool oct_root::cutbeg(line const &l)
{
    vec const &o = l.origin, &d = l.direction;
    cube const &b = rootbox;
    if (b.fitsin(o)) {
        tcell = 0.0f;
        point = o;
        return true;
    }
    if (d.x != 0.0f) {
        float t = ((d.x > 0.0f ? b.x0 : b.x1) - o.x) / d.x;
        if (t >= 0.0f) {
            vec p = o + d * t;
            if (p.y >= b.y0 && p.y <= b.y1 && p.z >= b.z0 && p.z <= b.z1) {
                tcell = t;
                point = p;
                return true;
            }
        }
    }
    if (d.y != 0.0f) {
        float t = ((d.y > 0.0f ? b.y0 : b.y1) - o.y) / d.y;
        if (t >= 0.0f) {
            vec p = o + d * t;
            if (p.x >= b.x0 && p.x <= b.x1 && p.z >= b.z0 && p.z <= b.z1) {
                tcell = t;
                point = p;
                return true;
            }
        }
    }
    if (d.z != 0.0f) {
        float t = ((d.z > 0.0f ? b.z0 : b.z1) - o.z) / d.z;
        if (t >= 0.0f) {
            vec p = o + d * t;
            if (p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1) {
                tcell = t;
                point = p;
                return true;
            }
        }
    }
    return false;
}

// A new walk serial invalidates every cached distance. The serial is
// unsigned and skips 0, the value the marks are cleared to.
void oct_root::raise()
{
    if (++raycount == 0) {
        for (int i = 0; i < nbound; i++) infos[i].mark = 0;
        raycount = 1;
    }
}


// The cell across the exit face along axis ax: climb while the cell lies on
// the exit side of its parent, step to the sibling, and descend again
// mirroring the recorded octants. Null when the walk leaves the tree.
__attribute__((always_inline)) inline oct_el *oct_root::neighbour(int ax)
{
    int m = 1 << ax;
    bool neg = (ax == 0 ? xneg : ax == 1 ? yneg : zneg) != 0;
    oct_el *c = curleaf;
    pathtop = 0;
    while (neg ? !(c->index & m) : (c->index & m)) {
        path[pathtop++] = (unsigned char)c->index;
        c = c->parent;
        if (!c) return nullptr;
    }
    if (!c->parent) return nullptr;
    oct_el *n = static_cast<oct_node *>(c->parent)->children[c->index ^ m];
    while (!n->leaf() && pathtop > 0) n = static_cast<oct_node *>(n)->children[path[--pathtop] ^ m];
    return n;
}

float oct_root::walkon(line const &l, float tmin, float tmax)
{
    vec const &o = l.origin, &d = l.direction;
    float dd = skalar(d, d);
    float best = infinity;
    leaflanes::query const q(l, dd, tmin);
    // A cell's exit distance along an axis depends on its exit plane alone:
    // neighbours often share the planes of the two axes not stepped along,
    // and a plane with the bits of the last one has its distance already.
    bool const lowx = xexit == 0, lowy = yexit == 2, lowz = zexit == 4;
    std::uint32_t px = ~0u, py = ~0u, pz = ~0u; // the bits of a NaN: no plane has them
    float tx = infinity, ty = infinity, tz = infinity;
    auto bitsof = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    for (;;) {
        if (!curleaf || !curleaf->leaf()) {
            point = o + d * tcell;
            locpoint = &point;
            curleaf = curleaf ? descend(curleaf, point) : rootleaf(point);
        }
        cube const &b = curleaf->box;
        float ex = lowx ? b.x0 : b.x1, ey = lowy ? b.y0 : b.y1, ez = lowz ? b.z0 : b.z1;
        if (bitsof(ex) != px) {
            px = bitsof(ex);
            tx = d.x != 0.0f ? (ex - o.x) / d.x : infinity;
        }
        if (bitsof(ey) != py) {
            py = bitsof(ey);
            ty = d.y != 0.0f ? (ey - o.y) / d.y : infinity;
        }
        if (bitsof(ez) != pz) {
            pz = bitsof(ez);
            tz = d.z != 0.0f ? (ez - o.z) / d.z : infinity;
        }
        int ax;
        if (tx < ty && tx < tz) {
            ax = 0;
            tcell = tx;
        } else if (ty < tz) {
            ax = 1;
            tcell = ty;
        } else {
            ax = 2;
            tcell = tz;
        }
        if (curleaf->crowded)
            static_cast<oct_crowdleaf *>(curleaf)->grid.nearest(curleaf->records(), l, dd, tmin, raycount, best,
                                                                lastobj);
        else if (curleaf->lanes)
            leaflanes::scan(curleaf->lanes, curleaf->records(), q, raycount, best, lastobj);
        else
            leaf_scan(curleaf->records(), l, dd, tmin, raycount, best, lastobj);
        // A line that never leaves this cell (its exit distances overflowed
        // or are undefined, as for a direction too short to normalise) ends
        // the walk here: without a hit it has left the tree.
        if (!(tcell < infinity)) {
            if (!(best < infinity)) curleaf = nullptr;
            return best;
        }
        if (best <= tcell) return best;
        if (tmax < tcell) return infinity;
        curleaf = neighbour(ax);
        if (!curleaf) return best;
    }
}

float oct_root::collide(line const &l, float tmin)
{
    float t = infinity;
    // From a point many lines start at (the camera), the view answers what
    // the walk would, where it is sure to; the line's entry into the tree
    // is then not needed either.
    pointview const *v = nullptr;
    float dd = 0;
    if (root && sightviews.may(nbound)) {
        dd = skalar(l.direction, l.direction);
        if (dd > 0.25f && dd < 4.0f)
            v = sightviews.from(l.origin, nbound, [&](std::vector<cubeinfo const *> &all) {
                return sphere_records(all, [](cubeinfo const &) { return true; });
            });
    }
    object *hit = nullptr;
    if (v && v->nearest(l, dd, tmin, t, hit)) {
        if (hit) lastobj = hit;
    } else if (enter(l)) {
        t = cross(l, tmin, infinity);
    }
    bool unbounded = false;
    if (glist)
        for (object **g = glist; *g; ++g) {
            float e = (*g)->collide_below(l, tmin, t);
            if (tmin < e && e < t) {
                t = e;
                lastobj = *g;
                unbounded = true;
            }
        }
    // A Boolean node probes its children along the line, and a child may be
    // the shape of the nearest object too (or of a node tested earlier):
    // asked again, the winner's state is the one of its hit.
    if (t < infinity && sh_and2::alive() > 0) {
        if (unbounded) lastobj->collide(l, tmin);
        else lastobj->myshape->collide(l, tmin);
    }
    return t;
}

// ---------------------------------------------------------------- crossings

bool oct_root::reach(line const &l)
{
    if (!root || !cutbeg(l)) return false;
    vec const &d = l.direction;
    xneg = d.x < 0.0f ? 1 : 0;
    yneg = d.y < 0.0f ? 2 : 0;
    zneg = d.z < 0.0f ? 4 : 0;
    xexit = d.x < 0.0f ? 0 : 1;
    yexit = d.y < 0.0f ? 2 : 3;
    zexit = d.z < 0.0f ? 4 : 5;
    return true;
}

float oct_root::cross(line const &l, float tmin, float tmax)
{
    raise();
    return walkon(l, tmin, tmax);
}
