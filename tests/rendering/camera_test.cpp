// Cameras: the direction of the primary ray through known picture positions,
// worked out by hand from the pinhole and equirectangular projections.
#include <gtest/gtest.h>

#include <cmath>

#include "rendering/scene.h"

namespace {

vec unit(float x, float y, float z)
{
    // Sums the squares in double so that the reference direction carries less rounding than the
    // float result it is compared with.
    double l = std::sqrt((double)x * x + (double)y * y + (double)z * z);
    return vec((float)(x / l), (float)(y / l), (float)(z / l));
}

void expect_near(vec const &got, vec const &want, float tol, const char *what)
{
    // A tolerance of 0 demands exact equality, which the callers use for ray origins.
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

struct pinhole_case {
    const char *what;
    int width, height;
    float distance;
    float px, py;
    // Case values follow direction = (px - width/2, py - height/2, distance), with halves by
    // integer division and a negative size flipping that axis; e.g. 4x2 at (2.5, 1.5) gives (0.5,
    // 0.5, 2).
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
        // The default frame is expected to leave camera coordinates as world coordinates, so each
        // wanted vector is used unchanged.
        c_picture cam(vec(1, 2, 3), axis(), c.distance, c.width, c.height);
        line l;
        cam.pix2line(c.px, c.py, &l);
        expect_near(l.origin, vec(1, 2, 3), 0, c.what);
        // Only the normalised direction is compared, so the wanted vectors may keep any positive
        // length.
        expect_near(l.direction, unit(c.want.x, c.want.y, c.want.z), 1e-6f, c.what);
    }
}

TEST(PictureCamera, FrameTurnsTheCameraCoordinatesIntoTheWorld)
{
    // Camera X (right) is world -z, camera Y (down) world -y, camera Z
    // (forward) world +x.
    axis frame(vec(0, 0, -1), vec(0, -1, 0), vec(1, 0, 0));
    // Distance 4 on an 8x8 picture: the centre (4, 4) maps to camera (0, 0, 4), and the edges (8,
    // 4) and (4, 0) to (4, 0, 4) and (0, -4, 4).
    c_picture cam(vec(0, 0, 0), frame, 4, 8, 8);
    line l;
    cam.pix2line(4, 4, &l);
    expect_near(l.direction, vec(1, 0, 0), 1e-7f, "centre looks along the frame's Z row");
    cam.pix2line(8, 4, &l);
    // Camera (4, 0, 4) is 4 times the X row plus 4 times the Z row: (0, 0, -4) + (4, 0, 0).
    expect_near(l.direction, unit(4, 0, -4), 1e-6f, "right edge turns towards X row");
    cam.pix2line(4, 0, &l);
    expect_near(l.direction, unit(4, 4, 0), 1e-6f, "top edge turns against the Y row");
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
        // Cases encode phi = 2*pi*px/200 around and an angle of pi*py/100 down from straight up,
        // giving (-cos phi * s, -cos a, sin phi * s) with s = sin a; e.g. py 25 gives a = pi/4.
        c_envmap cam(vec(5, 6, 7), axis(), 200, 100);
        line l;
        cam.pix2line(c.px, c.py, &l);
        expect_near(l.origin, vec(5, 6, 7), 0, c.what);
        expect_near(l.direction, c.want, 2e-6f, c.what);
        // Unlike the pinhole cases, the wanted vectors here are already unit length, and the ray's
        // own direction must be too.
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
    // Camera (-1, 0, 0) is minus the X row, world (0, 0, -1).
    cam.pix2line(0, 50, &l); // camera (-1, 0, 0)
    expect_near(l.direction, vec(0, 0, -1), 2e-6f, "x 0 on the middle row");
    cam.pix2line(0, 0, &l); // camera (0, -1, 0)
    expect_near(l.direction, vec(-1, 0, 0), 2e-6f, "top row");
    cam.pix2line(50, 50, &l); // camera (0, 0, 1)
    expect_near(l.direction, vec(0, 1, 0), 2e-6f, "quarter turn");
}

} // namespace
