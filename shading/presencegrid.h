// A coarse occupancy grid over photon positions, for the caustic presence
// test: most surface points have no caustic photon anywhere near, and
// proving that by walking the kd tree costs a descent through every split
// that cannot prune (a floor of photons never prunes on its normal axis).
// One bit per cell answers "nothing within r" from a handful of loads.
//
// The answer is only ever "certainly nothing" or "maybe": a query window is
// widened past every rounding the float distance of a search can make, so a
// photon that a search would count always lies in a cell the window covers.
// The grid covers the box of the finite photons with cells of the size asked
// for, doubled until the bits fit a fixed budget.
#ifndef PELLAR_SHADING_PRESENCEGRID_H
#define PELLAR_SHADING_PRESENCEGRID_H

#include <cmath>
#include <cstdint>

#include "geometry/vectoraxis.h"

class presencegrid {
public:
    // Bits the grid may use at most.
    static constexpr long long maxcells = 1LL << 24;

    presencegrid() = default;
    ~presencegrid();
    presencegrid(presencegrid const &) = delete;
    presencegrid &operator=(presencegrid const &) = delete;

    // Builds over n positions from pos(i), with cells of at least size
    // (positive and finite), in at most maxbytes. False when its bits take
    // more or no memory can be had (then every query answers "maybe").
    template <class Pos> bool build(int n, float size, Pos &&pos, unsigned long long maxbytes = ~0ull);
    void clear();
    bool built() const { return bits != nullptr || empty; }
    float cellsize() const { return (float)cell; }
    // Bytes its bits take.
    unsigned long long bytes() const { return bits ? (unsigned long long)words * sizeof(std::uint64_t) : 0; }

    // True only when no photon can lie within r of q by the float distance
    // of the searches: |q - p| computed per axis in float, squared, summed
    // x, y, z and rooted in float, and compared by <= r.
    bool nothingwithin(vec const &q, float r) const;

private:
    std::uint64_t *bits = nullptr;
    bool empty = false;     // built over no finite position
    double origin[3] = {0, 0, 0};
    double cell = 0, inv = 0;
    long long n[3] = {0, 0, 0};
    long long words = 0;

    bool prepare(double const lo[3], double const hi[3], float size, unsigned long long maxbytes);
    void set(vec const &p);
    // The cell index of a coordinate on axis a, before clamping; the same
    // monotone function serves photons and query windows.
    double index(double x, int a) const { return std::floor((x - origin[a]) * inv); }
};

template <class Pos> bool presencegrid::build(int count, float size, Pos &&pos, unsigned long long maxbytes)
{
    clear();
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (int i = 0; i < count; i++) {
        vec const &p = pos(i);
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) continue;
        double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; a++) {
            if (!any || c[a] < lo[a]) lo[a] = c[a];
            if (!any || c[a] > hi[a]) hi[a] = c[a];
        }
        any = true;
    }
    if (!any) {
        empty = true;
        return true;
    }
    if (!prepare(lo, hi, size, maxbytes)) return false;
    for (int i = 0; i < count; i++) {
        vec const &p = pos(i);
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) set(p);
    }
    return true;
}

#endif
