// The command objectset: its two kinds, the clauses that give each surface
// number of the file its surface and blend, the listing an LWO2 file prints,
// and the errors a user meets.
#include <string>
#include <vector>

#include "cli_harness.h"
#include "geometry/objectsets.h"
#include "language_probes.h"
#include "lightwave_files.h"
#include "picture_files.h"
#include "world_reset.h"

namespace {

using tri = lw_tri;

// An LWOB file of four triangles, one per surface number 1, 2, 1, 2 when the
// file has two ("A" and "B"), all of number 1 when it has one.
std::vector<unsigned char> lwob(std::vector<std::string> const &names)
{
    std::vector<tri> tris = {{0, 1, 2, 1}, {0, 2, 3, 2}, {0, 3, 1, 1}, {1, 3, 2, 2}};
    if (names.size() == 1)
        for (tri &t : tris) t.surf = 1;
    return lwob_file({vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)}, tris, names);
}

// The smallest LWO2 file that delivers a triangle, optionally with a surface
// description whose comment names a scene surface.
std::vector<unsigned char> lwo2(std::string const &comment = "") { return lwo2_one_triangle("S", comment); }

// Sizes: TAGS 2, PNTS 36, POLS 4 + 8; FORM 4 + 10 + 44 + 20.
const char *const small_listing = "\nFORM 78 File format LWO2"
                                  "\n  TAGS 2 Tags 1"
                                  "\n  PNTS 36 Points :3"
                                  "\n  POLS 12 "
                                  "\n    Pols type:FACE";

std::string const resources = "texture t, color, (1,1,1);\n"
                              "surface s1, shaded, t; surface s2, color, t; surface s3, metalic;\n"
                              "blend b1, total; blend b2, none;\n";

std::vector<surface *> object_surfaces()
{
    std::vector<surface *> r;
    for (object *o = objs.firsto(); o; o = objs.nexto()) r.push_back(o->sface());
    return r;
}
std::vector<blend *> object_blends()
{
    std::vector<blend *> r;
    for (object *o = objs.firsto(); o; o = objs.nexto()) r.push_back(o->blnd());
    return r;
}
surface *sf(const char *name) { return value(name)->getsurface(); }
blend *bl(const char *name) { return value(name)->getblend(); }

class ObjectsetCommand : public world_test {};

// The running index starts at 0 for the first clause, next adds 1, number
// sets it; an index outside the file's surface numbers changes nothing but
// its names are still read. The clauses are read whenever the text right
// after the blend begins with a clause word, whatever the file holds.
TEST_F(ObjectsetCommand, ClausesGiveSurfaceNumbersTheirSurfaces)
{
    lw_temp_file two(lwob({"A", "B"}));
    lw_temp_file one(lwob({"Default"}));
    struct {
        const char *name;
        lw_temp_file const *file;
        std::string clauses;
        std::vector<const char *> surfaces; // per triangle; empty: an error
        std::vector<const char *> blends;
        int code;
        std::string stop; // the error stands just after this text
    } const cases[] = {
        {"no clause", &two, ";", {"s1", "s1", "s1", "s1"}, {"b1", "b1", "b1", "b1"}, -1, ""},
        {"next serves number 2", &two, ",next,s2,b2;", {"s1", "s2", "s1", "s2"}, {"b1", "b2", "b1", "b2"}, -1, ""},
        {"number 0 replaces the command's own", &two, ",number,0,s3,b2;", {"s3", "s1", "s3", "s1"},
         {"b2", "b1", "b2", "b1"}, -1, ""},
        {"next after number", &two, ",number,0,s3,b2,next,s2,b1;", {"s3", "s2", "s3", "s2"},
         {"b2", "b1", "b2", "b1"}, -1, ""},
        {"an index past the numbers", &two, ",number,2,s3,b2;", {"s1", "s1", "s1", "s1"},
         {"b1", "b1", "b1", "b1"}, -1, ""},
        {"a second next is past them", &two, ",next,s2,b2,next,s3,b2;", {"s1", "s2", "s1", "s2"},
         {"b1", "b2", "b1", "b2"}, -1, ""},
        {"a negative index", &two, ",number,-1,s3,b2;", {"s1", "s1", "s1", "s1"}, {"b1", "b1", "b1", "b1"}, -1, ""},
        {"one surface still reads its clauses", &one, ",next,s2,b2;", {"s1", "s1", "s1", "s1"},
         {"b1", "b1", "b1", "b1"}, -1, ""},
        {"an ignored index still names a surface", &two, ",number,7,nothere,b2;", {}, {}, err_symbol,
         ",number,7,nothere,"},
        {"an ignored index still checks kinds", &two, ",number,7,s2,t;", {}, {}, err_type, ",number,7,s2,t;"},
        {"a blank before the word ends the command", &two, ", next,s2,b2;", {}, {}, err_command, ", "},
    };
    for (auto const &c : cases) {
        std::string head = resources + "objectset inttrimesh, (0,0,0), <>, 0, " + inquotes(c.file->path) + ", s1, b1";
        std::string scene = head + c.clauses + "\n";
        scene_run r = run_scene(scene);
        if (c.code >= 0) {
            expect_error(r, c.code, (long)(head.size() + c.stop.size()), c.name);
            continue;
        }
        ASSERT_FALSE(r.failed) << c.name << ": code " << r.code << " at " << r.offset;
        EXPECT_EQ(r.out, "") << c.name;
        std::vector<surface *> ws;
        std::vector<blend *> wb;
        for (auto n : c.surfaces) ws.push_back(sf(n));
        for (auto n : c.blends) wb.push_back(bl(n));
        EXPECT_EQ(object_surfaces(), ws) << c.name;
        EXPECT_EQ(object_blends(), wb) << c.name;
        EXPECT_EQ(osets.elements(), 1) << c.name;
    }
}

