#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver/datafile.h"

// The reader as it was first written: each number's text copied into a string of its own and
// converted by strtof.  Slow and plain on purpose; the reader of the program must give the
// same values, bit for bit, and stop at the same place for the same reason.
namespace reference {

bool readValuesThroughStrings(const std::string& text, char delimiter, std::vector<float>& values, ReadStop& stop,
                              int columns = 0, std::size_t limit = engine::maxValues);

}  // namespace reference
