#pragma once

#include <cmath>
#include <cstdint>

// The engine's one random generator: O'Neill's pcg32 (64-bit linear congruential state, XSH RR
// output of 32 bits), seeded as the generator's reference seeding does, with the stream chosen
// by the increment (stream << 1) | 1.  Uniform doubles, bounded integers and Gaussians are made
// here from its outputs, not by the standard library's distributions, whose results differ from
// one library to another: the same seed and stream give the same numbers everywhere.
namespace engine {

class Pcg32 {
public:
    // The generator of `seed` on stream `stream` (pcg32_srandom_r(seed, stream)).
    Pcg32(std::uint64_t seed, std::uint64_t stream) : state_(0), increment_((stream << 1) | 1u) {
        next();
        state_ += seed;
        next();
    }

    // The next 32-bit output.
    std::uint32_t next() {
        const std::uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + increment_;
        const auto xorShifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
        const auto rotation = static_cast<std::uint32_t>(old >> 59);
        return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    }

    // A uniform double in [0, 1) on the grid of 2^-53: 27 bits of one output above 26 of the next.
    double uniform() {
        const std::uint32_t high = next() >> 5;
        const std::uint32_t low = next() >> 6;
        return (static_cast<double>(high) * 67108864.0 + static_cast<double>(low)) * (1.0 / 9007199254740992.0);
    }

    // A uniform integer in [0, bound), unbiased (Lemire's multiply-shift, rejecting the short
    // remainder).  Precondition: bound >= 1.
    std::uint32_t below(std::uint32_t bound) {
        std::uint64_t product = static_cast<std::uint64_t>(next()) * bound;
        auto low = static_cast<std::uint32_t>(product);
        if (low < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;  // 2^32 mod bound
            while (low < threshold) {
                product = static_cast<std::uint64_t>(next()) * bound;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

    // A standard normal value by Box-Muller on two uniform doubles u, v (the cosine branch only):
    // sqrt(-2 ln(1 - u)) cos(2 pi v), 1 - u in (0, 1] so the logarithm is finite.
    double gaussian() {
        const double u = uniform();
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(1.0 - u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::uint64_t state_;      // the linear congruential state
    std::uint64_t increment_;  // odd: selects the stream
};

}  // namespace engine
