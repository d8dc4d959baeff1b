#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "output/messages.h"

// Helpers shared by the file writers: every writer opens its file in place (so a name such
// as /dev/stdout works), writes through the stream's buffer and checks the stream after
// closing.  Messages are one line on standard error, flushed.
namespace outfile {

// Opens `name` for writing, replacing its content; reports a failure and returns false.
inline bool open(std::ofstream& out, const std::string& name) {
    // Text already printed must reach standard output before a file named /dev/stdout does.
    std::fflush(stdout);
    out.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (out.is_open()) return true;
    messages::error("could not open " + name);
    return false;
}

// Closes the stream and reports any failure since it was opened.
inline bool close(std::ofstream& out, const std::string& name) {
    out.close();
    if (!out.fail()) return true;
    messages::error("could not write " + name);
    return false;
}

}  // namespace outfile
