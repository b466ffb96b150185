// The LWO2 reader: layers of points and polygons, polygon tags naming
// surfaces, and the surface descriptions, with the listing it prints while
// it walks the chunks.
#include <cmath>
#include <string>
#include <string_view>

#include "geometry/lightwave.h"
#include "geometry/lightwave_bytes.h"

using lw::getF4;
using lw::getI2;
using lw::getU2;
using lw::getU4;
using lw::is_id;

namespace {

// A FORM of type LWO2 inside the walk is walked one level deeper. Past this
// depth its contents are not walked: a file of nothing but FORM headers
// would otherwise print indentation growing with the square of its length.
int const max_form_depth = 32;

// A string (S0) that starts at `at` inside a chunk ending at `end`: the text
// runs to the first zero byte or the chunk's end, and the next field starts
// after the first zero byte at an odd offset (the pad byte), or at the end.
struct s0 {
    size_t at, len, next;
};

s0 getS0(unsigned char const *d, size_t at, size_t end)
{
    if (at > end) at = end;
    size_t len = 0;
    while (at + len < end && d[at + len] != 0) len++;
    size_t k = at + 1;
    while (k < end && d[k] != 0) k += 2;
    return s0{at, len, k < end ? k + 1 : end};
}

// The surface values that take part in the colour of a hit: a non-finite
// one in the file leaves the record's value.
struct value_subchunk {
    char const *id;
    char const *label;
    float lwo2_surface::*value;
    int lwo2_surface::*envelope;
    bool finite_only;
};

value_subchunk const value_subchunks[] = {
    {"DIFF", "Diffuse ", &lwo2_surface::diff, &lwo2_surface::diffenv, true},
    {"LUMI", "Luminosity ", &lwo2_surface::lumi, &lwo2_surface::lumienv, true},
    {"SPEC", "Specularity ", &lwo2_surface::specular, &lwo2_surface::specularenv, true},
    {"GLOS", "glossiness ", &lwo2_surface::glos, &lwo2_surface::glosenv, true},
    {"REFL", "Reflection ", &lwo2_surface::refl, &lwo2_surface::reflenv, true},
    {"TRAN", "transparency ", &lwo2_surface::tran, &lwo2_surface::tranenv, true},
    {"RIND", "refraction_index ", &lwo2_surface::rind, &lwo2_surface::rindenv, true},
    {"TRNL", "translucency ", &lwo2_surface::trnl, &lwo2_surface::trnlenv, false},
};

} // namespace

void lwo2_surface::set_names(std::string const &surf, std::string const *blend)
{
    surfname_text = surf;
    surfname = surfname_text.c_str();
    if (blend) {
        blendname_text = *blend;
        blendname = blendname_text.c_str();
    }
}

lwo2loader::lwo2loader(char const *path, std::ostream &listing) : out(listing)
{
    if (!file.rfile(path)) return;
    if (!is_id(file.data, "FORM")) {
        file.release();
        return;
    }
    layers[0] = new lwo2_layer;
    parse_hunk(0, file.length);
    if (failed) return;

    long long points = 0, tris = 0;
    for (lwo2_layer *l : layers)
        if (l) {
            points += l->npoints;
            tris += l->ntris;
        }
    npoints = (int)points;
    ntris = (int)tris;
    // Without points there is no mesh, whatever else the file holds.
    if (npoints == 0 || !check_triangles()) {
        fail();
        return;
    }

    // Polygons whose tags name equal texts share the number of the first tag
    // with that text.
    tagsurf.assign(tagstart.size(), 0);
    for (size_t t = 0; t < tagstart.size(); t++)
        tagsurf[t] = tag_id(tagstart[t], taglen[t]) + 1;
    nsurfs = max_tags() > 0 ? max_tags() : 1;
    surfrecs.resize(nsurfs, nullptr);
}

lwo2loader::~lwo2loader()
{
    for (lwo2_layer *l : layers) delete l;
    for (lwo2_surface *s : surfrecs) delete s;
}

void lwo2loader::fail()
{
    failed = true;
    npoints = ntris = nsurfs = 0;
    for (lwo2_layer *&l : layers) {
        delete l;
        l = nullptr;
    }
    for (lwo2_surface *s : surfrecs) delete s;
    surfrecs.clear();
    tagindex.clear();
    file.release();
}

