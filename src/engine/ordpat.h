#pragma once

#include <cstdint>

// Order-pattern code of the n components in a[0 .. n-1]: the position, in the exchange
// order of mox::permute, of the first arrangement that sorts them ascending, or n! when
// none does (a NaN component).  Computed in O(n^2) without visiting the arrangements;
// a is left rearranged.
// Precondition: 2 <= n <= 20 (21! passes 64 bits).
std::int64_t orderPatternCode(float* a, int n);
