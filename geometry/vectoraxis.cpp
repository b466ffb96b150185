#include "geometry/vectoraxis.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "geometry/pi.h"

// The maths functions run in double and their results are rounded to float.

vec wersor(vec v)
{
    wersor(&v);
    return v;
}

void wersor(vec *v)
{
    float l = (float)std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (l > 1e-7) { // a double bound: the float nearest 1e-7 lies above it
        v->x /= l;
        v->y /= l;
        v->z /= l;
    }
}

std::ostream &operator<<(std::ostream &o, vec const &v)
{
    return o << "[" << v.x << " " << v.y << " " << v.z << "]";
}

axis zeroone() { return axis(); }

axis zeros()
{
    vec z(0, 0, 0);
    return axis(z, z, z);
}

void HPBrad2axis(float h, float p, float b, axis *out)
{
    float c = (float)std::cos((double)b), s = (float)std::sin((double)b);
    out->X.x = c;
    out->X.y = s;
    out->Y.x = -s;
    out->Y.y = c;
    c = (float)std::cos((double)p);
    s = (float)std::sin((double)p);
    *out *= axis(vec(1, 0, 0), vec(0, c, s), vec(0, -s, c));
    c = (float)std::cos((double)h);
    s = (float)std::sin((double)h);
    *out *= axis(vec(c, 0, -s), vec(0, 1, 0), vec(s, 0, c));
}

axis HPB2axis(float h, float p, float b)
{
    axis a;
    HPBrad2axis(h * PI_F / 180.0f, p * PI_F / 180.0f, b * PI_F / 180.0f, &a);
    return a;
}

void vec2axisz(vec const &v, axis *out)
{
    float big = v.x;
    if (std::fabs(v.y) > std::fabs(v.x)) big = v.y;
    if (std::fabs(v.z) > std::fabs(big)) big = v.z;
    vec h = (big == v.x) ? vec(0, 1, 0) : vec(1, 0, 0);
    out->Z = v;
    out->Y = normal(v, h);
    out->X = normal(out->Y, v);
}

std::ostream &operator<<(std::ostream &o, axis const &a)
{
    return o << a.X << "\n" << a.Y << "\n" << a.Z << "\n";
}

float rgb::dist(rgb const &c) const
{
    float d = std::fabs(red - c.red);
    float e = std::fabs(green - c.green);
    if (e > d) d = e;
    e = std::fabs(blue - c.blue);
    if (e > d) d = e;
    return d;
}

void rgb::gamma(float g)
{
    red = (float)std::pow((double)red, (double)g);
    green = (float)std::pow((double)green, (double)g);
    blue = (float)std::pow((double)blue, (double)g);
}

static float spectral(float c, float w)
{
    float t = (c - w) * 5.6f;
    return 3.1594615f * (float)std::exp(-(double)(t * t));
}

void rgb::spectrum(float w)
{
    red = spectral(0.3f, w);
    green = spectral(0.5f, w);
    blue = spectral(0.7f, w);
}

// A negative or NaN channel is black; the truncated byte never wraps. `e`
// is 1 / gamma.
static unsigned char byte_of(float channel, float output_exposure, float e)
{
    float v = output_exposure * channel;
    if (!(v > 0.0f)) return 0;
    // pow(v, 1) is v exactly, and gamma 1 is the usual case: the call would
    // otherwise cost three pow per written pixel.
    if (e != 1.0f) {
        v = (float)std::pow((double)v, (double)e);
        if (!(v > 0.0f)) return 0;
    }
    if (v > 1.0f) v = 1.0f;
    return (unsigned char)(int)(v * 255.0f);
}

bmprgb rgb::tobyte(gamma_exposure const &out) const
{
    bmprgb b;
    float e = 1.0f / out.gamma;
    b.red = byte_of(red, out.exposure, e);
    b.green = byte_of(green, out.exposure, e);
    b.blue = byte_of(blue, out.exposure, e);
    b.pad = 0;
    return b;
}

