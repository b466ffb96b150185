// BMP and Radiance files read and written, checked against files built byte
// by byte in the tests.
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdlib>

#include <climits>

#include "geometry/bigbuffer.h"
#include "geometry/bitmap.h"
#include "picture_files.h"
#include "scratch_dir.h"

namespace {

void expectbytes(bmp_8 &pic, int x, int y, px8 want)
{
    bmprgb const &p = pic.pixels[y * pic.width + x];
    EXPECT_EQ(p.red, want.r) << x << "," << y;
    EXPECT_EQ(p.green, want.g) << x << "," << y;
    EXPECT_EQ(p.blue, want.b) << x << "," << y;
}

bmp_8 *load8(bytes const &file, char const *name)
{
    std::string path = scratch(name);
    writebytes(path, file);
    return new bmp_8(path.c_str());
}

TEST(BmpRead, TwentyFourBitFourByTwoFlipsRowsAndChannels)
{
    std::vector<std::vector<px8>> rows = {
        {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}},
        {{130, 140, 150}, {160, 170, 180}, {190, 200, 210}, {220, 230, 240}}};
    bytes file = bmp24file(rows);
    ASSERT_EQ(file.size(), 78u);
    // The first row in the file is the bottom row of the picture.
    EXPECT_EQ(file[54], 150);
    EXPECT_EQ(file[56], 130);
    bmp_8 *pic = load8(file, "a.bmp");
    ASSERT_TRUE(pic->ok());
    EXPECT_EQ(pic->width, 4);
    EXPECT_EQ(pic->height, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) expectbytes(*pic, x, y, rows[y][x]);
    delete pic;
}

TEST(BmpRead, TwentyFourBitRowsOfWidthThreeCarryThreePaddingBytes)
{
    std::vector<std::vector<px8>> rows = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
                                          {{11, 12, 13}, {14, 15, 16}, {17, 18, 19}},
                                          {{21, 22, 23}, {24, 25, 26}, {27, 28, 29}}};
    bytes file = bmp24file(rows);
    ASSERT_EQ(file.size(), 54u + 12u * 3u);
    bmp_8 *pic = load8(file, "w3.bmp");
    ASSERT_TRUE(pic->ok());
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) expectbytes(*pic, x, y, rows[y][x]);
    delete pic;
}

TEST(BmpRead, EightBitIndicesSelectPaletteEntries)
{
    std::vector<px8> palette;
    for (int k = 0; k < 256; k++) palette.push_back({(unsigned char)k, (unsigned char)(255 - k), (unsigned char)(k / 2)});
    std::vector<std::vector<int>> idx = {{5, 200, 0}, {255, 5, 77}};
    bmp_8 *pic = load8(bmp8file(palette, idx), "p8.bmp");
    ASSERT_TRUE(pic->ok());
    expectbytes(*pic, 0, 0, {5, 250, 2});
    expectbytes(*pic, 1, 0, {200, 55, 100});
    expectbytes(*pic, 0, 1, {255, 0, 127});
    expectbytes(*pic, 2, 1, {77, 178, 38});
    delete pic;
}

// Later information headers (108 and 124 bytes) put the palette further
// back; the palette follows the header, whatever its size.
TEST(BmpRead, EightBitPaletteFollowsLongerInformationHeaders)
{
    std::vector<px8> palette = {{9, 8, 7}, {200, 100, 50}, {33, 66, 99}};
    std::vector<std::vector<int>> idx = {{1, 2, 0, 1, 2}};
    for (uint32_t infosize : {40u, 108u, 124u}) {
        bmp_8 *pic = load8(bmp8file(palette, idx, infosize), "v5.bmp");
        ASSERT_TRUE(pic->ok()) << infosize;
        expectbytes(*pic, 0, 0, {200, 100, 50});
        expectbytes(*pic, 1, 0, {33, 66, 99});
        expectbytes(*pic, 2, 0, {9, 8, 7});
        expectbytes(*pic, 4, 0, {33, 66, 99});
        delete pic;
    }
}

// A palette shorter than an index reaches: the missing entries are black,
// not whatever memory held.
TEST(BmpRead, PaletteEntriesBeyondTheFileAreBlack)
{
    std::vector<px8> palette = {{9, 8, 7}, {200, 100, 50}};
    std::vector<std::vector<int>> idx = {{1, 0, 1, 0}};
    bytes file = bmp8file(palette, idx);
    // Pixels directly after two palette entries, then nothing: entry 250
    // lies beyond the end of the file.
    file[file.size() - 1] = 250;
    bmp_8 *pic = load8(file, "short_palette.bmp");
    ASSERT_TRUE(pic->ok());
    expectbytes(*pic, 0, 0, {200, 100, 50});
    expectbytes(*pic, 3, 0, {0, 0, 0});
    delete pic;
}

TEST(BmpRead, SecondByteNotMGivesNoPixels)
{
    bytes file = bmp24file({{{1, 2, 3}}});
    file[1] = 'X';
    bmp_8 *pic = load8(file, "bx.bmp");
    EXPECT_FALSE(pic->ok());
    delete pic;
}

// ---- BMP writing ----

