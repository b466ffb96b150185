// Helpers of the picture tests: scratch files, byte-level file builders and
// the ImageMagick probe. Files are built here byte by byte, independently of
// the program's own writers.
#ifndef PELLAR_TESTS_PICTURE_FILES_H
#define PELLAR_TESTS_PICTURE_FILES_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

typedef std::vector<unsigned char> bytes;

// Scratch files live in the test temporary directory and are removed when
// the test program ends.
struct scratchfiles {
    std::vector<std::string> paths;
    ~scratchfiles()
    {
        for (std::string const &p : paths) std::remove(p.c_str());
    }
};
inline scratchfiles scratch_registry;

inline std::string scratch(std::string const &name)
{
    std::string path = ::testing::TempDir() + "pellar_pic_" + std::to_string((long)getpid()) + "_" + name;
    for (std::string const &p : scratch_registry.paths)
        if (p == path) return path;
    scratch_registry.paths.push_back(path);
    return path;
}

inline void writebytes(std::string const &path, bytes const &b)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!b.empty()) {
        ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    }
    std::fclose(f);
}

inline bytes readbytes(std::string const &path)
{
    bytes b;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = std::getc(f)) != EOF) b.push_back((unsigned char)c);
    std::fclose(f);
    return b;
}

inline void put16(bytes &b, size_t at, uint32_t v)
{
    b[at] = (unsigned char)(v & 0xff);
    b[at + 1] = (unsigned char)((v >> 8) & 0xff);
}

inline void put32(bytes &b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

inline uint32_t get32(bytes const &b, size_t at)
{
    return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

inline void append(bytes &b, std::string const &s) { b.insert(b.end(), s.begin(), s.end()); }

// One pixel of a test picture as file bytes.
struct px8 {
    unsigned char r, g, b;
};

// A 24-bit BMP with the 40-byte header; pixels[y][x] with y = 0 the top row.
inline bytes bmp24file(std::vector<std::vector<px8>> const &pixels)
{
    int h = (int)pixels.size(), w = (int)pixels[0].size();
    int pad = (4 - (3 * w) % 4) % 4;
    bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, (uint32_t)(54 + h * (3 * w + pad)));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, (uint32_t)w);
    put32(b, 22, (uint32_t)h);
    put16(b, 26, 1);
    put16(b, 28, 24);
    put32(b, 34, (uint32_t)(h * (3 * w + pad)));
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) {
            b.push_back(pixels[y][x].b);
            b.push_back(pixels[y][x].g);
            b.push_back(pixels[y][x].r);
        }
        for (int k = 0; k < pad; k++) b.push_back(0);
    }
    return b;
}

// An 8-bit palette BMP with an information header of infosize bytes (40 for
// the classic header, 108 or 124 for the later ones); palette entries
// (r, g, b); indices[y][x] with y = 0 the top row.
inline bytes bmp8file(std::vector<px8> const &palette, std::vector<std::vector<int>> const &indices,
                      uint32_t infosize = 40)
{
    int h = (int)indices.size(), w = (int)indices[0].size();
    int pad = (4 - w % 4) % 4;
    uint32_t offset = 14 + infosize + 4 * (uint32_t)palette.size();
    bytes b(14 + infosize, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, offset + (uint32_t)(h * (w + pad)));
    put32(b, 10, offset);
    put32(b, 14, infosize);
    put32(b, 18, (uint32_t)w);
    put32(b, 22, (uint32_t)h);
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 46, (uint32_t)palette.size());
    for (px8 const &e : palette) {
        b.push_back(e.b);
        b.push_back(e.g);
        b.push_back(e.r);
        b.push_back(0);
    }
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) b.push_back((unsigned char)indices[y][x]);
        for (int k = 0; k < pad; k++) b.push_back(0);
    }
    return b;
}

// ---- pictures for the scene command tests ----------------------------------

inline std::string inquotes(std::string const &path) { return "\"" + path + "\""; }

// The 2 x 2 picture (200,100,50) (10,20,30) over (1,2,3) (4,5,6) in the
// scratch file `name`; answers its path.
inline std::string quadbmp(std::string const &name)
{
    std::string path = scratch(name);
    writebytes(path, bmp24file({{{200, 100, 50}, {10, 20, 30}}, {{1, 2, 3}, {4, 5, 6}}}));
    return path;
}

// A Radiance picture of two flat pixels, (128,64,32) at exponent 130 and
// black, in the scratch file `name`; answers its path.
inline std::string pairhdr(std::string const &name)
{
    std::string path = scratch(name);
    bytes b;
    append(b, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n");
    unsigned char px[8] = {128, 64, 32, 130, 0, 0, 0, 0};
    b.insert(b.end(), px, px + 8);
    writebytes(path, b);
    return path;
}

// True when a real ImageMagick answers to "convert" (a stand-in that cannot
// read or write these formats does not count).
inline bool have_imagemagick()
{
    static int known = -1;
    if (known < 0) {
        known = 0;
        FILE *p = popen("convert -version 2>/dev/null", "r");
        if (p) {
            char line[512];
            while (std::fgets(line, sizeof line, p))
                if (std::string(line).find("ImageMagick") != std::string::npos) known = 1;
            pclose(p);
        }
    }
    return known == 1;
}

inline int run(std::string const &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

#endif
