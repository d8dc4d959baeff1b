#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver/datafile.h"

// A text handed to the reader in pieces, as a pipe or a file read in parts hands it over.
namespace pieces {

// How the text comes: the lengths of the pieces its source gives, in turn and again (a read
// that asks for less takes less), the bytes of the reader's buffer (it grows for a line or
// number longer than that), whether the reader is told the text's length, and whether the
// source can give the text again.
struct Plan {
    std::vector<std::size_t> lengths;
    std::size_t buffer = TextReader::defaultBuffer;
    bool lengthKnown = true;
    bool rewindable = false;
};

// A reader of `text` from its start as `plan` says.  Precondition: every length is >= 1.
TextReader readerOf(const std::string& text, const Plan& plan);

std::string describe(const Plan& plan);

}  // namespace pieces
