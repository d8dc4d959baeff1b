#pragma once

#include <type_traits>

// The two programs are built from the same sources; the x86_64i build is chosen by one
// compile definition, read here and nowhere else.  Every place that behaves differently
// tests `x86_64i` and says so in one comment.
namespace variant {

#ifdef MOX_X86_64I
inline constexpr bool x86_64i = true;
#else
inline constexpr bool x86_64i = false;
#endif

// Precision in which the scan holds a cell distance and tests it against the threshold.
using CellDistance = std::conditional_t<x86_64i, double, float>;

}  // namespace variant
