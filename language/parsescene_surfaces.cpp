// Surface kinds: each reads its arguments in the order given with it and
// makes one surface. Arguments are read into locals one statement at a time:
// the reading order is the scene's syntax.
#include "language/parsescene_surfaces.h"

#include <new>

#include "language/parsescene.h"
#include "language/parsescene_surfaces2.h"
#include "language/symbols.h"
#include "shading/surfaces.h"

// The position of a word is its kind number. A word stands before a shorter
// word that it extends by a digit (glass2 before glass, nrgshaded2 before
// nrgshaded, pmdirect2 before pmdirect). The empty words match a kind word
// that does not begin with a letter or '_' and make nothing.
const char *const s_surfaces[] = {
    "multi",          "metalic",           "shaded",             "default",         "shadereflect",
    "zerotransmulti", "zeroglassmulti",    "zerotransglass",     "shademetrefl",    "energetic",
    "smoothenergetic", "shenergetic",      "shsmoothenergetic",  "sdenergetic",     "sdsmoothenergetic",
    "shsdenergetic",  "shsdsmoothenergetic", "hybrid2",          "hybrid3",         "hybrid4",
    "reflect",        "black",             "hybridrgb",          "transparent",     "glasstransparent2",
    "colored",        "glass2",            "stransparent",       "filtermetalic",   "sglasstransparent2",
    "glass",          "sglasstransparent", "in",                 "out",             "shademap",
    "reflectmap",     "envmap",            "blurmetalic",        "blur",            "filter",
    "dside",          "stat",              "color",              "statreflect",     "dispglass",
    "",               "statcoslight",      "qstat",              "qstatreflect",    "",
    "",               "pmcshaded",         "glasstransparent",   "pmdirect2",       "cshaded",
    "gradcachetest",  "nrgshaded2",        "nrgcshaded2",        "pmshaded",        "gstat",
    "nrgshaded",      "nrgcshaded",        "light",              "pmdirect",        "astat",
    "fresnel",        KW_END};

namespace {

template <class T, class... A> surface *make(A &&...args)
{
    return new (std::nothrow) T(static_cast<A &&>(args)...);
}

texture *gettexarg() { return getsymbolelarg(&pc)->gettexture(); }

bitmap *getpicarg() { return getsymbolelarg(&pc)->getbitmap(); }

// Kinds of the table that this build does not make yet answer as a word
// outside the table does.
[[noreturn]] void unknown() { throw error(err_symbol); }

} // namespace

surface *parsesurface1(int kind)
{
    switch (kind) {
    case 3: { // shaded: texture
        texture *t = gettexarg();
        return make<s_shadedshadowed_p>(t);
    }
    case 4: // default
        return make<s_default>();
    case 21: { // reflect: exponent
        float e = getnumarg(&pc);
        return make<s_reflect>(e);
    }
    case 22: // black
        return make<s_black>();
    case 26: { // colored: texture
        texture *t = gettexarg();
        return make<s_shadowed_p>(t);
    }
    default:
        unknown();
    }
}

surface *parsesurface2(int kind)
{
    switch (kind) {
    case 35: { // shademap: texture, picture, scale
        texture *t = gettexarg();
        bitmap *b = getpicarg();
        float s = getnumarg(&pc);
        return make<s_shademap>(t, b, s);
    }
    case 36: { // reflectmap: texture, picture, scale
        texture *t = gettexarg();
        bitmap *b = getpicarg();
        float s = getnumarg(&pc);
        return make<s_reflectmap>(t, b, s);
    }
    case 37: { // envmap: frame, picture
        axis a = getaxisarg(&pc);
        bitmap *b = getpicarg();
        return make<s_envmap>(a, b);
    }
    case 43: { // color: texture
        texture *t = gettexarg();
        return make<s_color>(t);
    }
    case 46: // the empty words
    case 50:
    case 51:
        return nullptr;
    case 47: { // statcoslight: texture
        texture *t = gettexarg();
        return make<s_coscolor>(t);
    }
    default:
        unknown();
    }
}

surface *parsesurface3(int kind)
{
    switch (kind) {
    case 63: { // light: emission texture
        texture *t = gettexarg();
        return make<s_light>(t);
    }
    default:
        unknown();
    }
}

surface *parsesurface(int kind)
{
    surface *s;
    if (ismirrorkind(kind)) {
        s = parsemirrorkind(kind);
        if (!s) throw error(err_memory);
        return s;
    }
    switch (kind / 30) {
    case 0: s = parsesurface1(kind); break;
    case 1: s = parsesurface2(kind); break;
    default: s = parsesurface3(kind); break;
    }
    if (!s) throw error(err_memory);
    return s;
}
