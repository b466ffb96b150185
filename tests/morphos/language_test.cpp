// The older build's scene language in process: its tables against the
// common ones, the settings its commands store, its vector and axis readers,
// the effect and surface it makes through its own constructors, and the
// LightWave reader it makes. Each scene runs under both languages where the
// two differ, so every row also shows what the common build does.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>

#include "geometry/lightwave.h"
#include "language/commands.h"
#include "language/variant.h"
#include "language_probes.h"
#include "lightwave_files.h"
#include "morphos/build.h"
#include "morphos/language.h"
#include "shading/enviroment.h"
#include "world_reset.h"

namespace {

// Swaps the global language table for the lifetime of the object. The destructor puts the saved
// table back, even when a scene run throws. Copying is disabled so the saved pointer is restored
// only once.
struct language_swap {
    explicit language_swap(language_variant const *v) : saved(language) { language = v; }
    ~language_swap() { language = saved; }
    language_swap(language_swap const &) = delete;
    language_swap &operator=(language_swap const &) = delete;
    language_variant const *saved;
};

// Runs a scene with lang in force. The swap is undone when the function returns.
scene_run run_in(language_variant const &lang, std::string const &scene)
{
    language_swap swap(&lang);
    return run_scene(scene);
}

language_variant const &variant = morphos::variant_language;

void expect_vec(vec const &got, vec const &want, std::string const &label)
{
    EXPECT_EQ(got.x, want.x) << label;
    EXPECT_EQ(got.y, want.y) << label;
    EXPECT_EQ(got.z, want.z) << label;
}

// Where a scene error must leave the cursor: just before the first `at` in
// the scene from `from` on; "END" for the end of the text.
long where(std::string const &scene, const char *at, size_t from = 0)
{
    // from lets the search skip text in a prefix that contains the same characters, such as a "3;"
    // earlier in the scene.
    return std::strcmp(at, "END") == 0 ? (long)scene.size() : (long)scene.find(at, from);
}

class MorphosLanguage : public world_test {};

TEST_F(MorphosLanguage, BuildNamesItsVersionAndLanguage)
{
    EXPECT_STREQ(morphos::build.version, "$VER: Pellar 1.21c");
    EXPECT_STREQ(banner(morphos::build), "Pellar 1.21c");
    // The build record points at the older language table, not at the common one.
    EXPECT_EQ(morphos::build.language, &variant);
}

TEST_F(MorphosLanguage, CommandTableIsTheCommonOneUpToGradients)
{
    int n = 0;
    while (variant.commands[n][0] != KW_END[0]) n++;
    // The older table is read up to its KW_END sentinel, checked by first character, and must hold
    // exactly 55 words.
    ASSERT_EQ(n, 55);
    for (int i = 0; i < n; i++) {
        // Each word and each handler equals the common table's entry at the same index, so the
        // older table is a prefix of the common one.
        EXPECT_STREQ(variant.commands[i], commands[i]) << i;
        EXPECT_EQ(variant.handlers[i], common_handlers[i]) << variant.commands[i];
    }
    // Command numbers from complist count from 1, so gradients sits at index command_gradients -
    // 1.
    EXPECT_STREQ(variant.commands[command_gradients - 1], "gradients");
    // The later words are not commands of this build; "gradients2" still is
    // and must not be taken for "gradients".
    for (const char *w : {"oversample 1;", "squareplanar 1;", "planar 1;", "vecmult a;", "vecadd a;"}) {
        // complist returns 0 for a word the table does not hold. The common table places the same
        // words beyond its first 55.
        EXPECT_EQ(complist(w, variant.commands), 0) << w;
        EXPECT_GT(complist(w, commands), 55) << w;
    }
    // "gradients2" gets its own number even though "gradients" is a prefix of it.
    EXPECT_EQ(complist("gradients2 1;", variant.commands), (int)command_gradients2);
}

TEST_F(MorphosLanguage, FunctionsLackScl)
{
    const char *const expected[] = {"sin(", "cos(", "sqr(", "tan(", "ctg(", "exp(", "log("};
    int n = 0;
    while (variant.singops[n][0] != KW_END[0]) n++;
    // Seven single-argument functions, matching the common function pointers in order.
    ASSERT_EQ(n, 7);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(variant.singops[i], expected[i]);
        EXPECT_EQ(variant.functions[i], common_functions[i]);
    }
    // scl is absent from the older list, so complist2 finds no match.
    EXPECT_EQ(complist2("scl((1,0,0),(1,0,0))", variant.singops), 0);
}

