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

#include "geometry/objects.h"
#include "geometry/shapes.h"
#include "language/commands.h"
#include "language/parseshape.h"
#include "language/parsescene.h"
#include "language/symbols.h"

// The answer of a command that is not built yet: "Unknown command" with the
// cursor back at the command word.
[[noreturn]] static void not_built(char *word)
{
    pc = word;
    throw error(err_command);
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
        std::unique_ptr<objectmulti_p> o(new objectmulti_p(sh, sf, bl));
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
        objs.add(new object_p(sh, sf, bl));
    }
}

// ---- light -----------------------------------------------------------------
// Arguments: kind word in s_lights, the kind's arguments.
void cmd_light(char *word) { not_built(word); }

// ---- shape -----------------------------------------------------------------
// Arguments: text, kind word in s_shapes, the kind's arguments. The holder
// enters the table before the kind is read.
void cmd_shape(char *)
{
    char *name = gettextarg(&pc);
    if (symbol::find(name)) throw error(err_twice);
    sl_shape *holder = new sl_shape;
    symbol::add(name, holder);
    int kind = getenumarg(&pc, s_shapes);
    holder->setdata(parseshape(kind));
}

// ---- blend -----------------------------------------------------------------
// Arguments: text, kind word in s_blends, the kind's arguments.
void cmd_blend(char *word) { not_built(word); }

// ---- bitmap ----------------------------------------------------------------
// Arguments: text, text (file name).
void cmd_bitmap(char *word) { not_built(word); }

// ---- texture ---------------------------------------------------------------
// Arguments: text, kind word in s_textures, the kind's arguments.
void cmd_texture(char *word) { not_built(word); }

// ---- mapping ---------------------------------------------------------------
// Arguments: text, kind word in s_mappings, the kind's arguments.
void cmd_mapping(char *word) { not_built(word); }

// ---- surface ---------------------------------------------------------------
// Arguments: text, kind word in s_surfaces, the kind's arguments.
void cmd_surface(char *word) { not_built(word); }

// ---- bump ------------------------------------------------------------------
// Arguments: name of a surface, name of a mapping, name of a picture, number.
void cmd_bump(char *word) { not_built(word); }

// ---- background ------------------------------------------------------------
// Arguments: kind word in s_backs, the kind's arguments.
void cmd_background(char *word) { not_built(word); }

// ---- spot ------------------------------------------------------------------
// Arguments: vector, axes, number, colour, number, number.
void cmd_spot(char *word) { not_built(word); }

// ---- lightspot -------------------------------------------------------------
// Arguments: vector, axes, number, colour, number, number.
void cmd_lightspot(char *word) { not_built(word); }

// ---- softlightspot ---------------------------------------------------------
// Arguments: vector, axes, number, number, colour, number, number.
void cmd_softlightspot(char *word) { not_built(word); }

// ---- shadowmap -------------------------------------------------------------
// Arguments: text, vector, integer, integer.
void cmd_shadowmap(char *word) { not_built(word); }

// ---- enviroment ------------------------------------------------------------
// Arguments: kind word in s_envs, the kind's arguments.
void cmd_enviroment(char *word) { not_built(word); }

// ---- lightdefine -----------------------------------------------------------
// Arguments: text, kind word in s_lights, the kind's arguments.
void cmd_lightdefine(char *word) { not_built(word); }

// ---- objectset -------------------------------------------------------------
// Arguments: kind word in s_obsts, the kind's arguments, clauses.
void cmd_objectset(char *word) { not_built(word); }

// ---- floatmap --------------------------------------------------------------
// Arguments: text, text (file name).
void cmd_floatmap(char *word) { not_built(word); }
