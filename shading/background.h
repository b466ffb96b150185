// The colour of a ray that hits nothing.
#ifndef PELLAR_SHADING_BACKGROUND_H
#define PELLAR_SHADING_BACKGROUND_H

#include "geometry/vectoraxis.h"

class bitmap;

class background {
public:
    // The answer buffer of the kinds that compute their colour; valid until
    // the next col() on the same background.
    rgb result;

    background() : result(0.0f, 0.0f, 0.0f) {}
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

// A gradient from the horizon up to the zenith and down to the nadir.
class background_sky : public background {
public:
    rgb horizon, zenith, nadir;
    vec updir; // unit

    background_sky(rgb const &h, rgb const &z, rgb const &n, vec const &up);
    rgb &col(line const &l) override;
};

// One picture seen straight along the frame's Y row: u from X, v from Z.
class background_texture : public background {
public:
    bitmap *pic; // not owned
    axis ax;

    background_texture(bitmap *p, axis const &a) : pic(p), ax(a) {}
    rgb &col(line const &l) override;
};

// Two such pictures: the first below the XZ plane of the frame, the second
// above (and on) it.
class background_texture2 : public background {
public:
    bitmap *pic1, *pic2; // not owned
    axis ax;

    background_texture2(bitmap *p1, bitmap *p2, axis const &a) : pic1(p1), pic2(p2), ax(a) {}
    rgb &col(line const &l) override;
};

// A longitude and latitude picture about the frame's Y row.
class background_spheremap : public background {
public:
    bitmap *pic; // not owned
    axis ax;

    background_spheremap(bitmap *p, axis const &a) : pic(p), ax(a) {}
    rgb &col(line const &l) override;
};

// An angular (light probe) picture looking along the frame's X row.
class background_lightmap : public background {
public:
    bitmap *pic; // not owned
    axis ax;

    background_lightmap(bitmap *p, axis const &a) : pic(p), ax(a) {}
    rgb &col(line const &l) override;
};

// The black default background, never deleted, and the current background
// (initially &stdback, a member of the world, program/world.h).
extern background_col stdback;
extern background *&back;

#endif
