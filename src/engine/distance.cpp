/*
 * Measures two embedded vectors by the object's norm, unrounded; an unknown norm gives 0.
 */
#include "engine/mox.h"
#include "engine/norms.h"

long double mox::distance(const float* a, const float* b) const {
    // The delay is counted in values: t = 3 with 2 columns steps by 6.
    const norms::Shape shape{m, static_cast<long>(t) * columns, columns};
    switch (norm) {
    case EUCLIDEAN: return norms::Euclidean{shape}(a, b);
    case MAX: return norms::Maximum{shape}(a, b);
    case MIN: return norms::Minimum{shape}(a, b);
    case OP: return norms::OrderPattern{}(a, b);
    default: return 0.0L;
    }
}
