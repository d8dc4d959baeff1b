#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The order of a series by value: a stable radix sort of the values' float bit patterns.
namespace engine {

// Buffers of argsort, kept between calls so a repeated sort allocates nothing.
struct ArgsortBuffers {
    std::vector<std::uint64_t> keyed;    // key << 32 | row, in the order of the last pass
    std::vector<std::uint64_t> scratch;  // the other half of each pass
};

// order[i] = the row of the i-th smallest of values[0 .. n): by value as floats, equal values
// (-0 and +0 among them) by row.  Doubles are ranked as rounded to float.
// Precondition: n < 2^32, no NaN, order holds n places.
void argsort(const float* values, std::size_t n, std::uint32_t* order, ArgsortBuffers& buffers);
void argsort(const double* values, std::size_t n, std::uint32_t* order, ArgsortBuffers& buffers);

}  // namespace engine
