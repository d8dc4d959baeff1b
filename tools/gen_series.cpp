// Writes a test series as plain text, one value per line, for the examples and benchmarks.
//
//   mox_gen lorenz N [SEED]   x of the Lorenz system (10, 28, 8/3), RK4, dt = 0.01
//   mox_gen noise  N [SEED]   white noise, uniform on [0, 1)
//
// Both discard a transient first; the same arguments always give the same file.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using State = std::array<double, 3>;

State lorenzField(const State& s) {
    return {10.0 * (s[1] - s[0]), s[0] * (28.0 - s[2]) - s[1], s[0] * s[1] - 8.0 / 3.0 * s[2]};
}

State rk4Step(const State& s, double dt) {
    auto shifted = [&](const State& k, double h) {
        return State{s[0] + h * k[0], s[1] + h * k[1], s[2] + h * k[2]};
    };
    const State k1 = lorenzField(s);
    const State k2 = lorenzField(shifted(k1, 0.5 * dt));
    const State k3 = lorenzField(shifted(k2, 0.5 * dt));
    const State k4 = lorenzField(shifted(k3, dt));
    State next;
    for (int c = 0; c < 3; ++c) next[c] = s[c] + dt / 6.0 * (k1[c] + 2.0 * k2[c] + 2.0 * k3[c] + k4[c]);
    return next;
}

double uniform01(std::mt19937_64& rng) {
    return static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: mox_gen lorenz|noise N [SEED]\n", stderr);
        return 2;
    }
    const long n = std::atol(argv[2]);
    const unsigned long seed = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1;
    std::mt19937_64 rng(seed);
    constexpr int transient = 5000;

    if (std::strcmp(argv[1], "lorenz") == 0) {
        State s{1.0 + 0.01 * uniform01(rng), 1.0, 1.0};
        for (int k = 0; k < transient; ++k) s = rk4Step(s, 0.01);
        for (long k = 0; k < n; ++k) {
            s = rk4Step(s, 0.01);
            std::printf("%.5f\n", s[0]);
        }
    } else if (std::strcmp(argv[1], "noise") == 0) {
        for (int k = 0; k < transient; ++k) rng();
        for (long k = 0; k < n; ++k) std::printf("%.6f\n", uniform01(rng));
    } else {
        std::fprintf(stderr, "mox_gen: unknown system %s\n", argv[1]);
        return 2;
    }
    return 0;
}
