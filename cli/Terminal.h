#pragma once

#include <cstdio>
#include <string>

// The little the read-outs need to know of a terminal. Every call is harmless on a file or a
// pipe.
namespace terminal {

// True when `stream` goes to a terminal: lines may then be rewritten in place.
bool isTerminal(std::FILE *stream);
// True when standard input comes from a terminal, so that somebody can be asked.
bool inputIsTerminal();
// Rewrites the current line of `stream` with `text`, cut to the terminal's width: a line that
// wrapped would leave the carriage return rewriting only its last row.
void rewriteLine(std::FILE *stream, std::string text);
// Clears the current line of `stream`.
void clearLine(std::FILE *stream);

}  // namespace terminal
