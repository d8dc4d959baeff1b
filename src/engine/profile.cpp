/*
 * Turns a diagonal's point count into a rate: 3 points at lag -2 of 8 vectors give 3 / 6 = 0.5.
 */
#include "engine/profile.h"

#include <cstdlib>
#include <limits>

namespace engine {

float lagRate(Count points, int nVectors, int w, long k) {
    const long cells = nVectors - std::labs(k);
    if (std::labs(k) < w || cells <= 0) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(static_cast<double>(points) / static_cast<double>(cells));
}

}  // namespace engine
