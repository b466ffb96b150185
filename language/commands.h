// Handlers of the scene commands, one per command word. Each is called with
// the position of its command word and reads its arguments from `pc`, which
// stands just after the word. The command table of a language variant refers
// to them by index (language/variant.h).
#ifndef PELLAR_LANGUAGE_COMMANDS_H
#define PELLAR_LANGUAGE_COMMANDS_H

// The commands of the common language, numbered as complist answers their
// words; command_last closes the list.
enum command_kind {
    command_quote = 1, command_percent, command_rem, command_end, command_echo, command_semicolon,
    command_eval, command_varible, command_alias, command_object, command_light, command_value, command_color,
    command_vector, command_shape, command_axes, command_eyeaxes, command_hpbaxes, command_blend,
    command_bitmap, command_texture, command_mapping, command_surface, command_bump, command_background,
    command_spot, command_lightspot, command_softlightspot, command_camera, command_antialias,
    command_outputto, command_energetic, command_recurse, command_scale, command_slash, command_shadowmap,
    command_enviroment, command_lightdefine, command_otree, command_objectset, command_maxraycolor,
    command_statavg, command_causticspm, command_globalpm2, command_outsidesize, command_gradients2,
    command_pixelorder, command_pmcorner, command_axesmult, command_globalpm, command_variable,
    command_floatmap, command_arecurse, command_outputformat, command_gradients, command_oversample,
    command_squareplanar, command_planar, command_vecmult, command_vecadd, command_last
};

// Command loop and comments (parsescene.cpp).
void cmd_comment(char *word);
void cmd_end(char *word);
void cmd_nothing(char *word);

// Value commands (parsescene2.cpp).
void cmd_echo(char *word);
void cmd_eval(char *word);
void cmd_varible(char *word);
void cmd_alias(char *word);
void cmd_value(char *word);
void cmd_color(char *word);
void cmd_vector(char *word);
void cmd_axes(char *word);
void cmd_eyeaxes(char *word);
void cmd_hpbaxes(char *word);
void cmd_scale(char *word);
void cmd_axesmult(char *word);
void cmd_vecmult(char *word);
void cmd_vecadd(char *word);

// Setting commands (parsescene2.cpp).
// Forgets the name outputto gave (part of reset_interpreter()).
void reset_outputto();
void cmd_camera(char *word);
void cmd_antialias(char *word);
void cmd_outputto(char *word);
void cmd_outputformat(char *word);
void cmd_pixelorder(char *word);
void cmd_energetic(char *word);
void cmd_recurse(char *word);
void cmd_arecurse(char *word);
void cmd_statavg(char *word);
void cmd_maxraycolor(char *word);
void cmd_outsidesize(char *word);
void cmd_causticspm(char *word);
void cmd_globalpm(char *word);
void cmd_globalpm2(char *word);
void cmd_gradients(char *word);
void cmd_gradients2(char *word);
void cmd_pmcorner(char *word);
void cmd_oversample(char *word);
void cmd_squareplanar(char *word);
void cmd_planar(char *word);
void cmd_otree(char *word);

// Resource and object commands (parsescene3.cpp).
void cmd_object(char *word);
void cmd_light(char *word);
void cmd_shape(char *word);
void cmd_blend(char *word);
void cmd_bitmap(char *word);
void cmd_texture(char *word);
void cmd_mapping(char *word);
void cmd_surface(char *word);
void cmd_bump(char *word);
void cmd_background(char *word);
void cmd_spot(char *word);
void cmd_lightspot(char *word);
void cmd_softlightspot(char *word);
void cmd_shadowmap(char *word);
void cmd_enviroment(char *word);
void cmd_lightdefine(char *word);
void cmd_objectset(char *word);
void cmd_floatmap(char *word);

#endif
