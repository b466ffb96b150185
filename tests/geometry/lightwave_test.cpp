// The LightWave readers on files written byte by byte here: the LWO2
// listing to the byte, the points and triangles both formats deliver, and
// damaged files that must give either a usable mesh or nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "geometry/lightwave.h"
#include "lightwave_files.h"

namespace {

// What a user following the walk contract gets out of a reader.
struct mesh {
    int npoints = 0, ntris = 0, nsurfs = 0;
    std::vector<vec> points;
    std::vector<triface> tris;
};

mesh walk(meshloader &m)
{
    mesh r;
    r.npoints = m.npoints;
    r.ntris = m.ntris;
    r.nsurfs = m.nsurfs;
    if (m.npoints == 0) return r;
    m.newpoint();
    for (int k = 0; k < m.npoints; k++) {
        vec v;
        EXPECT_EQ(m.getnextpoint(&v), 1);
        r.points.push_back(v);
    }
    m.newtriface();
    for (int k = 0; k < m.ntris; k++) r.tris.push_back(*m.getnexttriface());
    return r;
}

mesh read_lwo2(std::vector<unsigned char> const &bytes, std::string *listing = nullptr)
{
    lw_temp_file f(bytes);
    std::ostringstream out;
    lwo2loader l(f.path.c_str(), out);
    if (listing) *listing = out.str();
    return walk(l);
}

mesh read_lwob(std::vector<unsigned char> const &bytes)
{
    lw_temp_file f(bytes);
    lwobloader l(f.path.c_str());
    return walk(l);
}

mesh read_auto(std::vector<unsigned char> const &bytes)
{
    lw_temp_file f(bytes);
    std::ostringstream out;
    autoloader l(f.path.c_str(), out);
    return walk(l);
}

std::vector<int> flat(std::vector<triface> const &t)
{
    std::vector<int> r;
    for (triface const &f : t) r.insert(r.end(), {f.i0, f.i1, f.i2, f.surf});
    return r;
}

// Offsets of the parts of the LWO2 fixture that the damage table changes.
struct lwo2_fixture {
    lw_writer w;
    size_t tags, pnts0, bbox, pols0, quad, ptag0, vmap, pnts1, pols1, surf, colr, vcol, nope;
};

// Two layers: layer 0 with four points, a triangle, a quad and a triangle
// tagged by a PTAG, then a TXUV VMAP; layer 1 with three points and one
// triangle; a surface with colour, sides, smoothing, a block, a comment
// naming a scene surface, an unknown sub-chunk and diffuse; and a surface
// whose name is no tag.
lwo2_fixture lwo2_file()
{
    lwo2_fixture f;
    lw_writer &w = f.w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    f.tags = c;
    w.s0("Default").s0("Red");
    w.close(c);
    c = w.open("LAYR");
    w.u2(0).u2(0).vec3(0, 0, 0).s0("Base");
    w.close(c);
    c = w.open("PNTS");
    f.pnts0 = c;
    w.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0).vec3(1, 1, 0.5f);
    w.close(c);
    c = w.open("BBOX");
    f.bbox = c;
    w.vec3(0, 0, 0).vec3(1, 1, 0.5f);
    w.close(c);
    c = w.open("POLS");
    f.pols0 = c;
    w.id("FACE").u2(3).u2(0).u2(1).u2(2);
    f.quad = w.b.size();
    w.u2(4).u2(0).u2(1).u2(3).u2(2);
    w.u2(3).u2(1).u2(3).u2(2);
    w.close(c);
    c = w.open("PTAG");
    f.ptag0 = c;
    w.id("SURF").u2(0).u2(1).u2(1).u2(1).u2(2).u2(0);
    w.close(c);
    c = w.open("VMAP");
    f.vmap = c;
    w.id("TXUV").u2(2).s0("UV").u2(0).f4(0.5f).f4(0.5f);
    w.close(c);
    c = w.open("LAYR");
    w.u2(1).u2(1).vec3(0, 0, 0).s0("");
    w.close(c);
    c = w.open("PNTS");
    f.pnts1 = c;
    w.vec3(0, 0, 2).vec3(1, 0, 2).vec3(0, 1, 2);
    w.close(c);
    c = w.open("POLS");
    f.pols1 = c;
    w.id("FACE").u2(3).u2(0).u2(1).u2(2);
    w.close(c);
    c = w.open("SURF");
    f.surf = c;
    w.s0("Red").s0("");
    size_t s = w.open_sub("COLR");
    f.colr = s;
    w.f4(1).f4(0.5f).f4(0.25f).u2(0);
    w.close_sub(s);
    s = w.open_sub("SIDE");
    w.u2(3);
    w.close_sub(s);
    s = w.open_sub("SMAN");
    w.f4(1.5f);
    w.close_sub(s);
    s = w.open_sub("BLOK");
    size_t b = w.open_sub("IMAP");
    w.u2(0);
    w.close_sub(b);
    b = w.open_sub("COLR");
    w.f4(1).f4(1).f4(1).u2(0);
    w.close_sub(b);
    w.close_sub(s);
    s = w.open_sub("CMNT");
    w.s0("Made with pellar(chrome,soft)");
    w.close_sub(s);
    s = w.open_sub("VCOL");
    f.vcol = s;
    w.close_sub(s);
    s = w.open_sub("DIFF");
    w.f4(0.8f).u2(0);
    w.close_sub(s);
    w.close(c);
    c = w.open("SURF");
    f.nope = c;
    w.s0("Nope").s0("");
    s = w.open_sub("GLOS");
    w.f4(0).u2(0);
    w.close_sub(s);
    w.close(c);
    w.close(form);
    return f;
}

