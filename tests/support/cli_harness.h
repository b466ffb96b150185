// Runs the built Pellar executable in a fresh temporary directory and
// collects what it printed, its exit status and the files it left.
#ifndef PELLAR_TESTS_CLI_HARNESS_H
#define PELLAR_TESTS_CLI_HARNESS_H

#include <functional>
#include <string>
#include <vector>

struct cli_result {
    std::string out;   // standard output
    std::string err;   // standard error
    int status = -2;   // exit status, or -1 when the program died by a signal
    std::string dir;   // the directory it ran in; removed with the result
    cli_result() = default;
    cli_result(cli_result &&o) noexcept : out(std::move(o.out)), err(std::move(o.err)), status(o.status), dir(std::move(o.dir)) { o.dir.clear(); }
    cli_result(cli_result const &) = delete;
    ~cli_result();
};

// Writes `scene` to scene.scn in a new directory (unless scene_name is
// empty), then runs Pellar with `args` there. Extra files may be placed with
// `files` (name, contents) before the run.
cli_result run_pellar(std::string const &scene, std::vector<std::string> const &args,
                      std::vector<std::pair<std::string, std::string>> const &files = {});
// The same with another executable, such as the second build's.
cli_result run_program(char const *exe, std::string const &scene, std::vector<std::string> const &args,
                       std::vector<std::pair<std::string, std::string>> const &files = {});

// The same run through pellar_main in a forked child of the test process,
// with the common build: `setup` runs in the child first, so a test can set
// a seam (such as a small memory budget) that the executable cannot see.
cli_result run_pellar_forked(std::string const &scene, std::vector<std::string> const &args,
                             std::function<void()> const &setup);

// True when `out` equals `expected`, where "{TIME}" in `expected` stands for
// the run summary's "D day(s) H:M:S".
bool transcript_matches(std::string const &out, std::string const &expected);

std::string read_file(std::string const &path);
bool file_exists(std::string const &path);

#endif