// Both kinds print the listing of an LWO2 file as they read it.
TEST_F(ObjectsetCommand, Lwo2FilePrintsItsListing)
{
    lw_temp_file f(lwo2());
    std::string const kinds[] = {"inttrimesh, (0,0,0), <>, 0.5, " + inquotes(f.path) + ", s1, b1;",
                                 "lwo2, (0,0,0), <>, " + inquotes(f.path) + ";"};
    for (auto const &k : kinds) {
        scene_run r = run_scene(resources + "objectset " + k + "\necho done;\n");
        ASSERT_FALSE(r.failed) << k << ": code " << r.code;
        EXPECT_EQ(r.out, std::string(small_listing) + "done\n") << k;
        EXPECT_EQ(objs.elements(), 1) << k;
    }
}

TEST_F(ObjectsetCommand, CommentNamesTheSurfaceOfAnLwo2Set)
{
    lw_temp_file named(lwo2("pellar(s3)"));
    scene_run r = run_scene(resources + "objectset lwo2, (0,0,0), <>, " + inquotes(named.path) + ";\n");
    ASSERT_FALSE(r.failed) << r.code;
    EXPECT_EQ(object_surfaces(), std::vector<surface *>{sf("s3")});

    lw_temp_file wrong(lwo2("pellar(t)"));
    std::string head = resources + "objectset lwo2, (0,0,0), <>, " + inquotes(wrong.path) + ";";
    r = run_scene(head + "\n");
    expect_error(r, err_type, (long)head.size(), "a texture named as surface");
    EXPECT_EQ(objs.elements(), 0);
}

