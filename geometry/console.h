// The ends of console lines. Every line is flushed as it ends, so a long run
// shows how far it has come and its lines keep their order with anything
// else the process writes; a progress line ends in a carriage return, and
// the next line writes over it.
#ifndef PELLAR_GEOMETRY_CONSOLE_H
#define PELLAR_GEOMETRY_CONSOLE_H

#include <iostream>

inline void endline() { std::cout << "\n" << std::flush; }
inline void endprogress() { std::cout << "\r" << std::flush; }

#endif
