#include "shading/lights.h"

#include <climits>
#include <cmath>
#include <new>

#include "geometry/bitmap.h"
#include "geometry/misc.h"
#include "geometry/octree.h"
#include "geometry/pi.h"
#include "shading/distribution.h"
#include "shading/transmission.h"

namespace {

// The light of a kind that shines into a cone about the unit direction dir
// from l.pos. At or outside the edge (cosine edge to dir) it is black and
// costs no shadow query: a point exactly on the edge is dark. Inside it is
// colour(c) for the cosine c to dir, through the shadow test, and then times
// c for a kind that falls off with the cosine.
template <class Colour>
rgb *conelit(lightpos &l, vec const &p, vec const &dir, float edge, bool pm, bool bycosine, Colour colour)
{
    vec d = p - l.pos;
    float c = skalar(d, dir) / vec_length(d);
    if (c > edge) {
        l.result = colour(c);
        transmit(oct_tree, line(l.pos, d), &l.result, point_kind(pm));
        if (bycosine) l.result *= c;
    } else {
        l.result.clear();
    }
    return &l.result;
}

// The fall-off of the fading kinds: the answer in `result`, divided by 4 pi
// times the squared distance from the light's position to p.
inline rgb *fallen(rgb &result, vec const &pos, vec const &p)
{
    vec d = p - pos;
    result /= FOUR_PI_F * skalar(d, d);
    return &result;
}

// Phong highlight cosine for the unit direction L towards the light.
inline float highlight(vec const &L, line const &r, vec const &n, vec const &p)
{
    vec V = r.origin - p;
    vec R = mirror(L, n);
    return skalar(V, R) / vec_length(V);
}

} // namespace

// ---- positioned lights ------------------------------------------------------
float lightpos::angcos(vec const &n, vec const &p)
{
    vec d = pos - p;
    return skalar(n, d) / vec_length(d);
}

float lightpos::angcos2(line const &r, vec const &n, vec const &p) { return highlight(wersor(pos - p), r, n, p); }

// ---- point lights -----------------------------------------------------------
l_point::l_point(vec const &p) : l_point(p, rgb(1, 1, 1)) {}

l_point::l_point(vec const &p, rgb const &c) : lightpos(c) { pos = p; }

rgb *l_point::colpnt(vec const &p)
{
    result = col;
    transmit(oct_tree, line(pos, p - pos), &result, transmission::point);
    return &result;
}

rgb *l_point::colpntpm(vec const &p)
{
    result = col;
    transmit(oct_tree, line(pos, p - pos), &result, transmission::point_caustic);
    return &result;
}

void l_point::sendphoton(line *out, rgb *power)
{
    out->origin = pos;
    randomdirvec(&out->direction);
    *power = col;
}

rgb *l_fadepoint::colpnt(vec const &p)
{
    l_point::colpnt(p);
    return fallen(result, pos, p);
}

rgb *l_fadepoint::colpntpm(vec const &p)
{
    l_point::colpntpm(p);
    return fallen(result, pos, p);
}

// ---- directed point lights --------------------------------------------------
l_dpoint::l_dpoint(vec const &p, vec const &dir, rgb const &c) : lightpos(c)
{
    pos = p;
    emitaxis = axis();
    vec2axisz(wersor(dir), &emitaxis);
}

// A cone of half a turn: the half-space in front of the emitting plane.
rgb *l_dpoint::lit(vec const &p, bool pm)
{
    return conelit(*this, p, emitaxis.Z, 0.0f, pm, true, [this](float) { return col; });
}

rgb *l_dpoint::colpnt(vec const &p) { return lit(p, false); }

rgb *l_dpoint::colpntpm(vec const &p) { return lit(p, true); }

void l_dpoint::sendphoton(line *out, rgb *power)
{
    out->origin = pos;
    randomihemivec(emitaxis.Z, emitaxis.X, &out->direction);
    *power = col / 4.0f;
}

rgb *l_fadedpoint::colpnt(vec const &p)
{
    lit(p, false);
    return fallen(result, pos, p);
}