// A file that delivers no points is an I/O error once its name is read (the
// inttrimesh kind has read its surface and blend by then); a word of no kind
// reads nothing more.
TEST_F(ObjectsetCommand, UnreadableFilesAndUnknownKinds)
{
    lw_temp_file lwob_file(lwob({"A"}));
    lw_temp_file empty(std::vector<unsigned char>{});
    struct {
        std::string text;
        int code;
    } const cases[] = {
        {"objectset lwo2, (0,0,0), <>, \"/nonexistent/m.lwo\";", err_io},
        {"objectset inttrimesh, (0,0,0), <>, 0, \"/nonexistent/m.lwo\", s1, b1;", err_io},
        {"objectset lwo2, (0,0,0), <>, " + inquotes(empty.path) + ";", err_io},
        // The LWO2 kind reads LWO2 files only.
        {"objectset lwo2, (0,0,0), <>, " + inquotes(lwob_file.path) + ";", err_io},
        {"objectset inttrimesh, (0,0,0), <>, 0, \"/nonexistent/m.lwo\", nothere, b1;", err_symbol},
    };
    for (auto const &c : cases) {
        scene_run r = run_scene(resources + c.text + "\n");
        long at = (long)(resources.size() + c.text.size());
        if (c.code == err_symbol) at = (long)(resources.size() + c.text.find("nothere") + 8);
        expect_error(r, c.code, at, c.text);
        EXPECT_EQ(objs.elements(), 0) << c.text;
        EXPECT_EQ(osets.elements(), 0) << c.text;
    }
    scene_run r = run_scene("objectset mesh; echo after;\n");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.out, "after\n");
    EXPECT_EQ(objs.elements(), 0);
}

// A set renders exactly as the same file read as one mesh shape, and a set
// of flat triangles as the same triangles written as shapes: with a colour
// surface only coverage counts, with a shaded one and lights the normals
// too. The solid is closed, so angle 0 makes every triangle flat.
TEST(ObjectsetProgram, RendersAsTheMeshAndAsTheSameTriangles)
{
    // A tetrahedron with one corner towards the camera.
    std::vector<std::vector<float>> const pts = {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}, {0, 0, -40}};
    std::vector<tri> const tris = {{0, 2, 1, 1}, {0, 1, 3, 1}, {0, 3, 2, 1}, {1, 2, 3, 1}};
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWOB");
    size_t c = w.open("SRFS");
    w.s0("Default");
    w.close(c);
    c = w.open("PNTS");
    for (auto const &p : pts) w.vec3(p[0], p[1], p[2]);
    w.close(c);
    c = w.open("POLS");
    for (tri const &t : tris) w.u2(3).u2(t.a).u2(t.b).u2(t.c).u2(t.surf);
    w.close(c);
    w.close(form);
    std::string const file(w.b.begin(), w.b.end());

    // Placed at (-10, -15, 20): every corner stays a whole number.
    float const at[3] = {-10, -15, 20};
    std::string triangles;
    for (size_t j = 0; j < tris.size(); j++) {
        int idx[3] = {tris[j].a, tris[j].b, tris[j].c};
        triangles += "shape f" + std::to_string(j) + ", triangle";
        for (int k : idx) {
            triangles += ", (";
            for (int a = 0; a < 3; a++) triangles += (a ? "," : "") + std::to_string((int)(pts[k][a] + at[a]));
            triangles += ")";
        }
        triangles += ";\nobject f" + std::to_string(j) + ", s, b;\n";
    }
    std::string const flatset = "objectset inttrimesh, (-10,-15,20), <>, 0, \"m.lwo\", s, b;\n";
    std::string const smoothset = "objectset inttrimesh, (-10,-15,20), <>, 3, \"m.lwo\", s, b;\n";
    std::string const mesh = "shape m, trimesh, (-10,-15,20), <>, \"m.lwo\";\nobject m, s, b;\n";
    std::string const smoothmesh = "shape m, inttrimesh, (-10,-15,20), <>, 3, \"m.lwo\";\nobject m, s, b;\n";
    std::string const colour = "surface s, color, t;\n", shaded = "surface s, shaded, t;\n";
    struct {
        std::string surf, set, same;
    } const cases[] = {
        {colour, flatset, triangles}, {shaded, flatset, triangles}, {colour, flatset, mesh},
        {shaded, flatset, mesh},      {shaded, smoothset, smoothmesh},
    };
    for (auto const &k : cases) {
        std::string const head = "camera picture, 48, 36, 40, (0,0,-120), <0,0,0>;\nantialias 25, 0;\n"
                                 "texture t, color, (0.9,0.5,0.2);\n" +
                                 k.surf +
                                 "blend b, total;\nlight ambient, (0.1,0.1,0.1);\n"
                                 "light point, (-100,-150,-200), (0.8,0.8,0.8);\n";
        std::string const label = k.surf + k.set + "against\n" + k.same;
        cli_result a = run_pellar(head + k.set, {"scene.scn"}, {{"m.lwo", file}});
        cli_result b = run_pellar(head + k.same, {"scene.scn"}, {{"m.lwo", file}});
        ASSERT_EQ(a.status, 0) << label << a.out;
        ASSERT_EQ(b.status, 0) << label << b.out;
        std::string pa = read_file(a.dir + "/rend.bmp"), pb = read_file(b.dir + "/rend.bmp");
        ASSERT_EQ(pa.size(), 54u + 36 * 144) << label;
        EXPECT_TRUE(pa == pb) << label;
        // Not two empty pictures: some pixels show the solid, some the black
        // background.
        int lit = 0, dark = 0;
        for (size_t i = 54; i + 2 < pa.size(); i += 3) {
            if (pa[i] == 0 && pa[i + 1] == 0 && pa[i + 2] == 0) dark++;
            else lit++;
        }
        EXPECT_GT(lit, 50) << label;
        EXPECT_GT(dark, 50) << label;
    }
}

