// The LWOB reader on arbitrary bytes, directly and through the loader that
// chooses by the FORM type (which hands LWO2 files to the other reader).
#include <sstream>

#include "fuzz_support.h"
#include "lightwave_check.h"

extern "C" char const *__asan_default_options() { return PELLAR_FUZZ_READER_ASAN_OPTIONS; }

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    static std::string const path = scratch_path("reader.lwo");
    if (!write_whole(path, data, size)) return 0;
    {
        lwobloader l(path.c_str());
        check_mesh(l);
        if (l.npoints == 0 && l.npolys != 0) std::abort();
    }
    std::ostringstream listing;
    autoloader a(path.c_str(), listing);
    check_mesh(a);
    return 0;
}