lwo2_surface const &lwo2loader::surface_of(int l) const
{
    static lwo2_surface const defaults;
    if (l >= 0 && (size_t)l < surfrecs.size() && surfrecs[l]) return *surfrecs[l];
    return defaults;
}

lwo2_layer *lwo2loader::current() const { return layer < MAX_LAYERS ? layers[layer] : nullptr; }

void lwo2loader::indent(int level)
{
    out << '\n' << std::flush;
    for (int i = 0; i < level; i++) out << "  ";
}

void lwo2loader::out_id(size_t at) { out.write((char const *)file.data + at, 4); }

void lwo2loader::chunk_line(size_t pos, int level)
{
    indent(level);
    out_id(pos);
    out << ' ' << getU4(file.data + pos + 4) << ' ';
}

void lwo2loader::subchunk_line(size_t pos, int level)
{
    indent(level);
    out_id(pos);
    out << ' ' << getU2(file.data + pos + 4) << "   ";
}

// A type that does not fit into its chunk is printed as nothing and is no
// known type.
static bool has_type(unsigned char const *d, size_t at, size_t e, char const *id)
{
    return e - at >= 4 && is_id(d + at, id);
}

void lwo2loader::out_type(size_t at, size_t e)
{
    if (e - at >= 4) out_id(at);
}

int lwo2loader::tag_id(size_t at, size_t len) const
{
    auto it = tagindex.find(std::string_view((char const *)file.data + at, len));
    return it == tagindex.end() ? -1 : it->second;
}

// Chunks follow each other with no pad byte. A chunk the reader takes data
// from that runs past the file makes the file unusable; any other one is
// listed and ends the walk, as does a tail too short for a chunk header.
void lwo2loader::parse_hunk(size_t pos, size_t end)
{
    unsigned char const *d = file.data;
    int level = 0;
    while (!failed && end - pos >= 8) {
        uint32_t size = getU4(d + pos + 4);
        size_t at = pos + 8, avail = end - at;
        bool fits = size <= avail;
        size_t e = fits ? at + size : end;
        auto head = [&] { chunk_line(pos, level); };
        unsigned char const *id = d + pos;
        if (is_id(id, "FORM")) {
            head();
            if (avail >= 4 && is_id(d + at, "LWO2")) {
                // Its contents run to the end of the file, whatever its size
                // says, and the walk around it ends with them.
                for (int i = 0; i < level; i++) out << "  ";
                out << "File format LWO2";
                if (level >= max_form_depth) return;
                level++;
                pos = at + 4;
                continue;
            }
            if ((uint64_t)size + 4 > avail) return;
            pos = at + 4 + size;
            continue;
        }
        if (is_id(id, "TAGS")) {
            if (!fits) return fail();
            head();
            parse_TAGS(at, e);
        } else if (is_id(id, "LAYR")) {
            // Only a layer the reader keeps needs its fields.
            if (!fits && (avail < 2 || getU2(d + at) <= 9)) return fail();
            head();
            parse_LAYR(at, e);
            if (!fits) return;
        } else if (is_id(id, "PNTS")) {
            if (!fits || !parse_PNTS(pos, at, e, level)) return fail();
        } else if (is_id(id, "POLS")) {
            if (!fits || !parse_POLS(pos, at, e, level)) return fail();
        } else if (is_id(id, "PTAG")) {
            if (!fits) return fail();
            head();
            parse_PTAG(at, e, level);
        } else if (is_id(id, "VMAP")) {
            if (!fits) return fail();
            head();
            parse_VMAP(at, e, level);
        } else if (is_id(id, "SURF")) {
            if (!fits) return fail();
            head();
            lwo2_surface *rec = new lwo2_surface;
            int index = -1;
            if (!parse_SURF(rec, at, e, level, index)) {
                delete rec;
                return fail();
            }
            // A surface named by no tag has no place and is dropped; a later
            // one of the same tag replaces the earlier.
            if (index >= 0) {
                delete surfrecs[index];
                surfrecs[index] = rec;
            } else
                delete rec;
        } else {
            head();
            out << "Unrecognized hunk";
            if (!fits) return;
        }
        pos = at + size;
    }
}

