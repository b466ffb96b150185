// The occupancy bits of the presence grid and the widened window a query
// reads; see presencegrid.h for why the window's margin keeps the answer
// the same as a search's.
#include "shading/presencegrid.h"

#include <cstdlib>

presencegrid::~presencegrid() { std::free(bits); }

void presencegrid::clear()
{
    std::free(bits);
    bits = nullptr;
    empty = false;
}

bool presencegrid::prepare(double const lo[3], double const hi[3], float size, unsigned long long maxbytes)
{
    cell = size;
    for (;;) {
        inv = 1.0 / cell;
        for (int a = 0; a < 3; a++) origin[a] = lo[a];
        double total = 1.0;
        for (int a = 0; a < 3; a++) total *= index(hi[a], a) + 1.0;
        if (total <= (double)maxcells) {
            for (int a = 0; a < 3; a++) n[a] = (long long)index(hi[a], a) + 1;
            break;
        }
        cell *= 2.0;
    }
    words = (n[0] * n[1] * n[2] + 63) / 64;
    if ((unsigned long long)words * sizeof(std::uint64_t) > maxbytes) return false;
    bits = (std::uint64_t *)std::calloc((std::size_t)words, sizeof(std::uint64_t));
    return bits != nullptr;
}

void presencegrid::set(vec const &p)
{
    long long i = (long long)index(p.x, 0), j = (long long)index(p.y, 1), k = (long long)index(p.z, 2);
    long long c = (k * n[1] + j) * n[0] + i;
    bits[c >> 6] |= std::uint64_t(1) << (c & 63);
}

bool presencegrid::nothingwithin(vec const &q, float r) const
{
    if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(r))) return false;
    if (empty) return true;
    if (!bits) return false;
    // A photon the search counts has |fl(q - p)| <= r (1 + 2^-22) on every
    // axis, or an axis difference too small to square (below 2^-63); the
    // exact difference is within 2^-24 of that, and the window's own double
    // arithmetic within 2^-52 of |q| + r. The margin covers all three.
    long long lo[3], hi[3];
    double qc[3] = {q.x, q.y, q.z};
    for (int a = 0; a < 3; a++) {
        double m = (double)r * 0x1p-18 + std::fabs(qc[a]) * 0x1p-50 + 0x1p-60;
        double i0 = index(qc[a] - (double)r - m, a), i1 = index(qc[a] + (double)r + m, a);
        if (i1 < 0.0 || i0 >= (double)n[a]) return true;
        if (i0 < 0.0) i0 = 0.0;
        if (i1 > (double)(n[a] - 1)) i1 = (double)(n[a] - 1);
        if (i1 - i0 > 3.0) return false; // a radius far above the cell: the walk is as quick
        lo[a] = (long long)i0;
        hi[a] = (long long)i1;
    }
    for (long long k = lo[2]; k <= hi[2]; k++)
        for (long long j = lo[1]; j <= hi[1]; j++)
            for (long long i = lo[0]; i <= hi[0]; i++) {
                long long c = (k * n[1] + j) * n[0] + i;
                if (bits[c >> 6] >> (c & 63) & 1) return false;
            }
    return true;
}
