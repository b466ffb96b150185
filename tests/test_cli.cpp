// The command line as a user meets it: exact console transcripts and exit
// statuses. One row per case; later features add their rows here.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

struct cli_case {
    const char *name;
    const char *scene;            // nullptr: no scene file is written
    std::vector<std::string> args;
    const char *transcript;       // "{TIME}" stands for the run time
    int status;
};

void PrintTo(cli_case const &c, std::ostream *os) { *os << c.name; }

const char *const RUN = "\n*** Input  : scene.scn\n*** Output : rend.bmp\n*** 8T G=0 L=0/0\n*** No 8T needed\n"
                        "*** Total time {TIME}\n";

std::vector<cli_case> const cases = {
    {"no arguments", nullptr, {},
     "Pellar 1.3 by Quessel\nUsage: Pellar scene_filename [picture_name.bmp]\n\n", 2},
    {"missing scene file", nullptr, {"nothere.scn"}, "File nothere.scn not found.\n", 1},
    {"empty scene file", "", {"scene.scn"}, "", 1},
    {"directory as scene", nullptr, {"."}, "", 1},
    {"blank scene renders", " \n", {"scene.scn"}, RUN, 0},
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
}

std::string case_name(::testing::TestParamInfo<cli_case> const &info)
{
    std::string n;
    for (const char *p = info.param.name; *p; p++) n += isalnum((unsigned char)*p) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, Cli, ::testing::ValuesIn(cases), case_name);

} // namespace
