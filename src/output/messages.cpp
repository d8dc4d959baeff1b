/*
 * Sends diagnostics to standard error through one routine; the error and warning forms only add a
 * prefix.
 */
#include "output/messages.h"

#include <cstdio>

namespace messages {

void line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void error(const std::string& text) { line("ERROR: " + text); }

void warning(const std::string& text) { line("WARNING: " + text); }

}  // namespace messages
