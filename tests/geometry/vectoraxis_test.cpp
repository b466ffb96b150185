#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <vector>

#include "geometry/vectoraxis.h"

namespace {

void expect_vec(vec const &v, float x, float y, float z, float tol = 0.0f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(Vec, WersorNormalisesAndLeavesTinyVectors)
{
    expect_vec(wersor(vec(0, 0, 0)), 0, 0, 0);
    expect_vec(wersor(vec(3, 0, 4)), 0.6f, 0, 0.8f, 1e-7f);
    // The bound is the double 1e-7: a length at or below it is left alone,
    // the float nearest 1e-7 (slightly above) is normalised.
    expect_vec(wersor(vec(9e-8f, 0, 0)), 9e-8f, 0, 0);
    expect_vec(wersor(vec(0, 0, 1e-7f)), 0, 0, 1);
    vec v(0, -2, 0);
    wersor(&v);
    expect_vec(v, 0, -1, 0);
}

TEST(Vec, CrossDotAndMirror)
{
    expect_vec(normal(vec(1, 0, 0), vec(0, 1, 0)), 0, 0, 1);
    expect_vec(vec(0, 1, 0) * vec(1, 0, 0), 0, 0, -1);
    vec a(1, 2, 3);
    a *= vec(4, 5, 6);
    expect_vec(a, -3, 6, -3);
    EXPECT_EQ(skalar(vec(1, 2, 3), vec(4, 5, 6)), 32.0f);
    expect_vec(mirror(vec(0, 0, 1), vec(0, 0, 1)), 0, 0, 1);
    expect_vec(mirror(vec(1, 0, 1), vec(0, 0, 1)), -1, 0, 1);
}

TEST(Vec, PrintsInBrackets)
{
    std::ostringstream o;
    o << vec(1, 2.5f, -3);
    EXPECT_EQ(o.str(), "[1 2.5 -3]");
}

TEST(Axis, HeadingPitchBank)
{
    axis a = HPB2axis(90, 0, 0);
    expect_vec(a.X, 0, 0, -1, 1e-6f);
    expect_vec(a.Y, 0, 1, 0, 1e-6f);
    expect_vec(a.Z, 1, 0, 0, 1e-6f);
    axis id = HPB2axis(0, 0, 0);
    expect_vec(id.X, 1, 0, 0);
    expect_vec(id.Y, 0, 1, 0);
    expect_vec(id.Z, 0, 0, 1);
    // Bank turns about Z first: local X goes to world Y.
    expect_vec(vec(1, 0, 0) * HPB2axis(0, 0, 90), 0, 1, 0, 1e-6f);
    // Pitch turns about X: local Y goes to world Z.
    expect_vec(vec(0, 1, 0) * HPB2axis(0, 90, 0), 0, 0, 1, 1e-6f);
    // Bank then heading: local X -> world Y (bank), Y unchanged by heading.
    expect_vec(vec(1, 0, 0) * HPB2axis(90, 0, 90), 0, 1, 0, 1e-6f);
}

TEST(Axis, LocalWorldAndProducts)
{
    axis a = HPB2axis(30, 40, 50);
    vec v(1, -2, 3);
    vec w = v * a;
    expect_vec(w / a, 1, -2, 3, 1e-5f);
    // A * A^T of an orthonormal frame is the identity.
    axis p = a / a;
    expect_vec(p.X, 1, 0, 0, 1e-6f);
    expect_vec(p.Y, 0, 1, 0, 1e-6f);
    expect_vec(p.Z, 0, 0, 1, 1e-6f);
    // (v * A) * B == v * (A * B).
    axis b = HPB2axis(-10, 5, 70);
    expect_vec((v * a) * b, (v * (a * b)).x, (v * (a * b)).y, (v * (a * b)).z, 1e-5f);
    axis s;
    s *= 2.0f;
    expect_vec(vec(1, 1, 1) * s, 2, 2, 2);
    axis z = zeros();
    expect_vec(vec(1, 1, 1) * z, 0, 0, 0);
}

TEST(Axis, FromDirection)
{
    axis a;
    vec2axisz(vec(0, 0, 1), &a);
    expect_vec(a.X, 1, 0, 0);
    expect_vec(a.Y, 0, 1, 0);
    expect_vec(a.Z, 0, 0, 1);
    vec2axisz(vec(1, 0, 0), &a);
    expect_vec(a.X, 0, 1, 0);
    expect_vec(a.Y, 0, 0, 1);
    expect_vec(a.Z, 1, 0, 0);
    // Rows are mutually perpendicular for any direction.
    vec2axisz(vec(0.3f, -0.8f, 0.2f), &a);
    EXPECT_NEAR(skalar(a.X, a.Y), 0, 1e-6f);
    EXPECT_NEAR(skalar(a.X, a.Z), 0, 1e-6f);
    EXPECT_NEAR(skalar(a.Y, a.Z), 0, 1e-6f);
}

TEST(Axis, PrintsRowByRow)
{
    std::ostringstream o;
    o << axis();
    EXPECT_EQ(o.str(), "[1 0 0]\n[0 1 0]\n[0 0 1]\n");
}

TEST(Rgb, Queries)
{
    rgb c(0.3f, 0.6f, 0.9f);
    EXPECT_FLOAT_EQ(c.power(), 0.6f);
    EXPECT_FLOAT_EQ(c.chmax(), 0.9f);
    EXPECT_FLOAT_EQ(c.probab(), 0.75f);
    EXPECT_FLOAT_EQ(c.dist(rgb(0.5f, 0.5f, 0.5f)), 0.4f);
    EXPECT_TRUE(rgb(0.0039f, 0, -5).zeros());
    EXPECT_FALSE(rgb(0.00390625f, 0, 0).zeros());
    // Each channel a Gaussian K exp(-((c - w) 5.6)^2) around c = 0.3, 0.5,
    // 0.7 that integrates to 1 over w: K = 5.6 / sqrt(pi).
    const double K = 5.6 / std::sqrt(M_PI);
    rgb s;
    s.spectrum(0.5f);
    EXPECT_NEAR(s.red, K * std::exp(-1.12 * 1.12), 1e-6 * K);
    EXPECT_NEAR(s.green, K, 1e-6 * K);
    EXPECT_NEAR(s.blue, K * std::exp(-1.12 * 1.12), 1e-6 * K);
    s.spectrum(0.25f);
    EXPECT_NEAR(s.red, K * std::exp(-0.28 * 0.28), 1e-6 * K);
    EXPECT_NEAR(s.green, K * std::exp(-1.4 * 1.4), 1e-6 * K);
    EXPECT_NEAR(s.blue, K * std::exp(-2.52 * 2.52), 1e-6 * K);
}

struct byte_case {
    float in;
    int byte;
};

TEST(Rgb, EightBitConversion)
{
    // Truncation, saturation, and black for negative and NaN channels.
    const byte_case cases[] = {{2.0f, 255}, {0.5f, 127}, {0.0f, 0}, {1.0f, 255},
                               {0.25f, 63}, {-0.5f, 0}, {NAN, 0}, {INFINITY, 255}};
    for (auto const &c : cases) {
        bmprgb b = rgb(c.in, c.in, c.in).tobyte(gamma_exposure());
        EXPECT_EQ(b.red, c.byte) << c.in;
    }
    bmprgb b;
    b.red = 255;
    b.green = 128;
    b.blue = 0;
    rgb back = b.torgb(gamma_exposure());
    EXPECT_EQ(back.red, 1.0f);
    EXPECT_FLOAT_EQ(back.green, 128.0f / 255.0f);
    EXPECT_EQ(back.blue, 0.0f);

    // Output gamma 2 takes the square root before truncating.
    gamma_exposure square_root;
    square_root.gamma = 2.0f;
    bmprgb g = rgb(0.25f, 0.25f, 0.25f).tobyte(square_root);
    EXPECT_EQ(g.red, 127);
}

// Whole rows convert to the bytes pixel-by-pixel conversion gives, in BMP
// order, under every kind of level: channels at and beside the truncation
// steps, at and beyond the ends, signed zeros, NaN and infinities.
TEST(Rgb, RowConversionMatchesPixelByPixel)
{
    std::vector<float> channels = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, NAN, -NAN, INFINITY, -INFINITY, FLT_MIN,
                                   -FLT_MIN, FLT_MAX, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f)};
    for (int k = 0; k <= 255; k++) {
        float step = (float)k / 255.0f;
        channels.push_back(step);
        channels.push_back(std::nextafter(step, 0.0f));
        channels.push_back(std::nextafter(step, 2.0f));
    }
    std::vector<rgb> px;
    // Each channel in each of the three places, beside different others.
    for (size_t i = 0; i < channels.size(); i++)
        px.push_back(rgb(channels[i], channels[(i * 7 + 3) % channels.size()], channels[(i * 13 + 5) % channels.size()]));
    const float gammas[] = {1.0f, 2.2f, 0.5f, 0.999999940f, 0.0f, -1.0f, INFINITY, NAN};
    const float exposures[] = {1.0f, 0.7f, 3.0f, 0.0f, -1.0f, -0.0f, INFINITY, NAN};
    for (float g : gammas)
        for (float ex : exposures) {
            gamma_exposure out{g, ex};
            // One byte past the row must stay untouched.
            std::vector<unsigned char> bgr(3 * px.size() + 1, 0xA5);
            rgb::tobgr(px.data(), px.size(), out, bgr.data());
            int mismatches = 0;
            for (size_t i = 0; i < px.size(); i++) {
                bmprgb b = px[i].tobyte(out);
                if (bgr[3 * i] != b.blue || bgr[3 * i + 1] != b.green || bgr[3 * i + 2] != b.red) mismatches++;
            }
            EXPECT_EQ(mismatches, 0) << "gamma " << g << " exposure " << ex;
            EXPECT_EQ(bgr.back(), 0xA5);
        }
    unsigned char untouched = 7;
    rgb::tobgr(px.data(), 0, gamma_exposure(), &untouched);
    EXPECT_EQ(untouched, 7);
}

