// The LWOB reader: one surface-name list (only counted), one point list and
// one polygon list, each the first chunk of its ID after the header.
#include <cmath>

#include "geometry/lightwave.h"
#include "geometry/lightwave_bytes.h"

using lw::getF4;
using lw::getI2;
using lw::getU2;
using lw::getU4;
using lw::is_id;

lwobloader::lwobloader(char const *path)
{
    if (file.rfile(path)) countn();
}

void lwobloader::fail()
{
    npoints = ntris = nsurfs = npolys = 0;
    file.release();
}

// The first chunk with that ID after the header: `at` is its data, `size`
// its length. The chunks follow each other with no pad byte; one that runs
// past the file ends the search, and `broken` tells whether it was the one
// sought (the file is then unusable) or another one (it is simply not found).
bool lwobloader::findhunk(char const *id, size_t &at, uint32_t &size, bool &broken) const
{
    unsigned char const *d = file.data;
    size_t pos = 12, end = file.length;
    broken = false;
    while (end - pos >= 8) {
        uint32_t sz = getU4(d + pos + 4);
        size_t data = pos + 8;
        bool fits = sz <= end - data;
        if (is_id(d + pos, id)) {
            broken = !fits;
            at = data;
            size = sz;
            return fits;
        }
        if (!fits) return false;
        pos = data + sz;
    }
    return false;
}

// One polygon record: vertex count n, n point indices, surface number. A
// negative surface number s means surface -s and is followed by a count of
// detail polygons, ordinary records that come right after it. A negative
// count, or a record that does not fit whole into the chunk, ends the list.
bool lwobloader::next_record(polywalk &w, int &n, size_t &first, int &surf) const
{
    if (w.over) return false;
    unsigned char const *d = file.data;
    size_t left = (polsend - w.pos) / 2;
    n = left ? getI2(d + w.pos) : -1;
    if (n < 0 || (size_t)n + 2 > left) {
        w.over = true;
        return false;
    }
    first = w.pos + 2;
    int s = getI2(d + first + 2 * (size_t)n);
    w.pos = first + 2 * ((size_t)n + 1);
    if (w.details > 0 || s >= 0) {
        if (w.details > 0) w.details--;
        surf = s;
        return true;
    }
    surf = -s;
    if (polsend - w.pos < 2) {
        w.over = true;
        return true;
    }
    int count = getI2(d + w.pos);
    w.pos += 2;
    if (count < 0)
        w.over = true;
    else
        w.details = count;
    return true;
}

void lwobloader::countn()
{
    unsigned char const *d = file.data;
    if (!is_id(d, "FORM") || !is_id(d + 8, "LWOB")) return fail();
    size_t at;
    uint32_t size;
    bool broken;

    // Every zero byte but a last one counts, so a padded list yields one
    // number more than it has names; without names there is one surface.
    nsurfs = 1;
    if (findhunk("SRFS", at, size, broken)) {
        for (uint32_t i = 0; i + 1 < size; i++)
            if (d[at + i] == 0) nsurfs++;
    } else if (broken)
        return fail();

    // Without points there is no mesh, whatever else the file holds.
    if (!findhunk("PNTS", at, size, broken) || size < 12) return fail();
    pnts = at;
    npoints = (int)(size / 4 / 3);
    for (size_t k = 0; k < (size_t)npoints * 3; k++)
        if (!std::isfinite(getF4(d + at + 4 * k))) return fail();

    pols = polsend = 0;
    if (findhunk("POLS", at, size, broken)) {
        pols = at;
        polsend = at + size / 2 * 2;
    } else if (broken)
        return fail();

    polywalk w{pols, 0, false};
    int n, surf;
    size_t first;
    while (next_record(w, n, first, surf)) {
        npolys++;
        if (n != 3) continue;
        ntris++;
        for (int k = 0; k < 3; k++)
            if (getU2(d + first + 2 * k) >= npoints) return fail();
    }
}

void lwobloader::newpoint()
{
    remaining = npoints;
    cursor = pnts;
}

int lwobloader::getnextpoint(vec *v)
{
    if (remaining <= 0) return 0;
    unsigned char const *p = file.data + cursor;
    *v = vec(getF4(p), getF4(p + 4), getF4(p + 8));
    cursor += 12;
    remaining--;
    return 1;
}

void lwobloader::newtriface() { walk = polywalk{pols, 0, npoints == 0}; }

triface *lwobloader::getnexttriface()
{
    int n, surf;
    size_t first;
    while (next_record(walk, n, first, surf)) {
        if (n != 3) continue;
        unsigned char const *p = file.data + first;
        tri.i0 = getU2(p);
        tri.i1 = getU2(p + 2);
        tri.i2 = getU2(p + 4);
        tri.surf = surf >= 1 && surf <= nsurfs ? surf : 1;
        return &tri;
    }
    return &tri;
}
