// The setting commands, their kind tables and the defaults.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "geometry/octree.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "program/world.h"

namespace {

// Checks each setting against the value a world holds before any scene changes it; the tests call
// it after a scene of comments and after reset_world, so a setting missing here is checked by
// neither.
void expect_defaults()
{
    EXPECT_EQ(cammode, camera_mode::picture);
    EXPECT_EQ(scene_camera.width, 320);
    EXPECT_EQ(scene_camera.height, 200);
    EXPECT_EQ(scene_camera.distance, 200.0f);
    EXPECT_EQ(campos.x, 0.0f);
    EXPECT_EQ(campos.y, 0.0f);
    EXPECT_EQ(campos.z, 0.0f);
    EXPECT_EQ(camaxis.X.x, 1.0f);
    EXPECT_EQ(camaxis.Y.y, 1.0f);
    EXPECT_EQ(camaxis.Z.z, 1.0f);
    // Only the diagonal and one off-diagonal entry of the camera frame are checked.
    EXPECT_EQ(camaxis.X.y, 0.0f);
    EXPECT_EQ(antialiasmode, antialias_mode::unnamed);
    // The same value "antialias 25,3" produces, since 25 / 256 = 0.09765625.
    EXPECT_EQ(antialiassens, 0.09765625f);
    EXPECT_EQ(antialiasrow, 3);
    EXPECT_EQ(antialiasrow2, 1000);
    EXPECT_EQ(antialiasvar, 0.01f);
    EXPECT_EQ(antialias_oversample, 1.0f);
    EXPECT_STREQ(outputfilename, "rend.bmp");
    EXPECT_EQ(output_format, picture_format::bmp);
    EXPECT_EQ(output_gamma, 1.0f);
    EXPECT_EQ(output_exposure, 1.0f);
    EXPECT_EQ(pxservnum, pixel_order::unnamed);
    EXPECT_EQ(scene_radiosity.iterations, 10);
    EXPECT_EQ(maxrays, 10);
    EXPECT_EQ(maxacrays, 5);
    EXPECT_EQ(max_ray_col.red, 0.0f);
    EXPECT_EQ(max_ray_col.green, 0.0f);
    EXPECT_EQ(max_ray_col.blue, 0.0f);
    EXPECT_EQ(outsidesize, 0.1f);
    EXPECT_EQ(ray_avg, 200);
    EXPECT_EQ(caustics_photons, 1000000);
    EXPECT_EQ(phc_info.radius, 3.0f);
    EXPECT_EQ(phc_info.maxradius, 50.0f);
    EXPECT_EQ(phc_info.step, 4.0f);
    EXPECT_EQ(phc_info.count, 1400);
    EXPECT_EQ(phc_testsphere, 10.0f);
    EXPECT_EQ(global_photons, 1000000);
    EXPECT_EQ(phg_info.radius, 50.0f);
    EXPECT_EQ(phg_info.maxradius, 50.0f);
    EXPECT_EQ(phg_info.step, 100.0f);
    EXPECT_EQ(phg_info.count, 1400);
    EXPECT_EQ(phgc_info.radius, 50.0f);
    EXPECT_EQ(phgc_info.maxradius, 50.0f);
    EXPECT_EQ(phgc_info.step, 100.0f);
    EXPECT_EQ(phgc_info.count, 1400);
    EXPECT_EQ(pmg_divider, 4);
    EXPECT_EQ(pm_corner_dist, 0.0f);
    EXPECT_EQ(pm_corner_path, 4);
    EXPECT_EQ(irr_maxdist, 1500.0f);
    EXPECT_EQ(pm_a, 0.1f);
    EXPECT_EQ(irr_mindist, 0.0f);
    EXPECT_EQ(irr_gradscale, 1.0f);
    EXPECT_EQ(lamp_adapt, 0.0009765625f);
    EXPECT_EQ(lamp_rec_min, 1);
    EXPECT_EQ(lamp_rec_max, 6);
    EXPECT_EQ(lamp_var, 0.01f);
    EXPECT_EQ(lamp_probe, 10);
    EXPECT_EQ(lamp_full, 200);
    EXPECT_EQ(oct_tree.maxdepth, 5);
    EXPECT_EQ(oct_tree.maxobjs, 14);
}

// Each comment form ('  %  rem  /) and the blank lines must run without output and leave every
// default in place.
TEST(LangSettings, ScenesOfCommentsChangeNothing)
{
    scene_run r = run_scene("' nothing\n% here\nrem at all\n/ really\n\n");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.out, "");
    expect_defaults();
}

