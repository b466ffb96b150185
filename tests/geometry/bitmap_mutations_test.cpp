// Valid files damaged at random (a fixed sequence, so every run tries the
// same files): every load either refuses the file or yields a picture of a
// sane size whose every pixel can be read. The sanitizer build checks that
// nothing outside the buffers is touched on the way.
#include <cstdint>

#include "geometry/bitmap.h"
#include "picture_files.h"

namespace {

// A private generator, so the tests leave the C library's sequence alone.
struct lcg {
    uint64_t s;
    explicit lcg(uint64_t seed) : s(seed) {}
    uint32_t next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (uint32_t)(s >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

bytes damage(bytes f, lcg &r)
{
    switch (r.below(4)) {
    case 0: // a few bytes anywhere
        for (uint32_t k = 0, n = 1 + r.below(4); k < n && !f.empty(); k++) f[r.below((uint32_t)f.size())] = (unsigned char)r.next();
        break;
    case 1: // a few bytes of the header
        for (uint32_t k = 0, n = 1 + r.below(3); k < n && !f.empty(); k++)
            f[r.below((uint32_t)std::min<size_t>(f.size(), 64))] = (unsigned char)r.next();
        break;
    case 2: // cut short
        f.resize(r.below((uint32_t)f.size() + 1));
        break;
    default: // a stretch inserted
        f.insert(f.begin() + r.below((uint32_t)f.size() + 1), 1 + r.below(16), (unsigned char)r.next());
        break;
    }
    return f;
}

template <class P> void readall(P &pic, bool &sane)
{
    if (!pic.ok()) return;
    sane = sane && bitmap_size_ok(pic.width, pic.height);
    if (!sane) return;
    float sum = 0;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) sum += pic.getcol(x, y)->green;
    pic.getcolint((float)pic.width, (float)pic.height);
    pic.getcolintloop(-0.5f, -0.5f);
    (void)sum;
}

bytes hdrseed()
{
    bytes b;
    append(b, "#?RADIANCE\nGAMMA=1\nEXPOSURE=0\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 10\n");
    for (int y = 0; y < 3; y++) {
        unsigned char head[4] = {2, 2, 0, 10};
        b.insert(b.end(), head, head + 4);
        for (int p = 0; p < 4; p++) {
            b.push_back(4);
            for (int k = 0; k < 4; k++) b.push_back((unsigned char)(p == 3 ? 129 : 30 * k + y));
            b.push_back(128 + 6);
            b.push_back((unsigned char)(p == 3 ? 128 : 77));
        }
    }
    return b;
}

TEST(PictureMutations, DamagedFilesLoadSafelyOrNotAtAll)
{
    std::vector<px8> palette;
    for (int k = 0; k < 40; k++) palette.push_back({(unsigned char)k, (unsigned char)(3 * k), (unsigned char)(5 * k)});
    std::vector<std::vector<int>> idx = {{1, 2, 3, 4, 5}, {39, 0, 7, 8, 9}, {10, 11, 12, 13, 14}};
    std::vector<std::vector<px8>> rgbrows = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{10, 11, 12}, {13, 14, 15}, {16, 17, 18}}};
    bytes seeds[] = {bmp8file(palette, idx), bmp8file(palette, idx, 124), bmp24file(rgbrows), hdrseed()};
    std::string path = scratch("mutated");
    lcg r(12345);
    int loaded = 0, refused = 0;
    for (int s = 0; s < 4; s++) {
        for (int k = 0; k < 1500; k++) {
            writebytes(path, damage(seeds[s], r));
            bool sane = true;
            if (s < 3) {
                bmp_8 pic(path.c_str());
                readall(pic, sane);
                (pic.ok() ? loaded : refused)++;
            } else {
                bmp_float pic(path.c_str());
                readall(pic, sane);
                (pic.ok() ? loaded : refused)++;
            }
            ASSERT_TRUE(sane) << "seed " << s << " variant " << k;
        }
    }
    // Both outcomes occur, so the damage reached the checks.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
}

} // namespace
