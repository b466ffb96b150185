// The command line as a user meets it: exact console transcripts and exit
// statuses. One row per case; later features add their rows here.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

// One row of the table: the scene text and arguments, the exact console transcript and exit
// status, the exact standard error, and optionally a file whose size is checked.
struct cli_case {
    const char *name;
    const char *scene;            // nullptr: no scene file is written
    std::vector<std::string> args;
    std::string transcript;       // "{TIME}" stands for the run time
    int status;
    // Only checked when set: a row with nullptr checks no file size, and a failing row does not
    // check here that no file was left.
    const char *picture = nullptr; // a file the run must leave, and its size
    size_t picture_size = 0;
    // Compared with EXPECT_EQ, so any text on standard error fails a row that leaves this empty.
    std::string err = "";          // standard error, exactly
    // The second build reads this scene as the common build does and must
    // print and write the same bytes.
    bool same_in_variant = true;
};

// Google Test calls this to print a parameter in its messages; the row's name stands in for the
// raw bytes of the struct.
void PrintTo(cli_case const &c, std::ostream *os) { *os << c.name; }

// What a scene without objects and lights prints from the octree stage to
// the run summary: the octree lines, both warnings, a progress line per row
// of the first pass, `second` for the antialiasing pass (the grid pass by
// default, which has no edges to refine) and `ending` after the pass.
std::string empty_render(int w, int h, const char *output, std::string const &second, const char *ending)
{
    // Each line ends in "\n", and the transcript opens with a blank line; "L=0/0" and the two
    // "**!" warnings belong to a scene with no objects and no lights.
    std::string s = std::string("\n*** Input  : scene.scn\n*** Output : ") + output + "\n" +
                    "*** 8T G=0 L=0/0\n*** No 8T needed\n" +
                    "**! No objects in scene.\n**! No direct lights in scene.\n" + "*** Rendering in progress (" +
                    std::to_string(w) + "x" + std::to_string(h) + ")\n";
    // Integer percentages: for h = 3 the lines read 0%, 33% and 66%, so 100% is never printed. For
    // h = 0 no line is printed. Each ends in "\r" rather than "\n".
    for (int r = 0; r < h; r++) s += "*** Done " + std::to_string(100 * r / h) + "%\r";
    // The "{TIME}" placeholder is matched by transcript_matches, so this text is only comparable
    // through that function, never with EXPECT_EQ.
    return s + second + "*** Frame rendering done.\n" + ending + "*** Total time {TIME}\n";
}

// The rows are counted from 1 and the percentage from 0: for h = 3 this gives "Line:1/3 (0%)",
// "Line:2/3 (33%)" and "Line:3/3 (66%)". For h = 0 only the header remains.
std::string grid_lines(int h)
{
    std::string s = "*** Edge detect & antialiasing\n";
    for (int y = 0; y < h; y++)
        s += "*** Line:" + std::to_string(y + 1) + "/" + std::to_string(h) + " (" + std::to_string(100 * y / h) + "%)\r";
    return s;
}

// The same header, followed by progress lines shaped like the first pass's, with no row numbers.
std::string adaptive_lines(int h)
{
    std::string s = "*** Edge detect & antialiasing\n";
    for (int y = 0; y < h; y++) s += "*** Done " + std::to_string(100 * y / h) + "%\r";
    return s;
}

// A 4 x 3 picture.
#define CAM "camera picture, 4, 3, 2, (0,0,0), <0,0,0>;\n"

