// The LWO2 reader on arbitrary bytes: the mesh walk, the surface records of
// every surface number, and the listing, which starts with the FORM line
// whenever the file begins with one.
#include <cstring>
#include <sstream>

#include "fuzz_support.h"
#include "lightwave_check.h"

extern "C" char const *__asan_default_options() { return PELLAR_FUZZ_READER_ASAN_OPTIONS; }

// Keeps the record reads from being optimised away.
static volatile float sink;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    static std::string const path = scratch_path("reader.lwo");
    if (!write_whole(path, data, size)) return 0;
    std::ostringstream listing;
    lwo2loader l(path.c_str(), listing);
    std::string const text = listing.str();
    bool form = size >= 12 && std::memcmp(data, "FORM", 4) == 0;
    if (form ? text.compare(0, 6, "\nFORM ") != 0 : !text.empty()) std::abort();
    check_mesh(l);
    if (l.npoints == 0) return 0;
    if (l.surfrecs.size() != (size_t)l.nsurfs) std::abort();
    float sum = 0;
    for (int s = 0; s < l.nsurfs; s++) {
        lwo2_surface const &r = l.surface_of(s);
        sum += r.color.red + r.diff + r.glos + r.sman;
        if (r.surfname) sum += (float)std::strlen(r.surfname);
        if (r.blendname) sum += (float)std::strlen(r.blendname);
    }
    sink = sum;
    return 0;
}