char const *const lwo2_listing =
    "\nFORM 490 File format LWO2"
    "\n  TAGS 12 Tags 2"
    "\n  LAYR 22 Layer 0 0 Base"
    "\n  PNTS 48 Points :4"
    "\n  BBOX 24 Unrecognized hunk"
    "\n  POLS 30 "
    "\n    Pols type:FACE"
    "\n  PTAG 16 "
    "\n    Polygon tags type:SURF"
    "\n  VMAP 20 "
    "\n    Vertex TXUV dimension 2 name UV"
    "\n  LAYR 18 Layer 1 1 "
    "\n  PNTS 36 Points :3"
    "\n  POLS 12 "
    "\n    Pols type:FACE"
    "\n  SURF 132 Surface 1 name 'Red' has parent ''"
    "\n    COLR 14   (1,0.5,0.25)  envelope :0"
    "\n    SIDE 2   Double sided"
    "\n    SMAN 4   Smoothing 1.5"
    "\n    BLOK 28   "
    "\n      IMAP 2   Unrecognized blok subhunk"
    "\n      COLR 14   "
    "\n    CMNT 30   Comment: Made with pellar(chrome,soft)"
    "\n    Surface :chrome  Blend: soft"
    "\n    VCOL 0   Unrecognized surf subhunk"
    "\n    DIFF 6   Diffuse 0.8 envelope: 0"
    "\n  SURF 20 Surface -1 name 'Nope' has parent ''"
    "\n    GLOS 6   glossiness 0 envelope: 0";

TEST(Lwo2Reader, ListsTheFileByteForByte)
{
    std::string listing;
    read_lwo2(lwo2_file().w.b, &listing);
    EXPECT_EQ(listing, lwo2_listing);
}

// An LWO2 file opened with the tags A and B and the points of one triangle;
// answers where its FORM chunk starts.
size_t two_tags_one_triangle(lw_writer &w)
{
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    w.s0("A").s0("B");
    w.close(c);
    c = w.open("PNTS");
    w.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0);
    w.close(c);
    return form;
}

// Chunks of kinds the reader lists but does not take: a patch list, part
// tags after the surface tags (which would give the triangle tag B), and
// vertex maps that are no TXUV map, in two and in one dimension.
TEST(Lwo2Reader, ListsWhatItDoesNotTakeAsUnsupported)
{
    lw_writer w;
    size_t form = two_tags_one_triangle(w);
    size_t c;
    c = w.open("POLS");
    w.id("FACE").u2(3).u2(0).u2(1).u2(2);
    w.close(c);
    c = w.open("PTAG");
    w.id("SURF").u2(0).u2(0);
    w.close(c);
    c = w.open("PTAG");
    w.id("PART").u2(0).u2(1);
    w.close(c);
    c = w.open("VMAP");
    w.id("TXUW").u2(2).s0("UV").u2(0).f4(0.5f).f4(0.5f);
    w.close(c);
    c = w.open("VMAP");
    w.id("WGHT").u2(1).s0("W").u2(0).f4(1);
    w.close(c);
    c = w.open("POLS");
    w.id("PTCH").u2(3).u2(2).u2(1).u2(0);
    w.close(c);
    w.close(form);
    std::string listing;
    mesh m = read_lwo2(w.b, &listing);
    // Sizes: 4 + 8 per chunk + 4 + 36 + 12 + 8 + 8 + 20 + 14 + 12.
    EXPECT_EQ(listing, "\nFORM 182 File format LWO2"
                       "\n  TAGS 4 Tags 2"
                       "\n  PNTS 36 Points :3"
                       "\n  POLS 12 "
                       "\n    Pols type:FACE"
                       "\n  PTAG 8 "
                       "\n    Polygon tags type:SURF"
                       "\n  PTAG 8 "
                       "\n    Polygon tags type:PART unsupported"
                       "\n  VMAP 20 "
                       "\n    Vertex TXUW dimension 2 name UV unsupported"
                       "\n  VMAP 14 "
                       "\n    Vertex WGHT dimension 1 name W unsupported"
                       "\n  POLS 12 "
                       "\n    Pols type:PTCH unsupported");
    EXPECT_EQ(m.nsurfs, 2);
    EXPECT_EQ(flat(m.tris), (std::vector<int>{0, 1, 2, 1}));
}

