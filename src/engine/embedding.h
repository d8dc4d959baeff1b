#pragma once

#include <cstddef>

// Whether the nVectors embedded vectors of dimension m and delay t all lie inside a series
// of `size` values in rows of `columns`: the last row they read is nVectors - 1 + (m - 1) * t.
// Every product is formed in 64 bits, so no setting can make the test wrap.
namespace embedding {

inline bool fits(std::size_t size, int columns, int m, int t, int nVectors) {
    if (columns < 1 || m < 1 || t < 0 || nVectors < 1) return false;
    const long long lastRow = static_cast<long long>(nVectors) - 1 + (static_cast<long long>(m) - 1) * t;
    return lastRow < static_cast<long long>(size / static_cast<std::size_t>(columns));
}

}  // namespace embedding
