// Light kinds: each reads its arguments in the order given with it and
// makes one light. Arguments are read into locals one statement at a time:
// the reading order is the scene's syntax.
#include "language/parsescene_lights.h"

#include <new>

#include "language/parsescene.h"
#include "language/symbols.h"
#include "shading/lights.h"

// The position of a word is its kind number.
const char *const s_lights[] = {"point",       "sharpspot", "softspot",  "projector1", "projector21", "projector21col",
                                "projector22", "ambient",   "parallel",  "pointball",  "pointwall",   "smapoint",
                                "name",        "dirpoint",  "fadepoint", "fade",       KW_END};

namespace {

template <class T, class... A> light *make(A &&...args) { return new (std::nothrow) T(static_cast<A &&>(args)...); }

rgb getcolarg() { return vec2rgb(getvecarg(&pc)); }

bitmap *getpicarg() { return getsymbolelarg(&pc)->getbitmap(); }

light *getlightarg() { return getsymbolelarg(&pc)->getlight(); }

} // namespace

light *parselight(int kind)
{
    switch (kind) {
    case 1: { // point: position, colour
        vec p = getvecarg(&pc);
        rgb c = getcolarg();
        return make<l_point>(p, c);
    }
    case 2: { // sharpspot: position, direction, colour, angle
        vec p = getvecarg(&pc);
        vec d = getvecarg(&pc);
        rgb c = getcolarg();
        float a = getnumarg(&pc);
        return make<l_spot>(p, d, c, a);
    }
    case 3: { // softspot: position, direction, colour, inner, outer
        vec p = getvecarg(&pc);
        vec d = getvecarg(&pc);
        rgb c = getcolarg();
        float inner = getnumarg(&pc);
        float outer = getnumarg(&pc);
        return make<l_spotf>(p, d, c, inner, outer);
    }
    case 4: { // projector1: position, frame, picture
        vec p = getvecarg(&pc);
        axis a = getaxisarg(&pc);
        bitmap *b = getpicarg();
        return make<l_projector1>(p, a, b);
    }
    case 5: { // projector21: position, frame, picture
        vec p = getvecarg(&pc);
        axis a = getaxisarg(&pc);
        bitmap *b = getpicarg();
        return make<l_projector21>(p, a, b);
    }
    case 6: { // projector21col: position, frame, picture, colour
        vec p = getvecarg(&pc);
        axis a = getaxisarg(&pc);
        bitmap *b = getpicarg();
        rgb c = getcolarg();
        return make<l_projector21col>(p, a, b, c);
    }
    case 7: { // projector22: position, frame, front picture, back picture
        vec p = getvecarg(&pc);
        axis a = getaxisarg(&pc);
        bitmap *f = getpicarg();
        bitmap *b = getpicarg();
        return make<l_projector22>(p, a, f, b);
    }
    case 8: { // ambient: colour
        rgb c = getcolarg();
        return make<light>(c);
    }
    case 9: { // parallel: direction of travel, colour
        vec d = getvecarg(&pc);
        rgb c = getcolarg();
        return make<l_parallel>(c, d);
    }
    case 13: { // name: a named light
        light *t = getlightarg();
        return make<l_light>(t);
    }
    case 14: { // dirpoint: position, direction, colour
        vec p = getvecarg(&pc);
        vec d = getvecarg(&pc);
        rgb c = getcolarg();
        return make<l_dpoint>(p, d, c);
    }
    case 15: { // fadepoint: position, colour
        vec p = getvecarg(&pc);
        rgb c = getcolarg();
        return make<l_fadepoint>(p, c);
    }
    case 16: { // fade: a named light
        light *t = getlightarg();
        return make<l_fadedist>(t);
    }
    default:
        // Not in the table, or a kind (light sets, shadow-map lights) that
        // this build does not make yet.
        throw error(err_symbol);
    }
}
