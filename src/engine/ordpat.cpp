#include "engine/ordpat.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "engine/analyse.h"
#include "engine/embedding.h"

namespace {

constexpr int maxPatternLength = 20;

// factorial[k] = k!, exact in 64 bits up to k = 20.
constexpr std::int64_t factorial[maxPatternLength + 1] = {
    1LL, 1LL, 2LL, 6LL, 24LL, 120LL, 720LL, 5040LL, 40320LL, 362880LL, 3628800LL,
    39916800LL, 479001600LL, 6227020800LL, 87178291200LL, 1307674368000LL,
    20922789888000LL, 355687428096000LL, 6402373705728000LL, 121645100408832000LL,
    2432902008176640000LL};

}  // namespace

std::int64_t orderPatternCode(float* a, int n) {
    for (int q = 0; q < n; ++q)
        if (std::isnan(a[q])) return factorial[n];
    // An arrangement is non-decreasing only if every position holds a smallest of the
    // values from there on.  At depth k the search therefore passes over whole subtrees of
    // (n-k-1)! arrangements until it places the first smallest value at k; the subtree under
    // that value always holds a sorted arrangement, so the search never backs out of it.
    std::int64_t code = 1;
    for (int k = 0; k < n - 1; ++k) {
        int smallest = k;
        for (int i = k + 1; i < n; ++i)
            if (a[i] < a[smallest]) smallest = i;
        code += (smallest - k) * factorial[n - k - 1];
        const float keep = a[k];  // the search's exchange, so deeper positions match it
        a[k] = a[smallest];
        a[smallest] = keep;
    }
    return code;
}

namespace engine {

bool orderPatterns(std::vector<float>& series, int columns, int m, int t, int nVectors, std::vector<float>& buffer) {
    // Formed in 64 bits: with t = 0 any m leaves vectors inside the series.
    const long long length = static_cast<long long>(m) * columns;
    const int n = static_cast<int>(std::clamp<long long>(length, 0, maxPatternLength + 1));
    buffer.assign(static_cast<std::size_t>(n), 0.0f);
    if (n < 2) return false;
    // The checks guarantee both; without them a release build leaves the series as it is.
    assert(n <= maxPatternLength && "order patterns of at most 20 components");
    assert(embedding::fits(series.size(), columns, m, t, nVectors) && "every embedded vector lies inside the series");
    if (n > maxPatternLength || !embedding::fits(series.size(), columns, m, t, nVectors)) return true;
    const std::size_t rowLength = static_cast<std::size_t>(columns);
    const std::size_t delayLength = static_cast<std::size_t>(t) * rowLength;
    for (int r = 0; r < nVectors; ++r) {
        const std::size_t first = static_cast<std::size_t>(r) * rowLength;
        for (int k = 0; k < m; ++k)
            for (int col = 0; col < columns; ++col)
                buffer[static_cast<std::size_t>(k) * rowLength + static_cast<std::size_t>(col)] =
                    series[first + static_cast<std::size_t>(k) * delayLength + static_cast<std::size_t>(col)];
        const std::int64_t code = orderPatternCode(buffer.data(), n);
        series[first] = static_cast<float>(code);  // exact up to n = 10, rounded beyond
    }
    return true;
}

}  // namespace engine
