// The symbol table and the symbol kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/bitmap.h"
#include "geometry/shapes.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "shading/blends.h"
#include "shading/lights.h"
#include "shading/mapping.h"
#include "shading/shadowmap.h"
#include "shading/surfaces.h"
#include "shading/texture.h"

namespace {

// Runs print() with standard output captured and returns what it wrote. If print() throws, the
// capture is ended before the exception is rethrown, so standard output is restored and the next
// capture can start.
std::string printed(symbolel *v)
{
    testing::internal::CaptureStdout();
    try {
        v->print();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// Each kind reports its own id: sl_varible 2, sl_color 3, sl_vector 4, sl_matrix 5. getvalue
// condenses a kind to one number in its own way, and scale multiplies every component the kind
// holds.
TEST(LangSymbols, KindsPrintAndValues)
{
    sl_varible n;
    n.setvalue(2.5f);
    EXPECT_EQ(n.id(), 2);
    EXPECT_EQ(n.getvalue(), 2.5f);
    EXPECT_EQ(printed(&n), "[2.5]\n");

    sl_color c;
    c.set3(0.5f, 0.25f, 1.0f);
    EXPECT_EQ(c.id(), 3);
    // Colours print each channel with an r, g or b suffix, where vectors print bare numbers.
    EXPECT_EQ(printed(&c), "[0.5r 0.25g 1b]\n");
    // A colour's value is the mean of its channels: (0.5 + 0.25 + 1) / 3 = 1.75 / 3.
    EXPECT_FLOAT_EQ(c.getvalue(), 1.75f / 3.0f);
    EXPECT_EQ(c.get3()[0], 0.5f);
    EXPECT_EQ(c.get3()[1], 0.25f);
    EXPECT_EQ(c.get3()[2], 1.0f);

    sl_vector v;
    v.set3(1, 2, 3);
    EXPECT_EQ(v.id(), 4);
    EXPECT_EQ(printed(&v), "[1 2 3]\n");
    v.set3(3, 4, 0);
    // A vector's value is its length: (3, 4, 0) gives sqrt(9 + 16 + 0) = 5.
    EXPECT_EQ(v.getvalue(), 5.0f);

    sl_matrix m;
    EXPECT_EQ(m.id(), 5);
    // A fresh matrix is the identity, printed one row per axis.
    EXPECT_EQ(printed(&m), "Ax [1 0 0]\nAy [0 1 0]\nAz [0 0 1]\n");
    m.set9(axis(vec(1, 2, 3), vec(4, 5, 6), vec(7, 8, 9)));
    // scale halves all nine entries, so row (1, 2, 3) becomes (0.5, 1, 1.5).
    m.scale(0.5f);
    EXPECT_EQ(printed(&m), "Ax [0.5 1 1.5]\nAy [2 2.5 3]\nAz [3.5 4 4.5]\n");

    // n still holds 2.5, so scaling by -2 gives -5.
    n.scale(-2);
    EXPECT_EQ(n.getvalue(), -5.0f);
    c.scale(2);
    EXPECT_EQ(printed(&c), "[1r 0.5g 2b]\n");
    v.scale(0.5f);
    // v was last set to (3, 4, 0), so halving gives (1.5, 2, 0).
    EXPECT_EQ(printed(&v), "[1.5 2 0]\n");
}

// Each kind answers only what it holds; anything else is a type mismatch.
TEST(LangSymbols, WrongOperationsAreTypeMismatch)
{
    sl_varible n;
    sl_color c;
    sl_vector v;
    sl_matrix m;
    sl_shape s;
    sl_texture t;
    // code_of returns the code the operation raised. Every probe here expects 5, whether a value
    // kind is asked for another kind's data or a resource holder is asked to print, scale or give
    // a number.
    EXPECT_EQ(code_of([&] { n.get3(); }), 5);
    EXPECT_EQ(code_of([&] { n.get9(); }), 5);
    EXPECT_EQ(code_of([&] { c.get9(); }), 5);
    EXPECT_EQ(code_of([&] { c.setvalue(1); }), 5);
    EXPECT_EQ(code_of([&] { v.set9(axis()); }), 5);
    EXPECT_EQ(code_of([&] { m.getvalue(); }), 5);
    EXPECT_EQ(code_of([&] { m.get3(); }), 5);
    EXPECT_EQ(code_of([&] { m.setalias(nullptr); }), 5);
    EXPECT_EQ(code_of([&] { s.scale(2); }), 5);
    EXPECT_EQ(code_of([&] { s.print(); }), 5);
    EXPECT_EQ(code_of([&] { s.getvalue(); }), 5);
    EXPECT_EQ(code_of([&] { s.gettexture(); }), 5);
    EXPECT_EQ(code_of([&] { t.print(); }), 5);
    EXPECT_EQ(code_of([&] { t.getshape(); }), 5);
    EXPECT_EQ(code_of([&] { n.getshape(); }), 5);
    EXPECT_EQ(code_of([&] { n.getlight(); }), 5);
    EXPECT_EQ(code_of([&] { n.setdata(&n); }), 5);
    // A shape holder with nothing in it reports id 0.
    EXPECT_EQ(s.id(), 0);
    // askshadowmap answers null on kinds without a shadow map, where the other accessors raise.
    EXPECT_EQ(n.askshadowmap(), nullptr);
    EXPECT_EQ(s.askshadowmap(), nullptr);
}

// A shared counter that the destructor of each counting subclass below increments. It tells the
// test how many resources a holder deleted, and when.
int deleted = 0;
struct c_shape : shape {
    ~c_shape() override { deleted++; }
};
struct c_blend : blend {
    ~c_blend() override { deleted++; }
};
// The read methods are stubs that return no colour, and ok reports 1. Only the destructor count
// matters to the test.
struct c_bitmap : bitmap {
    ~c_bitmap() override { deleted++; }
    rgb *getcol(int, int) override { return nullptr; }
    rgb *getcolint(float, float) override { return nullptr; }
    rgb *getcolintloop(float, float) override { return nullptr; }
    int ok() override { return 1; }
};
struct c_texture : texture {
    ~c_texture() override { deleted++; }
};
struct c_mapping : mapping {
    ~c_mapping() override { deleted++; }
};
struct c_surface : surface {
    ~c_surface() override { deleted++; }
};
struct c_shadowmap : shadowmap {
    ~c_shadowmap() override { deleted++; }
};
struct c_light : light {
    ~c_light() override { deleted++; }
};

// Holders own their resource (all but the light holder), answer it, and
// refuse a missing one as "No memory".
TEST(LangSymbols, ResourceHolders)
{
    // The counter is reset so that only deletions made by the holders of this block are counted.
    deleted = 0;
    {
        sl_shape hs;
        sl_blend hb;
        sl_bitmap hp;
        sl_texture ht;
        sl_mapping hm;
        sl_surface hf;
        sl_shadowmap hd;
        // The seven holders that own their resource, checked together through the base pointer.
        symbolel *holders[] = {&hs, &hb, &hp, &ht, &hm, &hf, &hd};
        for (symbolel *h : holders) {
            // An owning holder refuses a null resource with code 6, the "No memory" of the comment
            // above.
            EXPECT_EQ(code_of([&] { h->setdata(nullptr); }), 6);
            EXPECT_EQ(h->id(), 0);
        }
        c_shape *s = new c_shape;
        // Casting to the resource's base type chooses the matching setdata overload; each getter
        // then hands back the same pointer.
        hs.setdata(static_cast<shape *>(s));
        EXPECT_EQ(hs.getshape(), s);
        c_blend *b = new c_blend;
        hb.setdata(static_cast<blend *>(b));
        EXPECT_EQ(hb.getblend(), b);
        c_bitmap *p = new c_bitmap;
        hp.setdata(static_cast<bitmap *>(p));
        EXPECT_EQ(hp.getbitmap(), p);
        c_texture *t = new c_texture;
        ht.setdata(static_cast<texture *>(t));
        EXPECT_EQ(ht.gettexture(), t);
        c_mapping *m = new c_mapping;
        hm.setdata(static_cast<mapping *>(m));
        EXPECT_EQ(hm.getmapping(), m);
        c_surface *f = new c_surface;
        hf.setdata(static_cast<surface *>(f));
        EXPECT_EQ(hf.getsurface(), f);
        c_shadowmap *d = new c_shadowmap;
        hd.setdata(static_cast<shadowmap *>(d));
        EXPECT_EQ(hd.getshadowmap(), d);
        EXPECT_EQ(hd.askshadowmap(), d);
        // A holder answers only for its own resource: a shadow-map holder has no light and a shape
        // holder has no blend.
        EXPECT_EQ(code_of([&] { hd.getlight(); }), 5);
        EXPECT_EQ(code_of([&] { hs.getblend(); }), 5);
        // Nothing is deleted while the holders are alive.
        EXPECT_EQ(deleted, 0);
    }
    // Leaving the block destroys the seven holders, and each deletes its resource once.
    EXPECT_EQ(deleted, 7);

    deleted = 0;
    // The lamp lives on the stack, which works only because the light holder never deletes what it
    // is given.
    c_light lamp;
    {
        sl_light hl;
        hl.setdata(nullptr);
        // Accepted, but an empty holder is not a usable light.
        EXPECT_EQ(code_of([&] { hl.getlight(); }), 2);
        hl.setdata(static_cast<light *>(&lamp));
        EXPECT_EQ(hl.getlight(), &lamp);
        // Even with a light set, the light holder reports id 0.
        EXPECT_EQ(hl.id(), 0);
    }
    EXPECT_EQ(deleted, 0); // the light holder only refers to its light
}

TEST(LangSymbols, TableFindsFirstExactName)
{
    reset_world();
    // add does not replace an existing name. A second "x" becomes a new symbol, and find keeps
    // returning the first one.
    symbol *a = symbol::add("x", new sl_varible(1));
    symbol *b = symbol::add("x", new sl_varible(2));
    symbol *c = symbol::add("X", new sl_varible(3));
    EXPECT_NE(a, b);
    EXPECT_EQ(symbol::find("x"), a);
    // Lookup is case-sensitive: "X" is its own name.
    EXPECT_EQ(symbol::find("X"), c);
    EXPECT_EQ(symbol::find("xx"), nullptr);
    EXPECT_EQ(symbol::find(""), nullptr);
    // With a length, find compares only that many leading characters of the text. ("xyz", 1) looks
    // up "x" and finds a, and ("xyz", 2) looks up "xy" and finds nothing.
    EXPECT_EQ(symbol::find("xyz", 1), a);
    EXPECT_EQ(symbol::find("Xyz", 1), c);
    EXPECT_EQ(symbol::find("xyz", 2), nullptr);
    // Duplicates count as separate elements, and the first symbol added is first in the table.
    EXPECT_EQ(symbols.elements(), 3);
    EXPECT_EQ(symbols.firsto(), a);

    // Names are cut to 127 characters.
    std::string longname(200, 'n');
    symbol *l = symbol::add(longname.c_str(), new sl_varible(4));
    EXPECT_EQ(std::string(l->name), std::string(127, 'n'));
    // The full 200-character text no longer matches the stored 127-character name, but its first
    // 127 characters do, and 128 do not.
    EXPECT_EQ(symbol::find(longname.c_str()), nullptr);
    EXPECT_EQ(symbol::find(std::string(127, 'n').c_str()), l);
    EXPECT_EQ(symbol::find(longname.c_str(), 127), l);
    EXPECT_EQ(symbol::find(longname.c_str(), 128), nullptr);

    // reset_world empties the table. Afterwards the old names are gone, the count is 0, and a name
    // can be added again from scratch.
    reset_world();
    EXPECT_EQ(symbol::find("x"), nullptr);
    EXPECT_EQ(symbols.elements(), 0);
    symbol *d = symbol::add("x", new sl_varible(5));
    EXPECT_EQ(symbol::find("x"), d);
    reset_world();
}

TEST(LangSymbols, AliasFollowsItsTargetAtEveryUse)
{
    reset_world();
    symbol *v = symbol::add("v", new sl_vector);
    v->value->set3(1, 2, 3);
    symbol *a = symbol::add("a", new sl_alias);
    symbol *b = symbol::add("b", new sl_alias);
    char va[] = "v", aa[] = "a", ba[] = "b", none[] = "none";
    a->value->setalias(va);
    b->value->setalias(aa);
    // The chain b to a to v is resolved when it is used: b reports the vector's id 4 and prints
    // v's contents.
    EXPECT_EQ(b->value->id(), 4);
    EXPECT_EQ(printed(b->value), "[1 2 3]\n");
    // Scaling through b changes v itself, so an alias never holds a copy.
    b->value->scale(2);
    EXPECT_EQ(printed(v->value), "[2 4 6]\n");
    v->value->set3(3, 4, 0);
    // After v changes to (3, 4, 0), b gives the new length 5, not the old value.
    EXPECT_EQ(b->value->getvalue(), 5.0f);

    // A target name that is not in the table is refused with a type mismatch.
    EXPECT_EQ(code_of([&] { a->value->setalias(none); }), 5);
    // Loops are refused, directly or through the chain.
    EXPECT_EQ(code_of([&] { a->value->setalias(aa); }), 5);
    EXPECT_EQ(code_of([&] { a->value->setalias(ba); }), 5);
    // A refused retarget leaves the previous chain b to a to v in place.
    EXPECT_EQ(b->value->id(), 4); // still intact

    // An alias that never got a target has no value.
    symbol *e = symbol::add("e", new sl_alias);
    // An alias with no target acts as an empty holder: id 0, no shadow map, and a type mismatch on
    // getvalue.
    EXPECT_EQ(e->value->id(), 0);
    EXPECT_EQ(e->value->askshadowmap(), nullptr);
    EXPECT_EQ(code_of([&] { e->value->getvalue(); }), 5);
    reset_world();
}

// Each row gives a scene, its expected output, and then the error code (-1 for none) with the
// cursor offset. The offset is the end of the failing command, e.g. 16 for "alias a,nothere;". No
// later command runs: "eval 1" and "echo no" print nothing. Row one's eval gives |(2,4,6)| =
// sqrt(56), about 7.48331, and redefining a name that is an alias writes through to its target.
const scene_case alias_scenes[] = {
    {"vector v,1,2,3; alias a,v; alias b,a; value b; scale b,2; value v; eval b;",
     "[1 2 3]\n[2 4 6]\n7.48331\n", -1, 0},
    {"varible x,1; varible y,2; alias a,x; eval a; alias a,y; eval a;", "1\n2\n", -1, 0},
    {"varible x,1; alias a,x; varible a,7; eval x;", "7\n", -1, 0},
    {"varible x,1; alias a,x; alias b,a; varible x,5; eval b;", "5\n", -1, 0},
    {"vector v,1,2,3; alias a,v; vecadd a,(1,1,1); value v;", "[2 3 4]\n", -1, 0},
    {"vector v,1,2,3; alias a,v; color a,4,5,6; value v;", "[4 5 6]\n", -1, 0},
    {"axes m,1,2,3,4,5,6,7,8,9; alias a,m; vector v,0,0,0; vecadd v,a.z; value v;", "[7 8 9]\n", -1, 0},
    {"axes m,1,2,3,4,5,6,7,8,9; alias a,m; eyeaxes a; value m;", "Ax [1 0 0]\nAy [0 1 0]\nAz [0 0 1]\n", -1, 0},
    {"alias a,nothere;", "", 5, 16},
    {"varible x,1; alias x,x;", "", 5, 23},
    {"alias a,a;", "", 5, 10},
    {"alias a,a; eval 1;", "", 5, 10},
    {"vector v,1,2,3; alias a,v; alias b,a; alias a,b;", "", 5, 48},
    {"varible x,1; alias a,x; alias b,a; alias c,b; alias a,c; echo no;", "", 5, 56},
    // Re-targeting that closes no loop is fine.
    {"varible x,1; varible y,2; alias a,x; alias b,a; alias a,y; eval b;", "2\n", -1, 0},
    {"vector v,1,2,3; alias a,v; scale a,0; eval a;", "0\n", -1, 0},
};

TEST(LangSymbols, AliasCommands)
{
    for (auto const &c : alias_scenes) expect_scene(c);
}

TEST(LangSymbols, LongAliasChain)
{
    std::string s = "varible a0,42;\n";
    // 20000 links make a chain long enough to test that it is followed without recursion depth
    // trouble. scale on the last link doubles a0 from 42 to 84.
    const int n = 20000;
    for (int i = 1; i <= n; i++) s += "alias a" + std::to_string(i) + ",a" + std::to_string(i - 1) + ";\n";
    s += "scale a" + std::to_string(n) + ",2;\n";
    s += "value a" + std::to_string(n) + ";\n";
    // Closing the chain from its start must be refused, not loop.
    s += "alias a1,a" + std::to_string(n) + ";\n";
    scene_run r = run_scene(s);
    EXPECT_EQ(r.out, "[84]\n");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, 5);
    // The text ends with a newline after the refused command, so the error cursor sits at size -
    // 1, just past its ';'.
    EXPECT_EQ(r.offset, (long)s.size() - 1);
}

TEST(LangSymbols, NameLengthInScenes)
{
    std::string n127(127, 'q'), n200(200, 'q');
    // A 200-character definition is stored under its first 127 characters, so the 127-character
    // name both evaluates and prints it.
    scene_run r = run_scene("varible " + n200 + ",5; eval " + n127 + "; value " + n127 + ";");
    EXPECT_FALSE(r.failed) << r.code;
    EXPECT_EQ(r.out, "5\n[5]\n");

    std::string t = "varible " + n200 + ",5; value " + n200 + ";";
    r = run_scene(t);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, 2);
    // Looking up the full 200-character name fails with code 2, the cursor at the end of the
    // scene.
    EXPECT_EQ(r.offset, (long)t.size());

    // One character beyond the stored 127 also fails to match.
    std::string u = "varible " + n127 + ",5; eval " + n127 + "q;";
    r = run_scene(u);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, 2);
}

} // namespace