// The number of tags is the number of zero bytes at odd offsets; each tag's
// text starts after the previous one's pad byte. A later TAGS chunk starts
// the surfaces afresh.
void lwo2loader::parse_TAGS(size_t at, size_t e)
{
    unsigned char const *d = file.data;
    tagstart.clear();
    taglen.clear();
    tagindex.clear();
    size_t start = at;
    for (size_t k = at + 1; k < e; k += 2)
        if (d[k] == 0) {
            size_t len = 0;
            while (d[start + len] != 0) len++;
            tagindex.emplace(std::string_view((char const *)d + start, len), (int)tagstart.size());
            tagstart.push_back(start);
            taglen.push_back(len);
            start = k + 1;
        }
    for (lwo2_surface *s : surfrecs) delete s;
    surfrecs.assign(tagstart.size(), nullptr);
    out << "Tags " << max_tags();
}

// A field that does not fit into the chunk keeps the layer's value.
void lwo2loader::parse_LAYR(size_t at, size_t e)
{
    unsigned char const *d = file.data;
    size_t n = e - at;
    layer = n >= 2 ? getU2(d + at) : 0;
    if (layer >= MAX_LAYERS) return;
    if (!layers[layer]) layers[layer] = new lwo2_layer;
    lwo2_layer *l = layers[layer];
    if (n >= 4) l->flags = (short)getU2(d + at + 2);
    if (n >= 8) l->pivot.x = getF4(d + at + 4);
    if (n >= 12) l->pivot.y = getF4(d + at + 8);
    if (n >= 16) {
        l->pivot.z = getF4(d + at + 12);
        s0 name = getS0(d, at + 16, e);
        l->name.assign((char const *)d + name.at, name.len);
    }
    out << "Layer " << layer << ' ' << l->flags << ' ' << l->name;
}

bool lwo2loader::parse_PNTS(size_t pos, size_t at, size_t e, int level)
{
    unsigned char const *d = file.data;
    size_t count = (e - at) / 12;
    lwo2_layer *l = current();
    if (l) {
        for (size_t k = 0; k < count * 3; k++)
            if (!std::isfinite(getF4(d + at + 4 * k))) return false;
        l->points = at;
        l->npoints = (int)count;
    }
    chunk_line(pos, level);
    out << "Points :" << count;
    return true;
}

// Counts the FACE records (a count word taken whole as signed, then that many
// indices) that fit whole into the chunk; a negative count ends them. An
// index in the 4-byte form makes the file unusable.
bool lwo2loader::parse_POLS(size_t pos, size_t at, size_t e, int level)
{
    unsigned char const *d = file.data;
    bool face = has_type(d, at, e, "FACE");
    lwo2_layer *l = current();
    int npols = 0, tris = 0;
    size_t p = at + 4;
    if (l && face)
        while (e - p >= 2) {
            int n = getI2(d + p);
            if (n < 0 || 2 * (size_t)n + 2 > e - p) break;
            for (int k = 0; k < n; k++)
                if (d[p + 2 + 2 * k] == 0xFF) return false;
            npols++;
            if (n == 3) tris++;
            p += 2 + 2 * (size_t)n;
        }
    chunk_line(pos, level);
    indent(level + 1);
    out << "Pols type:";
    out_type(at, e);
    if (!face) out << " unsupported";
    if (!l) return true;
    l->latest_face = face;
    if (face) {
        l->faces = at + 4;
        l->npols = npols;
        l->ntris = tris;
    }
    return true;
}

// Pair i tags the layer's i-th polygon record. Tags of another kind, or of
// polygons that are no FACE records, are not kept; from the first pair with
// a polygon number in the 4-byte form on, polygons take tag 0.
void lwo2loader::parse_PTAG(size_t at, size_t e, int level)
{
    unsigned char const *d = file.data;
    bool surf = has_type(d, at, e, "SURF");
    indent(level + 1);
    out << "Polygon tags type:";
    out_type(at, e);
    if (!surf) out << " unsupported";
    lwo2_layer *l = current();
    if (!l || !surf || !l->latest_face) return;
    size_t p = at + 4;
    int pairs = 0;
    while (e - p >= 4 && d[p] != 0xFF) {
        pairs++;
        p += 4;
    }
    l->ptag = at + 4;
    l->nptag = pairs;
}

