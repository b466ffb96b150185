// The colour of a ray that hits nothing.
#ifndef PELLAR_SHADING_BACKGROUND_H
#define PELLAR_SHADING_BACKGROUND_H

#include "geometry/vectoraxis.h"

class background {
public:
    // The answer buffer of the kinds that compute their colour; valid until
    // the next col() on the same background.
    rgb result;

    virtual ~background() {}
    // The bare base answers its buffer as it stands.
    virtual rgb &col(line const &l)
    {
        (void)l;
        return result;
    }
};

// A plain colour.
class background_col : public background {
public:
    rgb colour; // answered by reference, so callers may keep the address
    explicit background_col(rgb const &c) : colour(c) {}
    rgb &col(line const &l) override;
};

// The black default background, never deleted, and the current background
// (initially &stdback).
extern background_col stdback;
extern background *back;

#endif
