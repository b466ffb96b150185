// The pieces of the scene language that a build variant may replace: the
// command table with its handlers, the expression functions and the vector
// and axis argument readers. The interpreter reaches them only through
// `language`, so a variant supplies its own instance instead of compiling the
// common code differently. A build names its language together with its
// version text and stages (build_variant, rendering/stages.h).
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
};

// The common language of the Linux and Mac OS X builds, and its pieces for a
// variant that keeps some of them.
extern const language_variant common_language;
extern const kwtable commands;                     // the 60 command words
extern const command_handler *const common_handlers; // parallel to commands
extern const function_handler common_functions[];  // parallel to singops
vec getvecarg_common(char **cursor);
axis getaxisarg_common(char **cursor);
// The language in force; points to common_language unless a variant build
// (or a test) points it elsewhere.
extern const language_variant *language;

#endif
