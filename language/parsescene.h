// The command interpreter of the scene language and the argument readers
// built on the lexical layer.
#ifndef PELLAR_LANGUAGE_PARSESCENE_H
#define PELLAR_LANGUAGE_PARSESCENE_H

#include "geometry/vectoraxis.h"
#include "language/Parser.h"

class symbolel;

// Runs the scene program in the NUL-terminated writable text; throws error.
// The text must live for the rest of the run: settings and symbols keep
// pointers into it.
void parsescene(char *text);

// Vector argument: a literal (x,y,z), a row of an axis literal <h,p,b>.x, or
// the name of a vector or colour, or of axes followed by .x, .y or .z.
// Dispatches to the reader of the language in force.
vec getvecarg(char **cursor);
// Axis argument: <> (identity), <heading,pitch,bank> in degrees, or the name
// of axes. Dispatches to the reader of the language in force.
axis getaxisarg(char **cursor);
// A text argument looked up in `table` with complist; 0 when no word matches.
int getenumarg(char **cursor, kwtable table);
// The index of a word of `table` that begins exactly at the cursor; neither
// skips white space nor moves the cursor.
int tryenumarg(char **cursor, kwtable table);
// The value of the existing symbol named by a text argument; an unknown name
// raises code 2. The caller asks the value for the resource it needs, which
// raises code 5 for a value of another kind.
symbolel *getsymbolelarg(char **cursor);

// Kind tables of the setting commands.
extern const char *const s_cams[];
extern const char *const s_aalias[];
extern const char *const s_outforms[];
extern const char *const s_pxservs[];

// The interpreter's state between scenes back to that of a fresh process: no
// error, no cursor, no name given by outputto. The world's reset
// (reset_world(), program/world.h) calls it with the rest of the scene state.
void reset_interpreter();

#endif
