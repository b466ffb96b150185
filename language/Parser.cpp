#include "language/Parser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/misc.h"
#include "geometry/pi.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "language/variant.h"

const char *errname[9] = {"Unknown operator",      "Unexpected end of expresion", "Unknown symbol",
                          "Unexpected end of file", "Unknown command",             "Type mismatch",
                          "No memory",             "Symbol declared twice",       "I/O error"};
int code = 0;
char *pc = nullptr;

// ---- the scene text ---------------------------------------------------------
namespace {
char *text_base = nullptr;
unsigned long text_length = 0;
// Each cut as the distance from the previous cut's offset (zigzag, seven
// bits a byte) followed by the byte it replaced. Arguments are read mostly
// left to right, so most cuts take two bytes. Kept in fixed chunks rather
// than one growing array, which would hold up to twice the log's bytes (some
// ten a sphere in a large scene).
class cut_log {
public:
    void push_back(unsigned char b)
    {
        if (room == 0) {
            chunks.emplace_back(new unsigned char[chunk]);
            room = chunk;
        }
        chunks.back()[chunk - room--] = b;
    }
    std::size_t size() const { return chunks.size() * chunk - room; }
    unsigned char operator[](std::size_t i) const { return chunks[i / chunk][i % chunk]; }
    void clear()
    {
        std::vector<std::unique_ptr<unsigned char[]>>().swap(chunks);
        room = 0;
    }

private:
    static constexpr std::size_t chunk = 16384;
    std::vector<std::unique_ptr<unsigned char[]>> chunks;
    std::size_t room = 0;
};

cut_log cuts;
unsigned long last_cut = 0;

void put_varint(unsigned long long v)
{
    while (v >= 0x80) {
        cuts.push_back((unsigned char)(v | 0x80));
        v >>= 7;
    }
    cuts.push_back((unsigned char)v);
}
} // namespace

void scene_text_begin(char *text, unsigned long length)
{
    text_base = text;
    text_length = length;
    cuts.clear();
    last_cut = 0;
}

void scene_text_end()
{
    text_base = nullptr;
    text_length = 0;
    cuts.clear();
    last_cut = 0;
}

void cut_text(char *p)
{
    if (text_base && p >= text_base && p < text_base + text_length && *p) {
        unsigned long at = (unsigned long)(p - text_base);
        long long d = (long long)at - (long long)last_cut;
        put_varint(d < 0 ? ((unsigned long long)(-d) << 1) - 1 : (unsigned long long)d << 1);
        cuts.push_back((unsigned char)*p);
        last_cut = at;
    }
    *p = 0;
}

void scene_text_restore()
{
    if (!text_base) return;
    unsigned long at = 0;
    std::size_t k = 0;
    while (k < cuts.size()) {
        unsigned long long v = 0;
        int shift = 0;
        while (cuts[k] & 0x80) {
            v |= (unsigned long long)(cuts[k++] & 0x7f) << shift;
            shift += 7;
        }
        v |= (unsigned long long)cuts[k++] << shift;
        long long d = (v & 1) ? -(long long)((v + 1) >> 1) : (long long)(v >> 1);
        at = (unsigned long)((long long)at + d);
        unsigned char was = cuts[k++];
        // A byte cut twice was logged twice; the first entry holds the
        // file's byte, and a later one finds it already back.
        if (text_base[at] == 0) text_base[at] = (char)was;
    }
}

// ---- keyword tables -------------------------------------------------------
static inline bool is_sentinel(const char *word) { return (unsigned char)word[0] == 0xB6; }

// Index of the first word that `text` begins with; with `whole`, the word
// must also not run on into a letter or '_' (digits do not stop it).
static int match_word(const char *text, kwtable table, bool whole)
{
    for (int i = 0; !is_sentinel(table[i]); i++) {
        const char *w = table[i];
        const char *t = text;
        while (*w && *t == *w) {
            w++;
            t++;
        }
        if (!*w && (!whole || !isletter(*t))) return i + 1;
    }
    return 0;
}

int complist(const char *text, kwtable table) { return match_word(text, table, true); }

kwindex::kwindex(kwtable table) : words(table)
{
    for (unsigned b = 0; b < 256; b++) {
        first[b] = (unsigned)order.size();
        for (unsigned i = 0; !is_sentinel(table[i]); i++) {
            unsigned char c = (unsigned char)table[i][0];
            if (c == b || c == 0) order.push_back((unsigned short)i);
        }
    }
    first[256] = (unsigned)order.size();
}

