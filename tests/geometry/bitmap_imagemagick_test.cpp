// Round trips through ImageMagick as an independent reader and writer of
// BMP and Radiance files.
#include <cmath>
#include <cstring>

#include "geometry/bitmap.h"
#include "picture_files.h"

namespace {

#define NEED_IMAGEMAGICK()                                    \
    do {                                                      \
        if (!have_imagemagick()) {                            \
            GTEST_SKIP() << "ImageMagick not installed";      \
        }                                                     \
    } while (0)

// A picture of distinct colours: pixel (x, y) channel c.
unsigned char sample(int x, int y, int c) { return (unsigned char)((37 * x + 91 * y + 53 * c + 11) % 256); }

// A plain (ASCII) PPM, the neutral input handed to ImageMagick.
void writeppm(std::string const &path, int w, int h, unsigned char (*f)(int, int, int))
{
    std::string s = "P3\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) s += std::to_string(f(x, y, c)) + (c == 2 ? "\n" : " ");
    bytes b;
    append(b, s);
    writebytes(path, b);
}

void expectpicture(bmp_8 &pic, int w, int h, unsigned char (*f)(int, int, int))
{
    ASSERT_TRUE(pic.ok());
    ASSERT_EQ(pic.width, w);
    ASSERT_EQ(pic.height, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            bmprgb const &p = pic.pixels[y * w + x];
            EXPECT_EQ(p.red, f(x, y, 0)) << x << "," << y;
            EXPECT_EQ(p.green, f(x, y, 1)) << x << "," << y;
            EXPECT_EQ(p.blue, f(x, y, 2)) << x << "," << y;
        }
}

TEST(ImageMagick, Reads24BitBmpWrittenByImageMagick)
{
    NEED_IMAGEMAGICK();
    for (int w : {5, 8}) {
        std::string ppm = scratch("im24.ppm"), bmp = scratch("im24.bmp");
        writeppm(ppm, w, 3, sample);
        ASSERT_EQ(run("convert " + ppm + " -type truecolor BMP3:" + bmp), 0);
        bytes b = readbytes(bmp);
        ASSERT_GE(b.size(), 54u);
        ASSERT_EQ(b[28], 24); // the file really is 24-bit
        bmp_8 pic(bmp.c_str());
        expectpicture(pic, w, 3, sample);
    }
}

// 20 colours: more than 16, so ImageMagick writes 8 bits per pixel.
unsigned char paletted(int x, int y, int c)
{
    int k = y * 5 + x;
    return (unsigned char)(c == 0 ? 12 * k + 5 : c == 1 ? 250 - 11 * k : (k * 97) % 256);
}

TEST(ImageMagick, Reads8BitPaletteBmpWrittenByImageMagick)
{
    NEED_IMAGEMAGICK();
    std::string ppm = scratch("im8.ppm");
    writeppm(ppm, 5, 4, paletted);
    // The classic 40-byte header, and ImageMagick's own default (a later,
    // longer header, after which the palette follows).
    for (std::string prefix : {"BMP3:", ""}) {
        std::string bmp = scratch("im8.bmp");
        ASSERT_EQ(run("convert " + ppm + " -type palette -compress none " + prefix + bmp), 0);
        bytes b = readbytes(bmp);
        ASSERT_GE(b.size(), 54u);
        ASSERT_EQ(b[28], 8) << prefix;
        ASSERT_EQ(get32(b, 30), 0u) << prefix;
        if (prefix.empty()) {
            EXPECT_GT(get32(b, 14), 40u) << "expected a longer header";
        }
        bmp_8 pic(bmp.c_str());
        expectpicture(pic, 5, 4, paletted);
    }
}

// ImageMagick compresses 8-bit files by default; rows in that form are not
// read, so the file is refused rather than loaded as garbage.
TEST(ImageMagick, RefusesRunLengthCompressedBmp)
{
    NEED_IMAGEMAGICK();
    std::string ppm = scratch("im8c.ppm"), bmp = scratch("im8c.bmp");
    writeppm(ppm, 5, 4, paletted);
    ASSERT_EQ(run("convert " + ppm + " -type palette -compress RLE " + bmp), 0);
    bytes b = readbytes(bmp);
    ASSERT_GE(b.size(), 54u);
    ASSERT_EQ(b[28], 8);
    ASSERT_EQ(get32(b, 30), 1u); // really compressed
    bmp_8 pic(bmp.c_str());
    EXPECT_FALSE(pic.ok());
}

// Rows with a run of one colour followed by varying pixels, so the encoder
// writes runs and literals.
unsigned char runs(int x, int y, int c)
{
    if (x < 6) return (unsigned char)(40 + 60 * c + 10 * y);
    return sample(x, y, c);
}

TEST(ImageMagick, ReadsRunLengthRadianceWrittenByImageMagick)
{
    NEED_IMAGEMAGICK();
    const int w = 12, h = 3;
    std::string ppm = scratch("imrle.ppm");
    writeppm(ppm, w, h, runs);
    struct {
        char const *options;
        bool gammaline;
    } cases[] = {{"-set colorspace RGB", false}, {"", true}};
    for (auto const &c : cases) {
        std::string hdr = scratch("imrle.hdr");
        ASSERT_EQ(run(std::string("convert ") + ppm + " " + c.options + " " + hdr), 0);
        bytes b = readbytes(hdr);
        std::string text(b.begin(), b.end());
        size_t size = text.find("-Y 3 +X 12\n");
        ASSERT_NE(size, std::string::npos);
        size_t data = size + std::strlen("-Y 3 +X 12\n");
        // The first scan line is run-length encoded.
        ASSERT_EQ(b[data], 2);
        ASSERT_EQ(b[data + 1], 2);
        ASSERT_EQ(b[data + 2] * 256 + b[data + 3], w);
        ASSERT_EQ(text.find("GAMMA=0.454545") != std::string::npos, c.gammaline) << c.options;

        bmp_float pic(hdr.c_str());
        ASSERT_TRUE(pic.ok()) << c.options;
        ASSERT_EQ(pic.width, w);
        ASSERT_EQ(pic.height, h);
        double g = c.gammaline ? 0.454545 : 1.0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double want[3], top = 0;
                for (int k = 0; k < 3; k++) {
                    want[k] = runs(x, y, k) / 255.0;
                    top = std::fmax(top, want[k]);
                }
                rgb const &got = *pic.getcol(x, y);
                float have[3] = {got.red, got.green, got.blue};
                for (int k = 0; k < 3; k++) {
                    // The shared exponent keeps 8 bits relative to the
                    // largest channel.
                    double lo = std::pow(std::fmax(want[k] - top / 128.0, 0.0), g);
                    double hi = std::pow(want[k] + top / 128.0, g);
                    EXPECT_GE(have[k], lo - 1e-6) << x << "," << y << " channel " << k << " " << c.options;
                    EXPECT_LE(have[k], hi + 1e-6) << x << "," << y << " channel " << k << " " << c.options;
                }
            }
    }
}

