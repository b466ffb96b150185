// Radiance pictures: read flat or run-length encoded into bmp_float, written
// flat under this program's own "#?PELLAR" header.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "geometry/bitmap.h"

namespace {

bool isspace_c(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char const *skipspace(char const *s)
{
    while (isspace_c(*s)) s++;
    return s;
}

// "-Y %d +X %d" as the C library's scanf reads it, but with the numbers
// parsed in 64 bits so that an absurd size saturates instead of overflowing.
bool readsizeline(char const *s, long long *h, long long *w)
{
    if (std::strncmp(s, "-Y", 2) != 0) return false;
    char *end;
    s = skipspace(s + 2);
    *h = std::strtoll(s, &end, 10);
    if (end == s) return false;
    s = skipspace(end);
    if (std::strncmp(s, "+X", 2) != 0) return false;
    s = skipspace(s + 2);
    *w = std::strtoll(s, &end, 10);
    return end != s;
}

// "NAME=%g": the number after the prefix, if there is one.
bool readnumberline(char const *s, char const *prefix, float *out)
{
    size_t n = std::strlen(prefix);
    if (std::strncmp(s, prefix, n) != 0) return false;
    char *end;
    float v = std::strtof(s + n, &end);
    if (end == s + n) return false;
    *out = v;
    return true;
}

// A factor that would turn every pixel into zero, infinity or NaN is not a
// usable calibration; such header lines are ignored.
bool usablefactor(float v) { return std::isfinite(v) && v > 0.0f; }

// Flat pixels from index start on, until the picture is full or the file
// ends; pixels the file does not hold stay black.
void readflat(FILE *f, rgb *pixels, long long start, long long count)
{
    unsigned char buf[4 * 1024];
    long long k = start;
    while (k < count) {
        long long want = count - k;
        if (want > 1024) want = 1024;
        size_t got = std::fread(buf, 4, (size_t)want, f);
        for (size_t i = 0; i < got; i++) {
            rgbe e;
            e.red = buf[4 * i];
            e.green = buf[4 * i + 1];
            e.blue = buf[4 * i + 2];
            e.exponent = buf[4 * i + 3];
            e.torgb(&pixels[k + (long long)i]);
        }
        k += (long long)got;
        if ((long long)got < want) return;
    }
}

// One plane of a run-length encoded scan line; false on a broken stream.
// A run or literal never extends past the plane.
bool readplane(FILE *f, unsigned char *dst, int width)
{
    int x = 0;
    while (x < width) {
        int code = std::getc(f);
        if (code == EOF || code == 0) return false;
        if (code > 128) {
            int count = code - 128;
            int value = std::getc(f);
            if (value == EOF || count > width - x) return false;
            std::memset(dst + x, value, (size_t)count);
            x += count;
        } else {
            if (code > width - x) return false;
            if (std::fread(dst + x, 1, (size_t)code, f) != (size_t)code) return false;
            x += code;
        }
    }
    return true;
}

} // namespace

int bmp_float::loadhdrhead(FILE *f)
{
    gamma = 1.0f;
    exposure = 1.0f;
    char line[256];
    if (!std::fgets(line, sizeof line, f)) return 0;
    if (line[0] != '#' || line[1] != '?') return 0;
    bool format = false, size = false;
    while (std::fgets(line, sizeof line, f)) {
        float v;
        long long h, w;
        if (std::strcmp(line, "FORMAT=32-bit_rle_rgbe\n") == 0) {
            format = true;
        } else if (readnumberline(line, "GAMMA=", &v)) {
            if (usablefactor(v)) gamma = v;
        } else if (readnumberline(line, "EXPOSURE=", &v)) {
            // The file records the exposure in stops.
            float factor = (float)std::pow(2.0, (double)v);
            if (usablefactor(factor)) exposure = factor;
        } else if (readsizeline(line, &h, &w)) {
            if (!bitmap_size_ok(w, h)) return 0;
            height = (int)h;
            width = (int)w;
            size = true;
        }
        if (format && size) return 1;
    }
    return 0;
}

int bmp_float::loadpixels_rle(FILE *f)
{
    long long count = (long long)width * height;
    if (width < 8 || width > 32767) {
        readflat(f, pixels, 0, count);
        return 1;
    }
    std::vector<unsigned char> planes;
    for (int y = 0; y < height; y++) {
        unsigned char b[4];
        if (std::fread(b, 1, 4, f) != 4) return 0;
        rgb *row = pixels + (long long)y * width;
        if (!(b[0] == 2 && b[1] == 2 && b[2] < 128)) {
            // Not a run-length scan line: the rest of the file is flat.
            rgbe e;
            e.red = b[0];
            e.green = b[1];
            e.blue = b[2];
            e.exponent = b[3];
            e.torgb(row);
            readflat(f, pixels, (long long)y * width + 1, count);
            return 1;
        }
        if (b[2] * 256 + b[3] != width) return 0;
        if (planes.empty()) planes.resize(4 * (size_t)width);
        for (int p = 0; p < 4; p++)
            if (!readplane(f, planes.data() + (size_t)p * width, width)) return 0;
        for (int x = 0; x < width; x++) {
            rgbe e;
            e.red = planes[x];
            e.green = planes[(size_t)width + x];
            e.blue = planes[2 * (size_t)width + x];
            e.exponent = planes[3 * (size_t)width + x];
            e.torgb(&row[x]);
        }
    }
    return 1;
}

void bmp_float::loadpic(char const *filename)
{
    freepixels();
    width = height = 0;
    FILE *f = std::fopen(filename, "rb");
    if (!f) return;
    if (loadhdrhead(f) && alloc(width, height)) {
        if (loadpixels_rle(f)) {
            // pow(c, 1) is c itself, so an uncalibrated file skips the pass.
            if (exposure != 1.0f || gamma != 1.0f) {
                for (long long k = 0, n = (long long)width * height; k < n; k++) {
                    rgb &c = pixels[k];
                    c.red = (float)std::pow((double)(exposure * c.red), (double)gamma);
                    c.green = (float)std::pow((double)(exposure * c.green), (double)gamma);
                    c.blue = (float)std::pow((double)(exposure * c.blue), (double)gamma);
                }
            }
        } else {
            freepixels();
        }
    }
    if (!pixels) width = height = 0;
    std::fclose(f);
}

bool bmp_float::savepic(char const *filename)
{
    if (!pixels) return false;
    FILE *f = picture_file_open(filename);
    if (!f) return false;
    bool whole = std::fprintf(f, "#?PELLAR\n") >= 0 && std::fprintf(f, "GAMMA=%g\n", gamma) >= 0 &&
                 std::fprintf(f, "EXPOSURE=%g\n", exposure) >= 0 &&
                 std::fprintf(f, "FORMAT=32-bit_rle_rgbe\n\n") >= 0 &&
                 std::fprintf(f, "-Y %d +X %d\n", height, width) >= 0;
    size_t rowbytes = 4 * (size_t)width;
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowbytes + 1]);
    if (!row) whole = false;
    for (int y = 0; whole && y < height; y++) {
        rgb const *src = pixels + (long long)y * width;
        for (size_t x = 0; x < (size_t)width; x++) {
            rgbe e;
            src[x].torgbe(&e);
            row[4 * x] = e.red;
            row[4 * x + 1] = e.green;
            row[4 * x + 2] = e.blue;
            row[4 * x + 3] = e.exponent;
        }
        if (std::fwrite(row.get(), 1, rowbytes, f) != rowbytes) {
            whole = false;
            break;
        }
    }
    return picture_file_close(f, whole);
}