TEST(BmpWrite, FileLengthsFollowTheRowPadding)
{
    struct {
        int w, h;
        size_t length;
    } cases[] = {{320, 200, 192054}, {3, 1, 66}, {4, 2, 78}, {1, 1, 58}, {5, 3, 54 + 3 * 16}};
    for (auto const &c : cases) {
        bmp_float pic;
        ASSERT_TRUE(pic.alloc(c.w, c.h));
        std::string path = scratch("len.bmp");
        pic.savebmp(path.c_str(), gamma_exposure());
        EXPECT_EQ(readbytes(path).size(), c.length) << c.w << "x" << c.h;
    }
}

TEST(BmpWrite, HeaderFieldsAndPixelBytes)
{
    bmp_float pic;
    ASSERT_TRUE(pic.alloc(300, 2));
    // 0.3 * 255 = 76.5 and 0.7 * 255 = 178.5: truncation, not rounding.
    *pic.getcol(0, 0) = rgb(1.0f, 0.3f, 0.7f);
    *pic.getcol(299, 0) = rgb(2.0f, 0.5f, 0.0f);
    *pic.getcol(0, 1) = rgb(-1.0f, std::nanf(""), 0.1f);
    std::string path = scratch("hdr.bmp");
    pic.savebmp(path.c_str(), gamma_exposure());
    bytes b = readbytes(path);
    size_t row = 3 * 300; // 900, a multiple of 4
    ASSERT_EQ(b.size(), 54 + 2 * row);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(get32(b, 2), 54 + 2 * row);
    EXPECT_EQ(get32(b, 6), 0u);
    EXPECT_EQ(get32(b, 10), 54u);
    EXPECT_EQ(get32(b, 14), 40u);
    EXPECT_EQ(get32(b, 18), 300u);
    EXPECT_EQ(get32(b, 22), 2u);
    EXPECT_EQ(b[26], 1);
    EXPECT_EQ(b[27], 0);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(b[29], 0);
    EXPECT_EQ(get32(b, 30), 0u);
    EXPECT_EQ(get32(b, 34), 2 * row);
    EXPECT_EQ(get32(b, 38), 76200u);
    EXPECT_EQ(get32(b, 42), 76200u);
    EXPECT_EQ(get32(b, 46), 0u);
    EXPECT_EQ(get32(b, 50), 0u);
    // Bottom row (y = 1) first: black for negative and NaN, 0.1 -> 25.
    EXPECT_EQ(b[54], 25);
    EXPECT_EQ(b[55], 0);
    EXPECT_EQ(b[56], 0);
    // Then the top row, blue, green, red.
    size_t top = 54 + row;
    EXPECT_EQ(b[top], 178);
    EXPECT_EQ(b[top + 1], 76);
    EXPECT_EQ(b[top + 2], 255);
    EXPECT_EQ(b[top + 3 * 299], 0);
    EXPECT_EQ(b[top + 3 * 299 + 1], 127);
    EXPECT_EQ(b[top + 3 * 299 + 2], 255);
}

TEST(BmpWrite, NothingIsWrittenWithoutPixels)
{
    bmp_float pic;
    std::string path = scratch("none.bmp");
    std::remove(path.c_str());
    pic.savebmp(path.c_str(), gamma_exposure());
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

// Rows leave in groups of many; every row of a tall picture whose row count
// is no multiple of a group's, padding included, must land where a row by
// row writer puts it, under a gamma other than 1 as well.
TEST(BmpWrite, TallPictureRowsInOrderWithPadding)
{
    const int widths[] = {1, 2, 7, 5461, 30000};
    const float gammas[] = {1.0f, 2.2f};
    for (int w : widths)
        for (float g : gammas) {
            int h = w > 1000 ? 9 : 20011;
            bmp_float pic;
            ASSERT_TRUE(pic.alloc(w, h));
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    *pic.getcol(x, y) = rgb((float)((x + 3 * y) % 256) / 255.0f, (float)(y % 251) / 250.0f,
                                            x == 0 ? -1.0f : 1.5f);
            gamma_exposure out{g, 1.0f};
            std::string path = scratch("tall.bmp");
            ASSERT_TRUE(pic.savebmp(path.c_str(), out));
            bytes b = readbytes(path);
            size_t row = (3 * (size_t)w + 3) / 4 * 4;
            ASSERT_EQ(b.size(), 54 + (size_t)h * row) << w;
            int mismatches = 0;
            for (int y = 0; y < h; y++) {
                size_t at = 54 + (size_t)(h - 1 - y) * row;
                for (int x = 0; x < w; x++) {
                    bmprgb c = pic.getcol(x, y)->tobyte(out);
                    if (b[at + 3 * x] != c.blue || b[at + 3 * x + 1] != c.green || b[at + 3 * x + 2] != c.red)
                        mismatches++;
                }
                for (size_t p = 3 * (size_t)w; p < row; p++) mismatches += b[at + p] != 0;
            }
            EXPECT_EQ(mismatches, 0) << w << "x" << h << " gamma " << g;
        }
}

TEST(BmpWrite, ReadsBackThroughTheBmpReader)
{
    // Channels half a step above a byte value: each byte is exact.
    bmp_float pic;
    ASSERT_TRUE(pic.alloc(5, 3));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            *pic.getcol(x, y) = rgb((10 * x + 3.5f) / 255.0f, (40 * y + 7.5f) / 255.0f, 100.5f / 255.0f);
    std::string path = scratch("rt.bmp");
    pic.savebmp(path.c_str(), gamma_exposure());
    bmp_8 back(path.c_str());
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back.width, 5);
    ASSERT_EQ(back.height, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) expectbytes(back, x, y, {(unsigned char)(10 * x + 3), (unsigned char)(40 * y + 7), 100});
}

