// Pixel, bilinear and wrapping lookups of both picture kinds, with values
// computed by hand.
#include <cmath>
#include <limits>

#include "geometry/bitmap.h"
#include <gtest/gtest.h>

namespace {

void setred(bmp_8 &p, int x, int y, unsigned char r, unsigned char g = 0, unsigned char b = 0)
{
    bmprgb &px = p.pixels[y * p.width + x];
    px.red = r;
    px.green = g;
    px.blue = b;
}

// 2 x 2: red 10 50 / 90 250.
void square8(bmp_8 &p)
{
    ASSERT_TRUE(p.alloc(2, 2));
    setred(p, 0, 0, 10, 20);
    setred(p, 1, 0, 50, 20);
    setred(p, 0, 1, 90, 20);
    setred(p, 1, 1, 250, 20);
}

TEST(BitmapLookup, Bmp8PixelGoesThroughInputGammaAndExposure)
{
    bmp_8 p;
    ASSERT_TRUE(p.alloc(1, 1));
    setred(p, 0, 0, 51, 102, 255);
    rgb c = *p.getcol(0, 0);
    EXPECT_FLOAT_EQ(c.red, 0.2f);
    EXPECT_FLOAT_EQ(c.green, 0.4f);
    EXPECT_FLOAT_EQ(c.blue, 1.0f);
    p.input = gamma_exposure{2.0f, 4.0f};
    c = *p.getcol(0, 0);
    EXPECT_FLOAT_EQ(c.red, 0.01f);
    EXPECT_FLOAT_EQ(c.green, 0.04f);
    EXPECT_FLOAT_EQ(c.blue, 0.25f);
    EXPECT_EQ(p.getcol(0, 0), &p.result);
}

// Bytes enter the bilinear sum as numbers, divided by 255 at the end, with
// no gamma or exposure even when those are set.
TEST(BitmapLookup, Bmp8BilinearIgnoresInputGamma)
{
    bmp_8 p;
    p.input = gamma_exposure{2.2f, 3.0f};
    square8(p);
    struct {
        float u, v, red;
    } cases[] = {
        {0.0f, 0.0f, 10.0f},
        {0.5f, 0.0f, 30.0f},
        {0.0f, 0.5f, 50.0f},
        {0.25f, 0.5f, 75.0f}, // .375*10 + .125*50 + .125*250 + .375*90
        {0.5f, 0.5f, 100.0f},
        {0.75f, 0.25f, 0.1875f * 10 + 0.5625f * 50 + 0.1875f * 250 + 0.0625f * 90},
    };
    for (auto const &c : cases) {
        rgb *r = p.getcolint(c.u, c.v);
        EXPECT_EQ(r, &p.result);
        EXPECT_NEAR(r->red, c.red / 255.0f, 1e-6f) << c.u << "," << c.v;
        EXPECT_NEAR(r->green, 20.0f / 255.0f, 1e-6f);
        EXPECT_EQ(r->blue, 0.0f);
    }
}

// The right and lower neighbours of the last column and row are the edge
// itself; the full width and height are valid positions.
TEST(BitmapLookup, BilinearClampsAtTheRightAndLowerEdges)
{
    bmp_8 p;
    square8(p);
    struct {
        float u, v, red;
    } cases[] = {
        {1.5f, 0.0f, 50.0f},  // not half of the next row's first pixel
        {2.0f, 0.0f, 50.0f},  // u = width
        {0.0f, 2.0f, 90.0f},  // v = height
        {2.0f, 2.0f, 250.0f},
        {1.5f, 1.5f, 250.0f},
        {0.5f, 1.5f, 170.0f},
    };
    for (auto const &c : cases) EXPECT_NEAR(p.getcolint(c.u, c.v)->red, c.red / 255.0f, 1e-6f) << c.u << "," << c.v;
    // Far outside or not a number: some colour of the picture's range, and
    // no read outside it (the sanitizer build checks the latter).
    float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, -7.0f};
    for (float b : bad) {
        p.getcolint(b, 0.5f);
        p.getcolint(0.5f, b);
    }
}

