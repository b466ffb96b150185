// Measures how much stack a function uses: it runs on a thread whose stack
// is painted with a pattern first, and the untouched pattern is counted
// afterwards.
#ifndef PELLAR_TESTS_STACK_PROBE_H
#define PELLAR_TESTS_STACK_PROBE_H

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <functional>

struct stack_probe_job {
    std::function<void()> fn;
};

inline void *stack_probe_run(void *p)
{
    static_cast<stack_probe_job *>(p)->fn();
    return nullptr;
}

// Bytes of the `bytes`-long stack that fn touched; 0 when no thread could be
// made.
inline std::size_t stack_used(std::function<void()> fn, std::size_t bytes)
{
    void *m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return 0;
    unsigned char *base = static_cast<unsigned char *>(m);
    std::memset(base, 0xA5, bytes);
    stack_probe_job job{std::move(fn)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, base, bytes);
    pthread_t t;
    std::size_t used = 0;
    if (pthread_create(&t, &attr, stack_probe_run, &job) == 0) {
        pthread_join(t, nullptr);
        // The stack grows down from base + bytes; the lowest touched byte
        // marks the deepest point.
        std::size_t k = 0;
        while (k < bytes && base[k] == 0xA5) k++;
        used = bytes - k;
    }
    pthread_attr_destroy(&attr);
    munmap(m, bytes);
    return used;
}

#endif