// ---- Radiance ----

bytes hdrheader(std::string const &lines) { bytes b; append(b, lines); return b; }

void pushpixel(bytes &b, unsigned char r, unsigned char g, unsigned char bl, unsigned char e)
{
    b.push_back(r);
    b.push_back(g);
    b.push_back(bl);
    b.push_back(e);
}

bmp_float *loadf(bytes const &file, char const *name)
{
    std::string path = scratch(name);
    writebytes(path, file);
    return new bmp_float(path.c_str());
}

void expectcol(rgb const &c, float r, float g, float b, float tol = 0.0f)
{
    EXPECT_NEAR(c.red, r, tol);
    EXPECT_NEAR(c.green, g, tol);
    EXPECT_NEAR(c.blue, b, tol);
}

TEST(HdrWrite, TwoByTwoHeaderAndPixels)
{
    bmp_float pic;
    ASSERT_TRUE(pic.alloc(2, 2));
    *pic.getcol(0, 0) = rgb(1.0f, 0.5f, 0.25f);
    *pic.getcol(1, 0) = rgb(0.0f, 0.0f, 0.0f);
    *pic.getcol(0, 1) = rgb(3.0f, 0.0f, 1.5f);
    *pic.getcol(1, 1) = rgb(0.0f, 0.0078125f, 0.0f);
    std::string path = scratch("w.hdr");
    pic.savepic(path.c_str());
    bytes b = readbytes(path);
    std::string head = "#?PELLAR\nGAMMA=1\nEXPOSURE=0\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
    ASSERT_EQ(b.size(), head.size() + 16);
    EXPECT_EQ(std::string(b.begin(), b.begin() + head.size()), head);
    unsigned char want[16] = {128, 64, 32, 129, 0, 0, 0, 0, 192, 0, 96, 130, 0, 128, 0, 122};
    for (int k = 0; k < 16; k++) EXPECT_EQ(b[head.size() + k], want[k]) << k;
}

TEST(HdrRead, WrittenPictureReadsBackWithinEncodingPrecision)
{
    bmp_float pic;
    ASSERT_TRUE(pic.alloc(9, 4));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 9; x++) *pic.getcol(x, y) = rgb(0.37f * x + 0.1f, 5.0f * y + 0.2f, 0.013f * (x + y));
    std::string path = scratch("rt.hdr");
    pic.savepic(path.c_str());
    bmp_float back(path.c_str());
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back.width, 9);
    ASSERT_EQ(back.height, 4);
    EXPECT_EQ(back.gamma, 1.0f);
    EXPECT_EQ(back.exposure, 1.0f);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 9; x++) {
            rgb const &o = *pic.getcol(x, y);
            float tol = o.chmax() / 128.0f;
            expectcol(*back.getcol(x, y), o.red, o.green, o.blue, tol);
        }
}

// Run-length scan lines: runs and literals per plane, decoded per pixel.
TEST(HdrRead, RunLengthScanLines)
{
    bytes f = hdrheader("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n");
    for (int y = 0; y < 2; y++) {
        pushpixel(f, 2, 2, 0, 8);
        // red: a run of 8 of 128 (row 0) or literals (row 1)
        if (y == 0) {
            f.push_back(128 + 8);
            f.push_back(128);
        } else {
            f.push_back(8);
            for (int x = 0; x < 8; x++) f.push_back((unsigned char)(16 * x + 8));
        }
        // green: a literal of 3 then a run of 5
        f.push_back(3);
        f.push_back(64);
        f.push_back(32);
        f.push_back(16);
        f.push_back(128 + 5);
        f.push_back(0);
        // blue: a run of 8 zeros
        f.push_back(128 + 8);
        f.push_back(0);
        // exponent: a run of 8 of 129
        f.push_back(128 + 8);
        f.push_back(129);
    }
    bmp_float *pic = loadf(f, "rle.hdr");
    ASSERT_TRUE(pic->ok());
    expectcol(*pic->getcol(0, 0), 1.0f, 0.5f, 0.0f);
    expectcol(*pic->getcol(2, 0), 1.0f, 0.125f, 0.0f);
    expectcol(*pic->getcol(7, 0), 1.0f, 0.0f, 0.0f);
    expectcol(*pic->getcol(3, 1), 56.0f / 128.0f, 0.0f, 0.0f);
    expectcol(*pic->getcol(7, 1), 120.0f / 128.0f, 0.0f, 0.0f);
    delete pic;
}

// Below 8 pixels a row is always flat.
TEST(HdrRead, NarrowPicturesAreFlat)
{
    bytes f = hdrheader("#?X\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 3\n");
    pushpixel(f, 2, 2, 0, 130);
    pushpixel(f, 128, 0, 64, 128);
    pushpixel(f, 0, 0, 0, 0);
    bmp_float *pic = loadf(f, "flat.hdr");
    ASSERT_TRUE(pic->ok());
    expectcol(*pic->getcol(0, 0), 2.0f / 64.0f, 2.0f / 64.0f, 0.0f);
    expectcol(*pic->getcol(1, 0), 0.5f, 0.0f, 0.25f);
    expectcol(*pic->getcol(2, 0), 0.0f, 0.0f, 0.0f);
    delete pic;
}

