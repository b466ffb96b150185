// Cameras: the direction of the primary ray through known picture positions,
// worked out by hand from the pinhole and equirectangular projections.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "rendering/scene.h"

namespace {

vec unit(float x, float y, float z)
{
    double l = std::sqrt((double)x * x + (double)y * y + (double)z * z);
    return vec((float)(x / l), (float)(y / l), (float)(z / l));
}

void expect_near(vec const &got, vec const &want, float tol, const char *what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

struct pinhole_case {
    const char *what;
    int width, height;
    float distance;
    float px, py;
    vec want; // unnormalised direction in camera coordinates
};

TEST(PictureCamera, DirectionsThroughKnownPositions)
{
    const pinhole_case cases[] = {
        {"centre of pixel (2,1) of 4x2", 4, 2, 2, 2.5f, 1.5f, vec(0.5f, 0.5f, 2)},
        {"top-left centre of 4x2", 4, 2, 2, 0.5f, 0.5f, vec(-1.5f, -0.5f, 2)},
        {"bottom-right corner of 4x2", 4, 2, 2, 4, 2, vec(2, 1, 2)},
        {"width -4 mirrors left to right", -4, 2, 2, 0.5f, 0.5f, vec(1.5f, -0.5f, 2)},
        {"height -2 mirrors top to bottom", 4, -2, 2, 0.5f, 0.5f, vec(-1.5f, 0.5f, 2)},
        {"both mirrored", -4, -2, 2, 0.5f, 0.5f, vec(1.5f, 0.5f, 2)},
        {"odd width 321: column 160's left edge looks ahead", 321, 200, 200, 160, 100, vec(0, 0, 200)},
        {"width 320: the same position looks ahead", 320, 200, 200, 160, 100, vec(0, 0, 200)},
        {"odd width 321: last pixel centre", 321, 201, 100, 320.5f, 200.5f, vec(160.5f, 100.5f, 100)},
        {"odd width -321 mirrored", -321, 201, 100, 320.5f, 0, vec(-160.5f, -100, 100)},
        {"width 1 has half width 0", 1, 1, 10, 0.5f, 0.5f, vec(0.5f, 0.5f, 10)},
    };
    for (auto const &c : cases) {
        c_picture cam(vec(1, 2, 3), axis(), c.distance, c.width, c.height);
        line l;
        cam.pix2line(c.px, c.py, &l);
        expect_near(l.origin, vec(1, 2, 3), 0, c.what);
        expect_near(l.direction, unit(c.want.x, c.want.y, c.want.z), 1e-6f, c.what);
    }
}

TEST(PictureCamera, FrameTurnsTheCameraCoordinatesIntoTheWorld)
{
    // Camera X (right) is world -z, camera Y (down) world -y, camera Z
    // (forward) world +x.
    axis frame(vec(0, 0, -1), vec(0, -1, 0), vec(1, 0, 0));
    c_picture cam(vec(0, 0, 0), frame, 4, 8, 8);
    line l;
    cam.pix2line(4, 4, &l);
    expect_near(l.direction, vec(1, 0, 0), 1e-7f, "centre looks along the frame's Z row");
    cam.pix2line(8, 4, &l);
    expect_near(l.direction, unit(4, 0, -4), 1e-6f, "right edge turns towards X row");
    cam.pix2line(4, 0, &l);
    expect_near(l.direction, unit(4, 4, 0), 1e-6f, "top edge turns against the Y row");
}

bool same_bits(vec const &a, vec const &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A prepared row answers, bit for bit, what a camera that never prepared
// one answers: for the row's centres and for every other position asked
// meanwhile (other rows, edges, positions between centres, off the picture,
// NaN). Frames include zero and near-zero axes (lengths at and around the
// 1e-7 below which directions stay unnormalised), huge ones that overflow,
// NaN and infinite ones; widths cover every remainder of four and mirrors.
TEST(PictureCamera, PreparedRowsAnswerTheLinesOfThePlainPath)
{
    const float tiny = 1e-7f, below = std::nextafter(tiny, 0.0f), above = std::nextafter(tiny, 1.0f);
    std::vector<axis> frames = {
        axis(),
        axis(vec(0, 0, -1), vec(0, -1, 0), vec(1, 0, 0)),
        axis(vec(0.8f, 0.6f, 0), vec(-0.36f, 0.48f, 0.8f), vec(0.48f, -0.64f, 0.6f)),
        axis(vec(0, 0, 0), vec(0, 0, 0), vec(0, 0, 0)),
        axis(vec(tiny, 0, 0), vec(0, tiny, 0), vec(0, 0, tiny)),
        axis(vec(below, 0, 0), vec(0, below, 0), vec(0, 0, below)),
        axis(vec(above, 0, 0), vec(0, above, 0), vec(0, 0, above)),
        axis(vec(3e37f, 0, 0), vec(0, 3e37f, 0), vec(0, 0, 3e37f)),
        axis(vec(NAN, 0, 0), vec(0, 1, 0), vec(0, 0, 1)),
        axis(vec(INFINITY, 0, 0), vec(0, 1, 0), vec(0, 0, -INFINITY)),
        axis(vec(1e-30f, 2e-30f, 0), vec(0, 1e-30f, 0), vec(0, 0, 1e-30f)),
    };
    // Column 2 of a picture 4 wide lies at x = 0.5 from the centre: with X
    // of length 2t and the rest zero, its direction is t long, on both sides
    // of the bound.
    for (float t : {tiny, below, above, std::nextafter(above, 1.0f), std::nextafter(below, 0.0f)})
        frames.push_back(axis(vec(2 * t, 0, 0), vec(0, 0, 0), vec(0, 0, 0)));
    const float distances[] = {600, 0, -2, 0.3f, 1e-8f};
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, -6, -7, 640};
    const int heights[] = {1, 3, -4, 480};
    int compared = 0, mismatches = 0;
    for (axis const &f : frames)
        for (float dist : distances)
            for (int w : widths)
                for (int h : heights) {
                    c_picture plain(vec(1, 2, 3), f, dist, w, h), rows(vec(1, 2, 3), f, dist, w, h);
                    int cols = w < 0 ? -w : w, hh = h < 0 ? -h : h;
                    for (int y = 0; y < hh; y += hh > 8 ? 97 : 1) {
                        rows.rowahead(y);
                        std::vector<std::pair<float, float>> asks;
                        for (int x = 0; x < cols; x++) asks.push_back({(float)x + 0.5f, (float)y + 0.5f});
                        const float others[][2] = {{0, (float)y + 0.5f},
                                                   {(float)cols, (float)y + 0.5f},
                                                   {(float)cols + 0.5f, (float)y + 0.5f},
                                                   {-0.5f, (float)y + 0.5f},
                                                   {0.75f, (float)y + 0.5f},
                                                   {0.5f, (float)y},
                                                   {0.5f, (float)y + 1.5f},
                                                   {0.5f, (float)y - 0.5f},
                                                   {NAN, (float)y + 0.5f},
                                                   {0.5f, NAN},
                                                   {std::nextafter(0.5f, 1.0f), (float)y + 0.5f}};
                        for (auto const &o : others) asks.push_back({o[0], o[1]});
                        // The row's centres again after the other positions.
                        for (int x = cols - 1; x >= 0; x--) asks.push_back({(float)x + 0.5f, (float)y + 0.5f});
                        for (auto const &a : asks) {
                            line p, r;
                            plain.pix2line(a.first, a.second, &p);
                            rows.pix2line(a.first, a.second, &r);
                            compared++;
                            if (!same_bits(p.direction, r.direction) || !same_bits(p.origin, r.origin)) mismatches++;
                        }
                    }
                }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, 100000);
}

// Rows off the picture and pictures without columns prepare nothing and
// still answer the plain lines.
TEST(PictureCamera, RowsThatCannotBePreparedAnswerThePlainLines)
{
    c_picture plain(vec(0, 0, 0), axis(), 10, 4, 4), rows(vec(0, 0, 0), axis(), 10, 4, 4);
    const int ys[] = {-1, 1 << 24, INT_MAX, INT_MIN};
    for (int y : ys) {
        rows.rowahead(y);
        line p, r;
        plain.pix2line(0.5f, (float)y + 0.5f, &p);
        rows.pix2line(0.5f, (float)y + 0.5f, &r);
        EXPECT_TRUE(same_bits(p.direction, r.direction)) << y;
    }
    c_picture empty(vec(0, 0, 0), axis(), 10, 0, 4), emptyplain(vec(0, 0, 0), axis(), 10, 0, 4);
    empty.rowahead(0);
    line p, r;
    emptyplain.pix2line(0.5f, 0.5f, &p);
    empty.pix2line(0.5f, 0.5f, &r);
    EXPECT_TRUE(same_bits(p.direction, r.direction));
}

TEST(EnvmapCamera, DirectionsThroughKnownPositions)
{
    const float pi = 3.14159265358979f;
    struct {
        const char *what;
        float px, py;
        vec want;
    } const cases[] = {
        {"top row looks up", 37, 0, vec(0, -1, 0)},
        {"bottom edge looks down", 11, 100, vec(0, 1, 0)},
        {"middle row, x 0", 0, 50, vec(-1, 0, 0)},
        {"middle row, quarter turn", 50, 50, vec(0, 0, 1)},
        {"middle row, half turn", 100, 50, vec(1, 0, 0)},
        {"middle row, three quarters", 150, 50, vec(0, 0, -1)},
        {"middle row, phi 1 radian", 100 / pi, 50, vec(-std::cos(1.0f), 0, std::sin(1.0f))},
        {"45 degrees up at x 0", 0, 25, vec(-std::sqrt(0.5f), -std::sqrt(0.5f), 0)},
    };
    for (auto const &c : cases) {
        c_envmap cam(vec(5, 6, 7), axis(), 200, 100);
        line l;
        cam.pix2line(c.px, c.py, &l);
        expect_near(l.origin, vec(5, 6, 7), 0, c.what);
        expect_near(l.direction, c.want, 2e-6f, c.what);
        float len = std::sqrt(skalar(l.direction, l.direction));
        EXPECT_NEAR(len, 1.0f, 1e-6f) << c.what;
    }
}

TEST(EnvmapCamera, FrameTurnsTheDirection)
{
    // Camera X is world z, Y world x, Z world y.
    axis frame(vec(0, 0, 1), vec(1, 0, 0), vec(0, 1, 0));
    c_envmap cam(vec(0, 0, 0), frame, 200, 100);
    line l;
    cam.pix2line(0, 50, &l); // camera (-1, 0, 0)
    expect_near(l.direction, vec(0, 0, -1), 2e-6f, "x 0 on the middle row");
    cam.pix2line(0, 0, &l); // camera (0, -1, 0)
    expect_near(l.direction, vec(-1, 0, 0), 2e-6f, "top row");
    cam.pix2line(50, 50, &l); // camera (0, 0, 1)
    expect_near(l.direction, vec(0, 1, 0), 2e-6f, "quarter turn");
}

} // namespace
