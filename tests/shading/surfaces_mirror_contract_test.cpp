// What every kind of these families promises: it leaves the ray it is given
// untouched, leaves the trace depth and the path's wavelength as it found
// them, and answers finite colours and powers.
#include <cmath>
#include <memory>

#include "shading/surfaces_gather.h"
#include "shading/surfaces_mirror.h"
#include "shading/surfaces_multi.h"
#include "shading_probes.h"

using namespace glass_testing;

namespace {

class SurfaceContract : public glass_test {};

// Fails if any one channel is NaN or infinite.
bool finite(rgb const &c) { return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue); }

TEST_F(SurfaceContract, KindsLeaveTheirRayAlone)
{
    logging_texture tint(rgb(0.5f, 0.7f, 0.9f));
    recorder a, b, c;
    // Distinct colours for the three recorders, so composite kinds that mix them do not answer a
    // single colour; c is also the floor's surface.
    a.colour = rgb(1, 2, 3);
    b.colour = rgb(3, 2, 1);
    c.colour = rgb(0.5f, 0.5f, 0.5f);
    rgb absorption(50, 60, 70);
    lghts.add(new fixed_light(rgb(1, 1, 1), 0.5f, 0.9f));
    ray_avg = 16;
    // Each kind is built by its own factory inside the loop, so no state is carried over between
    // kinds; the name labels failures.
    std::vector<std::pair<const char *, std::function<surface *()>>> kinds = {
        {"metalic", [] { return new s_metalic; }},
        {"smetalic", [&] { return new s_smetalic(&tint); }},
        {"mblur", [] { return new s_mblur(0.4f, 3); }},
        {"glass", [] { return new s_glass(1.4f); }},
        {"dispglass", [] { return new s_dispglass(1.2f, 0.4f, 3); }},
        {"sglass", [&] { return new s_sglass(1.4f, &tint); }},
        {"glasstransparent", [&] { return new s_glasstransparent(1.4f, absorption); }},
        {"glass2", [] { return new s_glass2(1.4f); }},
        {"sglass2", [&] { return new s_sglass2(1.4f, &tint); }},
        {"glasstransparent2", [&] { return new s_glasstransparent2(1.4f, absorption); }},
        {"transparent", [&] { return new s_transparent(absorption); }},
        {"stransparent", [&] { return new s_stransparent(&tint); }},
        {"zerotransparent", [] { return new s_zerotransparent; }},
        {"zerotransparent2", [] { return new s_zerotransparent2; }},
        {"multi", [&] { return new s_all(0.2f, 0.2f, 0.2f, 0.2f, &tint, 1.3f, absorption, 10); }},
        {"zerotransmulti", [&] { return new s_allnotrans(0.2f, 0.2f, 0.2f, 0.2f, &tint, 1.3f, 10); }},
        {"zeroglassmulti", [&] { return new s_allnoglass(0.2f, 0.2f, 0.2f, 0.2f, &tint, absorption, 10); }},
        {"zerotransglass", [&] { return new s_zerotransglass(0.2f, 0.2f, 0.2f, 0.2f, &tint, 10); }},
        {"shademetrefl", [&] { return new s_shademetalicreflect(0.2f, 0.2f, 0.2f, &tint, 10); }},
        {"shadereflect", [&] { return new s_shadereflect(0.2f, 0.2f, &tint, 10); }},
        {"hybrid",
         [&] {
             // Three children with shares 0.5, 0.7 and 0.1; init is called only after both arrays
             // are filled.
             s_hybrid *h = new s_hybrid(3);
             h->surfs()[0] = &a, h->surfs()[1] = &b, h->surfs()[2] = &c;
             h->percs()[0] = 0.5f, h->percs()[1] = 0.7f, h->percs()[2] = 0.1f;
             h->init();
             return h;
         }},
        {"hybridrgb", [&] { return new s_hybrid_rgb(&a, &b, &c, &tint); }},
        {"in", [&] { return new s_in(&a); }},
        {"out", [&] { return new s_out(&a); }},
        {"dside", [&] { return new s_dside(&a); }},
        {"fresnel", [&] { return new s_fresnel(&a, 0.1f, 0.9f, 5); }},
        {"blur", [&] { return new s_blur(&a, 0.5f, 3); }},
        {"filter", [&] { return new s_filter(&a, &tint); }},
        {"stat", [&] { return new s_stat(&tint); }},
        {"qstat", [&] { return new s_qstat(&tint); }},
        {"astat", [&] { return new s_astat(&tint, 4, 32, 0.01f); }},
        {"statreflect", [] { return new s_statreflect(0.3f, 8); }},
        {"qstatreflect", [] { return new s_qstatreflect(0.3f, 8); }},
    };
    // Oblique, grazing and head-on directions, all pointing down towards the sphere.
    vec dirs[] = {unitv(0.3, -1, 0.2), unitv(0.9, -0.2, 0), unitv(0, -1, 0)};
    for (auto const &kind : kinds) {
        // The surface is owned here, while the recorders and tint it points to live for the whole
        // test.
        std::unique_ptr<surface> s(kind.second());
        // Clears the previous kind's objects and tree so that each kind is shaded in a scene of
        // its own.
        objs.delall();
        oct_tree.oct_exit();
        put(new sh_sphere(vec(0, 0, 0), 2), s.get());
        // A floor at y = -5, so rays that pass through or below the sphere meet recorder c.
        put(new sh_flatsurface(vec(0, 1, 0), vec(0, -5, 0)), &c);
        build();
        for (vec d : dirs) {
            // 0 is a plain ray, 1 approximate and 2 notmult.
            for (int flags = 0; flags < 3; flags++) {
                SCOPED_TRACE(std::string(kind.first) + " " + std::to_string(flags));
                ray r;
                // Starts 10 units back along d from the sphere's centre, so the ray meets the
                // radius-2 sphere on its near side.
                hit(r, vec(0, 0, 0) - d * 10.0f, d);
                if (flags == 1) r.mode_aprox();
                if (flags == 2) r.mode_notmult();
                // Taken after the mode is set, so the mode flags also count as part of the ray
                // that must stay unchanged.
                ray_snapshot before(r);
                rgb col(-1, -1, -1), power(1, 2, 3);
                s->getcol(r, col);
                EXPECT_TRUE(ray_snapshot(r) == before);
                EXPECT_TRUE(finite(col));
                // Checked between the two calls, so a change left by getcol cannot be hidden by
                // putcol.
                EXPECT_EQ(reray, 0);
                EXPECT_EQ(ray_wave_lenght, -1.0f);
                // Passes a photon along the same ray that getcol has just used.
                s->putcol(r, power);
                EXPECT_TRUE(ray_snapshot(r) == before);
                EXPECT_TRUE(finite(power));
                EXPECT_EQ(reray, 0);
                EXPECT_EQ(ray_wave_lenght, -1.0f);
            }
        }
    }
}

} // namespace