namespace {

// A name takes the bytes it has, right behind its symbol, not a fixed field.
TEST(Symbols, NamesAreStoredAtTheirLength)
{
    reset_world();
    // The symbol struct itself is no larger than two pointers; its name lives elsewhere.
    EXPECT_LE(sizeof(symbol), 2 * sizeof(void *));
    const std::string names[] = {"a", "s12", std::string(127, 'q')};
    for (std::string const &n : names) {
        symbol *s = symbol::add(n.c_str(), new sl_varible(1));
        EXPECT_EQ(std::string(s->name), n);
        // The name's characters start directly after the symbol struct, in the same allocation.
        EXPECT_EQ((void *)s->name, (void *)(reinterpret_cast<char *>(s) + sizeof(symbol)));
        EXPECT_EQ(symbol::find(n.c_str()), s);
        // A lookup limited to the name's length ignores the "tail" that follows it.
        EXPECT_EQ(symbol::find((n + "tail").c_str(), n.size()), s);
    }
    reset_world();
}

} // namespace

namespace {

// Checks, as its symbol is deleted, that every later name of the table is
// still found, so that the index stays whole while the table empties.
struct index_probe : sl_varible {
    // The names in the order their symbols were added. Deletion is expected in the same order.
    static std::vector<std::string> *names;
    // Counts destructor calls. After the k-th deletion it is k, which is the index of the first
    // name not yet deleted.
    static std::size_t next;
    static int failures;
    ~index_probe() override
    {
        // Incrementing first makes the scan start after the name being deleted, so that name is
        // never checked against itself.
        next++;
        for (std::size_t k = next; k < names->size(); k++) {
            symbol *s = symbol::find((*names)[k].c_str());
            // The symbol found must carry exactly the name asked for. A null result or a wrong
            // match each count as one failure.
            if (!s || std::string(s->name) != (*names)[k]) failures++;
        }
    }
};
std::vector<std::string> *index_probe::names = nullptr;
std::size_t index_probe::next = 0;
int index_probe::failures = 0;

// Enough names to grow the index many times over; each is found as the first
// symbol of its name, by whole name and by text and length, and near misses
// are not.
TEST(Symbols, IndexOfManyNames)
{
    reset_world();
    const int n = 20000;
    std::vector<symbol *> first(n), second(n);
    for (int i = 0; i < n; i++) first[i] = symbol::add(("n" + std::to_string(i)).c_str(), new sl_varible((float)i));
    // A second symbol of every tenth name stays behind the first.
    for (int i = 0; i < n; i += 10) second[i] = symbol::add(("n" + std::to_string(i)).c_str(), new sl_varible(-1));
    for (int i = 0; i < n; i++) {
        std::string name = "n" + std::to_string(i);
        ASSERT_EQ(symbol::find(name.c_str()), first[i]) << name;
        // Text with a trailing ',' limited to the name's length finds the name, as a scene parser
        // would pass it.
        ASSERT_EQ(symbol::find((name + ",").c_str(), name.size()), first[i]) << name;
        ASSERT_EQ(symbol::find((name + "x").c_str()), nullptr) << name;
        // A length one short looks up the name minus its last digit. For i < 10 that leaves "n",
        // which has no symbol. For "n123" it leaves "n12", which is the first symbol of that name.
        ASSERT_EQ(symbol::find(name.c_str(), name.size() - 1), i < 10 ? nullptr : symbol::find(name.substr(0, name.size() - 1).c_str()));
    }
    EXPECT_EQ(symbol::find("n"), nullptr);
    EXPECT_EQ(symbol::find("m0"), nullptr);
    // 20000 first symbols plus 2000 duplicates, one for every tenth name.
    EXPECT_EQ(symbols.elements(), n + n / 10);
    reset_world();
    // After the reset, a sample of every 97th name is checked to be absent.
    for (int i = 0; i < n; i += 97) EXPECT_EQ(symbol::find(("n" + std::to_string(i)).c_str()), nullptr);
}

// The table empties in definition order; after each symbol goes, every later
// name is still indexed.
TEST(Symbols, IndexStaysWholeAsTheTableEmpties)
{
    reset_world();
    std::vector<std::string> names;
    // 600 names built from a scattered numbering, so definition order differs from numeric order.
    for (int i = 0; i < 600; i++) names.push_back("p" + std::to_string(i * 7919 % 1000));
    index_probe::names = &names;
    index_probe::next = 0;
    index_probe::failures = 0;
    // Each symbol is an index_probe, so each deletion during reset_world runs the scan over all
    // later names.
    for (std::string const &s : names) symbol::add(s.c_str(), new index_probe);
    reset_world();
    // Every symbol was deleted exactly once, in the order its name appears in names.
    EXPECT_EQ(index_probe::next, names.size());
    EXPECT_EQ(index_probe::failures, 0);
    index_probe::names = nullptr;
}

} // namespace

