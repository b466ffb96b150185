#include "geometry/shapes_csg.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/ray.h"

namespace {

// ---- the crossings of one line ----------------------------------------------
//
// A node asks its children for crossings again and again (the first one, the
// parity walks, the next one after a crossing), and a nested node asks its
// own children the same for every crossing its parent asks of it: asked
// plainly, the cost grows with the product of the crossings at every level.
// Every child crossing is therefore remembered, keyed by the child and the
// argument, for as long as the outermost node's call lasts: all the calls
// under it are on its one line, and collide answers the same for the same
// line and argument. Entries of earlier calls are told apart by their
// generation, so starting a call costs nothing. The table grows with the
// number of nodes, when a node is made; where it is still too full, a new
// entry takes the place of an older one, which costs only the repeated
// question.

struct memo_entry {
    shape *s;
    std::uint32_t key;  // the bits of the argument
    float value;
    unsigned gen;
};

constexpr unsigned memo_least = 1u << 13;
constexpr unsigned memo_per_node = 256;
constexpr unsigned memo_most = 1u << 20;
constexpr unsigned memo_reach = 32;

struct csg_walk {
    std::vector<memo_entry> memo;  // a power of two long, or empty
    unsigned mask;
    unsigned gen;    // of the outermost call under way; 0 is never current
    int depth;       // node calls (and re-collides) under way
    bool finishing;  // the caller will ask the normal of the answer
    int nodes;       // Boolean nodes alive
};

csg_walk walk;

// Room for the crossings of every node alive, made while the scene is read.
void reserve_memo()
{
    unsigned want = memo_least;
    while (want < memo_most && want < memo_per_node * (unsigned)walk.nodes) want *= 2;
    if (walk.memo.size() >= want) return;
    walk.memo.assign(want, memo_entry{nullptr, 0, 0.0f, 0});
    walk.mask = want - 1;
    walk.gen = 0;
}

std::uint32_t bits(float t)
{
    std::uint32_t k;
    std::memcpy(&k, &t, sizeof k);
    return k;
}

unsigned slot_of(shape const *s, std::uint32_t k)
{
    std::uint64_t p = (std::uint64_t)(std::uintptr_t)s;
    std::uint64_t h = (p >> 4) * 0x9E3779B97F4A7C15ULL ^ (std::uint64_t)k * 0xC2B2AE3D27D4EB4FULL;
    return (unsigned)(h >> 40);
}

void new_generation()
{
    if (walk.memo.empty()) reserve_memo();
    if (++walk.gen == 0) {
        for (memo_entry &e : walk.memo) e.gen = 0;
        walk.gen = 1;
    }
}

// s->collide(l, t), asked once per outermost call.
float probe(shape *s, line const &l, float t)
{
    std::uint32_t k = bits(t);
    unsigned h = slot_of(s, k);
    memo_entry *m = walk.memo.data();
    unsigned mask = walk.mask;
    for (unsigned i = 0; i < memo_reach; i++) {
        memo_entry const &e = m[(h + i) & mask];
        if (e.gen != walk.gen) break;
        if (e.s == s && e.key == k) return e.value;
    }
    float v = s->collide(l, t);
    // The slots seen empty above may have been filled by the calls nested
    // in this one: look again. A full run gives its first slot up (no slot
    // turns empty, so every other entry is still found).
    memo_entry *put = &m[h & mask];
    for (unsigned i = 0; i < memo_reach; i++) {
        memo_entry &e = m[(h + i) & mask];
        if (e.gen != walk.gen) {
            put = &e;
            break;
        }
    }
    put->s = s;
    put->key = k;
    put->value = v;
    put->gen = walk.gen;
    return v;
}

// The parity of s's crossings beyond t0. Each step must find a strictly
// later crossing; a shape that does not is taken to have none further.
bool parity(line const &l, shape *s, float t0)
{
    float t = probe(s, l, t0);
    bool inside = false;
    while (t > 0.0f) {
        float n = probe(s, l, t);
        inside = !inside;
        if (!(n > t)) break;
        t = n;
    }
    return inside;
}

// One node's search: a new outermost call starts a new generation of
// remembered crossings; the children it probes need not settle their
// state.
struct node_scope {
    bool outermost, finishing;
    node_scope() : outermost(walk.depth == 0), finishing(walk.finishing)
    {
        if (outermost) new_generation();
        walk.depth++;
        walk.finishing = false;
    }
    ~node_scope()
    {
        walk.depth--;
        walk.finishing = finishing;
    }
};

// A call whose answer's normal will be asked: nested nodes settle the state
// of the shape that answers. `nested` keeps the crossings of the call under
// way (a node re-colliding its child on the same line).
struct finish_scope {
    bool finishing;
    bool nested;
    explicit finish_scope(bool in_call) : finishing(walk.finishing), nested(in_call)
    {
        if (nested) walk.depth++;
        walk.finishing = true;
    }
    ~finish_scope()
    {
        if (nested) walk.depth--;
        walk.finishing = finishing;
    }
};

} // namespace

