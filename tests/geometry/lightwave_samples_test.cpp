// Third-party sample models (the Debian package assimp-testmodels, installed
// by .ci/run): every LightWave file in it either loads into a mesh that keeps
// to its points and surfaces or gives nothing, through each reader. Skipped
// when the package is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "geometry/lightwave.h"
#include "lightwave_samples.h"

namespace {

using namespace lightwave_samples_dir;

struct counts {
    int npoints, ntris, nsurfs;
};

counts walk_checked(meshloader &m, std::string const &what)
{
    counts c{m.npoints, m.ntris, m.nsurfs};
    if (m.npoints == 0) {
        EXPECT_EQ(m.ntris, 0) << what;
        return c;
    }
    EXPECT_GE(m.nsurfs, 1) << what;
    m.newpoint();
    for (int k = 0; k < m.npoints; k++) {
        vec v;
        EXPECT_EQ(m.getnextpoint(&v), 1) << what;
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << what;
    }
    vec v;
    EXPECT_EQ(m.getnextpoint(&v), 0) << what;
    m.newtriface();
    for (int k = 0; k < m.ntris; k++) {
        triface t = *m.getnexttriface();
        EXPECT_TRUE(t.i0 >= 0 && t.i0 < m.npoints && t.i1 >= 0 && t.i1 < m.npoints && t.i2 >= 0 && t.i2 < m.npoints)
            << what << " triangle " << k;
        EXPECT_TRUE(t.surf >= 1 && t.surf <= m.nsurfs) << what << " triangle " << k;
    }
    return c;
}

TEST(LightwaveSamples, EveryFileLoadsOrGivesNothing)
{
    std::vector<sample> files = lightwave_samples();
    if (files.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
    std::map<std::string, int> types;
    int without_triangles = 0;
    for (sample const &s : files) {
        std::string const path = s.path.string();
        types[s.type]++;
        std::ostringstream listing;
        autoloader a(path.c_str(), listing);
        counts c = walk_checked(a, path);
        lwobloader b(path.c_str());
        walk_checked(b, path + " as LWOB");
        std::ostringstream listing2;
        lwo2loader l(path.c_str(), listing2);
        counts c2 = walk_checked(l, path + " as LWO2");
        if (s.type == "LWO2") {
            EXPECT_EQ(listing.str(), listing2.str()) << path;
            EXPECT_EQ(c.ntris, c2.ntris) << path;
            EXPECT_EQ(listing.str().rfind("\nFORM ", 0), 0u) << path;
        } else
            EXPECT_EQ(listing.str(), "") << path;
        if (s.type == "LWO2" || s.type == "LWOB") {
            EXPECT_GT(c.npoints, 0) << path;
            if (c.ntris == 0) without_triangles++;
        } else
            EXPECT_EQ(c.npoints, 0) << path;
        // The spheres are quads with triangle fans at the poles.
        if (s.path.filename().string().rfind("sphere_with_mat_gloss", 0) == 0) {
            EXPECT_EQ(c.npoints, 266) << path;
            EXPECT_EQ(c.ntris, 48) << path;
        }
    }
    // What the package held when these tests were written.
    EXPECT_EQ(types["LWO2"], 37);
    EXPECT_EQ(types["LWOB"], 5);
    EXPECT_EQ(types["LXOB"], 2);
    EXPECT_EQ(types[""], 1); // the empty file
    EXPECT_EQ(without_triangles, 17);
}

} // namespace