TEST(Lwo2Reader, DeliversLayersInOrderWithTagsByPolygonRecord)
{
    mesh m = read_lwo2(lwo2_file().w.b);
    ASSERT_EQ(m.npoints, 7);
    EXPECT_EQ(m.nsurfs, 2);
    ASSERT_EQ(m.ntris, 3);
    EXPECT_EQ(m.points[3].z, 0.5f);
    EXPECT_EQ(m.points[4].z, 2.0f);
    // The third record (pair 2, tag 0) is the second triangle; layer 1's
    // indices come after layer 0's four points and, without PTAG, take the
    // first tag.
    EXPECT_EQ(flat(m.tris), (std::vector<int>{0, 1, 2, 2, 1, 3, 2, 1, 4, 5, 6, 1}));
}

TEST(Lwo2Reader, KeepsTheSurfaceOfEachTag)
{
    lw_temp_file f(lwo2_file().w.b);
    std::ostringstream out;
    lwo2loader l(f.path.c_str(), out);
    ASSERT_EQ(l.nsurfs, 2);
    ASSERT_EQ(l.surfrecs.size(), 2u);
    EXPECT_EQ(l.surfrecs[0], nullptr);
    lwo2_surface const *red = l.surfrecs[1];
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->color.red, 1.0f);
    EXPECT_EQ(red->color.green, 0.5f);
    EXPECT_EQ(red->color.blue, 0.25f);
    EXPECT_EQ(red->side, 3);
    EXPECT_EQ(red->sman, 1.5f);
    EXPECT_EQ(red->diff, 0.8f);
    EXPECT_EQ(red->glos, 0.4f); // the other surface's GLOS 0 went nowhere
    ASSERT_NE(red->surfname, nullptr);
    EXPECT_STREQ(red->surfname, "chrome");
    ASSERT_NE(red->blendname, nullptr);
    EXPECT_STREQ(red->blendname, "soft");
    // A tag without SURF uses the defaults.
    lwo2_surface const &d = l.surface_of(0);
    EXPECT_EQ(d.color.red, 0.78125f);
    EXPECT_EQ(d.diff, 1.0f);
    EXPECT_EQ(d.rind, 1.0f);
    EXPECT_EQ(d.side, 1);
    EXPECT_EQ(d.surfname, nullptr);
    EXPECT_EQ(&l.surface_of(1), red);
    EXPECT_EQ(&l.surface_of(2), &d);
    EXPECT_EQ(&l.surface_of(-1), &d);
}

float const nan_f = std::numeric_limits<float>::quiet_NaN();
float const inf_f = std::numeric_limits<float>::infinity();

// An LWO2 file with one point, the one tag "T" and its SURF, whose
// sub-chunks `subs` writes.
std::vector<unsigned char> one_surface_file(std::function<void(lw_writer &)> const &subs)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    w.s0("T");
    w.close(c);
    c = w.open("PNTS");
    w.vec3(0, 0, 0);
    w.close(c);
    c = w.open("SURF");
    w.s0("T").s0("");
    subs(w);
    w.close(c);
    w.close(form);
    return w.b;
}