void lwo2loader::parse_VMAP(size_t at, size_t e, int level)
{
    unsigned char const *d = file.data;
    int dimension = e - at >= 6 ? getI2(d + at + 4) : 0;
    s0 name = getS0(d, at + 6, e);
    indent(level + 1);
    out << "Vertex ";
    out_type(at, e);
    out << " dimension " << dimension << " name ";
    out.write((char const *)d + name.at, name.len);
    if (!has_type(d, at, e, "TXUV")) out << " unsupported";
}

// The sub-chunks fill the record; one the reader takes values from that runs
// past the SURF makes the file unusable, any other one is listed and ends
// the walk. A value that does not fit keeps the record's value.
bool lwo2loader::parse_SURF(lwo2_surface *rec, size_t at, size_t e, int level, int &index)
{
    unsigned char const *d = file.data;
    s0 name = getS0(d, at, e);
    s0 parent = getS0(d, name.next, e);
    index = tag_id(name.at, name.len);
    out << "Surface " << index << " name '";
    out.write((char const *)d + name.at, name.len);
    out << "' has parent '";
    out.write((char const *)d + parent.at, parent.len);
    out << "'";
    static char const *const known[] = {"COLR", "DIFF", "LUMI", "SPEC", "GLOS", "REFL", "TRAN",
                                        "RIND", "TRNL", "SMAN", "SIDE", "CMNT", "BLOK"};
    size_t p = parent.next;
    while (e - p >= 6) {
        unsigned size = getU2(d + p + 4);
        size_t sd = p + 6;
        bool fits = size <= e - sd;
        size_t se = fits ? sd + size : e, n = se - sd;
        unsigned char const *id = d + p;
        bool isknown = false;
        for (char const *k : known) isknown = isknown || is_id(id, k);
        if (isknown && !fits) return false;
        subchunk_line(p, level + 1);
        value_subchunk const *value = nullptr;
        for (value_subchunk const &v : value_subchunks)
            if (is_id(id, v.id)) value = &v;
        if (value) {
            float f = rec->*value->value;
            if (n >= 4) {
                f = getF4(d + sd);
                if (std::isfinite(f) || !value->finite_only) rec->*value->value = f;
            }
            if (n >= 6) rec->*value->envelope = getU2(d + sd + 4);
            out << value->label << f << " envelope: " << rec->*value->envelope;
        } else if (is_id(id, "COLR")) {
            float c[3] = {rec->color.red, rec->color.green, rec->color.blue};
            for (int k = 0; k < 3; k++)
                if (n >= 4 * (size_t)k + 4) c[k] = getF4(d + sd + 4 * k);
            if (n >= 4 && std::isfinite(c[0])) rec->color.red = c[0];
            if (n >= 8 && std::isfinite(c[1])) rec->color.green = c[1];
            if (n >= 12 && std::isfinite(c[2])) rec->color.blue = c[2];
            if (n >= 14) rec->colorenv = getU2(d + sd + 12);
            out << "(" << c[0] << "," << c[1] << "," << c[2] << ")  envelope :" << rec->colorenv;
        } else if (is_id(id, "SMAN")) {
            if (n >= 4) rec->sman = getF4(d + sd);
            out << "Smoothing " << rec->sman;
        } else if (is_id(id, "SIDE")) {
            if (n >= 2) rec->side = (short)getU2(d + sd);
            out << (rec->side == 1 ? "Single sided" : "Double sided");
        } else if (is_id(id, "CMNT")) {
            comment(rec, sd, se, level + 1);
        } else if (is_id(id, "BLOK")) {
            parse_BLOK(sd, se, level + 2);
        } else {
            out << "Unrecognized surf subhunk";
            if (!fits) break;
        }
        p = sd + size;
    }
    return true;
}

