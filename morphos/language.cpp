#include "morphos/language.h"

#include <array>
#include <cstring>
#include <new>

#include "geometry/lightwave.h"
#include "language/Parser.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "morphos/shading.h"

namespace morphos {

namespace {

// This build knows the common table up to "gradients"; the later words came
// after it.
constexpr int command_count = 55;

std::array<const char *, command_count + 1> first_commands()
{
    std::array<const char *, command_count + 1> words{};
    for (int i = 0; i < command_count; i++) words[i] = commands[i];
    words[command_count] = KW_END;
    return words;
}
const std::array<const char *, command_count + 1> command_words = first_commands();

// The common functions less "scl(", which reads vectors; it is the last one,
// so the handlers stay parallel to the words.
std::array<const char *, 8> functions_without_scl()
{
    std::array<const char *, 8> words{};
    size_t n = 0;
    for (kwtable w = singops; (*w)[0] != KW_END[0]; w++)
        if (std::strcmp(*w, "scl(") != 0 && n + 1 < words.size()) words[n++] = *w;
    words[n] = KW_END;
    return words;
}
const std::array<const char *, 8> function_words = functions_without_scl();

// Adaptive reads its sensitivity undivided and no second row count.
const antialias_form antialias_forms[4] = {
    {true, false, false}, {false, false, false}, {false, false, false}, {false, true, true}};

const char *const objectset_kinds[] = {"inttrimesh", KW_END};

// What follows a literal's closing bracket is passed over up to and
// including the next ';' or ','.
void skip_to_separator(char **cursor, char *close) { *cursor = findc(close + 1, ';', ',') + 1; }

symbol *named(char **cursor)
{
    symbol *s = symbol::find(gettextarg(cursor));
    if (!s) throw error(err_symbol);
    return s;
}

} // namespace

vec getvecarg(char **cursor)
{
    char *p = skipws(*cursor);
    if (*p == '(') {
        char *close;
        vec v = vector_literal(cursor, p, &close);
        skip_to_separator(cursor, close);
        return v;
    }
    float *f = named(cursor)->value->get3();
    return vec(f[0], f[1], f[2]);
}

axis getaxisarg(char **cursor)
{
    char *p = skipws(*cursor);
    if (*p == '<') {
        char *close;
        axis a = axis_literal(cursor, p, &close);
        skip_to_separator(cursor, close);
        return a;
    }
    return *named(cursor)->value->get9();
}

meshloader *mesh_reader(char const *path) { return new (std::nothrow) lwobloader(path); }

const language_variant variant_language = {
    command_words.data(), common_handlers, function_words.data(), common_functions, getvecarg, getaxisarg,
    antialias_forms,      true,            make_volume,           make_fresnel,       objectset_kinds, mesh_reader};

} // namespace morphos
