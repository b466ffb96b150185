// Textures and picture bump maps on small pictures whose answers are worked
// out by hand.
#include <cmath>

#include "geometry/bitmap.h"
#include "shading/bump.h"
#include "shading/mapping.h"
#include "shading/texture.h"
#include <gtest/gtest.h>

#include "expect_colour.h"

namespace {

void setpx(bmp_8 &p, int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    bmprgb &px = p.pixels[y * p.width + x];
    px.red = r;
    px.green = g;
    px.blue = b;
}

// u = p.x, v = p.y.
m_rect plane() { return m_rect(axis(vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 0))); }

TEST(Texture, ColorMultipliesChannelByChannel)
{
    t_color t(rgb(0.2f, 0.3f, 4.0f));
    rgb c(0.5f, 2.0f, 1.0f);
    t.modifycol(&c, vec(9, 9, 9));
    expect_rgb(c, 0.1f, 0.6f, 4.0f);
}

TEST(Texture, PlainTextureLeavesTheColour)
{
    texture t;
    rgb c(0.5f, 2.0f, 1.0f);
    t.modifycol(&c, vec(0, 0, 0));
    expect_rgb(c, 0.5f, 2.0f, 1.0f, 0.0f);
}

// 2 x 2 picture: (51,102,204) (255,0,51) / (0,255,0) (102,102,102).
void texpicture(bmp_8 &p)
{
    ASSERT_TRUE(p.alloc(2, 2));
    setpx(p, 0, 0, 51, 102, 204);
    setpx(p, 1, 0, 255, 0, 51);
    setpx(p, 0, 1, 0, 255, 0);
    setpx(p, 1, 1, 102, 102, 102);
}

TEST(Texture, PictureThroughAMappingWrapsAtTheEdges)
{
    bmp_8 pic;
    texpicture(pic);
    m_rect m = plane();
    t_dside_p t(&m, &pic);
    struct {
        vec p;
        float r, g, b;
    } cases[] = {
        {vec(0.5f, 0, 9), 2.0f, 0.0f, 0.4f},         // pixel (1, 0)
        {vec(0.25f, 0, 0), 1.2f, 0.4f, 1.0f},        // half (0, 0), half (1, 0)
        {vec(-0.5f, 0.5f, 0), 0.8f, 0.8f, 0.8f},     // (-1, 1) wraps to pixel (1, 1)
        {vec(1.0f, 1.0f, 0), 0.4f, 0.8f, 1.6f},      // (2, 2) wraps to pixel (0, 0)
    };
    for (auto const &c : cases) {
        rgb col(2, 2, 2);
        t.modifycol(&col, c.p);
        expect_rgb(col, c.r, c.g, c.b);
    }
}

TEST(Texture, BrightnessScalesThePicture)
{
    bmp_8 pic;
    texpicture(pic);
    m_rect m = plane();
    t_dsidebness_p t(&m, &pic, 2.5f);
    rgb col(1, 1, 1);
    t.modifycol(&col, vec(0.5f, 0, 0));
    expect_rgb(col, 2.5f, 0.0f, 0.5f);
}

// 3 x 2 picture whose heights -(R + G + B) are
//   -10  -40  -25
//  -100    0 -765
// so that, by hand, dx (difference to the left neighbour, 0 in column 0) is
//     0  -30   15
//     0  100 -765
// and dy (difference to the neighbour above, 0 in row 0) is
//     0    0    0
//   -90   40 -740
void heights(bmp_8 &p)
{
    ASSERT_TRUE(p.alloc(3, 2));
    setpx(p, 0, 0, 10, 0, 0);
    setpx(p, 1, 0, 20, 20, 0);
    setpx(p, 2, 0, 5, 10, 10);
    setpx(p, 0, 1, 50, 25, 25);
    setpx(p, 1, 1, 0, 0, 0);
    setpx(p, 2, 1, 255, 255, 255);
}

// The push the bump gave a normal (0, 0, 1) on the plane mapping, whose
// tangents are X and Y: the shifted normal is (X, Y, 1) made unit.
void expectpush(b_texture_p &b, vec const &p, float X, float Y)
{
    vec n(0, 0, 1);
    b.shift(&n, p);
    EXPECT_NEAR(std::sqrt(skalar(n, n)), 1.0f, 1e-6f);
    ASSERT_GT(n.z, 0.0f);
    EXPECT_NEAR(n.x / n.z, X, 1e-3f * (1 + std::fabs(X))) << "at " << p;
    EXPECT_NEAR(n.y / n.z, Y, 1e-3f * (1 + std::fabs(Y))) << "at " << p;
}