// ---- nesting ----------------------------------------------------------------

namespace {
int deepest_nesting = 0;

int nested_in(shape const *s)
{
    int n = shape_nesting(s) + 1;
    if (n > deepest_nesting) deepest_nesting = n;
    return n;
}
} // namespace

int shape_nesting(shape const *s)
{
    if (auto *b = dynamic_cast<sh_and2 const *>(s)) return b->nesting;
    if (auto *n = dynamic_cast<sh_neg const *>(s)) return n->nesting;
    if (auto *w = dynamic_cast<sh_singleside const *>(s)) return w->nesting;
    return 0;
}

int deepest_shape_nesting() { return deepest_nesting; }

void reset_shape_nesting() { deepest_nesting = 0; }

shape *unwrapped(shape *s)
{
    for (;;) {
        if (auto *n = dynamic_cast<sh_neg *>(s)) s = n->inner;
        else if (auto *w = dynamic_cast<sh_singleside *>(s)) s = w->inner;
        else return s;
    }
}

// ---- Boolean nodes ----------------------------------------------------------

sh_and2::sh_and2(shape *a, shape *b)
    : savea(1), saveb(1), shapea(a), shapeb(b), lastchild(nullptr),
      nesting(nested_in(shape_nesting(a) > shape_nesting(b) ? a : b))
{
    walk.nodes++;
    reserve_memo();
}

sh_and2::~sh_and2() { walk.nodes--; }

int sh_and2::alive() { return walk.nodes; }

void sh_and2::pushnormal(normal_data *slot)
{
    slot->pointer = lastchild;
    size_t d = reray > 0 ? (size_t)reray : 0;
    if (d >= savea.size()) {
        savea.resize(d + 1);
        saveb.resize(d + 1);
    }
    shapea->pushnormal(&savea[d]);
    shapeb->pushnormal(&saveb[d]);
}

void sh_and2::popnormal(normal_data *slot)
{
    lastchild = static_cast<shape *>(slot->pointer);
    size_t d = reray > 0 ? (size_t)reray : 0;
    if (d >= savea.size()) return;  // nothing was saved at this depth
    shapea->popnormal(&savea[d]);
    shapeb->popnormal(&saveb[d]);
}

bool sh_and2::inshape(line const &l, shape *s, float t)
{
    node_scope scope;
    return parity(l, s, t);
}

float sh_and2::collide(line const &l, float tmin)
{
    answer a;
    bool outermost, finishing;
    {
        node_scope scope;
        a = solve(l, tmin);
        outermost = scope.outermost;
        finishing = scope.finishing;
    }
    return settle(l, tmin, a, outermost, finishing);
}

// The answering child goes back to the state of the answered crossing, and,
// when it is a node, so does the shape that answered it, down to a
// primitive. Only the answer that a caller will ask the normal of needs it.
float sh_and2::settle(line const &l, float tmin, answer const &a, bool outermost, bool finishing)
{
    if (!a.child || !(a.t > tmin)) return a.t;
    lastchild = a.child;
    if (outermost || finishing) {
        finish_scope scope(outermost);
        a.child->collide(l, a.from);
    }
    return a.t;
}

void sh_and2::normal(vec const &p, vec &out)
{
    if (lastchild) lastchild->normal(p, out);
}

namespace {
const float nohit = -1.0f;
} // namespace

