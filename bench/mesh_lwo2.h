// A rolling terrain of triangles written as an LWO2 file: ten layers (strips
// of the terrain, each with its own points, so every index fits two bytes),
// FACE polygons only and no PTAG, so every face takes the first surface.
// The terrain spans x and z from -500 to 500 and rises towards -y.
#ifndef PELLAR_BENCH_MESH_LWO2_H
#define PELLAR_BENCH_MESH_LWO2_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mesh_lwo2 {

inline void put4(std::vector<unsigned char> &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back((unsigned char)(v >> s));
}
inline void put2(std::vector<unsigned char> &b, uint32_t v)
{
    b.push_back((unsigned char)(v >> 8));
    b.push_back((unsigned char)v);
}
inline void putf(std::vector<unsigned char> &b, float f)
{
    uint32_t v;
    static_assert(sizeof v == sizeof f, "float is 4 bytes");
    std::memcpy(&v, &f, 4);
    put4(b, v);
}
inline void putid(std::vector<unsigned char> &b, char const *id) { b.insert(b.end(), id, id + 4); }
inline size_t open(std::vector<unsigned char> &b, char const *id)
{
    putid(b, id);
    put4(b, 0);
    return b.size();
}
inline void close(std::vector<unsigned char> &b, size_t at)
{
    uint32_t n = (uint32_t)(b.size() - at);
    for (int k = 0; k < 4; k++) b[at - 4 + k] = (unsigned char)(n >> (24 - 8 * k));
}

inline float height(float x, float z)
{
    return -(60.0f * std::sin(x / 90.0f) * std::cos(z / 130.0f) + 25.0f * std::sin((x + z) / 37.0f) +
             8.0f * std::cos(x / 11.0f) * std::sin(z / 13.0f));
}

// The grid for about `faces` triangles: columns across x, rows per layer.
struct grid {
    int layers, cols, rows;
    long faces() const { return 2L * layers * cols * rows; }
};

inline grid grid_for(long faces)
{
    grid g;
    g.layers = 10;
    long quads = faces / 2;
    g.cols = (int)std::ceil(std::sqrt(2.0 * (double)quads));
    g.rows = (int)std::lround((double)quads / ((double)g.layers * g.cols));
    if (g.rows < 1) g.rows = 1;
    return g;
}

inline std::vector<unsigned char> bytes(grid const &g)
{
    std::vector<unsigned char> b;
    size_t form = open(b, "FORM");
    putid(b, "LWO2");
    size_t c = open(b, "TAGS");
    b.insert(b.end(), {'g', 'r', 'o', 'u', 'n', 'd', 0, 0});
    close(b, c);
    int allrows = g.layers * g.rows;
    for (int l = 0; l < g.layers; l++) {
        c = open(b, "LAYR");
        put2(b, (uint32_t)l);
        put2(b, 0);
        for (int k = 0; k < 3; k++) putf(b, 0.0f);
        put2(b, 0); // empty name
        close(b, c);
        c = open(b, "PNTS");
        for (int j = 0; j <= g.rows; j++)
            for (int i = 0; i <= g.cols; i++) {
                float x = -500.0f + 1000.0f * (float)i / (float)g.cols;
                float z = -500.0f + 1000.0f * (float)(l * g.rows + j) / (float)allrows;
                putf(b, x);
                putf(b, height(x, z));
                putf(b, z);
            }
        close(b, c);
        c = open(b, "POLS");
        putid(b, "FACE");
        for (int j = 0; j < g.rows; j++)
            for (int i = 0; i < g.cols; i++) {
                uint32_t a = (uint32_t)(j * (g.cols + 1) + i), n = (uint32_t)(g.cols + 1);
                // Wound so that the normals face -y, where the camera and the light are.
                put2(b, 3), put2(b, a), put2(b, a + 1), put2(b, a + n + 1);
                put2(b, 3), put2(b, a), put2(b, a + n + 1), put2(b, a + n);
            }
        close(b, c);
    }
    close(b, form);
    return b;
}

inline bool write(char const *path, grid const &g)
{
    std::vector<unsigned char> b = bytes(g);
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace mesh_lwo2

#endif