// ---- settings --------------------------------------------------------------

struct antialias_row {
    const char *scene;
    antialias_mode mode;
    float sens;
    int row, row2;
    float var;
    int code; // -1: no error
    const char *at; // the error's cursor: just before this text
};

// Runs one row and then checks the five antialias settings whether or not the row failed. On an
// error, the settings stored before the failing argument must therefore survive. For example,
// "adaptive, 25, 3, 40" fails at "40;" yet keeps adaptive, 25 and 3.
void expect_antialias(language_variant const &lang, antialias_row const &r)
{
    std::string scene = r.scene;
    scene_run run = run_in(lang, scene);
    if (r.code < 0) {
        EXPECT_FALSE(run.failed) << scene << " code " << run.code;
    } else {
        expect_error(run, r.code, (long)scene.find(r.at), scene);
    }
    EXPECT_EQ(antialiasmode, r.mode) << scene;
    EXPECT_EQ(antialiassens, r.sens) << scene;
    EXPECT_EQ(antialiasrow, r.row) << scene;
    EXPECT_EQ(antialiasrow2, r.row2) << scene;
    EXPECT_EQ(antialiasvar, r.var) << scene;
}

TEST_F(MorphosLanguage, AntialiasForms)
{
    // The older build: adaptive takes its sensitivity undivided and no second
    // row count.
    antialias_row const older[] = {
        {"antialias 25, 3;", antialias_mode::unnamed, 0.09765625f, 3, 1000, 0.01f, -1, ""},
        {"antialias adaptive, 25, 3;", antialias_mode::adaptive, 25.0f, 3, 1000, 0.01f, -1, ""},
        {"antialias adaptive, 25, 3, 40;", antialias_mode::adaptive, 25.0f, 3, 1000, 0.01f, 4, "40;"},
        {"antialias uniform, 0.5, 2;", antialias_mode::uniform, 0.5f, 2, 1000, 0.01f, -1, ""},
        {"antialias path, 0.5, 2, 9, 0.25;", antialias_mode::path, 0.5f, 2, 9, 0.25f, -1, ""},
        {"antialias other, 64, 4;", antialias_mode::unnamed, 0.25f, 4, 1000, 0.01f, -1, ""},
    };
    for (auto const &r : older) expect_antialias(variant, r);
    antialias_row const common[] = {
        {"antialias 25, 3;", antialias_mode::unnamed, 0.09765625f, 3, 1000, 0.01f, -1, ""},
        {"antialias adaptive, 25, 3, 40;", antialias_mode::adaptive, 0.09765625f, 3, 40, 0.01f, -1, ""},
        {"antialias uniform, 0.5, 2;", antialias_mode::uniform, 0.5f, 2, 1000, 0.01f, -1, ""},
        {"antialias path, 0.5, 2, 9, 0.25;", antialias_mode::path, 0.5f, 2, 9, 0.25f, -1, ""},
    };
    for (auto const &r : common) expect_antialias(common_language, r);
}

