// The commands that build the scene's resources and contents: named shapes,
// blends, pictures, textures, mappings, surfaces, shadow maps and lights,
// objects, effects, object sets, bump maps and the background.
//
// Each command has a handler of its own below, separated from its neighbours,
// so that the body of one can be replaced without touching the others. Until
// a command is built, its handler reports the command word as unknown.
//
// A handler is called with `word`, where its command word began, and reads
// its arguments from `pc` (just after the word) with gettextarg, getnumarg,
// getintarg, getvecarg, getaxisarg, getenumarg, tryenumarg and
// getsymbolelarg.
#include <climits>
#include <memory>
#include <new>

#include "geometry/bitmap.h"
#include "geometry/objects.h"
#include "geometry/shapes.h"
#include "geometry/spotcone.h"
#include "language/commands.h"
#include "language/parseshape.h"
#include "language/parsescene.h"
#include "language/parsescene_lights.h"
#include "language/parsescene_surfaces.h"
#include "language/symbols.h"
#include "shading/background.h"
#include "shading/blends.h"
#include "shading/bump.h"
#include "shading/lights.h"
#include "shading/mapping.h"
#include "shading/surfaces.h"
#include "shading/texture.h"

// The answer of a command that is not built yet: "Unknown command" with the
// cursor back at the command word.
[[noreturn]] static void not_built(char *word)
{
    pc = word;
    throw error(err_command);
}

// ---- shared by the resource commands ----------------------------------------
// Resources are made without exceptions: a failed allocation is the scene
// error "No memory".
template <class T, class... A> static T *make(A &&...args)
{
    T *r = new (std::nothrow) T(static_cast<A &&>(args)...);
    if (!r) throw error(err_memory);
    return r;
}

// A new resource name must not name anything yet, whatever its kind.
static void name_unused(const char *name)
{
    if (symbol::find(name)) throw error(err_twice);
}

// Reads the name of a new resource, tests it and enters an empty holder of
// kind H under it before the kind word is read.
template <class H> static symbol *new_holder()
{
    const char *name = gettextarg(&pc);
    name_unused(name);
    return symbol::add(name, make<H>());
}

static rgb getcolarg(char **cursor) { return vec2rgb(getvecarg(cursor)); }

// The holder for a resource that was made before its name was tested: a name
// in use, or no memory for the holder, releases the resource and raises the
// error. The caller fills the holder and enters it.
template <class H, class R> static H *holder_for(const char *name, R *made)
{
    if (symbol::find(name)) {
        delete made;
        throw error(err_twice);
    }
    H *holder = new (std::nothrow) H();
    if (!holder) {
        delete made;
        throw error(err_memory);
    }
    return holder;
}

// ---- object ----------------------------------------------------------------
// Arguments: name of a shape, name of a surface, name of a blend, clauses.
// Clauses are read only for a shape with several surface indices and only
// when a clause word stands right at the cursor. The running index starts at
// 0 (the command's own surface), "next" adds one and "number" sets it.
void cmd_object(char *)
{
    shape *sh = getsymbolelarg(&pc)->getshape();
    surface *sf = getsymbolelarg(&pc)->getsurface();
    blend *bl = getsymbolelarg(&pc)->getblend();
    if (sh->maxsurface() > 1 && tryenumarg(&pc, object_subs)) {
        std::unique_ptr<objectmulti_p> o(make<objectmulti_p>(sh, sf, bl));
        int index = 0;
        while (int w = tryenumarg(&pc, object_subs)) {
            gettextarg(&pc);
            if (w == 1) {
                if (index < INT_MAX) index++;
            } else {
                index = getintarg(&pc);
            }
            o->setsurface(index, getsymbolelarg(&pc)->getsurface());
            o->setblend(index, getsymbolelarg(&pc)->getblend());
        }
        objs.add(o.release());
    } else {
        objs.add(make<object_p>(sh, sf, bl));
    }
}

// ---- light -----------------------------------------------------------------
// Arguments: kind word in s_lights, the kind's arguments.
void cmd_light(char *)
{
    int kind = getenumarg(&pc, s_lights);
    light *l = parselight(kind);
    if (!l) throw error(err_memory);
    lghts.add(l);
}

// ---- shape -----------------------------------------------------------------
// Arguments: text, kind word in s_shapes, the kind's arguments. The holder
// enters the table before the kind is read.
void cmd_shape(char *)
{
    symbol *s = new_holder<sl_shape>();
    int kind = getenumarg(&pc, s_shapes);
    s->value->setdata(parseshape(kind));
}

// ---- blend -----------------------------------------------------------------
// Arguments: text, kind word in s_blends, the kind's arguments.
const char *const s_blends[] = {"total", "partial", "none", "superficial", KW_END};