// The written byte as the general formula gives it, pow included.
static int byte_by_formula(float channel, float gamma, float exposure)
{
    float v = exposure * channel;
    if (!(v > 0.0f)) return 0;
    v = (float)std::pow((double)v, (double)(1.0f / gamma));
    if (!(v > 0.0f)) return 0;
    if (v > 1.0f) v = 1.0f;
    return (int)(v * 255.0f);
}

// Gamma 1 skips pow; every byte must still be the formula's, including the
// channels right at the truncation steps and the exposure's products.
TEST(Rgb, EightBitConversionWithoutPowMatchesTheFormula)
{
    const float gammas[] = {1.0f, 2.2f, 0.999999940f /* 1/g rounds above 1 */};
    const float exposures[] = {1.0f, 0.7f, 3.0f};
    for (float g : gammas)
        for (float ex : exposures) {
            gamma_exposure out{g, ex};
            int mismatches = 0;
            for (int k = -10; k <= 60000; k++) {
                float c = (float)k / 54000.0f;
                // Also the floats on either side of each step k / 255.
                float cs[] = {c, std::nextafter((float)(k % 256) / 255.0f, 0.0f),
                              std::nextafter((float)(k % 256) / 255.0f, 2.0f)};
                for (float x : cs) {
                    bmprgb b = rgb(x, x, x).tobyte(out);
                    int want = byte_by_formula(x, g, ex);
                    if (b.red != want || b.green != want || b.blue != want) mismatches++;
                }
            }
            EXPECT_EQ(mismatches, 0) << "gamma " << g << " exposure " << ex;
        }
}

