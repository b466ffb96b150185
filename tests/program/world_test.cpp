// The world: every old name is its member, and one reset leaves the state of
// a fresh process behind.
#include <gtest/gtest.h>

#include <string>

#include "geometry/objectsets.h"
#include "geometry/ray.h"
#include "geometry_probes.h"
#include "language_probes.h"
#include "shading/background.h"
#include "shading/enviroment.h"

namespace {

// Counts its deletions, to show that the reset frees what the scene owned.
template <class Base> struct counted : Base {
    int *deleted;
    explicit counted(int *d) : deleted(d) {}
    ~counted() override { ++*deleted; }
};

struct counted_background : background {
    int *deleted;
    explicit counted_background(int *d) : deleted(d) {}
    ~counted_background() override { ++*deleted; }
};

struct counted_symbol_value : sl_varible {
    int *deleted;
    explicit counted_symbol_value(int *d) : deleted(d) {}
    ~counted_symbol_value() override { ++*deleted; }
};

struct counted_set : obj_set {
    int *deleted;
    explicit counted_set(int *d) : deleted(d) {}
    ~counted_set() override { ++*deleted; }
    bool ok() override { return true; }
};

struct binding {
    const char *name;
    const void *name_address, *member_address;
};

// A name bound to a wrong member (two settings swapped, say) would read and
// write another setting with nothing else failing.
TEST(World, EveryNameIsItsMember)
{
    world_state &w = world;
    const binding bindings[] = {
        {"objs", &objs, &w.scene.objs},
        {"lghts", &lghts, &w.scene.lghts},
        {"deflghts", &deflghts, &w.scene.deflghts},
        {"envs", &envs, &w.scene.envs},
        {"osets", &osets, &w.scene.osets},
        {"back", &back, &w.scene.back},
        {"oct_tree", &oct_tree, &w.scene.oct_tree},
        {"scenecube", &scenecube, &w.scene.scenecube},
        {"symbols", &symbols, &w.scene.symbols},
        {"reray", &reray, &w.path.reray},
        {"ray_wave_lenght", &ray_wave_lenght, &w.path.ray_wave_lenght},
        {"cammode", &cammode, &w.camera.cammode},
        {"campos", &campos, &w.camera.campos},
        {"camaxis", &camaxis, &w.camera.camaxis},
        {"antialiasmode", &antialiasmode, &w.antialias.antialiasmode},
        {"antialiassens", &antialiassens, &w.antialias.antialiassens},
        {"antialiasrow", &antialiasrow, &w.antialias.antialiasrow},
        {"antialiasrow2", &antialiasrow2, &w.antialias.antialiasrow2},
        {"antialiasvar", &antialiasvar, &w.antialias.antialiasvar},
        {"antialias_oversample", &antialias_oversample, &w.antialias.antialias_oversample},
        {"outputfilename", &outputfilename, &w.output.outputfilename},
        {"output_format", &output_format, &w.output.output_format},
        {"input_gamma", &input_gamma, &w.output.input_gamma},
        {"input_exposure", &input_exposure, &w.output.input_exposure},
        {"output_gamma", &output_gamma, &w.output.output_gamma},
        {"output_exposure", &output_exposure, &w.output.output_exposure},
        {"pxservnum", &pxservnum, &w.output.pxservnum},
        {"finishwait", &finishwait, &w.output.finishwait},
        {"maxrays", &maxrays, &w.tracing.maxrays},
        {"maxacrays", &maxacrays, &w.tracing.maxacrays},
        {"max_ray_col", &max_ray_col, &w.tracing.max_ray_col},
        {"outsidesize", &outsidesize, &w.tracing.outsidesize},
        {"ray_avg", &ray_avg, &w.tracing.ray_avg},
        {"caustics_photons", &caustics_photons, &w.photons.caustics_photons},
        {"phc_info", &phc_info, &w.photons.phc_info},
        {"phc_testsphere", &phc_testsphere, &w.photons.phc_testsphere},
        {"global_photons", &global_photons, &w.photons.global_photons},
        {"phg_info", &phg_info, &w.photons.phg_info},
        {"phgc_info", &phgc_info, &w.photons.phgc_info},
        {"pmg_divider", &pmg_divider, &w.photons.pmg_divider},
        {"pm_corner_dist", &pm_corner_dist, &w.photons.pm_corner_dist},
        {"pm_corner_path", &pm_corner_path, &w.photons.pm_corner_path},
        {"irr_maxdist", &irr_maxdist, &w.irradiance.irr_maxdist},
        {"pm_a", &pm_a, &w.irradiance.pm_a},
        {"irr_mindist", &irr_mindist, &w.irradiance.irr_mindist},
        {"irr_gradscale", &irr_gradscale, &w.irradiance.irr_gradscale},
        {"lamp_adapt", &lamp_adapt, &w.arealights.lamp_adapt},
        {"lamp_rec_min", &lamp_rec_min, &w.arealights.lamp_rec_min},
        {"lamp_rec_max", &lamp_rec_max, &w.arealights.lamp_rec_max},
        {"lamp_var", &lamp_var, &w.arealights.lamp_var},
        {"lamp_probe", &lamp_probe, &w.arealights.lamp_probe},
        {"lamp_full", &lamp_full, &w.arealights.lamp_full},
        {"scene_camera", &scene_camera, &w.camera},
        {"scene_antialias", &scene_antialias, &w.antialias},
        {"scene_output", &scene_output, &w.output},
        {"scene_shadowmap", &scene_shadowmap, &w.shadowmap},
        {"scene_radiosity", &scene_radiosity, &w.radiosity},
    };
    for (auto const &b : bindings) EXPECT_EQ(b.name_address, b.member_address) << b.name;
}

// The groups the shading reads, the setting no command sets, and the stores
// of the photon and irradiance-cache stages, under their names too.
TEST(World, EveryShadingNameIsItsMember)
{
    world_state &w = world;
    const binding bindings[] = {
        {"scene_tracing", &scene_tracing, &w.tracing},
        {"scene_photons", &scene_photons, &w.photons},
        {"scene_irradiance", &scene_irradiance, &w.irradiance},
        {"scene_arealights", &scene_arealights, &w.arealights},
        {"min_cells", &min_cells, &w.arealights.min_cells},
        {"globalpm", &globalpm, &w.photonmaps.globalpm},
        {"causticspm", &causticspm, &w.photonmaps.causticspm},
        {"volumepm", &volumepm, &w.photonmaps.volumepm},
        {"irrcache", &irrcache, &w.irrcache},
        {"ilumtree", &ilumtree, &w.irrcache.ilumtree},
        {"ray_avgz", &ray_avgz, &w.irrcache.ray_avgz},
        {"ray_avgxy", &ray_avgxy, &w.irrcache.ray_avgxy},
        {"ray_avgxyz", &ray_avgxyz, &w.irrcache.ray_avgxyz},
        {"pm_celldata", &pm_celldata, &w.irrcache.pm_celldata},
    };
    for (auto const &b : bindings) EXPECT_EQ(b.name_address, b.member_address) << b.name;
}

class WorldReset : public scene_test {};

TEST_F(WorldReset, LeavesAFreshProcessBehind)
{
    // A parsed scene: settings, symbols, a background, and the interpreter
    // stopped at an error.
    scene_run r = run_scene("camera picture,64,48,100,(1,2,3),<>; recurse 3; outputformat bmp,2,3;"
                            "background color,(1,1,1); varible x,1; nosuchcommand;");
    ASSERT_TRUE(r.failed);
    ASSERT_NE(code, 0);
    ASSERT_NE(pc, nullptr);
    ASSERT_EQ(scene_camera.width, 64);
    ASSERT_EQ(maxrays, 3);
    ASSERT_EQ(output_gamma, 2.0f);
    ASSERT_NE(back, &stdback);
    // And what only code builds: objects indexed, lights, named lights,
    // effects, a path in flight.
    int deleted = 0;
    add_sphere(vec(0, 0, 0), 1);
    add_sphere(vec(5, 0, 0), 1);
    build();
    lghts.add(new counted<light>(&deleted));
    deflghts.add(new counted<light>(&deleted));
    envs.add(new counted<enviroment>(&deleted));
    osets.add(new counted_set(&deleted));
    symbol::add("counted", new counted_symbol_value(&deleted));
    if (back != &stdback) delete back;
    back = new counted_background(&deleted);
    reray = 4;
    ray_wave_lenght = 0.55f;
    oct_tree.setparams(1, 1);

    reset_world();

    EXPECT_EQ(deleted, 6); // light, named light, effect, object set, symbol value, background
    EXPECT_EQ(objs.elements(), 0);
    EXPECT_EQ(lghts.elements(), 0);
    EXPECT_EQ(deflghts.elements(), 0);
    EXPECT_EQ(envs.elements(), 0);
    EXPECT_EQ(osets.elements(), 0);
    EXPECT_EQ(symbols.elements(), 0);
    EXPECT_EQ(symbol::find("x"), nullptr);
    EXPECT_EQ(back, &stdback);
    EXPECT_EQ(oct_tree.glist, nullptr); // the index over the deleted objects is gone
    EXPECT_EQ(oct_tree.root, nullptr);
    EXPECT_EQ(oct_tree.maxdepth, 5);
    EXPECT_EQ(oct_tree.maxobjs, 14);
    EXPECT_EQ(scenecube.x0, 0.0f);
    EXPECT_EQ(scenecube.z1, 0.0f);
    EXPECT_EQ(reray, 0);
    EXPECT_EQ(ray_wave_lenght, -1.0f);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(pc, nullptr);
    EXPECT_EQ(scene_camera.width, 320);
    EXPECT_EQ(maxrays, 10);
    EXPECT_EQ(output_gamma, 1.0f);
    EXPECT_STREQ(outputfilename, "rend.bmp");
}

// The settings alone: a scene keeps its objects and symbols.
TEST_F(WorldReset, SettingsResetLeavesTheScene)
{
    add_sphere(vec(0, 0, 0), 1);
    symbol::add("kept", new sl_varible(2));
    scene_camera.width = 7;
    scene_radiosity.iterations = 3;
    lamp_full = 9;
    reset_settings();
    EXPECT_EQ(scene_camera.width, 320);
    EXPECT_EQ(scene_radiosity.iterations, 10);
    EXPECT_EQ(lamp_full, 200);
    EXPECT_EQ(objs.elements(), 1);
    ASSERT_NE(symbol::find("kept"), nullptr);
}

// The interpreter forgets the name outputto gave: afterwards the Radiance
// format renames the output again, even to a name that reads the same.
TEST_F(WorldReset, ForgetsTheOutputtoName)
{
    scene_run first = run_scene("outputto \"rend.hdr\"; outputformat hdr;");
    ASSERT_FALSE(first.failed);
    EXPECT_STREQ(outputfilename, "rend.hdr");
    const char *given = outputfilename;
    // The same pointer again, after the reset, but no longer one that
    // outputto chose.
    scene_run second = run_scene("outputformat hdr;", [&] { outputfilename = given; });
    ASSERT_FALSE(second.failed);
    EXPECT_STREQ(outputfilename, "rend.hdr");
    EXPECT_NE(outputfilename, given);
}

} // namespace
