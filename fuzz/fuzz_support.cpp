/*
 * Implements the harness helpers declared in the header. scratch_path prefers an in-memory file
 * reached through /proc/self/fd and otherwise falls back to a /tmp path that is registered for
 * removal at exit; write_whole then refills that path for each input. The sample builders assemble
 * small BMP, Radiance and LightWave files byte by byte: little-endian fields go through
 * put16/put32, and chunks through lw_writer. reset_program_state clears the world and the edge
 * list between inputs.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "language/parsescene.h"
#include "program/world.h"
#include "rendering/antialias.h"
#include "tests/support/lightwave_files.h"

namespace {

// A function-local static, so the list exists on first use whatever the order of static
// initialisation, and remove_scratch_files can still reach it at exit.
std::vector<std::string> &scratch_files()
{
    static std::vector<std::string> files;
    return files;
}

void remove_scratch_files()
{
    for (std::string const &f : scratch_files()) std::remove(f.c_str());
}

// Little-endian, as BMP fields are stored: put16(b, 2, 0x1234) writes 0x34 then 0x12.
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

// 14 bytes of file header plus a 40-byte info header; compression and the other unset fields stay
// zero, so the picture is uncompressed.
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
    // 5 pixels of 3 bytes make 15, padded to a multiple of 4 gives 16; the file length is 54 + 16
    // * 3 = 102.
    const int w = 5, h = 3, row = 16;
    std::vector<unsigned char> b = bmp_header(w, h, 24, 54, 54 + row * h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Pixel bytes go in BMP's blue, green, red order.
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
    // Four palette entries of 4 bytes put the pixels at offset 70; the length is 70 + 8 * 2 = 86.
    std::vector<unsigned char> b = bmp_header(w, h, 8, 54 + 4 * entries, 54 + 4 * entries + row * h);
    const unsigned char pal[entries][3] = {{0, 0, 0}, {255, 255, 255}, {200, 40, 10}, {10, 90, 250}};
    for (auto const &p : pal) {
        b.push_back(p[0]);
        b.push_back(p[1]);
        b.push_back(p[2]);
        b.push_back(0);
    }
    // (x + y) % 4 uses every palette entry across the two rows, and the two padding bytes of each
    // row are zero.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < row; x++) b.push_back(x < w ? (unsigned char)((x + y) % entries) : 0);
    return b;
}

// The terminating zero is left out, so headers can be concatenated with pixel bytes.
std::vector<unsigned char> text(char const *s) { return std::vector<unsigned char>(s, s + std::string(s).size()); }

// 3 x 2 flat pixels (narrower than 8, so never run-length).
std::vector<unsigned char> hdr_flat()
{
    // The blank line ends the header; "-Y 2 +X 3" gives 2 rows of 3 pixels, each 4 bytes of RGBE.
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
        // 2, 2, then the width as high byte 0 and low byte 9 marks a run-length line; each channel
        // then codes 5 + 4 = 9 bytes.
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
    // The descriptor is never closed, so the /proc path stays valid for the whole process.
    int fd = memfd_create(name, 0);
    if (fd >= 0) return "/proc/self/fd/" + std::to_string(fd);
#endif
    std::string p = "/tmp/pellar-fuzz-" + std::to_string((long)getpid()) + "-" + name;
    // The exit handler is registered only with the first disk path.
    if (scratch_files().empty()) std::atexit(remove_scratch_files);
    scratch_files().push_back(p);
    return p;
}

bool write_whole(std::string const &path, uint8_t const *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // fopen with "wb" already empties the file, so an empty input needs no write; fclose is
    // checked because buffered bytes can still fail there.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

float const tetra_points[4][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
unsigned const tetra_faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// Two surfaces: the second is named by a comment as the scene surface "s".
std::vector<unsigned char> lwo2_tetra()
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    w.s0("Red").s0("Named");
    w.close(c);
    c = w.open("LAYR");
    // Layer 0, no flags, pivot at the origin, empty name.
    w.u2(0).u2(0).f4(0).f4(0).f4(0).s0("");
    w.close(c);
    c = w.open("PNTS");
    for (auto const &p : tetra_points) w.f4(p[0]).f4(p[1]).f4(p[2]);
    w.close(c);
    c = w.open("POLS");
    w.id("FACE");
    for (auto const &f : tetra_faces) w.u2(3).u2(f[0]).u2(f[1]).u2(f[2]);
    w.close(c);
    c = w.open("PTAG");
    w.id("SURF");
    // Each PTAG pair gives face k the tag k % 2, so faces 0 and 2 take "Red" and faces 1 and 3
    // take "Named".
    for (unsigned k = 0; k < 4; k++) w.u2(k).u2(k % 2);
    w.close(c);
    c = w.open("SURF");
    w.s0("Red").s0("");
    size_t s = w.open_sub("COLR");
    w.f4(0.9f).f4(0.2f).f4(0.1f).u2(0);
    w.close_sub(s);
    s = w.open_sub("SMAN");
    w.f4(0.6f);
    w.close_sub(s);
    w.close(c);
    c = w.open("SURF");
    w.s0("Named").s0("");
    s = w.open_sub("CMNT");
    w.s0("pellar(s)");
    w.close_sub(s);
    w.close(c);
    w.close(form);
    return w.b;
}

std::vector<unsigned char> lwob_tetra()
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWOB");
    size_t c = w.open("PNTS");
    for (auto const &p : tetra_points) w.f4(p[0]).f4(p[1]).f4(p[2]);
    w.close(c);
    c = w.open("SRFS");
    w.s0("One").s0("Two");
    w.close(c);
    c = w.open("POLS");
    // The trailing word is the face's 1-based index into SRFS: 1 + k % 2 alternates between "One"
    // and "Two".
    for (unsigned k = 0; k < 4; k++) w.u2(3).u2(tetra_faces[k][0]).u2(tetra_faces[k][1]).u2(tetra_faces[k][2]).u2(1 + k % 2);
    w.close(c);
    w.close(form);
    return w.b;
}

std::vector<sample_file> sample_files()
{
    return {{"a24.bmp", bmp24()}, {"p8.bmp", bmp8()},       {"flat.hdr", hdr_flat()},
            {"rle.hdr", hdr_rle()}, {"m.lwo", lwo2_tetra()}, {"b.lwo", lwob_tetra()}};
}

void reset_program_state()
{
    reset_world();
    clredges();
}