// A scan line that does not start with 2, 2 switches to flat pixels from
// there on; a flat picture that ends early keeps black pixels.
TEST(HdrRead, FlatDataAfterRunLengthLinesAndEarlyEndLeaveBlack)
{
    bytes f = hdrheader("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 8\n");
    pushpixel(f, 2, 2, 0, 8);
    for (int p = 0; p < 4; p++) {
        f.push_back(128 + 8);
        f.push_back(p == 3 ? 129 : 64);
    }
    for (int x = 0; x < 8; x++) pushpixel(f, (unsigned char)(8 * x), 0, 0, 129);
    pushpixel(f, 100, 100, 100, 129); // the only pixel of the last row
    bmp_float *pic = loadf(f, "mixed.hdr");
    ASSERT_TRUE(pic->ok());
    expectcol(*pic->getcol(5, 0), 0.5f, 0.5f, 0.5f);
    expectcol(*pic->getcol(5, 1), 40.0f / 128.0f, 0.0f, 0.0f);
    expectcol(*pic->getcol(0, 2), 100.0f / 128.0f, 100.0f / 128.0f, 100.0f / 128.0f);
    for (int x = 1; x < 8; x++) expectcol(*pic->getcol(x, 2), 0.0f, 0.0f, 0.0f);
    delete pic;
}

// GAMMA and EXPOSURE (in stops) calibrate every channel: (exposure * c)^gamma.
TEST(HdrRead, GammaAndExposureLines)
{
    struct {
        char const *lines;
        float want; // for a stored channel of 0.5
    } cases[] = {
        {"", 0.5f},
        {"GAMMA=2\n", 0.25f},
        {"EXPOSURE=1\n", 1.0f},
        {"EXPOSURE=-1\nGAMMA=0.5\n", 0.5f},
        {"EXPOSURE=0\n", 0.5f},
        {"GAMMA=0.454545\n", (float)std::pow(0.5, 0.454545)},
        // Not finite or not positive: ignored.
        {"GAMMA=0\n", 0.5f},
        {"GAMMA=-2\n", 0.5f},
        {"GAMMA=nan\n", 0.5f},
        {"GAMMA=inf\n", 0.5f},
        {"EXPOSURE=inf\n", 0.5f},
        {"EXPOSURE=nan\n", 0.5f},
        {"EXPOSURE=1e30\n", 0.5f},
        {"EXPOSURE=-1e30\n", 0.5f},
        {"GAMMA=2\nGAMMA=nan\n", 0.25f},
    };
    for (auto const &c : cases) {
        bytes f = hdrheader(std::string("#?RADIANCE\n") + c.lines + "FORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n");
        pushpixel(f, 128, 128, 128, 128);
        bmp_float *pic = loadf(f, "cal.hdr");
        ASSERT_TRUE(pic->ok()) << c.lines;
        EXPECT_FLOAT_EQ(pic->getcol(0, 0)->red, c.want) << c.lines;
        delete pic;
    }
}

TEST(HdrRead, SizeLineMayComeBeforeTheFormatLine)
{
    bytes f = hdrheader("#?RADIANCE\n-Y 1 +X 2\nFORMAT=32-bit_rle_rgbe\n");
    pushpixel(f, 128, 64, 32, 129);
    pushpixel(f, 64, 64, 64, 129);
    bmp_float *pic = loadf(f, "order.hdr");
    ASSERT_TRUE(pic->ok());
    expectcol(*pic->getcol(0, 0), 1.0f, 0.5f, 0.25f);
    expectcol(*pic->getcol(1, 0), 0.5f, 0.5f, 0.5f);
    delete pic;
}

// ---- Files that cannot be used ----

struct hostile {
    char const *what;
    bytes file;
};

bytes bmp24sized(int32_t w, int32_t h, size_t payload)
{
    bytes b = bmp24file({{{1, 2, 3}}});
    b.resize(54);
    put32(b, 18, (uint32_t)w);
    put32(b, 22, (uint32_t)h);
    b.resize(54 + payload, 7);
    return b;
}

bytes bmp8sized(int32_t w, int32_t h)
{
    bytes b = bmp8file({{1, 2, 3}}, {{0, 0, 0, 0}});
    put32(b, 18, (uint32_t)w);
    put32(b, 22, (uint32_t)h);
    return b;
}

