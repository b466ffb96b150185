// Rays: a line with three quality flags and a record of what it hit. The
// renderer follows them through its trace entry points (shading/trace.h).
#ifndef PELLAR_GEOMETRY_RAY_H
#define PELLAR_GEOMETRY_RAY_H

#include "geometry/shape.h"
#include "geometry/vectoraxis.h"

class object;

// Photon kind, precision, specular precision, and the photon pass a photon
// was shot in (1 caustics, 0 global), which decides the map it is stored in.
struct raydata {
    unsigned char phkind, prec, specprec, phpass;
    // A camera ray or a photon leaving a light: 2, 1, 1, pass 0.
    void clear()
    {
        phkind = 2;
        prec = 1;
        specprec = 1;
        phpass = 0;
    }
};

// A ray passes on only its flags: a secondary ray made from it, or a copy of
// it, inherits the four flags and nothing of its line or hit record. The
// copy constructor is explicit so that no ray is ever copied by accident
// (passed or returned by value); copyall() duplicates the rest on purpose.
class ray : public raydata, public line {
public:
    float t;          // hit distance in units of the direction; infinity: none
    vec hitnormal;    // shading normal at the hit
    vec hitpoint;     // origin + direction * t
    object *hitobj;   // not owned

    ray() : t(infinity), hitobj(nullptr) { clear(); }
    explicit ray(ray const &r) : raydata(r), line(), t(infinity), hitobj(nullptr) {}
    ray(ray const &r, line const &l) : raydata(r), line(l), t(infinity), hitobj(nullptr) {}
    // Assignment, like the copy, takes the flags only.
    ray &operator=(ray const &r)
    {
        raydata::operator=(r);
        return *this;
    }
    // The line and the hit record of r, not its flags.
    void copyall(ray const &r)
    {
        origin = r.origin;
        direction = r.direction;
        t = r.t;
        hitnormal = r.hitnormal;
        hitpoint = r.hitpoint;
        hitobj = r.hitobj;
    }

    char ph_kind() const { return (char)phkind; }
    void ph_set(char k) { phkind = (unsigned char)k; }
    char ph_pass() const { return (char)phpass; }
    void ph_setpass(char p) { phpass = (unsigned char)p; }
    char precision() const { return (char)prec; }
    void mode_aprox() { prec = 0; }
    char spec_precision() const { return (char)specprec; }
    void mode_notmult() { specprec = 0; }
    bool precmult() const { return prec && specprec; }
};

// The state of the path being traced, a member of the world
// (program/world.h). The current trace depth; 0 at rest.
extern int &reray;
// The wavelength a dispersive path carries, or -1.
extern float &ray_wave_lenght;

// A ray started by the camera or a light: it has no wavelength yet, so
// making one ends any dispersive path that was being followed.
class ray_primary : public ray {
public:
    ray_primary() { ray_wave_lenght = -1.0f; }
    explicit ray_primary(line const &l) : ray_primary()
    {
        origin = l.origin;
        direction = l.direction;
    }
    explicit ray_primary(ray_primary const &r) : ray(r) {}
    ray_primary &operator=(ray_primary const &r)
    {
        ray::operator=(r);
        return *this;
    }
};

#endif
