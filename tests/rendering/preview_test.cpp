/*
 * Checks three parts of the preview layer: the scale that fits a picture into a 640x480 window,
 * the key answers of the null back end, and the clipping of a line's endpoints to a window whose
 * size comes from the globals _width and _height.
 */
#include <gtest/gtest.h>

#include "rendering/Multip_Base.h"
#include "rendering/preview.h"

namespace {

// For 1280x1500, scale 2 still leaves 750 rows, over 480, so the expected scale is 4; a 0x0
// picture keeps scale 1.
TEST(Preview, ScaleFitsInto640x480)
{
    struct {
        int w, h, scale;
    } const cases[] = {{320, 200, 1}, {641, 480, 2}, {1280, 1500, 4}, {0, 0, 1}, {640, 481, 2}};
    for (auto const &c : cases) {
        preview p;
        p.set(c.w, c.h);
        EXPECT_EQ(p.scale, c.scale) << c.w << "x" << c.h;
    }
}

TEST(Preview, NullBackEndAnswersW)
{
    EXPECT_EQ(MultKeys(), 'w');
    key(); // returns after one poll
    keysec();
}

// _multip_clip moves the endpoints in place and returns whether any part of the line is visible;
// the last case runs from (0,0) toward (200,100) and is cut at row 49, where x is 98.
TEST(Preview, ClippingToTheWindow)
{
    _width = 100;
    _height = 50;
    struct {
        int x0, y0, x1, y1;
        bool visible;
        int cx0, cy0, cx1, cy1;
    } const cases[] = {
        {10, 10, 20, 20, true, 10, 10, 20, 20},    // inside
        {-10, 10, -5, 40, false, 0, 0, 0, 0},      // left of the window
        {-10, 10, 110, 10, true, 0, 10, 99, 10},   // crosses both sides
        {50, -10, 50, 100, true, 50, 0, 50, 49},   // crosses top and bottom
        {0, 0, 200, 100, true, 0, 0, 98, 49},      // diagonal leaves below
    };
    for (auto const &c : cases) {
        int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        bool v = _multip_clip(x0, y0, x1, y1);
        EXPECT_EQ(v, c.visible);
        // Clipped endpoints are compared only for visible lines; a hidden line's coordinates are
        // not checked.
        if (v && c.visible) {
            EXPECT_EQ(x0, c.cx0);
            EXPECT_EQ(y0, c.cy0);
            EXPECT_EQ(x1, c.cx1);
            EXPECT_EQ(y1, c.cy1);
        }
    }
    // Sets the window size back to zero so later tests do not inherit this one.
    _width = _height = 0;
}

} // namespace