int kwindex::find(const char *text) const
{
    unsigned char b = (unsigned char)text[0];
    for (unsigned k = first[b]; k < first[b + 1]; k++) {
        unsigned i = order[k];
        const char *w = words[i];
        const char *t = text;
        while (*w && *t == *w) {
            w++;
            t++;
        }
        if (!*w && !isletter(*t)) return (int)i + 1;
    }
    return 0;
}

int complist2(const char *text, kwtable table) { return match_word(text, table, false); }

// ---- scanning ---------------------------------------------------------------
char *skipws(char *p)
{
    while (*p == ' ' || *p == '\n' || *p == '\f' || *p == '\r') p++;
    return p;
}

char *matchbracket(char *p)
{
    int depth = 0;
    for (;; p++) {
        char c = *p;
        if (!c) throw error(err_expression);
        if (c == '(') depth++;
        else if (c == ')' && --depth == 0) return p;
    }
}

char *findc(char *p, char c)
{
    for (;; p++) {
        if (*p == c) return p;
        if (!*p) throw error(err_eof);
    }
}

char *findc(char *p, char c1, char c2)
{
    for (;; p++) {
        if (*p == c1 || *p == c2) return p;
        if (!*p) throw error(err_eof);
    }
}

char *findc(char *p, char c1, char c2, char c3)
{
    for (;; p++) {
        if (*p == c1 || *p == c2 || *p == c3) return p;
        if (!*p) throw error(err_eof);
    }
}

char *findcz(char *p, char c)
{
    while (*p && *p != c) p++;
    return p;
}

char *findcb(char *p, char c1, char c2)
{
    int depth = 0;
    for (;; p++) {
        char c = *p;
        if (!c) throw error(err_eof);
        if (depth == 0 && (c == c1 || c == c2)) return p;
        if (c == '(') depth++;
        else if (c == ')' && --depth < 0) return p;
    }
}

// ---- argument readers -------------------------------------------------------
char *gettextarg(char **cursor)
{
    unsigned long length;
    return gettextarg(cursor, &length);
}

char *gettextarg(char **cursor, unsigned long *length)
{
    char *p = skipws(*cursor);
    if (*p == '"') {
        char *text = p + 1;
        char *close = text;
        while (*close && *close != '"') close++;
        if (!*close) throw error(err_eof);
        char *sep = close + 1;
        while (*sep && *sep != ',' && *sep != ';') sep++;
        if (!*sep) throw error(err_eof);
        cut_text(close);
        *cursor = sep + 1;
        *length = (unsigned long)(close - text);
        return text;
    }
    char *end = p;
    while (*end && *end != ',' && *end != ';' && *end != '.') end++;
    if (!*end) throw error(err_eof);
    cut_text(end);
    *cursor = end + 1;
    *length = (unsigned long)(end - p);
    return p;
}

float getnumarg(char **cursor)
{
    char *p = skipws(*cursor);
    *cursor = p;
    int depth = 0;
    char *q = p;
    for (;; q++) {
        char c = *q;
        if (!c) throw error(err_eof);
        if (c == '(') depth++;
        else if (c == ')') {
            if (--depth < 0) break;
        } else if ((c == ',' || c == ';') && depth == 0)
            break;
    }
    // The expression is ended here only while it is evaluated; the byte
    // goes back also when the evaluation fails.
    char terminator = *q;
    *q = 0;
    float v;
    try {
        v = parse(p, q);
    } catch (...) {
        *q = terminator;
        throw;
    }
    *q = terminator;
    *cursor = q + 1;
    return v;
}

int getintarg(char **cursor) { return float2int(getnumarg(cursor)); }

// ---- expressions ------------------------------------------------------------
const operatorinfo operators[12] = {{0, 1}, {0, 1}, {1, 1}, {1, 1}, {2, 1}, {3, 1},
                                    {3, 1}, {3, 1}, {3, 2}, {3, 2}, {3, 2}, {100, 100}};

const char *const singops[] = {"sin(", "cos(", "sqr(", "tan(", "ctg(", "exp(", "log(", "scl(", KW_END};

