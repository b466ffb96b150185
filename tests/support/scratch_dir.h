// A fresh directory that is the working directory while a test runs: the
// pictures a render writes under relative names land there and are removed
// with it.
#ifndef PELLAR_TESTS_SCRATCH_DIR_H
#define PELLAR_TESTS_SCRATCH_DIR_H

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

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
