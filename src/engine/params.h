#pragma once

#include <cstddef>

namespace engine {

// The most values a series may hold: row and vector counts are ints.
constexpr std::size_t maxValues = 2147483647;

// Which plot: of one series, of two series against each other, or of both at once.
enum class Mode { MOX = 0, CMOX = 1, JMOX = 2 };

// Distance norm between two embedded vectors; OP compares order-pattern codes.
enum class Norm { EUCLIDEAN = 0, MAX = 1, MIN = 2, OP = 3 };

// How the scan finds the recurrent cells.  Every method gives the same result.  Where a
// method cannot run (the processor lacks its instructions) or cannot be exact on the data (a
// value beyond 1e30 or NaN, a delay of 0 that repeats rows), the next one down takes over:
// wide, portable, all pairs.
enum class ScanMethod {
    automatic,  // the fastest that runs here: 512-bit or wide on such processors, else portable
    allPairs,   // every cell visited: slow, the reference the others must reproduce
    portable,   // the fast scan in plain C++
    wide,       // the fast scan on 256-bit vectors (x86-64 with AVX2, BMI1/2, POPCNT)
};

// The parameters of one analysis.
struct Params {
    Mode mode = Mode::MOX;
    Norm norm = Norm::EUCLIDEAN;
    int m = 1;                       // embedding dimension
    int t = 1;                       // embedding delay, in rows
    float e = 1.0f;                  // threshold: a cell is recurrent when e > its distance; under
                                     // OP of uncoded series, 0.001 is used (equal codes)
    bool distancePlot = false;       // every cell outside the Theiler window is kept, with its distance
    int w = 1;                       // Theiler window: cells with |i - j| < w are left out
    int columns = 1;                 // values per row of a series
    bool keepPoints = false;         // the result lists the recurrence points
    bool patternsCoded = false;      // OP: the series already hold order-pattern codes
    ScanMethod method = ScanMethod::automatic;
    int threads = 1;                 // worker threads of the scan
    bool profile = false;            // the result counts the recurrence points of each diagonal
    int picture = 0;                 // side P of the picture the result draws, 1 <= P <= nVectors; 0: none
    bool compactPoints = false;      // the result lists the recurrence points compactly (Result::compact),
                                     // whether or not keepPoints lists them as triples
};

}  // namespace engine
