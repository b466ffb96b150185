// The second build's rendering rules and the stages that carry them; its
// executable hands these stages, with its language, to pellar_main.
#ifndef PELLAR_MORPHOS_RENDERING_H
#define PELLAR_MORPHOS_RENDERING_H

#include "program/program.h"

struct rgb;
class scene;

namespace morphos {

// Only a pixel darker than 1 looks at its neighbour: the pair is an edge
// when their colours differ by more than antialiassens in some channel.
bool edge_pair(rgb const &pixel, rgb const &neighbour);
// Antialias mode 2 refines nothing: the first pass is the picture.
void adaptive_pass(scene &query);

// The common stages with this build's rules. A function rather than an
// object, so that a build assembled at namespace scope elsewhere never
// copies it before it is made.
program_parts stages();

} // namespace morphos

#endif