// The comment marker: the comma and the parenthesis are found on their own,
// each ending a name where it stands.
TEST(Lwo2Reader, CommentMarkerForms)
{
    struct row {
        char const *text, *line, *surf, *blend;
    } const rows[] = {
        {"pellar(gold)", "\n    Surface :gold", "gold", nullptr},
        {"x pellar(gold,matte) y", "\n    Surface :gold  Blend: matte", "gold", "matte"},
        {"pellar(gold)tail,b", "\n    Surface :gold  Blend: b", "gold", "b"},
        {"pellar(gold", "", nullptr, nullptr},
        {"no marker (x)", "", nullptr, nullptr},
    };
    for (row const &r : rows) {
        lw_temp_file f(one_surface_file([&](lw_writer &w) {
            size_t s = w.open_sub("CMNT");
            w.s0(r.text);
            w.close_sub(s);
        }));
        std::ostringstream out;
        lwo2loader l(f.path.c_str(), out);
        std::string const tail = std::string("Comment: ") + r.text + r.line;
        std::string const listing = out.str();
        ASSERT_GE(listing.size(), tail.size()) << r.text;
        EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail) << r.text;
        ASSERT_NE(l.surfrecs[0], nullptr);
        EXPECT_EQ(l.surfrecs[0]->surfname ? std::string(l.surfrecs[0]->surfname) : "-", r.surf ? r.surf : "-") << r.text;
        EXPECT_EQ(l.surfrecs[0]->blendname ? std::string(l.surfrecs[0]->blendname) : "-", r.blend ? r.blend : "-") << r.text;
    }
}

// Damage to the LWO2 fixture, one change per row, and what must come of it:
// nothing (the users' "I/O error") or the triangles still delivered.
struct lwo2_damage {
    char const *name;
    std::function<void(lwo2_fixture &)> change;
    bool nothing;
    std::vector<int> tris;       // when something is delivered
    char const *listing_end;     // what the listing ends with, or null
};

std::vector<lwo2_damage> const &lwo2_damages()
{
    static std::vector<lwo2_damage> const rows = {
        {"points run past the file", [](lwo2_fixture &f) { f.w.put4(f.pnts0 - 4, 0xFFFFFFF0u); }, true, {},
         "\n  LAYR 22 Layer 0 0 Base"},
        {"unknown chunk runs past the file", [](lwo2_fixture &f) { f.w.put4(f.bbox - 4, 0x80000000u); }, false, {},
         "\n  BBOX 2147483648 Unrecognized hunk"},
        {"index beyond the mesh", [](lwo2_fixture &f) { f.w.put2(f.pols1 + 8, 7); }, true, {}, nullptr},
        {"index past its layer inside the mesh", [](lwo2_fixture &f) { f.w.put2(f.pols0 + 10, 5); }, false,
         {0, 1, 5, 2, 1, 3, 2, 1, 4, 5, 6, 1}, nullptr},
        {"4-byte index form", [](lwo2_fixture &f) { f.w.put2(f.quad + 4, 0xFF00); }, true, {}, nullptr},
        {"4-byte polygon number in PTAG", [](lwo2_fixture &f) { f.w.put2(f.ptag0 + 4, 0xFF00); }, false,
         {0, 1, 2, 1, 1, 3, 2, 1, 4, 5, 6, 1}, nullptr},
        {"PTAG pairs 4-byte from the third on", [](lwo2_fixture &f) {
             f.w.put2(f.ptag0 + 12, 0xFF00);
             f.w.put2(f.ptag0 + 14, 1);
         }, false, {0, 1, 2, 2, 1, 3, 2, 1, 4, 5, 6, 1}, nullptr},
        {"tag beyond the tags", [](lwo2_fixture &f) { f.w.put2(f.ptag0 + 6, 9); }, false,
         {0, 1, 2, 1, 1, 3, 2, 1, 4, 5, 6, 1}, nullptr},
        {"negative tag", [](lwo2_fixture &f) { f.w.put2(f.ptag0 + 6, 0xFFFF); }, false,
         {0, 1, 2, 1, 1, 3, 2, 1, 4, 5, 6, 1}, nullptr},
        {"negative vertex count ends the records", [](lwo2_fixture &f) { f.w.put2(f.quad, 0x8004); }, false,
         {0, 1, 2, 2, 4, 5, 6, 1}, nullptr},
        {"record past its chunk ends the records", [](lwo2_fixture &f) { f.w.put2(f.quad, 6); }, false,
         {0, 1, 2, 2, 4, 5, 6, 1}, nullptr},
        {"non-finite point", [](lwo2_fixture &f) { f.w.put4(f.pnts1 + 4, 0x7FC00000u); }, true, {},
         "\n  LAYR 18 Layer 1 1 "},
        {"infinite point", [](lwo2_fixture &f) { f.w.put4(f.pnts0, 0x7F800000u); }, true, {}, nullptr},
        {"colour runs past its surface", [](lwo2_fixture &f) { f.w.put2(f.colr - 2, 200); }, true, {},
         "\n  SURF 132 Surface 1 name 'Red' has parent ''"},
        {"unknown sub-chunk runs past its surface", [](lwo2_fixture &f) { f.w.put2(f.vcol - 2, 300); }, false,
         {0, 1, 2, 2, 1, 3, 2, 1, 4, 5, 6, 1}, "\n  SURF 20 Surface -1 name 'Nope' has parent ''\n    GLOS 6   glossiness 0 envelope: 0"},
        {"surface runs past the file", [](lwo2_fixture &f) { f.w.put4(f.nope - 4, 21); }, true, {}, nullptr},
        {"tags run past the file", [](lwo2_fixture &f) { f.w.put4(f.tags - 4, 100000); }, true, {},
         "\nFORM 490 File format LWO2"},
        {"VMAP runs past the file", [](lwo2_fixture &f) { f.w.put4(f.vmap - 4, 100000); }, true, {},
         "\n    Polygon tags type:SURF"},
        {"patches instead of faces", [](lwo2_fixture &f) { f.w.put4(f.pols0, 0x50544348u); }, false,
         {4, 5, 6, 1}, nullptr},
        {"no tags: every surface number is 1", [](lwo2_fixture &f) { f.w.put4(f.tags - 8, 0x58585858u); }, false,
         {0, 1, 2, 1, 1, 3, 2, 1, 4, 5, 6, 1}, nullptr},
        {"layer above 9 keeps nothing", [](lwo2_fixture &f) { f.w.put2(f.pnts1 - 8 - 18, 12); }, false,
         {0, 1, 2, 2, 1, 3, 2, 1}, nullptr},
    };
    return rows;
}

