#pragma once

// Shared by the writer tests: a scratch directory, whole-file reads and an empty analysis
// object whose histograms or points a test fills in, so each writer is checked on a known plot.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/mox.h"
#include "support/cli.h"

namespace outputtest {

// A fresh temporary directory, removed with everything in it afterwards.
using TempDir = cli::Sandbox;

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

// An object of nVectors equal values scanned silently at the threshold 0, which no distance
// lies below: no points, all counts 0, end marks set.
inline std::unique_ptr<mox> blankObject(int nVectors, int mode = MOX) {
    const mox::Series series(static_cast<std::size_t>(nVectors), 1.0f);
    return std::make_unique<mox>(series, series, 1, 1, 1, 0.0f, 0, 1, 0, mode, EUCLIDEAN);
}

// Stores the triples (a, b, value) as the scan would: in order, then the terminator.
inline void setPoints(mox& object, const std::vector<float>& triples) {
    object.points = triples;
    object.points.insert(object.points.end(), {-9999.0f, -9999.0f, -9999.0f});
    object.nRecurrences = static_cast<mox::Count>(triples.size() / 3);
    object.storePoints = 1;
}

}  // namespace outputtest
