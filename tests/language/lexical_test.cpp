// The scanning helpers, keyword matching and the text and number readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "language/Parser.h"
#include "language/variant.h"
#include "language_probes.h"

namespace {

// The tests' own generator, so that the texts they draw take nothing from
// the renderer's rand() stream.
struct xorshift {
    unsigned long long state;
    unsigned long long operator()()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

const char *const t_bitmaps[] = {"bitmap", "bitmap2", KW_END};
const char *const t_objects[] = {"object", "objectset", KW_END};
const char *const t_pm[] = {"globalpm2", "globalpm", KW_END};
const char *const t_empty[] = {"a", "", "b", KW_END};

struct kw_case {
    const char *text;
    const char *const *table;
    int complist;
    int complist2;
};

TEST(LangLexical, KeywordMatching)
{
    const kw_case cases[] = {
        // A digit does not end a match: the shorter word wins when first.
        {"bitmap2,", t_bitmaps, 1, 1},
        {"bitmap,", t_bitmaps, 1, 1},
        {"bitmap", t_bitmaps, 1, 1},
        // A letter does end it.
        {"objectset x", t_objects, 2, 1},
        {"object,", t_objects, 1, 1},
        {"objects", t_objects, 0, 1},
        {"object_", t_objects, 0, 1},
        {"globalpm2 ", t_pm, 1, 1},
        {"globalpm,", t_pm, 2, 2},
        {"globalpm", t_pm, 2, 2},
        // Case counts.
        {"Bitmap", t_bitmaps, 0, 0},
        {"bitma", t_bitmaps, 0, 0},
        {"", t_bitmaps, 0, 0},
        // An empty word matches any text not starting with a letter or '_'.
        {"3d", t_empty, 2, 2},
        {",", t_empty, 2, 2},
        {"", t_empty, 2, 2},
        {"x", t_empty, 0, 2},
        {"_", t_empty, 0, 2},
        {"a", t_empty, 1, 1},
        {"ab", t_empty, 0, 1},
    };
    for (auto const &c : cases) {
        EXPECT_EQ(complist(c.text, c.table), c.complist) << c.text;
        EXPECT_EQ(complist2(c.text, c.table), c.complist2) << c.text;
    }
}

// The first-byte index answers what complist answers over its table: for
// every word, the word run on by a letter, a digit, '_' or a blank, every
// prefix of a word, texts of random bytes, the empty text and the
// sentinel's own bytes.
TEST(LangLexical, KeywordIndexAgreesWithComplist)
{
    const char *const t_mixed[] = {"b", "ba", "", "a2", "a", "\xc3\xa9t\xc3\xa9", "_x", KW_END};
    const kwtable tables[] = {commands, t_bitmaps, t_objects, t_pm, t_empty, t_mixed};
    xorshift next{0x9e3779b97f4a7c15ull};
    int compared = 0;
    for (kwtable table : tables) {
        kwindex index(table);
        std::vector<std::string> texts = {"", "\xB6", "\xB6" "end", " ", ";", "0", "Z"};
        for (int i = 0; (unsigned char)table[i][0] != 0xB6; i++) {
            std::string w = table[i];
            for (const char *tail : {"", "x", "_", "7", " ", ",", "(", "\xB6"}) texts.push_back(w + tail);
            for (size_t k = 0; k < w.size(); k++) texts.push_back(w.substr(0, k));
        }
        for (int r = 0; r < 3000; r++) {
            std::string t;
            int len = (int)(next() % 6);
            for (int k = 0; k < len; k++) {
                unsigned v = (unsigned)(next() % 4);
                t += v == 0 ? (char)(next() % 256) : (char)("abcdefghijklmnoprstuvw_ 2;"[next() % 26]);
            }
            texts.push_back(t);
        }
        for (std::string const &t : texts) {
            ASSERT_EQ(index.find(t.c_str()), complist(t.c_str(), table)) << "\"" << t << "\"";
            compared++;
        }
    }
    EXPECT_GT(compared, 18000);
}

TEST(LangLexical, CharacterClasses)
{
    writable_text t(" \n\f\r\tx");
    EXPECT_EQ(t.off(skipws(t.at(0))), 4); // stops at the tab
    writable_text v("\v");
    EXPECT_EQ(v.off(skipws(v.at(0))), 0);
    writable_text e("   ");
    EXPECT_EQ(e.off(skipws(e.at(0))), 3);

    for (char c : std::string("0123456789.")) EXPECT_TRUE(isnum(c)) << c;
    for (char c : std::string("-+e ,aZ")) EXPECT_FALSE(isnum(c)) << c;
    for (char c : std::string("azAZ_qM")) EXPECT_TRUE(isletter(c)) << c;
    for (char c : std::string("09.-( \t")) EXPECT_FALSE(isletter(c)) << c;
}

TEST(LangLexical, Finders)
{
    writable_text t("(a(b)c)d(");
    EXPECT_EQ(t.off(matchbracket(t.at(0))), 6);
    EXPECT_EQ(t.off(matchbracket(t.at(2))), 4);
    EXPECT_EQ(code_of([&] { matchbracket(t.at(8)); }), 1);

    writable_text f("abc;d,e.");
    EXPECT_EQ(f.off(findc(f.at(0), ';')), 3);
    EXPECT_EQ(f.off(findc(f.at(0), ',', '.')), 5);
    EXPECT_EQ(f.off(findc(f.at(0), '.', ',', ';')), 3);
    EXPECT_EQ(code_of([&] { findc(f.at(0), '!'); }), 3);
    EXPECT_EQ(code_of([&] { findc(f.at(0), '!', '?'); }), 3);
    EXPECT_EQ(code_of([&] { findc(f.at(4), ';', '!', '?'); }), 3);

    EXPECT_EQ(f.off(findcz(f.at(0), ',')), 5);
    EXPECT_EQ(f.off(findcz(f.at(0), '\n')), 8);

    writable_text b("a(b,c),d;");
    EXPECT_EQ(b.off(findcb(b.at(0), ',', ';')), 6);
    writable_text u("a(b)c)d,");
    EXPECT_EQ(u.off(findcb(u.at(0), ',', ';')), 5);
    writable_text n("a(b,c");
    EXPECT_EQ(code_of([&] { findcb(n.at(0), ',', ';'); }), 3);
}

TEST(LangLexical, TextArguments)
{
    {
        writable_text t("  abc , def;");
        char *cur = t.at(0);
        EXPECT_STREQ(gettextarg(&cur), "abc ");
        EXPECT_EQ(t.off(cur), 7);
        EXPECT_STREQ(gettextarg(&cur), "def");
        EXPECT_EQ(t.off(cur), 12);
    }
    {
        writable_text t("rend.bmp;");
        char *cur = t.at(0);
        EXPECT_STREQ(gettextarg(&cur), "rend");
        EXPECT_STREQ(gettextarg(&cur), "bmp");
    }
    {
        writable_text t(" \"a, b; c.d\" junk , x;");
        char *cur = t.at(0);
        EXPECT_STREQ(gettextarg(&cur), "a, b; c.d");
        EXPECT_EQ(t.off(cur), 19);
    }
    {
        writable_text t(",");
        char *cur = t.at(0);
        EXPECT_STREQ(gettextarg(&cur), "");
        EXPECT_EQ(t.off(cur), 1);
    }
    // Without its terminator the argument fails and the cursor stays put,
    // before the white space.
    const char *unterminated[] = {"  abc", "  \"abc", "  \"abc\" x", ""};
    for (const char *s : unterminated) {
        writable_text t(s);
        char *cur = t.at(0);
        EXPECT_EQ(code_of([&] { gettextarg(&cur); }), 3) << s;
        EXPECT_EQ(t.off(cur), 0) << s;
    }
}

TEST(LangLexical, NumberArguments)
{
    {
        writable_text t("  5+1, 2*(3;4);");
        char *cur = t.at(0);
        EXPECT_EQ(getnumarg(&cur), 6.0f);
        EXPECT_EQ(t.off(cur), 6);
        // A separator inside brackets does not end the argument; the text is
        // left as it was.
        EXPECT_EQ(code_of([&] { getnumarg(&cur); }), 0);
        EXPECT_EQ(t.off(cur), 7);
        EXPECT_EQ(t.buf[5], ',');
    }
    {
        writable_text t("7)x");
        char *cur = t.at(0);
        EXPECT_EQ(getnumarg(&cur), 7.0f);
        EXPECT_EQ(t.off(cur), 2);
        EXPECT_EQ(t.buf[1], ')');
    }
    {
        writable_text t("  1e3,");
        char *cur = t.at(0);
        EXPECT_EQ(code_of([&] { getnumarg(&cur); }), 0);
        EXPECT_EQ(t.off(cur), 2);
    }
    // Integer arguments truncate toward zero and saturate; NaN reads 0.
    struct int_case {
        const char *text;
        int value;
    } ints[] = {{"8.9,", 8},           {"-2.7,", -2},          {"0/0,", 0},
                {"10000000000,", 2147483647}, {"-10000000000,", -2147483647 - 1}, {"1/0,", 2147483647},
                {"-1/0,", -2147483647 - 1}, {"64.2,", 64}};
    for (auto const &c : ints) {
        writable_text t(c.text);
        char *cur = t.at(0);
        EXPECT_EQ(getintarg(&cur), c.value) << c.text;
    }
}

// A number's text reads as the float strtof makes of the same digits, to the
// bit, whether it is short enough for the reader's exact division or not.
float number_of(std::string const &digits)
{
    std::vector<char> buf(digits.begin(), digits.end());
    buf.push_back(0);
    return parse(buf.data(), buf.data() + digits.size());
}

::testing::AssertionResult same_as_strtof(std::string const &digits)
{
    float got = number_of(digits);
    float want = std::strtof(digits.c_str(), nullptr);
    std::uint32_t a, b;
    std::memcpy(&a, &got, 4);
    std::memcpy(&b, &want, 4);
    if (a == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << digits << "\" reads " << got << " (bits " << a
                                         << "), strtof " << want << " (bits " << b << ")";
}

TEST(LangLexical, NumbersReadAsStrtof)
{
    // The bounds of the exact division (2^24, ten digits after the point),
    // points at either end, zeros leading and trailing, lone points, ties
    // between floats and texts just past every bound.
    const char *const fixed[] = {".",          "0",           "0.",          ".0",          "00000",
                                 "5.",         ".5",          "16777216",    "16777217",    "16777215",
                                 "16777218",   "1677721.6",   "1677721.7",   "167772.17",   "0.16777216",
                                 "0.16777217", "1.6777217",   "0.0000000001", "0.00000000001", "0.1234567891",
                                 "0.12345678901", "1.0000000000", "1.00000000000", "12.500",   "0.1",
                                 "0.2",        "0.3",         "0.7",         "3.4028235",   "340282350000",
                                 "8388608.5",  "8388609.5",   "4194304.25",  "4194304.75",  "2097152.125",
                                 "0.5000000001", "9999999.999", "99999999",  "4294967295",  "4294967296",
                                 "18446744073709551616", "000000000000000000000000000000000000000000000000000000000000000000001.5",
                                 "482.143",    "-17.857",     "12.500",      "0.000000059604644775390625", "1.00000011920928955078125",
                                 "16777216.0", "16777216.00000000001", "1677721.5", "0.9999999999"};
    for (const char *f : fixed) {
        std::string t = f;
        if (t[0] == '-') t = t.substr(1);
        EXPECT_TRUE(same_as_strtof(t));
    }
    // Random texts of one to fourteen digits with or without a point, and
    // the halfway texts between neighbouring floats written in full.
    xorshift next{88172645463325252ull};
    int tested = 0;
    for (int i = 0; i < 200000; i++) {
        int len = 1 + (int)(next() % 14);
        std::string t;
        for (int k = 0; k < len; k++) t += (char)('0' + next() % 10);
        int at = (int)(next() % (unsigned)(len + 2));
        if (at <= len) t.insert((size_t)at, 1, '.');
        ASSERT_TRUE(same_as_strtof(t));
        tested++;
    }
    char buf[64];
    for (int i = 0; i < 20000; i++) {
        // A float in [1e-3, 1e8) and the point halfway to the next one up,
        // printed exactly and then cut to fewer digits.
        std::uint32_t bits = 0x3a83126fu + (std::uint32_t)(next() % (0x4cbebc20u - 0x3a83126fu));
        float f;
        std::memcpy(&f, &bits, 4);
        double mid = ((double)f + (double)std::nextafter(f, 2.0f * f)) / 2.0;
        std::snprintf(buf, sizeof buf, "%.30f", mid);
        std::string full = buf;
        ASSERT_TRUE(same_as_strtof(full));
        for (size_t cut = 1; cut < full.size(); cut += 1 + next() % 3) ASSERT_TRUE(same_as_strtof(full.substr(0, cut)));
        std::snprintf(buf, sizeof buf, "%.9g", (double)f);
        if (!std::strchr(buf, 'e')) {
            ASSERT_TRUE(same_as_strtof(buf));
        }
        tested += 3;
    }
    EXPECT_GT(tested, 200000);
}

TEST(LangLexical, ErrorRecordsCodeAndNames)
{
    const char *names[9] = {"Unknown operator", "Unexpected end of expresion", "Unknown symbol",
                            "Unexpected end of file", "Unknown command", "Type mismatch",
                            "No memory", "Symbol declared twice", "I/O error"};
    for (int i = 0; i < 9; i++) {
        error e((errcode)i);
        EXPECT_EQ(code, i);
        EXPECT_STREQ(e.name(), names[i]);
        EXPECT_STREQ(errname[i], names[i]);
    }
    char where[] = "x";
    pc = where;
    EXPECT_EQ(error(err_io).where(), where);
}

TEST(LangLexical, Operators)
{
    struct op_case {
        const char *text;
        int code;
    } ops[] = {{"+", 0}, {"-", 1}, {"*", 2}, {"/", 3}, {"^", 4}, {"=", 5}, {">", 6}, {"<", 7},
               {"<>", 8}, {"><", 8}, {">=", 9}, {"=>", 9}, {"<=", 10}, {"=<", 10}, {"==", 5}, {"<<", 7}};
    for (auto const &o : ops) EXPECT_EQ(dualop(o.text), o.code) << o.text;
    for (const char *bad : {" ", "1", "a", "(", ")", ",", "", "\t", "%"})
        EXPECT_EQ(code_of([&] { dualop(bad); }), 0) << bad;

    const int pri[12] = {0, 0, 1, 1, 2, 3, 3, 3, 3, 3, 3, 100};
    const int len[12] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 100};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(operators[i].pri, pri[i]) << i;
        EXPECT_EQ(operators[i].len, len[i]) << i;
    }
}

TEST(LangLexical, OperandBoundaries)
{
    struct fo_case {
        const char *text;
        long end;
    } cases[] = {{"12.5.3+1", 6}, {"-12*2", 3},     {"+x_y-1", 4},   {"abc(1,(2))*3", 10},
                 {"(1+(2))-3", 7}, {"-(1)", 4},      {"a1", 1},       {"*3", 0},
                 {"-*3", 1},      {"x(", -1},        {"(1", -1},      {"", -1},
                 {"-", -1}};
    for (auto const &c : cases) {
        writable_text t(c.text);
        if (c.end < 0) {
            EXPECT_EQ(code_of([&] { findoperand(t.at(0)); }), 1) << c.text;
        } else {
            EXPECT_EQ(t.off(findoperand(t.at(0))), c.end) << c.text;
        }
    }
}

// parse works on a range of a longer text and leaves the rest alone.
TEST(LangLexical, ParseRange)
{
    writable_text t("2*3+4 junk");
    EXPECT_EQ(parse(t.at(0), t.at(5)), 10.0f);
    EXPECT_EQ(parse(t.at(0), t.at(3)), 6.0f);
    EXPECT_EQ(parsesing(t.at(4), t.at(5)), 4.0f);
    writable_text s("-(1+2)");
    EXPECT_EQ(parsesing(s.at(0), s.at(6)), -3.0f);
}

// A range holding a plain number reads as the operand reader reads it: the
// whole run of digits and points even past the range's end, up to the
// second point, with the sign taken once; anything else is an expression.
TEST(LangLexical, PlainNumberRanges)
{
    writable_text t("123.5.7 -4.25,-,-.,--2,+3,7-2");
    EXPECT_EQ(parse(t.at(0), t.at(2)), 123.5f);  // the digits run on past the end
    EXPECT_EQ(parse(t.at(0), t.at(7)), 123.5f);
    EXPECT_EQ(parse(t.at(8), t.at(13)), -4.25f);
    EXPECT_EQ(parse(t.at(8), t.at(10)), -4.25f);
    EXPECT_EQ(code_of([&] { parse(t.at(14), t.at(15)); }), 1);
    float z = parse(t.at(16), t.at(18));
    EXPECT_EQ(z, 0.0f);
    EXPECT_TRUE(std::signbit(z));
    EXPECT_EQ(code_of([&] { parse(t.at(19), t.at(22)); }), 1);
    EXPECT_EQ(parse(t.at(23), t.at(25)), 3.0f);
    EXPECT_EQ(parse(t.at(26), t.at(29)), 5.0f);
    EXPECT_EQ(parse(t.at(26), t.at(27)), 7.0f);
    // An empty range, and one ending before it starts.
    EXPECT_EQ(code_of([&] { parse(t.at(14), t.at(14)); }), 1);
    EXPECT_EQ(code_of([&] { parse(t.at(15), t.at(14)); }), 1);
}

} // namespace