// Nearly every setting command and one symbol are changed first, so that reset_world is shown to
// undo each of them.
TEST(LangSettings, ResetRestoresEverything)
{
    scene_run r = run_scene(
        "camera envmap,1,2,(1,2,3),<10,20,30>; antialias path,1,2,3,4; outputto x; outputformat hdr;"
        "pixelorder random; energetic 1; recurse 2; arecurse 3; statavg 4; maxraycolor (1,1,1);"
        "outsidesize 5; causticspm 1,2,3,4,5,6; globalpm 1,2,3,4,5; globalpm2 1,2,3,4; gradients 1,2;"
        "gradients2 3,4; pmcorner 5,6; oversample 7; squareplanar 1,2,3; planar 4,5,6; otree 7,8;"
        "varible x,1;");
    // Stops here because a partial scene would leave settings at their defaults and make the later
    // checks pass without testing reset_world.
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    // Proves the symbol existed, so its absence after the reset is the reset's doing.
    EXPECT_NE(symbol::find("x"), nullptr);
    reset_world();
    expect_defaults();
    EXPECT_EQ(symbol::find("x"), nullptr);
    // The table is empty, not just missing "x".
    EXPECT_EQ(symbols.elements(), 0);
}

// A scene and the check run after it; expected values such as width 320 after "camera foo" rely on
// each run starting from the defaults.
struct setting_case {
    const char *scene;
    std::function<void()> check;
};

