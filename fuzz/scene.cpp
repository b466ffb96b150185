// The scene front end on arbitrary text: parse it, then run the stages and
// render the picture it describes, made small enough that one input costs
// milliseconds. Each input runs in a folder of the harness's own (in
// /dev/shm or /tmp) that holds the sample files, so bitmap and floatmap lines
// can load the pictures (a24.bmp, p8.bmp, flat.hdr, rle.hdr) and mesh and
// object-set lines the LightWave objects (m.lwo, b.lwo); the picture is
// written there too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "geometry/octree.h"
#include "language/Parser.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "program/program.h"
#include "program/world.h"
#include "rendering/Multip_Base.h"
#include "rendering/render.h"
#include "shading/lights.h"
#include "shading/lights_area.h"
#include "shading/shadowmap.h"
#include "shading/surfaces_gather.h"
#include "shading/surfaces_mirror.h"
#include "shading/surfaces_multi.h"

// Sizes the scene asks for would otherwise let one input take minutes: a
// large picture, a deep recursion, a fine blur grid, many gathering rays.
// Huge allocations fail instead of exhausting the machine, the way a
// smaller machine would answer them.
extern "C" char const *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=512:detect_leaks=0";
}

namespace {

std::string workdir;
int home = -1;
bool show = false;

void remove_workdir()
{
    if (workdir.empty()) return;
    for (sample_file const &p : sample_files()) std::remove((workdir + "/" + p.name).c_str());
    std::remove((workdir + "/out.bmp").c_str());
    std::remove((workdir + "/out.hdr").c_str());
    rmdir(workdir.c_str());
}

template <class T> void at_most(T &v, T cap)
{
    if (v > cap) v = cap;
}
template <class T> void within(T &v, T cap)
{
    if (v > cap) v = cap;
    if (v < -cap) v = -cap;
}

// Settings clamped to a picture of at most 4 x 4 pixels and shallow
// recursion. Zero and negative values stay as the scene set them: they are
// where the edge cases live.
void keep_settings_small()
{
    within(scene_camera.width, 4);
    within(scene_camera.height, 4);
    at_most(maxrays, 3);
    at_most(maxacrays, 3);
    at_most(ray_avg, 6);
    within(antialiasrow, 3);
    at_most(antialiasrow2, 4);
    at_most(scene_radiosity.iterations, 2);
    at_most(caustics_photons, 2000);
    at_most(global_photons, 2000);
    at_most(phc_info.count, 50);
    at_most(phg_info.count, 50);
    at_most(phgc_info.count, 50);
    at_most(pm_corner_path, 2);
    at_most(lamp_rec_min, 3);
    at_most(lamp_rec_max, 3);
    at_most(lamp_probe, 8);
    at_most(lamp_full, 16);
    int depth = oct_tree.maxdepth, objs_per_cell = oct_tree.maxobjs;
    at_most(depth, 6);
    oct_tree.setparams(depth, objs_per_cell);
}

// How many times one hit on the surface asks its members and its own rays,
// capped at `cap` (nesting multiplies). The kinds that trace a number of
// rays given in the scene count those rays.
long long fan_out(surface *s, int depth, long long cap)
{
    if (!s || depth > 64) return cap;
    if (auto *h = dynamic_cast<s_hybrid *>(s)) {
        long long n = 0;
        for (int i = 0; i < h->count && n < cap; i++) n += fan_out(h->surfs()[i], depth + 1, cap);
        return n < cap ? n : cap;
    }
    if (auto *h = dynamic_cast<s_hybrid_rgb *>(s)) {
        long long n = fan_out(h->rsurf, depth + 1, cap) + fan_out(h->gsurf, depth + 1, cap) +
                      fan_out(h->bsurf, depth + 1, cap);
        return n < cap ? n : cap;
    }
    if (auto *b = dynamic_cast<s_blur *>(s)) {
        long long g = b->gridsize > 2 ? b->gridsize : 2;
        if (g > 64) return cap;
        long long n = g * g * fan_out(b->inner, depth + 1, cap);
        return n < cap ? n : cap;
    }
    if (auto *f = dynamic_cast<surfacefilter *>(s)) return fan_out(f->inner, depth + 1, cap);
    long long own = 1;
    if (auto *m = dynamic_cast<s_mblur *>(s)) own = m->gridsize > 64 ? cap : (long long)m->gridsize * m->gridsize;
    else if (auto *r = dynamic_cast<s_statreflect *>(s)) own = r->rays;
    else if (auto *d = dynamic_cast<s_dispglass *>(s)) own = d->samples;
    else if (auto *a = dynamic_cast<s_astat *>(s)) own = a->minsamples > a->maxsamples ? a->minsamples : a->maxsamples;
    else if (dynamic_cast<s_stat *>(s) || dynamic_cast<s_qstat *>(s)) own = ray_avg;
    if (own < 1) own = 1;
    return own < cap ? own : cap;
}

// False when a surface of the scene fans out so far that even the small
// picture would take seconds.
bool affordable()
{
    const long long cap = 64;
    for (symbol *s = symbols.firsto(); s; s = symbols.nexto()) {
        sl_surface *holder = dynamic_cast<sl_surface *>(s->value);
        if (holder && holder->data && fan_out(holder->data, 0, cap) >= cap) return false;
        // A shadow map traces one ray per texel before the picture.
        if (shadowmap *m = s->value ? s->value->askshadowmap() : nullptr)
            if ((long long)m->cols * m->rows > 4096) return false;
    }
    // Light sets count each member they sample.
    long long lights = 0;
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        auto *set = dynamic_cast<l_set *>(l);
        lights += set && set->count > 1 ? set->count : 1;
    }
    return lights <= 32;
}

