#pragma once

// Generated series for the examples and benchmarks; the same arguments always give the
// same values.
#include <array>
#include <random>
#include <vector>

namespace series {

inline double uniform01(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

constexpr int transient = 5000;  // steps discarded before the first sample

// x of the Lorenz system (sigma 10, rho 28, beta 8/3), fourth-order Runge-Kutta, dt = 0.01.
inline std::vector<double> lorenzX(long n, unsigned long seed) {
    using State = std::array<double, 3>;
    auto field = [](const State& s) {
        return State{10.0 * (s[1] - s[0]), s[0] * (28.0 - s[2]) - s[1], s[0] * s[1] - 8.0 / 3.0 * s[2]};
    };
    auto step = [&](const State& s, double dt) {
        auto shifted = [&](const State& k, double h) {
            return State{s[0] + h * k[0], s[1] + h * k[1], s[2] + h * k[2]};
        };
        const State k1 = field(s);
        const State k2 = field(shifted(k1, 0.5 * dt));
        const State k3 = field(shifted(k2, 0.5 * dt));
        const State k4 = field(shifted(k3, dt));
        State next;
        for (int c = 0; c < 3; ++c) next[c] = s[c] + dt / 6.0 * (k1[c] + 2.0 * k2[c] + 2.0 * k3[c] + k4[c]);
        return next;
    };
    std::mt19937_64 rng(seed);
    State s{1.0 + 0.01 * uniform01(rng), 1.0, 1.0};
    for (int k = 0; k < transient; ++k) s = step(s, 0.01);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(n));
    for (long k = 0; k < n; ++k) {
        s = step(s, 0.01);
        out.push_back(s[0]);
    }
    return out;
}

// White noise, uniform on [0, 1).
inline std::vector<double> noise(long n, unsigned long seed) {
    std::mt19937_64 rng(seed);
    for (int k = 0; k < transient; ++k) rng();
    std::vector<double> out;
    out.reserve(static_cast<size_t>(n));
    for (long k = 0; k < n; ++k) out.push_back(uniform01(rng));
    return out;
}

// The logistic map x -> r x (1 - x) from x = 0.4, its parameter r stepping linearly from r0
// to r1 over the n values written (after a transient at r0).
inline std::vector<double> logistic(long n, double r0, double r1) {
    double x = 0.4;
    for (int k = 0; k < transient; ++k) x = r0 * x * (1.0 - x);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(n));
    for (long k = 0; k < n; ++k) {
        const double r = n > 1 ? r0 + (r1 - r0) * static_cast<double>(k) / static_cast<double>(n - 1) : r0;
        x = r * x * (1.0 - x);
        out.push_back(x);
    }
    return out;
}

}  // namespace series
