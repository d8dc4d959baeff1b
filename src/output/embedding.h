#pragma once

#include <ostream>
#include <string>

#include "engine/estimate.h"

// The report of an estimate of the embedding: the values chosen and the rules that chose
// them, the table of the false nearest neighbours and Cao's E1 and E2, and `suggested`, a
// command line that analyses with those values.
void printEmbeddingReport(std::ostream& out, const engine::Embedding& found, const std::string& suggested);

// The mutual information, one line "k I(k)" per delay, and the false nearest neighbours, one
// line "m FNN(m) E1(m) E2(m)" per dimension, with "%.9g" values ("nan" where undefined).
// Each file is replaced; false after writing its error.
bool writeMutualInformation(const std::string& name, const engine::Embedding& found);
bool writeFalseNeighbours(const std::string& name, const engine::Embedding& found);
