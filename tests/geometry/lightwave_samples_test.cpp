// Third-party sample models (the Debian package assimp-testmodels, installed
// by .ci/run): every LightWave file in it either loads into a mesh that keeps
// to its points and surfaces or gives nothing, through each reader. Skipped
// when the package is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    if (!installed()) GTEST_SKIP() << "assimp-testmodels is not installed (no " << models << ")";
    std::vector<sample> files = lightwave_samples();
    ASSERT_FALSE(files.empty()) << "no LightWave file under " << models;
    int meshes = 0;
    for (sample const &s : files) {
        std::string const path = s.path.string();
        std::ostringstream listing;
        autoloader a(path.c_str(), listing);
        counts c = walk_checked(a, path);
        lwobloader b(path.c_str());
        walk_checked(b, path + " as LWOB");
        std::ostringstream listing2;
        lwo2loader l(path.c_str(), listing2);
        counts c2 = walk_checked(l, path + " as LWO2");
        // The automatic choice is the reader of the file's own type.
        if (s.type == "LWO2") {
            EXPECT_EQ(listing.str(), listing2.str()) << path;
            EXPECT_EQ(c.npoints, c2.npoints) << path;
            EXPECT_EQ(c.ntris, c2.ntris) << path;
            EXPECT_EQ(listing.str().rfind("\nFORM ", 0), 0u) << path;
        } else {
            EXPECT_EQ(listing.str(), "") << path;
        }
        if (s.type == "LWOB") {
            lwobloader again(path.c_str());
            EXPECT_EQ(c.npoints, again.npoints) << path;
            EXPECT_EQ(c.ntris, again.ntris) << path;
        }
        if (s.type != "LWO2" && s.type != "LWOB") {
            EXPECT_EQ(c.npoints, 0) << path;
        }
        if (c.ntris > 0) meshes++;
        // The spheres are quads with triangle fans at the poles.
        if (s.path.filename().string().rfind("sphere_with_mat_gloss", 0) == 0) {
            EXPECT_EQ(c.npoints, 266) << path;
            EXPECT_EQ(c.ntris, 48) << path;
        }
    }
    // Something of the package is read, whatever it holds.
    EXPECT_GT(meshes, 0);
}

} // namespace