// BMP sizes are a 54-byte header plus rows padded to four bytes. Width 4 gives 12 bytes a row,
// width 5 gives 15 padded to 16, and 320 x 200 gives 54 + 200 * 960 = 192054. In the memory rows,
// 120.0 GB for 10^10 pixels is 12 bytes a pixel. Likewise 2147483647 squared is
// 4611686014132420609 pixels, whose 12 bytes each, about 55.3 EB, exceed a 64-bit byte count. The
// .hdr sizes take the literal's sizeof minus its terminator, then add 4 bytes a pixel.
std::vector<cli_case> const cases = {
    {"no arguments", nullptr, {},
     "Pellar 1.3 by Quessel\nUsage: Pellar scene_filename [picture_name.bmp]\n\n", 2, nullptr, 0, "", false},
    {"missing scene file", nullptr, {"nothere.scn"}, "File nothere.scn not found.\n", 1, nullptr, 0,
     "Pellar: nothere.scn: No such file or directory\n"},
    {"empty scene file", "", {"scene.scn"}, "", 1, nullptr, 0, "Pellar: scene.scn: the file is empty\n"},
    {"directory as scene", nullptr, {"."}, "", 1, nullptr, 0, "Pellar: .: is a directory\n"},
    {"endless device as scene", nullptr, {"/dev/zero"}, "", 1, nullptr, 0, "Pellar: /dev/zero: not a regular file\n"},
    {"blank scene renders", " \n", {"scene.scn"}, empty_render(320, 200, "rend.bmp", grid_lines(200), ""), 0,
     "rend.bmp", 192054},
    {"picture cannot be written", " \n", {"scene.scn", "nodir/x.bmp"},
     empty_render(320, 200, "nodir/x.bmp", grid_lines(200), "!!! Cannot write nodir/x.bmp\n"), 1},
    {"output name from the scene cannot be written", "outputto \"nodir/y.bmp\";\nantialias 25, 0;\n", {"scene.scn"},
     empty_render(320, 200, "nodir/y.bmp", "", "!!! Cannot write nodir/y.bmp\n"), 1},
    {"small picture", CAM, {"scene.scn"}, empty_render(4, 3, "rend.bmp", grid_lines(3), ""), 0, "rend.bmp",
     54 + 3 * 12},
    {"mirrored width is made positive", "camera picture, -5, 3, 2, (0,0,0), <0,0,0>;\n", {"scene.scn"},
     empty_render(5, 3, "rend.bmp", grid_lines(3), ""), 0, "rend.bmp", 54 + 3 * 16},
    {"envmap camera", "camera envmap, -8, 4, (0,0,0), <0,0,0>;\n", {"scene.scn"},
     empty_render(8, 4, "rend.bmp", grid_lines(4), ""), 0, "rend.bmp", 54 + 4 * 24},
    {"no second pass", CAM "antialias 25, 0;\n", {"scene.scn"},
     empty_render(4, 3, "rend.bmp", "", ""), 0},
    {"negative grid count", CAM "antialias 25, -2;\n", {"scene.scn"},
     empty_render(4, 3, "rend.bmp", grid_lines(3), ""), 0},
    {"adaptive pass", CAM "antialias adaptive, 25, 1, 40;\n", {"scene.scn"},
     empty_render(4, 3, "rend.bmp", adaptive_lines(3), ""), 0, nullptr, 0, "", false},
    {"path pass", CAM "antialias path, 0.1, 3, 9, 0.01;\n", {"scene.scn"},
     empty_render(4, 3, "rend.bmp", "*** Edge detect & antialiasing\n", ""), 0},
    {"pixel orders", CAM "pixelorder random;\n", {"scene.scn"},
     empty_render(4, 3, "rend.bmp", grid_lines(3), ""), 0},
    {"radiance picture", CAM "outputformat hdr;\n", {"scene.scn"},
     empty_render(4, 3, "rend.hdr", grid_lines(3), ""), 0, "rend.hdr",
     sizeof "#?PELLAR\nGAMMA=1\nEXPOSURE=0\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 4\n" - 1 + 4 * 12},
    {"picture too large for memory", "camera picture, 100000, 100000, 2, (0,0,0), <0,0,0>;\n", {"scene.scn"},
     "\n*** Input  : scene.scn\n*** Output : rend.bmp\n*** 8T G=0 L=0/0\n*** No 8T needed\n"
     "**! No objects in scene.\n**! No direct lights in scene.\n!!! No memory for buffer.\n"
     "*** Total time {TIME}\n",
     1, nullptr, 0, "picture: 10000000000 pixels need 120.0 GB\n"},
    // The rendered picture is bounded by memory, not by the picture-file
    // limits; a side of 0 prints its lines and writes the header alone.
    {"picture wider than picture files allow", "camera picture, 70000, 1, 2, (0,0,0), <0,0,0>;\nantialias 25, 0;\n",
     {"scene.scn"}, empty_render(70000, 1, "rend.bmp", "", ""), 0, "rend.bmp", 54 + 210000},
    {"picture of width 0", "camera picture, 0, 3, 2, (0,0,0), <0,0,0>;\n", {"scene.scn"},
     empty_render(0, 3, "rend.bmp", grid_lines(3), ""), 0, "rend.bmp", 54},
    {"picture of height 0", "camera picture, 3, 0, 2, (0,0,0), <0,0,0>;\n", {"scene.scn"},
     empty_render(3, 0, "rend.bmp", grid_lines(0), ""), 0, "rend.bmp", 54},
    {"radiance picture of width 0", "camera picture, 0, 2, 2, (0,0,0), <0,0,0>;\noutputformat hdr;\n", {"scene.scn"},
     empty_render(0, 2, "rend.hdr", grid_lines(2), ""), 0, "rend.hdr",
     sizeof "#?PELLAR\nGAMMA=1\nEXPOSURE=0\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 0\n" - 1},
    {"picture whose byte count overflows", "camera picture, 2147483647, 2147483647, 2, (0,0,0), <0,0,0>;\n",
     {"scene.scn"},
     "\n*** Input  : scene.scn\n*** Output : rend.bmp\n*** 8T G=0 L=0/0\n*** No 8T needed\n"
     "**! No objects in scene.\n**! No direct lights in scene.\n!!! No memory for buffer.\n"
     "*** Total time {TIME}\n",
     1, nullptr, 0, "picture: 4611686014132420609 pixels need 55.3 EB\n"},
    // The parser cuts the text where arguments end; the report still shows
    // the line as the file has it.
    {"error after cut texts on its line", "texture red, color, (0.9, 0.3, 0.2); surface s, shaded, red; bogus;\n", {"scene.scn"},
     "\n!!! Line 1\n!!! texture red, color, (0.9, 0.3, 0.2); surface s, shaded, red; bogus;\n!!!                                                              ^\n!!! Unknown command\n", 1},
    {"error inside an expression after a quoted name", "camera picture, 4, 3, 2, (0,0,0), <0,0,0>; outputto \"x.bmp\"; eval 1+;\n", {"scene.scn"},
     "\n!!! Line 1\n!!! camera picture, 4, 3, 2, (0,0,0), <0,0,0>; outputto \"x.bmp\"; eval 1+;\n!!!                                                                   ^\n!!! Unexpected end of expresion\n", 1},
    {"error in an axis literal", "vector v, <10,20,30>z; vector w, (1,2,q);\n", {"scene.scn"},
     "\n!!! Line 1\n!!! vector v, <10,20,30>z; vector w, (1,2,q);\n!!!           ^\n!!! Unknown operator\n", 1},
    {"error on the second line after cut vectors", "background color, (0.2, 0.3, 0.5);\nsurface s, shaded, nothere; texture t, color, (1,1,1);\n", {"scene.scn"},
     "\n!!! Line 2\n!!! surface s, shaded, nothere; texture t, color, (1,1,1);\n!!!                            ^\n!!! Unknown symbol\n", 1},
    {"error in a number whose end was cut", "camera picture, 4, 3, 2+, (0,0,0), <0,0,0>;\n", {"scene.scn"},
     "\n!!! Line 1\n!!! camera picture, 4, 3, 2+, (0,0,0), <0,0,0>;\n!!!                       ^\n!!! Unexpected end of expresion\n", 1},
    {"error after a function of two vectors, carriage return kept", "variable a, 1; variable b, scl((1,2,3),(4,5,6)); eval a+b+c;\r\nx", {"scene.scn"},
     "\n!!! Line 1\n!!! variable a, 1; variable b, scl((1,2,3),(4,5,6)); eval a+b+c;\r\n!!!                                                       ^\n!!! Unknown symbol\n", 1, nullptr, 0, "", false},
    {"error at first byte", "bogus;\n", {"scene.scn"},
     "\n!!! Line 1\n!!! bogus;\n!!! ^\n!!! Unknown command\n", 1},
};