namespace {
// Nesting of parse() calls in force: brackets and function arguments go one
// level deeper, a flat chain of operators does not. Past the bound the
// expression is refused as unreadable (code 1, "Unexpected end of
// expresion") rather than letting hostile text run the stack out.
int expression_depth = 0;

struct depth_guard {
    depth_guard()
    {
        if (++expression_depth > max_expression_depth) {
            expression_depth--;
            throw error(err_expression);
        }
    }
    ~depth_guard() { expression_depth--; }
    depth_guard(depth_guard const &) = delete;
    depth_guard &operator=(depth_guard const &) = delete;
};

bool is_comparison(int op) { return op >= 5 && op <= 10; }

// Powers of ten that a float holds exactly (5^10 < 2^24).
const float exact_tens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// A decimal number of digits with at most one decimal point, as the formatted
// scan "%f" reads it; it stops at `to`, at a second point or at any other
// character. A text without digits ("." alone) reads 0.
float read_number(const char *p, const char *to)
{
    const char *q = p;
    bool point = false;
    // The digits as a whole number m and the count of them after the point:
    // the text's value is m / 10^after exactly. While m is at most 2^24 and
    // the power of ten at most 10^10, both are floats without rounding, and
    // one float division rounds their exact quotient once, to the nearest
    // float, as strtof rounds the decimal: the same float, without strtof's
    // general (and slow) conversion. Anything larger goes to strtof.
    std::uint32_t m = 0;
    int after = 0;
    bool exact = true;
    while (q < to && ((*q >= '0' && *q <= '9') || (*q == '.' && !point))) {
        if (*q == '.') {
            point = true;
        } else if (exact) {
            m = m * 10u + (std::uint32_t)(*q - '0');
            after += point ? 1 : 0;
            exact = m <= (1u << 24) && after <= 10;
        }
        q++;
    }
    if (exact) return after ? (float)m / exact_tens[after] : (float)m;
    std::size_t n = (std::size_t)(q - p);
    char small[64];
    if (n < sizeof small) {
        std::memcpy(small, p, n);
        small[n] = 0;
        return std::strtof(small, nullptr);
    }
    std::string big(p, n);
    return std::strtof(big.c_str(), nullptr);
}

float fn_sin(char *a, char *b) { return (float)std::sin((double)parse(a, b)); }
float fn_cos(char *a, char *b) { return (float)std::cos((double)parse(a, b)); }
float fn_sqr(char *a, char *b) { return (float)std::sqrt((double)parse(a, b)); }
float fn_tan(char *a, char *b) { return (float)std::tan((double)parse(a, b)); }
// Not the cotangent: the tangent of the complement, with this constant for
// the right angle.
float fn_ctg(char *a, char *b) { return (float)std::tan(HALF_PI_D - (double)parse(a, b)); }
float fn_exp(char *a, char *b) { return (float)std::exp((double)parse(a, b)); }
float fn_log(char *a, char *b) { return (float)std::log((double)parse(a, b)); }

// Dot product of two vector arguments read from the function's text with a
// cursor of its own; they end as the vector reader ends them, which need not
// be at the function's closing bracket.
float fn_scl(char *a, char *)
{
    char *cursor = a;
    vec u = getvecarg(&cursor);
    vec v = getvecarg(&cursor);
    return u.x * v.x + u.y * v.y + u.z * v.z;
}
} // namespace

const function_handler common_functions[] = {fn_sin, fn_cos, fn_sqr, fn_tan,
                                             fn_ctg, fn_exp, fn_log, fn_scl};

int dualop(const char *p)
{
    switch (p[0]) {
    case '+':
        return 0;
    case '-':
        return 1;
    case '*':
        return 2;
    case '/':
        return 3;
    case '^':
        return 4;
    case '=':
        if (p[1] == '>') return 9;
        if (p[1] == '<') return 10;
        return 5;
    case '>':
        if (p[1] == '<') return 8;
        if (p[1] == '=') return 9;
        return 6;
    case '<':
        if (p[1] == '>') return 8;
        if (p[1] == '=') return 10;
        return 7;
    default:
        throw error(err_operator);
    }
}

char *findoperand(char *p)
{
    if (*p == '-' || *p == '+') p++;
    char c = *p;
    if (!c) throw error(err_expression);
    if (c == '(') return matchbracket(p) + 1;
    if (isnum(c)) {
        while (isnum(*p)) p++;
        return p;
    }
    if (isletter(c)) {
        while (isletter(*p)) p++;
        if (*p == '(') return matchbracket(p) + 1;
        return p;
    }
    return p;
}

namespace {
// The operators of the loosest priority at one level, in text order. A
// level's own few fit in place; a long flat chain goes to the heap, once
// per chain.
struct split_list {
    struct item {
        char *at;
        int op;
    };
    item few[8];
    std::vector<item> many;
    std::size_t count = 0;

