// The stack the stages trace on. A mirror, glass or gathering surface traces
// its next ray from inside its own call, so the stack grows with every level
// of recursion that `recurse` allows; the main thread's few megabytes would
// overflow long before the deepest depth the setting accepts. The stages run
// instead on a thread whose stack is sized for the depth the scene asks for,
// up to a cap that such a stack is known to hold. A ray that meets nested
// Boolean shapes or wrappers goes one call deeper per level of nesting as
// well, so the stack also holds the deepest nesting the scene made.
#ifndef PELLAR_RENDERING_TRACESTACK_H
#define PELLAR_RENDERING_TRACESTACK_H

#include <cstddef>
#include <functional>

// Deepest recursion traced. A scene asking for more traces as if it had
// asked for this many levels; below it nothing changes.
const int trace_depth_cap = 100000;

// Stack bytes one level of recursion may take in this build, with a margin
// over the largest measured (a sanitized build's frames are several times
// larger), and the fixed part for everything that is not recursion.
std::size_t trace_level_bytes();
const std::size_t trace_base_bytes = std::size_t(16) << 20;

// Stack bytes one level of shape nesting may take in this build, with the
// same margin.
std::size_t shape_level_bytes();

// Stack for a run whose rays recurse at most `depth` levels (capped) through
// shapes nested at most `nesting` levels (capped at max_shape_nesting).
std::size_t trace_stack_bytes(int depth, int nesting);

// Runs `stages` on a thread with the stack for the current `maxrays` and the
// deepest shape nesting made so far; `maxrays`
// is held at most at trace_depth_cap meanwhile and restored afterwards.
// Answers what `stages` answered; what it throws is thrown again here.
int run_on_trace_stack(std::function<int()> const &stages);

#endif
