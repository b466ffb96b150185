// The scene commands that declare pictures, blends, textures and mappings and
// set the background.
#include <cmath>
#include <string>

#include "geometry/bitmap.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "picture_files.h"
#include "shading/background.h"
#include "shading/blends.h"
#include "shading/mapping.h"
#include "shading/texture.h"

namespace {

// The background is scene state outside the symbol table; every test leaves
// a fresh world, and so the default background, behind.
struct backgroundguard {
    // Runs when each test's scope ends, and also when an ASSERT returns early, so a background set
    // by one test never reaches the next.
    ~backgroundguard() { reset_world(); }
};

// Writes a two-pixel 24-bit BMP and returns its path. Pixel 0 is (200, 100, 50) and pixel 1 is
// (10, 20, 30); these are the values the bitmap and texture tests read back.
std::string goodbmp()
{
    std::string path = scratch("cmd.bmp");
    writebytes(path, bmp24file({{{200, 100, 50}, {10, 20, 30}}}));
    return path;
}

// A Radiance picture whose first pixel must read red 2.0 and blue 0.5 in
// FloatmapLoadsARadiancePicture.
std::string goodhdr() { return pairhdr("cmd.hdr"); }

TEST(SceneCommands, BitmapLoadsAnEightBitPicture)
{
    backgroundguard g;
    std::string s = "bitmap pic," + inquotes(goodbmp()) + ";";
    scene_run r = run_scene(s);
    ASSERT_FALSE(r.failed) << r.code;
    bitmap *b = value("pic")->getbitmap();
    ASSERT_NE(b->bmp8(), nullptr);
    EXPECT_EQ(b->width, 2);
    EXPECT_EQ(b->bmp8()->pixels[0].red, 200);
    EXPECT_EQ(b->bmp8()->pixels[1].blue, 30);
}

// The picture reads its bytes with the input levels in force when it was
// loaded.
TEST(SceneCommands, BitmapTakesTheInputLevels)
{
    backgroundguard g;
    std::string s = "bitmap pic," + inquotes(goodbmp()) + ";";
    // The levels are set through the hook given to run_scene, so they are in force when the bitmap
    // command reads the file.
    scene_run r = run_scene(s, [] {
        world.output.input_gamma = 2.0f;
        world.output.input_exposure = 4.0f;
    });
    ASSERT_FALSE(r.failed) << r.code;
    bmp_8 *b = value("pic")->getbitmap()->bmp8();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->input.gamma, 2.0f);
    EXPECT_EQ(b->input.exposure, 4.0f);
    // With gamma 2 and exposure 4, the byte 200 must become (200/255)^2 / 4, about 0.784^2 / 4 ≈
    // 0.154. The byte is scaled to 0..1, raised to the gamma, then divided by the exposure.
    EXPECT_FLOAT_EQ(b->getcol(0, 0)->red, (200.0f / 255.0f) * (200.0f / 255.0f) / 4.0f);
}

TEST(SceneCommands, FloatmapLoadsARadiancePicture)
{
    backgroundguard g;
    std::string s = "floatmap hdr," + inquotes(goodhdr()) + ";";
    scene_run r = run_scene(s);
    ASSERT_FALSE(r.failed) << r.code;
    bitmap *b = value("hdr")->getbitmap();
    // A floatmap keeps no 8-bit picture, so bmp8 is null, while ok() and getcol still give its
    // pixels.
    EXPECT_EQ(b->bmp8(), nullptr);
    ASSERT_TRUE(b->ok());
    EXPECT_FLOAT_EQ(b->getcol(0, 0)->red, 2.0f);
    EXPECT_FLOAT_EQ(b->getcol(0, 0)->blue, 0.5f);
}

