// The resource kinds of the scene language: blends, textures, mappings,
// backgrounds, effects and object sets, each numbered as getenumarg answers its word.
#ifndef PELLAR_LANGUAGE_RESOURCES_H
#define PELLAR_LANGUAGE_RESOURCES_H

#include "language/Parser.h"

enum blend_kind { blend_total = 1, blend_partial, blend_none, blend_superficial, blend_end };
enum texture_kind { texture_color = 1, texture_bitmap, texture_bitmapbness, texture_end };
enum mapping_kind { mapping_rect = 1, mapping_sphere, mapping_tube, mapping_end };
enum background_kind { back_color = 1, back_sky, back_bitmap2, back_bitmap, back_spheremap, back_lightmap, back_end };
enum env_kind { env_fade = 1, env_colorfade, env_veffect, env_volume, env_end };
enum obset_kind { obset_inttrimesh = 1, obset_lwo2, obset_end };

// Their words, in the order of the enumerations.
extern const kwtable s_blends;
extern const kwtable s_textures;
extern const kwtable s_mappings;
extern const kwtable s_backs;
extern const kwtable s_envs;
extern const kwtable s_obsts;

#endif
