#include "morphos/build.h"

#include "morphos/language.h"

namespace morphos {

// The stages are the common ones; where this build renders differently its
// own parts take their places in the chain.
const build_variant build = {"$VER: Pellar 1.21c", &variant_language, standard_build.stages};

} // namespace morphos