    void add(char *at, int op)
    {
        if (count < 8) {
            few[count++] = {at, op};
            return;
        }
        if (count == 8) many.assign(few, few + 8);
        many.push_back({at, op});
        count++;
    }
    item const &operator[](std::size_t i) const { return count <= 8 ? few[i] : many[i]; }
};

// The operand end after the operator at p, as the walk of a level finds it.
char *next_operand_end(char *p, int op) { return findoperand(p + operators[op].len); }

float level_value(char *from, char *to);

// One operand chain at the loosest priority: [from, to) split at every
// operator of `pri`. The chain groups from the left, so it is the value of
// ((s0 op s1) op s2) ..., found here in one pass instead of one call per
// operator: nesting, not length, is what goes deeper.
float chain_value(char *from, char *to, int pri)
{
    split_list ops;
    char *end = findoperand(from);
    for (char *p = end;;) {
        int op = dualop(p);
        if (operators[op].pri == pri) ops.add(p, op);
        end = next_operand_end(p, op);
        if (end >= to) break;
        p = end;
    }
    std::size_t k = ops.count;
    auto segment_to = [&](std::size_t i) { return i + 1 < k ? ops[i + 1].at : to; };
    if (pri != operators[4].pri) {
        // Sums and products: each side in text order, every partial result
        // a float, as the left-grouped tree evaluates them.
        float acc = level_value(from, ops[0].at);
        for (std::size_t i = 0; i < k; i++) {
            int op = ops[i].op;
            float r = level_value(ops[i].at + operators[op].len, segment_to(i));
            switch (op) {
            case 0:
                acc = acc + r;
                break;
            case 1:
                acc = acc - r;
                break;
            case 2:
                acc = acc * r;
                break;
            default:
                acc = acc / r;
                break;
            }
        }
        return acc;
    }
    // Powers: every exponent is evaluated before its base, so the operands
    // are read from the right; the powers are then taken from the left.
    float few[9];
    std::vector<float> many;
    float *v = few;
    if (k + 1 > 9) {
        many.resize(k + 1);
        v = many.data();
    }
    for (std::size_t i = k; i > 0; i--) v[i] = level_value(ops[i - 1].at + operators[4].len, segment_to(i - 1));
    v[0] = level_value(from, ops[0].at);
    float acc = v[0];
    for (std::size_t i = 1; i <= k; i++) acc = (float)std::pow((double)acc, (double)v[i]);
    return acc;
}

// The value of [from, to) without a new nesting level: the segments of a
// chain hold only operators that bind tighter, so this goes at most one
// call deeper per priority.
float level_value(char *from, char *to)
{
    char *end = findoperand(from);
    if (end >= to) return parsesing(from, end);

    // Walk every operator at this level and find the loosest; the whole
    // level is checked before anything is evaluated.
    int splitop = 11;
    int splitpri = 100;
    for (char *p = end;;) {
        int op = dualop(p);
        int pri = operators[op].pri;
        if (pri <= splitpri) {
            splitop = op;
            splitpri = pri;
        }
        end = next_operand_end(p, op);
        if (end >= to) break;
        p = end;
    }
    if (is_comparison(splitop)) throw error(err_operator);
    return chain_value(from, to, splitpri);
}
} // namespace

float parse(char *from, char *to)
{
    // Most expressions are a plain number, perhaps negative. The general
    // path reads one exactly so when the text ends at `to` (no digit or
    // point runs on past it) and the nesting bound still admits a level:
    // it takes the sign, then the number, and multiplies them. That is
    // done here directly.
    if (expression_depth < max_expression_depth && !isnum(*to)) {
        char *p = from;
        float sign = 1.0f;
        if (*p == '-') {
            sign = -1.0f;
            p++;
        }
        char *q = p;
        while (q < to && isnum(*q)) q++;
        if (q == to && p < to) return sign * read_number(p, to);
    }
    depth_guard guard;
    return level_value(from, to);
}

float parsesing(char *from, char *to)
{
    float sign = 1.0f;
    char *p = from;
    if (*p == '-') {
        sign = -1.0f;
        p++;
    }
    if (*p == '+') p++;
    if (p >= to) throw error(err_expression);

    float v;
    if (*p == '(') {
        v = parse(p + 1, to - 1);
    } else if (isnum(*p)) {
        v = read_number(p, to);
    } else {
        int f = complist2(p, language->singops);
        if (f) {
            v = language->functions[f - 1](p + std::strlen(language->singops[f - 1]), to - 1);
        } else {
            symbol *s = symbol::find(p, (std::size_t)(to - p));
            if (!s) throw error(err_symbol);
            // Whatever goes wrong while the value is read is reported as a
            // value of the wrong kind.
            try {
                v = s->value->getvalue();
            } catch (error &) {
                throw error(err_type);
            }
        }
    }
    return sign * v;
}
