#include "geometry/bigbuffer.h"

#include <sys/mman.h>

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

const std::size_t page = 4096;
const std::size_t large_page = 2u << 20;

bool from_system(std::size_t bytes) { return bytes >= system_from; }

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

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
    std::size_t len = round_up(bytes, page);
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

void bigbuffer_free(void *p, std::size_t bytes)
{
    if (!p) return;
    if (!from_system(bytes)) {
        std::free(p);
        return;
    }
    munmap(p, round_up(bytes, page));
}

void prefault(void *p, std::size_t bytes)
{
#if defined(MADV_POPULATE_WRITE) && !defined(PELLAR_SANITIZED)
    std::uintptr_t from = round_up((std::uintptr_t)p, page);
    std::uintptr_t to = ((std::uintptr_t)p + bytes) / page * page;
    if (to > from) madvise((void *)from, to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}