namespace {

// Short names share a pooled slot with their symbol, and long ones do not;
// emptying the table gives every slot back.
TEST(Symbols, ShortNamesArePooledAndReleased)
{
    reset_world();
    // The slot count is read before adding, so slots held elsewhere do not affect the comparison.
    std::size_t before = smallpool<sizeof(symbol) + symbol::shortname + 1>::inuse();
    symbol *s = symbol::add("abcdefg", new sl_varible(1));
    symbol *l = symbol::add("abcdefgh", new sl_varible(2));
    // Of the two names, only the seven-character one takes a pooled slot. The eight-character name
    // is already too long for the pool.
    EXPECT_EQ(smallpool<sizeof(symbol) + symbol::shortname + 1>::inuse(), before + 1);
    EXPECT_TRUE((smallpool<sizeof(symbol) + symbol::shortname + 1>::owns(s)));
    EXPECT_FALSE((smallpool<sizeof(symbol) + symbol::shortname + 1>::owns(l)));
    EXPECT_EQ(symbol::find("abcdefg"), s);
    EXPECT_EQ(symbol::find("abcdefgh"), l);
    reset_world();
    // Resetting the table frees the pooled slot, so the count returns to where it started.
    EXPECT_EQ(smallpool<sizeof(symbol) + symbol::shortname + 1>::inuse(), before);
}

} // namespace
