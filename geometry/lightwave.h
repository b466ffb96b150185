// LightWave object files (LWOB and LWO2) as sources of triangles. A reader
// takes the whole file into memory once, assembles every big-endian number
// from its bytes where it lies (chunks start at any offset) and hands out the
// points and the three-cornered polygons through `meshloader`. The LWO2
// reader also prints an indented listing of the file while it reads it and
// keeps the file's surface descriptions.
//
// A damaged file never takes a reader outside its bytes: a chunk the reader
// needs that runs past the file (or past the SURF or BLOK holding it), a
// point index beyond the mesh's points, an index in the 4-byte form or a
// non-finite point coordinate leave the reader with no points (its users
// report "I/O error"); every other oddity is read in a fixed, bounded way.
#ifndef PELLAR_GEOMETRY_LIGHTWAVE_H
#define PELLAR_GEOMETRY_LIGHTWAVE_H

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geometry/vectoraxis.h"

// One triangle: three point indices, 0-based over every point the source
// delivers, and the surface number, always within 1 to `nsurfs` (a number
// the file gives outside that range, or none at all, is 1).
struct triface {
    int i0, i1, i2;
    int surf;
};

// The walk contract: construct; when `npoints` is 0 nothing was loaded.
// Otherwise newpoint() and `npoints` calls of getnextpoint(), then
// newtriface() and `ntris` calls of getnexttriface(); then destroy. The
// answered triface belongs to the reader and is overwritten by the next call.
class meshloader {
public:
    int npoints = 0;
    int ntris = 0;
    int nsurfs = 0;

    virtual ~meshloader() {}
    virtual void newpoint() = 0;
    virtual void newtriface() = 0;
    virtual int getnextpoint(vec *v) = 0;
    virtual triface *getnexttriface() = 0;
};

// A whole file in memory. Only a regular file of at least 12 bytes that is
// read completely is kept; anything else leaves `data` null.
struct lw_file {
    unsigned char *data = nullptr;
    size_t length = 0;

    lw_file() {}
    lw_file(lw_file const &) = delete;
    lw_file &operator=(lw_file const &) = delete;
    ~lw_file() { release(); }
    bool rfile(char const *path);
    void release();
};

class lwobloader : public meshloader {
public:
    explicit lwobloader(char const *path);
    void newpoint() override;
    void newtriface() override;
    int getnextpoint(vec *v) override;
    triface *getnexttriface() override;

    // Polygon records of every size, detail polygons included.
    int npolys = 0;

private:
    // Where the polygon walk stands: byte offset into the POLS data, detail
    // records still to come after the current parent, and whether the list
    // has ended (a negative count or a record past the chunk).
    struct polywalk {
        size_t pos;
        int details;
        bool over;
    };
    bool next_record(polywalk &w, int &n, size_t &first, int &surf) const;
    bool findhunk(char const *id, size_t &at, uint32_t &size, bool &broken) const;
    void countn();
    void fail();

    lw_file file;
    size_t pnts = 0;           // offset of the PNTS data
    size_t pols = 0, polsend = 0;
    int remaining = 0;
    size_t cursor = 0;
    polywalk walk{0, 0, true};
    triface tri{0, 0, 0, 1};
};

// One SURF chunk's description. The names come from a surface comment
// holding "pellar(name)" or "pellar(name,blend)"; they are copies, so they
// stay valid as long as the record.
struct lwo2_surface {
    char const *surfname = nullptr;
    char const *blendname = nullptr;
    rgb color{0.78125f, 0.78125f, 0.78125f};
    int colorenv = 0;
    float diff = 1.0f;
    int diffenv = 0;
    float lumi = 0.0f;
    int lumienv = 0;
    float specular = 0.0f;
    int specularenv = 0;
    float glos = 0.4f;
    int glosenv = 0;
    float refl = 0.0f;
    int reflenv = 0;
    float tran = 0.0f;
    int tranenv = 0;
    float rind = 1.0f;
    int rindenv = 0;
    float trnl = 0.0f;
    int trnlenv = 0;
    float sman = 0.0f; // largest smoothing angle, radians
    short side = 1;

