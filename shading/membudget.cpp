/*
 * Keeps one process-wide limit on the bytes of a single table, set by a test or else read from the
 * machine, and checks count-times-size requests against it. A request that does not fit can be
 * reported on standard error with its need in decimal units; membudget_admit does the check and
 * the report together.
 */
#include "shading/membudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "geometry/bigbuffer.h"

namespace {
unsigned long long chosen = 0;

unsigned long long machine_limit()
{
    // With neither the page counts nor an address-space limit, nothing is refused.
    unsigned long long limit = ~0ull;
    long pages = sysconf(_SC_PHYS_PAGES), pagesize = sysconf(_SC_PAGESIZE);
    // Example: 16 GiB of physical pages gives an 8 GiB limit.
    if (pages > 0 && pagesize > 0) limit = (unsigned long long)pages * (unsigned long long)pagesize / 2;
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && (unsigned long long)rl.rlim_cur < limit)
        limit = (unsigned long long)rl.rlim_cur;
    return limit;
}
} // namespace

unsigned long long membudget_limit() { return chosen ? chosen : machine_limit(); }

void membudget_set_limit(unsigned long long bytes) { chosen = bytes; }

bool membudget_fits(unsigned long long count, unsigned long long size)
{
    std::size_t bytes;
    // A size wider than size_t refuses before any product is taken.
    if (size > (std::size_t)-1 || !bigbuffer_bytes(count, (std::size_t)size, &bytes)) return false;
    return bytes <= membudget_limit();
}

std::string membudget_bytes_text(long double bytes)
{
    static char const *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    char text[64];
    if (bytes < 1000.0L) {
        std::snprintf(text, sizeof text, "%.0Lf bytes", bytes);
        return text;
    }
    int u = 0;
    bytes /= 1000.0L;
    // Rounding to one decimal may reach the next unit: 999.96 KB is 1.0 MB.
    while (u < 5 && bytes >= 999.95L) {
        bytes /= 1000.0L;
        u++;
    }
    std::snprintf(text, sizeof text, "%.1Lf %s", bytes, units[u]);
    return text;
}

void membudget_refusal(std::string const &what, unsigned long long count, char const *items,
                       unsigned long long size)
{
    // The product is taken in long double so that the line can state a need whose integer product
    // overflows.
    std::cerr << what << ": " << count << " " << items << " need "
              << membudget_bytes_text((long double)count * (long double)size) << "\n"
              << std::flush;
}

bool membudget_admit(std::string const &what, unsigned long long count, char const *items,
                     unsigned long long size)
{
    if (membudget_fits(count, size)) return true;
    membudget_refusal(what, count, items, size);
    return false;
}