std::vector<hostile> hostile_bmps()
{
    std::vector<hostile> t;
    bytes good24 = bmp24file({{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}});
    bytes good8 = bmp8file({{1, 2, 3}, {4, 5, 6}}, {{0, 1, 1}, {1, 0, 1}});
    t.push_back({"empty file", {}});
    t.push_back({"signature only", {'B', 'M'}});
    t.push_back({"header cut at 30 bytes", bytes(good24.begin(), good24.begin() + 30)});
    t.push_back({"header cut at 53 bytes", bytes(good24.begin(), good24.begin() + 53)});
    t.push_back({"24-bit width 0", bmp24sized(0, 1, 0)});
    t.push_back({"24-bit height 0", bmp24sized(1, 0, 0)});
    t.push_back({"24-bit width -1", bmp24sized(-1, 1, 4)});
    t.push_back({"24-bit height -1 (top-down)", bmp24sized(1, -1, 4)});
    t.push_back({"24-bit width 2^31-1", bmp24sized(0x7fffffff, 1, 16)});
    t.push_back({"24-bit height 2^31-1", bmp24sized(1, 0x7fffffff, 16)});
    t.push_back({"24-bit 65536 x 1", bmp24sized(65536, 1, 0)});
    t.push_back({"24-bit width -2^31", bmp24sized((int32_t)0x80000000u, 1, 0)});
    // The low 16 bits alone would say 1 x 1, which this 58-byte file fits.
    t.push_back({"24-bit width 65537, low half 1", bmp24sized(65537, 1, 4)});
    t.push_back({"8-bit width 0", bmp8sized(0, 1)});
    t.push_back({"8-bit height -5", bmp8sized(4, -5)});
    t.push_back({"8-bit 65535 x 65535", bmp8sized(65535, 65535)});
    t.push_back({"8-bit 40000 x 40000", bmp8sized(40000, 40000)});
    {
        bytes b = good24;
        b.pop_back();
        t.push_back({"24-bit one byte short", b});
        b = good24;
        b.push_back(0);
        t.push_back({"24-bit one byte long", b});
    }
    {
        bytes b = good8;
        b.resize(b.size() - 4);
        t.push_back({"8-bit last row missing", b});
        b = good8;
        b.resize(b.size() - 6);
        t.push_back({"8-bit rows cut in the middle", b});
        b = good8;
        put32(b, 10, 0x7ffffff0u);
        t.push_back({"8-bit pixel offset far beyond the end", b});
        b = good8;
        put32(b, 10, 0xfffffff0u);
        t.push_back({"8-bit pixel offset 2^32-16", b});
        b = good8;
        put32(b, 10, (uint32_t)b.size());
        t.push_back({"8-bit pixel offset at the end", b});
        b = good8;
        put32(b, 10, 10);
        t.push_back({"8-bit pixel offset inside the header", b});
        b = good8;
        put32(b, 30, 1);
        t.push_back({"8-bit run-length compression", b});
        b = good8;
        put32(b, 14, 12);
        t.push_back({"8-bit with an OS/2 header size", b});
        b = good8;
        put32(b, 14, 0xffffffe0u);
        t.push_back({"8-bit with an absurd header size", b});
    }
    {
        bytes b = good24;
        put32(b, 30, 3);
        t.push_back({"24-bit bit-field compression", b});
        for (unsigned bits : {0u, 1u, 4u, 16u, 32u, 0xffffu}) {
            b = good24;
            put16(b, 28, bits);
            t.push_back({"unsupported bit count", b});
        }
    }
    return t;
}

TEST(BmpHostile, EveryFileIsRefusedWithoutPixels)
{
    for (hostile const &h : hostile_bmps()) {
        bmp_8 *pic = load8(h.file, "hostile.bmp");
        EXPECT_FALSE(pic->ok()) << h.what;
        EXPECT_EQ(pic->pixels, nullptr) << h.what;
        delete pic;
    }
}

TEST(BmpHostile, MissingFileAndDirectoryAreRefused)
{
    bmp_8 a(scratch("does_not_exist.bmp").c_str());
    EXPECT_FALSE(a.ok());
    bmp_8 b(::testing::TempDir().c_str());
    EXPECT_FALSE(b.ok());
    bmp_float c(scratch("does_not_exist.hdr").c_str());
    EXPECT_FALSE(c.ok());
    bmp_float d(::testing::TempDir().c_str());
    EXPECT_FALSE(d.ok());
}

bytes rleline(int width)
{
    bytes b;
    pushpixel(b, 2, 2, (unsigned char)(width >> 8), (unsigned char)(width & 0xff));
    for (int p = 0; p < 4; p++) {
        b.push_back((unsigned char)(128 + width));
        b.push_back(p == 3 ? 129 : 10);
    }
    return b;
}

