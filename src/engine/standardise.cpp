/*
 * Rescales each column on its own in separate passes for mean, deviation and output, as the
 * deviation needs the finished mean. The pair overload applies this to both series of an analysis.
 */
#include "engine/standardise.h"

#include <cmath>

namespace engine {

std::vector<float> standardised(const float* values, std::size_t begin, std::size_t end, int columns) {
    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t rows = end - begin;
    // Input is read from row begin but output starts at row 0: with begin = 100, row 100 lands in
    // out's row 0.
    const float* first = values + begin * width;
    std::vector<float> out(rows * width);
    for (std::size_t col = 0; col < width; ++col) {
        double sum = 0;
        for (std::size_t r = 0; r < rows; ++r) sum += static_cast<double>(first[r * width + col]);
        const double mean = sum / static_cast<double>(rows);
        double squares = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const double deviation = static_cast<double>(first[r * width + col]) - mean;
            squares += deviation * deviation;
        }
        const double sd = std::sqrt(squares / static_cast<double>(rows));
        for (std::size_t r = 0; r < rows; ++r) {
            const double centred = static_cast<double>(first[r * width + col]) - mean;
            // Values 2 and 4 have mean 3 and deviation 1, giving -1 and 1; the test avoids
            // dividing by 0 in a constant column.
            out[r * width + col] = static_cast<float>(sd > 0 ? centred / sd : 0.0);
        }
    }
    return out;
}

StandardisedPair standardised(const Rows& x, const Rows& y, const Params& params) {
    StandardisedPair pair;
    pair.x = standardised(x.values, x.begin, x.end, params.columns);
    // Copies pair.x, so x must be standardised first.
    pair.y = params.mode == Mode::MOX || !y.values ? pair.x : standardised(y.values, y.begin, y.end, params.columns);
    return pair;
}

}  // namespace engine