TEST(Lwo2Reader, DamageTable)
{
    for (lwo2_damage const &r : lwo2_damages()) {
        lwo2_fixture f = lwo2_file();
        r.change(f);
        std::string listing;
        mesh m = read_lwo2(f.w.b, &listing);
        if (r.nothing) {
            EXPECT_EQ(m.npoints, 0) << r.name;
            EXPECT_EQ(m.ntris, 0) << r.name;
        } else {
            EXPECT_GT(m.npoints, 0) << r.name;
            EXPECT_EQ(flat(m.tris), r.tris) << r.name;
        }
        if (r.listing_end) {
            std::string const end = r.listing_end;
            ASSERT_GE(listing.size(), end.size()) << r.name;
            EXPECT_EQ(listing.substr(listing.size() - end.size()), end) << r.name;
        }
    }
}

TEST(Lwo2Reader, LayerAboveNineIsListedAndItsChunksKeptNowhere)
{
    lwo2_fixture f = lwo2_file();
    f.w.put2(f.pnts1 - 8 - 18, 12);
    std::string listing;
    mesh m = read_lwo2(f.w.b, &listing);
    EXPECT_EQ(m.npoints, 4);
    EXPECT_NE(listing.find("\n  LAYR 18 \n  PNTS 36 Points :3\n  POLS 12 \n    Pols type:FACE\n  SURF"), std::string::npos)
        << listing;
}

