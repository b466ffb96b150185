// Value types every other module computes with: points and directions, frames,
// linear colours, picture colours, half-lines and axis-aligned boxes.
// Plain structures, copied by value; default constructors of vec, rgb, line
// and cube deliberately leave their fields unset (they sit on the ray path).
#ifndef PELLAR_GEOMETRY_VECTORAXIS_H
#define PELLAR_GEOMETRY_VECTORAXIS_H

#include <cmath>
#include <cstddef>
#include <ostream>

struct vec {
    float x, y, z;
    vec() {}
    vec(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    void clear() { x = y = z = 0.0f; }
    float index(int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

struct vec2d {
    float x, y;
    vec2d() : x(0.0f), y(0.0f) {}
    vec2d(float ax, float ay) : x(ax), y(ay) {}
};

inline vec operator+(vec a, vec const &b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
inline vec operator-(vec a, vec const &b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; return a; }
inline vec operator-(vec a) { a.x = -a.x; a.y = -a.y; a.z = -a.z; return a; }
inline vec operator*(vec a, float f) { a.x *= f; a.y *= f; a.z *= f; return a; }
inline vec operator*(float f, vec a) { a.x *= f; a.y *= f; a.z *= f; return a; }
inline vec operator/(vec a, float f) { a.x /= f; a.y /= f; a.z /= f; return a; }
inline vec &operator+=(vec &a, vec const &b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
inline vec &operator-=(vec &a, vec const &b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; return a; }
inline vec &operator*=(vec &a, float f) { a.x *= f; a.y *= f; a.z *= f; return a; }
inline vec &operator/=(vec &a, float f) { a.x /= f; a.y /= f; a.z /= f; return a; }
inline vec &operator/=(vec &a, int i) { a.x /= i; a.y /= i; a.z /= i; return a; }

// Cross product a x b.
inline vec normal(vec const &a, vec const &b)
{
    return vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline vec operator*(vec const &a, vec const &b) { return normal(a, b); }
inline vec &operator*=(vec &a, vec const &b) { a = normal(a, b); return a; }

inline float skalar(vec const &a, vec const &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The length of v, in float throughout.
inline float vec_length(vec const &v) { return (float)std::sqrt(skalar(v, v)); }

vec wersor(vec v);
void wersor(vec *v);

// v mirrored about the unit direction n: 2(v.n)n - v.
inline vec mirror(vec const &v, vec const &n)
{
    float d = 2.0f * skalar(v, n);
    return n * d - v;
}

std::ostream &operator<<(std::ostream &o, vec const &v);

// A 3x3 frame stored as its local X, Y and Z axes in world coordinates.
struct axis {
    vec X, Y, Z;
    axis() : X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1) {}
    axis(vec const &ax, vec const &ay, vec const &az) : X(ax), Y(ay), Z(az) {}
};

// Local to world.
inline vec operator*(vec const &v, axis const &a)
{
    return vec(v.x * a.X.x + v.y * a.Y.x + v.z * a.Z.x,
               v.x * a.X.y + v.y * a.Y.y + v.z * a.Z.y,
               v.x * a.X.z + v.y * a.Y.z + v.z * a.Z.z);
}
inline vec &operator*=(vec &v, axis const &a) { v = v * a; return v; }
// World to local.
inline vec operator/(vec const &v, axis const &a) { return vec(skalar(v, a.X), skalar(v, a.Y), skalar(v, a.Z)); }
inline vec &operator/=(vec &v, axis const &a) { v = v / a; return v; }

inline axis operator*(axis const &a, axis const &b) { return axis(a.X * b, a.Y * b, a.Z * b); }
inline axis &operator*=(axis &a, axis const &b) { a = a * b; return a; }
inline axis operator/(axis const &a, axis const &b) { return axis(a.X / b, a.Y / b, a.Z / b); }
inline axis &operator/=(axis &a, axis const &b) { a = a / b; return a; }
inline axis &operator*=(axis &a, float f) { a.X *= f; a.Y *= f; a.Z *= f; return a; }

axis zeroone();
axis zeros();
// Heading, pitch and bank in degrees.
axis HPB2axis(float h, float p, float b);
// The same in radians; *out must hold the identity when passed.
void HPBrad2axis(float h, float p, float b, axis *out);
// A frame whose Z row is v (rows not normalised).
void vec2axisz(vec const &v, axis *out);

std::ostream &operator<<(std::ostream &o, axis const &a);

struct bmprgb;
struct rgbe;

// How colours meet 8-bit pictures. The levels are scene settings, so the
// code that writes or reads a picture hands them to the conversion: a byte
// written is (exposure * channel)^(1 / gamma), a byte read is
// (byte / 255)^gamma / exposure.
struct gamma_exposure {
    float gamma = 1.0f, exposure = 1.0f;
};

struct rgb {
    float red, green, blue;
    rgb() {}
    rgb(float r, float g, float b) : red(r), green(g), blue(b) {}

    rgb &operator+=(rgb const &c) { red += c.red; green += c.green; blue += c.blue; return *this; }
    rgb &operator-=(rgb const &c) { red -= c.red; green -= c.green; blue -= c.blue; return *this; }
    rgb &operator*=(rgb const &c) { red *= c.red; green *= c.green; blue *= c.blue; return *this; }
    rgb &operator/=(rgb const &c) { red /= c.red; green /= c.green; blue /= c.blue; return *this; }
    rgb &operator*=(float f) { red *= f; green *= f; blue *= f; return *this; }
    rgb &operator/=(float f) { red /= f; green /= f; blue /= f; return *this; }
    rgb &operator/=(int i) { red /= i; green /= i; blue /= i; return *this; }

    void clear() { red = green = blue = 0.0f; }
    void set() { red = green = blue = 1.0f; }
    void set(float v) { red = green = blue = v; }
    float power() const { return (red + green + blue) / 3.0f; }
    float chmax() const
    {
        float m = red;
        if (green > m) m = green;
        if (blue > m) m = blue;
        return m;
    }
    float probab() const { return (chmax() + power()) / 2.0f; }
    float dist(rgb const &c) const;
    void square() { red *= red; green *= green; blue *= blue; }
    void gamma(float g);
    void brighter(float f) { red *= f; green *= f; blue *= f; }
    bool zeros() const { return red < 0.00390625f && green < 0.00390625f && blue < 0.00390625f; }
    void spectrum(float w);

    bmprgb tobyte(gamma_exposure const &out) const;
    // tobyte over n pixels, written as blue, green, red byte triples (the
    // order of a BMP row); the same bytes, with the levels worked out once.
    static void tobgr(rgb const *pixels, std::size_t n, gamma_exposure const &out, unsigned char *bgr);
    void torgbe(rgbe *out) const;
    operator rgbe() const;
};

inline rgb operator+(rgb a, rgb const &b) { a += b; return a; }
inline rgb operator-(rgb a, rgb const &b) { a -= b; return a; }
inline rgb operator*(rgb a, rgb const &b) { a *= b; return a; }
inline rgb operator/(rgb a, rgb const &b) { a /= b; return a; }
inline rgb operator*(rgb a, float f) { a *= f; return a; }
inline rgb operator*(float f, rgb a) { a *= f; return a; }
inline rgb operator/(rgb a, float f) { a /= f; return a; }

inline rgb vec2rgb(vec const &v) { return rgb(v.x, v.y, v.z); }

struct bmprgb {
    unsigned char red, green, blue, pad;
    rgb torgb(gamma_exposure const &in) const;
};

struct rgbe {
    unsigned char red, green, blue, exponent;
    void clear() { red = green = blue = exponent = 0; }
    void torgb(rgb *out) const;
};

struct line {
    vec origin, direction;
    line() {}
    line(vec const &o, vec const &d) : origin(o), direction(d) {}
    void t2pos(float t, vec *out) const { *out = origin + direction * t; }
};

struct cube {
    float x0, x1, y0, y1, z0, z1;
    cube() {}
    explicit cube(vec const &p) { set(p); }
    void set(vec const &p) { x0 = x1 = p.x; y0 = y1 = p.y; z0 = z1 = p.z; }
    void expand(vec const &p);
    void expand(cube const &c);
    float radius() const;
    bool fitsin(vec const &p) const
    {
        return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1 && z0 <= p.z && p.z <= z1;
    }
    bool intersects(cube const &c) const
    {
        return x0 <= c.x1 && c.x0 <= x1 && y0 <= c.y1 && c.y0 <= y1 && z0 <= c.z1 && c.z0 <= z1;
    }
    void divide(cube *eight) const;
    bool cut(line const &l) const;
};

// Arc cosine whose argument is clamped into [-1, 1].
float sacos(float x);

#endif
