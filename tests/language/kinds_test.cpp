// The kind tables: every family's words in the order the language fixes, the
// compile-time check of a table against its enumeration, the lookup of a kind
// number, and the allocation helper's answer to a failed allocation.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "language/commands.h"
#include "language/kinds.h"
#include "language/parseshape.h"
#include "language/resources.h"
#include "language/variant.h"

namespace {

// Collects a table's words in order, stopping at the first entry whose first byte is the sentinel
// byte that closes every keyword table, so the table must end with its KW_END entry or the loop
// reads past it.
std::vector<std::string> words_of(kwtable t)
{
    std::vector<std::string> w;
    for (int i = 0; t[i][0] != '\xB6'; i++) w.push_back(t[i]);
    return w;
}

// The lights' and the surfaces' words are checked beside their readers
// (parsescene_lights_test.cpp, parsescene_surfaces_test.cpp).
TEST(KindTables, WordsInTheLanguagesOrder)
{
    struct {
        const char *family;
        kwtable table;
        std::vector<std::string> words;
    } cases[] = {
        {"shapes", s_shapes, {"wall", "sphere", "insphere", "triangle", "trimesh", "inttrimesh", "tube", "cone",
                              "paraboloid", "circle", "square", "ellipsoid", "and2", "or2", "sub2", "box",
                              "eliptube", "elipcone", "elipparaboloid", "neg", "sside"}},
        {"blends", s_blends, {"total", "partial", "none", "superficial"}},
        {"textures", s_textures, {"color", "bitmap", "bitmapbness"}},
        {"mappings", s_mappings, {"rect", "sphere", "tube"}},
        {"backgrounds", s_backs, {"color", "sky", "bitmap2", "bitmap", "spheremap", "lightmap"}},
        {"effects", s_envs, {"fade", "colorfade", "veffect", "volume"}},
        {"object sets", s_obsts, {"inttrimesh", "lwo2"}},
        {"commands", commands,
         {"'",          "%",           "rem",         "end",          "echo",        ";",
          "eval",       "varible",     "alias",       "object",       "light",       "value",
          "color",      "vector",      "shape",       "axes",         "eyeaxes",     "hpbaxes",
          "blend",      "bitmap",      "texture",     "mapping",      "surface",     "bump",
          "background", "spot",        "lightspot",   "softlightspot", "camera",     "antialias",
          "outputto",   "energetic",   "recurse",     "scale",        "/",           "shadowmap",
          "enviroment", "lightdefine", "otree",       "objectset",    "maxraycolor", "statavg",
          "causticspm", "globalpm2",   "outsidesize", "gradients2",   "pixelorder",  "pmcorner",
          "axesmult",   "globalpm",    "variable",    "floatmap",     "arecurse",    "outputformat",
          "gradients",  "oversample",  "squareplanar", "planar",      "vecmult",     "vecadd"}},
    };
    // complist answers a 1-based position (0 for no match), so word i of a family must be found at
    // i + 1; the trailing blank ends each word as a separator would in a scene.
    for (auto const &c : cases) {
        EXPECT_EQ(words_of(c.table), c.words) << c.family;
        // Each word, standing alone, is found at its own position.
        for (size_t i = 0; i < c.words.size(); i++)
            EXPECT_EQ(complist((c.words[i] + " ").c_str(), c.table), (int)i + 1) << c.family << " " << c.words[i];
    }
    // Both enumerations count from 1 and close one past their last kind: 21 shape words make
    // shape_end 22, and 60 command words make command_last 61, so a word added without its kind,
    // or a kind without its word, fails here.
    EXPECT_EQ(shape_end - 1, 21);
    EXPECT_EQ(command_last - 1, 60);
}

// The aliases of the command table share their handlers.
TEST(KindTables, CommandWordsReachTheirHandlers)
{
    struct {
        command_kind kind;
        command_handler handler;
    } cases[] = {
        {command_quote, cmd_comment},  {command_percent, cmd_comment},  {command_rem, cmd_comment},
        {command_slash, cmd_comment},  {command_semicolon, cmd_nothing}, {command_varible, cmd_varible},
        {command_variable, cmd_varible}, {command_end, cmd_end},        {command_vecadd, cmd_vecadd},
    };
    // Kinds count from 1 and the handler table from 0, so command_quote, kind 1, reads
    // common_handlers[0]; the expected handlers show several command words mapping to one shared
    // handler.
    for (auto const &c : cases) EXPECT_EQ(common_handlers[c.kind - 1], c.handler) << commands[c.kind - 1];
}

int one() { return 1; }
int two() { return 2; }

// Rows of kind number, word and reader; ordered holds kinds 3, 4 and 5, and the others break that
// order in one way each.
constexpr kind_row<int (*)()> ordered[] = {{3, "a", one}, {4, "b", two}, {5, "c", nullptr}};
constexpr kind_row<int (*)()> swapped[] = {{3, "a", one}, {5, "c", nullptr}, {4, "b", two}};
constexpr kind_row<int (*)()> gap[] = {{3, "a", one}, {5, "c", nullptr}};
constexpr kind_row<int (*)()> twice[] = {{3, "a", one}, {3, "a", one}, {4, "b", two}};

// kinds_in_order(rows, first, end) holds only when the rows carry each kind from first to end - 1
// once, ascending, with no row left over: ordered with 3 and 6 covers 3, 4, 5 exactly.
static_assert(kinds_in_order(ordered, 3, 6), "rows 3, 4, 5 of an enumeration ending at 6");
static_assert(!kinds_in_order(ordered, 3, 7), "a kind without a row");
static_assert(!kinds_in_order(ordered, 3, 5), "a row past the enumeration");
static_assert(!kinds_in_order(ordered, 2, 5), "rows shifted against the enumeration");
static_assert(!kinds_in_order(swapped, 3, 6), "rows out of order");
static_assert(!kinds_in_order(gap, 3, 5), "a missing row");
static_assert(!kinds_in_order(twice, 3, 6), "a doubled row");

// keywords_of is evaluated at compile time and yields the rows' words in row order followed by
// KW_END, so three rows give four entries.
constexpr auto ordered_words = keywords_of(ordered);
static_assert(ordered_words.size() == 4, "one word a row and the closing sentinel");

TEST(KindTables, KeywordListIsTheRowsWordsThenTheSentinel)
{
    EXPECT_STREQ(ordered_words[0], "a");
    EXPECT_STREQ(ordered_words[1], "b");
    EXPECT_STREQ(ordered_words[2], "c");
    EXPECT_STREQ(ordered_words[3], KW_END);
    // The ';' ends the match on "b", the second row's word, so complist answers 2 over the
    // generated list as over a hand-written table.
    EXPECT_EQ(complist("b;", ordered_words.data()), 2);
}

TEST(KindTables, KindNumbersOutsideTheTableHaveNoRow)
{
    struct {
        int kind;
        kind_row<int (*)()> const *row;
    } cases[] = {{-1, nullptr}, {0, nullptr}, {1, &ordered[0]}, {2, &ordered[1]}, {3, &ordered[2]}, {4, nullptr}};
    for (auto const &c : cases) EXPECT_EQ(kind_at(ordered, c.kind), c.row) << c.kind;
}

// Set to 42 only by read_answer, so it records whether read_kind ran the reader.
int answer = 0;
int *read_answer()
{
    answer = 42;
    return &answer;
}
// The second row has no reader, standing for a kind whose word exists but cannot yet be read.
constexpr kind_row<int *(*)()> readers[] = {{1, "made", read_answer}, {2, "notyet", nullptr}};

TEST(KindTables, ReadKindRunsTheRowsReaderOrRaisesUnknownSymbol)
{
    EXPECT_EQ(read_kind(readers, 1), &answer);
    EXPECT_EQ(answer, 42);
    for (int kind : {0, 2, 3, -5}) {
        // Cleared before each case so that a reader run by a failing call would show as 42 below.
        answer = 0;
        try {
            read_kind(readers, kind);
            ADD_FAILURE() << kind << " was read";
        } catch (error &) {
            EXPECT_EQ(code, err_symbol) << kind;
        }
        EXPECT_EQ(answer, 0) << kind;
    }
}

// Gives up its memory on every nothrow allocation.
struct no_room {
    int value;
    explicit no_room(int v) : value(v) {}
    // A class-level nothrow operator new answering null, so make sees a failed allocation without
    // exhausting real memory.
    static void *operator new(std::size_t, std::nothrow_t const &) noexcept { return nullptr; }
};

struct room {
    int a;
    float b;
    room(int x, float y) : a(x), b(y) {}
};

TEST(KindTables, MakeBuildsOrRaisesNoMemory)
{
    // make forwards its arguments to the constructor and hands back an owned pointer, released by
    // the delete below.
    room *r = make<room>(3, 0.5f);
    EXPECT_EQ(r->a, 3);
    EXPECT_EQ(r->b, 0.5f);
    delete r;
    try {
        // A null from the allocation must become an error carrying err_memory rather than a
        // returned null pointer.
        make<no_room>(1);
        ADD_FAILURE() << "a failed allocation answered";
    } catch (error &) {
        EXPECT_EQ(code, err_memory);
    }
}

} // namespace
