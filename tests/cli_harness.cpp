/*
 * Runs the pellar executable on a scene inside a fresh temporary directory and captures what it
 * prints. run_pellar writes the scene and any extra files there, then forks a child that runs
 * PELLAR_EXE with stdout sent into a pipe and stdin taken from /dev/null. It reads the pipe to its
 * end, then waits for the child and records its exit status. The result's destructor removes the
 * directory. transcript_matches checks the whole output against expected text in which each {TIME}
 * stands for a day-and-clock duration.
 */
#include "cli_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

cli_result::~cli_result()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

cli_result run_pellar(std::string const &scene, std::vector<std::string> const &args,
                      std::vector<std::pair<std::string, std::string>> const &files)
{
    char tmpl[] = "/tmp/pellar-cli-XXXXXX";
    cli_result r;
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
        // -2 marks a failed pipe, apart from -1 for a child that did not exit normally and 126 or
        // 127 for failed chdir or exec.
        r.status = -2;
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (chdir(r.dir.c_str()) != 0) _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(PELLAR_EXE));
        for (auto const &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(PELLAR_EXE, argv.data());
        _exit(127);
    }
    // Once the parent's write end is closed, read returns 0 when the child exits; without this the
    // loop would block forever.
    close(fds[1]);
    char buf[4096];
    ssize_t k;
    while ((k = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, (size_t)k);
    close(fds[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

bool transcript_matches(std::string const &out, std::string const &expected)
{
    std::string pattern;
    const std::string mark = "{TIME}";
    size_t at = 0;
    for (;;) {
        size_t p = expected.find(mark, at);
        std::string lit = expected.substr(at, p == std::string::npos ? std::string::npos : p - at);
        for (char c : lit) {
            // Regex metacharacters are escaped so literal text such as "(s)" matches only itself.
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
            pattern += c;
        }
        if (p == std::string::npos) break;
        // Matches, for example, "2 day(s) 3:04:05".
        pattern += "[0-9]+ day\\(s\\) [0-9]+:[0-9]+:[0-9]+";
        at = p + mark.size();
    }
    return std::regex_match(out, std::regex(pattern));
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
