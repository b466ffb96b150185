// Reading a LightWave file whole, and choosing its reader by the FORM type.
#include "geometry/lightwave.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <new>

#include "geometry/lightwave_bytes.h"

// Only regular files are opened: opening a named pipe would wait for a
// writer, and a directory or a pipe has no length to trust.
static FILE *open_regular(char const *path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::fopen(path, "rb");
}

// The size comes from the file system, not from seeking; a file that comes
// out shorter than that while it is read is refused rather than half used.
bool lw_file::rfile(char const *path)
{
    release();
    FILE *f = open_regular(path);
    if (!f) return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 12 &&
              (unsigned long long)st.st_size <= (unsigned long long)INT_MAX;
    if (ok) {
        length = (size_t)st.st_size;
        data = new (std::nothrow) unsigned char[length];
        ok = data && std::fread(data, length, 1, f) == 1;
    }
    std::fclose(f);
    if (!ok) release();
    return ok;
}

void lw_file::release()
{
    delete[] data;
    data = nullptr;
    length = 0;
}

autoloader::autoloader(char const *path, std::ostream &listing)
{
    FILE *f = open_regular(path);
    if (!f) return;
    unsigned char head[12];
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < sizeof head || !lw::is_id(head, "FORM")) return;
    if (lw::is_id(head + 8, "LWOB"))
        loader = new lwobloader(path);
    else if (lw::is_id(head + 8, "LWO2"))
        loader = new lwo2loader(path, listing);
    if (loader) {
        npoints = loader->npoints;
        nsurfs = loader->nsurfs;
        ntris = loader->ntris;
    }
}

autoloader::~autoloader() { delete loader; }

void autoloader::newpoint()
{
    if (loader) loader->newpoint();
}

void autoloader::newtriface()
{
    if (loader) loader->newtriface();
}

int autoloader::getnextpoint(vec *v) { return loader ? loader->getnextpoint(v) : 0; }

triface *autoloader::getnexttriface() { return loader ? loader->getnexttriface() : &none; }