TEST(Rgb, SharedExponent)
{
    rgbe e = rgb(1.0f, 0.5f, 0.25f);
    EXPECT_EQ(e.red, 128);
    EXPECT_EQ(e.green, 64);
    EXPECT_EQ(e.blue, 32);
    EXPECT_EQ(e.exponent, 129);
    rgb c;
    e.torgb(&c);
    EXPECT_EQ(c.red, 1.0f);
    EXPECT_EQ(c.green, 0.5f);
    EXPECT_EQ(c.blue, 0.25f);

    rgbe z = rgb(1e-33f, 0, 0);
    EXPECT_EQ(z.red | z.green | z.blue | z.exponent, 0);
    z.exponent = 0;
    z.red = 200;
    z.torgb(&c);
    EXPECT_EQ(c.red, 0.0f);

    // Negative and NaN channels are black, a mantissa never wraps to 0.
    rgbe n = rgb(1.0f, -1.0f, NAN);
    EXPECT_EQ(n.red, 128);
    EXPECT_EQ(n.green, 0);
    EXPECT_EQ(n.blue, 0);
    rgbe w = rgb(0.99999994f, 0.99999994f, 0.99999994f);
    EXPECT_EQ(w.red, 255);
    EXPECT_EQ(w.exponent, 128);
}

