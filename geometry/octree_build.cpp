// Building the octree: the cells from the objects' boxes, within a budget,
// then the tables that speed up the walk through its leaves (grids, lane
// blocks, the table of the finest cells). The walk is geometry/octree_walk.cpp.
#include "geometry/octree.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "geometry/bigbuffer.h"
#include "geometry/console.h"
#include "geometry/leafgrid.h"
#include "geometry/objects.h"
#include "geometry/shapes.h"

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

// The serials of the trees as built, none of them 0.
unsigned long long next_serial()
{
    static unsigned long long last = 0;
    return ++last;
}

} // namespace

// The kinds whose collide() is the sphere's own formula, and whose one box
// is centre and radius alone.
bool oct_root::plain_sphere(shape const *s)
{
    return typeid(*s) == typeid(sh_sphere) || typeid(*s) == typeid(sh_insphere);
}

bool oct_root::plain_sphere(cubeinfo const &c) { return c.sphere() && c.obj && plain_sphere(c.obj->myshape); }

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
    long long lists; // of those of them that are leaves with records
    long long made;
    int height;
    // How many of those leaves list each record, for the lane blocks.
    std::vector<unsigned> listed;

    explicit builder(oct_root &tree) : t(tree), bytes(0), lists(0), made(0), height(0), listed((size_t)tree.nbound, 0) {}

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

    // The bytes of a leaf listing n records.
    static long long listbytes(size_t n) { return leaf_cost + ((long long)n + 1) * record_cost; }
    void keep(long long size, bool listing)
    {
        bytes += size;
        if (listing) lists += size;
        if (bytes > t.cellbytes || ++made > made_cell_limit) throw build_budget_exceeded();
    }
    // A cell collapsed away: its bytes, and the records it listed.
    void drop(oct_el const *c)
    {
        if (!c->leaf()) {
            bytes -= node_cost;
            return;
        }
        cubeinfo *const *l = c->records();
        if (l == _oct_empty_list) {
            bytes -= empty_leaf_cost;
            return;
        }
        size_t n = 0;
        for (; l[n]; n++) listed[(size_t)(l[n] - t.infos)]--;
        bytes -= listbytes(n);
        lists -= listbytes(n);
    }

    oct_el *leaf(std::vector<unsigned> const &recs)
    {
        if (recs.empty()) {
            std::unique_ptr<oct_el> owned(new oct_leaf);
            keep(empty_leaf_cost, false);
            return owned.release();
        }
        std::unique_ptr<cubeinfo *[]> arr(new cubeinfo *[recs.size() + 1]);
        std::unique_ptr<oct_el> owned(new oct_leaflist(arr.get()));
        arr.release();
        keep(listbytes(recs.size()), true);
        cubeinfo **list = static_cast<oct_leaflist *>(owned.get())->list;
        for (size_t i = 0; i < recs.size(); i++) {
            list[i] = t.infos + recs[i];
            listed[recs[i]]++;
        }
        list[recs.size()] = nullptr;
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
            keep(node_cost, false);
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
      curleaf(nullptr), locpoint(nullptr), lastobj(nullptr), cellbytes(default_cellbytes), pathsize(0),
      serial(next_serial())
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
    sightviews.reset();
    serial = next_serial();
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
    speedtables(b.bytes, b.lists, b.listed);

    root->setdata(0, rootbox, nullptr, 1);
    pathsize = b.height + 1;
    leaftable(b.height);
    path = new unsigned char[pathsize];
    raycount = 0;
    if (!speed.views) sightviews.shut();
    return true;
}

// The grids made so far, by the lists they were made for, and the lists
// refused one: a leaf listing the same records as an earlier leaf takes its
// grid, or its refusal (the room left only shrinks), without a second look.
struct oct_root::gridshare {
    struct made {
        cubeinfo *const *list;
        std::shared_ptr<leafgrid const> grid; // null where refused
    };
    std::unordered_map<unsigned long long, std::vector<made>> bylist;

    // A list of n records by its length and a few of its records: leaves
    // along a line list many records, and most of them the same ones, so a
    // key read from the whole list would cost as much as the comparison
    // that settles a match. Lists alike in those few records (wide spheres
    // first and last in many lists) are kept at most `alike` to a key, so
    // that a leaf compares its list with a few others at most; a list past
    // them is judged on its own.
    static constexpr size_t alike = 8;
    static unsigned long long hash(cubeinfo *const *list, size_t n, cubeinfo const *base)
    {
        unsigned long long h = 14695981039346656037ull;
        size_t at[4] = {0, n / 3, 2 * n / 3, n - 1};
        h = (h ^ n) * 1099511628211ull;
        for (size_t i : at) h = (h ^ (unsigned long long)(list[i] - base)) * 1099511628211ull;
        return h;
    }
};

