// The command line as a user meets it: exact console transcripts and exit
// statuses. One row per case; later features add their rows here.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

struct cli_case {
    const char *name;
    const char *scene;            // nullptr: no scene file is written
    std::vector<std::string> args;
    std::string transcript;       // "{TIME}" stands for the run time
    int status;
    const char *picture = nullptr; // a file the run must leave, and its size
    size_t picture_size = 0;
};

void PrintTo(cli_case const &c, std::ostream *os) { *os << c.name; }

// What an empty scene of the default 320 x 200 prints while it renders:
// the octree lines, both warnings, a progress line per row of the first
// pass and, since the picture has no edges, a grid pass that refines
// nothing.
std::string blank_render(const char *output, const char *ending)
{
    std::string s = std::string("\n*** Input  : scene.scn\n*** Output : ") + output + "\n" +
                    "*** 8T G=0 L=0/0\n*** No 8T needed\n" +
                    "**! No objects in scene.\n**! No direct lights in scene.\n" + "*** Rendering in progress (320x200)\n";
    for (int r = 0; r < 200; r++) s += "*** Done " + std::to_string(100 * r / 200) + "%\r";
    s += "*** Edge detect & antialiasing\n";
    for (int y = 0; y < 200; y++)
        s += "*** Line:" + std::to_string(y + 1) + "/200 (" + std::to_string(100 * y / 200) + "%)\r";
    return s + "*** Frame rendering done.\n" + ending + "*** Total time {TIME}\n";
}

const std::string RUN = blank_render("rend.bmp", "");
const std::string UNWRITABLE = blank_render("nodir/x.bmp", "!!! Cannot write nodir/x.bmp\n");

std::vector<cli_case> const cases = {
    {"no arguments", nullptr, {},
     "Pellar 1.3 by Quessel\nUsage: Pellar scene_filename [picture_name.bmp]\n\n", 2},
    {"missing scene file", nullptr, {"nothere.scn"}, "File nothere.scn not found.\n", 1},
    {"empty scene file", "", {"scene.scn"}, "", 1},
    {"directory as scene", nullptr, {"."}, "", 1},
    {"blank scene renders", " \n", {"scene.scn"}, RUN, 0, "rend.bmp", 192054},
    {"picture cannot be written", " \n", {"scene.scn", "nodir/x.bmp"}, UNWRITABLE, 1},
    {"error at first byte", "bogus;\n", {"scene.scn"},
     "\n!!! Line 1\n!!! bogus;\n!!! ^\n!!! Unknown command\n", 1},
};

class Cli : public ::testing::TestWithParam<cli_case> {};

TEST_P(Cli, Transcript)
{
    cli_case const &c = GetParam();
    cli_result r = run_pellar(c.scene ? c.scene : "", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(transcript_matches(r.out, c.transcript)) << "got:\n" << r.out << "\nexpected:\n" << c.transcript;
    if (c.picture) {
        EXPECT_EQ(read_file(r.dir + "/" + c.picture).size(), c.picture_size);
    }
}

std::string case_name(::testing::TestParamInfo<cli_case> const &info)
{
    std::string n;
    for (const char *p = info.param.name; *p; p++) n += isalnum((unsigned char)*p) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, Cli, ::testing::ValuesIn(cases), case_name);

} // namespace
