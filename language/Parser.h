// Lexical layer of the scene language: the scene error, its codes and the
// parser's cursor that the program entry reads to report it.
#ifndef PELLAR_LANGUAGE_PARSER_H
#define PELLAR_LANGUAGE_PARSER_H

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

#endif
