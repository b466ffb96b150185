// The command interpreter of the scene language.
#ifndef PELLAR_LANGUAGE_PARSESCENE_H
#define PELLAR_LANGUAGE_PARSESCENE_H

// Runs the scene program in the NUL-terminated writable text; throws error.
void parsescene(char *text);

#endif
