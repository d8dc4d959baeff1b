#pragma once

// Shared by the writer tests: a scratch directory, whole-file reads and an analysis object
// whose fields the test fills by hand, so each writer is checked on a known plot.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/mox.h"

namespace outputtest {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mox-output-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
        dir_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

// An object built silently from a two-value series, then given nVectors embedded vectors
// by hand (so no scan runs over a large plot): no points, all counts 0, end marks set.
inline std::unique_ptr<mox> blankObject(int nVectors, int mode = MOX) {
    auto object = std::make_unique<mox>(mox::Series{1.0f, 1.0f}, mox::Series{1.0f, 1.0f},
                                        1, 1, 1, 0.5f, 0, 1, 0, mode, EUCLIDEAN);
    object->x.assign(static_cast<std::size_t>(nVectors), 1.0f);
    object->y = object->x;
    object->nVectors = nVectors;
    object->nPoints = nVectors;
    object->mode = mode;
    object->distancePlot = false;
    object->nRecurrences = 0;
    object->points.clear();
    std::vector<mox::Count> empty(static_cast<std::size_t>(nVectors) + 2, 0);
    empty.back() = -1;
    for (auto* hist : {&object->histL, &object->histV, &object->histW, &object->cumhistL,
                       &object->cumhistV, &object->histT1, &object->histT2})
        *hist = empty;
    return object;
}

// Stores the triples (a, b, value) as the scan would: in order, then the terminator.
inline void setPoints(mox& object, const std::vector<float>& triples) {
    object.points = triples;
    object.points.insert(object.points.end(), {-9999.0f, -9999.0f, -9999.0f});
    object.nRecurrences = static_cast<mox::Count>(triples.size() / 3);
    object.storePoints = 1;
}

}  // namespace outputtest