    lwo2_surface() {}
    lwo2_surface(lwo2_surface const &) = delete;
    lwo2_surface &operator=(lwo2_surface const &) = delete;
    void set_names(std::string const &surf, std::string const *blend);

private:
    std::string surfname_text, blendname_text;
};

// One LWO2 layer: where its points, polygons and polygon tags lie in the
// file, and the walk's place in it.
struct lwo2_layer {
    vec pivot{0.0f, 0.0f, 0.0f}; // read, not applied
    short flags = 0;
    std::string name;
    size_t points = 0;  // offset of the PNTS data
    int npoints = 0;
    size_t faces = 0;   // offset of the first record of the FACE POLS
    int ntris = 0;
    int npols = 0;      // whole records of all sizes
    size_t ptag = 0;    // offset of the first SURF tag pair
    int nptag = 0;      // usable pairs (0: every polygon takes tag 0)
    bool latest_face = false; // the layer's latest POLS is of type FACE
    int index = 0;
    size_t cur = 0;
};

class lwo2loader : public meshloader {
public:
    enum { MAX_LAYERS = 10 };

    // Reads the file and prints its listing to `listing` while doing so.
    explicit lwo2loader(char const *path, std::ostream &listing = std::cout);
    ~lwo2loader() override;
    lwo2loader(lwo2loader const &) = delete;
    lwo2loader &operator=(lwo2loader const &) = delete;
    void newpoint() override;
    void newtriface() override;
    int getnextpoint(vec *v) override;
    triface *getnexttriface() override;

    // One entry per surface number minus 1 (`nsurfs` entries): the record
    // of the SURF chunk named like that tag, or null when there was none.
    std::vector<lwo2_surface *> surfrecs;
    // The record that surface index l uses: its own, or one holding the
    // defaults when the file describes no such surface.
    lwo2_surface const &surface_of(int l) const;

private:
    void parse_hunk(size_t pos, size_t end);
    void parse_TAGS(size_t at, size_t e);
    void parse_LAYR(size_t at, size_t e);
    bool parse_PNTS(size_t pos, size_t at, size_t e, int level);
    bool parse_POLS(size_t pos, size_t at, size_t e, int level);
    void parse_PTAG(size_t at, size_t e, int level);
    void parse_VMAP(size_t at, size_t e, int level);
    bool parse_SURF(lwo2_surface *rec, size_t at, size_t e, int level, int &index);
    void parse_BLOK(size_t at, size_t e, int level);
    void comment(lwo2_surface *rec, size_t at, size_t e, int level);
    bool check_triangles() const;
    int tag_id(size_t at, size_t len) const;
    int max_tags() const { return (int)tagstart.size(); }
    void indent(int level);
    void out_id(size_t at);
    void out_type(size_t at, size_t e);
    void chunk_line(size_t pos, int level);
    void subchunk_line(size_t pos, int level);
    lwo2_layer *current() const;
    void fail();

    lw_file file;
    std::ostream &out;
    bool failed = false;
    std::vector<size_t> tagstart, taglen; // each tag's text
    std::unordered_map<std::string_view, int> tagindex; // text -> first tag
    std::vector<int> tagsurf;             // each tag's surface number
    int layer = 0;                         // set by LAYR; above 9 keeps nothing
    lwo2_layer *layers[MAX_LAYERS] = {};
    int walk = 0;                          // the layer the walks stand in
    int pointbase = 0;
    triface tri{0, 0, 0, 1};
};

// Opens a file, looks at its FORM type and makes the matching reader (no
// reader, and all counts 0, for anything else); every operation goes to it.
class autoloader : public meshloader {
public:
    explicit autoloader(char const *path, std::ostream &listing = std::cout);
    ~autoloader() override;
    autoloader(autoloader const &) = delete;
    autoloader &operator=(autoloader const &) = delete;
    void newpoint() override;
    void newtriface() override;
    int getnextpoint(vec *v) override;
    triface *getnexttriface() override;

    meshloader *loader = nullptr;

private:
    triface none{0, 0, 0, 1};
};

#endif