// A file cut short anywhere either still gives a set or is an I/O error,
// for both kinds; never anything else.
TEST_F(ObjectsetCommand, FileCutAtEveryLengthLoadsOrFailsCleanly)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    w.s0("Red").s0("Blue");
    w.close(c);
    c = w.open("PNTS");
    w.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0).vec3(0, 0, 1);
    w.close(c);
    c = w.open("POLS");
    w.id("FACE").u2(3).u2(0).u2(2).u2(1).u2(3).u2(0).u2(1).u2(3).u2(3).u2(1).u2(2).u2(3);
    w.close(c);
    c = w.open("PTAG");
    w.id("SURF").u2(0).u2(1).u2(1).u2(0).u2(2).u2(1);
    w.close(c);
    c = w.open("SURF");
    w.s0("Blue").s0("");
    size_t sc = w.open_sub("COLR");
    w.f4(0.1f).f4(0.2f).f4(0.9f).u2(0);
    w.close_sub(sc);
    sc = w.open_sub("SMAN");
    w.f4(1.2f);
    w.close_sub(sc);
    sc = w.open_sub("TRAN");
    w.f4(0.5f).u2(0);
    w.close_sub(sc);
    w.close(c);
    c = w.open("SURF");
    w.s0("Red").s0("");
    sc = w.open_sub("CMNT");
    w.s0("pellar(s3)");
    w.close_sub(sc);
    w.close(c);
    w.close(form);

    lw_temp_file f;
    int loaded = 0, failed = 0;
    for (size_t len = 0; len <= w.b.size(); len++) {
        f.write(std::vector<unsigned char>(w.b.begin(), w.b.begin() + len));
        std::string const kinds[] = {"lwo2, (0,0,0), <>, " + inquotes(f.path) + ";",
                                     "inttrimesh, (0,0,0), <>, 3, " + inquotes(f.path) + ", s1, b1,next,s2,b2;"};
        for (auto const &k : kinds) {
            scene_run r = run_scene(resources + "objectset " + k + "\n");
            if (r.failed) {
                EXPECT_EQ(r.code, err_io) << len << " " << k;
                failed++;
            } else {
                EXPECT_LE(objs.elements(), 3) << len << " " << k;
                loaded++;
            }
        }
    }
    // The whole file loads; cut inside its points it cannot.
    EXPECT_GT(loaded, 2);
    EXPECT_GT(failed, 0);
    std::vector<surface *> s = object_surfaces();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], sf("s2"));
    EXPECT_EQ(s[1], sf("s1"));
}

// As the user meets it: the report of a missing file and the exit status.
TEST(ObjectsetProgram, MissingFileIsAnIoError)
{
    cli_result r = run_pellar("objectset lwo2, (0,0,0), <>, \"nothere.lwo\";\n", {"scene.scn"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n!!! Line 1\n!!! objectset lwo2, (0,0,0), <>, \"nothere.lwo\";\n!!! " + std::string(43, ' ') +
                         "^\n!!! I/O error\n");
}

} // namespace
