// The value commands (numbers, colours, vectors, axes and aliases, printed and
// changed) and the commands that set the global settings.
#include <cfloat>
#include <iostream>
#include <new>

#include "geometry/console.h"
#include "geometry/octree.h"
#include "language/commands.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "language/variant.h"
#include "rendering/settings.h"

// The symbol of that name, or a new one holding a fresh value of kind T.
template <class T> static symbol *find_or_add(const char *name)
{
    symbol *s = symbol::find(name);
    if (s) return s;
    T *value = new (std::nothrow) T();
    if (!value) throw error(err_memory);
    return symbol::add(name, value);
}

static symbol *find_existing(const char *name)
{
    symbol *s = symbol::find(name);
    if (!s) throw error(err_symbol);
    return s;
}

// ---- value commands ---------------------------------------------------------
void cmd_echo(char *)
{
    std::cout << gettextarg(&pc);
    endline();
}

void cmd_eval(char *)
{
    std::cout << getnumarg(&pc);
    endline();
}

// A new variable exists, holding 0, before its value is read, so a definition
// that refers to itself reads 0.
void cmd_varible(char *)
{
    symbol *s = find_or_add<sl_varible>(gettextarg(&pc));
    float v = getnumarg(&pc);
    s->value->setvalue(v);
}

void cmd_alias(char *)
{
    symbol *s = find_or_add<sl_alias>(gettextarg(&pc));
    s->value->setalias(gettextarg(&pc));
}

void cmd_value(char *) { find_existing(gettextarg(&pc))->value->print(); }

void cmd_color(char *)
{
    symbol *s = find_or_add<sl_color>(gettextarg(&pc));
    float r = getnumarg(&pc);
    float g = getnumarg(&pc);
    float b = getnumarg(&pc);
    s->value->set3(r, g, b);
}

void cmd_vector(char *)
{
    symbol *s = find_or_add<sl_vector>(gettextarg(&pc));
    float x = getnumarg(&pc);
    float y = getnumarg(&pc);
    float z = getnumarg(&pc);
    s->value->set3(x, y, z);
}

// Nine numbers when a digit or a point follows the name's separator directly;
// otherwise three vectors, the rows.
void cmd_axes(char *)
{
    symbol *s = find_or_add<sl_matrix>(gettextarg(&pc));
    axis a;
    if (isnum(*pc)) {
        float m[9];
        for (float &f : m) f = getnumarg(&pc);
        a = axis(vec(m[0], m[1], m[2]), vec(m[3], m[4], m[5]), vec(m[6], m[7], m[8]));
    } else {
        vec x = getvecarg(&pc);
        vec y = getvecarg(&pc);
        vec z = getvecarg(&pc);
        a = axis(x, y, z);
    }
    s->value->set9(a);
}

void cmd_eyeaxes(char *)
{
    symbol *s = find_or_add<sl_matrix>(gettextarg(&pc));
    s->value->set9(axis());
}

void cmd_hpbaxes(char *)
{
    symbol *s = find_or_add<sl_matrix>(gettextarg(&pc));
    float h = getnumarg(&pc);
    float p = getnumarg(&pc);
    float b = getnumarg(&pc);
    s->value->set9(HPB2axis(h, p, b));
}

void cmd_scale(char *)
{
    char *name = gettextarg(&pc);
    float f = getnumarg(&pc);
    find_existing(name)->value->scale(f);
}

void cmd_axesmult(char *)
{
    axis *a = find_existing(gettextarg(&pc))->value->get9();
    axis m = getaxisarg(&pc);
    *a *= m;
}

void cmd_vecmult(char *)
{
    float *f = find_existing(gettextarg(&pc))->value->get3();
    axis m = getaxisarg(&pc);
    vec v(f[0], f[1], f[2]);
    v *= m;
    f[0] = v.x;
    f[1] = v.y;
    f[2] = v.z;
}

void cmd_vecadd(char *)
{
    float *f = find_existing(gettextarg(&pc))->value->get3();
    vec d = getvecarg(&pc);
    f[0] += d.x;
    f[1] += d.y;
    f[2] += d.z;
}

// ---- setting commands -------------------------------------------------------
void cmd_camera(char *)
{
    switch (getenumarg(&pc, s_cams)) {
    case 1: // picture
        scene_camera.width = getintarg(&pc);
        scene_camera.height = getintarg(&pc);
        scene_camera.distance = getnumarg(&pc);
        campos = getvecarg(&pc);
        camaxis = getaxisarg(&pc);
        cammode = camera_mode::picture;
        break;
    case 2: // envmap
        scene_camera.width = getintarg(&pc);
        scene_camera.height = getintarg(&pc);
        campos = getvecarg(&pc);
        camaxis = getaxisarg(&pc);
        cammode = camera_mode::envmap;
        break;
    default:
        break;
    }
}

