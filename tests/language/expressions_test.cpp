// Expressions as the command eval prints them: grouping, signs, numbers,
// functions, symbols and the errors of each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "geometry/shapes.h"
#include "language/symbols.h"
#include "language_probes.h"

namespace {

const scene_case arithmetic[] = {
    {"eval 1+2*3;", "7\n", -1, 0},
    {"eval (1+2)*3;", "9\n", -1, 0},
    {"eval 2*(3+4)-5;", "9\n", -1, 0},
    {"eval ((((2))));", "2\n", -1, 0},
    // Every operator groups from the left, the power too.
    {"eval 2^3^2;", "64\n", -1, 0},
    {"eval 8/2/2;", "2\n", -1, 0},
    {"eval 10-4-3;", "3\n", -1, 0},
    {"eval 9-3+1;", "7\n", -1, 0},
    {"eval 2^3*2;", "16\n", -1, 0},
    {"eval 2*3^2;", "18\n", -1, 0},
    {"eval 2^-1;", "0.5\n", -1, 0},
    // A sign belongs to its operand and binds tighter than any operator.
    {"eval -2^2;", "4\n", -1, 0},
    {"eval 2--3;", "5\n", -1, 0},
    {"eval 2*-3;", "-6\n", -1, 0},
    {"eval -(2+3)*2;", "-10\n", -1, 0},
    {"eval +5;", "5\n", -1, 0},
    {"eval 2+-3;", "-1\n", -1, 0},
    // Numbers: digits and at most one point, no exponent.
    {"eval .5;", "0.5\n", -1, 0},
    {"eval 1.2.3;", "1.2\n", -1, 0},
    {"eval .;", "0\n", -1, 0},
    {"eval 5.;", "5\n", -1, 0},
    {"eval 007;", "7\n", -1, 0},
    // Single precision: 2^24 + 1 is not a float.
    {"eval 16777216+1;", "1.67772e+07\n", -1, 0},
    {"eval 1234567;", "1.23457e+06\n", -1, 0},
    {"eval 1/0;", "inf\n", -1, 0},
    {"eval -1/0;", "-inf\n", -1, 0},
    // White space before the expression only.
    {"eval  5;", "5\n", -1, 0},
    {"eval \n\r\f5;", "5\n", -1, 0},
    // An unmatched closing bracket ends the argument and is consumed; the
    // semicolon after it is an empty command.
    {"eval 5);", "5\n", -1, 0},
    {"eval 5) eval 6;", "5\n6\n", -1, 0},
    {"eval 5),eval 6;", "5\n", 4, 7},
};

const scene_case functions[] = {
    {"eval sqr(16);", "4\n", -1, 0},
    {"eval sin(0);", "0\n", -1, 0},
    {"eval cos(0);", "1\n", -1, 0},
    {"eval tan(0);", "0\n", -1, 0},
    {"eval exp(0);", "1\n", -1, 0},
    {"eval log(1);", "0\n", -1, 0},
    {"eval log(0);", "-inf\n", -1, 0},
    {"eval 3*sqr(4)+sqr(9)^2;", "15\n", -1, 0},
    {"eval sqr(sqr(256));", "4\n", -1, 0},
    {"eval -sqr(4);", "-2\n", -1, 0},
    // ctg(x) is tan(1.570796326795 - x); that constant lies 1.03e-13 above the
    // right angle, so ctg(0) is tan(1.570796326795) = -9670099380792.18.
    {"eval ctg(0);", "-9.6701e+12\n", -1, 0},
    {"eval scl((1,2,3),(4,5,6));", "32\n", -1, 0},
    {"eval scl((1,2,3),(4,5,6))+1;", "33\n", -1, 0},
    {"eval 2*scl((1,0,0),(3,0,0));", "6\n", -1, 0},
    {"vector a,1,2,3; eval scl(a,(0,1,0));", "2\n", -1, 0},
    {"vector a,1,2,3; vector b,4,5,6; eval scl(a,b.);", "32\n", -1, 0},
    {"axes m,1,2,3,4,5,6,7,8,9; eval scl(m.z,(1,1,1));", "24\n", -1, 0},
    {"eval scl(<>.y,(5,6,7));", "6\n", -1, 0},
    // The second name, a bare text, runs on past the bracket to the end of
    // the argument.
    {"vector a,1,2,3; vector b,4,5,6; eval scl(a,b);", "", 3, 37},
    // A word of the function table needs its bracket right after it.
    {"eval sin (1);", "", 0, 5},
    {"eval sin;", "", 2, 5},
    {"eval sinh(1);", "", 2, 5},
    {"eval sin();", "", 1, 5},
};

const scene_case symbol_values[] = {
    {"varible x,2.5; eval x*2;", "5\n", -1, 0},
    {"varible my_var,3; eval my_var;", "3\n", -1, 0},
    {"color c,0.3,0.6,0.9; eval c;", "0.6\n", -1, 0},
    {"vector v,3,4,0; eval v;", "5\n", -1, 0},
    {"varible x,4; eval -x;", "-4\n", -1, 0},
    {"varible X,1; varible x,2; eval X; eval x;", "1\n2\n", -1, 0},
    // A name with a digit can be declared but an expression reads its digit
    // as an operator.
    {"varible a1,5; eval a1;", "", 0, 19},
    {"eval foo;", "", 2, 5},
    {"axes m,1,0,0,0,1,0,0,0,1; eval m;", "", 5, 31},
    {"eyeaxes m; eval 1+m;", "", 5, 16},
};

const scene_case expression_errors[] = {
    {"eval 1e3;", "", 0, 5},
    {"eval  1e3;", "", 0, 6},
    {"eval 0x10;", "", 0, 5},
    // Every comparison is an unknown operator, even between numbers.
    {"eval 1<2;", "", 0, 5},
    {"eval 1>2;", "", 0, 5},
    {"eval x=1;", "", 0, 5},
    {"eval 1<>2;", "", 0, 5},
    {"eval 1><2;", "", 0, 5},
    {"eval 2>=1;", "", 0, 5},
    {"eval 2=>1;", "", 0, 5},
    {"eval 1<=2;", "", 0, 5},
    {"eval 1=<2;", "", 0, 5},
    {"eval 1+2<3;", "", 0, 5},
    {"eval (1<2)+1;", "", 0, 5},
    // No blank inside an expression or between it and its separator.
    {"eval 5 ;", "", 0, 5},
    {"eval 1 + 2;", "", 0, 5},
    {"eval 1+ 2;", "", 0, 5},
    {"eval\t5;", "", 0, 4},
    {"eval (1)(2);", "", 0, 5},
    {"eval 5+;", "", 1, 5},
    {"eval 5*-;", "", 1, 5},
    {"eval ;", "", 1, 5},
    {"eval ();", "", 1, 5},
    {"eval 5+*3;", "", 1, 5},
    {"eval +-5;", "", 1, 5},
    // An unclosed bracket runs the argument past its separator.
    {"eval (5;", "", 3, 5},
    {"eval (5; echo a;", "", 3, 5},
    {"eval 5", "", 3, 5},
    {"echo a; eval 5", "a\n", 3, 13},
    // The power evaluates its exponent first, the other operators their left
    // side first: which of two faults is met shows the order.
    {"eval foo^(1<2);", "", 0, 5},
    {"eval foo*(1<2);", "", 2, 5},
};

TEST(LangExpressions, Arithmetic)
{
    for (auto const &c : arithmetic) expect_scene(c);
}

TEST(LangExpressions, Functions)
{
    for (auto const &c : functions) expect_scene(c);
}

TEST(LangExpressions, SymbolValues)
{
    for (auto const &c : symbol_values) expect_scene(c);
}

TEST(LangExpressions, Errors)
{
    for (auto const &c : expression_errors) expect_scene(c);
}

class counted_shape_for_expr : public shape {};

TEST(LangExpressions, ResourceInExpressionIsTypeMismatch)
{
    auto setup = [] {
        auto *holder = new sl_shape;
        holder->setdata(static_cast<shape *>(new counted_shape_for_expr));
        symbol::add("s", holder);
    };
    scene_run r = run_scene("eval 1+s;", setup);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.offset, 5);
}