// byte_of at gamma 1, without branches so that whole rows convert in vector
// registers: a channel that is not above 0 (NaN included) becomes 0, whose
// byte is 0 as well.
static inline unsigned char plain_byte(float channel, float output_exposure)
{
    float v = output_exposure * channel;
    v = v > 0.0f ? v : 0.0f;
    v = v > 1.0f ? 1.0f : v;
    return (unsigned char)(int)(v * 255.0f);
}

void rgb::tobgr(rgb const *pixels, std::size_t n, gamma_exposure const &out, unsigned char *bgr)
{
    float e = 1.0f / out.gamma, x = out.exposure;
    if (e == 1.0f) {
        std::size_t i = 0;
#ifdef __SSE2__
        // Four pixels, twelve channels, at a time. The channels are first
        // put in the order they are written (each pixel's three reversed),
        // then each lane does what plain_byte does: max(v, 0) answers 0 for
        // NaN as the comparison does, and min(v, 1) agrees with it for every
        // other value.
        const __m128 ex = _mm_set1_ps(x), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f),
                     full = _mm_set1_ps(255.0f);
        auto bytes = [&](__m128 v) {
            v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(ex, v), zero), one);
            return _mm_cvttps_epi32(_mm_mul_ps(v, full));
        };
        for (; i + 4 <= n; i += 4) {
            static_assert(sizeof(rgb) == 3 * sizeof(float), "pixels are three floats side by side");
            float const *f = reinterpret_cast<float const *>(pixels + i);
            // a = r0 g0 b0 r1, b = g1 b1 r2 g2, c = b2 r3 g3 b3.
            __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
            // b0 g0 r0 b1, g1 r1 b2 g2, r2 b3 g3 r3.
            __m128 t0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 0, 0));
            __m128 o0 = _mm_shuffle_ps(a, t0, _MM_SHUFFLE(2, 0, 1, 2));
            __m128 t1 = _mm_shuffle_ps(b, a, _MM_SHUFFLE(3, 3, 0, 0));
            __m128 t2 = _mm_shuffle_ps(c, b, _MM_SHUFFLE(3, 3, 0, 0));
            __m128 o1 = _mm_shuffle_ps(t1, t2, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 t3 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(3, 3, 2, 2));
            __m128 o2 = _mm_shuffle_ps(t3, c, _MM_SHUFFLE(1, 2, 2, 0));
            __m128i w01 = _mm_packs_epi32(bytes(o0), bytes(o1));
            __m128i w2 = bytes(o2);
            __m128i packed = _mm_packus_epi16(w01, _mm_packs_epi32(w2, w2));
            unsigned char *d = bgr + 3 * i;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(d), packed);
            int last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
            std::memcpy(d + 8, &last, 4);
        }
#endif
        for (; i < n; i++) {
            bgr[3 * i] = plain_byte(pixels[i].blue, x);
            bgr[3 * i + 1] = plain_byte(pixels[i].green, x);
            bgr[3 * i + 2] = plain_byte(pixels[i].red, x);
        }
        return;
    }
    for (std::size_t i = 0; i < n; i++) {
        bgr[3 * i] = byte_of(pixels[i].blue, x, e);
        bgr[3 * i + 1] = byte_of(pixels[i].green, x, e);
        bgr[3 * i + 2] = byte_of(pixels[i].red, x, e);
    }
}

static float channel_of(unsigned char b, float input_gamma, float input_exposure)
{
    return (float)std::pow((double)((float)b / 255.0f), (double)input_gamma) / input_exposure;
}

rgb bmprgb::torgb(gamma_exposure const &in) const
{
    return rgb(channel_of(red, in.gamma, in.exposure), channel_of(green, in.gamma, in.exposure),
               channel_of(blue, in.gamma, in.exposure));
}

static unsigned char mantissa(float scale, float channel)
{
    float v = scale * channel;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return (unsigned char)(int)v;
}

