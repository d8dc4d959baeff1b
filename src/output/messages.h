#pragma once

#include <string>

// The program's message lines on standard error, each flushed at once.
namespace messages {

// Writes one line, whatever bytes it holds (a token of a data file may hold NUL).
void line(const std::string& text);

// "ERROR: text" and "WARNING: text".
void error(const std::string& text);
void warning(const std::string& text);

}  // namespace messages