TEST(Bump, PictureDifferencesPushTheNormal)
{
    bmp_8 pic;
    heights(pic);
    m_rect m = plane();
    b_texture_p b(&pic, &m, 3072.0f); // strength 1
    EXPECT_FLOAT_EQ(b.strength, 1.0f);
    // At a pixel corner: X = dx here + dx below, Y = dy here + dy right.
    expectpush(b, vec(1.0f / 3, 0, 0), -30 + 100, 0);
    expectpush(b, vec(0, 0.5f, 0), 0 + 0, -90 + 40);
    // The last column and row take their neighbours from the first.
    expectpush(b, vec(2.0f / 3, 0.5f, 0), -765 + 15, -740 - 90);
    // Half way across in x: the x differences of the two columns mix.
    expectpush(b, vec(0.5f, 0, 0), 0.5f * (-30 + 100) + 0.5f * (15 - 765), 0);
    // u = -2 exactly: cell -3 with fraction 1, i.e. column 1.
    expectpush(b, vec(-2.0f / 3, 0, 0), -30 + 100, 0);
}

TEST(Bump, DepthScalesThePush)
{
    bmp_8 pic;
    heights(pic);
    m_rect m = plane();
    b_texture_p b(&pic, &m, 6144.0f);
    expectpush(b, vec(1.0f / 3, 0, 0), 140, 0);
    expectpush(b, vec(0, 0.5f, 0), 0, -100);
}

// On a sphere the push runs along the sphere's tangents at the same point:
// at (1, 0, 0) these are (0, 0, 1) for u and (0, 1, 0) for v, and the point
// maps to (1.5, 1) in pixels.
TEST(Bump, SphereMappingPushesAlongItsTangents)
{
    bmp_8 pic;
    heights(pic);
    m_sphere m(vec(0, 0, 0), axis());
    b_texture_p b(&pic, &m, 3072.0f);
    float X = 0.5f * (100 - 30) + 0.5f * (-765 + 15);
    float Y = 40 - 740;
    vec n = b.shift2(vec(1, 0, 0), vec(1, 0, 0));
    vec want = wersor(vec(1, Y, X));
    EXPECT_NEAR(n.x, want.x, 1e-6f);
    EXPECT_NEAR(n.y, want.y, 1e-6f);
    EXPECT_NEAR(n.z, want.z, 1e-6f);
}

TEST(Bump, Shift2AnswersItsBufferAndKeepsTheArgument)
{
    bmp_8 pic;
    heights(pic);
    m_rect m = plane();
    b_texture_p b(&pic, &m, 3072.0f);
    vec n(0, 0, 1);
    vec const &r = b.shift2(n, vec(1.0f / 3, 0, 0));
    EXPECT_EQ(&r, &b.out);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_NEAR(r.x / r.z, 70.0f, 0.1f);
}

// A second bump map on the same picture must not convert the differences
// again.
TEST(Bump, PictureIsConvertedOnce)
{
    bmp_8 pic;
    heights(pic);
    m_rect m = plane();
    b_texture_p first(&pic, &m, 3072.0f);
    EXPECT_TRUE(pic.bumpconverted);
    b_texture_p second(&pic, &m, 3072.0f);
    expectpush(second, vec(1.0f / 3, 0, 0), 70, 0);
    expectpush(second, vec(2.0f / 3, 0.5f, 0), -750, -830);
}

// Other users of the picture see the converted pixels: the top-left pixel
// has no differences at all and reads black.
TEST(Bump, OtherUsersSeeTheConvertedPicture)
{
    bmp_8 pic;
    heights(pic);
    rgb before = *pic.getcol(0, 0);
    EXPECT_GT(before.red, 0.0f);
    m_rect m = plane();
    b_texture_p b(&pic, &m, 3072.0f);
    expect_rgb(*pic.getcol(0, 0), 0, 0, 0, 0);
    m_rect m2 = plane();
    t_dside_p t(&m2, &pic);
    rgb c(1, 1, 1);
    t.modifycol(&c, vec(0, 0, 0));
    expect_rgb(c, 0, 0, 0, 0);
}

TEST(Bump, PlainBumpLeavesTheNormal)
{
    vec n(0.6f, 0, 0.8f);
    _stdbum.shift(&n, vec(1, 2, 3));
    EXPECT_EQ(n.x, 0.6f);
    EXPECT_EQ(n.z, 0.8f);
    EXPECT_EQ(&_stdbum.shift2(n, vec(1, 2, 3)), &n);
}

} // namespace
