// LightWave object files written byte by byte for the tests: big-endian
// numbers, chunks whose sizes are filled in when they are closed, and a
// scratch file to hand to a reader.
#ifndef PELLAR_TESTS_LIGHTWAVE_FILES_H
#define PELLAR_TESTS_LIGHTWAVE_FILES_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/vectoraxis.h"

struct lw_writer {
    std::vector<unsigned char> b;

    lw_writer &id(char const *four)
    {
        b.insert(b.end(), four, four + 4);
        return *this;
    }
    lw_writer &u4(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8) b.push_back((unsigned char)(v >> s));
        return *this;
    }
    lw_writer &u2(uint32_t v)
    {
        b.push_back((unsigned char)(v >> 8));
        b.push_back((unsigned char)v);
        return *this;
    }
    lw_writer &f4(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u4(v);
    }
    lw_writer &vec3(float x, float y, float z) { return f4(x).f4(y).f4(z); }
    // A zero-terminated string padded to an even length.
    lw_writer &s0(std::string const &s)
    {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        if ((s.size() + 1) % 2 != 0) b.push_back(0);
        return *this;
    }
    lw_writer &raw(std::string const &s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A chunk with a 4-byte size (or a sub-chunk with a 2-byte one): open
    // answers where its data starts, close writes its size.
    size_t open(char const *four)
    {
        id(four).u4(0);
        return b.size();
    }
    size_t open_sub(char const *four)
    {
        id(four).u2(0);
        return b.size();
    }
    void close(size_t start) { put4(start - 4, (uint32_t)(b.size() - start)); }
    void close_sub(size_t start)
    {
        size_t n = b.size() - start;
        b[start - 2] = (unsigned char)(n >> 8);
        b[start - 1] = (unsigned char)n;
    }
    void put4(size_t at, uint32_t v)
    {
        for (int k = 0; k < 4; k++) b[at + k] = (unsigned char)(v >> (24 - 8 * k));
    }
    void put2(size_t at, uint32_t v)
    {
        b[at] = (unsigned char)(v >> 8);
        b[at + 1] = (unsigned char)v;
    }
};

// One triangle of a written file: point indices and the surface number
// (LWOB) or tag index (LWO2).
struct lw_tri {
    int a, b, c, surf;
};

// An LWOB file of the given points and triangles, with the named surfaces.
inline std::vector<unsigned char> lwob_file(std::vector<vec> const &pts, std::vector<lw_tri> const &tris,
                                            std::vector<std::string> const &names)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWOB");
    size_t c = w.open("SRFS");
    for (auto const &n : names) w.s0(n);
    w.close(c);
    c = w.open("PNTS");
    for (vec const &p : pts) w.vec3(p.x, p.y, p.z);
    w.close(c);
    c = w.open("POLS");
    for (lw_tri const &t : tris) w.u2(3).u2(t.a).u2(t.b).u2(t.c).u2(t.surf);
    w.close(c);
    w.close(form);
    return w.b;
}

// The smallest LWOB file that delivers a triangle: one surface, `surface`.
inline std::vector<unsigned char> lwob_one_triangle(std::string const &surface)
{
    return lwob_file({vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)}, {{0, 1, 2, 1}}, {surface});
}

// A needle of a face, 0.88 long in the plane z = 2: its two far corners
// differ only in the last bit of y, which leaves an apex angle near 2^-24
// rad. The float inside test accepts the plane point needle_beyond(), 0.08
// past the apex along the needle, far outside the corners' box.
inline std::vector<vec> needle_points()
{
    return {vec(-0.597000003f, 0.247999996f, 2.0f), vec(0.25f, 0.5f, 2.0f), vec(0.25f, 0.50000006f, 2.0f)};
}
inline vec needle_beyond() { return vec(-0.671772957f, 0.225753501f, 2.0f); }

// The smallest LWO2 file that delivers a triangle: one tag, `tag`, and when
// `comment` is given a surface description of that tag holding the comment.
inline std::vector<unsigned char> lwo2_one_triangle(std::string const &tag, std::string const &comment = "")
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    w.s0(tag);
    w.close(c);
    c = w.open("PNTS");
    w.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0);
    w.close(c);
    c = w.open("POLS");
    w.id("FACE").u2(3).u2(0).u2(1).u2(2);
    w.close(c);
    if (!comment.empty()) {
        c = w.open("SURF");
        w.s0(tag).s0("");
        size_t s = w.open_sub("CMNT");
        w.s0(comment);
        w.close_sub(s);
        w.close(c);
    }
    w.close(form);
    return w.b;
}

// One surface description of an LWO2 file.
struct lw_surf {
    std::string name;
    float sman = -1;     // below 0: no SMAN sub-chunk
    std::string comment; // empty: no CMNT sub-chunk
};

// An LWO2 file of the given points and triangles (`surf` a tag index), its
// tags and its surface descriptions.
inline std::vector<unsigned char> lwo2_mesh_file(std::vector<vec> const &pts, std::vector<lw_tri> const &tris,
                                                 std::vector<std::string> const &tags,
                                                 std::vector<lw_surf> const &surfs)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    for (auto const &t : tags) w.s0(t);
    w.close(c);
    c = w.open("PNTS");
    for (vec const &p : pts) w.vec3(p.x, p.y, p.z);
    w.close(c);
    c = w.open("POLS");
    w.id("FACE");
    for (lw_tri const &t : tris) w.u2(3).u2(t.a).u2(t.b).u2(t.c);
    w.close(c);
    c = w.open("PTAG");
    w.id("SURF");
    for (size_t k = 0; k < tris.size(); k++) w.u2((uint32_t)k).u2(tris[k].surf);
    w.close(c);
    for (lw_surf const &s : surfs) {
        c = w.open("SURF");
        w.s0(s.name).s0("");
        if (s.sman >= 0) {
            size_t sc = w.open_sub("SMAN");
            w.f4(s.sman);
            w.close_sub(sc);
        }
        if (!s.comment.empty()) {
            size_t sc = w.open_sub("CMNT");
            w.s0(s.comment);
            w.close_sub(sc);
        }
        w.close(c);
    }
    w.close(form);
    return w.b;
}

// A file under /tmp holding the given bytes, removed with the object.
struct lw_temp_file {
    std::string path;
    lw_temp_file()
    {
        char tmpl[] = "/tmp/pellar-lwo-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0) std::abort();
        close(fd);
        path = tmpl;
    }
    explicit lw_temp_file(std::vector<unsigned char> const &bytes) : lw_temp_file() { write(bytes); }
    lw_temp_file(lw_temp_file const &) = delete;
    lw_temp_file &operator=(lw_temp_file const &) = delete;
    ~lw_temp_file() { std::remove(path.c_str()); }
    void write(std::vector<unsigned char> const &bytes) const
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

#endif