void rgb::torgbe(rgbe *out) const
{
    float m = chmax();
    if (!(m >= 1e-32f)) {
        out->clear();
        return;
    }
    if (m > FLT_MAX) m = FLT_MAX;
    int e;
    float f = (float)std::frexp(m, &e);
    float scale = f * 256.0f / m;
    out->red = mantissa(scale, red);
    out->green = mantissa(scale, green);
    out->blue = mantissa(scale, blue);
    out->exponent = (unsigned char)(e + 128);
}

rgb::operator rgbe() const
{
    rgbe r;
    torgbe(&r);
    return r;
}

void rgbe::torgb(rgb *out) const
{
    if (exponent == 0) {
        out->clear();
        return;
    }
    int e = (int)exponent - 136;
    out->red = std::ldexp((float)red, e);
    out->green = std::ldexp((float)green, e);
    out->blue = std::ldexp((float)blue, e);
}

void cube::expand(vec const &p)
{
    if (x0 > p.x) x0 = p.x;
    if (x1 < p.x) x1 = p.x;
    if (y0 > p.y) y0 = p.y;
    if (y1 < p.y) y1 = p.y;
    if (z0 > p.z) z0 = p.z;
    if (z1 < p.z) z1 = p.z;
}

void cube::expand(cube const &c)
{
    if (c.x0 < x0) x0 = c.x0;
    if (c.x1 > x1) x1 = c.x1;
    if (c.y0 < y0) y0 = c.y0;
    if (c.y1 > y1) y1 = c.y1;
    if (c.z0 < z0) z0 = c.z0;
    if (c.z1 > z1) z1 = c.z1;
}

float cube::radius() const
{
    float r = x1 - x0;
    if (y1 - y0 > r) r = y1 - y0;
    if (z1 - z0 > r) r = z1 - z0;
    return r;
}

void cube::divide(cube *eight) const
{
    float mx = (x0 + x1) * 0.5f, my = (y0 + y1) * 0.5f, mz = (z0 + z1) * 0.5f;
    for (int i = 0; i < 8; i++) {
        cube &c = eight[i];
        if (i & 1) { c.x0 = mx; c.x1 = x1; } else { c.x0 = x0; c.x1 = mx; }
        if (i & 2) { c.y0 = my; c.y1 = y1; } else { c.y0 = y0; c.y1 = my; }
        if (i & 4) { c.z0 = mz; c.z1 = z1; } else { c.z0 = z0; c.z1 = mz; }
    }
}

namespace {
// One face of the box: the plane coord[a] = k, bounded on the other two axes.
bool face_cut(line const &l, int a, float k, float lo1, float hi1, float lo2, float hi2)
{
    float o[3] = {l.origin.x, l.origin.y, l.origin.z};
    float d[3] = {l.direction.x, l.direction.y, l.direction.z};
    float t = (k - o[a]) / d[a];
    if (!(t > 0.0f && t < 1.0f)) return false;
    int b = (a + 1) % 3, c = (a + 2) % 3;
    if (a == 1) { b = 0; c = 2; }
    float pb = o[b] + t * d[b], pc = o[c] + t * d[c];
    return lo1 < pb && pb < hi1 && lo2 < pc && pc < hi2;
}
}

bool cube::cut(line const &l) const
{
    if (fitsin(l.origin)) return true;
    return face_cut(l, 0, x0, y0, y1, z0, z1) || face_cut(l, 0, x1, y0, y1, z0, z1) ||
           face_cut(l, 1, y0, x0, x1, z0, z1) || face_cut(l, 1, y1, x0, x1, z0, z1) ||
           face_cut(l, 2, z0, x0, x1, y0, y1) || face_cut(l, 2, z1, x0, x1, y0, y1);
}

float sacos(float x)
{
    if (x > 1.0f) x = 1.0f;
    else if (x < -1.0f) x = -1.0f;
    float r = (float)std::acos((double)x);
    if (r > PI_D || r < 0.0f) r = (x < 0.0f) ? PI_F : 0.0f;
    return r;
}
