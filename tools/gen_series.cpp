// Writes a test series as plain text, one value per line, for the examples and benchmarks.
//
//   mox_gen lorenz N [SEED]        x of the Lorenz system (10, 28, 8/3), RK4, dt = 0.01
//   mox_gen noise  N [SEED]        white noise, uniform on [0, 1)
//   mox_gen logistic N R0 R1       the logistic map, its parameter stepping from R0 to R1
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "series.h"

int main(int argc, char** argv) {
    const char* usage = "usage: mox_gen lorenz|noise N [SEED] | mox_gen logistic N R0 R1\n";
    if (argc < 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    const long n = std::atol(argv[2]);
    if (std::strcmp(argv[1], "logistic") == 0) {
        if (argc < 5) {
            std::fputs(usage, stderr);
            return 2;
        }
        for (double v : series::logistic(n, std::atof(argv[3]), std::atof(argv[4]))) std::printf("%.6f\n", v);
        return 0;
    }
    const unsigned long seed = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1;
    const bool lorenz = std::strcmp(argv[1], "lorenz") == 0;
    if (!lorenz && std::strcmp(argv[1], "noise") != 0) {
        std::fprintf(stderr, "mox_gen: unknown system %s\n", argv[1]);
        return 2;
    }
    for (double v : lorenz ? series::lorenzX(n, seed) : series::noise(n, seed))
        std::printf(lorenz ? "%.5f\n" : "%.6f\n", v);
    return 0;
}
