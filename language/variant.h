// The pieces of the scene language that a build variant may replace: the
// command table with its handlers, the expression functions and the vector
// and axis argument readers. The interpreter reaches them only through
// `language`, so a variant supplies its own instance instead of compiling the
// common code differently. A build names its language together with its
// version text and stages (build_variant, program/program.h).
#ifndef PELLAR_LANGUAGE_VARIANT_H
#define PELLAR_LANGUAGE_VARIANT_H

#include "geometry/vectoraxis.h"
#include "language/Parser.h"

// Runs one command. `word` is where the command word began; the cursor `pc`
// stands just after the word.
typedef void (*command_handler)(char *word);
// Evaluates one expression function; `arg` is just after the word's '(' and
// `argend` is the matching ')'.
typedef float (*function_handler)(char *arg, char *argend);

class enviroment;
class meshloader;
class surface;
class texture;

// How "antialias" reads its numbers after the kind word, for one kind.
struct antialias_form {
    bool divide;   // the first number is given in 256ths
    bool row2;     // an integer for antialiasrow2 follows the row count
    bool variance; // then a number for antialiasvar
};

struct language_variant {
    // Command words; handlers[i] runs the command of commands[i].
    kwtable commands;
    const command_handler *handlers;
    // Expression function words; functions[i] evaluates singops[i].
    kwtable singops;
    const function_handler *functions;
    // Readers of vector and axis arguments.
    vec (*getvecarg)(char **cursor);
    axis (*getaxisarg)(char **cursor);

    // The commands that exist in every build but read other arguments in
    // some. A null (or false) member keeps the common form, so a language
    // names only what it changes.
    // Indexed by the antialias kind (antialias_mode, rendering/settings.h),
    // unnamed (0) to path (3).
    const antialias_form *antialias_forms = nullptr;
    // gradients2 reads the distance floor alone, not the gradient factor.
    bool gradients2_floor_only = false;
    // "enviroment volume" reads a texture name alone and makes the effect
    // with this; null for the common form of a texture and six numbers.
    enviroment *(*volume_effect)(texture *tex) = nullptr;
    // "surface fresnel" reads a surface, the offset and the factor and makes
    // the surface with this; null for the common form, which adds an
    // exponent.
    surface *(*fresnel)(surface *s, float offset, float factor) = nullptr;
    // The kind words of objectset; null for the common table.
    kwtable objectset_kinds = nullptr;
    // Makes the reader of a LightWave file for meshes and object sets, owned
    // by the caller; null for common_mesh_reader. An answer whose npoints is
    // 0 delivered nothing (the callers report "I/O error").
    meshloader *(*mesh_reader)(char const *path) = nullptr;
};

// The common language of the Linux and Mac OS X builds, and its pieces for a
// variant that keeps some of them.
extern const language_variant common_language;
extern const kwtable commands;                     // the 60 command words
extern const command_handler *const common_handlers; // parallel to commands
extern const function_handler common_functions[];  // parallel to singops
vec getvecarg_common(char **cursor);
axis getaxisarg_common(char **cursor);
// Their literal forms up to the closing bracket: p stands at the '(' or the
// '<'; *close is left at the ')' or '>', and what follows it is the caller's.
vec vector_literal(char **cursor, char *p, char **close);
axis axis_literal(char **cursor, char *p, char **close);
// The LightWave reader of the common language: either format, by the file's
// header, with the listing of an LWO2 file on standard output. Null when
// there is no memory for it.
meshloader *common_mesh_reader(char const *path);
// The reader that the language in force makes for a file; null when there
// is no memory for it.
meshloader *open_mesh_reader(char const *path);
// The language in force; points to common_language unless a variant build
// (or a test) points it elsewhere.
extern const language_variant *language;

#endif
