/*
 * Pairs the older build's version text with its language and stages.
 */
#include "morphos/build.h"

#include "morphos/language.h"
#include "morphos/rendering.h"

namespace morphos {

const build_variant build = {"$VER: Pellar 1.21c", &variant_language, stages()};

} // namespace morphos
