// The commands that build the scene's resources and contents: named shapes,
// blends, pictures, textures, mappings, surfaces, shadow maps and lights,
// objects, effects, object sets, bump maps and the background.
//
// Each command has a handler of its own below, separated from its neighbours,
// so that the body of one can be replaced without touching the others.
//
// A handler is called with `word`, where its command word began, and reads
// its arguments from `pc` (just after the word) with gettextarg, getnumarg,
// getintarg, getvecarg, getaxisarg, getenumarg, tryenumarg and
// getsymbolelarg.
#include <climits>
#include <memory>

#include "geometry/bitmap.h"
#include "geometry/lightwave.h"
#include "geometry/objects.h"
#include "geometry/objectsets.h"
#include "geometry/shapes.h"
#include "language/commands.h"
#include "language/kinds.h"
#include "language/objectset_surfaces.h"
#include "language/parsescene.h"
#include "language/parsescene_lights.h"
#include "language/parsescene_surfaces.h"
#include "language/parseshape.h"
#include "language/resources.h"
#include "language/symbols.h"
#include "language/variant.h"
#include "rendering/settings.h"
#include "shading/background.h"
#include "shading/blends.h"
#include "shading/bump.h"
#include "shading/enviroment.h"
#include "shading/lights.h"
#include "shading/mapping.h"
#include "shading/shadowmap.h"
#include "shading/spotcone.h"
#include "shading/surfaces.h"
#include "shading/texture.h"

// ---- shared by the resource commands ----------------------------------------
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

// The named resource commands: the new name, the kind word of the family's
// table, then the kind's arguments.
template <class H, class T, std::size_t N>
static void named_resource(kind_row<T *(*)()> const (&table)[N], kwtable words)
{
    symbol *s = new_holder<H>();
    s->value->setdata(read_kind(table, getenumarg(&pc, words)));
}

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
// The surface index after one clause of object or objectset: "next" steps
// it by one, "number" reads it.
static int clause_index(int word, int index)
{
    gettextarg(&pc);
    if (word == 1) return index < INT_MAX ? index + 1 : index;
    return getintarg(&pc);
}

