#include "language/Parser.h"

const char *errname[9] = {"Unknown operator", "Unexpected end of expresion", "Unknown symbol",
                          "Unexpected end of file", "Unknown command", "Type mismatch",
                          "No memory", "Symbol declared twice", "I/O error"};
int code;
char *pc;