TEST_F(MorphosLanguage, GradientsTwoTakesTheFloorAlone)
{
    scene_run r = run_in(variant, "gradients2 0.5;");
    EXPECT_FALSE(r.failed);
    // With one number, only irr_mindist is set; irr_gradscale keeps 1.
    EXPECT_EQ(irr_mindist, 0.5f);
    EXPECT_EQ(irr_gradscale, 1.0f);

    std::string two = "gradients2 0.5, 2;";
    r = run_in(variant, two);
    // The older build rejects the second number at "2;", after the floor has already been stored.
    expect_error(r, err_command, (long)two.find("2;"), two);
    EXPECT_EQ(irr_mindist, 0.5f);
    EXPECT_EQ(irr_gradscale, 1.0f);

    r = run_in(common_language, two);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(irr_mindist, 0.5f);
    EXPECT_EQ(irr_gradscale, 2.0f);
}

// The settings no command of the older build reaches keep their defaults
// whatever a scene tries; what a scene set before the unknown word stays.
TEST_F(MorphosLanguage, MissingCommandsLeaveTheirSettings)
{
    const char *const attempts[] = {"oversample 2;", "squareplanar 0.5, 3, 9;", "planar 0.5, 3, 9;",
                                    "vecmult v, <90,0,0>;", "vecadd v, (1,1,1);", "gradients2 0.5, 3;"};
    for (const char *a : attempts) {
        std::string before = "vector v, 1, 2, 3; antialias 25, 2;\n";
        std::string scene = before + a;
        scene_run r = run_in(variant, scene);
        // gradients2 is known, so its error falls at the "3;" searched after the prefix, whose own
        // "3;" is skipped. Every other word is unknown and fails right after the prefix's newline.
        long at = std::strncmp(a, "gradients2", 10) == 0 ? where(scene, "3;", before.size()) : (long)before.size();
        expect_error(r, err_command, at, scene);
        EXPECT_EQ(antialias_oversample, 1.0f) << a;
        EXPECT_EQ(irr_gradscale, 1.0f) << a;
        EXPECT_EQ(lamp_rec_min, 1) << a;
        EXPECT_EQ(lamp_rec_max, 6) << a;
        EXPECT_EQ(lamp_adapt, 0.0009765625f) << a;
        EXPECT_EQ(lamp_var, 0.01f) << a;
        EXPECT_EQ(lamp_probe, 10) << a;
        EXPECT_EQ(lamp_full, 200) << a;
        // The antialias row count set by the prefix, 2, is kept after the failure.
        EXPECT_EQ(antialiasrow, 2) << a;
        // The vector defined before the failing word is still (1, 2, 3).
        float *v = value("v")->get3();
        expect_vec(vec(v[0], v[1], v[2]), vec(1, 2, 3), a);
    }
    // The common build takes every one of them.
    scene_run r = run_in(common_language, "oversample 2; squareplanar 0.5, 3, 9; planar 0.25, 4, 8; gradients2 0, 3;");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(antialias_oversample, 2.0f);
    EXPECT_EQ(irr_gradscale, 3.0f);
    EXPECT_EQ(lamp_rec_min, 3);
    EXPECT_EQ(lamp_rec_max, 9);
    EXPECT_EQ(lamp_probe, 4);
    EXPECT_EQ(lamp_full, 8);
}

TEST_F(MorphosLanguage, SclIsAnUnknownName)
{
    std::string scene = "eval scl((1,0,0),(1,0,0));";
    scene_run r = run_in(variant, scene);
    // The error cursor is at offset 5, where the name begins after "eval ".
    expect_error(r, err_symbol, 5, scene);
    r = run_in(common_language, scene);
    EXPECT_FALSE(r.failed);
    // The common build evaluates scl of two equal unit vectors to 1.
    EXPECT_EQ(r.out, "1\n");
}

// ---- readers ---------------------------------------------------------------

struct reader_row {
    // The scene to run in each build.
    const char *scene;
    // The outcome in each build: an error code with the cursor before `at`,
    // or (code -1) the value read.
    int code_older;
    int code_common;
    const char *at_older;
    const char *at_common;
    // The colour expected in whichever build reads the row without an error; it is not checked for
    // a build that fails.
    vec value;
};