rgb *l_fadedpoint::colpntpm(vec const &p)
{
    lit(p, true);
    return fallen(result, pos, p);
}

// ---- sharp spot -------------------------------------------------------------
// White, as a point light made without a colour.
l_spot::l_spot(vec const &p, vec const &d, float a) : l_spot(p, d, rgb(1, 1, 1), a) {}

l_spot::l_spot(vec const &p, vec const &d, rgb const &c, float a)
    : l_point(p, c), dir(wersor(d)), angle(a), cosangle((float)std::cos((double)a))
{
}

rgb *l_spot::lit(vec const &p, bool pm)
{
    return conelit(*this, p, dir, cosangle, pm, false, [this](float) { return col; });
}

rgb *l_spot::colpnt(vec const &p) { return lit(p, false); }

rgb *l_spot::colpntpm(vec const &p) { return lit(p, true); }

float l_spot::power() { return col.power() * angle / FOUR_PI_F; }

void l_spot::sendphoton(line *out, rgb *power)
{
    // Uniform over the cap of the cone: the cosine first, then the azimuth.
    float u = randfrac();
    float c = 1.0f - u * (1.0f - cosangle);
    out->origin = pos;
    randomvec(dir, c, &out->direction);
    *power = col * (1.0f - cosangle) * 0.5f;
}

// ---- soft spot --------------------------------------------------------------
l_spotf::l_spotf(vec const &p, vec const &d, float inner, float outer) : l_spotf(p, d, rgb(1, 1, 1), inner, outer) {}

l_spotf::l_spotf(vec const &p, vec const &d, rgb const &c, float inner, float outer, int n)
    : lightpos(c), table(nullptr), dir(wersor(d)), cosinner((float)std::cos((double)inner)),
      cosouter((float)std::cos((double)outer)), meanangle((inner + outer) / 2.0f), steps(n)
{
    pos = p;
    createspot();
}

l_spotf::~l_spotf() { delete[] table; }

void l_spotf::ang2col(rgb *out, float c) const
{
    if (c > cosinner) {
        *out = col;
    } else if (c < cosouter) {
        out->clear();
    } else if (cosinner > cosouter) {
        float t = (c - cosouter) / (cosinner - cosouter);
        float s = 1.0f - t;
        *out = col * (1.0f - s * s);
    } else {
        // Equal cones: the one cosine between them lies on the outer edge,
        // where the rise starts from black (t = 0), as on a sharp spot's rim.
        out->clear();
    }
}

void l_spotf::createspot()
{
    if (cosouter > cosinner) {
        float h = cosouter;
        cosouter = cosinner;
        cosinner = h;
    }
    delete[] table;
    table = nullptr;
    // Without a table every lookup is computed by the rule instead.
    if (steps < 1 || steps > INT_MAX - 3) return;
    table = new (std::nothrow) rgb[steps + 3];
    if (!table) return;
    for (int i = 0; i < steps + 3; i++) ang2col(&table[i], (float)i / (float)steps);
}

rgb l_spotf::entry(float c) const
{
    int i = float2int(c * (float)steps);
    if (table && i >= 0 && i < steps + 3) return table[i];
    rgb e;
    ang2col(&e, (float)i / (float)steps);
    return e;
}

rgb *l_spotf::lit(vec const &p, bool pm)
{
    return conelit(*this, p, dir, cosouter, pm, false, [this](float c) { return entry(c); });
}

rgb *l_spotf::colpnt(vec const &p) { return lit(p, false); }

rgb *l_spotf::colpntpm(vec const &p) { return lit(p, true); }

float l_spotf::power() { return col.power() * meanangle / FOUR_PI_F; }

void l_spotf::sendphoton(line *out, rgb *power)
{
    float u = randfrac();
    float c = 1.0f - u * (1.0f - cosouter);
    out->origin = pos;
    randomvec(dir, c, &out->direction);
    *power = entry(c) * (1.0f - cosouter) * 0.5f;
}