TEST(Lwo2Reader, NonFiniteSurfaceValuesKeepTheirDefaultsButAreListed)
{
    lw_temp_file file(one_surface_file([](lw_writer &w) {
        size_t s = w.open_sub("COLR");
        w.f4(nan_f).f4(0.5f).f4(inf_f).u2(0);
        w.close_sub(s);
        for (char const *id : {"DIFF", "SPEC", "LUMI", "REFL", "TRAN", "GLOS", "RIND"}) {
            s = w.open_sub(id);
            w.f4(inf_f).u2(0);
            w.close_sub(s);
        }
        s = w.open_sub("SMAN");
        w.f4(nan_f);
        w.close_sub(s);
    }));
    std::ostringstream out;
    lwo2loader l(file.path.c_str(), out);
    lwo2_surface const *r = l.surfrecs.at(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->color.red, 0.78125f);
    EXPECT_EQ(r->color.green, 0.5f);
    EXPECT_EQ(r->color.blue, 0.78125f);
    EXPECT_EQ(r->diff, 1.0f);
    EXPECT_EQ(r->specular, 0.0f);
    EXPECT_EQ(r->lumi, 0.0f);
    EXPECT_EQ(r->refl, 0.0f);
    EXPECT_EQ(r->tran, 0.0f);
    EXPECT_EQ(r->glos, 0.4f);
    EXPECT_EQ(r->rind, 1.0f);
    EXPECT_TRUE(std::isnan(r->sman));
    std::ostringstream nan_text, inf_text;
    nan_text << nan_f;
    inf_text << inf_f;
    EXPECT_NE(out.str().find("(" + nan_text.str() + ",0.5," + inf_text.str() + ")"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Diffuse " + inf_text.str() + " envelope"), std::string::npos);
}

TEST(Lwo2Reader, SurfaceBeforeTagsIsDroppedAndALaterOneReplaces)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("SURF");
    w.s0("A").s0("");
    size_t s = w.open_sub("DIFF");
    w.f4(0.25f).u2(0);
    w.close_sub(s);
    w.close(c);
    c = w.open("TAGS");
    w.s0("B").s0("A").s0("A");
    w.close(c);
    for (float v : {0.5f, 0.75f}) {
        c = w.open("SURF");
        w.s0("A").s0("");
        s = w.open_sub("DIFF");
        w.f4(v).u2(0);
        w.close_sub(s);
        w.close(c);
    }
    c = w.open("PNTS");
    w.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0);
    w.close(c);
    c = w.open("POLS");
    w.id("FACE");
    for (int k = 0; k < 3; k++) w.u2(3).u2(0).u2(1).u2(2);
    w.close(c);
    c = w.open("PTAG");
    w.id("SURF").u2(0).u2(2).u2(1).u2(1).u2(2).u2(0);
    w.close(c);
    w.close(form);
    std::string listing;
    mesh m = read_lwo2(w.b, &listing);
    EXPECT_EQ(listing.find("\n  SURF 16 Surface -1 name 'A' has parent ''"), listing.find("\n  SURF"));
    EXPECT_NE(listing.find("\n  SURF 16 Surface 1 name 'A'"), std::string::npos);
    // Tags 1 and 2 have the same text: the number of the first.
    EXPECT_EQ(flat(m.tris), (std::vector<int>{0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 1}));
    lw_temp_file file(w.b);
    std::ostringstream out;
    lwo2loader l(file.path.c_str(), out);
    ASSERT_EQ(l.nsurfs, 3);
    ASSERT_NE(l.surfrecs[1], nullptr);
    EXPECT_EQ(l.surfrecs[1]->diff, 0.75f);
    EXPECT_EQ(l.surfrecs[2], nullptr);
}

// Tags of a patch list must not reach the FACE list before it: the FACE
// triangles keep their geometry and take tag 0.
TEST(Lwo2Reader, SurfaceTagsOfAnotherPolygonListAreIgnored)
{
    lw_writer w;
    size_t form = two_tags_one_triangle(w);
    size_t c;
    c = w.open("POLS");
    w.id("FACE").u2(3).u2(0).u2(1).u2(2).u2(3).u2(2).u2(1).u2(0);
    w.close(c);
    c = w.open("POLS");
    w.id("PTCH").u2(3).u2(0).u2(1).u2(2);
    w.close(c);
    c = w.open("PTAG");
    w.id("SURF").u2(0).u2(1);
    w.close(c);
    w.close(form);
    EXPECT_EQ(flat(read_lwo2(w.b).tris), (std::vector<int>{0, 1, 2, 1, 2, 1, 0, 1}));
    // The same tags after the FACE list do reach it; the missing second
    // pair gives tag 0.
    lw_writer v;
    v.b.assign(w.b.begin(), w.b.end());
    std::memcpy(&v.b[v.b.size() - 36], "XXXX", 4); // the patch list is no POLS
    EXPECT_EQ(flat(read_lwo2(v.b).tris), (std::vector<int>{0, 1, 2, 2, 2, 1, 0, 1}));
}

// Chunks that start at odd offsets are read where they lie: no pad byte is
// skipped after an odd-sized chunk.
TEST(Lwo2Reader, OddSizedChunksAreFollowedWithoutPadding)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("ODD1");
    w.raw("abc");
    w.close(c);
    c = w.open("PNTS");
    w.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0.25f);
    w.close(c);
    c = w.open("POLS");
    w.id("FACE").u2(3).u2(2).u2(1).u2(0);
    w.close(c);
    w.close(form);
    std::string listing;
    mesh m = read_lwo2(w.b, &listing);
    EXPECT_EQ(listing, "\nFORM 79 File format LWO2\n  ODD1 3 Unrecognized hunk\n  PNTS 36 Points :3\n  POLS 12 \n    Pols type:FACE");
    ASSERT_EQ(m.npoints, 3);
    EXPECT_EQ(m.points[2].z, 0.25f);
    EXPECT_EQ(flat(m.tris), (std::vector<int>{2, 1, 0, 1}));
}

