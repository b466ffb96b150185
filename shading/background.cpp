#include "shading/background.h"

background_col stdback(rgb(0.0f, 0.0f, 0.0f));
background *back = &stdback;

// Answered by reference to the colour itself, not through result.
rgb &background_col::col(line const &l)
{
    (void)l;
    return colour;
}
