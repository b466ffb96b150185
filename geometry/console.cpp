/*
 * Tells whether standard output is a terminal, which decides whether progress lines get flushed.
 */
#include "geometry/console.h"

#include <unistd.h>

bool console_is_terminal()
{
    // Function-local static: isatty runs only on the first call, and later calls reuse its answer.
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}