// The file is read before the name is tested.
TEST(SceneCommands, PictureErrorsAndTheirPositions)
{
    backgroundguard g;
    std::string good = inquotes(goodbmp()), missing = inquotes(scratch("missing.bmp"));
    std::string hdr = inquotes(goodhdr());
    struct {
        std::string scene;
        int code;
        std::string upto; // the error stands just after this text
    } cases[] = {
        {"bitmap a," + missing + ";", 8, missing + ";"},
        {"bitmap a," + good + "; bitmap a," + missing + ";", 8, missing + ";"},
        {"varible a,1; bitmap a," + good + ";", 7, good + ";"},
        {"bitmap a," + good + "; floatmap a," + hdr + ";", 7, hdr + ";"},
        {"floatmap a," + missing + ";", 8, missing + ";"},
        // A BMP file is no Radiance picture and the other way round.
        {"floatmap a," + good + ";", 8, good + ";"},
        {"bitmap a," + hdr + ";", 8, hdr + ";"},
    };
    // Each case expects its code just past upto. In the second case the name a is already taken,
    // yet the missing file still gives code 8 rather than 7, because the file is read before the
    // name is tested. Code 7 appears only where the file loads and the name is in use.
    for (auto const &c : cases) {
        scene_run r = run_scene(c.scene);
        expect_error(r, c.code, after(c.scene, c.upto), c.scene);
    }
}

// Files a reader refuses end the scene with a clean "I/O error".
TEST(SceneCommands, HostileFilesEndInAnIoError)
{
    backgroundguard g;
    // Four BMP files, each built valid and then altered: three have a 32-bit header field
    // overwritten, and one loses its last two bytes. The reader must refuse each of them.
    std::vector<bytes> files;
    bytes b = bmp24file({{{1, 2, 3}, {4, 5, 6}}});
    put32(b, 18, 0);
    files.push_back(b);
    b = bmp24file({{{1, 2, 3}, {4, 5, 6}}});
    put32(b, 22, 0xffffffffu);
    files.push_back(b);
    b = bmp8file({{1, 2, 3}}, {{0, 0, 0, 0}});
    put32(b, 30, 1);
    files.push_back(b);
    b = bmp8file({{1, 2, 3}}, {{0, 0, 0, 0}, {0, 0, 0, 0}});
    b.resize(b.size() - 2);
    files.push_back(b);
    // All four are written in turn to one scratch path, each replacing the last, and each must end
    // the scene with code 8.
    for (bytes const &f : files) {
        std::string path = scratch("hostile_cmd.bmp");
        writebytes(path, f);
        scene_run r = run_scene("bitmap x," + inquotes(path) + ";");
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.code, 8);
    }
    // A Radiance header followed by one six-byte scanline that the reader must refuse; floatmap
    // must also end with code 8.
    bytes h;
    append(h, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 10\n");
    unsigned char line[6] = {2, 2, 0, 10, 128 + 11, 0};
    h.insert(h.end(), line, line + 6);
    std::string path = scratch("hostile_cmd.hdr");
    writebytes(path, h);
    scene_run r = run_scene("floatmap x," + inquotes(path) + ";");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, 8);
}

TEST(SceneCommands, BlendKinds)
{
    backgroundguard g;
    // Semicolons alone separate commands, so the whole scene fits on one line.
    scene_run r = run_scene("texture tx,color,(0.5,0.25,1);"
                            "blend a,total; blend b,partial,(100,200,400); blend c,none;"
                            "blend d,superficial,tx;");
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    blend *a = value("a")->getblend();
    // Kinds are told apart by the blend's dynamic type; a null cast would mean a different kind
    // was made.
    EXPECT_NE(dynamic_cast<b_total *>(a), nullptr);
    b_partial *b = dynamic_cast<b_partial *>(value("b")->getblend());
    ASSERT_NE(b, nullptr);
    // The partial blend keeps its three numbers exactly as written (100, 200, 400), with no
    // scaling.
    EXPECT_EQ(b->kabs.red, 100.0f);
    EXPECT_EQ(b->kabs.green, 200.0f);
    EXPECT_EQ(b->kabs.blue, 400.0f);
    blend *c = value("c")->getblend();
    EXPECT_NE(dynamic_cast<b_none *>(c), nullptr);
    b_superficial *d = dynamic_cast<b_superficial *>(value("d")->getblend());
    ASSERT_NE(d, nullptr);
    // The superficial blend holds the texture object itself, the same pointer the symbol table
    // gives for tx.
    EXPECT_EQ(d->tex, value("tx")->gettexture());
}

