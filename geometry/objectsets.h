// Object sets: one LightWave object file turned into many scene objects, one
// triangle shape and one object per triangle of the file, so that the octree
// boxes every triangle on its own. A set places the mesh, smooths the shading
// normals at shared points and chooses each triangle's surface and blend.
//
// os_lwob takes its surfaces and blends from the scene, one pair per surface
// number of the file (LWOB or LWO2; an LWO2 file prints its listing here too);
// os_lwo2 reads an LWO2 file and dresses each of the file's own surface
// descriptions through a dresser it is handed: making surfaces is not
// geometry, so the dresser lives above (language/objectset_surfaces.h).
//
// A set owns its triangle shapes; the objects belong to `objs`, the sets to
// `osets`, which releases them after the objects that point into them.
#ifndef PELLAR_GEOMETRY_OBJECTSETS_H
#define PELLAR_GEOMETRY_OBJECTSETS_H

#include <iostream>
#include <memory>

#include "geometry/lightwave.h"
#include "geometry/lister_d.h"
#include "geometry/shapes_mesh.h"
#include "geometry/vectoraxis.h"

class shape;
class surface;
class blend;

class obj_set {
public:
    obj_set() {}
    obj_set(obj_set const &) = delete;
    obj_set &operator=(obj_set const &) = delete;
    virtual ~obj_set() {}
    // Whether the set loaded anything.
    virtual bool ok() = 0;
};

// Every loaded set, in order of loading (a member of the world).
extern dlisterdel<obj_set> &osets;

class os_lwob : public obj_set {
public:
    // Loads any LightWave object through autoloader; `angle` (radians) is the
    // widest angle between faces that still shade smoothly across a shared
    // point. The surface and blend serve every surface number until
    // setdata() says otherwise.
    os_lwob(char const *path, vec const &position, axis const &frame, float angle, surface *sf, blend *bl,
            std::ostream &listing = std::cout);
    // The same from a reader the caller made for the file.
    os_lwob(meshloader &m, vec const &position, axis const &frame, float angle, surface *sf, blend *bl);
    ~os_lwob() override;

    bool ok() override { return npoints != 0; }
    // The surface and blend of surface index `index` (file surface number
    // index + 1); an index outside the file's numbers changes nothing.
    void setdata(int index, surface *sf, blend *bl);
    // Makes the shapes and appends one object per triangle to objs, in
    // triangle order; once, after construction and the setdata() calls.
    virtual void addobs();

    // Working tables, released by addobs() (os_lwo2 keeps `surfaces`).
    std::unique_ptr<char[]> cornerflags;      // per triangle
    std::unique_ptr<blend *[]> blends;        // per surface index
    std::unique_ptr<surface *[]> surfaces;    // per surface index
    std::unique_ptr<sh_sub_intface[]> faces;  // per triangle
    std::unique_ptr<shape *[]> shapes;        // per triangle; owned, kept
    std::unique_ptr<vec[]> points;            // the placed points
    int nsurfs = 0;
    int npoints = 0; // 0: the set holds nothing
    int ntris = 0;

protected:
    os_lwob() {}
    // Takes the points and triangles of a reader that has points: places the
    // points, makes the faces and every working table, and keeps each
    // triangle's point indices in `tris`. False, with every table released
    // and npoints 0, when memory for them cannot be had.
    void load(meshloader &m, vec const &position, axis const &frame, float angle, surface *sf, blend *bl);
    bool place(meshloader &m, vec const &position, axis const &frame, std::unique_ptr<triface[]> &tris);
    void release_tables();
    // The index into surfaces/blends of face j.
    int surface_index(int j) const;
    // The triangle shape of face j: flat or with the face's corner normals.
    shape *make_shape(int j, bool flat) const;
};

// What an LWO2 set asks of the layer that makes surfaces, while the file's
// reader is still alive: first the blend every triangle stops shadow rays
// with, then the surface of each surface description, in the file's order.
// Whatever it makes must live as long as the set's objects.
class lwo2_dresser {
public:
    virtual ~lwo2_dresser() {}
    virtual blend *shadow_blend() = 0;
    // Null for no description.
    virtual surface *surface_for(lwo2_surface const *rec) = 0;
};

class os_lwo2 : public os_lwob {
public:
    // Reads an LWO2 file (printing its listing), smooths each face with its
    // own surface's smoothing angle and has `dresser` make the blend and the
    // surfaces; a file that gives no points asks the dresser for nothing.
    os_lwo2(char const *path, vec const &position, axis const &frame, lwo2_dresser &dresser,
            std::ostream &listing = std::cout);
    ~os_lwo2() override;

    void addobs() override;

    // The smoothed normal of one corner of a face of normal n: the unit sum
    // of the normals within `limit` (a cosine) of n, n itself when there is
    // none. Answers how many normals were taken (at least 1).
    static int sum_limit(vec const &n, float limit, dlister<vec> &normals, vec *out);
    // The same over `count` normals given in order.
    static int sum_limit(vec const &n, float limit, vec const *const *normals, int count, vec *out);

    dlisterdel<shape> ownshapes; // stays empty

private:
    // The dresser's shadow blend, one for every triangle of the set.
    blend *opaque = nullptr;
};

#endif
