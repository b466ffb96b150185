// The command loop, the command table of the common language and the readers
// of vector, axis, keyword and symbol arguments.
#include "language/parsescene.h"

#include <cstring>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "shading/background.h"
#include "shading/lights.h"
#include "language/commands.h"
#include "language/symbols.h"
#include "language/variant.h"
#include "rendering/settings.h"

// ---- the common language --------------------------------------------------
// The index of a word selects its handler; the variant build keeps the first
// 55 entries with the same indices, so the order is fixed.
const char *const commands[] = {
    "'",           "%",          "rem",           "end",        "echo",       ";",
    "eval",        "varible",    "alias",         "object",     "light",      "value",
    "color",       "vector",     "shape",         "axes",       "eyeaxes",    "hpbaxes",
    "blend",       "bitmap",     "texture",       "mapping",    "surface",    "bump",
    "background",  "spot",       "lightspot",     "softlightspot", "camera",  "antialias",
    "outputto",    "energetic",  "recurse",       "scale",      "/",          "shadowmap",
    "enviroment",  "lightdefine", "otree",        "objectset",  "maxraycolor", "statavg",
    "causticspm",  "globalpm2",  "outsidesize",   "gradients2", "pixelorder", "pmcorner",
    "axesmult",    "globalpm",   "variable",      "floatmap",   "arecurse",   "outputformat",
    "gradients",   "oversample", "squareplanar",  "planar",     "vecmult",    "vecadd",
    KW_END};

const command_handler common_handlers[] = {
    cmd_comment,     cmd_comment,     cmd_comment,     cmd_end,          cmd_echo,         cmd_nothing,
    cmd_eval,        cmd_varible,     cmd_alias,       cmd_object,       cmd_light,        cmd_value,
    cmd_color,       cmd_vector,      cmd_shape,       cmd_axes,         cmd_eyeaxes,      cmd_hpbaxes,
    cmd_blend,       cmd_bitmap,      cmd_texture,     cmd_mapping,      cmd_surface,      cmd_bump,
    cmd_background,  cmd_spot,        cmd_lightspot,   cmd_softlightspot, cmd_camera,      cmd_antialias,
    cmd_outputto,    cmd_energetic,   cmd_recurse,     cmd_scale,        cmd_comment,      cmd_shadowmap,
    cmd_enviroment,  cmd_lightdefine, cmd_otree,       cmd_objectset,    cmd_maxraycolor,  cmd_statavg,
    cmd_causticspm,  cmd_globalpm2,   cmd_outsidesize, cmd_gradients2,   cmd_pixelorder,   cmd_pmcorner,
    cmd_axesmult,    cmd_globalpm,    cmd_varible,     cmd_floatmap,     cmd_arecurse,     cmd_outputformat,
    cmd_gradients,   cmd_oversample,  cmd_squareplanar, cmd_planar,      cmd_vecmult,      cmd_vecadd};

static_assert(sizeof common_handlers / sizeof common_handlers[0] == sizeof commands / sizeof commands[0] - 1,
              "one handler per command word");

const language_variant common_language = {"$VER: Pellar 1.3", commands,         common_handlers, singops,
                                          common_functions,   getvecarg_common, getaxisarg_common};

const language_variant *language = &common_language;

const char *const s_cams[] = {"picture", "envmap", KW_END};
const char *const s_aalias[] = {"uniform", "adaptive", "path", KW_END};
const char *const s_outforms[] = {"bmp", "hdr", KW_END};
const char *const s_pxservs[] = {"scanline", "scanrow", "progressive", "random", KW_END};

// ---- command loop -----------------------------------------------------------
static bool scene_ended = false;

void parsescene(char *text)
{
    scene_ended = false;
    pc = text;
    while (*pc) {
        pc = skipws(pc);
        if (!*pc) break;
        char *word = pc;
        int c = complist(pc, language->commands);
        if (c) {
            pc += std::strlen(language->commands[c - 1]);
            language->handlers[c - 1](word);
        } else if (*pc == '%' || *pc == '/' || *pc == '\'') {
            // A comment mark glued to the text after it ("//", "/*", "'x")
            // is not a command word, yet still opens a comment.
            cmd_comment(word);
        } else {
            throw error(err_command);
        }
        if (scene_ended) return;
    }
}