void cmd_blend(char *)
{
    symbol *s = new_holder<sl_blend>();
    blend *b;
    switch (getenumarg(&pc, s_blends)) {
    case 1:
        b = make<b_total>();
        break;
    case 2: {
        rgb k = getcolarg(&pc);
        b = make<b_partial>(k);
        break;
    }
    case 3:
        b = make<blend>();
        break;
    case 4: {
        texture *t = getsymbolelarg(&pc)->gettexture();
        b = make<b_superficial>(t);
        break;
    }
    default:
        throw error(err_symbol);
    }
    s->value->setdata(b);
}

// ---- bitmap ----------------------------------------------------------------
// Arguments: text, text (file name).
// The picture is read before its name is tested, so a missing file reports
// its I/O error even under a name that is in use.
template <class P> static void load_picture()
{
    const char *name = gettextarg(&pc);
    const char *file = gettextarg(&pc);
    P *pic = make<P>(file);
    if (!pic->ok()) {
        delete pic;
        throw error(err_io);
    }
    sl_bitmap *holder = holder_for<sl_bitmap>(name, pic);
    holder->setdata(static_cast<bitmap *>(pic));
    symbol::add(name, holder);
}

void cmd_bitmap(char *) { load_picture<bmp_8>(); }

// ---- texture ---------------------------------------------------------------
// Arguments: text, kind word in s_textures, the kind's arguments.
const char *const s_textures[] = {"color", "bitmap", "bitmapbness", KW_END};

void cmd_texture(char *)
{
    symbol *s = new_holder<sl_texture>();
    texture *t;
    switch (getenumarg(&pc, s_textures)) {
    case 1: {
        rgb c = getcolarg(&pc);
        t = make<t_color>(c);
        break;
    }
    case 2: {
        mapping *m = getsymbolelarg(&pc)->getmapping();
        bitmap *b = getsymbolelarg(&pc)->getbitmap();
        t = make<t_dside_p>(m, b);
        break;
    }
    case 3: {
        mapping *m = getsymbolelarg(&pc)->getmapping();
        bitmap *b = getsymbolelarg(&pc)->getbitmap();
        float bness = getnumarg(&pc);
        t = make<t_dsidebness_p>(m, b, bness);
        break;
    }
    default:
        throw error(err_symbol);
    }
    s->value->setdata(t);
}

// ---- mapping ---------------------------------------------------------------
// Arguments: text, kind word in s_mappings, the kind's arguments.
const char *const s_mappings[] = {"rect", "sphere", "tube", KW_END};

void cmd_mapping(char *)
{
    symbol *s = new_holder<sl_mapping>();
    mapping *m;
    switch (getenumarg(&pc, s_mappings)) {
    case 1: {
        vec u = getvecarg(&pc);
        vec v = getvecarg(&pc);
        vec o = getvecarg(&pc);
        m = make<m_rect>(axis(u, v, o));
        break;
    }
    case 2: {
        vec c = getvecarg(&pc);
        axis a = getaxisarg(&pc);
        m = make<m_sphere>(c, a);
        break;
    }
    case 3: {
        vec c = getvecarg(&pc);
        axis a = getaxisarg(&pc);
        float len = getnumarg(&pc);
        m = make<m_tube>(c, a, len);
        break;
    }
    default:
        throw error(err_symbol);
    }
    s->value->setdata(m);
}

// ---- surface ---------------------------------------------------------------
// Arguments: text, kind word in s_surfaces, the kind's arguments.
void cmd_surface(char *)
{
    symbol *s = new_holder<sl_surface>();
    int kind = getenumarg(&pc, s_surfaces);
    s->value->setdata(parsesurface(kind));
}

// ---- bump ------------------------------------------------------------------
// Arguments: name of a surface, name of a mapping, name of a picture, number.
// Making the bump map rewrites the picture in place into height differences;
// the surface then owns the bump and releases the one it had.
void cmd_bump(char *)
{
    surface *sf = getsymbolelarg(&pc)->getsurface();
    mapping *m = getsymbolelarg(&pc)->getmapping();
    bitmap *pic = getsymbolelarg(&pc)->getbitmap();
    float depth = getnumarg(&pc);
    bmp_8 *p8 = pic->bmp8();
    if (!p8) throw error(err_type);
    sf->changebump(make<b_texture_p>(p8, m, depth));
}

// ---- background ------------------------------------------------------------
// Arguments: kind word in s_backs, the kind's arguments.
// bitmap2 stands before bitmap, which it extends by a digit.
const char *const s_backs[] = {"color", "sky", "bitmap2", "bitmap", "spheremap", "lightmap", KW_END};