namespace {
// The kinds' forms in the common language: 0 (no word) and adaptive give the
// sensitivity in 256ths; adaptive and path go on with a second row count.
const antialias_form common_antialias_forms[4] = {
    {true, false, false}, {false, false, false}, {true, true, false}, {false, true, true}};
} // namespace

void cmd_antialias(char *)
{
    pc = skipws(pc);
    int kind = 0;
    if (isletter(*pc)) kind = getenumarg(&pc, s_aalias);
    antialiasmode = static_cast<antialias_mode>(kind);
    antialias_form const *forms = language->antialias_forms ? language->antialias_forms : common_antialias_forms;
    antialias_form const &form = forms[kind >= 0 && kind <= 3 ? kind : 0];
    float sens = getnumarg(&pc);
    antialiassens = form.divide ? sens / 256.0f : sens;
    antialiasrow = getintarg(&pc);
    if (form.row2) antialiasrow2 = getintarg(&pc);
    if (form.variance) antialiasvar = getnumarg(&pc);
}

// The name last given by outputto. The Radiance format renames the output
// only while the name is not one that outputto chose, even if that name
// reads "rend.bmp".
static const char *outputto_name = nullptr;

void reset_outputto() { outputto_name = nullptr; }

void cmd_outputto(char *)
{
    outputfilename = gettextarg(&pc);
    outputto_name = outputfilename;
}

void cmd_outputformat(char *)
{
    output_format = static_cast<picture_format>(getenumarg(&pc, s_outforms));
    if (output_format == picture_format::bmp) {
        output_gamma = getnumarg(&pc);
        output_exposure = getnumarg(&pc);
    } else if (output_format == picture_format::hdr) {
        if (outputfilename != outputto_name) outputfilename = "rend.hdr";
    }
}

void cmd_pixelorder(char *) { pxservnum = static_cast<pixel_order>(getenumarg(&pc, s_pxservs)); }

void cmd_energetic(char *) { scene_radiosity.iterations = getintarg(&pc); }

void cmd_recurse(char *) { maxrays = getintarg(&pc); }

void cmd_arecurse(char *) { maxacrays = getintarg(&pc); }

void cmd_statavg(char *) { ray_avg = getintarg(&pc); }

void cmd_maxraycolor(char *) { max_ray_col = vec2rgb(getvecarg(&pc)); }

void cmd_outsidesize(char *) { outsidesize = getnumarg(&pc); }

void cmd_causticspm(char *)
{
    caustics_photons = getintarg(&pc);
    phc_info.count = getintarg(&pc);
    phc_info.radius = getnumarg(&pc);
    phc_info.maxradius = getnumarg(&pc);
    phc_info.step = getnumarg(&pc);
    phc_testsphere = getnumarg(&pc);
}

void cmd_globalpm(char *)
{
    global_photons = getintarg(&pc);
    phg_info.count = getintarg(&pc);
    phg_info.radius = getnumarg(&pc);
    phg_info.maxradius = getnumarg(&pc);
    phg_info.step = getnumarg(&pc);
}

void cmd_globalpm2(char *)
{
    phgc_info.radius = getnumarg(&pc);
    phgc_info.maxradius = getnumarg(&pc);
    phgc_info.step = getnumarg(&pc);
    pmg_divider = getintarg(&pc);
}

// A distance limit of 0 means none.
void cmd_gradients(char *)
{
    irr_maxdist = getnumarg(&pc);
    if (irr_maxdist == 0.0f) irr_maxdist = FLT_MAX;
    pm_a = getnumarg(&pc);
}

void cmd_gradients2(char *)
{
    irr_mindist = getnumarg(&pc);
    if (!language->gradients2_floor_only) irr_gradscale = getnumarg(&pc);
}

void cmd_pmcorner(char *)
{
    pm_corner_dist = getnumarg(&pc);
    pm_corner_path = getintarg(&pc);
}

void cmd_oversample(char *) { antialias_oversample = getnumarg(&pc); }

void cmd_squareplanar(char *)
{
    lamp_adapt = getnumarg(&pc);
    lamp_rec_min = getintarg(&pc);
    lamp_rec_max = getintarg(&pc);
}

void cmd_planar(char *)
{
    lamp_var = getnumarg(&pc);
    lamp_probe = getintarg(&pc);
    lamp_full = getintarg(&pc);
}

void cmd_otree(char *)
{
    int depth = getintarg(&pc);
    int objs = getintarg(&pc);
    oct_tree.setparams(depth, objs);
}