std::vector<hostile> hostile_hdrs()
{
    std::string fmt = "FORMAT=32-bit_rle_rgbe\n\n";
    std::vector<hostile> t;
    auto add = [&t](char const *what, std::string const &head, bytes const &pixels) {
        bytes b = hdrheader(head);
        b.insert(b.end(), pixels.begin(), pixels.end());
        t.push_back({what, b});
    };
    bytes sixteen(64, 1);
    add("empty file", "", {});
    add("first line without #?", "RADIANCE\n" + fmt + "-Y 1 +X 1\n", sixteen);
    add("no format line", "#?RADIANCE\n\n-Y 1 +X 1\n", sixteen);
    add("format line with trailing blank", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe \n\n-Y 1 +X 1\n", sixteen);
    add("no size line", "#?RADIANCE\n" + fmt, sixteen);
    add("+Y instead of -Y", "#?RADIANCE\n" + fmt + "+Y 1 +X 1\n", sixteen);
    add("size line with one number", "#?RADIANCE\n" + fmt + "-Y 1\n", sixteen);
    add("height 0", "#?RADIANCE\n" + fmt + "-Y 0 +X 4\n", sixteen);
    add("width 0", "#?RADIANCE\n" + fmt + "-Y 4 +X 0\n", sixteen);
    add("negative height", "#?RADIANCE\n" + fmt + "-Y -4 +X 4\n", sixteen);
    add("negative width", "#?RADIANCE\n" + fmt + "-Y 4 +X -4\n", sixteen);
    add("height 65536", "#?RADIANCE\n" + fmt + "-Y 65536 +X 1\n", sixteen);
    add("65535 x 65535", "#?RADIANCE\n" + fmt + "-Y 65535 +X 65535\n", sixteen);
    add("height beyond 64 bits", "#?RADIANCE\n" + fmt + "-Y 99999999999999999999999 +X 4\n", sixteen);
    add("width 2^32 + 4", "#?RADIANCE\n" + fmt + "-Y 1 +X 4294967300\n", sixteen);
    {
        bytes b = rleline(9);
        add("scan line length differs from the width", "#?RADIANCE\n" + fmt + "-Y 1 +X 8\n", b);
    }
    {
        bytes b;
        pushpixel(b, 2, 2, 0, 10);
        b.push_back(128 + 11); // a run of 11 on a line of 10
        b.push_back(5);
        add("run past the end of the line", "#?RADIANCE\n" + fmt + "-Y 1 +X 10\n", b);
    }
    {
        bytes b;
        pushpixel(b, 2, 2, 0, 10);
        b.push_back(128 + 6);
        b.push_back(5);
        b.push_back(128 + 5); // 6 + 5 > 10
        b.push_back(5);
        b.insert(b.end(), 40, 1);
        add("second run past the end of the line", "#?RADIANCE\n" + fmt + "-Y 1 +X 10\n", b);
    }
    {
        bytes b;
        pushpixel(b, 2, 2, 0, 10);
        b.push_back(128); // literal of 128 on a line of 10
        b.insert(b.end(), 200, 1);
        add("literal past the end of the line", "#?RADIANCE\n" + fmt + "-Y 1 +X 10\n", b);
    }
    {
        bytes b;
        pushpixel(b, 2, 2, 0, 10);
        b.push_back(0);
        b.insert(b.end(), 40, 1);
        add("code 0", "#?RADIANCE\n" + fmt + "-Y 1 +X 10\n", b);
    }
    {
        bytes b = rleline(10);
        b.resize(b.size() - 3);
        add("file ends inside a scan line", "#?RADIANCE\n" + fmt + "-Y 1 +X 10\n", b);
        b = rleline(10);
        b.pop_back();
        add("file ends before a run's value", "#?RADIANCE\n" + fmt + "-Y 1 +X 10\n", b);
    }
    {
        bytes b = rleline(10);
        add("file ends before the second scan line", "#?RADIANCE\n" + fmt + "-Y 2 +X 10\n", b);
        b.push_back(2);
        b.push_back(2);
        add("file ends inside a scan line header", "#?RADIANCE\n" + fmt + "-Y 2 +X 10\n", b);
    }
    {
        bytes b;
        pushpixel(b, 2, 2, 0, 10);
        b.push_back(5);
        b.insert(b.end(), 3, 1);
        add("file ends inside a literal", "#?RADIANCE\n" + fmt + "-Y 1 +X 10\n", b);
    }
    return t;
}

TEST(HdrHostile, EveryFileIsRefusedWithoutPixels)
{
    for (hostile const &h : hostile_hdrs()) {
        bmp_float *pic = loadf(h.file, "hostile.hdr");
        EXPECT_FALSE(pic->ok()) << h.what;
        EXPECT_EQ(pic->pixels, nullptr) << h.what;
        delete pic;
    }
}

// Lines beyond the 255 characters of the line buffer arrive in pieces; each
// piece is just another line.
TEST(HdrHostile, HeaderLinesLongerThanTheLineBufferAreHarmless)
{
    std::string longline(1000, 'A');
    bytes f = hdrheader("#?" + longline + "\nGAMMA=" + std::string(600, '1') + "\n" + longline +
                        "\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n");
    pushpixel(f, 128, 128, 128, 129);
    bmp_float *pic = loadf(f, "long.hdr");
    ASSERT_TRUE(pic->ok());
    // A gamma of some 250 digits is not finite as a float: ignored.
    EXPECT_FLOAT_EQ(pic->getcol(0, 0)->red, 1.0f);
    delete pic;
}

TEST(BitmapAlloc, SizesOutsideTheLimitsAreRefused)
{
    struct {
        int w, h;
        bool ok;
    } cases[] = {{1, 1, true}, {65535, 1, true}, {1, 65535, true},  {0, 5, false},
                 {5, 0, false}, {-1, 5, false}, {65536, 1, false}, {65535, 65535, false}};
    for (auto const &c : cases) {
        bmp_8 a;
        EXPECT_EQ(a.alloc(c.w, c.h), c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(a.ok() != 0, c.ok);
        bmp_float b;
        EXPECT_EQ(b.alloc(c.w, c.h), c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(b.ok() != 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(b.width, c.w);
            EXPECT_EQ(b.height, c.h);
            // Fresh pixels are black, never uninitialised memory.
            expectcol(*b.getcol(c.w - 1, c.h - 1), 0, 0, 0);
            EXPECT_EQ(a.pixels[(long long)c.w * c.h - 1].red, 0);
        } else {
            EXPECT_EQ(b.width, 0);
        }
    }
}

} // namespace

namespace {

// A writer answers whether the whole file reached the disk: a missing
// directory fails at once, a full device fails while writing.
TEST(BitmapWriters, ReportIncompleteFiles)
{
    bmp_float pic;
    ASSERT_TRUE(pic.alloc(3, 2));
    EXPECT_FALSE(pic.savebmp("/nonexistent-dir/x.bmp", gamma_exposure()));
    EXPECT_FALSE(pic.savepic("/nonexistent-dir/x.hdr"));
    EXPECT_FALSE(pic.savebmp("/dev/full", gamma_exposure()));
    EXPECT_FALSE(pic.savepic("/dev/full"));
    temp_dir dir("pellar-writer");
    EXPECT_TRUE(pic.savebmp((dir / "a.bmp").c_str(), gamma_exposure()));
    EXPECT_TRUE(pic.savepic((dir / "a.hdr").c_str()));
    bmp_float empty;
    EXPECT_FALSE(empty.savebmp("/tmp/never-written.bmp", gamma_exposure()));
}

// The small picture the rewrite tests write again and again, a folder for
// its files, and the bytes a fresh BMP file of it holds.
class BitmapRewrite : public ::testing::Test {
protected:
    bmp_float pic;
    temp_dir dir{"pellar-rewrite"};
    bytes wantbmp;

    void SetUp() override
    {
        ASSERT_TRUE(pic.alloc(5, 3));
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++) *pic.getcol(x, y) = rgb(0.1f * x, 0.3f * y, 0.5f);
        std::string fresh = dir / "fresh.bmp";
        ASSERT_TRUE(pic.savebmp(fresh.c_str(), gamma_exposure()));
        wantbmp = readbytes(fresh);
    }
};

// A file written over an earlier one holds exactly the bytes a fresh file
// gets, whether the earlier file was longer, shorter, of the same length or
// empty; devices take the bytes without a length to cut.
TEST_F(BitmapRewrite, RewrittenFilesHoldExactlyTheNewBytes)
{
    std::string freshhdr = dir / "fresh.hdr";
    ASSERT_TRUE(pic.savepic(freshhdr.c_str()));
    bytes wanthdr = readbytes(freshhdr);
    ASSERT_EQ(wantbmp.size(), 54u + 3 * 16);
    const size_t earlier[] = {0, 1, 54 + 3 * 16, wanthdr.size(), 5000};
    for (size_t n : earlier) {
        std::string old = dir / "old.bmp";
        writebytes(old, bytes(n, 0xEE));
        EXPECT_TRUE(pic.savebmp(old.c_str(), gamma_exposure())) << n;
        EXPECT_EQ(readbytes(old), wantbmp) << n;
        writebytes(old, bytes(n, 0xEE));
        EXPECT_TRUE(pic.savepic(old.c_str())) << n;
        EXPECT_EQ(readbytes(old), wanthdr) << n;
        std::remove(old.c_str());
    }
    EXPECT_TRUE(pic.savebmp("/dev/null", gamma_exposure()));
    EXPECT_TRUE(pic.savepic("/dev/null"));
    // A directory cannot be written as a picture.
    EXPECT_FALSE(pic.savebmp(dir.dir.c_str(), gamma_exposure()));
    EXPECT_FALSE(pic.savepic(dir.dir.c_str()));
}

// A write that fails part way leaves what a fresh file would hold: the bytes
// that reached the file and nothing of the earlier, longer one. The child
// may write only the first 100 bytes of any file.
TEST_F(BitmapRewrite, FailedRewriteEndsWhereTheWritingStopped)
{
    std::string old = dir / "old.bmp";
    bytes want = wantbmp;
    ASSERT_GT(want.size(), 100u);
    want.resize(100);
    writebytes(old, bytes(5000, 0xEE));
    int status = -1;
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(pic.savebmp(old.c_str(), gamma_exposure()) ? 1 : 0);
    }
    ASSERT_GT(pid, 0);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer did not report the failure";
    EXPECT_EQ(readbytes(old), want);
}

// The file a new picture creates gets the permissions fopen gives one.
TEST(BitmapWriters, NewFilesGetTheUsualPermissions)
{
    temp_dir dir("pellar-mode");
    std::string viafopen = dir / "f", viawriter = dir / "w.bmp";
    FILE *f = std::fopen(viafopen.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    bmp_float pic;
    ASSERT_TRUE(pic.alloc(1, 1));
    ASSERT_TRUE(pic.savebmp(viawriter.c_str(), gamma_exposure()));
    struct stat a, b;
    ASSERT_EQ(stat(viafopen.c_str(), &a), 0);
    ASSERT_EQ(stat(viawriter.c_str(), &b), 0);
    EXPECT_EQ(a.st_mode, b.st_mode);
}

} // namespace

namespace {

// An 8-bit file must hold every row it declares (the last row's padding may
// be missing). A shorter file is refused before its declared size is
// allocated, so a file of a kilobyte cannot cost half a gigabyte.
TEST(BmpRead, ShortEightBitFilesAreRefusedBeforeAllocating)
{
    // 3 x 2 pixels: rows of 3 bytes and 1 padding byte.
    bytes good = bmp8file({{1, 2, 3}, {4, 5, 6}}, {{0, 1, 1}, {1, 0, 1}});
    size_t full = good.size();
    struct {
        const char *what;
        size_t length;
        bool loads;
    } cases[] = {
        {"whole file", full, true},
        {"last row's padding missing", full - 1, true},
        {"last row one byte short", full - 2, false},
        {"only the first row", full - 4, false},
        {"no pixel bytes", full - 8, false},
    };
    for (auto const &c : cases) {
        bytes b(good.begin(), good.begin() + (long)c.length);
        unsigned long long before = bigbuffer_requested();
        bmp_8 *pic = load8(b, "short8.bmp");
        EXPECT_EQ(pic->ok() != 0, c.loads) << c.what;
        if (!c.loads) {
            EXPECT_EQ(bigbuffer_requested(), before) << c.what;
        }
        delete pic;
    }

    // The case from the field: 1,082 bytes declaring 65535 x 2048.
    bytes big = bmp8sized(65535, 2048);
    std::vector<px8> palette(256, px8{1, 2, 3});
    bytes withpalette = bmp8file(palette, {{0, 0, 0, 0}});
    put32(withpalette, 18, 65535);
    put32(withpalette, 22, 2048);
    ASSERT_EQ(withpalette.size(), 1082u);
    for (bytes const *f : {&big, &withpalette}) {
        unsigned long long before = bigbuffer_requested();
        bmp_8 *pic = load8(*f, "declares_more.bmp");
        EXPECT_FALSE(pic->ok());
        EXPECT_EQ(bigbuffer_requested(), before);
        delete pic;
    }
}

// The rendered picture is bounded by memory alone, not by the limits of the
// picture files: wide, tall, empty and large sizes are made, and only byte
// counts beyond 64 bits (or negative sides) are refused.
TEST(BitmapAlloc, RenderedPictureSizes)
{
    struct {
        int w, h;
        bool ok;
    } cases[] = {{70000, 1, true},     {1, 70000, true},         {0, 5, true},
                 {5, 0, true},         {0, 0, true},             {12000, 12000, true},
                 {-1, 5, false},       {5, -1, false},           {INT_MAX, INT_MAX, false},
                 {INT_MAX, 1 << 30, false}};
    for (auto const &c : cases) {
        bmp_float b;
        EXPECT_EQ(b.allocrender(c.w, c.h), c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(b.ok() != 0, c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(b.width, c.ok ? c.w : 0);
        EXPECT_EQ(b.height, c.ok ? c.h : 0);
        if (c.ok && c.w > 0 && c.h > 0) {
            expectcol(*b.getcol(0, 0), 0, 0, 0);
            expectcol(*b.getcol(c.w - 1, c.h - 1), 0, 0, 0);
            *b.getcol(c.w - 1, c.h - 1) = rgb(1, 2, 3);
            expectcol(*b.getcol(c.w - 1, c.h - 1), 1, 2, 3);
        }
        if (c.ok && (c.w == 0 || c.h == 0)) {
            // Lookups on a picture without area answer black.
            expectcol(*b.getcolint(0.5f, 0.5f), 0, 0, 0);
            expectcol(*b.getcolintloop(0.5f, 0.5f), 0, 0, 0);
        }
    }
    // The picture-file limit stays with alloc.
    bmp_float f;
    EXPECT_FALSE(f.alloc(70000, 1));
    EXPECT_TRUE(f.allocrender(3, 2));
    EXPECT_FALSE(f.allocrender(-3, 2));
    EXPECT_FALSE(f.ok());
}

TEST(BmpWrite, SizesTheFormatCanHold)
{
    struct {
        long long w, h;
        bool fits;
    } cases[] = {
        {0, 0, true},
        {0, 100000, true},
        {70000, 1, true},
        {65535, 10922, true},  // 54 + 10922 * 196608 = 2147352630
        {65535, 10923, false}, // 2147549238 > 2^31 - 1
        {715827864, 1, true},  // one row of 2147483592 bytes: 54 + it <= 2^31 - 1
        {715827865, 1, false}, // a row of 2147483596 bytes
        {715827865, 0, true},  // no rows: the header alone
        {1, 536870898, true},  // rows of 4 bytes: 54 + 4h <= 2^31 - 1
        {1, 536870899, false},
        {-1, 1, false},
    };
    for (auto const &c : cases) EXPECT_EQ(bmp_file_fits(c.w, c.h), c.fits) << c.w << "x" << c.h;
}

// Empty pictures are written as their header alone; a picture the format
// cannot hold leaves no file and reports the failure.
TEST(BmpWrite, EmptyAndOversizedPictures)
{
    bmp_float pic;
    ASSERT_TRUE(pic.allocrender(0, 7));
    std::string path = scratch("empty.bmp");
    ASSERT_TRUE(pic.savebmp(path.c_str(), gamma_exposure()));
    bytes b = readbytes(path);
    ASSERT_EQ(b.size(), 54u);
    EXPECT_EQ(get32(b, 2), 54u);
    EXPECT_EQ(get32(b, 18), 0u);
    EXPECT_EQ(get32(b, 22), 7u);
    EXPECT_EQ(get32(b, 34), 0u);
    ASSERT_TRUE(pic.allocrender(9, 0));
    std::string hdr = scratch("empty.hdr");
    ASSERT_TRUE(pic.savepic(hdr.c_str()));
    bytes h = readbytes(hdr);
    EXPECT_EQ(std::string(h.begin(), h.end()), "#?PELLAR\nGAMMA=1\nEXPOSURE=0\nFORMAT=32-bit_rle_rgbe\n\n-Y 0 +X 9\n");

    // Needs 8.6 GB of address space, never touched; where the system will
    // not lend it, there is nothing to write.
    std::string big = scratch("too_big.bmp");
    if (!pic.allocrender(65535, 10923)) GTEST_SKIP() << "no address space for the picture";
    EXPECT_FALSE(pic.savebmp(big.c_str(), gamma_exposure()));
    EXPECT_NE(access(big.c_str(), F_OK), 0);
}

} // namespace
