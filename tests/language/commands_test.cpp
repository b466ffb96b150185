// The command loop, the value commands and the argument readers they use.
#include <gtest/gtest.h>

#include <string>

#include "geometry/shapes.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "shading/texture.h"

namespace {

// Each case gives scene text, the output it must print, an error code (-1 when the run must
// succeed) and the offset where that error is reported. Example: in ";;varible x,1;" the first ';'
// is followed by ';' and passes, but the second is followed by the letter 'v', so the failure is
// reported at offset 1.
const scene_case loop_scenes[] = {
    // Comments in every form, and blank lines.
    {"' c\n% c\nrem c\n/ c\n//c\n/c\n'x\n%x\n/*x*/\n\n\r\n\f \n", "", -1, 0},
    {"", "", -1, 0},
    {"   \n  ", "", -1, 0},
    {"echo a;/comment text\necho b;", "a\nb\n", -1, 0},
    {"echo a; ' echo b;\necho c;", "a\nc\n", -1, 0},
    {"rem2 x\necho a;", "a\n", -1, 0},
    {"echo a; rem", "a\n", -1, 0},
    {"echo a;rem\techo b;\necho c;", "a\nc\n", -1, 0},
    {"remark\n", "", 4, 0},
    {"echo a;\nremark\n", "a\n", 4, 8},
    // A tab is not white space before a command word.
    {"\tvarible x,1;", "", 4, 0},
    {"echo a;\n\techo b;", "a\n", 4, 8},
    {"  \n\r\f echo a;", "a\n", -1, 0},
    {"Echo a;", "", 4, 0},
    {"foo;", "", 4, 0},
    {"  foo;", "", 4, 2},
    // The empty command ';' needs a non-letter after it.
    {"; varible x,1; eval x;", "1\n", -1, 0},
    {";\nvarible x,1;;; eval x;", "1\n", -1, 0},
    {";\nvarible x,1;;;eval x;", "", 4, 15},
    {";;varible x,1;", "", 4, 1},
    // end stops reading, whatever follows.
    {"echo a; end; garbage &&& \"", "a\n", -1, 0},
    {"echo a;end", "a\n", -1, 0},
    {"end2 ))", "", -1, 0},
    {"endx", "", 4, 0},
    // Commands need nothing between them beyond the separator.
    {"varible x,1;eval x;echo y;", "1\ny\n", -1, 0},
    // A command's last argument needs its separator.
    {"echo a; varible x,1", "a\n", 3, 18},
};

// Echo text runs to ';', ',' or '.', or to the closing quote. In "echo rend.bmp;" the '.' ends the
// text after "rend", so "bmp" at offset 10 is read as an unknown command word and fails with code
// 4.
const scene_case echo_scenes[] = {
    {"echo \"Hello, world; a.b\";", "Hello, world; a.b\n", -1, 0},
    {"echo \"abc\"xyz;", "abc\n", -1, 0},
    {"echo \"abc\" , echo d;", "abc\nd\n", -1, 0},
    {"echo Hi there. echo x;", "Hi there\nx\n", -1, 0},
    {"echo  spaced ;", "spaced \n", -1, 0},
    {"echo ;", "\n", -1, 0},
    {"echo a\tb\\n;", "a\tb\\n\n", -1, 0},
    {"echo rend.bmp;", "rend\n", 4, 10},
    {"echo abc", "", 3, 4},
    {"echo \"abc", "", 3, 4},
    {"echo \"abc\"", "", 3, 4},
    {"echo a; echo  \"b", "a\n", 3, 12},
};

// Code 5 is reported once the offending argument has been read. In "color c,1,1,1; varible c,5;"
// it is reported at 27, the end of the text, and not at the name c.
const scene_case value_scenes[] = {
    {"varible x,2.5; value x;", "[2.5]\n", -1, 0},
    {"color c,0.5,0.25,1; value c;", "[0.5r 0.25g 1b]\n", -1, 0},
    {"vector v,1,2,3; value v;", "[1 2 3]\n", -1, 0},
    {"axes m,1,2,3,4,5,6,7,8,9; value m;", "Ax [1 2 3]\nAy [4 5 6]\nAz [7 8 9]\n", -1, 0},
    {"eyeaxes m; value m;", "Ax [1 0 0]\nAy [0 1 0]\nAz [0 0 1]\n", -1, 0},
    {"axes m,1,2,3,4,5,6,7,8,9; eyeaxes m; value m;", "Ax [1 0 0]\nAy [0 1 0]\nAz [0 0 1]\n", -1, 0},
    {"hpbaxes m,0,0,0; value m;", "Ax [1 0 0]\nAy [0 1 0]\nAz [0 0 1]\n", -1, 0},
    {"varible x,1234567; value x;", "[1.23457e+06]\n", -1, 0},
    {"varible x,0.000012345; value x;", "[1.2345e-05]\n", -1, 0},
    {"varible x,-0.5; value x;", "[-0.5]\n", -1, 0},
    {"value nothere;", "", 2, 14},
    {"varible x,1; value x", "", 3, 18},
    // varible and variable
    {"varible x, x+1; eval x;", "1\n", -1, 0},
    {"varible x,5; varible x,x*2; eval x;", "10\n", -1, 0},
    {"variable y,3; eval y; variable y,y+1; eval y;", "3\n4\n", -1, 0},
    {"varible a1,5; value a1;", "[5]\n", -1, 0},
    {"color c,1,1,1; varible c,5;", "", 5, 27},
    {"varible x,y;", "", 2, 10},
    // color and vector set either kind
    {"vector v,1,2,3; color v,4,5,6; value v;", "[4 5 6]\n", -1, 0},
    {"color c,1,2,3; vector c,4,5,6; value c;", "[4r 5g 6b]\n", -1, 0},
    {"color c, c+1, 2, 3; value c;", "[1r 2g 3b]\n", -1, 0},
    {"varible x,1; color x,1,2,3;", "", 5, 27},
    {"varible x,1; vector x,1,2,3; echo no;", "", 5, 28},
    {"vector v,1,2;", "", 3, 13},
    // axes: nine numbers right after the separator, else three vectors
    {"axes m,.5,0,0,0,1,0,0,0,1; value m;", "Ax [0.5 0 0]\nAy [0 1 0]\nAz [0 0 1]\n", -1, 0},
    {"vector a,1,0,0; axes m, a, (0,1,0), <0,0,0>.z; value m;", "Ax [1 0 0]\nAy [0 1 0]\nAz [0 0 1]\n", -1, 0},
    {"axes m, 1,2,3,4,5,6,7,8,9;", "", 2, 10},
    {"axes m,-1,0,0,0,1,0,0,0,1;", "", 2, 10},
    {"varible x,1; axes x,1,2,3,4,5,6,7,8,9;", "", 5, 38},
    {"varible x,1; eyeaxes x;", "", 5, 23},
    {"varible x,1; hpbaxes x,1,2,3;", "", 5, 29},
    // scale
    {"vector v,1,2,3; scale v,2; value v;", "[2 4 6]\n", -1, 0},
    {"color c,0.5,0.25,1; scale c,2; value c;", "[1r 0.5g 2b]\n", -1, 0},
    {"varible x,3; scale x,-2; eval x;", "-6\n", -1, 0},
    {"axes m,1,2,3,4,5,6,7,8,9; scale m,2; value m;", "Ax [2 4 6]\nAy [8 10 12]\nAz [14 16 18]\n", -1, 0},
    {"scale nothere,2;", "", 2, 16},
    {"scale nothere,1e3;", "", 0, 14},
    // axesmult: the stored frame times the argument
    {"axes m,1,2,3,4,5,6,7,8,9; axes n,0,1,0,-1,0,0,0,0,1; axesmult m,n; value m;",
     "Ax [-2 1 3]\nAy [-5 4 6]\nAz [-8 7 9]\n", -1, 0},
    {"axes m,1,2,3,4,5,6,7,8,9; axesmult m,<>; value m;", "Ax [1 2 3]\nAy [4 5 6]\nAz [7 8 9]\n", -1, 0},
    {"axesmult nothere,<>;", "", 2, 17},
    {"axesmult nothere,<1e3>;", "", 2, 17},
    {"vector v,1,2,3; axesmult v,<>;", "", 5, 27},
    {"eyeaxes m; axesmult m,v;", "", 2, 24},
    // vecmult: the stored vector taken from the frame's local to world
    {"vector v,1,2,3; axes n,0,1,0,-1,0,0,0,0,1; vecmult v,n; value v;", "[-2 1 3]\n", -1, 0},
    {"color c,1,2,3; axes n,0,1,0,-1,0,0,0,0,1; vecmult c,n; value c;", "[-2r 1g 3b]\n", -1, 0},
    {"vector v,1,2,3; vecmult v,<>; value v;", "[1 2 3]\n", -1, 0},
    {"vector v,1,2,3; vecmult v, <0,0,0> ; value v;", "[1 2 3]\n", -1, 0},
    {"vector v,1,2,3; vecmult v,<0,0,0;", "", 3, 31},
    {"vector v,1,2,3; vecmult v,nothere;", "", 2, 34},
    {"vector v,1,2,3; vecmult v,v;", "", 5, 28},
    {"varible x,1; vecmult x,<>;", "", 5, 23},
    {"vecmult nothere,<>;", "", 2, 16},
    // vecadd
    {"vector v,1,2,3; vecadd v,v; value v;", "[2 4 6]\n", -1, 0},
    {"varible x,1; vecadd x,(1,2,3);", "", 5, 22},
    {"vecadd nothere,(1,2,3);", "", 2, 15},
};

// The vector reader, through vecadd onto a zero vector.
const scene_case vector_arguments[] = {
    {"vector v,0,0,0; vecadd v,(1,2,3);value v;", "[1 2 3]\n", -1, 0},
    {"vector v,0,0,0; vecadd v, (1, 2, 3) ;value v;", "[1 2 3]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,(1+1,2*2,3^2);value v;", "[2 4 9]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,((1),(2),(3));value v;", "[1 2 3]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,(1,2,3)) value v;", "[1 2 3]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,(1,2,3)junk,value v;", "[1 2 3]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,(1,2);", "", 3, 28},
    {"vector v,0,0,0; vecadd v,(1,2,3,4);", "", 0, 30},
    {"vector v,0,0,0; vecadd v,(1,2,3;", "", 1, 25},
    {"vector v,0,0,0; vecadd v,(1,2,3)", "", 3, 30},
    {"vector v,0,0,0; color c,0.5,0.25,1; vecadd v,c;value v;", "[0.5 0.25 1]\n", -1, 0},
    {"vector v,0,0,0; axes m,1,2,3,4,5,6,7,8,9; vecadd v,m.y;value v;", "[4 5 6]\n", -1, 0},
    {"vector v,0,0,0; axes m,1,2,3,4,5,6,7,8,9; vecadd v,m.x,value v;", "[1 2 3]\n", -1, 0},
    {"vector v,0,0,0; axes m,1,2,3,4,5,6,7,8,9; vecadd v,m.z junk;value v;", "[7 8 9]\n", -1, 0},
    {"vector v,0,0,0; axes m,1,2,3,4,5,6,7,8,9; vecadd v,m;value v;", "", 0, 53},
    {"vector v,0,0,0; axes m,1,2,3,4,5,6,7,8,9; vecadd v,m.w;", "", 0, 53},
    {"vector v,0,0,0; vecadd v,<0,0,0>.z;value v;", "[0 0 1]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,<>.x;value v;", "[1 0 0]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,<>,y;value v;", "[0 1 0]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,<90,0,0>.y;value v;", "[0 1 0]\n", -1, 0},
    {"vector v,0,0,0; vecadd v,<>.q;", "", 0, 28},
    {"vector v,0,0,0; vecadd v,nothere;", "", 2, 33},
    {"vector v,0,0,0; varible x,1; vecadd v,x;", "", 5, 40},
    {"vector v,0,0,0; vecadd v,\"v\";value v;", "[0 0 0]\n", -1, 0},
};

// Each case runs as its own scene through expect_scene, so one failing case does not hide the
// others.
TEST(LangCommands, Loop)
{
    // Covers comments, blank lines, empty commands and the end command.
    for (auto const &c : loop_scenes) expect_scene(c);
}

TEST(LangCommands, Echo)
{
    // Covers quoted and bare echo text and a text whose separator never comes.
    for (auto const &c : echo_scenes) expect_scene(c);
}

TEST(LangCommands, ValueCommands)
{
    // Covers the value-setting commands, their printed forms and their name and type errors.
    for (auto const &c : value_scenes) expect_scene(c);
}

TEST(LangCommands, VectorArguments)
{
    // vecadd onto a zero vector leaves exactly the vector its argument parsed to, which exposes
    // the vector reader.
    for (auto const &c : vector_arguments) expect_scene(c);
}

// hpbaxes and the axis literal hand heading, pitch and bank over in that
// order, in degrees.
TEST(LangCommands, AnglesReachTheFrameInOrder)
{
    // Compares all nine components with exact equality. Both sides come from HPB2axis with the
    // same angles, so tolerance is not needed.
    auto same = [](axis const &a, axis const &b) {
        return a.X.x == b.X.x && a.X.y == b.X.y && a.X.z == b.X.z && a.Y.x == b.Y.x && a.Y.y == b.Y.y &&
               a.Y.z == b.Y.z && a.Z.x == b.Z.x && a.Z.y == b.Z.y && a.Z.z == b.Z.z;
    };
    // The axis literal's third angle is the expression 5*6, so that slot must hold 30 to match
    // hpbaxes' 10,20,30.
    scene_run r = run_scene("hpbaxes m,10,20,30; eyeaxes n; axesmult n,<10,20,5*6>;");
    // ASSERT stops the test before the symbol lookups below, which would otherwise run on a failed
    // scene; the error code is printed with the failure.
    ASSERT_FALSE(r.failed) << r.code;
    axis want = HPB2axis(10, 20, 30);
    // Guards the test itself: if swapping heading and bank gave the same frame, a swapped order
    // could not be detected.
    ASSERT_FALSE(same(want, HPB2axis(30, 20, 10)));
    // get9 reads the frame stored under m, which hpbaxes must have built from the angles in the
    // order given.
    EXPECT_TRUE(same(*symbol::find("m")->value->get9(), want));
    // n holds eyeaxes' frame and axesmult multiplies the stored frame by the argument, so the
    // expected value is the default axis times want, in that order.
    EXPECT_TRUE(same(*symbol::find("n")->value->get9(), axis() * want));

    // A heading of 90 degrees turns the local X axis to -Z.
    r = run_scene("vector v,0,0,0; vecadd v,<90,0,0>.x;");
    ASSERT_FALSE(r.failed) << r.code;
    // get3 gives the three floats of v after vecadd added the turned X axis to zero.
    float *v = symbol::find("v")->value->get3();
    // A tolerance is used because a 90-degree turn computed in floats leaves rounding residue near
    // zero.
    EXPECT_NEAR(v[0], 0.0f, 1e-6f);
    EXPECT_NEAR(v[1], 0.0f, 1e-6f);
    EXPECT_NEAR(v[2], -1.0f, 1e-6f);
}

// An empty texture, only so the sl_texture holder has data of a non-shape kind.
class t_stub : public texture {};

TEST(LangCommands, KeywordAndSymbolReaders)
{
    // Clears all symbols so the "wood" registered below meets no earlier entry; the matching call
    // at the end keeps it from reaching later tests.
    reset_world();
    // KW_END closes the table. Matches are numbered from 1 (bmp 1, hdr 2) and 0 means no match.
    const char *const table[] = {"bmp", "hdr", KW_END};
    {
        writable_text t(" hdr ,x");
        char *cur = t.at(0);
        // The leading blank stops tryenumarg from matching, and the check below shows it moved
        // nothing.
        EXPECT_EQ(tryenumarg(&cur, table), 0); // no white space skipped
        EXPECT_EQ(t.off(cur), 0);
        // getenumarg skips the blanks around the word and the comma as well. " hdr ," is six
        // characters, so the cursor lands on 'x' at 6.
        EXPECT_EQ(getenumarg(&cur, table), 2);
        EXPECT_EQ(t.off(cur), 6);
    }
    {
        writable_text t("bmp,");
        char *cur = t.at(0);
        // tryenumarg only peeks: it reports bmp as 1 but leaves the cursor at 0.
        EXPECT_EQ(tryenumarg(&cur, table), 1);
        EXPECT_EQ(t.off(cur), 0); // nothing consumed
        EXPECT_EQ(getenumarg(&cur, table), 1);
        // The cursor passes "bmp" and its comma, reaching 4.
        EXPECT_EQ(t.off(cur), 4);
    }
    {
        writable_text t("tif;");
        char *cur = t.at(0);
        // An unlisted word gives 0 here; no error code is checked.
        EXPECT_EQ(getenumarg(&cur, table), 0);
    }

    auto *holder = new sl_texture;
    holder->setdata(static_cast<texture *>(new t_stub));
    // Registers the holder under the name "wood" so getsymbolelarg can find it.
    symbol::add("wood", holder);
    {
        writable_text t(" wood, nothere;");
        char *cur = t.at(0);
        // The reader returns the registered element itself, not a copy, and the cursor moves past
        // " wood," to 6.
        symbolel *v = getsymbolelarg(&cur);
        EXPECT_EQ(v, holder);
        EXPECT_EQ(t.off(cur), 6);
        // code_of captures the error raised by the next lookup; the unknown name nothere gives
        // code 2, as in the value scenes.
        EXPECT_EQ(code_of([&] { getsymbolelarg(&cur); }), 2);
    }
    {
        writable_text t("wood;");
        char *cur = t.at(0);
        // Asking a texture holder for a shape is a type mismatch, code 5.
        EXPECT_EQ(code_of([&] { getsymbolelarg(&cur)->getshape(); }), 5);
    }
    {
        writable_text t("(1,2,3),<>,");
        char *cur = t.at(0);
        // The bracketed triple and its comma are consumed, so the cursor is at 8.
        vec v = getvecarg(&cur);
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 2.0f);
        EXPECT_EQ(v.z, 3.0f);
        EXPECT_EQ(t.off(cur), 8);
        // The empty literal "<>" yields a frame with 1 on each diagonal component; the cursor
        // stops at 11, past the final comma.
        axis a = getaxisarg(&cur);
        EXPECT_EQ(a.X.x, 1.0f);
        EXPECT_EQ(a.Y.y, 1.0f);
        EXPECT_EQ(a.Z.z, 1.0f);
        EXPECT_EQ(t.off(cur), 11);
    }
    // Clears the symbol table again so "wood" does not reach other tests.
    reset_world();
}

} // namespace
