// Console line ends: progress lines into a pipe or file may wait in the
// stream's buffer, but never reach it after something written later, to
// standard output or to standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "geometry/console.h"
#include "fork_child.h"

namespace {

// What `fn` writes to standard output and standard error, both sent into
// one pipe, in a forked child.
template <class F> std::string both_streams(F fn)
{
    return from_child([&fn](int fd) {
        dup2(fd, 1);
        dup2(fd, 2);
        fn();
        std::cout.flush();
        std::fflush(nullptr);
    });
}

TEST(Console, ProgressLinesPrecedeALaterErrorMessage)
{
    std::string out = both_streams([] {
        std::cout << "*** Done 0%";
        endprogress();
        std::cout << "*** Done 50%";
        endprogress();
        std::cerr << "late" << std::flush;
        std::cout << "*** Frame rendering done.";
        endline();
    });
    EXPECT_EQ(out, "*** Done 0%\r*** Done 50%\rlate*** Frame rendering done.\n");
}

TEST(Console, ManyProgressLinesArriveWholeAndInOrder)
{
    std::string want;
    for (int r = 0; r < 2000; r++) want += "*** Line:" + std::to_string(r + 1) + "/2000\r";
    want += "end\n";
    std::string out = both_streams([] {
        for (int r = 0; r < 2000; r++) {
            std::cout << "*** Line:" << r + 1 << "/2000";
            endprogress();
        }
        std::cout << "end";
        endline();
    });
    EXPECT_EQ(out, want);
}

// A line end writes through at once, whatever standard output is.
TEST(Console, WholeLinesAreWrittenThrough)
{
    std::string out = both_streams([] {
        std::cout << "*** Rendering in progress (4x3)";
        endline();
        // Bypasses both the C++ stream and the C stdio buffer.
        ssize_t n = write(1, "raw", 3);
        (void)n;
    });
    EXPECT_EQ(out, "*** Rendering in progress (4x3)\nraw");
}

} // namespace