namespace {

// The cut log: whatever the order and spacing of the cuts (forward, back,
// far apart, the same byte twice), restoring gives the text as it was.
TEST(SceneText, CutsAreRestoredInAnyOrder)
{
    std::string original;
    for (int k = 0; k < 70000; k++) original += (char)('a' + k % 26);
    original[20] = ',';
    std::vector<char> text(original.begin(), original.end());
    text.push_back(0);
    scene_text_begin(text.data(), (unsigned long)original.size());
    const long at[] = {5, 6, 7, 3, 0, 69999, 1, 40000, 20, 20, 39999, 128, 127, 16511, 16512};
    for (long a : at) cut_text(&text[(size_t)a]);
    for (long a : at) EXPECT_EQ(text[(size_t)a], 0) << a;
    scene_text_restore();
    EXPECT_EQ(std::string(text.data()), original);
    scene_text_end();
}

// Cuts outside the announced text, or with no text announced, are written
// but not logged; restoring touches nothing else.
// A log of many cuts, far longer than one of its chunks (near and far
// cuts, forward and back), still gives every byte back; a second scene
// after the first starts an empty log.
TEST(SceneText, LongLogsAreRestored)
{
    std::string original;
    for (int k = 0; k < 300000; k++) original += (char)('!' + k % 90);
    for (int round = 0; round < 2; round++) {
        std::vector<char> text(original.begin(), original.end());
        text.push_back(0);
        scene_text_begin(text.data(), (unsigned long)original.size());
        unsigned long long state = 12345 + (unsigned long long)round;
        long cuts = 0;
        for (long a = 0; a < 300000; a += 3 + round) {
            cut_text(&text[(size_t)a]);
            cuts++;
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            cut_text(&text[(size_t)((state >> 33) % 300000)]);
        }
        EXPECT_GT(cuts, 50000);
        EXPECT_EQ(text[0], 0);
        scene_text_restore();
        EXPECT_EQ(std::string(text.data(), original.size()), original) << round;
        scene_text_end();
    }
}

TEST(SceneText, CutsOutsideTheTextAreNotLogged)
{
    char a[] = "abc,def";
    char b[] = "xyz;";
    scene_text_begin(a, 7);
    cut_text(a + 3);
    cut_text(b + 3);
    EXPECT_EQ(b[3], 0);
    scene_text_restore();
    EXPECT_STREQ(a, "abc,def");
    EXPECT_EQ(b[3], 0);
    scene_text_end();
    char c[] = "p.q";
    cut_text(c + 1);
    scene_text_restore();
    EXPECT_EQ(c[1], 0);
}

// Through the readers: text arguments, vectors, axis literals and a number
// that fails while its end is cut all come back.
TEST(SceneText, ReadersCutsAreRestored)
{
    const std::string scene = "texture red, color, (0.9, 0.3, 0.2);\noutputto \"a b.bmp\";\nvector v, <10,20,30>z;\n"
                              "camera picture, 4, 3, 2+, (0,0,0), <0,0,0>;\n";
    reset_world();
    std::vector<char> text(scene.begin(), scene.end());
    text.push_back(0);
    scene_text_begin(text.data(), (unsigned long)scene.size());
    testing::internal::CaptureStdout();
    bool failed = false;
    try {
        parsescene(text.data());
    } catch (error &) {
        failed = true;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failed);
    EXPECT_NE(std::string(text.data(), scene.size()), scene);
    scene_text_restore();
    EXPECT_EQ(std::string(text.data(), scene.size()), scene);
    scene_text_end();
    reset_world();
}

} // namespace
