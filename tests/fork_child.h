// Runs a function in a forked child, which inherits this process's rand()
// state: two children started from the same state must agree, which is how
// the tests see that a result depends on nothing but the draws.
#ifndef PELLAR_TESTS_FORK_CHILD_H
#define PELLAR_TESTS_FORK_CHILD_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// What fn (returning a std::string) answered in the child.
template <class F> std::string in_child(F fn)
{
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out = fn();
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

#endif
