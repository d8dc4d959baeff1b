#include "engine/mox.h"

// Not yet written: order patterns leave the series unchanged.
mox::Series mox::makeOP(Series series) { return series; }
std::int64_t mox::permute(int, float*, std::int64_t&) { return 0; }
int mox::swap(float& a, float& b) {
    const float keep = a;
    a = b;
    b = keep;
    return 0;
}
