#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Stored distances of a distance plot are decided from a double estimate unless it lies too
// close to a rounding boundary between two floats.
namespace engine::scan {

// Whether the float nearest to the double d could differ from the float nearest to the
// extended value it estimates, which lies within tolerance * d of it: that is, whether a
// rounding boundary between two floats lies that close to d.  Precondition: d >= 0, finite.
inline bool nearFloatTie(double d, double tolerance) {
    const float f = static_cast<float>(d);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const std::uint32_t upBits = bits + 1, downBits = bits == 0 ? 0 : bits - 1;
    float up, down;
    std::memcpy(&up, &upBits, sizeof up);
    std::memcpy(&down, &downBits, sizeof down);
    const double slack = tolerance * d;
    return (static_cast<double>(f) + static_cast<double>(up)) / 2 - d <= slack ||
           d - (static_cast<double>(f) + static_cast<double>(down)) / 2 <= slack;
}

// nearFloatTie for a fixed tolerance, from the bits of d: a float keeps the leading 24 of the
// 53 significant bits of a double, so within a binade the rounding boundaries are the doubles
// whose lower 29 bits are 1 followed by zeros, and the distance from d to the nearest, in
// units of d's last place, bounds how near it lies.  Floats below the normal range keep fewer
// bits: tiny values take nearFloatTie itself.
class FloatTieGuard {
public:
    explicit FloatTieGuard(double tolerance)
        : tolerance_(tolerance), slack_(static_cast<std::uint64_t>(std::ceil(tolerance * 0x1p53)) + 1) {}

    bool near(double d) const {
        if (d < 0x1p-100) return nearFloatTie(d, tolerance_);
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        constexpr std::uint64_t half = std::uint64_t{1} << 28;
        const std::uint64_t dropped = bits & ((half << 1) - 1);
        return (dropped > half ? dropped - half : half - dropped) <= slack_;
    }

private:
    double tolerance_;
    std::uint64_t slack_;  // the tolerance at the top of a binade, in units of the last place
};

}  // namespace engine::scan