// maxraycolor reads one colour, that is one vector argument.
TEST_F(MorphosLanguage, VectorArgument)
{
    reader_row const rows[] = {
        // After the literal's ')' the argument runs to the next ';' or ','.
        {"maxraycolor (1,2,3)) x, ;", -1, err_command, "", "x, ;", vec(1, 2, 3)},
        {"maxraycolor (1,2,3);", -1, -1, "", "", vec(1, 2, 3)},
        {"maxraycolor (1,2,3))", err_eof, -1, "3))", "", vec(1, 2, 3)},
        {"maxraycolor (1,2,3)", err_eof, err_eof, "3)", "3)", vec(0, 0, 0)},
        // A name reads any value that has three numbers.
        {"color c, 1, 2, 3; maxraycolor c;", -1, -1, "", "", vec(1, 2, 3)},
        // Axes have no three numbers and no row form here.
        {"axes a,1,0,0,0,1,0,0,0,1;\nmaxraycolor a.y;", err_type, -1, "y;", "", vec(0, 1, 0)},
        {"axes a,1,0,0,0,1,0,0,0,1;\nmaxraycolor a;", err_type, err_operator, "END", "END", vec(0, 0, 0)},
        // '<' begins a name, not an axis literal.
        {"maxraycolor <0,0,0>.x;", err_symbol, -1, "0,0>", "", vec(1, 0, 0)},
    };
    for (auto const &r : rows) {
        std::string scene = r.scene;
        // Each row runs in the older build first and then in the common one, with each build's
        // expectations picked by the flag.
        for (int older = 1; older >= 0; older--) {
            scene_run run = run_in(older ? variant : common_language, scene);
            int want = older ? r.code_older : r.code_common;
            std::string label = scene + (older ? " (older)" : " (common)");
            if (want < 0) {
                EXPECT_FALSE(run.failed) << label << " code " << run.code;
                // maxraycolor stores the colour in max_ray_col, and its channels are compared as a
                // vector.
                expect_vec(vec(max_ray_col.red, max_ray_col.green, max_ray_col.blue), r.value, label);
            } else {
                const char *at = older ? r.at_older : r.at_common;
                expect_error(run, want, where(scene, at), label);
            }
        }
    }
}

TEST_F(MorphosLanguage, AxisArgument)
{
    // The camera prefix ends where the frame argument begins, which is the only part the rows
    // vary.
    const char *cam = "camera picture, 4, 3, 2, (0,0,0), ";
    struct row {
        const char *arg;
        int code_older, code_common;
        const char *at_older, *at_common;
        axis frame;
    } const rows[] = {
        {"<90,0,0>;", -1, -1, "", "", HPB2axis(90, 0, 0)},
        {"<>, ", -1, -1, "", "", axis()},
        // A '.' does not end a literal here: the argument runs on to ';'.
        {"<90,0,0>.5;", -1, err_command, "", "5;", HPB2axis(90, 0, 0)},
        {"<90,0,0>.", err_eof, -1, "0>.", "", HPB2axis(90, 0, 0)},
        {"<90,0,0>", err_eof, err_eof, "0>", "0>", axis()},
    };
    for (auto const &r : rows) {
        std::string scene = std::string(cam) + r.arg;
        for (int older = 1; older >= 0; older--) {
            scene_run run = run_in(older ? variant : common_language, scene);
            int want = older ? r.code_older : r.code_common;
            std::string label = scene + (older ? " (older)" : " (common)");
            if (want < 0) {
                EXPECT_FALSE(run.failed) << label << " code " << run.code;
                expect_vec(camaxis.X, r.frame.X, label);
                expect_vec(camaxis.Y, r.frame.Y, label);
                expect_vec(camaxis.Z, r.frame.Z, label);
            } else {
                const char *at = older ? r.at_older : r.at_common;
                // Error offsets are relative to the argument, so the prefix's length is added.
                expect_error(run, want, (long)std::strlen(cam) + (long)std::string(r.arg).find(at), label);
            }
        }
    }
    // A name takes the stored frame in both.
    scene_run run = run_in(variant, "hpbaxes f, 0, 90, 0; camera envmap, 4, 2, (1,2,3), f;");
    EXPECT_FALSE(run.failed);
    expect_vec(camaxis.Y, HPB2axis(0, 90, 0).Y, "named frame");
    expect_vec(campos, vec(1, 2, 3), "named frame");
}