TEST(Cube, BoundsAndOctants)
{
    cube c(vec(0, 0, 0));
    c.expand(vec(1, 2, 3));
    EXPECT_EQ(c.radius(), 3.0f);
    EXPECT_TRUE(c.fitsin(vec(1, 2, 3)));
    EXPECT_FALSE(c.fitsin(vec(1, 2, 3.01f)));
    cube d(vec(1, 2, 3));
    d.expand(vec(5, 5, 5));
    EXPECT_TRUE(c.intersects(d)); // touching at a corner counts
    cube e(vec(-4, -4, -4));
    e.expand(c);
    EXPECT_EQ(e.x0, -4.0f);
    EXPECT_EQ(e.z1, 3.0f);

    cube eight[8];
    c.divide(eight);
    cube const &c5 = eight[5];
    EXPECT_EQ(c5.x0, 0.5f);
    EXPECT_EQ(c5.x1, 1.0f);
    EXPECT_EQ(c5.y0, 0.0f);
    EXPECT_EQ(c5.y1, 1.0f);
    EXPECT_EQ(c5.z0, 1.5f);
    EXPECT_EQ(c5.z1, 3.0f);
}

TEST(Cube, SegmentCut)
{
    cube b(vec(0, 0, 0));
    b.expand(vec(1, 1, 1));
    struct {
        vec o, d;
        bool cut;
    } const cases[] = {
        {vec(0, 0.5f, 0.5f), vec(-5, 0, 0), true},   // origin on the surface
        {vec(0.5f, 0.5f, 2), vec(0, 0, -1.5f), true}, // crosses only z1, ends inside
        {vec(0.5f, 0.5f, 2), vec(0, 0, -0.5f), false}, // stops short
        {vec(-1, 0.5f, 0.5f), vec(3, 0, 0), true},
        {vec(-1, 2, 0.5f), vec(3, 0, 0), false},      // passes beside
        {vec(-1, 1, 0.5f), vec(3, 0, 0), false},      // grazes an edge: strict
    };
    for (auto const &c : cases) EXPECT_EQ(b.cut(line(c.o, c.d)), c.cut) << c.o << c.d;
}

TEST(Sacos, ClampsItsArgument)
{
    EXPECT_EQ(sacos(-1.0f), 3.1415927f);
    EXPECT_EQ(sacos(1.0f), 0.0f);
    EXPECT_EQ(sacos(1.5f), 0.0f);
    EXPECT_EQ(sacos(-1.5f), 3.1415927f);
    EXPECT_NEAR(sacos(0.5f), 1.0471976f, 1e-6f);
}

} // namespace
