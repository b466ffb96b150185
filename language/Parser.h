// Lexical layer of the scene language: the scene error, its codes and the
// parser's cursor that the program entry reads to report it; the scanning
// helpers, the text and number argument readers and the expression evaluator.
//
// The scene text is one writable NUL-terminated buffer that lives for the
// whole run. Readers end an argument by writing a NUL into it and hand out
// pointers into it; nothing is copied.
#ifndef PELLAR_LANGUAGE_PARSER_H
#define PELLAR_LANGUAGE_PARSER_H

#include <vector>

enum errcode {
    err_operator = 0,
    err_expression = 1,
    err_symbol = 2,
    err_eof = 3,
    err_command = 4,
    err_type = 5,
    err_memory = 6,
    err_twice = 7,
    err_io = 8
};

extern const char *errname[9];
extern int code;  // errcode of the last scene error
extern char *pc;  // the command interpreter's position in the scene text

// The exception of the scene language; constructing it records the code.
class error {
public:
    explicit error(errcode c) { code = c; }
    const char *name() const { return errname[code]; }
    char *where() const { return pc; }
};

// ---- the scene text ---------------------------------------------------------
// The program holds the scene text once. Readers end an argument by cutting
// the text: writing a NUL over the byte after it. Within the text announced
// by scene_text_begin every cut is logged (a few bytes each) with the byte
// it replaced, so that the error report can put the text back as the file
// has it instead of keeping a second, untouched copy.
void scene_text_begin(char *text, unsigned long length);
// Puts back every byte cut since scene_text_begin; the text reads as the
// file again (the parse is over by then: argument texts run on).
void scene_text_restore();
// Stops logging and frees the log.
void scene_text_end();
// Writes the NUL at p, logging the byte it replaces.
void cut_text(char *p);

// ---- keyword tables -------------------------------------------------------
// A keyword table is an array of words closed by a sentinel word whose first
// byte is 0xB6. Write tables as
//     const char *const s_example[] = {"first", "second", KW_END};
// An index into a table is 1-based; 0 means no word matched.
typedef const char *const *kwtable;
#define KW_END "\xB6" "end"

// Index of the first word of `table` that `text` begins with and that is not
// followed by a letter or '_' (a digit does not stop a match, so a word must
// stand before a shorter word it extends by digits); 0 when none.
int complist(const char *text, kwtable table);
// The same without the test of the character after the word.
int complist2(const char *text, kwtable table);

// complist() over one table that is looked up again and again (the command
// words, once a command): the words are sorted by their first byte, so a
// look-up tries only those that can match, in table order.
class kwindex {
public:
    kwindex() = default;
    explicit kwindex(kwtable table);
    kwtable table() const { return words; }
    // complist(text, table()).
    int find(const char *text) const;

private:
    kwtable words = nullptr;
    // The indices of the words beginning with byte b (and of every empty
    // word, which any text begins with) are order[first[b]] to
    // order[first[b + 1] - 1].
    std::vector<unsigned short> order;
    unsigned first[257] = {};
};

// ---- character classes and scanning ---------------------------------------
// Blank, line feed, form feed and carriage return; tab is not white space.
char *skipws(char *p);
inline bool isnum(char c) { return (c >= '0' && c <= '9') || c == '.'; }
inline bool isletter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// p at '(': the matching ')'; the end of the text first raises code 1.
char *matchbracket(char *p);
// First position at or after p holding one of the characters; the end of the
// text first raises code 3.
char *findc(char *p, char c);
char *findc(char *p, char c1, char c2);
char *findc(char *p, char c1, char c2, char c3);
// First position holding c, or the terminating NUL; never fails.
char *findcz(char *p, char c);
// First position at bracket depth 0 holding c1 or c2, or the first ')' without
// a matching '('; the end of the text first raises code 3.
char *findcb(char *p, char c1, char c2);

// ---- argument readers -----------------------------------------------------
// Each takes the address of a cursor and advances it past the argument and its
// separator. On failure the cursor is left as documented with each reader.

// A quoted text, or a bare text ending at ',', ';' or '.'; NUL-terminated in
// place. A missing terminator raises code 3 and leaves the cursor unchanged.
char *gettextarg(char **cursor);
// The same, with the text's length (it holds no NUL before its end).
char *gettextarg(char **cursor, unsigned long *length);
// An expression ending at ',' or ';' at bracket depth 0, or at an unmatched
// ')'. The cursor is set to the expression's first non-blank character before
// it is evaluated, so a failure leaves it there.
float getnumarg(char **cursor);
// A number argument whose integer part (toward zero) is taken; values outside
// the int range saturate and NaN gives 0.
int getintarg(char **cursor);

// ---- expressions ----------------------------------------------------------
// Operator codes 0..10 (+ - * / ^ = > < <> >= <=) and 11, no operator.
struct operatorinfo {
    signed char pri, len;
};
extern const operatorinfo operators[12];

// The expression functions of the common language; each word includes its
// opening bracket.
extern const char *const singops[];

// Value of the expression text [from, to).
float parse(char *from, char *to);
// Value of the single operand text [from, to).
float parsesing(char *from, char *to);
// Position just after the operand that starts at p.
char *findoperand(char *p);
// The operator code at p; a character that begins no operator raises code 0.
int dualop(const char *p);

// Nested evaluations deeper than this raise a scene error instead of running
// the stack out.
const int max_expression_depth = 1000;

#endif
