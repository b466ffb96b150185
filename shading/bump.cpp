#include "shading/bump.h"

#include "geometry/bitmap.h"
#include "shading/mapping.h"

bump _stdbum;

namespace {

// A converted pixel holds two signed 16-bit differences, little-endian: dx
// in the red and green bytes, dy in the blue and fourth byte.
int getdx(bmprgb const &b)
{
    int v = b.red | (b.green << 8);
    return v >= 32768 ? v - 65536 : v;
}

int getdy(bmprgb const &b)
{
    int v = b.blue | (b.pad << 8);
    return v >= 32768 ? v - 65536 : v;
}

void setdx(bmprgb *b, int v)
{
    b->red = (unsigned char)(v & 0xff);
    b->green = (unsigned char)((v >> 8) & 0xff);
}

void setdy(bmprgb *b, int v)
{
    b->blue = (unsigned char)(v & 0xff);
    b->pad = (unsigned char)((v >> 8) & 0xff);
}

} // namespace

b_texture_p::b_texture_p(bmp_8 *p, mapping *m, float depth) : strength(depth / 3072.0f), pic(p), map(m)
{
    out.clear();
    pic2bump();
}

void b_texture_p::pic2bump()
{
    if (!pic->pixels || pic->bumpconverted) return;
    int w = pic->width, h = pic->height;
    bmprgb *px = pic->pixels;
    long long n = (long long)w * h;
    for (long long k = 0; k < n; k++) {
        int height = -(px[k].red + px[k].green + px[k].blue);
        setdx(&px[k], height);
        setdy(&px[k], height);
    }
    // dy still holds every original height while the rows are differenced.
    for (int y = 0; y < h; y++) {
        bmprgb *row = px + (long long)y * w;
        for (int x = w - 1; x > 0; x--) setdx(&row[x], getdy(row[x]) - getdy(row[x - 1]));
        setdx(&row[0], 0);
    }
    // Down each column the height above is kept aside before it is
    // overwritten.
    for (int x = 0; x < w; x++) {
        int above = getdy(px[x]);
        setdy(&px[x], 0);
        for (int y = 1; y < h; y++) {
            bmprgb *b = &px[(long long)y * w + x];
            int here = getdy(*b);
            setdy(b, here - above);
            above = here;
        }
    }
    pic->bumpconverted = true;
}

void b_texture_p::shift(vec *n, vec const &p)
{
    if (!pic->pixels) return;
    mappos m = {0.0f, 0.0f};
    map->position(&m, p);
    float u = m.u * (float)pic->width, v = m.v * (float)pic->height;
    int ix0, ix1, iy0, iy1;
    float fu, fv;
    bitmap_wrapcell(u, pic->width, &ix0, &ix1, &fu);
    bitmap_wrapcell(v, pic->height, &iy0, &iy1, &fv);
    bmprgb const *r0 = pic->pixels + (long long)iy0 * pic->width;
    bmprgb const *r1 = pic->pixels + (long long)iy1 * pic->width;
    // Each difference is interpolated along its own direction only, summed
    // over the two pixels across it.
    float X = strength * ((1.0f - fu) * (float)(getdx(r0[ix0]) + getdx(r1[ix0])) +
                          fu * (float)(getdx(r0[ix1]) + getdx(r1[ix1])));
    float Y = strength * ((1.0f - fv) * (float)(getdy(r0[ix0]) + getdy(r0[ix1])) +
                          fv * (float)(getdy(r1[ix0]) + getdy(r1[ix1])));
    vec *tx = map->mapx(p);
    if (tx) *n = *n + X * *tx;
    vec *ty = map->mapy(p);
    if (ty) *n = *n + Y * *ty;
    wersor(n);
}

vec const &b_texture_p::shift2(vec const &n, vec const &p)
{
    out = n;
    shift(&out, p);
    return out;
}
