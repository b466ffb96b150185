// Broken scene text must end in a scene error, never in a crash, a hang or
// another exception. Texts are built from the language's own pieces and then
// cut and shuffled.
#include <gtest/gtest.h>

#include <string>

#include "language_probes.h"

namespace {

// A small generator of its own, so that the C library's rand() sequence that
// the renderer depends on is left untouched.
struct lcg {
    unsigned long long s;
    unsigned next(unsigned n)
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (unsigned)((s >> 33) % n);
    }
};

const char *const pieces[] = {
    "eval ", "echo ", "varible ", "variable ", "alias ", "value ", "color ", "vector ", "axes ",
    "eyeaxes ", "hpbaxes ", "scale ", "axesmult ", "vecmult ", "vecadd ", "camera ", "picture,",
    "envmap,", "antialias ", "uniform,", "path,", "outputto ", "outputformat ", "hdr;", "bmp,",
    "pixelorder ", "random;", "otree ", "maxraycolor ", "gradients ", "end", "rem ", "' ", "% ",
    "/", ";", ",", ".", "(", ")", "<", ">", "<>", "\"", " ", "\n", "\t", "x", "y", "z", "a", "m",
    "v", "1", "2.5", "0", "-", "+", "*", "/", "^", "=", "sin(", "sqr(", "scl(", "ctg(", "log(",
    "1e3", "a1", ".x", ".y", "(1,2,3)", "<10,20,30>", "(1,2)", "(1,2,3,4)", "\xB6", "object ",
};

TEST(LangRobustness, RandomTextsFailCleanly)
{
    lcg g{12345};
    const int npieces = sizeof pieces / sizeof pieces[0];
    int errors = 0, clean = 0;
    for (int round = 0; round < 8000; round++) {
        std::string s;
        int len = 1 + (int)g.next(24);
        for (int i = 0; i < len; i++) s += pieces[g.next(npieces)];
        // Sometimes a valid prefix declares the names the pieces use.
        if (g.next(2)) s = "varible x,1; vector v,1,2,3; axes m,1,0,0,0,1,0,0,0,1; alias a,v; " + s;
        scene_run r = run_scene(s);
        if (r.failed) {
            errors++;
            ASSERT_GE(r.code, 0) << s;
            ASSERT_LE(r.code, 8) << s;
            ASSERT_GE(r.offset, 0) << s;
            ASSERT_LE(r.offset, (long)s.size()) << s;
        } else {
            clean++;
        }
    }
    // Both outcomes occur, so the texts reach past the first command.
    EXPECT_GT(errors, 0);
    EXPECT_GT(clean, 0);
}

} // namespace