// A fixture with no state of its own: each instance receives one cli_case through GetParam().
class Cli : public ::testing::TestWithParam<cli_case> {};

TEST_P(Cli, Transcript)
{
    cli_case const &c = GetParam();
    // A row whose scene is nullptr is passed as empty text.
    cli_result r = run_pellar(c.scene ? c.scene : "", c.args);
    EXPECT_EQ(r.status, c.status);
    // On failure both transcripts are printed in full, since the "{TIME}" pattern keeps EXPECT_EQ
    // from being usable here.
    EXPECT_TRUE(transcript_matches(r.out, c.transcript)) << "got:\n" << r.out << "\nexpected:\n" << c.transcript;
    EXPECT_EQ(r.err, c.err);
    // Only rows naming a picture check a file; the path is relative to the run's own directory
    // r.dir.
    if (c.picture) {
        EXPECT_EQ(read_file(r.dir + "/" + c.picture).size(), c.picture_size);
    }
}

// Builds the test's name from the row's name, with each character that is not a letter or digit
// turned into '_', so "no arguments" becomes "no_arguments". The cast keeps isalnum from receiving
// a negative char.
std::string case_name(::testing::TestParamInfo<cli_case> const &info)
{
    std::string n;
    for (const char *p = info.param.name; *p; p++) n += isalnum((unsigned char)*p) ? *p : '_';
    return n;
}