// Compares exactly, so each parsed number must match its literal bit for bit.
void expect_vec(vec const &v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

const setting_case settings[] = {
    // camera
    {"camera picture,-320,200,150,(1,2,3),<>;",
     [] {
         EXPECT_EQ(cammode, camera_mode::picture);
         // A negative width is stored as given.
         EXPECT_EQ(scene_camera.width, -320);
         EXPECT_EQ(scene_camera.height, 200);
         EXPECT_EQ(scene_camera.distance, 150.0f);
         expect_vec(campos, 1, 2, 3);
         expect_vec(camaxis.X, 1, 0, 0);
     }},
    {"axes m,0,1,0,-1,0,0,0,0,1; camera picture,640.9,-480.9,1,(0,0,0),m;",
     [] {
         // Fractional sizes are cut toward zero: 640.9 gives 640 and -480.9 gives -480.
         EXPECT_EQ(scene_camera.width, 640);
         EXPECT_EQ(scene_camera.height, -480);
         EXPECT_EQ(scene_camera.distance, 1.0f);
         // The camera takes the named axes: its first three numbers (0,1,0) become X and the next
         // three (-1,0,0) become Y.
         expect_vec(camaxis.X, 0, 1, 0);
         expect_vec(camaxis.Y, -1, 0, 0);
     }},
    {"camera envmap,640,480,(1,2,3),<0,0,0>;",
     [] {
         EXPECT_EQ(cammode, camera_mode::envmap);
         EXPECT_EQ(scene_camera.width, 640);
         EXPECT_EQ(scene_camera.height, 480);
         // The envmap form reads no distance, so the default 200 stays.
         EXPECT_EQ(scene_camera.distance, 200.0f);
         expect_vec(campos, 1, 2, 3);
     }},
    {"camera envmap,1,1,(0,0,0),<>; camera picture,2,2,3,(0,0,0),<>;", [] { EXPECT_EQ(cammode, camera_mode::picture); }},
    // A word not in the table reads nothing more.
    {"camera foo; echo x;",
     [] {
         // The unknown word leaves mode and width untouched and the scene does not fail, because
         // ";" ends the command before "echo x".
         EXPECT_EQ(cammode, camera_mode::picture);
         EXPECT_EQ(scene_camera.width, 320);
     }},
    // antialias: no word divides the first number by 256, uniform does not
    {"antialias 25,3;",
     [] {
         EXPECT_EQ(antialiasmode, antialias_mode::unnamed);
         // With no kind word the first number is divided by 256: 25 / 256 = 0.09765625.
         EXPECT_EQ(antialiassens, 0.09765625f);
         EXPECT_EQ(antialiasrow, 3);
     }},
    {"antialias 128,5;",
     [] {
         EXPECT_EQ(antialiasmode, antialias_mode::unnamed);
         // 128 / 256 = 0.5.
         EXPECT_EQ(antialiassens, 0.5f);
         EXPECT_EQ(antialiasrow, 5);
     }},
    {"antialias uniform,0.5,4;",
     [] {
         EXPECT_EQ(antialiasmode, antialias_mode::uniform);
         EXPECT_EQ(antialiassens, 0.5f);
         EXPECT_EQ(antialiasrow, 4);
         // The uniform form reads two numbers, so the second row count keeps its default 1000.
         EXPECT_EQ(antialiasrow2, 1000);
     }},
    {"antialias adaptive,64,2,7;",
     [] {
         EXPECT_EQ(antialiasmode, antialias_mode::adaptive);
         // The adaptive form divides like the unnamed one, 64 / 256 = 0.25, and reads a second row
         // count, 7.
         EXPECT_EQ(antialiassens, 0.25f);
         EXPECT_EQ(antialiasrow, 2);
         EXPECT_EQ(antialiasrow2, 7);
     }},
    {"antialias path,0.25,2,3,0.05;",
     [] {
         // The path form takes the sensitivity as given and reads a fourth number, the variance.
         EXPECT_EQ(antialiasmode, antialias_mode::path);
         EXPECT_EQ(antialiassens, 0.25f);
         EXPECT_EQ(antialiasrow, 2);
         EXPECT_EQ(antialiasrow2, 3);
         EXPECT_EQ(antialiasvar, 0.05f);
     }},
    {"antialias foo,25,3;",
     [] {
         // An unknown word selects the unnamed mode, and the numbers after it are read as in the
         // form without a word: 25 / 256.
         EXPECT_EQ(antialiasmode, antialias_mode::unnamed);
         EXPECT_EQ(antialiassens, 0.09765625f);
         EXPECT_EQ(antialiasrow, 3);
     }},
    {"antialias\n uniform,1,2;",
     [] {
         // A line break and blank between the command and the word are skipped.
         EXPECT_EQ(antialiasmode, antialias_mode::uniform);
         EXPECT_EQ(antialiassens, 1.0f);
     }},
    {"antialias -32,2;",
     [] {
         EXPECT_EQ(antialiasmode, antialias_mode::unnamed);
         // The sign survives the division: -32 / 256 = -0.125.
         EXPECT_EQ(antialiassens, -0.125f);
     }},
    // output
    {"outputto \"out.bmp\";", [] { EXPECT_STREQ(outputfilename, "out.bmp"); }},
    {"outputto out;", [] { EXPECT_STREQ(outputfilename, "out"); }},
    {"outputformat hdr;",
     [] {
         EXPECT_EQ(output_format, picture_format::hdr);
         // Choosing hdr while the name is still the default switches the name to "rend.hdr".
         EXPECT_STREQ(outputfilename, "rend.hdr");
     }},
    {"outputto \"x.hdr\"; outputformat hdr;",
     [] {
         EXPECT_EQ(output_format, picture_format::hdr);
         EXPECT_STREQ(outputfilename, "x.hdr");
     }},
    // A name chosen by outputto stays, even when it is the default's text.
    {"outputto \"rend.bmp\"; outputformat hdr;", [] { EXPECT_STREQ(outputfilename, "rend.bmp"); }},
    {"outputformat hdr; outputto a;", [] { EXPECT_STREQ(outputfilename, "a"); }},
    {"outputformat bmp,2.2,0.5;",
     [] {
         EXPECT_EQ(output_format, picture_format::bmp);
         // The bmp form reads gamma, then exposure.
         EXPECT_EQ(output_gamma, 2.2f);
         EXPECT_EQ(output_exposure, 0.5f);
         EXPECT_STREQ(outputfilename, "rend.bmp");
     }},
    {"outputformat foo;",
     [] {
         // An unknown format word stores the unnamed format and leaves the file name alone.
         EXPECT_EQ(output_format, picture_format::unnamed);
         EXPECT_STREQ(outputfilename, "rend.bmp");
     }},
    // pixel order
    {"pixelorder scanline;", [] { EXPECT_EQ(pxservnum, pixel_order::scanline); }},
    {"pixelorder scanrow;", [] { EXPECT_EQ(pxservnum, pixel_order::scanrow); }},
    {"pixelorder progressive;", [] { EXPECT_EQ(pxservnum, pixel_order::progressive); }},
    {"pixelorder random;", [] { EXPECT_EQ(pxservnum, pixel_order::random); }},
    {"pixelorder random; pixelorder foo;", [] { EXPECT_EQ(pxservnum, pixel_order::unnamed); }},
    // integers
    {"energetic 7;", [] { EXPECT_EQ(scene_radiosity.iterations, 7); }},
    {"recurse 3;", [] { EXPECT_EQ(maxrays, 3); }},
    {"arecurse 2;", [] { EXPECT_EQ(maxacrays, 2); }},
    {"statavg 50;", [] { EXPECT_EQ(ray_avg, 50); }},
    {"statavg 8.9;", [] { EXPECT_EQ(ray_avg, 8); }},
    {"statavg -2.7;", [] { EXPECT_EQ(ray_avg, -2); }},
    {"recurse 0/0;", [] { EXPECT_EQ(maxrays, 0); }},
    {"recurse 10000000000;", [] { EXPECT_EQ(maxrays, INT_MAX); }},
    {"recurse -10000000000;", [] { EXPECT_EQ(maxrays, INT_MIN); }},
    // colours and numbers
    {"maxraycolor (1,0.5,0.25);",
     [] {
         EXPECT_EQ(max_ray_col.red, 1.0f);
         EXPECT_EQ(max_ray_col.green, 0.5f);
         EXPECT_EQ(max_ray_col.blue, 0.25f);
     }},
    {"color c,0.5,0.25,2; maxraycolor c;",
     [] {
         // The colour may also come from a named colour symbol instead of a literal triple.
         EXPECT_EQ(max_ray_col.red, 0.5f);
         EXPECT_EQ(max_ray_col.green, 0.25f);
         EXPECT_EQ(max_ray_col.blue, 2.0f);
     }},
    {"outsidesize 0.01;", [] { EXPECT_EQ(outsidesize, 0.01f); }},
    // photon maps
    {"causticspm 100,200,1,2,3,4;",
     [] {
         // Order in the text: photon count, then count, radius, maxradius, step, and the test
         // sphere last.
         EXPECT_EQ(caustics_photons, 100);
         EXPECT_EQ(phc_info.count, 200);
         EXPECT_EQ(phc_info.radius, 1.0f);
         EXPECT_EQ(phc_info.maxradius, 2.0f);
         EXPECT_EQ(phc_info.step, 3.0f);
         EXPECT_EQ(phc_testsphere, 4.0f);
     }},
    {"globalpm 100,200,1,2,3;",
     [] {
         EXPECT_EQ(global_photons, 100);
         EXPECT_EQ(phg_info.count, 200);
         EXPECT_EQ(phg_info.radius, 1.0f);
         EXPECT_EQ(phg_info.maxradius, 2.0f);
         EXPECT_EQ(phg_info.step, 3.0f);
         // globalpm leaves the second global set untouched.
         EXPECT_EQ(phgc_info.count, 1400);
     }},
    {"globalpm2 1,2,3,9;",
     [] {
         EXPECT_EQ(phgc_info.radius, 1.0f);
         EXPECT_EQ(phgc_info.maxradius, 2.0f);
         EXPECT_EQ(phgc_info.step, 3.0f);
         // The fourth number of globalpm2 goes to the divider, not to the count, which keeps 1400;
         // the first global set also stays.
         EXPECT_EQ(phgc_info.count, 1400);
         EXPECT_EQ(pmg_divider, 9);
         EXPECT_EQ(phg_info.radius, 50.0f);
     }},
    {"pmcorner 5,6.5;",
     [] {
         EXPECT_EQ(pm_corner_dist, 5.0f);
         // The path length is cut to an integer: 6.5 gives 6.
         EXPECT_EQ(pm_corner_path, 6);
     }},
    // irradiance cache
    {"gradients 0,0.2;",
     [] {
         // A maximum distance of 0 is stored as FLT_MAX, the largest finite float.
         EXPECT_EQ(irr_maxdist, 3.4028234663852886e38f);
         EXPECT_EQ(pm_a, 0.2f);
     }},
    {"gradients 100,0.3;",
     [] {
         // Any other distance is stored as given.
         EXPECT_EQ(irr_maxdist, 100.0f);
         EXPECT_EQ(pm_a, 0.3f);
     }},
    {"gradients2 1,2;",
     [] {
         EXPECT_EQ(irr_mindist, 1.0f);
         EXPECT_EQ(irr_gradscale, 2.0f);
     }},
    // area lights and antialiasing limit
    {"oversample 2;", [] { EXPECT_EQ(antialias_oversample, 2.0f); }},
    {"squareplanar 0.5,2,8;",
     [] {
         EXPECT_EQ(lamp_adapt, 0.5f);
         EXPECT_EQ(lamp_rec_min, 2);
         EXPECT_EQ(lamp_rec_max, 8);
     }},
    {"planar 0.02,20,300;",
     [] {
         EXPECT_EQ(lamp_var, 0.02f);
         EXPECT_EQ(lamp_probe, 20);
         EXPECT_EQ(lamp_full, 300);
     }},
    // octree
    {"otree 7,20;",
     [] {
         EXPECT_EQ(oct_tree.maxdepth, 7);
         EXPECT_EQ(oct_tree.maxobjs, 20);
     }},
    {"otree -1,0;",
     [] {
         // Negative depth and zero objects are accepted as written.
         EXPECT_EQ(oct_tree.maxdepth, -1);
         EXPECT_EQ(oct_tree.maxobjs, 0);
     }},
};

TEST(LangSettings, Commands)
{
    // Integers in the table are cut toward zero (8.9 to 8, -2.7 to -2), 0/0 becomes 0, and values
    // beyond int become INT_MAX or INT_MIN.
    for (auto const &c : settings) {
        SCOPED_TRACE(c.scene);
        scene_run r = run_scene(c.scene);
        EXPECT_FALSE(r.failed) << "code " << r.code << " at " << r.offset;
        // The check runs even after a failure, so the report shows which values the scene did set.
        c.check();
    }
}

// Settings made before a failure keep their values.
const scene_case failing_settings[] = {
    {"camera foo,1,2;", "", 4, 11},
    {"recurse 3; energetic x;", "", 2, 21},
    {"camera picture,1,2,3,(0,0,0),nothere;", "", 2, 37},
    {"outputformat bmp,1;", "", 3, 19},
    {"antialias uniform,1;", "", 3, 20},
    {"otree 1;", "", 3, 8},
    {"maxraycolor (1,2);", "", 3, 15},
};

TEST(LangSettings, Failures)
{
    // Each case checks output, error code and cursor; "camera foo,1,2;" stops at 11, just past
    // "camera foo,", because the unread numbers are then taken as the next command.
    for (auto const &c : failing_settings) expect_scene(c);
    // Runs the failing scene again to read its state: recurse, before the failing command, still
    // holds 3.
    run_scene("recurse 3; energetic x;");
    EXPECT_EQ(maxrays, 3);
    run_scene("camera picture,1,2,3,(4,5,6),nothere;");
    // Width, distance and position, read before the unknown axes name, keep their new values.
    EXPECT_EQ(scene_camera.width, 1);
    EXPECT_EQ(scene_camera.distance, 3.0f);
    expect_vec(campos, 4, 5, 6);
}

} // namespace
