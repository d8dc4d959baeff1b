#pragma once

#include <cmath>
#include <type_traits>

#include "engine/variant.h"

// The distance norms between two embedded vectors.  Each takes iterators to the first value
// of the two vectors' first rows; component (k, col) lies at k * step + col, step = t * columns.
// Every difference is formed from the two single-precision values in extended precision.
namespace norms {

struct Shape {
    int m;        // embedding dimension
    long step;    // t * columns: distance between the rows of one vector
    int columns;  // values per row
};

// Calls f with the difference of each component pair, rows outer and columns inner.
template <class F>
void forEachDifference(const Shape& s, const float* a, const float* b, F&& f) {
    for (int k = 0; k < s.m; ++k) {
        const float* ak = a + k * s.step;
        const float* bk = b + k * s.step;
        for (int col = 0; col < s.columns; ++col)
            f(static_cast<long double>(ak[col]) - static_cast<long double>(bk[col]));
    }
}

struct Euclidean {
    Shape s;
    long double operator()(const float* a, const float* b) const {
        long double sum = 0.0L;
        forEachDifference(s, a, b, [&](long double diff) { sum += diff * diff; });
        return std::sqrt(sum);
    }
};

struct Maximum {
    Shape s;
    long double operator()(const float* a, const float* b) const {
        long double largest = 0.0L;
        forEachDifference(s, a, b, [&](long double diff) {
            if (std::fabs(diff) > largest) largest = std::fabs(diff);  // a NaN difference never replaces it
        });
        return largest;
    }
};

// Shown to the user as the minimum norm: the sum of the absolute differences.
struct Minimum {
    Shape s;
    long double operator()(const float* a, const float* b) const {
        // mox_x86_64i keeps the running sum in extended precision; mox rounds it per term.
        using Sum = std::conditional_t<variant::x86_64i, long double, float>;
        Sum sum = 0;
        forEachDifference(s, a, b, [&](long double diff) {
            sum = static_cast<Sum>(sum + std::fabs(diff));  // rounded per term in mox: the digits depend on it
        });
        return sum;
    }
};

// On order-pattern codes only the first value of each vector counts.
struct OrderPattern {
    long double operator()(const float* a, const float* b) const {
        return std::fabs(static_cast<long double>(a[0]) - static_cast<long double>(b[0]));
    }
};

// An unknown norm code measures every distance as 0.
struct Zero {
    long double operator()(const float*, const float*) const { return 0.0L; }
};

}  // namespace norms