// LWOB: three surface names counted, five points, a triangle, a quad, a
// triangle with two detail polygons (a triangle and a quad), a triangle with
// no detail polygons and a last triangle.
std::vector<unsigned char> lwob_file(size_t *pols = nullptr, size_t *pnts = nullptr)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWOB");
    size_t c = w.open("SRFS");
    w.s0("Red").s0("Blu").s0("Green");
    w.close(c);
    c = w.open("PNTS");
    if (pnts) *pnts = c;
    w.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0).vec3(1, 1, 0).vec3(2, 2, 1);
    w.close(c);
    c = w.open("POLS");
    if (pols) *pols = c;
    w.u2(3).u2(0).u2(1).u2(2).u2(1);
    w.u2(4).u2(0).u2(1).u2(3).u2(2).u2(2);
    w.u2(3).u2(1).u2(2).u2(3).u2(0xFFFE).u2(2); // surface 2, two details
    w.u2(3).u2(2).u2(3).u2(4).u2(3);
    w.u2(4).u2(0).u2(1).u2(3).u2(4).u2(1);
    w.u2(3).u2(0).u2(2).u2(4).u2(0xFFFD).u2(0); // surface 3, no details
    w.u2(3).u2(4).u2(3).u2(2).u2(2);
    w.close(c);
    w.close(form);
    return w.b;
}

TEST(LwobReader, DeliversTrianglesWithDetailPolygons)
{
    mesh m = read_lwob(lwob_file());
    EXPECT_EQ(m.nsurfs, 3);
    ASSERT_EQ(m.npoints, 5);
    EXPECT_EQ(m.points[4].x, 2.0f);
    EXPECT_EQ(m.points[4].z, 1.0f);
    ASSERT_EQ(m.ntris, 5);
    EXPECT_EQ(flat(m.tris), (std::vector<int>{0, 1, 2, 1, 1, 2, 3, 2, 2, 3, 4, 3, 0, 2, 4, 3, 4, 3, 2, 2}));
    lw_temp_file f(lwob_file());
    lwobloader l(f.path.c_str());
    EXPECT_EQ(l.npolys, 7);
}

TEST(LwobReader, AutoloaderChoosesByType)
{
    mesh a = read_auto(lwob_file());
    mesh b = read_lwob(lwob_file());
    EXPECT_EQ(flat(a.tris), flat(b.tris));
    EXPECT_EQ(a.nsurfs, b.nsurfs);
    std::string listing;
    mesh c = read_lwo2(lwob_file(), &listing);
    EXPECT_EQ(c.npoints, 0);
    EXPECT_EQ(listing.rfind("\nFORM ", 0), 0u);
    EXPECT_EQ(read_auto(lwo2_file().w.b).ntris, 3);
    EXPECT_EQ(read_lwob(lwo2_file().w.b).npoints, 0);
}

TEST(LwobReader, SurfaceNameCounts)
{
    struct row {
        std::string names;
        int nsurfs;
    } const rows[] = {
        {std::string("Default\0", 8), 1},
        {std::string("Surf\0\0", 6), 2}, // the pad byte counts too
        {std::string("A\0B\0", 4), 2},
        {std::string(), 1},
    };
    for (row const &r : rows) {
        lw_writer w;
        size_t form = w.open("FORM");
        w.id("LWOB");
        size_t c = w.open("SRFS");
        w.raw(r.names);
        w.close(c);
        c = w.open("PNTS");
        w.vec3(0, 0, 0);
        w.close(c);
        w.close(form);
        EXPECT_EQ(read_lwob(w.b).nsurfs, r.nsurfs) << r.names.size();
    }
}

