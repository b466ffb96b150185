#include "program/program.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "geometry/bigbuffer.h"
#include "geometry/console.h"
#include "geometry/octree.h"
#include "language/Parser.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "language/variant.h"
#include "program/world.h"
#include "rendering/preview.h"
#include "rendering/shadowmap_stage.h"
#include "rendering/tracestack.h"

namespace {

int tree_init() { return oct_tree.oct_init(); }
void tree_exit() { oct_tree.oct_exit(); }

// Processor time in microseconds, in 64 bits: a 32-bit clock() wraps after
// about 35 minutes.
long long cpu_microseconds()
{
    timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    return (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// One line on standard error for a scene file that cannot be used, so that a
// run ending without a word on standard output still says why.
void scene_file_problem(char const *name, char const *reason)
{
    std::cerr << "Pellar: " << name << ": " << reason << "\n" << std::flush;
}

// The scene text: bytes 0..n-1 the file, n NUL. The parser cuts it in
// place; the error report puts the cut bytes back from the parser's log
// rather than reading a second copy. Answers the reason the file cannot be
// read, or null; *nomem when allocation failed.
char const *read_scene(FILE *f, char **buf, long *len, bool *nomem)
{
    *nomem = false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (fseek(f, 0, SEEK_END) != 0) return "cannot take its length";
    long n = ftell(f);
    if (n < 0 || fseek(f, 0, SEEK_SET) != 0) return "cannot take its length";
    if ((unsigned long)n > SIZE_MAX - 1) return "too long";
    // A large scene's text is read into large pages: one fault per 2 MB.
    char *b = static_cast<char *>(bigbuffer_alloc((size_t)n + 1));
    if (!b) {
        *nomem = true;
        return "not enough memory for the scene text";
    }
    prefault(b, (size_t)n + 1);
    *buf = b;
    *len = n;
    return nullptr;
}

void report_scene_error(char *buf, long n)
{
    scene_text_restore();
    char const *text = buf;
    long at = pc ? pc - text : 0;
    if (at < 0) at = 0;
    if (at > n) at = n;
    char const *q = text + at;
    long lineno = 1;
    char const *start = text;
    for (char const *p = q - 1; p >= text; p--) {
        if (*p == '\n') {
            if (lineno == 1) start = p + 1;
            lineno++;
        }
    }
    char const *end = q;
    while (*end != '\n' && *end != 0) end++;
    std::cout << "\n!!! Line " << lineno << "\n!!! ";
    std::cout.write(start, end - start);
    std::cout << "\n!!! ";
    for (char const *p = start; p < q; p++) std::cout << ' ';
    std::cout << "^\n!!! " << errname[code];
    endline();
}

void total_time(long long t0)
{
    long long s = (cpu_microseconds() - t0) / 1000000LL;
    long long m = s / 60, h = m / 60, d = h / 24;
    std::cout << "*** Total time " << d << " day(s) " << h % 24 << ":" << m % 60 << ":" << s % 60;
    endline();
}

// Runs the stages after parsing; answers the exit status.
int run_stages(program_parts const &parts)
{
    long long t0 = cpu_microseconds();
    if (!parts.oct_init()) {
        std::cout << "!!! Cannot create octree.";
        endline();
        key();
        return 1;
    }
    parts.plannar_init();
    parts.ilumtree_init();
    int status = 1;
    bool photons = false;
    if (!parts.shadowmapsrender()) {
        std::cout << "!!! Cannot render shadow maps";
        endline();
        key();
    } else if (!parts.photon_init()) {
        std::cout << "!!! Cannot render photon maps";
        endline();
        key();
    } else {
        photons = true;
        if (!parts.energy_init()) {
            std::cout << "!!! Cannot compute energetic coefficients";
            endline();
            key();
        } else {
            status = parts.render() ? 0 : 1;
            total_time(t0);
            parts.energy_exit();
        }
    }
    if (photons) parts.photon_exit();
    parts.ilumtree_exit();
    parts.oct_exit();
    return status;
}

} // namespace

int symbol_shadowmaps_render()
{
    std::vector<named_shadowmap> maps;
    for (symbol *s = symbols.firsto(); s; s = symbols.nexto())
        if (shadowmap *m = s->value ? s->value->askshadowmap() : nullptr) maps.push_back({s->name, m});
    return shadowmapsrender(maps, world.shadowmaps.rendered);
}

const build_variant standard_build = {
    "$VER: Pellar 1.3",
    &common_language,
    {parsescene, tree_init, tree_exit, plannar_init, ilumtree_init, ilumtree_exit, symbol_shadowmaps_render, photon_init,
     photon_exit, energy_init, energy_exit, render, edge_pair_common, adaptive_pass_common, patchset_common},
};

int pellar_main(int argc, char **argv, build_variant const &build)
{
    program_parts const &parts = build.stages;
    language = build.language;
    // The build may be a caller's temporary: its parts leave force with the run.
    struct in_force {
        program_parts const *saved = parts_in_force;
        explicit in_force(program_parts const &p) { parts_in_force = &p; }
        ~in_force() { parts_in_force = saved; }
    } rules(parts);
    if (argc < 2) {
        std::cout << banner(build) << " by Quessel\nUsage: Pellar scene_filename [picture_name.bmp]\n";
        endline();
        key();
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        int why = errno;
        std::cout << "File " << argv[1] << " not found.";
        endline();
        scene_file_problem(argv[1], std::strerror(why));
        key();
        return 1;
    }
    char *buf = nullptr;
    long n = 0;
    bool nomem = false;
    if (char const *problem = read_scene(f, &buf, &n, &nomem)) {
        fclose(f);
        if (nomem) {
            std::cout << "No mem for scene.";
            endline();
        }
        scene_file_problem(argv[1], problem);
        if (nomem) key();
        return 1;
    }
    pre.open();
    // An empty file delivers no item either.
    if (fread(buf, (size_t)n, 1, f) != 1) {
        scene_file_problem(argv[1], n == 0 ? "the file is empty" : ferror(f) ? "read error" : "the file ended early");
        fclose(f);
        bigbuffer_free(buf, (size_t)n + 1);
        pre.close();
        return 1;
    }
    fclose(f);
    buf[n] = 0;
    scene_text_begin(buf, (unsigned long)n);

    int status = 1;
    try {
        parts.parsescene(buf);
        if (argc == 3) outputfilename = argv[2];
        endline();
        std::cout << "*** Input  : " << argv[1];
        endline();
        std::cout << "*** Output : " << outputfilename;
        endline();
        status = run_on_trace_stack([&parts] { return run_stages(parts); });
    } catch (error &) {
        report_scene_error(buf, n);
        key();
        status = 1;
    } catch (std::bad_alloc &) {
        // Memory that ran out is no fault of the scene's types: say so in
        // the words the scene language uses for it.
        std::cout << "!!! " << errname[err_memory];
        endline();
        key();
        status = 1;
    } catch (...) {
        std::cout << "!!! Data type error";
        endline();
        key();
        status = 1;
    }
    if (finishwait) key();
    scene_text_end();
    bigbuffer_free(buf, (size_t)n + 1);
    pre.close();
    return status;
}
