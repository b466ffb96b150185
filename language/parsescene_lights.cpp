// Light kinds: each reads its arguments in the order given with it and
// makes one light. Arguments are read into locals one statement at a time:
// the reading order is the scene's syntax.
#include "language/parsescene_lights.h"

#include <climits>
#include <cmath>
#include <memory>

#include "geometry/pi.h"
#include "language/kinds.h"
#include "shading/lights.h"
#include "shading/lights_area.h"

namespace {

light *getlightarg() { return getsymbolelarg(&pc)->getlight(); }

// point: position, colour
light *read_point()
{
    vec p = getvecarg(&pc);
    rgb c = colourarg();
    return make<l_point>(p, c);
}

// sharpspot: position, direction, colour, angle
light *read_sharpspot()
{
    vec p = getvecarg(&pc);
    vec d = getvecarg(&pc);
    rgb c = colourarg();
    float a = getnumarg(&pc);
    return make<l_spot>(p, d, c, a);
}

// softspot: position, direction, colour, inner, outer
light *read_softspot()
{
    vec p = getvecarg(&pc);
    vec d = getvecarg(&pc);
    rgb c = colourarg();
    float inner = getnumarg(&pc);
    float outer = getnumarg(&pc);
    return make<l_spotf>(p, d, c, inner, outer);
}

// projector1, projector21: position, frame, picture
template <class P> light *read_projector()
{
    vec p = getvecarg(&pc);
    axis a = getaxisarg(&pc);
    bitmap *b = picturearg();
    return make<P>(p, a, b);
}

// projector21col: position, frame, picture, colour
light *read_projector21col()
{
    vec p = getvecarg(&pc);
    axis a = getaxisarg(&pc);
    bitmap *b = picturearg();
    rgb c = colourarg();
    return make<l_projector21col>(p, a, b, c);
}

// projector22: position, frame, front picture, back picture
light *read_projector22()
{
    vec p = getvecarg(&pc);
    axis a = getaxisarg(&pc);
    bitmap *f = picturearg();
    bitmap *b = picturearg();
    return make<l_projector22>(p, a, f, b);
}

// ambient: colour
light *read_ambient()
{
    rgb c = colourarg();
    return make<light>(c);
}

// parallel: direction of travel, colour
light *read_parallel()
{
    vec d = getvecarg(&pc);
    rgb c = colourarg();
    return make<l_parallel>(c, d);
}

// name, fade: a named light
template <class W> light *read_wrapper()
{
    light *t = getlightarg();
    return make<W>(t);
}

// dirpoint: position, direction, colour
light *read_dirpoint()
{
    vec p = getvecarg(&pc);
    vec d = getvecarg(&pc);
    rgb c = colourarg();
    return make<l_dpoint>(p, d, c);
}

// fadepoint: position, colour
light *read_fadepoint()
{
    vec p = getvecarg(&pc);
    rgb c = colourarg();
    return make<l_fadepoint>(p, c);
}

// The set of two counts' product: empty when a count is below 1; a product
// past int, or slots that cannot be allocated, are "No memory".
std::unique_ptr<l_set> newset(int a, int b, vec const &p)
{
    long long n = a < 1 || b < 1 ? 0 : (long long)a * b;
    if (n > INT_MAX) throw error(err_memory);
    std::unique_ptr<l_set> set(make<l_set>((int)n, p));
    if (n > 0 && !set->members) throw error(err_memory);
    return set;
}

void addpoint(l_set &set, vec const &p, rgb const &c) { set.add(make<l_point>(p, c)); }

// pointball: centre, colour, frame, lights per ring, rings, radius. The
// rings step by pi / (rings + 2) from the south pole.
light *read_pointball()
{
    vec centre = getvecarg(&pc);
    rgb c = colourarg();
    axis frame = getaxisarg(&pc);
    int m = getintarg(&pc);
    int n = getintarg(&pc);
    float r = getnumarg(&pc);
    std::unique_ptr<l_set> set = newset(m, n, centre);
    for (int i = 1; i <= n && set->capacity > 0; i++) {
        float lat = (float)i * PI_F / (float)((long long)n + 2) - HALF_PI_F;
        for (int j = 0; j < m; j++) {
            float lon = TWO_PI_F * (float)j / (float)m - PI_F;
            vec q(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
            q *= r;
            addpoint(*set, q * frame + centre, c);
        }
    }
    return set.release();
}

// pointwall: centre, colour, frame, nx, ny, sx, sy. With an even count the
// grid reaches one step further on the negative side.
light *read_pointwall()
{
    vec centre = getvecarg(&pc);
    rgb c = colourarg();
    axis frame = getaxisarg(&pc);
    int nx = getintarg(&pc);
    int ny = getintarg(&pc);
    float sx = getnumarg(&pc);
    float sy = getnumarg(&pc);
    std::unique_ptr<l_set> set = newset(nx, ny, centre);
    for (int iy = 0; iy < ny && set->capacity > 0; iy++)
        for (int ix = 0; ix < nx; ix++)
            addpoint(*set, centre + frame.X * (sx * (float)(ix - nx / 2)) + frame.Y * (sy * (float)(iy - ny / 2)), c);
    return set.release();
}

// smapoint: shadow map, colour
light *read_smapoint()
{
    shadowmap *m = getsymbolelarg(&pc)->getshadowmap();
    rgb c = colourarg();
    return make<l_shadowmap>(m, c);
}

constexpr kind_row<light *(*)()> light_kinds[] = {
    {light_point, "point", read_point},
    {light_sharpspot, "sharpspot", read_sharpspot},
    {light_softspot, "softspot", read_softspot},
    {light_projector1, "projector1", read_projector<l_projector1>},
    {light_projector21, "projector21", read_projector<l_projector21>},
    {light_projector21col, "projector21col", read_projector21col},
    {light_projector22, "projector22", read_projector22},
    {light_ambient, "ambient", read_ambient},
    {light_parallel, "parallel", read_parallel},
    {light_pointball, "pointball", read_pointball},
    {light_pointwall, "pointwall", read_pointwall},
    {light_smapoint, "smapoint", read_smapoint},
    {light_name, "name", read_wrapper<l_light>},
    {light_dirpoint, "dirpoint", read_dirpoint},
    {light_fadepoint, "fadepoint", read_fadepoint},
    {light_fade, "fade", read_wrapper<l_fadedist>},
};

} // namespace

const kwtable s_lights = kind_family<light_kinds, light_point, light_end>::words.data();

light *parselight(int kind)
{
    return read_kind(light_kinds, kind);
}
