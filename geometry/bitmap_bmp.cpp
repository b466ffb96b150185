// BMP files: 8-bit palette and 24-bit pictures read into bmp_8, float
// pictures written as 24-bit files. Headers are assembled byte by byte, so
// the host's byte order does not matter.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "geometry/bitmap.h"

namespace {

const long bmp_headersize = 54;

unsigned long le32(unsigned char const *b)
{
    return (unsigned long)b[0] | ((unsigned long)b[1] << 8) | ((unsigned long)b[2] << 16) |
           ((unsigned long)b[3] << 24);
}

long long les32(unsigned char const *b)
{
    long long v = (long long)le32(b);
    return v >= 0x80000000LL ? v - 0x100000000LL : v;
}

unsigned le16(unsigned char const *b) { return (unsigned)b[0] | ((unsigned)b[1] << 8); }

void putle32(unsigned char *b, unsigned long long v)
{
    b[0] = (unsigned char)(v & 0xff);
    b[1] = (unsigned char)((v >> 8) & 0xff);
    b[2] = (unsigned char)((v >> 16) & 0xff);
    b[3] = (unsigned char)((v >> 24) & 0xff);
}

long long filelength(FILE *f)
{
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long l = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return l;
}

bool seekto(FILE *f, long long pos) { return pos >= 0 && pos <= 0x7fffffffLL && std::fseek(f, (long)pos, SEEK_SET) == 0; }

// Rows of 24-bit pixels, bottom row first, each padded to 4 bytes.
bool read24(FILE *f, bmp_8 *pic, long long rowbytes)
{
    std::vector<unsigned char> row((size_t)rowbytes);
    for (int y = pic->height - 1; y >= 0; y--) {
        if (std::fread(row.data(), 1, row.size(), f) != row.size()) return false;
        bmprgb *dst = pic->pixels + (long long)y * pic->width;
        for (int x = 0; x < pic->width; x++) {
            dst[x].blue = row[3 * x];
            dst[x].green = row[3 * x + 1];
            dst[x].red = row[3 * x + 2];
        }
    }
    return true;
}

// Rows of palette indices, bottom row first, each padded to 4 bytes. The
// padding after the last row may be missing.
bool read8(FILE *f, bmp_8 *pic, unsigned char const (*palette)[4])
{
    long pad = (4 - pic->width % 4) % 4;
    std::vector<unsigned char> row((size_t)pic->width);
    for (int y = pic->height - 1; y >= 0; y--) {
        if (std::fread(row.data(), 1, row.size(), f) != row.size()) return false;
        bmprgb *dst = pic->pixels + (long long)y * pic->width;
        for (int x = 0; x < pic->width; x++) {
            unsigned char const *e = palette[row[x]];
            dst[x].blue = e[0];
            dst[x].green = e[1];
            dst[x].red = e[2];
        }
        if (pad && std::fseek(f, pad, SEEK_CUR) != 0) return false;
    }
    return true;
}

// Everything a usable file must satisfy; false refuses the file.
bool readbmp(FILE *f, bmp_8 *pic)
{
    long long length = filelength(f);
    if (length < bmp_headersize) return false;
    unsigned char h[bmp_headersize];
    if (std::fread(h, 1, sizeof h, f) != sizeof h) return false;
    if (h[0] != 'B' || h[1] != 'M') return false;

    long long dataoffset = (long long)le32(h + 10);
    long long infosize = (long long)le32(h + 14);
    long long w = les32(h + 18), hh = les32(h + 22);
    unsigned bits = le16(h + 28);
    unsigned long compression = le32(h + 30);
    // Smaller (OS/2) headers lay the size fields out differently; compressed
    // rows would be read as garbage; top-down (negative height) files are not
    // supported.
    if (infosize < 40 || compression != 0 || !bitmap_size_ok(w, hh)) return false;

    if (bits == 24) {
        long long pad = (4 - (3 * w) % 4) % 4;
        long long rowbytes = 3 * w + pad;
        if (length != bmp_headersize + hh * rowbytes) return false;
        if (!seekto(f, bmp_headersize) || !pic->alloc((int)w, (int)hh)) return false;
        return read24(f, pic, rowbytes);
    }
    if (bits == 8) {
        // Entries beyond the end of the file stay black.
        unsigned char palette[256][4];
        std::memset(palette, 0, sizeof palette);
        long long palpos = 14 + infosize;
        if (palpos < length) {
            if (!seekto(f, palpos)) return false;
            unsigned char raw[256 * 4];
            size_t got = std::fread(raw, 1, sizeof raw, f) / 4;
            std::memcpy(palette, raw, got * 4);
        }
        if (dataoffset < palpos || dataoffset >= length) return false;
        // Every row must arrive whole (the last one's padding may be
        // missing); a file too short for that is refused before its
        // declared size costs an allocation.
        long long pad = (4 - w % 4) % 4;
        if (length - dataoffset < (hh - 1) * (w + pad) + w) return false;
        if (!seekto(f, dataoffset) || !pic->alloc((int)w, (int)hh)) return false;
        return read8(f, pic, palette);
    }
    return false;
}

} // namespace