TEST(SceneCommands, TextureKinds)
{
    backgroundguard g;
    std::string s = "bitmap pic," + inquotes(goodbmp()) + "; mapping m,rect,(1,0,0),(0,1,0),(0,0,0);"
                    "texture a,color,(0.5,0.25,1); texture b,bitmap,m,pic; texture c,bitmapbness,m,pic,2.5;";
    scene_run r = run_scene(s);
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    t_color *a = dynamic_cast<t_color *>(value("a")->gettexture());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->col.green, 0.25f);
    // The bitmap kind holds both the mapping and the picture by pointer; bitmapbness also stores
    // its extra number, 2.5, unchanged.
    t_dside_p *b = dynamic_cast<t_dside_p *>(value("b")->gettexture());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->map, value("m")->getmapping());
    EXPECT_EQ(b->pic, value("pic")->getbitmap());
    t_dsidebness_p *c = dynamic_cast<t_dsidebness_p *>(value("c")->gettexture());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bness, 2.5f);
    EXPECT_EQ(c->pic, value("pic")->getbitmap());
    // The texture works through the scene's mapping: u = x, v = y on a
    // picture 2 wide, so x = 0.5 is pixel (1, 0) = (10, 20, 30).
    rgb col(1, 1, 1);
    b->modifycol(&col, vec(0.5f, 0, 0));
    EXPECT_NEAR(col.red, 10.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(col.blue, 30.0f / 255.0f, 1e-6f);
}

TEST(SceneCommands, MappingKinds)
{
    backgroundguard g;
    scene_run r = run_scene("mapping a,rect,(2,0,0),(0,3,0),(1,1,0);"
                            "mapping b,sphere,(1,2,3),<>;"
                            "mapping c,tube,(0,0,4),<>,2;");
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    // One mappos is reused, and each position call overwrites u and v.
    mappos p;
    mapping *a = value("a")->getmapping();
    ASSERT_NE(dynamic_cast<m_rect *>(a), nullptr);
    // The point (2,2,5) lies (1,1,5) from the origin (1,1,0); the test requires u = 2 and v = 3,
    // so the z offset plays no part.
    a->position(&p, vec(2, 2, 5));
    EXPECT_FLOAT_EQ(p.u, 2.0f);
    EXPECT_FLOAT_EQ(p.v, 3.0f);
    mapping *b = value("b")->getmapping();
    ASSERT_NE(dynamic_cast<m_sphere *>(b), nullptr);
    // The point lies 2 along +z from the sphere centre (1,2,3), and the required result is u =
    // 0.25, v = 0.5.
    b->position(&p, vec(1, 2, 5));
    EXPECT_NEAR(p.u, 0.25f, 1e-6f);
    EXPECT_NEAR(p.v, 0.5f, 1e-6f);
    mapping *c = value("c")->getmapping();
    ASSERT_NE(dynamic_cast<m_tube *>(c), nullptr);
    // A point at the tube's centre (0,0,4), with 2 as the last argument, must give v = -2; u is
    // not checked.
    c->position(&p, vec(0, 0, 4));
    EXPECT_FLOAT_EQ(p.v, -2.0f);
}