// ---- the effect and the surface of the older build -------------------------

struct made_volume : enviroment {
    // Record the texture passed to the stub and how many effects it made, for the test to inspect
    // afterwards.
    static texture *given;
    static int count;
};
texture *made_volume::given = nullptr;
int made_volume::count = 0;
// Stands in for the older build's volume-effect constructor, recording its argument before
// returning a fresh effect.
enviroment *make_volume_stub(texture *t)
{
    made_volume::given = t;
    made_volume::count++;
    return new made_volume;
}

struct made_fresnel : surface {
    static surface *inner;
    static float offset, factor;
};
surface *made_fresnel::inner = nullptr;
float made_fresnel::offset = 0, made_fresnel::factor = 0;
// Stands in for the older build's fresnel constructor, keeping the inner surface and both numbers
// it was given.
surface *make_fresnel_stub(surface *s, float o, float f)
{
    made_fresnel::inner = s;
    made_fresnel::offset = o;
    made_fresnel::factor = f;
    return new made_fresnel;
}

TEST_F(MorphosLanguage, VolumeEffectReadsATextureName)
{
    // The stub is installed in a copy, so the real table keeps its own constructor, as checked at
    // the end.
    language_variant with_stub = variant;
    with_stub.volume_effect = make_volume_stub;
    made_volume::count = 0;
    std::string scene = "texture t, color, (1,1,1); enviroment volume, t;";
    scene_run r = run_in(with_stub, scene);
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(made_volume::count, 1);
    // The stub receives the very texture the symbol t holds.
    EXPECT_EQ(made_volume::given, value("t")->gettexture());
    ASSERT_EQ(envs.elements(), 1);
    // The scene's effect list holds exactly the object the stub returned.
    EXPECT_NE(dynamic_cast<made_volume *>(envs.firsto()), nullptr);

    // The numbers of the common form are read as commands.
    std::string longer = "texture t, color, (1,1,1); enviroment volume, t, 5, 0.1, 100, 1, 1, 5;";
    r = run_in(with_stub, longer);
    // The first extra number fails as a command. The run still leaves one effect, made before the
    // numbers were reached.
    expect_error(r, err_command, (long)longer.find("5, 0.1"), longer);
    EXPECT_EQ(envs.elements(), 1);

    // An effect that cannot be made is "No memory", after the name was read.
    language_variant making_nothing = variant;
    making_nothing.volume_effect = [](texture *) -> enviroment * { return nullptr; };
    r = run_in(making_nothing, scene);
    // A null effect is reported at the end of the command, after the texture name and ';' were
    // read, and nothing is added to the effect list.
    expect_error(r, err_memory, (long)scene.size(), scene);
    EXPECT_EQ(envs.elements(), 0);
    EXPECT_NE(variant.volume_effect, nullptr);
}

