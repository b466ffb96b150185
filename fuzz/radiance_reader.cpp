// The Radiance reader on arbitrary bytes, through its file-name entry like
// the scene's floatmap command. A picture it accepts must be within the size
// limits, answer every lookup, and read back at the same size after the
// program's own writer has written it.
#include <cstdlib>

#include "fuzz_support.h"
#include "geometry/bitmap.h"

extern "C" char const *__asan_default_options() { return PELLAR_FUZZ_READER_ASAN_OPTIONS; }

// Keeps the pixel loop from being optimised away.
static volatile float sink;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    static std::string const path = scratch_path("reader.hdr");
    static std::string const again = scratch_path("written.hdr");
    if (!write_whole(path, data, size)) return 0;
    bmp_float pic(path.c_str());
    if (!pic.ok()) return 0;
    if (pic.width < 1 || pic.height < 1 || !bitmap_size_ok(pic.width, pic.height)) std::abort();
    float sum = 0.0f;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) sum += pic.getcol(x, y)->green;
    float const at[] = {-1.5f, 0.0f, 0.5f, (float)pic.width - 0.5f, (float)pic.height + 3.25f};
    for (float u : at)
        for (float v : at) {
            pic.getcolint(u, v);
            pic.getcolintloop(u, v);
        }
    // Large pictures cost more to write than they add; the writer is
    // exercised on the small ones.
    if ((long long)pic.width * pic.height <= 4096 && pic.savepic(again.c_str())) {
        bmp_float back(again.c_str());
        if (!back.ok() || back.width != pic.width || back.height != pic.height) std::abort();
    }
    sink = sum;
    return 0;
}
