// A fresh directory that is the working directory while a test runs: the
// pictures a render writes under relative names land there and are removed
// with it.
#ifndef PELLAR_TESTS_SCRATCH_DIR_H
#define PELLAR_TESTS_SCRATCH_DIR_H

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// A fresh directory for a test's files, removed with all it holds when the
// test ends.
struct temp_dir {
    std::string dir;

    explicit temp_dir(std::string const &prefix)
    {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        char const *made = mkdtemp(&tmpl[0]);
        dir = made ? made : "/nonexistent-temp-dir";
    }
    temp_dir(temp_dir const &) = delete;
    temp_dir &operator=(temp_dir const &) = delete;
    ~temp_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string operator/(std::string const &name) const { return dir + "/" + name; }
};

struct scratch_dir {
    std::string dir, olddir;

    void enter()
    {
        char tmpl[] = "/tmp/pellar-render-XXXXXX";
        dir = mkdtemp(tmpl);
        olddir = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
    }
    void leave()
    {
        std::filesystem::current_path(olddir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

#endif
