// Light kinds: each reads its arguments in the order given with it and
// makes one light. Arguments are read into locals one statement at a time:
// the reading order is the scene's syntax.
#include "language/parsescene_lights.h"

#include "language/kinds.h"
#include "shading/lights.h"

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

// The light sets and the shadow-map lights are not made by this build yet:
// their words read as a word outside the table.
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
    {light_pointball, "pointball", nullptr},
    {light_pointwall, "pointwall", nullptr},
    {light_smapoint, "smapoint", nullptr},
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