bool bmp_file_fits(long long w, long long h)
{
    if (w < 0 || h < 0) return false;
    unsigned long long rowbytes = 3ULL * (unsigned long long)w + (4 - (3ULL * w) % 4) % 4;
    return rowbytes <= 0x7fffffffULL &&
           (unsigned long long)h <= (0x7fffffffULL - bmp_headersize) / (rowbytes ? rowbytes : 1);
}

void bmp_8::loadpic(char const *filename)
{
    freepixels();
    width = height = 0;
    bumpconverted = false;
    FILE *f = std::fopen(filename, "rb");
    if (!f) return;
    if (!readbmp(f, this)) {
        freepixels();
        width = height = 0;
    }
    std::fclose(f);
}

bool bmp_float::savebmp(char const *filename, gamma_exposure const &out)
{
    // A picture the format cannot describe is not written at all.
    if (!pixels || !bmp_file_fits(width, height)) return false;
    unsigned long long pad = (4 - (3ULL * width) % 4) % 4;
    unsigned long long rowbytes = 3ULL * width + pad;
    FILE *f = picture_file_open(filename);
    if (!f) return false;
    bool whole = false;
    unsigned char h[bmp_headersize];
    std::memset(h, 0, sizeof h);
    h[0] = 'B';
    h[1] = 'M';
    putle32(h + 10, bmp_headersize);
    putle32(h + 14, 40);
    h[26] = 1;  // planes
    h[28] = 24; // bits per pixel
    putle32(h + 38, 76200); // pixels per metre
    putle32(h + 42, 76200);
    putle32(h + 2, bmp_headersize + height * rowbytes);
    putle32(h + 18, (unsigned long long)width);
    putle32(h + 22, (unsigned long long)height);
    putle32(h + 34, height * rowbytes);

    // The header and the rows go out together, about 64 KB at a time, each
    // piece in one write straight from this buffer rather than copied
    // through the stream's own 4 KB one.
    std::setvbuf(f, nullptr, _IONBF, 0);
    const unsigned long long chunk_bytes = 1ULL << 16;
    unsigned long long rows = rowbytes ? chunk_bytes / rowbytes : 1;
    if (rows < 1) rows = 1;
    if (rows > (unsigned long long)height) rows = height > 0 ? (unsigned long long)height : 1;
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[(size_t)(bmp_headersize + rows * rowbytes)]);
    if (chunk) {
        std::memcpy(chunk.get(), h, sizeof h);
        size_t filled = sizeof h;
        whole = true;
        int y = height - 1;
        for (;;) {
            for (unsigned long long k = 0; k < rows && y >= 0; k++, y--) {
                unsigned char *d = chunk.get() + filled;
                rgb::tobgr(pixels + (long long)y * width, (size_t)width, out, d);
                std::memset(d + 3 * (size_t)width, 0, (size_t)pad);
                filled += (size_t)rowbytes;
            }
            if (std::fwrite(chunk.get(), 1, filled, f) != filled) {
                whole = false;
                break;
            }
            if (y < 0) break;
            filled = 0;
        }
    }
    return picture_file_close(f, whole);
}
