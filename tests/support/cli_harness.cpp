/*
 * Runs Pellar or another program in a forked child for tests. Each run writes scene.scn and the
 * extra files into a fresh mkdtemp directory. The child's standard output goes to a pipe, standard
 * error to a temporary file and standard input to /dev/null; it then changes into the directory
 * and runs either execv or pellar_main in-process. The parent reads the pipe to end of file, waits
 * for the child, then reads back the error file. The returned cli_result deletes the directory
 * when destroyed.
 */
#include "cli_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iostream>
#include <sstream>

#include "program/program.h"

cli_result::~cli_result()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

cli_result run_pellar(std::string const &scene, std::vector<std::string> const &args,
                      std::vector<std::pair<std::string, std::string>> const &files)
{
    return run_program(PELLAR_EXE, scene, args, files);
}

namespace {
// Runs `child` (which answers the exit status) in a forked process in a new
// directory holding scene.scn and `files`, with its output collected.
cli_result run_child(std::string const &scene, std::vector<std::pair<std::string, std::string>> const &files,
                     std::function<int()> const &child);
}

cli_result run_pellar_forked(std::string const &scene, std::vector<std::string> const &args,
                             std::function<void()> const &setup)
{
    return run_child(scene, {}, [&] {
        if (setup) setup();
        std::vector<std::string> words = args;
        words.insert(words.begin(), "Pellar");
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        int status = pellar_main((int)words.size(), argv.data(), standard_build);
        // The child leaves by _exit, which does not flush stdio or iostream buffers, so everything
        // pellar_main printed must be flushed here or it is lost.
        std::cout << std::flush;
        std::cerr << std::flush;
        std::fflush(nullptr);
        return status;
    });
}

cli_result run_program(char const *exe, std::string const &scene, std::vector<std::string> const &args,
                       std::vector<std::pair<std::string, std::string>> const &files)
{
    return run_child(scene, files, [&]() -> int {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(exe));
        for (auto const &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe, argv.data());
        // execv returns only on failure, so 127 becomes the child's exit status when the
        // executable could not be started.
        return 127;
    });
}

namespace {
cli_result run_child(std::string const &scene, std::vector<std::pair<std::string, std::string>> const &files,
                     std::function<int()> const &child)
{
    char tmpl[] = "/tmp/pellar-cli-XXXXXX";
    cli_result r;
    // mkdtemp rewrites the X's in tmpl in place and returns that buffer, which is copied into the
    // string.
    r.dir = mkdtemp(tmpl);
    {
        std::ofstream f(r.dir + "/scene.scn", std::ios::binary);
        f << scene;
    }
    for (auto const &f : files) {
        std::ofstream o(r.dir + "/" + f.first, std::ios::binary);
        o << f.second;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        r.status = -2;
        return r;
    }
    // Standard error goes to a file, so that neither pipe can fill while the
    // other is read.
    FILE *errfile = tmpfile();
    // What this process still buffers must not reach the child's output.
    std::cout.flush();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        if (errfile) dup2(fileno(errfile), 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (chdir(r.dir.c_str()) != 0) _exit(126);
        // _exit keeps the forked copy of the test process from running its exit handlers or
        // flushing inherited buffers a second time.
        _exit(child());
    }
    // The parent must close its write end, or read below would never see end of file.
    close(fds[1]);
    char buf[4096];
    ssize_t k;
    while ((k = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, (size_t)k);
    close(fds[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    // A child killed by a signal reports -1, which no real exit status can produce.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    if (errfile) {
        // The child wrote through a descriptor sharing this file's offset, which now sits at the
        // end, so reading must start over from the beginning.
        rewind(errfile);
        while ((k = (ssize_t)fread(buf, 1, sizeof buf, errfile)) > 0) r.err.append(buf, (size_t)k);
        fclose(errfile);
    }
    return r;
}
} // namespace

namespace {
// Reads "D day(s) H:M:S" at out[at]; answers the position after it or npos.
size_t match_time(std::string const &out, size_t at)
{
    // digits returns npos when there is no digit at p, and lit passes npos through, so the chain
    // only needs checking after each literal. For example, "2 day(s) 1:02:03" read from 0 returns
    // 16.
    auto digits = [&](size_t p) {
        size_t q = p;
        while (q < out.size() && isdigit((unsigned char)out[q])) q++;
        return q > p ? q : std::string::npos;
    };
    auto lit = [&](size_t p, const char *t) {
        size_t n = strlen(t);
        return (p != std::string::npos && out.compare(p, n, t) == 0) ? p + n : std::string::npos;
    };
    size_t p = digits(at);
    p = lit(p, " day(s) ");
    if (p == std::string::npos) return p;
    p = digits(p);
    p = lit(p, ":");
    if (p == std::string::npos) return p;
    p = digits(p);
    p = lit(p, ":");
    if (p == std::string::npos) return p;
    return digits(p);
}
}

bool transcript_matches(std::string const &out, std::string const &expected)
{
    const std::string mark = "{TIME}";
    size_t e = 0, o = 0;
    for (;;) {
        size_t m = expected.find(mark, e);
        size_t len = (m == std::string::npos ? expected.size() : m) - e;
        // When out is shorter than the literal chunk, the clamped compare differs, so a truncated
        // transcript fails here rather than reading past its end.
        if (out.compare(o, len, expected, e, len) != 0) return false;
        o += len;
        // The final o == out.size() check means any extra trailing output fails the match.
        if (m == std::string::npos) return o == out.size();
        o = match_time(out, o);
        if (o == std::string::npos) return false;
        e = m + mark.size();
    }
}

std::string read_file(std::string const &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool file_exists(std::string const &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
