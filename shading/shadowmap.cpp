#include "shading/shadowmap.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "geometry/pi.h"
#include "geometry/ray.h"
#include "shading/membudget.h"
#include "shading/trace.h"

namespace {
// Distances of every map alive. A scene's maps are made as it is read and
// live together until their symbols go, so each is held to the budget with
// those made before it: maps that each fit may not together pass it.
std::uint64_t alive = 0;
} // namespace

shadowmap::shadowmap(vec const &position, int width, int height)
    : values(nullptr), cols(0), rows(0), wanted(0), ufactor(0.0f), vfactor(0.0f), origin(position)
{
    // The dilation reads the column right of every texel, wrapping to
    // column 0: a row needs at least one column.
    if (width < 1 || height < 0) return;
    std::uint64_t n = (std::uint64_t)width * ((std::uint64_t)height + 1);
    if (n > (std::uint64_t)PTRDIFF_MAX / sizeof(float) || !membudget_fits(alive + n, sizeof(float))) {
        wanted = n;
        return;
    }
    values = new (std::nothrow) float[(size_t)n];
    if (!values) {
        wanted = n;
        return;
    }
    alive += n;
    cols = width;
    rows = height;
    ufactor = (float)width / PI_F * 0.5f;
    vfactor = (float)height / PI_F;
}

shadowmap::~shadowmap()
{
    if (values) alive -= (std::uint64_t)cols * ((std::uint64_t)rows + 1);
    delete[] values;
}

int shadowmap::render()
{
    if (!values) return 0;
    for (int a = 0; a < rows; a++) {
        float phi = (float)a * PI_F / (float)rows - HALF_PI_F;
        for (int i = 0; i < cols; i++) {
            float theta = (float)i * TWO_PI_F / (float)cols - PI_F;
            float cp = std::cos(phi);
            vec d(cp * std::cos(theta), std::sin(phi), cp * std::sin(theta));
            ray_primary r(line(origin, d));
            r.clear();
            values[(size_t)a * cols + i] = tracez(r);
        }
    }
    // Without rows there is no row 0 to repeat, and nothing to dilate.
    if (rows == 0) return 1;
    for (int i = 0; i < cols; i++) values[(size_t)rows * cols + i] = values[i];
    dilate();
    return 1;
}

void shadowmap::dilate()
{
    if (!values) return;
    auto big = [](float a, float b) { return b > a ? b : a; };
    for (int a = 0; a < rows; a++) {
        float *row = values + (size_t)a * cols;
        float *below = row + cols;
        // The first value is read again for the wrap after it has changed.
        float f = row[0];
        for (int i = 0; i < cols - 1; i++)
            row[i] = big(big(big(row[i], row[i + 1]), below[i]), below[i + 1]);
        int last = cols - 1;
        row[last] = big(big(big(row[last], f), below[last]), below[0]);
    }
}

float shadowmap::posval(vec const &d) const
{
    if (!values) return 0.0f;
    // A map without rows never looked: nothing stands in any direction.
    if (rows == 0) return FLT_MAX;
    float theta = std::atan2(d.z, d.x);
    float len = vec_length(d);
    // |d| in float can fall just short of |d.y| near the poles.
    float s = d.y / len;
    if (s > 1.0f) s = 1.0f;
    if (s < -1.0f) s = -1.0f;
    float phi = std::asin(s);
    float u = (theta + PI_F) * ufactor;
    float v = (phi + HALF_PI_F) * vfactor;
    // A NaN (the point at the light) reads as 0.
    if (!(v < (float)rows)) v = std::isnan(v) ? 0.0f : (float)(rows - 1);
    if (!(u < (float)cols)) u = std::isnan(u) ? 0.0f : (float)(cols - 1);
    if (u < 0.0f) u = 0.0f;
    if (v < 0.0f) v = 0.0f;
    return values[(size_t)(int)v * cols + (int)u];
}
