#include "geometry/bigbuffer.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The sanitizers see only what the C library allocates: under them buffers
// come from calloc, so that an overrun still lands in a redzone, except sizes
// their allocator would rather abort on than refuse.
#if defined(__SANITIZE_ADDRESS__)
#define PELLAR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define PELLAR_SANITIZED 1
#endif
#endif

#ifdef PELLAR_SANITIZED
const std::size_t system_from = std::size_t(1) << 30;
#else
const std::size_t system_from = bigbuffer_threshold;
#endif

const std::size_t large_page = 2u << 20;
// The heap's first bytes, which stay in small pages.
const std::size_t heap_in_small_pages = 16u << 20;

bool from_system(std::size_t bytes) { return bytes >= system_from; }

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// The mapping of a buffer from the system: whole large pages, so that the
// part past the last full large page does not fall back to a fault per
// 4 KB page (a 640 x 480 picture is 1.8 large pages: one large fault and
// 388 small ones otherwise). The unused end of the last large page costs
// memory only where the system hands out large pages.
std::size_t mapped_length(std::size_t bytes) { return round_up(bytes, large_page); }

unsigned long long requested = 0;

} // namespace

bool bigbuffer_bytes(unsigned long long count, std::size_t size, std::size_t *bytes)
{
    unsigned long long b;
    if (__builtin_mul_overflow(count, (unsigned long long)size, &b) || b > SIZE_MAX) return false;
    *bytes = (std::size_t)b;
    return true;
}

unsigned long long bigbuffer_requested() { return requested; }

void *bigbuffer_alloc(std::size_t bytes)
{
    requested += bytes;
    if (!from_system(bytes)) return std::calloc(bytes ? bytes : 1, 1);
    if (bytes > SIZE_MAX - 2 * large_page) return nullptr;
    std::size_t len = mapped_length(bytes);
    // Map a large page more than needed and trim both ends so that the
    // buffer starts on a large-page boundary.
    std::size_t span = len + large_page;
    void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    std::uintptr_t base = (std::uintptr_t)m;
    std::uintptr_t start = (base + large_page - 1) / large_page * large_page;
    if (start > base) munmap(m, start - base);
    std::size_t tail = (base + span) - (start + len);
    if (tail) munmap((void *)(start + len), tail);
#ifdef MADV_HUGEPAGE
    // Advice only: where large pages are not offered, small ones serve.
    madvise((void *)start, len, MADV_HUGEPAGE);
#endif
    return (void *)start;
}

void bigbuffer_heap_in_large_pages()
{
#if defined(__GLIBC__) && !defined(PELLAR_SANITIZED) && defined(MADV_HUGEPAGE)
#if __GLIBC_PREREQ(2, 33)
    // The heap is extended ahead of need, which takes address space; under a
    // bounded address space (or data segment) that could leave too little
    // for what a run asked of it before, so the heap stays as it was.
    const rlim_t bound = rlim_t(1) << 32;
    struct rlimit as, data;
    if (getrlimit(RLIMIT_AS, &as) != 0 || getrlimit(RLIMIT_DATA, &data) != 0) return;
    if ((as.rlim_cur != RLIM_INFINITY && as.rlim_cur < bound) ||
        (data.rlim_cur != RLIM_INFINITY && data.rlim_cur < bound))
        return;
    // One heap for every thread (the stages' thread would otherwise get a
    // heap of its own); blocks below 32 MB from the heap rather than from
    // mappings of their own; freed memory kept rather than handed back and
    // faulted in again.
    if (mallopt(M_ARENA_MAX, 1) != 1 || mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1 ||
        mallopt(M_TRIM_THRESHOLD, 1 << 30) != 1)
        return;
    // Two blocks extend the heap by 48 MB and go back at once; the
    // extension, but for its first 16 MB, is marked for large pages in
    // whole large pages. The first megabytes stay in small pages: a small
    // scene's heap ends within them, where the large pages touched would
    // add megabytes to its peak. (A later extension is a region of its
    // own, in small pages as before.)
    std::uintptr_t lo = (std::uintptr_t)sbrk(0);
    if (lo == (std::uintptr_t)-1) return;
    std::uintptr_t from = (lo + heap_in_small_pages + large_page - 1) / large_page * large_page;
    // (volatile: the calls must not be left out as unused.)
    void *volatile spare = std::malloc(std::size_t(24) << 20);
    void *volatile more = spare ? std::malloc(std::size_t(24) << 20) : nullptr;
    std::uintptr_t hi = (std::uintptr_t)sbrk(0) / large_page * large_page;
    std::free(more);
    std::free(spare);
    if (spare && more && hi > from) madvise((void *)from, hi - from, MADV_HUGEPAGE);
#endif
#endif
}

void bigbuffer_free(void *p, std::size_t bytes)
{
    if (!p) return;
    if (!from_system(bytes)) {
        std::free(p);
        return;
    }
    munmap(p, mapped_length(bytes));
}

void prefault(void *p, std::size_t bytes)
{
#if defined(MADV_POPULATE_WRITE) && !defined(PELLAR_SANITIZED)
    const std::size_t page = 4096;
    std::uintptr_t from = round_up((std::uintptr_t)p, page);
    std::uintptr_t to = ((std::uintptr_t)p + bytes) / page * page;
    if (to > from) madvise((void *)from, to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}
