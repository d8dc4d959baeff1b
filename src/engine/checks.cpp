#include "engine/checks.h"

#include <cstdint>

namespace engine {

std::string settingsError(const Params& p, std::size_t xValues, std::size_t yValues) {
    if (p.mode != Mode::MOX && yValues != xValues) return "length of input data series does not match";
    if (xValues == 0) return "length of data is zero";
    if (p.m < 1) return "embedding dimension must be at least 1";
    if (p.t < 0) return "embedding delay must not be negative";
    // A column count of 0 (every line blank but for delimiters that are digits) leaves no row.
    // (m - 1) * t reaches 2^62 at most: it is formed in 64 bits.
    const std::int64_t rows =
        p.columns < 1 ? 0 : static_cast<std::int64_t>(xValues / static_cast<std::size_t>(p.columns));
    if (rows - static_cast<std::int64_t>(p.m - 1) * p.t < 1) return "data too short for embedding dimension and delay";
    if (p.norm == Norm::OP && static_cast<std::int64_t>(p.m) * p.columns > 20)
        return "order patterns need m*columns of at most 20";
    return "";
}

}  // namespace engine
