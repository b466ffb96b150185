// The older build put together: its version text, its scene language and
// the stages it chains.
#ifndef PELLAR_MORPHOS_BUILD_H
#define PELLAR_MORPHOS_BUILD_H

#include "program/program.h"

namespace morphos {

extern const build_variant build;

} // namespace morphos

#endif
