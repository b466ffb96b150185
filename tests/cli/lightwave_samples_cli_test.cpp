// Every LightWave file of the third-party sample models, rendered through the
// program as each shape and set kind that reads a LightWave file: a picture
// when the reader delivers points, "I/O error" when it delivers none, never a
// crash. Skipped when the package is absent.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_harness.h"
#include "geometry/lightwave.h"
#include "lightwave_samples.h"

namespace {

using namespace lightwave_samples_dir;

TEST(LightwaveSamplesCli, EveryFileRendersOrIsAnIoError)
{
    if (!installed()) GTEST_SKIP() << "assimp-testmodels is not installed (no " << models << ")";
    std::vector<sample> files = lightwave_samples();
    ASSERT_FALSE(files.empty()) << "no LightWave file under " << models;
    std::string const head = "camera picture, 24, 18, 20, (0,0,-10), <0,0,0>;\n"
                             "texture t, color, (0.9,0.5,0.2);\nsurface s, shaded, t;\nblend b, total;\n"
                             "light ambient, (0.2,0.2,0.2);\nlight point, (-10,-15,-20), (0.8,0.8,0.8);\n";
    struct kind {
        char const *name;
        std::string text;
        bool lwo2_only;
    } const kinds[] = {
        {"trimesh", "shape m, trimesh, (0,0,0), <>, \"m.lwo\";\nobject m, s, b;\n", false},
        {"inttrimesh", "shape m, inttrimesh, (0,0,0), <>, 0.7, \"m.lwo\";\nobject m, s, b;\n", false},
        {"objectset inttrimesh", "objectset inttrimesh, (0,0,0), <>, 0.7, \"m.lwo\", s, b;\n", false},
        {"objectset lwo2", "objectset lwo2, (0,0,0), <>, \"m.lwo\";\n", true},
    };
    int pictures = 0;
    for (sample const &f : files) {
        std::string const path = f.path.string();
        std::string const bytes = read_file(path);
        // What the readers deliver decides the outcome.
        std::ostringstream quiet;
        bool const any = autoloader(path.c_str(), quiet).npoints > 0;
        bool const any2 = lwo2loader(path.c_str(), quiet).npoints > 0;
        for (kind const &k : kinds) {
            std::string const label = path + " as " + k.name;
            cli_result r = run_pellar(head + k.text, {"scene.scn"}, {{"m.lwo", bytes}});
            ASSERT_NE(r.status, -1) << label << " died by a signal\n" << r.err;
            if (k.lwo2_only ? any2 : any) {
                EXPECT_EQ(r.status, 0) << label << "\n" << r.out;
                EXPECT_EQ(read_file(r.dir + "/rend.bmp").size(), 54u + 24 * 18 * 3) << label;
                pictures++;
            } else {
                EXPECT_EQ(r.status, 1) << label << "\n" << r.out;
                std::string const tail = "!!! I/O error\n";
                EXPECT_TRUE(r.out.size() >= tail.size() && r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0)
                    << label << "\n" << r.out;
                EXPECT_FALSE(file_exists(r.dir + "/rend.bmp")) << label;
            }
            EXPECT_EQ(r.err, "") << label;
        }
    }
    // Whatever the package holds, something of it becomes a picture.
    EXPECT_GT(pictures, 0);
}

} // namespace
