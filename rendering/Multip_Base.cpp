/*
 * Builds clipped drawing on top of the back end's primitives. It tracks a pen position for
 * polylines and clips lines to a window of `_width` by `_height` using outcodes
 * (Cohen–Sutherland).
 */
#include "rendering/Multip_Base.h"

int _width, _height, _clip_width, _clip_height, _multip_cx, _multip_cy;

void MultPlot(int x, int y, int colour)
{
    MultColor(colour);
    MultPlot(x, y);
}

void MultMoveClip(int x, int y)
{
    _multip_cx = x;
    _multip_cy = y;
}

// Draws from the pen to (x, y), then moves the pen there even when nothing of the segment is
// visible.
void MultDrawClip(int x, int y)
{
    int x0 = x, y0 = y, x1 = _multip_cx, y1 = _multip_cy;
    if (_multip_clip(x0, y0, x1, y1)) MultLine(x0, y0, x1, y1);
    _multip_cx = x;
    _multip_cy = y;
}

void MultLineClip(int x0, int y0, int x1, int y1)
{
    if (_multip_clip(x0, y0, x1, y1)) MultLine(x0, y0, x1, y1);
}

void MultPlotClip(int x, int y)
{
    if (x > 0 && x < 320 && y > 0 && y < 200) MultPlot(x, y);
}

namespace {
// These are outcode bits: one per side of the window that a point lies beyond.
enum { LEFT = 1, RIGHT = 2, ABOVE = 4, BELOW = 8 };

int region(int x, int y)
{
    int c = 0;
    if (x < 0) c |= LEFT;
    if (x > _clip_width) c |= RIGHT;
    if (y < 0) c |= ABOVE;
    if (y > _clip_height) c |= BELOW;
    return c;
}

// Moves (x, y) along the line towards (ox, oy) onto the first edge its code
// names. The integer products are carried in 64 bits so that far-off
// endpoints cannot overflow.
void to_edge(int code, int &x, int &y, int ox, int oy)
{
    long long x0 = x, y0 = y, x1 = ox, y1 = oy;
    // The side is chosen in the order below, above, right, left. The divisor is never zero: the
    // other endpoint is not beyond the same side, or the caller would already have rejected the
    // line.
    if (code & BELOW) {
        long long e = _clip_height;
        x = (int)(x0 + (x1 - x0) * (e - y0) / (y1 - y0));
        y = (int)e;
    } else if (code & ABOVE) {
        x = (int)(x0 + (x1 - x0) * (0 - y0) / (y1 - y0));
        y = 0;
    } else if (code & RIGHT) {
        long long e = _clip_width;
        y = (int)(y0 + (y1 - y0) * (e - x0) / (x1 - x0));
        x = (int)e;
    } else {
        y = (int)(y0 + (y1 - y0) * (0 - x0) / (x1 - x0));
        x = 0;
    }
}
}

bool _multip_clip(int &x0, int &y0, int &x1, int &y1)
{
    // The edges are recomputed from `_width` and `_height` on every call, so a resize takes effect
    // at the next clip.
    _clip_width = _width - 1;
    _clip_height = _height - 1;
    int c0 = region(x0, y0), c1 = region(x1, y1);
    while (c0 | c1) {
        // A shared bit means both ends lie beyond one side, so nothing of the line is visible.
        if (c0 & c1) return false;
        // For example, with a 100-wide window, (-10, 5) to (10, 5) gives `c0 = LEFT`, and the
        // start moves to (0, 5).
        if (c0) {
            to_edge(c0, x0, y0, x1, y1);
            c0 = region(x0, y0);
        } else {
            to_edge(c1, x1, y1, x0, y0);
            c1 = region(x1, y1);
        }
    }
    return true;
}