void cmd_object(char *)
{
    shape *sh = getsymbolelarg(&pc)->getshape();
    surface *sf = surfacearg();
    blend *bl = getsymbolelarg(&pc)->getblend();
    if (sh->maxsurface() > 1 && tryenumarg(&pc, object_subs)) {
        std::unique_ptr<objectmulti_p> o(make<objectmulti_p>(sh, sf, bl));
        int index = 0;
        while (int w = tryenumarg(&pc, object_subs)) {
            index = clause_index(w, index);
            o->setsurface(index, surfacearg());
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
namespace {
blend *read_total() { return make<b_total>(); }

// partial: absorption distance per channel
blend *read_partial()
{
    rgb k = colourarg();
    return make<b_partial>(k);
}

blend *read_none() { return make<b_none>(); }

// superficial: the filtering texture
blend *read_superficial()
{
    texture *t = texturearg();
    return make<b_superficial>(t);
}

constexpr kind_row<blend *(*)()> blend_kinds[] = {
    {blend_total, "total", read_total},
    {blend_partial, "partial", read_partial},
    {blend_none, "none", read_none},
    {blend_superficial, "superficial", read_superficial},
};
} // namespace

const kwtable s_blends = kind_family<blend_kinds, blend_total, blend_end>::words.data();

void cmd_blend(char *) { named_resource<sl_blend>(blend_kinds, s_blends); }

// ---- bitmap ----------------------------------------------------------------
// Arguments: text, text (file name).
// The picture is read before its name is tested, so a missing file reports
// its I/O error even under a name that is in use.
template <class P> static P *load_picture()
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
    return pic;
}

// The picture reads its bytes with the scene's input levels.
void cmd_bitmap(char *)
{
    bmp_8 *pic = load_picture<bmp_8>();
    pic->input = gamma_exposure{scene_output.input_gamma, scene_output.input_exposure};
}

// ---- texture ---------------------------------------------------------------
// Arguments: text, kind word in s_textures, the kind's arguments.
namespace {
// color: the colour
texture *read_colour()
{
    rgb c = colourarg();
    return make<t_color>(c);
}

// bitmap: mapping, picture
texture *read_bitmap()
{
    mapping *m = getsymbolelarg(&pc)->getmapping();
    bitmap *b = picturearg();
    return make<t_dside_p>(m, b);
}

// bitmapbness: mapping, picture, brightness
texture *read_bitmapbness()
{
    mapping *m = getsymbolelarg(&pc)->getmapping();
    bitmap *b = picturearg();
    float bness = getnumarg(&pc);
    return make<t_dsidebness_p>(m, b, bness);
}

constexpr kind_row<texture *(*)()> texture_kinds[] = {
    {texture_color, "color", read_colour},
    {texture_bitmap, "bitmap", read_bitmap},
    {texture_bitmapbness, "bitmapbness", read_bitmapbness},
};
} // namespace

const kwtable s_textures = kind_family<texture_kinds, texture_color, texture_end>::words.data();

void cmd_texture(char *) { named_resource<sl_texture>(texture_kinds, s_textures); }

// ---- mapping ---------------------------------------------------------------
// Arguments: text, kind word in s_mappings, the kind's arguments.
namespace {
// rect: the directions U and V, the origin O
mapping *read_rect()
{
    vec u = getvecarg(&pc);
    vec v = getvecarg(&pc);
    vec o = getvecarg(&pc);
    return make<m_rect>(axis(u, v, o));
}

// sphere: centre, frame
mapping *read_sphere()
{
    vec c = getvecarg(&pc);
    axis a = getaxisarg(&pc);
    return make<m_sphere>(c, a);
}

// tube: centre, frame, length
mapping *read_tube()
{
    vec c = getvecarg(&pc);
    axis a = getaxisarg(&pc);
    float len = getnumarg(&pc);
    return make<m_tube>(c, a, len);
}

constexpr kind_row<mapping *(*)()> mapping_kinds[] = {
    {mapping_rect, "rect", read_rect},
    {mapping_sphere, "sphere", read_sphere},
    {mapping_tube, "tube", read_tube},
};
} // namespace

const kwtable s_mappings = kind_family<mapping_kinds, mapping_rect, mapping_end>::words.data();

void cmd_mapping(char *) { named_resource<sl_mapping>(mapping_kinds, s_mappings); }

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
    surface *sf = surfacearg();
    mapping *m = getsymbolelarg(&pc)->getmapping();
    bitmap *pic = picturearg();
    float depth = getnumarg(&pc);
    bmp_8 *p8 = pic->bmp8();
    if (!p8) throw error(err_type);
    sf->changebump(make<b_texture_p>(p8, m, depth));
}

// ---- background ------------------------------------------------------------
// Arguments: kind word in s_backs, the kind's arguments.
namespace {
// color: the colour
background *read_plain()
{
    rgb c = colourarg();
    return make<background_col>(c);
}

// sky: horizon, zenith and nadir colours, the up direction
background *read_sky()
{
    rgb horizon = colourarg();
    rgb zenith = colourarg();
    rgb nadir = colourarg();
    vec up = getvecarg(&pc);
    return make<background_sky>(horizon, zenith, nadir, up);
}

// bitmap2: two pictures, frame
background *read_bitmap2()
{
    bitmap *p1 = picturearg();
    bitmap *p2 = picturearg();
    axis a = getaxisarg(&pc);
    return make<background_texture2>(p1, p2, a);
}

// bitmap: picture, the directions X and Z
background *read_picture()
{
    bitmap *p = picturearg();
    vec x = getvecarg(&pc);
    vec z = getvecarg(&pc);
    return make<background_texture>(p, axis(x, vec(0, 1, 0), z));
}

// spheremap, lightmap: picture, frame
template <class B> background *read_framed()
{
    bitmap *p = picturearg();
    axis a = getaxisarg(&pc);
    return make<B>(p, a);
}

// bitmap2 stands before bitmap, which it extends by a digit.
constexpr kind_row<background *(*)()> background_kinds[] = {
    {back_color, "color", read_plain},
    {back_sky, "sky", read_sky},
    {back_bitmap2, "bitmap2", read_bitmap2},
    {back_bitmap, "bitmap", read_picture},
    {back_spheremap, "spheremap", read_framed<background_spheremap>},
    {back_lightmap, "lightmap", read_framed<background_lightmap>},
};
} // namespace

const kwtable s_backs = kind_family<background_kinds, back_color, back_end>::words.data();

void cmd_background(char *)
{
    background *b = read_kind(background_kinds, getenumarg(&pc, s_backs));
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
        colour = colourarg();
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
// Arguments: text, vector, integer, integer. The name is tested after the
// arguments, before the map is made; the map is rendered by its stage.
void cmd_shadowmap(char *)
{
    const char *name = gettextarg(&pc);
    vec p = getvecarg(&pc);
    int w = getintarg(&pc);
    int h = getintarg(&pc);
    name_unused(name);
    shadowmap *m = make<shadowmap>(p, w, h);
    sl_shadowmap *holder = holder_for<sl_shadowmap>(name, m);
    holder->setdata(m);
    symbol::add(name, holder);
}

// ---- enviroment ------------------------------------------------------------
// Arguments: kind word in s_envs, the kind's arguments.
namespace {
// fade: distance
enviroment *read_fade()
{
    float d = getnumarg(&pc);
    return make<ev_fade>(d);
}

// colorfade: fog colour, distance
enviroment *read_colorfade()
{
    rgb fog = colourarg();
    float d = getnumarg(&pc);
    return make<ev_colorfade>(fog, d);
}

// veffect: a named light, density, start, first step, last step, steps
enviroment *read_veffect()
{
    light *l = getsymbolelarg(&pc)->getlight();
    float density = getnumarg(&pc);
    float start = getnumarg(&pc);
    float first = getnumarg(&pc);
    float last = getnumarg(&pc);
    int steps = getintarg(&pc);
    return make<ev_volumetric>(l, density, start, first, last, steps);
}

// volume: texture, maxdepth, threshold, maxdist, gatherstep, photonstep,
// radius; the effect draws its first random number as it is made. A
// language with its own volume effect reads the texture alone.
enviroment *read_volume()
{
    texture *t = texturearg();
    if (language->volume_effect) {
        enviroment *e = language->volume_effect(t);
        if (!e) throw error(err_memory);
        return e;
    }
    int maxdepth = getintarg(&pc);
    float threshold = getnumarg(&pc);
    float maxdist = getnumarg(&pc);
    float gatherstep = getnumarg(&pc);
    float photonstep = getnumarg(&pc);
    float radius = getnumarg(&pc);
    return make<ev_cvolumetric>(t, maxdepth, threshold, maxdist, gatherstep, photonstep, radius);
}

constexpr kind_row<enviroment *(*)()> env_kinds[] = {
    {env_fade, "fade", read_fade},
    {env_colorfade, "colorfade", read_colorfade},
    {env_veffect, "veffect", read_veffect},
    {env_volume, "volume", read_volume},
};
} // namespace

const kwtable s_envs = kind_family<env_kinds, env_fade, env_end>::words.data();

// A word of no effect kind makes nothing, which the language reports as
// "No memory".
void cmd_enviroment(char *)
{
    auto const *row = kind_at(env_kinds, getenumarg(&pc, s_envs));
    if (!row) throw error(err_memory);
    envs.add(row->read());
}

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
namespace {
// A set that loaded nothing is an unreadable file. A loaded one joins osets
// before its objects join objs, so that they never point into a set that
// nothing owns.
void keep_set(std::unique_ptr<os_lwob> set)
{
    if (!set->ok()) throw error(err_io);
    os_lwob *s = set.get();
    osets.add(set.release());
    s->addobs();
}

// inttrimesh: position, frame, smoothing angle, file, surface, blend; then
// clauses, read while the text right at pc begins with a clause word (the
// set has no surface count to gate them by until the file is read), each
// giving the surface and blend of the next or a numbered surface index.
void read_lwob_set()
{
    vec pos = getvecarg(&pc);
    axis frame = getaxisarg(&pc);
    float angle = getnumarg(&pc);
    const char *file = gettextarg(&pc);
    surface *sf = surfacearg();
    blend *bl = getsymbolelarg(&pc)->getblend();
    // The file is read with the reader of the language in force.
    std::unique_ptr<meshloader> reader(open_mesh_reader(file));
    if (!reader) throw error(err_memory);
    std::unique_ptr<os_lwob> set(make<os_lwob>(*reader, pos, frame, angle, sf, bl));
    reader.reset();
    if (!set->ok()) throw error(err_io);
    int index = 0;
    while (int w = tryenumarg(&pc, object_subs)) {
        index = clause_index(w, index);
        surface *s = surfacearg();
        blend *b = getsymbolelarg(&pc)->getblend();
        set->setdata(index, s, b);
    }
    keep_set(std::move(set));
}

// lwo2: position, frame, file; the surfaces come from the file.
void read_lwo2_set()
{
    vec pos = getvecarg(&pc);
    axis frame = getaxisarg(&pc);
    const char *file = gettextarg(&pc);
    keep_set(std::unique_ptr<os_lwob>(make<os_lwo2_scene>(file, pos, frame)));
}

constexpr kind_row<void (*)()> obset_kinds[] = {
    {obset_inttrimesh, "inttrimesh", read_lwob_set},
    {obset_lwo2, "lwo2", read_lwo2_set},
};
} // namespace

const kwtable s_obsts = kind_family<obset_kinds, obset_inttrimesh, obset_end>::words.data();

// A word of no set kind does nothing further.
void cmd_objectset(char *)
{
    kwtable kinds = language->objectset_kinds ? language->objectset_kinds : s_obsts;
    if (auto const *row = kind_at(obset_kinds, getenumarg(&pc, kinds))) row->read();
}

// ---- floatmap --------------------------------------------------------------
// Arguments: text, text (file name).
void cmd_floatmap(char *) { load_picture<bmp_float>(); }
