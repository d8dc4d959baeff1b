#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/analyse.h"

namespace engine {

// Which properties of the data a surrogate keeps.
enum class NullModel {
    shuffle,  // the values (rows in a random order): no correlation at all
    ft,       // the Fourier amplitudes (phases randomised): a linear Gaussian process
    aaft,     // the values and about the amplitudes: a static transform of a linear Gaussian process
    iaaft,    // the values exactly and the amplitudes closely (iterated)
};

// Surrogate k (k >= 1) of rows [x.begin, x.end) of a series of `columns` values per row, as
// rows of the same shape: the same seed and k give the same surrogate, whatever else is made
// at the same time.  iaaft stops when the ranks no longer change, or after `iterations`
// (0: the rows in a random order).  Safe to call from several threads at once.
// Precondition: columns >= 1, 1 <= rows < 2^31, every value finite, iterations >= 0.
std::vector<float> surrogate(const Rows& x, int columns, NullModel model, std::uint64_t seed, std::uint64_t k,
                             int iterations);

// How far the Fourier amplitudes of `surrogate` (rows of the same shape as x) lie from x's:
// sqrt(sum (|S_f| - |X_f|)^2 / sum |X_f|^2) over f = 0 .. R/2 of every column; 0 when x has no
// power.  Precondition: as surrogate's.
double spectralError(const Rows& x, int columns, const std::vector<float>& surrogate);

// The keyword of a null model ("shuffle", "ft", "aaft", "iaaft"), and back; false for another word.
const char* nullModelName(NullModel model);
bool nullModelOf(const char* name, NullModel& model);

}  // namespace engine
