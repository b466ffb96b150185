// Runs a function in a forked child, which inherits this process's rand()
// state: two children started from the same state must agree, which is how
// the tests see that a result depends on nothing but the draws. The same
// child looks at the draws ahead without consuming them here.
#ifndef PELLAR_TESTS_FORK_CHILD_H
#define PELLAR_TESTS_FORK_CHILD_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

// Everything body(fd) wrote into fd, the write end of a pipe, in a forked
// child. What this process still buffers is flushed first, so that none of
// it reaches the child's writing.
template <class F> std::string from_child(F body)
{
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    std::cout.flush();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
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

// What fn (returning a std::string) answered in the child.
template <class F> std::string in_child(F fn)
{
    return from_child([&fn](int fd) {
        std::string out = fn();
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = write(fd, out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
    });
}

// The next n values rand() will answer: a forked child draws them and sends
// them back, leaving this process's stream where it was.
inline std::vector<int> peek_rand(int n)
{
    std::string out = in_child([n] {
        std::string s;
        for (int i = 0; i < n; i++) {
            int v = rand();
            s.append(reinterpret_cast<char const *>(&v), sizeof v);
        }
        return s;
    });
    std::vector<int> v(n);
    size_t want = v.size() * sizeof(int), got = out.size() < want ? out.size() : want;
    if (got > 0) std::memcpy(v.data(), out.data(), got);
    EXPECT_EQ(out.size(), want);
    return v;
}

// How many rand() values were drawn since `before` was peeked: the next
// value ahead is found among them.
inline int draws_since(std::vector<int> const &before)
{
    int next = peek_rand(1)[0];
    for (size_t i = 0; i < before.size(); i++)
        if (before[i] == next) return (int)i;
    return -1;
}

#endif
