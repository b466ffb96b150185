// The command loop, the command table of the common language and the readers
// of vector, axis, keyword and symbol arguments.
#include "language/parsescene.h"

#include <cstring>
#include <iterator>
#include <new>

#include "geometry/lightwave.h"
#include "language/commands.h"
#include "language/kinds.h"
#include "language/symbols.h"
#include "language/variant.h"
#include "rendering/settings.h"

// ---- the common language --------------------------------------------------
// The index of a word selects its handler; the variant build keeps the first
// 55 entries with the same indices, so the order is fixed.
namespace {
constexpr kind_row<command_handler> command_table[] = {
    {command_quote, "'", cmd_comment},
    {command_percent, "%", cmd_comment},
    {command_rem, "rem", cmd_comment},
    {command_end, "end", cmd_end},
    {command_echo, "echo", cmd_echo},
    {command_semicolon, ";", cmd_nothing},
    {command_eval, "eval", cmd_eval},
    {command_varible, "varible", cmd_varible},
    {command_alias, "alias", cmd_alias},
    {command_object, "object", cmd_object},
    {command_light, "light", cmd_light},
    {command_value, "value", cmd_value},
    {command_color, "color", cmd_color},
    {command_vector, "vector", cmd_vector},
    {command_shape, "shape", cmd_shape},
    {command_axes, "axes", cmd_axes},
    {command_eyeaxes, "eyeaxes", cmd_eyeaxes},
    {command_hpbaxes, "hpbaxes", cmd_hpbaxes},
    {command_blend, "blend", cmd_blend},
    {command_bitmap, "bitmap", cmd_bitmap},
    {command_texture, "texture", cmd_texture},
    {command_mapping, "mapping", cmd_mapping},
    {command_surface, "surface", cmd_surface},
    {command_bump, "bump", cmd_bump},
    {command_background, "background", cmd_background},
    {command_spot, "spot", cmd_spot},
    {command_lightspot, "lightspot", cmd_lightspot},
    {command_softlightspot, "softlightspot", cmd_softlightspot},
    {command_camera, "camera", cmd_camera},
    {command_antialias, "antialias", cmd_antialias},
    {command_outputto, "outputto", cmd_outputto},
    {command_energetic, "energetic", cmd_energetic},
    {command_recurse, "recurse", cmd_recurse},
    {command_scale, "scale", cmd_scale},
    {command_slash, "/", cmd_comment},
    {command_shadowmap, "shadowmap", cmd_shadowmap},
    {command_enviroment, "enviroment", cmd_enviroment},
    {command_lightdefine, "lightdefine", cmd_lightdefine},
    {command_otree, "otree", cmd_otree},
    {command_objectset, "objectset", cmd_objectset},
    {command_maxraycolor, "maxraycolor", cmd_maxraycolor},
    {command_statavg, "statavg", cmd_statavg},
    {command_causticspm, "causticspm", cmd_causticspm},
    {command_globalpm2, "globalpm2", cmd_globalpm2},
    {command_outsidesize, "outsidesize", cmd_outsidesize},
    {command_gradients2, "gradients2", cmd_gradients2},
    {command_pixelorder, "pixelorder", cmd_pixelorder},
    {command_pmcorner, "pmcorner", cmd_pmcorner},
    {command_axesmult, "axesmult", cmd_axesmult},
    {command_globalpm, "globalpm", cmd_globalpm},
    {command_variable, "variable", cmd_varible},
    {command_floatmap, "floatmap", cmd_floatmap},
    {command_arecurse, "arecurse", cmd_arecurse},
    {command_outputformat, "outputformat", cmd_outputformat},
    {command_gradients, "gradients", cmd_gradients},
    {command_oversample, "oversample", cmd_oversample},
    {command_squareplanar, "squareplanar", cmd_squareplanar},
    {command_planar, "planar", cmd_planar},
    {command_vecmult, "vecmult", cmd_vecmult},
    {command_vecadd, "vecadd", cmd_vecadd},
};

constexpr std::array<command_handler, std::size(command_table)> handlers_of()
{
    std::array<command_handler, std::size(command_table)> h{};
    for (std::size_t i = 0; i < h.size(); i++) h[i] = command_table[i].read;
    return h;
}
constexpr auto command_handlers = handlers_of();
} // namespace

