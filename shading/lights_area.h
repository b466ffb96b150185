// Lights made of many points: sets of positioned lights, the luminous
// parallelogram integrated by adaptive subdivision, and the light that reads
// a shadow map instead of walking the octree. The area lights of luminous
// objects are made by the stage plannar_init (rendering/stages.h).
#ifndef PELLAR_SHADING_LIGHTS_AREA_H
#define PELLAR_SHADING_LIGHTS_AREA_H

#include "shading/lights.h"

class texture;
class shadowmap;

// The average of its members. A set without members is black, has power 0
// and starts no photon.
class l_set : public lightpos {
public:
    lightpos **members;  // owned, `capacity` slots; null when they could not be made
    int count;
    int capacity;

    l_set() : members(nullptr), count(0), capacity(0) {}
    // capacity below 1 makes an empty set; members stays null when the
    // slots cannot be allocated (capacity is then 0).
    l_set(int capacity, vec const &p);
    ~l_set() override;
    l_set(l_set const &) = delete;
    l_set &operator=(l_set const &) = delete;

    // Takes ownership; false (the member not taken) once the set is full.
    bool add(lightpos *member);

    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override;
    void sendphoton(line *out, rgb *power) override;

protected:
    // Clamped to the members there are (count > 0).
    int member(int index) const { return index < 0 ? 0 : index >= count ? count - 1 : index; }

private:
    rgb *mean(vec const &p, bool pm);
};

// A set sampled along one base-2 radical-inverse sequence, carried from
// query to query, until the variance of the brightest channel settles.
class l_set2 : public l_set {
public:
    int minsamples, maxsamples;
    float threshold;
    float sequence;  // 0.5 after construction

    l_set2(int capacity, int minsamples, int maxsamples, float threshold);
    void setpos(vec const &p) { pos = p; }

    rgb *colpnt(vec const &p) override;
    // Without precision: one member's own answer, picked at random.
    rgb *colpnt(vec const &p, char precision) override;
    rgb *colpntpm(vec const &p) override;

private:
    rgb *sampled(vec const &p, bool pm);
};

// A luminous parallelogram (corner4 opposite corner1), emitting towards
// unitnormal.
class l_adaptive : public lightpos {
public:
    vec corner1, corner2, corner3, corner4;
    vec edge1, edge2;
    vec unitnormal;
    float adapt;  // subdivision threshold at the current depth
    int depth;    // 0 between queries
    float lamparea;
    line probeline;   // the last probe's shadow line
    vec querypoint;   // the point of the current query
    texture *emitter; // not owned
    int recmax, recmin;

    // Unconditional splits (at or above recmin, or with a threshold that
    // never grows) stop here: 4^12 pieces are far past any visible change.
    static constexpr int forced_limit = 12;

    l_adaptive(vec const &c1, vec const &c2, vec const &c3, vec const &c4, float adapt, texture *emitter, int recmax,
               int recmin);

    float ang2cos2(line const &, vec const &, vec const &) override { return 0.0f; }
    rgb *colpnt(vec const &p) override;
    // Without precision: one random point of the lamp.
    rgb *colpnt(vec const &p, char precision) override;
    rgb *colpntpm(vec const &p) override;
    float power() override;
    void sendphoton(line *out, rgb *power) override;

    // The light of the lamp point q at querypoint, through the shadow test.
    void probe(vec const &q, rgb *out, bool pm);

private:
    rgb integrate(vec const &p, bool pm);
    rgb subdivide(vec const &p1, vec const &p2, vec const &p3, vec const &p4, rgb const &c1, rgb const &c2,
                  rgb const &c3, rgb const &c4, bool pm);
};

// Lit where the point is nearer than the map's depth in its direction; no
// shadow ray, no blend.
class l_shadowmap : public lightpos {
public:
    shadowmap *map;  // not owned

    l_shadowmap(shadowmap *m, rgb const &c);
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    float power() override { return col.power(); }
    void sendphoton(line *out, rgb *power) override;
};

// The photon-map colours of every light at p, summed in list order, without
// a cosine. Walks lghts: never from inside another walk over it.
void probelightspm(vec const &p, rgb *out);
// The same with colpnt.
void probelights(vec const &p, rgb *out);

#endif
