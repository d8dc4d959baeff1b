/*
 * Slow fallback that lets std::to_chars round exactly to six significant digits.
 */
#include "output/numtext.h"

#include <charconv>

namespace numtext::detail {

char* appendGeneral6Exact(char* p, double v) {
    return std::to_chars(p, p + 32, v, std::chars_format::general, 6).ptr;
}

}  // namespace numtext::detail
