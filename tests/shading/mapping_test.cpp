// Mappings: (u, v) and tangents at points whose answers follow by hand from
// the geometry.
#include <cmath>

#include "shading/mapping.h"
#include <gtest/gtest.h>

namespace {

const double PI = 3.14159265358979323846;

void expectvec(vec const &v, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

struct uvcase {
    vec p;
    float u, v;
};

void expectuv(mapping &m, std::vector<uvcase> const &cases, float tol = 1e-6f)
{
    for (uvcase const &c : cases) {
        mappos out = {-99.0f, -99.0f};
        m.position(&out, c.p);
        EXPECT_NEAR(out.u, c.u, tol) << "at " << c.p;
        EXPECT_NEAR(out.v, c.v, tol) << "at " << c.p;
    }
}

TEST(Mapping, RectMeasuresFromTheOriginAlongUAndV)
{
    m_rect a(axis(vec(2, 0, 0), vec(0, 3, 0), vec(1, 1, 0)));
    expectuv(a, {{vec(2, 2, 5), 2.0f, 3.0f}, {vec(1, 1, 0), 0.0f, 0.0f}, {vec(0, -1, 0), -2.0f, -6.0f}});
    expectvec(*a.mapx(vec(7, 7, 7)), 1, 0, 0);
    expectvec(*a.mapy(vec(7, 7, 7)), 0, 1, 0);

    m_rect b(axis(vec(1, 1, 0), vec(0, 0, 2), vec(1, 2, 3)));
    // p - O = (3, -2, -2)
    expectuv(b, {{vec(4, 0, 1), 1.0f, -4.0f}});
    float r = (float)(1.0 / std::sqrt(2.0));
    expectvec(*b.mapx(vec(0, 0, 0)), r, r, 0);
    expectvec(*b.mapy(vec(0, 0, 0)), 0, 0, 1);
    EXPECT_EQ(b.mapx(vec(0, 0, 0)), &b.tu);
}

TEST(Mapping, SphereLongitudeAndLatitude)
{
    vec c(1, 2, 3);
    m_sphere s(c, axis());
    expectuv(s, {
                    {c + vec(2, 0, 0), 0.5f, 0.5f},
                    {c + vec(0, 0, 2), 0.25f, 0.5f},  // a quarter turn towards Z: u falls
                    {c + vec(0, 0, -1), 0.75f, 0.5f},
                    {c + vec(-1, 0, 0), 0.0f, 0.5f},
                    {c + vec(0, 3, 0), 0.5f, 0.0f},   // pole along Y
                    {c + vec(0, -1, 0), 0.5f, 1.0f},
                    {c + vec(1, 1, 0), 0.5f, 0.25f},
                    {c + vec(1, -1, 0), 0.5f, 0.75f},
                });
    // The frame's rows steer it: here the pole is world Z and u = 0 faces
    // world Y.
    m_sphere r(vec(0, 0, 0), axis(vec(0, 1, 0), vec(0, 0, 1), vec(1, 0, 0)));
    expectuv(r, {{vec(0, 0, 5), 0.5f, 0.0f}, {vec(1, 0, 0), 0.25f, 0.5f}, {vec(0, 1, 0), 0.5f, 0.5f}});
}

// The centre has no direction: it maps to the middle of the picture rather
// than to NaN.
TEST(Mapping, SphereCentreMapsToTheMiddle)
{
    vec c(1, 2, 3);
    m_sphere s(c, axis());
    m_sphere2 s2(c, axis(), 4.0f, 2.0f);
    expectuv(s, {{c, 0.5f, 0.5f}});
    expectuv(s2, {{c, 2.0f, 1.5f}});
}

TEST(Mapping, SphereTangentsAndTheOrderOfMapxAndMapy)
{
    vec c(1, 2, 3);
    m_sphere s(c, axis());
    expectvec(*s.mapx(c + vec(2, 0, 0)), 0, 0, 1);
    expectvec(*s.mapy(c + vec(2, 0, 0)), 0, 1, 0);
    expectvec(*s.mapx(c + vec(0, 0, 1)), -1, 0, 0);
    expectvec(*s.mapy(c + vec(0, 0, 1)), 0, 1, 0);
    float r = (float)(1.0 / std::sqrt(2.0));
    expectvec(*s.mapx(c + vec(1, 1, 0)), 0, 0, r);
    // mapy answers what the last mapx computed, whatever its own argument.
    expectvec(*s.mapy(c + vec(2, 0, 0)), -0.5f, 0.5f, 0);
    EXPECT_EQ(s.mapy(vec(0, 0, 0)), &s.tv);
}

TEST(Mapping, SpherePatchGridRunsTheOtherWayAndScales)
{
    m_sphere2 s(vec(0, 0, 0), axis(), 4.0f, 2.0f);
    expectuv(s, {
                    {vec(0, 0, 1), 3.0f, 1.5f},   // (0.25 + 0.5) * 4, (0 + 0.5) * 2 + 0.5
                    {vec(0, 0, -1), 1.0f, 1.5f},
                    {vec(1, 0, 0), 2.0f, 1.5f},
                    {vec(0, 1, 0), 2.0f, 2.5f},
                    {vec(0, -1, 0), 2.0f, 0.5f},
                    {vec(1, 1, 0), 2.0f, 2.0f},   // asin(0.707)/pi = 0.25
                });
    // Tangents come from the sphere.
    expectvec(*s.mapx(vec(2, 0, 0)), 0, 0, 1);
    expectvec(*s.mapy(vec(2, 0, 0)), 0, 1, 0);
}

TEST(Mapping, TubeAngleAndLengthWithUndividedOffset)
{
    m_tube t(vec(0, 0, 4), axis(), 2.0f);
    expectuv(t, {
                    {vec(0, 0, 4), 0.5f, -2.0f},  // 4/2 - 4: the offset is not divided by the length
                    {vec(1, 0, 7), 0.5f, -0.5f},
                    {vec(0, 1, 4), 0.25f, -2.0f},
                    {vec(0, -1, 0), 0.75f, -4.0f},
                });
    expectvec(*t.mapx(vec(2, 0, 4)), 0, 1, 0);
    expectvec(*t.mapx(vec(0, 3, 4)), -1, 0, 0);
    // The offset from the centre is made unit before the cross product, so
    // a point off the centre's height gives a shorter tangent.
    expectvec(*t.mapx(vec(0, 3, 9)), (float)(-3.0 / std::sqrt(34.0)), 0, 0);
    EXPECT_EQ(t.mapy(vec(5, 5, 5)), &t.ax.Z);
    expectvec(*t.mapy(vec(5, 5, 5)), 0, 0, 1);

    // Axis along world X, angle measured from world Y towards world Z.
    m_tube r(vec(2, 0, 0), axis(vec(0, 1, 0), vec(0, 0, 1), vec(1, 0, 0)), 4.0f);
    expectuv(r, {{vec(10, 0, 1), 0.25f, 0.5f}, {vec(2, 3, 0), 0.5f, -1.5f}});
}

TEST(Mapping, TubePatchGridDividesItsOffset)
{
    m_tube2 t(vec(0, 0, 4), axis(), 2.0f, 3.0f);
    expectuv(t, {
                    {vec(0, 0, 4), 1.5f, 0.0f},
                    {vec(1, 0, 7), 1.5f, 1.5f},
                    {vec(0, 1, 4), 0.75f, 0.0f},
                    {vec(0, -1, 4), 2.25f, 0.0f},
                });
    expectvec(*t.mapx(vec(2, 0, 4)), 0, 1, 0);
    expectvec(*t.mapy(vec(2, 0, 4)), 0, 0, 1);
}

TEST(Mapping, CircleAngleAndRadiusWithoutTangents)
{
    vec c(1, 1, 1);
    m_circle m(c, axis(), 0.5f, 2.0f);
    float u34 = (float)((0.5 - std::atan2(4.0, 3.0) / (2 * PI)) * 2);
    expectuv(m, {
                    {c + vec(3, 4, 0), u34, 10.0f},
                    {c + vec(0, -2, 5), 1.5f, 4.0f},  // the height along Z does not count
                    {c + vec(-1, 0, 0), 0.0f, 2.0f},
                });
    EXPECT_EQ(m.mapx(c), nullptr);
    EXPECT_EQ(m.mapy(c), nullptr);
}

TEST(Mapping, PlainBaseLeavesThePositionAndHasNoTangents)
{
    mapping m;
    mappos out = {0.25f, 0.75f};
    m.position(&out, vec(1, 2, 3));
    EXPECT_EQ(out.u, 0.25f);
    EXPECT_EQ(out.v, 0.75f);
    EXPECT_EQ(m.mapx(vec(1, 2, 3)), nullptr);
    EXPECT_EQ(m.mapy(vec(1, 2, 3)), nullptr);
}

} // namespace