TEST_F(MorphosLanguage, FresnelReadsOffsetAndFactor)
{
    language_variant with_stub = variant;
    with_stub.fresnel = make_fresnel_stub;
    std::string scene = "surface s, default; surface f, fresnel, s, 0.25, -0.5;";
    scene_run r = run_in(with_stub, scene);
    EXPECT_FALSE(r.failed) << r.code;
    // The stub gets the surface held by s and both numbers as given, including the negative
    // factor.
    EXPECT_EQ(made_fresnel::inner, value("s")->getsurface());
    EXPECT_EQ(made_fresnel::offset, 0.25f);
    EXPECT_EQ(made_fresnel::factor, -0.5f);
    EXPECT_NE(dynamic_cast<made_fresnel *>(value("f")->getsurface()), nullptr);

    std::string longer = "surface s, default; surface f, fresnel, s, 0.25, -0.5, 2;";
    r = run_in(with_stub, longer);
    // A third number is not part of the older form and fails as a command at "2;".
    expect_error(r, err_command, (long)longer.find("2;"), longer);

    language_variant making_nothing = variant;
    making_nothing.fresnel = [](surface *, float, float) -> surface * { return nullptr; };
    r = run_in(making_nothing, scene);
    // A null surface is reported at the end of the scene, like the failed effect above.
    expect_error(r, err_memory, (long)scene.size(), scene);
    EXPECT_NE(variant.fresnel, nullptr);

    // The common form reads the exponent as well.
    r = run_in(common_language, longer);
    EXPECT_FALSE(r.failed) << r.code;
    // The common form builds its surface without the older build's hook, so the result is not the
    // stub's type.
    EXPECT_EQ(dynamic_cast<made_fresnel *>(value("f")->getsurface()), nullptr);
}

TEST_F(MorphosLanguage, ObjectSetKinds)
{
    ASSERT_NE(variant.objectset_kinds, nullptr);
    // The older build's objectset kinds list contains inttrimesh, at number 1, and not lwo2. The
    // common build has no such list.
    EXPECT_EQ(complist("inttrimesh,", variant.objectset_kinds), 1);
    EXPECT_EQ(complist("lwo2,", variant.objectset_kinds), 0);
    EXPECT_EQ(common_language.objectset_kinds, nullptr);
}

// ---- LightWave files -------------------------------------------------------

std::vector<unsigned char> lwob_triangle() { return lwob_one_triangle("Skin"); }
std::vector<unsigned char> lwo2_triangle() { return lwo2_one_triangle("Skin"); }

// Point and triangle counts of the reader, both -1 when no reader was returned, plus anything
// printed while opening.
struct loaded {
    int npoints, ntris;
    std::string printed;
};