void cmd_background(char *)
{
    background *b;
    switch (getenumarg(&pc, s_backs)) {
    case 1: {
        rgb c = getcolarg(&pc);
        b = make<background_col>(c);
        break;
    }
    case 2: {
        rgb horizon = getcolarg(&pc);
        rgb zenith = getcolarg(&pc);
        rgb nadir = getcolarg(&pc);
        vec up = getvecarg(&pc);
        b = make<background_sky>(horizon, zenith, nadir, up);
        break;
    }
    case 3: {
        bitmap *p1 = getsymbolelarg(&pc)->getbitmap();
        bitmap *p2 = getsymbolelarg(&pc)->getbitmap();
        axis a = getaxisarg(&pc);
        b = make<background_texture2>(p1, p2, a);
        break;
    }
    case 4: {
        bitmap *p = getsymbolelarg(&pc)->getbitmap();
        vec x = getvecarg(&pc);
        vec z = getvecarg(&pc);
        b = make<background_texture>(p, axis(x, vec(0, 1, 0), z));
        break;
    }
    case 5: {
        bitmap *p = getsymbolelarg(&pc)->getbitmap();
        axis a = getaxisarg(&pc);
        b = make<background_spheremap>(p, a);
        break;
    }
    case 6: {
        bitmap *p = getsymbolelarg(&pc)->getbitmap();
        axis a = getaxisarg(&pc);
        b = make<background_lightmap>(p, a);
        break;
    }
    default:
        throw error(err_symbol);
    }
    if (back != &stdback) delete back;
    back = b;
}

// ---- shared by the spot commands ------------------------------------------
// Arguments: vector, axes, one or two angles, colour, number, number, read
// one statement at a time in that order. A single angle stands in both.
namespace {
struct spot_args {
    vec apex;
    axis frame;
    float angle1, angle2;
    rgb colour;
    float intensity, falloff;
    explicit spot_args(int angles)
    {
        apex = getvecarg(&pc);
        frame = getaxisarg(&pc);
        angle1 = getnumarg(&pc);
        angle2 = angles > 1 ? getnumarg(&pc) : angle1;
        colour = getcolarg(&pc);
        intensity = getnumarg(&pc);
        falloff = getnumarg(&pc);
    }
};
} // namespace

// ---- spot ------------------------------------------------------------------
// Arguments: vector, axes, number, colour, number, number.
// The visible cone of a spot, without light of its own.
void cmd_spot(char *)
{
    spot_args a(1);
    objs.add(make<spotcone>(a.apex, a.frame, a.angle1, a.colour, a.intensity, a.falloff));
}

// ---- lightspot -------------------------------------------------------------
// Arguments: vector, axes, number, colour, number, number.
// The cone goes to objs and a sharp spot of the same cone to lghts.
void cmd_lightspot(char *)
{
    spot_args a(1);
    objs.add(make<spotcone>(a.apex, a.frame, a.angle1, a.colour, a.intensity, a.falloff));
    lghts.add(make<l_spot>(a.apex, a.frame.Z, a.colour, a.angle1));
}

// ---- softlightspot ---------------------------------------------------------
// Arguments: vector, axes, number, number, colour, number, number.
// The cone takes the mean angle; the soft spot from the first angle to the
// second goes to lghts.
void cmd_softlightspot(char *)
{
    spot_args a(2);
    float mean = (a.angle1 + a.angle2) / 2.0f;
    objs.add(make<spotcone>(a.apex, a.frame, mean, a.colour, a.intensity, a.falloff));
    lghts.add(make<l_spotf>(a.apex, a.frame.Z, a.colour, a.angle1, a.angle2));
}

// ---- shadowmap -------------------------------------------------------------
// Arguments: text, vector, integer, integer.
void cmd_shadowmap(char *word) { not_built(word); }

// ---- enviroment ------------------------------------------------------------
// Arguments: kind word in s_envs, the kind's arguments.
void cmd_enviroment(char *word) { not_built(word); }

// ---- lightdefine -----------------------------------------------------------
// Arguments: text, kind word in s_lights, the kind's arguments.
// The light is made before its name is tested. It goes to no scene list: it
// lights only through the lights and effects that name it.
void cmd_lightdefine(char *)
{
    const char *name = gettextarg(&pc);
    int kind = getenumarg(&pc, s_lights);
    light *l = parselight(kind);
    if (!l) throw error(err_memory);
    sl_light *holder = holder_for<sl_light>(name, l);
    deflghts.add(l);
    holder->setdata(l);
    symbol::add(name, holder);
}

// ---- objectset -------------------------------------------------------------
// Arguments: kind word in s_obsts, the kind's arguments, clauses.
void cmd_objectset(char *word) { not_built(word); }

// ---- floatmap --------------------------------------------------------------
// Arguments: text, text (file name).
void cmd_floatmap(char *) { load_picture<bmp_float>(); }
