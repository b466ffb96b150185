#include "rendering/tracestack.h"

#include <pthread.h>
#include <sys/resource.h>

#include <exception>

#include "geometry/shapes_csg.h"
#include "rendering/settings.h"

#if defined(__SANITIZE_ADDRESS__)
#define PELLAR_TRACE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define PELLAR_TRACE_SANITIZED 1
#endif
#endif

std::size_t trace_level_bytes()
{
    // Measured by the test of this file: the largest growth per level over
    // every recursive surface kind, doubled and rounded up.
#ifdef PELLAR_TRACE_SANITIZED
    return 16384;
#else
    return 2048;
#endif
}

std::size_t shape_level_bytes()
{
    // Measured by the test of this file: the largest growth per level of
    // nesting over every nesting kind, doubled and rounded up.
#ifdef PELLAR_TRACE_SANITIZED
    return 2048;
#else
    return 512;
#endif
}

std::size_t trace_stack_bytes(int depth, int nesting)
{
    if (depth < 0) depth = 0;
    if (depth > trace_depth_cap) depth = trace_depth_cap;
    if (nesting < 0) nesting = 0;
    if (nesting > max_shape_nesting) nesting = max_shape_nesting;
    return trace_base_bytes + (std::size_t)depth * trace_level_bytes() + (std::size_t)nesting * shape_level_bytes();
}

namespace {

struct job {
    std::function<int()> const *stages;
    int result;
    std::exception_ptr failure;
};

void *run_job(void *p)
{
    job *j = static_cast<job *>(p);
    try {
        j->result = (*j->stages)();
    } catch (...) {
        j->failure = std::current_exception();
    }
    return nullptr;
}

// The depth the calling thread's own stack holds, for when no thread can be
// made.
int depth_in_place()
{
    rlimit rl;
    if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return trace_depth_cap;
    std::size_t have = (std::size_t)rl.rlim_cur;
    std::size_t keep = (std::size_t(2) << 20) + (std::size_t)deepest_shape_nesting() * shape_level_bytes();
    std::size_t spare = have > keep ? have - keep : 0;
    std::size_t levels = spare / trace_level_bytes();
    return levels > (std::size_t)trace_depth_cap ? trace_depth_cap : (int)levels;
}

} // namespace

int run_on_trace_stack(std::function<int()> const &stages)
{
    int given = maxrays;
    if (maxrays > trace_depth_cap) maxrays = trace_depth_cap;
    job j{&stages, 0, nullptr};
    pthread_attr_t attr;
    bool threaded = false;
    if (pthread_attr_init(&attr) == 0) {
        pthread_t t;
        if (pthread_attr_setstacksize(&attr, trace_stack_bytes(maxrays, deepest_shape_nesting())) == 0 &&
            pthread_create(&t, &attr, run_job, &j) == 0) {
            pthread_join(t, nullptr);
            threaded = true;
        }
        pthread_attr_destroy(&attr);
    }
    if (!threaded) {
        // Without a thread the depth is what this thread's stack holds.
        int d = depth_in_place();
        if (maxrays > d) maxrays = d;
        run_job(&j);
    }
    maxrays = given;
    if (j.failure) std::rethrow_exception(j.failure);
    return j.result;
}