TEST(SceneCommands, BackgroundKinds)
{
    backgroundguard g;
    std::string pics = "bitmap p," + inquotes(goodbmp()) + "; floatmap q," + inquotes(goodhdr()) + ";";
    {
        // Each block runs its own scene; the guard resets the world only when the whole test ends.
        scene_run r = run_scene(pics + "color c,0.1,0.2,0.3; background color,c;");
        ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
        background_col *b = dynamic_cast<background_col *>(back);
        ASSERT_NE(b, nullptr);
        // The default background is the object stdback, and a background command must put a new
        // object in its place.
        EXPECT_NE(back, (background *)&stdback);
        EXPECT_FLOAT_EQ(b->colour.blue, 0.3f);
    }
    {
        // A second background replaces the first, which is deleted (the
        // sanitizer build would report it lost otherwise).
        scene_run r = run_scene("background sky,(1,0,0),(0,1,0),(0,0,1),(0,0,2);");
        ASSERT_FALSE(r.failed);
        background_sky *b = dynamic_cast<background_sky *>(back);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->updir.z, 1.0f);
        EXPECT_FLOAT_EQ(b->zenith.green, 1.0f);
        EXPECT_FLOAT_EQ(b->nadir.blue, 1.0f);
    }
    {
        scene_run r = run_scene(pics + "background bitmap2,p,q,<>;");
        ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
        background_texture2 *b = dynamic_cast<background_texture2 *>(back);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->pic1, value("p")->getbitmap());
        EXPECT_EQ(b->pic2, value("q")->getbitmap());
    }
    {
        scene_run r = run_scene(pics + "background bitmap,p,(1,2,3),(4,5,6);");
        ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
        background_texture *b = dynamic_cast<background_texture *>(back);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->pic, value("p")->getbitmap());
        // Of the two vectors given, (1,2,3) sets X (X.y = 2) and (4,5,6) sets Z (Z.z = 6), while Y
        // must be exactly (0,1,0).
        EXPECT_EQ(b->ax.X.y, 2.0f);
        EXPECT_EQ(b->ax.Y.x, 0.0f);
        EXPECT_EQ(b->ax.Y.y, 1.0f);
        EXPECT_EQ(b->ax.Y.z, 0.0f);
        EXPECT_EQ(b->ax.Z.z, 6.0f);
    }
    {
        scene_run r = run_scene(pics + "background spheremap,q,<90,0,0>;");
        ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
        background_spheremap *b = dynamic_cast<background_spheremap *>(back);
        ASSERT_NE(b, nullptr);
        // The rotation <90,0,0> must leave the X axis with a z component of -1, within 1e-6.
        EXPECT_NEAR(b->ax.X.z, -1.0f, 1e-6f);
    }
    {
        scene_run r = run_scene(pics + "background lightmap,p,<>;");
        ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
        // The lightmap kind is checked only for its type.
        ASSERT_NE(dynamic_cast<background_lightmap *>(back), nullptr);
    }
}

TEST(SceneCommands, KindAndNameErrors)
{
    backgroundguard g;
    std::string pic = "bitmap p," + inquotes(goodbmp()) + ";";
    struct {
        std::string scene;
        int code;
        std::string upto;
    } cases[] = {
        // A word not in the kind table: "Unknown symbol", after the word.
        {"blend b,opaque;", 2, "opaque;"},
        {"texture t,colour,(1,1,1);", 2, "colour,"},
        {"mapping m,plane,(1,0,0);", 2, "plane,"},
        {"background colour,(1,1,1);", 2, "colour,"},
        // A name in use, whatever its kind, right after the name.
        {"varible b,1; blend b,total;", 7, "blend b,"},
        {"blend t,total; texture t,color,(1,1,1);", 7, "texture t,"},
        {"blend m,total; mapping m,rect,(1,0,0),(0,1,0),(0,0,0);", 7, "mapping m,"},
        // Names of the wrong kind or of nothing.
        {"blend b,superficial,nothere;", 2, "nothere;"},
        {"varible v,1; blend b,superficial,v;", 5, "superficial,v;"},
        {pic + "texture t,bitmap,p,p;", 5, "bitmap,p,"},
        {pic + "mapping m,rect,(1,0,0),(0,1,0),(0,0,0); texture t,bitmap,m,m;", 5, "bitmap,m,m;"},
        {"varible v,1; background spheremap,v,<>;", 5, "spheremap,v,"},
    };
    // Code 2 is an unknown word or name, 7 a name in use and 5 a name of the wrong kind; after()
    // gives the position just past upto.
    for (auto const &c : cases) {
        scene_run r = run_scene(c.scene);
        expect_error(r, c.code, after(c.scene, c.upto), c.scene);
    }
    // No case succeeds in making a background, so the default must still be in place after the
    // loop.
    EXPECT_EQ(back, (background *)&stdback);
}

} // namespace