TEST(LwobReader, MissingAndDamagedChunks)
{
    auto without = [](char const *id) {
        std::vector<unsigned char> b = lwob_file();
        for (size_t k = 12; k + 4 <= b.size(); k++)
            if (std::memcmp(&b[k], id, 4) == 0) {
                std::memcpy(&b[k], "XXXX", 4);
                break;
            }
        return b;
    };
    mesh m = read_lwob(without("SRFS"));
    EXPECT_EQ(m.nsurfs, 1);
    EXPECT_EQ(m.ntris, 5);
    for (triface const &t : m.tris) EXPECT_EQ(t.surf, 1);
    EXPECT_EQ(read_lwob(without("PNTS")).npoints, 0);
    m = read_lwob(without("POLS"));
    EXPECT_EQ(m.npoints, 5);
    EXPECT_EQ(m.ntris, 0);

    size_t pols, pnts;
    std::vector<unsigned char> b = lwob_file(&pols, &pnts);
    lw_writer w{b};
    w.put2(pols + 2, 5); // an index beyond the points
    EXPECT_EQ(read_lwob(w.b).npoints, 0);
    w.b = b;
    w.put2(pols + 12, 7); // only a quad's: never delivered
    EXPECT_EQ(read_lwob(w.b).ntris, 5);
    w.b = b;
    w.put4(pnts + 8, 0xFF800000u); // -inf
    EXPECT_EQ(read_lwob(w.b).npoints, 0);
    w.b = b;
    w.put4(pnts - 4, 100000); // points run past the file
    EXPECT_EQ(read_lwob(w.b).npoints, 0);
    w.b = b;
    w.put4(pnts - 4, 0); // no points: nothing at all, the polygons included
    {
        lw_temp_file f(w.b);
        lwobloader l(f.path.c_str());
        EXPECT_EQ(l.npoints, 0);
        EXPECT_EQ(l.npolys, 0);
        EXPECT_EQ(l.nsurfs, 0);
    }
    w.b = b;
    w.put4(pols - 4, 1000); // polygons run past the file
    EXPECT_EQ(read_lwob(w.b).npoints, 0);
    w.b = b;
    w.put2(pols + 10, 0xFFFF); // a negative count ends the list
    m = read_lwob(w.b);
    EXPECT_EQ(m.ntris, 1);
    w.b = b;
    // Surface numbers beyond the names (or 0) are surface 1.
    for (int surf : {0, 4, 3, 1000}) {
        w.put2(pols + 76, surf); // the last triangle's
        m = read_lwob(w.b);
        ASSERT_EQ(m.ntris, 5);
        EXPECT_EQ(m.tris[4].surf, surf == 3 ? 3 : 1) << surf;
    }
}

// Every prefix of a valid file: either nothing, or points and triangles that
// keep to the mesh.
void check_cuts(std::vector<unsigned char> const &full, char const *what)
{
    lw_temp_file f;
    int usable = 0;
    for (size_t n = 0; n <= full.size(); n++) {
        f.write(std::vector<unsigned char>(full.begin(), full.begin() + n));
        std::ostringstream out;
        autoloader l(f.path.c_str(), out);
        mesh m = walk(l);
        if (m.npoints == 0) {
            EXPECT_EQ(m.ntris, 0) << what << " cut at " << n;
            continue;
        }
        usable++;
        EXPECT_GE(m.nsurfs, 1);
        for (vec const &p : m.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        for (triface const &t : m.tris) {
            EXPECT_TRUE(t.i0 >= 0 && t.i0 < m.npoints && t.i1 >= 0 && t.i1 < m.npoints && t.i2 >= 0 && t.i2 < m.npoints)
                << what << " cut at " << n;
            EXPECT_TRUE(t.surf >= 1 && t.surf <= m.nsurfs) << what << " cut at " << n;
        }
    }
    EXPECT_GT(usable, 0) << what;
}

TEST(LightwaveReaders, EveryCutGivesAMeshOrNothing)
{
    check_cuts(lwo2_file().w.b, "LWO2");
    check_cuts(lwob_file(), "LWOB");
}

TEST(LightwaveReaders, NoFileOrNoLightwaveFileGivesNothing)
{
    EXPECT_EQ(read_auto({}).npoints, 0);
    EXPECT_EQ(read_auto({'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O'}).npoints, 0);
    lw_writer w;
    w.id("FORM").u4(4).id("LXOB");
    EXPECT_EQ(read_auto(w.b).npoints, 0);
    autoloader missing("/nonexistent/pellar.lwo");
    EXPECT_EQ(missing.npoints, 0);
    lwo2loader dir("/tmp");
    EXPECT_EQ(dir.npoints, 0);
    lwobloader dir2("/tmp");
    EXPECT_EQ(dir2.npoints, 0);
    // A named pipe has no length and no writer: refused at once.
    std::string fifo = lw_temp_file().path + "-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    autoloader pipe(fifo.c_str());
    lwo2loader pipe2(fifo.c_str());
    std::remove(fifo.c_str());
    EXPECT_EQ(pipe.npoints, 0);
    EXPECT_EQ(pipe2.npoints, 0);
}

// A file of nested LWO2 FORM headers is listed a bounded number of levels
// deep, so that its listing grows with its length, not its square.
TEST(Lwo2Reader, NestedFormsStayShallow)
{
    lw_writer w;
    for (int k = 0; k < 2000; k++) w.id("FORM").u4(4).id("LWO2");
    std::string listing;
    mesh m = read_lwo2(w.b, &listing);
    EXPECT_EQ(m.npoints, 0);
    EXPECT_LT(listing.size(), 40000u);
    EXPECT_NE(listing.find("\n" + std::string(60, ' ') + "FORM 4 "), std::string::npos);
}

} // namespace