// Only the one stretch of A from its entry to its exit is compared; B is
// walked stretch by stretch against it.
sh_and2::answer sh_and2::solve(line const &l, float tmin)
{
    shape *A = shapea, *B = shapeb;
    answer const miss = {nohit, nullptr, 0.0f};
    float fa = tmin, tA = probe(A, l, fa);
    if (!(tA > 0.0f)) return miss;
    bool inA = parity(l, A, tmin);
    bool inB = parity(l, B, tmin);
    float fb = tmin, tB = probe(B, l, fb);
    if (inA && inB) {
        if (tB > tA) return {tA, A, fa};
        return {tB, B, fb};
    }
    if (inA) {
        if (tB < tA) return {tB, B, fb};
        // Where the line enters A again.
        fa = tA;
        tA = probe(A, l, fa);
        if (!(tA > 0.0f)) return miss;
    } else if (inB) {
        if (tB > tA) return {tA, A, fa};
        // Where the line enters B again.
        fb = tB;
        tB = probe(B, l, fb);
    }
    float tA2 = probe(A, l, tA);
    for (;;) {
        if (!(tB > 0.0f)) return miss;
        float tB2 = probe(B, l, tB);
        if (tB <= tA && tA <= tB2) return {tA, A, fa};
        if (tA <= tB && tB <= tA2) return {tB, B, fb};
        // A stretch of B without an exit (an open shape) has nothing
        // beyond it to compare.
        if (!(tB2 > tB)) return miss;
        fb = tB2;
        tB = probe(B, l, fb);
    }
}

sh_and2::answer sh_or2::solve(line const &l, float tmin)
{
    shape *A = shapea, *B = shapeb;
    float tA = probe(A, l, tmin), tB = probe(B, l, tmin);
    if (tA < 0.0f) return {tB, B, tmin};
    if (tB < 0.0f) return {tA, A, tmin};
    bool inA = parity(l, A, tmin);
    bool inB = parity(l, B, tmin);
    if (inA && inB) {
        if (tB > tA) return {tB, B, tmin};
        return {tA, A, tmin};
    }
    if (inA) {
        // Leaving A into B: the union ends where B does.
        if (parity(l, B, tA)) return {probe(B, l, tA), B, tA};
        return {tA, A, tmin};
    }
    if (inB) {
        if (parity(l, A, tB)) return {probe(A, l, tB), A, tB};
        return {tB, B, tmin};
    }
    if (tA < tB) return {tA, A, tmin};
    return {tB, B, tmin};
}

sh_and2::answer sh_sub2::solve(line const &l, float tmin)
{
    shape *A = shapea, *B = shapeb;
    answer const miss = {nohit, nullptr, 0.0f};
    float tA = probe(A, l, tmin);
    if (!(tA > 0.0f)) return miss;
    bool inA = parity(l, A, tmin);
    bool inB = parity(l, B, tmin);
    float tB = probe(B, l, tmin);
    if (inA && inB) {
        if (tB < tA) return {tB, B, tmin};
        return miss;
    }
    if (inA) {
        if (tB > tA) return {tA, A, tmin};
        if (tB < 0.0f) return {tA, A, tmin};
        return {tB, B, tmin};
    }
    if (inB) {
        if (tB > tA) {
            // B's exit lies inside A's first stretch or the difference is
            // empty along it, as seen from outside both.
            float tA2 = probe(A, l, tA);
            if (tA2 > 0.0f && tB <= tA2) return {tB, B, tmin};
            return miss;
        }
        return {tA, A, tmin};
    }
    if (!(tB > 0.0f)) return {tA, A, tmin};
    float tA2 = probe(A, l, tA);
    float tB2 = probe(B, l, tB);
    if (tB > tA) return {tA, A, tmin};
    if (tB2 < tA) return {tA, A, tmin};
    if (tB2 <= tA2) return {tB2, B, tB};
    return miss;
}

void sh_sub2::normal(vec const &p, vec &out)
{
    if (!lastchild) return;
    if (lastchild == shapea) {
        shapea->normal(p, out);
    } else {
        shapeb->normal(p, out);
        out *= -1.0f;
    }
}

// ---- wrappers ---------------------------------------------------------------

sh_neg::sh_neg(shape *s) : inner(s), nesting(nested_in(s)) {}

sh_singleside::sh_singleside(shape *s) : inner(s), nesting(nested_in(s)) {}

void sh_neg::normal(vec const &p, vec &out)
{
    inner->normal(p, out);
    out *= -1.0f;
}

int sh_neg::discretize(e_subfacedata *buf, float size)
{
    int n = inner->discretize(buf, size);
    if (buf)
        for (int i = 0; i < n; i++) buf[i].facenormal *= -1.0f;
    return n;
}

float sh_singleside::collide(line const &l, float tmin)
{
    float t;
    {
        // The normal of the inner answer is asked right here.
        finish_scope scope(false);
        t = inner->collide(l, tmin);
    }
    // A miss has no normal to ask.
    if (t == -1.0f || !(t > tmin)) return -1.0f;
    vec m(0.0f, 0.0f, 0.0f);
    inner->normal(l.origin + l.direction * t, m);
    float facing = skalar(l.direction, m) / std::sqrt(skalar(l.direction, l.direction));
    return facing < 0.0f ? t : -1.0f;
}