// Writes the bytes to a temporary file and opens it with the mesh reader while lang is in force,
// capturing standard output during the open. The unique_ptr deletes the reader before returning.
loaded load_with(language_variant const &lang, std::vector<unsigned char> const &bytes)
{
    lw_temp_file f(bytes);
    language_swap swap(&lang);
    testing::internal::CaptureStdout();
    std::unique_ptr<meshloader> m(open_mesh_reader(f.path.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    if (!m) return {-1, -1, out};
    return {m->npoints, m->ntris, out};
}

TEST_F(MorphosLanguage, MeshReaderTakesLwobAlone)
{
    loaded lwob_older = load_with(variant, lwob_triangle());
    loaded lwob_common = load_with(common_language, lwob_triangle());
    EXPECT_EQ(lwob_older.npoints, 3);
    EXPECT_EQ(lwob_older.ntris, 1);
    EXPECT_EQ(lwob_common.npoints, 3);
    EXPECT_EQ(lwob_common.ntris, 1);
    // The older build reads the one-triangle LWOB file without printing anything.
    EXPECT_EQ(lwob_older.printed, "");

    loaded lwo2_older = load_with(variant, lwo2_triangle());
    loaded lwo2_common = load_with(common_language, lwo2_triangle());
    // The older build does return a reader for the LWO2 file, since the count is 0 rather than -1,
    // but it reads no points from it.
    EXPECT_EQ(lwo2_older.npoints, 0);
    EXPECT_EQ(lwo2_older.printed, "");
    EXPECT_EQ(lwo2_common.npoints, 3);
    EXPECT_EQ(lwo2_common.ntris, 1);
    // The common build reads LWO2 and prints a line naming the format.
    EXPECT_NE(lwo2_common.printed.find("LWO2"), std::string::npos) << lwo2_common.printed;
}

} // namespace

namespace {

// The mesh kinds read their file with the reader of the language in force.
TEST_F(MorphosLanguage, MeshKindsReadLwobAlone)
{
    lw_temp_file lwob(lwob_triangle()), lwo2(lwo2_triangle());
    for (const char *kind : {"trimesh, (0,0,0), <>, ", "inttrimesh, (0,0,0), <>, 0.5, "}) {
        std::string from_lwob = std::string("shape m, ") + kind + "\"" + lwob.path + "\";";
        std::string from_lwo2 = std::string("shape m, ") + kind + "\"" + lwo2.path + "\";";
        scene_run r = run_in(variant, from_lwob);
        EXPECT_FALSE(r.failed) << from_lwob << " code " << r.code;
        EXPECT_EQ(r.out, "");
        // The shape built from the one-triangle mesh answers 1 from cubes(nullptr).
        EXPECT_EQ(value("m")->getshape()->cubes(nullptr), 1) << from_lwob;

        r = run_in(variant, from_lwo2);
        // Under the older build, the LWO2 file fails with an I/O error at the end of the scene,
        // with nothing printed.
        expect_error(r, err_io, (long)from_lwo2.size(), from_lwo2);
        EXPECT_EQ(r.out, "");

        r = run_in(common_language, from_lwo2);
        EXPECT_FALSE(r.failed) << from_lwo2 << " code " << r.code;
        EXPECT_NE(r.out.find("LWO2"), std::string::npos) << r.out;
        EXPECT_EQ(value("m")->getshape()->cubes(nullptr), 1) << from_lwo2;
    }
}

TEST_F(MorphosLanguage, TheBuildsOwnEffectAndSurface)
{
    std::string scene = "texture t, color, (1,1,1); enviroment volume, t; surface s, default; "
                        "surface f, fresnel, s, 0, 1;";
    // The older build's own effect and surface constructors are used here, with no stubs.
    scene_run r = run_in(variant, scene);
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(envs.elements(), 1);
    EXPECT_NE(value("f")->getsurface(), nullptr);
}

} // namespace

namespace {

// objectset knows inttrimesh alone and reads its file with the LWOB reader.
TEST_F(MorphosLanguage, ObjectSetTakesLwobAlone)
{
    lw_temp_file lwob(lwob_triangle()), lwo2(lwo2_triangle());
    // Defines the surface and blend that the inttrimesh form of objectset names as its last
    // arguments.
    std::string head = "surface s, default; blend b, none;\n";
    std::string from_lwob = head + "objectset inttrimesh, (0,0,0), <>, 0.5, \"" + lwob.path + "\", s, b;";
    std::string from_lwo2 = head + "objectset inttrimesh, (0,0,0), <>, 0.5, \"" + lwo2.path + "\", s, b;";
    // The lwo2 form takes no surface or blend arguments.
    std::string as_lwo2 = head + "objectset lwo2, (0,0,0), <>, \"" + lwo2.path + "\";";

    scene_run r = run_in(variant, from_lwob);
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(objs.elements(), 1);

    r = run_in(variant, from_lwo2);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, err_io);
    EXPECT_EQ(r.out, "");
    // A failed read adds no object.
    EXPECT_EQ(objs.elements(), 0);

    r = run_in(common_language, from_lwo2);
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_NE(r.out.find("LWO2"), std::string::npos);
    EXPECT_EQ(objs.elements(), 1);

    // The word lwo2 is no kind here: nothing more is read, and its
    // arguments are read as commands.
    r = run_in(variant, as_lwo2);
    expect_error(r, err_command, (long)as_lwo2.find("(0,0,0)"), as_lwo2);
    EXPECT_EQ(objs.elements(), 0);
}

} // namespace
