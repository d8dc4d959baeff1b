#pragma once

#include <cstdint>
#include <vector>

// Order-pattern code of the n components in a[0 .. n-1]: the position, in the exchange
// order of mox::permute, of the first arrangement that sorts them ascending, or n! when
// none does (a NaN component).  Computed in O(n^2) without visiting the arrangements;
// a is left rearranged.
// Precondition: 2 <= n <= 20 (21! passes 64 bits).
std::int64_t orderPatternCode(float* a, int n);

namespace engine {

// The threshold of an order-pattern plot: cells whose codes are equal are recurrent.
inline constexpr float patternThreshold = 0.001f;

// Replaces the first value of each of the nVectors embedded vectors of `series` (m components
// t rows apart, rows of `columns` values) by its order-pattern code, using `buffer` for the
// components of one vector.  Returns false, leaving the series as it is, when a vector has
// fewer than two components.
// Precondition: m * columns <= 20 and every vector lies inside the series.
bool orderPatterns(std::vector<float>& series, int columns, int m, int t, int nVectors, std::vector<float>& buffer);
inline bool orderPatterns(std::vector<float>& series, int columns, int m, int t, int nVectors) {
    std::vector<float> buffer;
    return orderPatterns(series, columns, m, t, nVectors, buffer);
}

}  // namespace engine
