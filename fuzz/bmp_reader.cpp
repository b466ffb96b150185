// The BMP reader on arbitrary bytes. It reads only from a named file, so the
// input goes to this process's scratch file first. A picture it accepts must
// be within the size limits and answer every lookup.
#include <cstdlib>

#include "fuzz_support.h"
#include "geometry/bitmap.h"

extern "C" char const *__asan_default_options() { return PELLAR_FUZZ_READER_ASAN_OPTIONS; }

// Keeps the pixel loop from being optimised away.
static volatile float sink;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    static std::string const path = scratch_path("reader.bmp");
    if (!write_whole(path, data, size)) return 0;
    bmp_8 pic(path.c_str());
    if (!pic.ok()) {
        if (pic.width != 0 || pic.height != 0) std::abort();
        return 0;
    }
    if (pic.width < 1 || pic.height < 1 || !bitmap_size_ok(pic.width, pic.height)) std::abort();
    // Every pixel once, then the interpolating lookups around and beyond
    // the edges.
    unsigned sum = 0;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) sum += (unsigned)pic.getcol(x, y)->red;
    float const at[] = {-1.5f, 0.0f, 0.5f, (float)pic.width - 0.5f, (float)pic.height + 3.25f};
    for (float u : at)
        for (float v : at) {
            pic.getcolint(u, v);
            pic.getcolintloop(u, v);
        }
    sink = sum;
    return 0;
}
