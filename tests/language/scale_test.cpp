// Large scenes, and the seam through which a build variant swaps the
// language's tables and readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "language/commands.h"
#include "language/symbols.h"
#include "language/variant.h"
#include "language_probes.h"
#include "program/program.h"
#include "program/world.h"

namespace {

// Names with digits cannot appear in expressions, so the names spell their
// number in letters.
std::string letters(int i)
{
    std::string s = "v";
    do {
        s += (char)('a' + i % 26);
        i /= 26;
    } while (i);
    return s;
}

TEST(LangScale, FiftyThousandSymbols)
{
    const int n = 50000;
    std::string scene;
    scene.reserve(n * 40);
    for (int i = 0; i < n; i++) scene += "varible " + letters(i) + "," + std::to_string(i) + ";\n";
    // Every reference below is a lookup among all the names.
    for (int i = 0; i < n; i++) scene += "varible " + letters(i) + "," + letters(n - 1 - i) + "+1;\n";
    scene += "eval " + letters(0) + ";\neval " + letters(n - 1) + ";\neval " + letters(12345) + "-" +
             letters(54) + ";\n";
    scene += "value " + letters(n / 2) + ";\n";

    auto t0 = std::chrono::steady_clock::now();
    scene_run r = run_scene(scene);
    auto t1 = std::chrono::steady_clock::now();
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    // After the second pass symbol i holds (n-1-i)+1 for the first half and,
    // for the second half, the already updated value of symbol n-1-i plus one:
    // (n-1-(n-1-i))+1+1 = i+2.
    // v0 = 50000, v(n-1) = 49999+2, v12345 - v54 = 37655 - 49946, v25000 = 25002.
    EXPECT_EQ(r.out, "50000\n50001\n-12291\n[25002]\n");
    EXPECT_EQ(symbols.elements(), n);
    std::printf("[ timing   ] %d symbols, %d lines: %.3f s\n", n, 2 * n + 4,
                std::chrono::duration<double>(t1 - t0).count());
    reset_world();
}

// A variant keeps the first commands of the table, drops a function and reads
// vectors its own way; the interpreter follows whatever `language` points to.
const char *const short_commands[] = {"'", "%", "rem", "end", "echo", ";", "eval", "varible", "vector", KW_END};
const command_handler short_handlers[] = {cmd_comment, cmd_comment, cmd_comment, cmd_end,   cmd_echo,
                                          cmd_nothing, cmd_eval,    cmd_varible, cmd_vecadd};
const char *const short_singops[] = {"sqr(", KW_END};

float twice_sqr(char *a, char *b) { return 2.0f * parse(a, b); }
const function_handler short_functions[] = {twice_sqr};

vec names_only(char **cursor)
{
    symbol *s = symbol::find(gettextarg(cursor));
    if (!s) throw error(err_symbol);
    float *f = s->value->get3();
    return vec(f[0], f[1], f[2]);
}

struct language_swap {
    explicit language_swap(language_variant const *v) : saved(language) { language = v; }
    ~language_swap() { language = saved; }
    language_variant const *saved;
};

TEST(LangScale, VariantSeam)
{
    EXPECT_STREQ(banner(standard_build), "Pellar 1.3");
    EXPECT_STREQ(standard_build.version, "$VER: Pellar 1.3");
    EXPECT_EQ(standard_build.language, &common_language);

    const language_variant variant = {short_commands,  short_handlers, short_singops,
                                      short_functions, names_only,     getaxisarg_common};
    build_variant variant_build = standard_build;
    variant_build.version = "$VER: Pellar 0.9x";
    variant_build.language = &variant;

    // The program prints the variant's banner and puts its language in
    // force; the swap puts the common language back at the end.
    language_swap swap(&common_language);
    char a0[] = "Pellar";
    char *argv[] = {a0, nullptr};
    testing::internal::CaptureStdout();
    int status = pellar_main(1, argv, variant_build);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "Pellar 0.9x by Quessel\nUsage: Pellar scene_filename [picture_name.bmp]\n\n");
    EXPECT_EQ(language, &variant);

    // "vector" here runs the vecadd handler, whose vector argument is read by
    // the variant's reader.
    scene_case cases[] = {
        {"eval sqr(8);", "16\n", -1, 0},
        {"eval sin(0);", "", 2, 5},
        {"eval scl((1,0,0),(1,0,0));", "", 2, 5},
        {"vecadd v,(1,2,3);", "", 4, 0},
        {"echo a; value x;", "a\n", 4, 8},
    };
    for (auto const &c : cases) expect_scene(c);

    scene_run r = run_scene("vector v,(1,2,3);", [] {
        symbol::add("v", new sl_vector);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, 2); // the literal is read as a name
    EXPECT_EQ(r.offset, 12);
}

} // namespace
