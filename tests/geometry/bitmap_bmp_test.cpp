// The 8-bit BMP reader's length check: a file must hold every row it
// declares (the last one may lack its padding) before any pixel memory is
// taken, so a few bytes cannot cost a picture's worth of memory.
#include <sys/resource.h>

#include <string>
#include <vector>

#include "fork_child.h"
#include "geometry/bitmap.h"
#include "picture_files.h"

namespace {

// w x h indices, cut or extended to `length` bytes.
bytes eight_bit(int w, int h, size_t length)
{
    std::vector<std::vector<int>> idx((size_t)h, std::vector<int>((size_t)w, 1));
    bytes b = bmp8file({{0, 0, 0}, {10, 20, 30}}, idx);
    b.resize(length, 1);
    return b;
}

TEST(BmpEightBitLength, RowsMustFitTheFileLastPaddingOptional)
{
    // The palette of two entries ends at byte 62, where the rows begin.
    const size_t start = 62;
    struct {
        int w, h;
        size_t length;
        bool ok;
    } cases[] = {
        {5, 3, start + 2 * 8 + 5, true},      // last row without its 3 padding bytes
        {5, 3, start + 2 * 8 + 4, false},     // one byte short of the last row
        {5, 3, start + 3 * 8, true},          // all padding present
        {5, 3, start + 1 * 8 + 5, false},     // a whole row missing
        {4, 2, start + 8, true},              // no padding at all
        {4, 2, start + 7, false},
        {1, 1, start + 1, true},
        {3, 4, start + 3 * 4 + 2, false},
    };
    for (auto const &c : cases) {
        std::string path = scratch("len8.bmp");
        writebytes(path, eight_bit(c.w, c.h, c.length));
        bmp_8 pic(path.c_str());
        EXPECT_EQ(pic.ok() != 0, c.ok) << c.w << "x" << c.h << " in " << c.length << " bytes";
        if (c.ok) {
            EXPECT_EQ(pic.width, c.w);
            EXPECT_EQ(pic.height, c.h);
            EXPECT_EQ(pic.getcol(c.w - 1, 0)->red, 10.0f / 255.0f);
        }
    }
}

// A 1,082-byte file (a full palette and four pixels) declaring 65535 x 2048
// pixels, within the size limits: refused without touching the 512 MB the
// picture would take. Measured in a child, by its peak resident size.
TEST(BmpEightBitLength, ShortFileDeclaringALargePictureTakesNoPictureMemory)
{
    std::vector<px8> palette(256, px8{1, 2, 3});
    bytes b = bmp8file(palette, {{0, 1, 2, 3}});
    ASSERT_EQ(b.size(), 1082u);
    put32(b, 18, 65535);
    put32(b, 22, 2048);
    std::string path = scratch("large8.bmp");
    writebytes(path, b);
    std::string out = in_child([&path] {
        rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        bmp_8 pic(path.c_str());
        getrusage(RUSAGE_SELF, &after);
        long grown_kb = after.ru_maxrss - before.ru_maxrss;
        return std::string(pic.ok() ? "accepted" : "refused") + (grown_kb < 64 * 1024 ? " small" : " large");
    });
    EXPECT_EQ(out, "refused small");
}

} // namespace