TEST(ImageMagick, ReadsOurBmp)
{
    NEED_IMAGEMAGICK();
    const int w = 7, h = 3; // rows of 21 bytes and 3 padding bytes
    bmp_float pic;
    ASSERT_TRUE(pic.alloc(w, h));
    // Half a step above each byte value, so that truncation and rounding
    // would differ if the byte were computed wrongly; one pixel brighter than
    // white and one negative.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            *pic.getcol(x, y) = rgb((sample(x, y, 0) + 0.5f) / 255.0f, (sample(x, y, 1) + 0.5f) / 255.0f,
                                    (sample(x, y, 2) + 0.5f) / 255.0f);
    *pic.getcol(6, 2) = rgb(3.0f, -0.5f, 0.0f);
    std::string bmp = scratch("ours.bmp"), raw = scratch("ours.rgb");
    pic.savebmp(bmp.c_str(), gamma_exposure());
    ASSERT_EQ(run("convert " + bmp + " -depth 8 rgb:" + raw), 0);
    bytes b = readbytes(raw);
    ASSERT_EQ(b.size(), (size_t)(3 * w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                int want = (x == 6 && y == 2) ? (c == 0 ? 255 : 0) : sample(x, y, c);
                EXPECT_EQ(b[3 * (y * w + x) + c], want) << x << "," << y << " channel " << c;
            }
}

TEST(ImageMagick, ReadsOurRadiance)
{
    NEED_IMAGEMAGICK();
    const int w = 9, h = 2;
    bmp_float pic;
    ASSERT_TRUE(pic.alloc(w, h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            *pic.getcol(x, y) = rgb(0.1f * x + 0.05f, 0.9f - 0.4f * y, 0.013f * (x + 1) * (y + 1));
    std::string hdr = scratch("ours.hdr"), raw = scratch("ours16.rgb");
    pic.savepic(hdr.c_str());
    // ImageMagick takes Radiance pictures as linear and would re-encode them
    // for display; relabelling keeps the stored values.
    ASSERT_EQ(run("convert " + hdr + " -set colorspace sRGB -depth 16 -endian MSB rgb:" + raw), 0);
    bytes b = readbytes(raw);
    ASSERT_EQ(b.size(), (size_t)(6 * w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            rgb const &o = *pic.getcol(x, y);
            float want[3] = {o.red, o.green, o.blue};
            for (int c = 0; c < 3; c++) {
                size_t at = 6 * (y * w + x) + 2 * c;
                double got = (b[at] * 256 + b[at + 1]) / 65535.0;
                EXPECT_NEAR(got, want[c], o.chmax() / 128.0 + 2.0 / 65535.0) << x << "," << y << " channel " << c;
            }
        }
}

} // namespace