std::string repeat(std::string const &s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

TEST(LangExpressions, DeepButBoundedNesting)
{
    scene_run r = run_scene("eval " + repeat("(", 300) + "7" + repeat(")", 300) + ";");
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(r.out, "7\n");

    r = run_scene("eval 1" + repeat("+1", 499) + ";");
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(r.out, "500\n");

    r = run_scene("eval " + repeat("sqr(", 200) + "1" + repeat(")", 200) + ";");
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(r.out, "1\n");
}

// Past the nesting bound an expression is refused with "Unexpected end of
// expresion" at the start of the argument instead of exhausting the stack.
// Only brackets and function arguments nest; the bound holds 999 of them
// around an operand (the argument itself is the first level).
TEST(LangExpressions, OverDeepExpressionsAreSceneErrors)
{
    const std::string texts[] = {
        "eval " + repeat("(", 1000) + "1" + repeat(")", 1000) + ";",
        "eval " + repeat("(", 5000) + "1" + repeat(")", 5000) + ";",
        "eval " + repeat("(", 20000) + "1" + repeat(")", 20000) + ";",
        "eval " + repeat("1+(", 1000) + "1" + repeat(")", 1000) + ";",
        "eval " + repeat("2^(", 3000) + "1" + repeat(")", 3000) + ";",
        "eval " + repeat("sin(", 5000) + "1" + repeat(")", 5000) + ";",
        "eval " + repeat("scl((", 3000) + "1" + repeat(",0,0),(1,0,0))", 3000) + ";",
    };
    for (auto const &t : texts) {
        scene_run r = run_scene(t);
        expect_error(r, 1, 5, t.substr(0, 40));
        EXPECT_EQ(r.out, "");
    }
    scene_run r = run_scene("eval " + repeat("(", 999) + "7" + repeat(")", 999) + ";");
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(r.out, "7\n");
    r = run_scene("eval " + repeat("1+(", 999) + "1" + repeat(")", 999) + ";");
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(r.out, "1000\n");
}

// A flat chain is not deep: any number of operators at one level is read,
// in time that grows with the length, and groups from the left as a short
// chain does.
TEST(LangExpressions, LongFlatChainsEvaluate)
{
    struct chain {
        std::string text;
        const char *out;
    };
    const chain chains[] = {
        {"eval 1" + repeat("+1", 1000) + ";", "1001\n"},
        {"eval 1" + repeat("+1", 200000) + ";", "200001\n"},
        {"eval 2" + repeat("^2", 5000) + ";", "inf\n"},
        {"eval 1" + repeat("^2", 5000) + ";", "1\n"},
        {"eval 1" + repeat("*1+1", 3000) + ";", "3001\n"},
        {"eval 100000" + repeat("-1", 100000) + ";", "0\n"},
        {"eval 1" + repeat("*2", 100) + repeat("/2", 100) + ";", "1\n"},
    };
    for (chain const &c : chains) {
        scene_run r = run_scene(c.text);
        EXPECT_FALSE(r.failed) << c.text.substr(0, 40) << " code " << r.code;
        EXPECT_EQ(r.out, c.out) << c.text.substr(0, 40);
    }
}

// The float of a 100,000-term sum is the one of adding the terms one by one
// from the left.
TEST(LangExpressions, LongSumHasTheLeftToRightValue)
{
    reset_world();
    std::string text = "1";
    float expect = 1.0f;
    for (int i = 1; i < 100000; i++) {
        text += "+1";
        expect = expect + 1.0f;
    }
    writable_text t(text.c_str());
    EXPECT_EQ(expect, 100000.0f);
    EXPECT_EQ(parse(t.at(0), t.at((long)text.size())), expect);

    // Terms that do not add exactly: the rounding after every step shows.
    text = "0.1";
    expect = 0.1f;
    for (int i = 1; i < 100000; i++) {
        text += "+0.1";
        expect = expect + 0.1f;
    }
    writable_text u(text.c_str());
    float got = parse(u.at(0), u.at((long)text.size()));
    EXPECT_EQ(std::memcmp(&got, &expect, sizeof got), 0) << got << " " << expect;
}

// Grouping and rounding order bit for bit: each value is what the
// left-grouped tree gives with a float after every operation and the power
// taken in double; right grouping or wider sums would differ in each row.
TEST(LangExpressions, GroupingAndRoundingOrderBitForBit)
{
    reset_world();
    struct bits_case {
        const char *text;
        float value;
    };
    const float sqrt2 = (float)std::pow(2.0, 0.5);
    const float third = 1.0f / 3.0f;
    const bits_case cases[] = {
        {"16777216+1+1", 16777216.0f},
        {"1+1+16777216", 16777218.0f},
        {"100000000+1-100000000", 0.0f},
        {"0.1+0.2+0.3", (0.1f + 0.2f) + 0.3f},
        {"1-0.1-0.1-0.1", ((1.0f - 0.1f) - 0.1f) - 0.1f},
        {"1/3/7", (1.0f / 3.0f) / 7.0f},
        {"1/3*3", third * 3.0f},
        {"10-4-3", 3.0f},
        {"8/2/2", 2.0f},
        {"2^3^2", 64.0f},
        {"2^0.5^2", (float)std::pow((double)sqrt2, 2.0)},
        {"2^0.5^2^2", (float)std::pow((double)(float)std::pow((double)sqrt2, 2.0), 2.0)},
        {"1+2*3-4/5^2", (1.0f + 6.0f) - 4.0f / 25.0f},
        {"0.1*3*0.7", (0.1f * 3.0f) * 0.7f},
        {"2-3^2*2+1", (2.0f - 18.0f) + 1.0f},
        {"-2^2", 4.0f},
        {"3*-2^2-1", 3.0f * 4.0f - 1.0f},
        {"(1+2)*(3+4)/(5-6)", 21.0f / -1.0f},
        {"0.7+0.1*3-0.2/0.3", (0.7f + 0.1f * 3.0f) - 0.2f / 0.3f},
    };
    for (bits_case const &c : cases) {
        writable_text t(c.text);
        float got = parse(t.at(0), t.at((long)std::strlen(c.text)));
        EXPECT_EQ(std::memcmp(&got, &c.value, sizeof got), 0) << c.text << " gave " << got << ", not " << c.value;
    }
}

// Which failure a faulty expression reports follows the order of
// evaluation: the left side before the right, the exponent before its base,
// and a comparison only when its part is reached.
TEST(LangExpressions, FirstFailureFollowsTheEvaluationOrder)
{
    const scene_case cases[] = {
        {"eval a+1<2;", "", 2, 5},
        {"eval 1<2+a;", "", 0, 5},
        {"eval 2^1<2^a;", "", 2, 5},
        {"eval 2^a<1^3;", "", 0, 5},
        {"eval 1<2^a;", "", 2, 5},
        {"eval 1+2+3+a*2<1;", "", 2, 5},
        {"eval 1+2+3+2*4<1+a;", "", 0, 5},
        {"eval a+1+2+3 4;", "", 0, 5},
    };
    for (auto const &c : cases) expect_scene(c);
}

} // namespace
