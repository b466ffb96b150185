#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "geometry/octree.h"
#include "geometry/ray.h"
#include "language/parsescene.h"
#include "rendering/antialias.h"

namespace {

std::vector<std::string> &scratch_files()
{
    static std::vector<std::string> files;
    return files;
}

void remove_scratch_files()
{
    for (std::string const &f : scratch_files()) std::remove(f.c_str());
}

void put16(std::vector<unsigned char> &b, size_t at, unsigned v)
{
    b[at] = (unsigned char)(v & 0xff);
    b[at + 1] = (unsigned char)((v >> 8) & 0xff);
}

void put32(std::vector<unsigned char> &b, size_t at, unsigned long v)
{
    put16(b, at, (unsigned)(v & 0xffff));
    put16(b, at + 2, (unsigned)((v >> 16) & 0xffff));
}

std::vector<unsigned char> bmp_header(int w, int h, int bits, unsigned long dataoffset, unsigned long length)
{
    std::vector<unsigned char> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, length);
    put32(b, 10, dataoffset);
    put32(b, 14, 40);
    put32(b, 18, (unsigned long)w);
    put32(b, 22, (unsigned long)h);
    put16(b, 26, 1);
    put16(b, 28, (unsigned)bits);
    return b;
}

// 5 x 3, rows of 15 bytes padded to 16: a colour ramp.
std::vector<unsigned char> bmp24()
{
    const int w = 5, h = 3, row = 16;
    std::vector<unsigned char> b = bmp_header(w, h, 24, 54, 54 + row * h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            b.push_back((unsigned char)(60 * x));
            b.push_back((unsigned char)(120 * y));
            b.push_back((unsigned char)(255 - 50 * x));
        }
        b.push_back(0);
    }
    return b;
}

// 6 x 2 with a palette of four entries; rows of 6 indices padded to 8.
std::vector<unsigned char> bmp8()
{
    const int w = 6, h = 2, row = 8, entries = 4;
    std::vector<unsigned char> b = bmp_header(w, h, 8, 54 + 4 * entries, 54 + 4 * entries + row * h);
    const unsigned char pal[entries][3] = {{0, 0, 0}, {255, 255, 255}, {200, 40, 10}, {10, 90, 250}};
    for (auto const &p : pal) {
        b.push_back(p[0]);
        b.push_back(p[1]);
        b.push_back(p[2]);
        b.push_back(0);
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < row; x++) b.push_back(x < w ? (unsigned char)((x + y) % entries) : 0);
    return b;
}

std::vector<unsigned char> text(char const *s) { return std::vector<unsigned char>(s, s + std::string(s).size()); }

// 3 x 2 flat pixels (narrower than 8, so never run-length).
std::vector<unsigned char> hdr_flat()
{
    std::vector<unsigned char> b = text("#?RADIANCE\nGAMMA=1.5\nEXPOSURE=2\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n");
    for (int i = 0; i < 6; i++) {
        b.push_back((unsigned char)(40 * i));
        b.push_back((unsigned char)(200 - 30 * i));
        b.push_back(128);
        b.push_back((unsigned char)(127 + i % 3));
    }
    return b;
}

// 9 x 2 run-length lines: a run and literals in every channel.
std::vector<unsigned char> hdr_rle()
{
    const int w = 9;
    std::vector<unsigned char> b = text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 9\n");
    for (int y = 0; y < 2; y++) {
        b.push_back(2);
        b.push_back(2);
        b.push_back(0);
        b.push_back(w);
        for (int c = 0; c < 4; c++) {
            b.push_back(128 + 5); // a run of 5
            b.push_back(c == 3 ? 129 : (unsigned char)(50 * c + 20 * y));
            b.push_back(4); // then 4 literals
            for (int x = 0; x < 4; x++) b.push_back(c == 3 ? 128 : (unsigned char)(30 * x + 10 * c));
        }
    }
    return b;
}

} // namespace

std::string scratch_path(char const *name)
{
#ifdef __linux__
    int fd = memfd_create(name, 0);
    if (fd >= 0) return "/proc/self/fd/" + std::to_string(fd);
#endif
    std::string p = "/tmp/pellar-fuzz-" + std::to_string((long)getpid()) + "-" + name;
    if (scratch_files().empty()) std::atexit(remove_scratch_files);
    scratch_files().push_back(p);
    return p;
}

bool write_whole(std::string const &path, uint8_t const *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::vector<sample_picture> sample_pictures()
{
    return {{"a24.bmp", bmp24()}, {"p8.bmp", bmp8()}, {"flat.hdr", hdr_flat()}, {"rle.hdr", hdr_rle()}};
}

void reset_program_state()
{
    oct_tree.oct_exit();
    reset_language();
    clredges();
    reray = 0;
    ray_wave_lenght = -1.0f;
}
