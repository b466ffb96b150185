// Backgrounds: the colour of a ray that hits nothing, by direction.
#include <cmath>

#include "geometry/bitmap.h"
#include "shading/background.h"
#include <gtest/gtest.h>

#include "expect_colour.h"

namespace {

line dir(float x, float y, float z) { return line(vec(7, 8, 9), vec(x, y, z)); }

// A 100 x 50 float picture whose pixel (x, y) is (x, y, tag): bilinear
// lookups away from the wrapping edge answer (u * 100, v * 50, tag), so the
// colour reads back the picture position the background looked up.
struct coordpicture : bmp_float {
    explicit coordpicture(float tag)
    {
        alloc(100, 50);
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 100; x++) *getcol(x, y) = rgb((float)x, (float)y, tag);
    }
};

void expectlookup(background &b, line const &l, float px, float py, float tag = 1.0f)
{
    rgb &c = b.col(l);
    EXPECT_EQ(&c, &b.result);
    EXPECT_NEAR(c.red, px, 2e-3f) << "direction " << l.direction;
    EXPECT_NEAR(c.green, py, 2e-3f) << "direction " << l.direction;
    EXPECT_EQ(c.blue, tag) << "direction " << l.direction;
}

TEST(Background, DefaultIsBlackAndCurrent)
{
    EXPECT_EQ(back, &stdback);
    expect_rgb(stdback.col(dir(1, 0, 0)), 0, 0, 0, 0.0f);
}

TEST(Background, ColourAnswersItsOwnColour)
{
    background_col b(rgb(0.1f, 0.2f, 0.3f));
    rgb &c = b.col(dir(0, -1, 0));
    EXPECT_EQ(&c, &b.colour);
    expect_rgb(c, 0.1f, 0.2f, 0.3f, 0.0f);
}

TEST(Background, SkyBlendsHorizonZenithAndNadir)
{
    background_sky b(rgb(1, 0, 0), rgb(0, 1, 0), rgb(0, 0, 1), vec(0, 0, 2));
    struct {
        line l;
        float r, g, bl;
    } cases[] = {
        {dir(5, 0, 0), 1, 0, 0},        // perpendicular: horizon
        {dir(0, 0, 3), 0, 1, 0},        // up: zenith
        {dir(0, 0, -1), 0, 0, 1},       // down: nadir
        {dir(3, 0, 4), 0.2f, 0.8f, 0},  // e = 0.8
        {dir(3, 0, -4), 0.2f, 0, 0.8f}, // e = -0.8
        {dir(0, 0, 0), 1, 0, 0},        // no direction: horizon
    };
    for (auto const &c : cases) {
        rgb &col = b.col(c.l);
        EXPECT_EQ(&col, &b.result);
        expect_rgb(col, c.r, c.g, c.bl);
    }
}

TEST(Background, PictureSeenAlongTheFrame)
{
    coordpicture pic(1.0f);
    background_texture b(&pic, axis(vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)));
    expectlookup(b, dir(0, 7, 0), 50, 25);
    expectlookup(b, dir(0, -7, 0), 50, 25);
    expectlookup(b, dir(3, 0, 4), 80, 45);   // u = 3/10 + 0.5, v = 4/10 + 0.5
    expectlookup(b, dir(-3, 0, -4), 20, 5);
    // First and third rows swapped.
    background_texture r(&pic, axis(vec(0, 0, 1), vec(0, 1, 0), vec(1, 0, 0)));
    expectlookup(r, dir(3, 0, 4), 90, 40);
}

TEST(Background, TwoPicturesSplitAtTheFramesXZPlane)
{
    coordpicture below(1.0f), above(2.0f);
    background_texture2 b(&below, &above, axis());
    expectlookup(b, dir(0, -1, 0), 50, 25, 1.0f);
    expectlookup(b, dir(0, 1, 0), 50, 25, 2.0f);
    expectlookup(b, dir(3, 0, 4), 80, 45, 2.0f); // d.Y exactly 0: the second
    expectlookup(b, dir(3, -0.001f, 4), 80, 45, 1.0f);
}

TEST(Background, SphereMapLongitudeAndNegativeLatitude)
{
    coordpicture pic(1.0f);
    background_spheremap b(&pic, axis());
    // v = -acos(d.Y / |d|) / pi, wrapped into the picture.
    expectlookup(b, dir(1, 0, 0), 50, 25);
    expectlookup(b, dir(0, 0, 2), 25, 25);
    expectlookup(b, dir(0, 0, -2), 75, 25);
    expectlookup(b, dir(1, -1, 0), 50, 12.5f);   // v = -0.75 -> -37.5 -> 12.5
    expectlookup(b, dir(0, 1, 1), 25, 37.5f);     // v = -0.25
}

TEST(Background, LightMapAngularPicture)
{
    coordpicture pic(1.0f);
    background_lightmap b(&pic, axis());
    expectlookup(b, dir(1, 0, 0), 50, 25);   // straight ahead: the centre
    expectlookup(b, dir(-1, 0, 0), 50, 25);  // 1 - a^2 = 0: also the centre
    expectlookup(b, dir(0, 1, 0), 50, 37.5f); // b = (pi/2) / (2 pi) = 0.25
    expectlookup(b, dir(0, 0, 1), 25, 25);
    expectlookup(b, dir(0, -0.6f, 0.8f), 30, 17.5f);
    float bb = (float)(std::acos(0.6) / 0.8 / (2 * 3.14159265358979));
    expectlookup(b, dir(0.6f, 0.8f, 0), 50, (0.5f + bb * 0.8f) * 50);
}

// Directions of no length carry no position; the picture kinds still answer
// a colour of the picture and read nothing outside it.
TEST(Background, ZeroDirectionStaysInsideThePicture)
{
    coordpicture pic(1.0f);
    background_texture a(&pic, axis());
    background_texture2 b(&pic, &pic, axis());
    background_spheremap c(&pic, axis());
    background_lightmap d(&pic, axis());
    background *all[] = {&a, &b, &c, &d};
    for (background *k : all) {
        rgb &col = k->col(dir(0, 0, 0));
        EXPECT_GE(col.red, 0.0f);
        EXPECT_LE(col.red, 99.0f);
        EXPECT_GE(col.green, 0.0f);
        EXPECT_LE(col.green, 49.0f);
    }
}

TEST(Background, PlainBaseAnswersItsBuffer)
{
    background b;
    b.result = rgb(0.25f, 0.5f, 0.75f);
    rgb &c = b.col(dir(1, 0, 0));
    EXPECT_EQ(&c, &b.result);
    expect_rgb(c, 0.25f, 0.5f, 0.75f, 0.0f);
}

} // namespace