// ---- projectors -------------------------------------------------------------
rgb *lightprojector::shaded(vec const &p, bool pm)
{
    shadowline = line(pos, p - pos);
    getpnt();
    // Light too dim to show costs no shadow query.
    if (result.zeros()) return &result;
    transmit(oct_tree, shadowline, &result, point_kind(pm));
    return &result;
}

rgb *lightprojector::colpnt(vec const &p) { return shaded(p, false); }

rgb *lightprojector::colpntpm(vec const &p) { return shaded(p, true); }

void lightprojector::sendphoton(line *out, rgb *power)
{
    out->origin = pos;
    randomdirvec(&out->direction);
    shadowline = *out;
    getpnt();
    *power = result;
}

l_projector1::l_projector1(vec const &p, axis const &o, bitmap *b) : lightprojector(p, o, b) {}

void l_projector1::getpnt()
{
    vec const &v = shadowline.direction;
    double lon = std::atan2((double)skalar(v, orient.X), (double)skalar(v, orient.Y));
    // Rounding can carry the cosine just past 1 along the axis.
    float cz = skalar(v, orient.Z) / vec_length(v);
    if (cz > 1.0f) cz = 1.0f;
    else if (cz < -1.0f) cz = -1.0f;
    double lat = std::acos((double)cz);
    float x = (float)(pic->width * lon / TWO_PI_D);
    float y = (float)(pic->height * lat / PI_D);
    result = *pic->getcolintloop(x, y);
}

namespace {

// The planar projection through the X-Y plane of the frame.
inline void planar(bitmap *pic, axis const &o, vec const &v, rgb *out)
{
    float l2 = 2.0f * vec_length(v);
    float x = (skalar(v, o.X) / l2 + 0.5f) * (float)pic->width;
    float y = (skalar(v, o.Y) / l2 + 0.5f) * (float)pic->height;
    *out = *pic->getcolintloop(x, y);
}

} // namespace

l_projector21::l_projector21(vec const &p, axis const &o, bitmap *b) : lightprojector(p, o, b) {}

void l_projector21::getpnt() { planar(pic, orient, shadowline.direction, &result); }

l_projector21col::l_projector21col(vec const &p, axis const &o, bitmap *b, rgb const &c) : lightprojector(p, o, b)
{
    col = c;
}

void l_projector21col::getpnt()
{
    if (skalar(shadowline.direction, orient.Z) > 0.0f) planar(pic, orient, shadowline.direction, &result);
    else result = col;
}

l_projector22::l_projector22(vec const &p, axis const &o, bitmap *f, bitmap *b)
    : lightprojector(p, o, nullptr), front(f), back(b)
{
}

void l_projector22::getpnt()
{
    bitmap *pic = skalar(shadowline.direction, orient.Z) > 0.0f ? front : back;
    planar(pic, orient, shadowline.direction, &result);
}

// ---- parallel light ---------------------------------------------------------
l_parallel::l_parallel(rgb const &c, vec const &dir) : light(c), tolight(wersor(-dir)) {}

float l_parallel::angcos(vec const &n, vec const &) { return skalar(n, tolight); }

float l_parallel::angcos2(line const &r, vec const &n, vec const &p) { return highlight(tolight, r, n, p); }

rgb *l_parallel::colpnt(vec const &p)
{
    result = col;
    transmit(oct_tree, line(p, tolight), &result, transmission::parallel);
    return &result;
}

// ---- fading wrapper of a named light ----------------------------------------
l_fadedist::l_fadedist(light *t) : target(t), center(0, 0, 0), factor(1.0f)
{
    if (vec *p = t->position()) center = *p;
}

rgb *l_fadedist::faded(rgb const *c, vec const &p)
{
    result = *c;
    vec d = p - center;
    result *= factor / (FOUR_PI_F * skalar(d, d));
    return &result;
}

rgb *l_fadedist::colpnt(vec const &p) { return faded(target->colpnt(p), p); }

rgb *l_fadedist::colpntpm(vec const &p) { return faded(target->colpntpm(p), p); }

float l_fadedist::power() { return factor * std::fabs(target->power()); }

void l_fadedist::sendphoton(line *out, rgb *power)
{
    target->sendphoton(out, power);
    *power *= factor;
}