// The line feed that ends a comment is left to the loop's white-space skip.
void cmd_comment(char *) { pc = findcz(pc, '\n'); }

void cmd_end(char *) { scene_ended = true; }

void cmd_nothing(char *) {}

// ---- argument readers -------------------------------------------------------
vec getvecarg(char **cursor) { return language->getvecarg(cursor); }

axis getaxisarg(char **cursor) { return language->getaxisarg(cursor); }

// The literal forms of an axis argument; p stands at the '<'. Afterwards
// everything up to and including the next ';', ',' or '.' is passed over.
static axis axis_literal(char **cursor, char *p)
{
    float h = 0.0f, pitch = 0.0f, bank = 0.0f;
    char *close;
    if (p[1] == '>') {
        close = p + 1;
    } else {
        *cursor = p + 1;
        h = getnumarg(cursor);
        pitch = getnumarg(cursor);
        char *b = skipws(*cursor);
        *cursor = b;
        close = findc(b, '>');
        // The bank ends at the '>'; ending the text there keeps the
        // evaluation inside the literal.
        cut_text(close);
        bank = parse(b, close);
    }
    char *sep = findc(close + 1, ';', ',', '.');
    *cursor = sep + 1;
    return HPB2axis(h, pitch, bank);
}

// The row x, y or z of a frame picked by the letter at *cursor; anything else
// is an unknown operator.
static vec axis_row(axis const &a, char letter)
{
    switch (letter) {
    case 'x':
        return a.X;
    case 'y':
        return a.Y;
    case 'z':
        return a.Z;
    default:
        throw error(err_operator);
    }
}

// After a row letter or a literal's bracket the argument runs on to its
// separator, which a closing bracket also ends.
static void skip_to_separator(char **cursor, char *from)
{
    char *sep = findc(from, ';', ',', ')');
    *cursor = sep + 1;
}

vec getvecarg_common(char **cursor)
{
    char *p = skipws(*cursor);
    if (*p == '(') {
        *cursor = p;
        char *close = matchbracket(p);
        cut_text(close);
        *cursor = p + 1;
        float x = getnumarg(cursor);
        float y = getnumarg(cursor);
        char *z = skipws(*cursor);
        *cursor = z;
        float zv = parse(z, close);
        skip_to_separator(cursor, close + 1);
        return vec(x, y, zv);
    }
    if (*p == '<') {
        *cursor = p;
        axis a = axis_literal(cursor, p);
        vec row = axis_row(a, **cursor);
        skip_to_separator(cursor, *cursor);
        return row;
    }
    char *name = gettextarg(cursor);
    symbol *s = symbol::find(name);
    if (!s) throw error(err_symbol);
    if (s->value->id() == 5) {
        vec row = axis_row(*s->value->get9(), **cursor);
        skip_to_separator(cursor, *cursor);
        return row;
    }
    float *f = s->value->get3();
    return vec(f[0], f[1], f[2]);
}

axis getaxisarg_common(char **cursor)
{
    char *p = skipws(*cursor);
    if (*p == '<') {
        *cursor = p;
        return axis_literal(cursor, p);
    }
    char *name = gettextarg(cursor);
    symbol *s = symbol::find(name);
    if (!s) throw error(err_symbol);
    return *s->value->get9();
}

int getenumarg(char **cursor, kwtable table) { return complist(gettextarg(cursor), table); }

int tryenumarg(char **cursor, kwtable table) { return complist(*cursor, table); }

symbolel *getsymbolelarg(char **cursor)
{
    symbol *s = symbol::find(gettextarg(cursor));
    if (!s) throw error(err_symbol);
    return s->value;
}

// ---- state between scenes ---------------------------------------------------
void reset_outputto(); // parsescene2.cpp

void reset_language()
{
    // Objects refer to the shapes, surfaces and blends of the symbols.
    objs.delall();
    // The lights of a scene, and the named lights they may wrap.
    lghts.delall();
    deflghts.delall();
    clear_symbols();
    reset_settings();
    oct_tree.setparams(5, 14);
    if (back != &stdback) delete back;
    back = &stdback;
    reset_outputto();
    scene_ended = false;
    code = 0;
    pc = nullptr;
}
