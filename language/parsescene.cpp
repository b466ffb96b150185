#include "language/parsescene.h"

#include "language/Parser.h"

void parsescene(char *text)
{
    pc = text;
    while (*pc == ' ' || *pc == '\n' || *pc == '\r' || *pc == '\f') pc++;
    if (*pc) throw error(err_command);
}