TEST(BitmapLookup, FloatPictureBilinearUsesColoursAsTheyAre)
{
    bmp_float p;
    ASSERT_TRUE(p.alloc(2, 2));
    *p.getcol(0, 0) = rgb(10, 1, -4);
    *p.getcol(1, 0) = rgb(50, 1, 0);
    *p.getcol(0, 1) = rgb(90, 1, 0);
    *p.getcol(1, 1) = rgb(250, 1, 4);
    EXPECT_EQ(p.getcol(1, 0), &p.pixels[1]);
    rgb c = *p.getcolint(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(c.red, 75.0f);
    EXPECT_FLOAT_EQ(c.green, 1.0f);
    EXPECT_FLOAT_EQ(c.blue, -4 * 0.375f + 4 * 0.125f);
    EXPECT_FLOAT_EQ(p.getcolint(2.0f, 1.0f)->red, 250.0f);
    EXPECT_FLOAT_EQ(p.getcolint(1.5f, 0.0f)->red, 50.0f);
}

// 4 x 2: red of row 0 is 10 30 50 70, of row 1 110 130 150 170.
void strip8(bmp_8 &p)
{
    ASSERT_TRUE(p.alloc(4, 2));
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) setred(p, x, y, (unsigned char)(20 * x + 10 + 100 * y));
}

TEST(BitmapLookup, WrappingLookupJoinsOppositeEdges)
{
    bmp_8 p;
    strip8(p);
    struct {
        float u, v, red;
    } cases[] = {
        {-0.5f, 0.0f, 40.0f},  // columns 3 and 0 half and half
        {3.5f, 0.0f, 40.0f},
        {4.25f, 0.0f, 15.0f},  // = 0.25
        {-3.75f, 0.0f, 15.0f},
        {-2.0f, 0.0f, 50.0f},  // cell -3 with fraction 1: column 2
        {2.0f, 0.0f, 50.0f},
        {1.0f, 1.5f, 80.0f},   // rows 1 and 0 half and half
        {1.0f, -0.5f, 80.0f},
        {1.0f, 3.0f, 130.0f},
        {3.5f, 1.5f, 90.0f},   // corners (3,1) (0,1) (3,0) (0,0)
    };
    for (auto const &c : cases)
        EXPECT_NEAR(p.getcolintloop(c.u, c.v)->red, c.red / 255.0f, 1e-6f) << c.u << "," << c.v;
}

TEST(BitmapLookup, WrappingLookupTakesUnusableCoordinatesAsZero)
{
    bmp_8 p;
    strip8(p);
    float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(), 1e20f, -1e20f, 3e9f, -3e9f};
    float atzero = p.getcolintloop(0.0f, 0.0f)->red;
    EXPECT_NEAR(atzero, 10.0f / 255.0f, 1e-6f);
    for (float b : bad) {
        EXPECT_EQ(p.getcolintloop(b, 0.0f)->red, atzero) << b;
        EXPECT_EQ(p.getcolintloop(0.0f, b)->red, atzero) << b;
    }
    bmp_float f;
    ASSERT_TRUE(f.alloc(3, 3));
    *f.getcol(0, 0) = rgb(7, 7, 7);
    for (float b : bad) EXPECT_EQ(f.getcolintloop(b, b)->red, 7.0f) << b;
}

TEST(BitmapLookup, FloatWrappingLookup)
{
    bmp_float p;
    ASSERT_TRUE(p.alloc(4, 1));
    for (int x = 0; x < 4; x++) *p.getcol(x, 0) = rgb(10.0f * x, 0, 0);
    EXPECT_FLOAT_EQ(p.getcolintloop(-0.5f, 0.0f)->red, 15.0f);
    EXPECT_FLOAT_EQ(p.getcolintloop(1.25f, 7.0f)->red, 12.5f);
}

TEST(BitmapLookup, PictureWithoutPixelsAnswersBlack)
{
    bmp_8 a;
    bmp_float b;
    EXPECT_FALSE(a.ok());
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(a.bmp8(), &a);
    EXPECT_EQ(b.bmp8(), nullptr);
    rgb c = *a.getcolint(0.5f, 0.5f);
    EXPECT_EQ(c.red + c.green + c.blue, 0.0f);
    c = *b.getcolintloop(0.5f, 0.5f);
    EXPECT_EQ(c.red + c.green + c.blue, 0.0f);
}

} // namespace