// Each row of cases becomes one test, Rows/Cli.Transcript/<name>.
INSTANTIATE_TEST_SUITE_P(Rows, Cli, ::testing::ValuesIn(cases), case_name);

// The rows that touch nothing the second build reads or renders differently,
// through both executables: the expected transcript from each, and the same
// picture bytes.
std::vector<cli_case> variant_rows()
{
    // Copies only the rows flagged same_in_variant. The banner, the adaptive pass and the
    // carriage-return row are left out, because the second build prints differently for them.
    std::vector<cli_case> rows;
    for (auto const &c : cases)
        if (c.same_in_variant) rows.push_back(c);
    return rows;
}

// The fixture for the second executable, given the same rows as Cli.
class CliVariant : public ::testing::TestWithParam<cli_case> {};

TEST_P(CliVariant, SameAsCommonBuild)
{
    cli_case const &c = GetParam();
    // Runs the second build's executable against the row's expected transcript, status and
    // standard error.
    cli_result r = run_program(PELLAR_MORPHOS_EXE, c.scene ? c.scene : "", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(transcript_matches(r.out, c.transcript)) << "got:\n" << r.out << "\nexpected:\n" << c.transcript;
    EXPECT_EQ(r.err, c.err);
    if (c.picture) {
        // The common build is run again only when there is a picture to compare bytes against.
        cli_result common = run_pellar(c.scene ? c.scene : "", c.args);
        std::string mine = read_file(r.dir + "/" + c.picture);
        EXPECT_EQ(mine.size(), c.picture_size);
        // EXPECT_TRUE on == reports only the outcome on failure, not the two pictures' bytes.
        EXPECT_TRUE(mine == read_file(common.dir + "/" + c.picture));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CliVariant, ::testing::ValuesIn(variant_rows()), case_name);

} // namespace

namespace {

// Scene texts of a megabyte and more sit in large pages; their end, and an
// error report that quotes their last line, read as those of a short one.
TEST(CliLargeScene, TextOfSeveralMegabytesParsesAndReportsToTheEnd)
{
    std::string blank(3u << 20, ' ');
    blank += "\n";
    cli_result r = run_pellar(blank + CAM, {"scene.scn"});
    EXPECT_EQ(r.status, 0);
    // Only the first 400 characters are printed on failure, to keep the message short.
    EXPECT_TRUE(transcript_matches(r.out, empty_render(4, 3, "rend.bmp", grid_lines(3), "")))
        << r.out.substr(0, 400);
    cli_result bad = run_pellar(std::string(1u << 20, '\n') + "bogus;\n", {"scene.scn"});
    EXPECT_EQ(bad.status, 1);
    // Exact equality is used here because a parse error stops before the run summary, so no time
    // appears.
    EXPECT_EQ(bad.out, "\n!!! Line " + std::to_string((1u << 20) + 1) + "\n!!! bogus;\n!!! ^\n!!! Unknown command\n");
}

// Checks the harness matcher itself. "{TIME}" needs a number, " day(s) " and all three of hours,
// minutes and seconds, and text on either side must match in full: a longer or a shorter output
// fails.
TEST(CliHarness, TimePatternMatchesOnlyARunSummary)
{
    EXPECT_TRUE(transcript_matches("x 0 day(s) 1:2:5\n", "x {TIME}\n"));
    EXPECT_TRUE(transcript_matches("12 day(s) 23:59:59", "{TIME}"));
    EXPECT_FALSE(transcript_matches("x day(s) 1:2:5\n", "x {TIME}\n"));
    EXPECT_FALSE(transcript_matches("x 0 day(s) 1:2\n", "x {TIME}\n"));
    EXPECT_FALSE(transcript_matches("abc", "ab"));
    EXPECT_FALSE(transcript_matches("ab", "abc"));
}

} // namespace

// ---- the two builds side by side -------------------------------------------
// One scene through both executables, each with its own expected transcript
// and exit status.
namespace {

// One scene, with a separate expected transcript and exit status for the common and the older
// executable. Standard error is not compared.
struct two_builds_case {
    const char *name;
    const char *scene; // nullptr: no scene file is written
    std::vector<std::string> args;
    std::string common;
    int common_status;
    std::string older;
    int older_status;
};

// Prints the row's name in Google Test messages, as for cli_case.
void PrintTo(two_builds_case const &c, std::ostream *os) { *os << c.name; }

// The error report for line `lineno` of the scene, the caret under the
// first `mark` of the line (from `from` on).
std::string report(int lineno, std::string const &line, std::string const &mark, const char *message,
                   size_t from = 0)
{
    // The caret column is the index of the first `mark` at or after `from`, so `mark` must occur
    // there. For "gradients2 0.5, 2;" the mark "2;" skips the "2" of the command and lands at 16,
    // giving 16 spaces before "^".
    return "\n!!! Line " + std::to_string(lineno) + "\n!!! " + line + "\n!!! " +
           std::string(line.find(mark, from), ' ') + "^\n!!! " + message + "\n";
}

// The transcript of the CAM scene rendered with the default grid pass; most rows expect it from
// the build that accepts their command.
std::string const small_render = empty_render(4, 3, "rend.bmp", grid_lines(3), "");

// Mostly scenes one build renders and the other stops on with a report, in either direction. The
// banner row differs only in the version string. In the scl row the common build prints 11,
// because 1*3 + 2*4 + 0*0 = 11, before it renders.
std::vector<two_builds_case> const two_builds_cases = {
    {"banner", nullptr, {},
     "Pellar 1.3 by Quessel\nUsage: Pellar scene_filename [picture_name.bmp]\n\n", 2,
     "Pellar 1.21c by Quessel\nUsage: Pellar scene_filename [picture_name.bmp]\n\n", 2},
    {"oversample", CAM "oversample 2;\n", {"scene.scn"}, small_render, 0,
     report(2, "oversample 2;", "oversample", "Unknown command"), 1},
    {"squareplanar", CAM "squareplanar 0.001, 1, 6;\n", {"scene.scn"}, small_render, 0,
     report(2, "squareplanar 0.001, 1, 6;", "squareplanar", "Unknown command"), 1},
    {"planar", CAM "planar 0.01, 10, 200;\n", {"scene.scn"}, small_render, 0,
     report(2, "planar 0.01, 10, 200;", "planar", "Unknown command"), 1},
    {"vecmult", CAM "vector v, 1, 2, 3; vecmult v, <90,0,0>;\n", {"scene.scn"}, small_render, 0,
     report(2, "vector v, 1, 2, 3; vecmult v, <90,0,0>;", "vecmult", "Unknown command"), 1},
    {"vecadd", CAM "vector v, 1, 2, 3; vecadd v, (1,1,1);\n", {"scene.scn"}, small_render, 0,
     report(2, "vector v, 1, 2, 3; vecadd v, (1,1,1);", "vecadd", "Unknown command"), 1},
    {"scl", CAM "eval scl((1,2,0),(3,4,0));\n", {"scene.scn"}, "11\n" + small_render, 0,
     report(2, "eval scl((1,2,0),(3,4,0));", "scl", "Unknown symbol"), 1},
    {"gradients2 with two numbers", CAM "gradients2 0.5, 2;\n", {"scene.scn"}, small_render, 0,
     report(2, "gradients2 0.5, 2;", "2;", "Unknown command"), 1},
    {"gradients2 with one number", "gradients2 0.5;\n" CAM, {"scene.scn"},
     // The common build reads the next line as the gradient factor, whose
     // two words have no operator between them.
     report(2, "camera picture, 4, 3, 2, (0,0,0), <0,0,0>;", "camera", "Unknown operator"), 1, small_render, 0},
    {"antialias adaptive with a second row count", CAM "antialias adaptive, 25, 1, 40;\n", {"scene.scn"},
     empty_render(4, 3, "rend.bmp", adaptive_lines(3), ""), 0,
     report(2, "antialias adaptive, 25, 1, 40;", "40", "Unknown command"), 1},
    {"vector literal runs past a bracket to the comma", CAM "background color, (1,0,0)) x, ;\n", {"scene.scn"},
     report(2, "background color, (1,0,0)) x, ;", "x", "Unknown command"), 1, small_render, 0},
    {"vector literal ended by a bracket alone", CAM "maxraycolor (1,1,1))", {"scene.scn"}, small_render, 0,
     report(2, "maxraycolor (1,1,1))", "1)", "Unexpected end of file"), 1},
    {"axis literal row as a vector", CAM "background color, <0,0,0>.x;\n", {"scene.scn"}, small_render, 0,
     report(2, "background color, <0,0,0>.x;", "0,0>", "Unknown symbol"), 1},
    {"axes name as a vector", CAM "axes a,1,0,0,0,1,0,0,0,1;\nbackground color, a.y;\n", {"scene.scn"},
     small_render, 0, report(3, "background color, a.y;", "y;", "Type mismatch"), 1},
    {"axis literal runs past a dot", "camera picture, 4, 3, 2, (0,0,0), <0,0,0>.5;\n", {"scene.scn"},
     report(1, "camera picture, 4, 3, 2, (0,0,0), <0,0,0>.5;", "5;", "Unknown command"), 1, small_render, 0},
    {"axis literal ended by a dot alone", "camera picture, 4, 3, 2, (0,0,0), <0,0,0>.", {"scene.scn"},
     small_render, 0, report(1, "camera picture, 4, 3, 2, (0,0,0), <0,0,0>.", "0>", "Unexpected end of file"), 1},
};

class TwoBuilds : public ::testing::TestWithParam<two_builds_case> {};

// Both executables run the same scene; no picture is compared, since a build that stops writes
// none.
TEST_P(TwoBuilds, Transcripts)
{
    two_builds_case const &c = GetParam();
    cli_result common = run_program(PELLAR_EXE, c.scene ? c.scene : "", c.args);
    cli_result older = run_program(PELLAR_MORPHOS_EXE, c.scene ? c.scene : "", c.args);
    EXPECT_EQ(common.status, c.common_status);
    EXPECT_TRUE(transcript_matches(common.out, c.common)) << "got:\n" << common.out << "\nexpected:\n" << c.common;
    EXPECT_EQ(older.status, c.older_status);
    EXPECT_TRUE(transcript_matches(older.out, c.older)) << "got:\n" << older.out << "\nexpected:\n" << c.older;
}

// The same naming rule as case_name, applied to the two-build rows.
std::string two_builds_name(::testing::TestParamInfo<two_builds_case> const &info)
{
    std::string n;
    for (const char *p = info.param.name; *p; p++) n += isalnum((unsigned char)*p) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, TwoBuilds, ::testing::ValuesIn(two_builds_cases), two_builds_name);

} // namespace

namespace {

// Example scenes that use nothing the builds read or render differently,
// with the second pass turned off (the builds mark edges differently): both
// executables print the same and write the same picture.
std::string without_run_time(std::string const &out)
{
    // Keeps the output line by line, newline included, and drops each line that begins with the 15
    // characters "*** Total time ". The run times differ between the two executables while
    // everything else must match.
    std::string s;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // A last line without a newline is kept up to the end of the output.
        end = end == std::string::npos ? out.size() : end + 1;
        // compare on a remainder shorter than 15 characters compares only what is left, so that
        // remainder is never taken for a summary line and is kept.
        if (out.compare(at, 15, "*** Total time ") != 0) s.append(out, at, end - at);
        at = end;
    }
    return s;
}

class TwoBuildsScenes : public ::testing::TestWithParam<const char *> {};

TEST_P(TwoBuildsScenes, SamePicture)
{
    // The example scenes are read from the scenes directory beside the test directory; an empty
    // read fails the test before either build runs.
    std::string scene = read_file(std::string(PELLAR_TEST_DIR) + "/../scenes/" + GetParam());
    ASSERT_FALSE(scene.empty());
    // Appending "antialias 25, 0" turns off the second pass, as the "no second pass" row shows,
    // because the two builds mark edges differently.
    scene += "\nantialias 25, 0;\n";
    cli_result common = run_program(PELLAR_EXE, scene, {"scene.scn", "out.bmp"});
    cli_result older = run_program(PELLAR_MORPHOS_EXE, scene, {"scene.scn", "out.bmp"});
    EXPECT_EQ(common.status, 0);
    EXPECT_EQ(older.status, 0);
    EXPECT_EQ(without_run_time(older.out), without_run_time(common.out));
    std::string picture = read_file(common.dir + "/out.bmp");
    // Larger than the 54-byte header, so the picture holds pixels, not a header alone.
    EXPECT_GT(picture.size(), 54u);
    // The older build's picture must match the common build's byte for byte.
    EXPECT_TRUE(read_file(older.dir + "/out.bmp") == picture);
}

INSTANTIATE_TEST_SUITE_P(Scenes, TwoBuildsScenes,
                         ::testing::Values("csg.scn", "example.scn", "fog.scn", "glass.scn", "lights.scn"),
                         [](::testing::TestParamInfo<const char *> const &info) {
                             // The test is named after the scene file up to its first dot, so
                             // "csg.scn" becomes "csg".
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });

} // namespace
