// The ends of console lines. Every line is flushed as it ends, so a long run
// shows how far it has come and its lines keep their order with anything
// else the process writes; a progress line ends in a carriage return, and
// the next line writes over it.
//
// Progress lines come one per picture row, and flushing each costs a system
// call. Only a terminal shows them as they come; into a file or a pipe they
// leave with the stream's buffer, and the next whole line or anything
// written to standard error (which is tied to standard output) still flushes
// them first, so the bytes and their order are the same.
#ifndef PELLAR_GEOMETRY_CONSOLE_H
#define PELLAR_GEOMETRY_CONSOLE_H

#include <iostream>

// Whether standard output is a terminal; asked of the system once.
bool console_is_terminal();

inline void endline() { std::cout << "\n" << std::flush; }
inline void endprogress()
{
    std::cout << "\r";
    if (console_is_terminal()) std::cout << std::flush;
}

#endif