// "pellar(name)" or "pellar(name,blend)" anywhere in a comment names a scene
// surface to use instead of the file's values. The comma and the closing
// parenthesis are searched independently after the marker, each ending a
// name where it stands.
void lwo2loader::comment(lwo2_surface *rec, size_t at, size_t e, int level)
{
    unsigned char const *d = file.data;
    size_t len = 0;
    while (at + len < e && d[at + len] != 0) len++;
    std::string text((char const *)d + at, len);
    out << "Comment: " << text;
    size_t marker = text.find("pellar(");
    if (marker == std::string::npos) return;
    size_t close = text.find(')', marker), comma = text.find(',', marker);
    if (close == std::string::npos) return;
    text[close] = 0;
    if (comma != std::string::npos) text[comma] = 0;
    std::string name(text.c_str() + marker + 7);
    indent(level);
    out << "Surface :" << name;
    if (comma == std::string::npos) return rec->set_names(name, nullptr);
    std::string blend(text.c_str() + comma + 1);
    out << "  Blend: " << blend;
    rec->set_names(name, &blend);
}

// Block sub-chunks are listed only.
void lwo2loader::parse_BLOK(size_t at, size_t e, int level)
{
    unsigned char const *d = file.data;
    size_t p = at;
    while (e - p >= 6) {
        unsigned size = getU2(d + p + 4);
        subchunk_line(p, level);
        if (!is_id(d + p, "COLR")) out << "Unrecognized blok subhunk";
        if (size > e - (p + 6)) return;
        p += 6 + size;
    }
}

// Every index of a triangle the walk delivers, counted over the points of
// all layers before its own, must name a point of the mesh.
bool lwo2loader::check_triangles() const
{
    unsigned char const *d = file.data;
    long long base = 0;
    for (lwo2_layer const *l : layers) {
        if (!l) continue;
        size_t p = l->faces;
        for (int i = 0; i < l->npols; i++) {
            int n = getI2(d + p);
            if (n == 3)
                for (int k = 1; k <= 3; k++)
                    if (base + getU2(d + p + 2 * k) >= npoints) return false;
            p += 2 + 2 * (size_t)n;
        }
        base += l->npoints;
    }
    return true;
}

void lwo2loader::newpoint()
{
    walk = 0;
    if (layers[0]) layers[0]->index = 0;
}

int lwo2loader::getnextpoint(vec *v)
{
    while (walk < MAX_LAYERS) {
        lwo2_layer *l = layers[walk];
        if (l && l->index < l->npoints) {
            unsigned char const *p = file.data + l->points + 12 * (size_t)l->index++;
            *v = vec(getF4(p), getF4(p + 4), getF4(p + 8));
            return 1;
        }
        if (++walk < MAX_LAYERS && layers[walk]) layers[walk]->index = 0;
    }
    return 0;
}

void lwo2loader::newtriface()
{
    walk = 0;
    pointbase = 0;
    if (layers[0]) {
        layers[0]->index = 0;
        layers[0]->cur = layers[0]->faces;
    }
}

// Layers in number order; each one's points come after those of the layers
// before it, so its indices are moved on by their number.
triface *lwo2loader::getnexttriface()
{
    unsigned char const *d = file.data;
    while (walk < MAX_LAYERS) {
        lwo2_layer *l = layers[walk];
        if (l) {
            while (l->index < l->npols && getI2(d + l->cur) != 3)
                l->cur += 2 + 2 * (size_t)getI2(d + l->cur), l->index++;
            if (l->index < l->npols) {
                unsigned char const *p = d + l->cur;
                tri.i0 = getU2(p + 2) + pointbase;
                tri.i1 = getU2(p + 4) + pointbase;
                tri.i2 = getU2(p + 6) + pointbase;
                int tag = l->index < l->nptag ? getI2(d + l->ptag + 4 * (size_t)l->index + 2) : 0;
                if (tag < 0 || tag >= max_tags()) tag = 0;
                tri.surf = max_tags() > 0 ? tagsurf[tag] : 1;
                l->cur += 8;
                l->index++;
                return &tri;
            }
            pointbase += l->npoints;
        }
        if (++walk < MAX_LAYERS && layers[walk]) {
            layers[walk]->index = 0;
            layers[walk]->cur = layers[walk]->faces;
        }
    }
    return &tri;
}
