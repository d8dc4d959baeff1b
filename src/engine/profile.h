#pragma once

#include "engine/result.h"

namespace engine {

// The recurrence rate of the diagonal of lag k = j - i in a plot of nVectors² cells: its
// `points` recurrence points as a share of its cells, NaN where the Theiler window w (or the
// plot's edge) leaves it no cell.
float lagRate(Count points, int nVectors, int w, long k);

}  // namespace engine