// The tables that speed up the walk through the leaves: grids for the
// leaves crowded with spheres, lane blocks for the leaves holding one. They
// take only what the cells (`kept` bytes, counted as the budget counts
// them) leave of the budget, the grids first and together at most four
// times the leaves' lists (`lists` of those bytes; a grid of spheres a cell
// apart takes about their lists' bytes, one of spheres as wide as its cells
// several times that), the lanes what the grids leave; past either, a leaf
// keeps its plain loop, which answers the same. One pass over the leaves
// decides both, reading each list once: a deep tree over wide spheres
// lists them millions of times. (`listed`: how many leaves list each
// record.)
//
// Lanes test a sphere again in every leaf a walk enters that lists it,
// where the plain loop's mailbox tests it once a walk: a leaf whose
// spheres are listed in more leaves than the 8 a sphere no wider than a
// leaf can meet, on the average, keeps its plain loop. (So does a leaf
// crowded with spheres that no grid could separate: nested, duplicated or
// overlapping spheres are listed again in the leaves around it.) A leaf
// with a grid answers through its lanes the lines the grid cannot take:
// those from far beyond the tree's box, whose rounding outgrows the grid's
// margin.
void oct_root::speedtables(long long kept, long long lists, std::vector<unsigned> const &listed)
{
    long long room = std::max(0LL, cellbytes - kept);
    long long grids = speed.grids ? std::min(room, 4 * lists) : 0, left = grids;
    if (grids == 0 && (!speed.lanes || room == 0)) return;
    struct laned {
        oct_el **cell;
        size_t floats;
    };
    std::vector<laned> laneable;
    try {
        gridshare share;
        struct at {
            oct_el **cell;
            cube box;
        };
        std::vector<at> todo(1, at{&root, rootbox});
        while (!todo.empty()) {
            at a = todo.back();
            todo.pop_back();
            oct_el *c = *a.cell;
            if (!c->leaf()) {
                cube eight[8];
                a.box.divide(eight);
                for (int i = 7; i >= 0; i--) todo.push_back(at{&static_cast<oct_node *>(c)->children[i], eight[i]});
                continue;
            }
            cubeinfo *const *list = c->records();
            size_t n = 0, spheres = 0;
            unsigned long long met = 0;
            for (; list[n]; n++)
                if (list[n]->sphere()) {
                    spheres++;
                    met += listed[(size_t)(list[n] - infos)];
                }
            if (spheres == 0) continue;
            if (spheres >= (size_t)leafgrid::crowd && left > 0) left = crowdleaf(*a.cell, a.box, n, spheres, left, share);
            if (speed.lanes && met <= 8ull * spheres) laneable.push_back(laned{a.cell, leaflanes::floats(n)});
        }
    } catch (std::bad_alloc &) {
        // The grids made so far stay; the leaves keep their plain loops.
        return;
    }
    room -= grids - left;
    if (laneable.empty()) return;
    // The lane blocks, in one pool of at most `room` bytes; the leaves past
    // it, or all of them without the memory for the pool, keep their plain
    // loop, which answers the same.
    size_t total = 0, fit = 0;
    for (; fit < laneable.size(); fit++) {
        size_t more = laneable[fit].floats;
        if ((long long)((total + more) * sizeof(float)) > room) break;
        total += more;
    }
    if (fit == 0) return;
    lanepool.reset(new (std::nothrow) float[total]);
    if (!lanepool) return;
    // Every float of a block is written by fill().
    prefault(lanepool.get(), total * sizeof(float));
    size_t at = 0;
    for (size_t i = 0; i < fit; i++) {
        oct_el *c = *laneable[i].cell;
        leaflanes::fill(c->records(), lanepool.get() + at);
        c->lanes = lanepool.get() + at;
        at += laneable[i].floats;
    }
}

// A leaf crowded with spheres (n records listed) gets its grid while it fits
// in `room` bytes; answers the bytes left. A grid that cannot be made (short
// of memory, or a list it does not suit) leaves the plain leaf. Leaves
// listing the same records (a line cut across by the cells) take the first
// one's grid or refusal. Lines through the leaf's `box` are those the grid
// would answer: where they meet most of the spheres whatever the grid
// (spheres wider than the leaf, or copies of one another), no grid is
// looked for.
long long oct_root::crowdleaf(oct_el *&cell, cube const &box, size_t n, size_t spheres, long long room, gridshare &share)
{
    oct_leaflist *plain = static_cast<oct_leaflist *>(cell);
    try {
        unsigned long long key = gridshare::hash(plain->list, n, infos);
        std::shared_ptr<leafgrid const> grid;
        bool judged = false;
        auto same = share.bylist.find(key);
        if (same != share.bylist.end())
            for (gridshare::made const &m : same->second)
                if (samelist(m.list, plain->list)) {
                    grid = m.grid;
                    judged = true;
                    break;
                }
        if (!judged) {
            // A list the bound rules out is not kept: most leaves of a deep
            // tree over wide spheres are, and the bound turns them down early
            // in their lists, for less than keeping them would cost.
            if (!leafgrid::may_pay(plain->list, spheres, box)) return room;
            std::shared_ptr<leafgrid> g = std::make_shared<leafgrid>();
            if (g->build(plain->list, infos, (size_t)std::max(0LL, room), &rootbox, &box)) {
                // build() keeps within the room: what is left never wraps.
                room -= std::min(room, (long long)g->bytes());
                grid = std::move(g);
            }
            std::vector<gridshare::made> &keyed = same != share.bylist.end() ? same->second : share.bylist[key];
            if (keyed.size() < gridshare::alike) keyed.push_back(gridshare::made{plain->list, grid});
        }
        if (!grid) return room;
        oct_crowdleaf *c = new oct_crowdleaf(plain->list, std::move(grid));
        plain->list = nullptr;
        delete plain;
        cell = c;
    } catch (std::bad_alloc &) {
    }
    return room;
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