constexpr kwtable commands = kind_family<command_table, command_quote, command_last>::words.data();
constexpr command_handler const *common_handlers = command_handlers.data();

// Every command reads its common form: the members after the readers stay
// null.
const language_variant common_language = {commands,         common_handlers,  singops,
                                          common_functions, getvecarg_common, getaxisarg_common};

const language_variant *language = &common_language;

// The settings' kind words. antialias, outputformat and pixelorder store a
// word's position as the kind (rendering/settings.h); camera stores one less.
const char *const s_cams[] = {"picture", "envmap", KW_END};
const char *const s_aalias[] = {"uniform", "adaptive", "path", KW_END};
const char *const s_outforms[] = {"bmp", "hdr", KW_END};
const char *const s_pxservs[] = {"scanline", "scanrow", "progressive", "random", KW_END};

// ---- command loop -----------------------------------------------------------
static bool scene_ended = false;

// The command word at text, as complist() over the language's command words
// finds it; the index follows the language in force.
static int command_word(const char *text)
{
    static kwindex index;
    if (index.table() != language->commands) index = kwindex(language->commands);
    return index.find(text);
}

void parsescene(char *text)
{
    scene_ended = false;
    pc = text;
    while (*pc) {
        pc = skipws(pc);
        if (!*pc) break;
        char *word = pc;
        int c = command_word(pc);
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

axis axis_literal(char **cursor, char *p, char **close)
{
    *cursor = p;
    float h = 0.0f, pitch = 0.0f, bank = 0.0f;
    if (p[1] == '>') {
        *close = p + 1;
    } else {
        *cursor = p + 1;
        h = getnumarg(cursor);
        pitch = getnumarg(cursor);
        char *b = skipws(*cursor);
        *cursor = b;
        *close = findc(b, '>');
        // The bank ends at the '>'; ending the text there keeps the
        // evaluation inside the literal.
        cut_text(*close);
        bank = parse(b, *close);
    }
    return HPB2axis(h, pitch, bank);
}

// The literal forms of an axis argument; p stands at the '<'. Afterwards
// everything up to and including the next ';', ',' or '.' is passed over.
static axis axis_literal(char **cursor, char *p)
{
    char *close;
    axis a = axis_literal(cursor, p, &close);
    char *sep = findc(close + 1, ';', ',', '.');
    *cursor = sep + 1;
    return a;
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

vec vector_literal(char **cursor, char *p, char **close)
{
    *cursor = p;
    *close = matchbracket(p);
    cut_text(*close);
    *cursor = p + 1;
    float x = getnumarg(cursor);
    float y = getnumarg(cursor);
    char *z = skipws(*cursor);
    *cursor = z;
    float zv = parse(z, *close);
    return vec(x, y, zv);
}

vec getvecarg_common(char **cursor)
{
    char *p = skipws(*cursor);
    if (*p == '(') {
        char *close;
        vec v = vector_literal(cursor, p, &close);
        skip_to_separator(cursor, close + 1);
        return v;
    }
    if (*p == '<') {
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
    if (*p == '<') return axis_literal(cursor, p);
    char *name = gettextarg(cursor);
    symbol *s = symbol::find(name);
    if (!s) throw error(err_symbol);
    return *s->value->get9();
}

meshloader *common_mesh_reader(char const *path) { return new (std::nothrow) autoloader(path); }

meshloader *open_mesh_reader(char const *path)
{
    return language->mesh_reader ? language->mesh_reader(path) : common_mesh_reader(path);
}

int getenumarg(char **cursor, kwtable table) { return complist(gettextarg(cursor), table); }

int tryenumarg(char **cursor, kwtable table) { return complist(*cursor, table); }

symbolel *getsymbolelarg(char **cursor)
{
    unsigned long length;
    char *name = gettextarg(cursor, &length);
    symbol *s = symbol::find(name, length);
    if (!s) throw error(err_symbol);
    return s->value;
}

// ---- state between scenes ---------------------------------------------------
void reset_interpreter()
{
    reset_outputto();
    scene_ended = false;
    code = 0;
    pc = nullptr;
}