// Abandons a picture whose rows take too long in all (the render driver asks
// after every row).
std::chrono::steady_clock::time_point render_start;
int keys_with_deadline()
{
    return std::chrono::steady_clock::now() - render_start > std::chrono::milliseconds(500) ? 'u' : 'w';
}

// The stages after parsing, in the order of the program's entry.
void run_stages()
{
    program_parts const &p = standard_build.stages;
    if (!p.oct_init()) return;
    p.plannar_init();
    p.ilumtree_init();
    if (p.shadowmapsrender() && p.photon_init()) {
        if (p.energy_init()) {
            render_start = std::chrono::steady_clock::now();
            p.render();
            p.energy_exit();
        }
        p.photon_exit();
    }
    p.ilumtree_exit();
    p.oct_exit();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // In memory where the system has a folder for it: the picture is
    // written for every input.
    struct stat st;
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/pellar-fuzz-scene-XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back(0);
    if (!mkdtemp(dir.data())) std::abort();
    workdir = dir.data();
    std::atexit(remove_workdir);
    for (sample_file const &p : sample_files())
        if (!write_whole(workdir + "/" + p.name, p.bytes.data(), p.bytes.size())) std::abort();
    // libFuzzer reads its inputs and writes its findings relative to the
    // folder it was started in: the harness goes into its own folder only
    // while it runs an input.
    home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0) std::abort();
    // The renderer's console text is not the harness's business (libFuzzer
    // reports on standard error) unless PELLAR_FUZZ_SHOW is set, for looking
    // at one input. Nothing may wait for input.
    show = std::getenv("PELLAR_FUZZ_SHOW") != nullptr;
    int null = open("/dev/null", O_RDWR);
    if (null < 0) std::abort();
    dup2(null, 0);
    if (!show) dup2(null, 1);
    close(null);
    render_keys = keys_with_deadline;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    // The settings and symbols point into the text: it lives until the
    // reset below.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    if (chdir(workdir.c_str()) != 0) std::abort();
    reset_program_state();
    // What the program's entry catches, the harness catches: a scene error
    // or any other exception ends the run with a message, not a crash.
    try {
        parsescene(text.data());
        // Scenes choose their output name; the harness keeps the file in
        // its folder, in the format the scene chose.
        outputfilename = output_format == picture_format::hdr ? "out.hdr" : "out.bmp";
        keep_settings_small();
        if (affordable()) run_stages();
    } catch (error &) {
        if (show) std::printf("\n!!! %s at offset %ld\n", errname[code], pc ? (long)(pc - text.data()) : -1L);
    } catch (...) {
        if (show) std::printf("\n!!! exception\n");
    }
    std::fflush(stdout);
    reset_program_state();
    if (fchdir(home) != 0) std::abort();
    return 0;
}
