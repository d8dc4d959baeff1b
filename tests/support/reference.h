#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/mox.h"
#include "engine/result.h"

// A plain recurrence analysis that builds the whole plot as a table of booleans and then
// counts every line, recurrence time and summary value by its definition.  It shares no code
// with the engine and stays slow and obvious on purpose: it is the yardstick for the scan.
namespace reference {

// What one analysis needs; the fields mean what the object's fields of the same name mean.
struct Settings {
    std::vector<float> x;
    std::vector<float> y;       // second series, read by CMOX and JMOX only
    int columns = 1;
    int m = 1;
    int t = 1;
    float e = 0.5f;
    int w = 0;
    int mode = MOX;
    int norm = EUCLIDEAN;       // OP compares first values only: x and y must hold pattern codes
    bool distancePlot = false;  // as the object sets it when built: e < 0 at that time
};

// Everything the scan leaves in the object.
struct Result {
    int nVectors = 0;
    std::vector<mox::Count> histL, histV, histW, histT1, histT2;  // nVectors + 2 slots, end mark -1
    std::vector<mox::Count> cumhistL, cumhistV;                    // likewise
    std::vector<float> points;  // triples (column + 1, row + 1, value), then (-9999, -9999, -9999)
    mox::Count nRecurrences = 0;
    float rr = 0.0f;
    int l_max = 0;
    int v_max = 0;
    int w_max = 0;
    int w_prob = 0;
    float div = 0.0f;
    float f_min = 0.0f;
    float t1 = 0.0f;
    float t2 = 0.0f;
};

// n values of white noise, uniform on [0, 1), from the seed.
std::vector<float> noise(std::size_t n, unsigned seed);

// A smooth orbit with noise, from the seed: long diagonal lines, and dense and sparse stretches.
std::vector<float> orbit(int rows, int seed);

// Distance of the embedded vectors whose first rows start at a and b, in extended precision.
long double distance(const float* a, const float* b, int norm, int m, int t, int columns);

// The full analysis.  Precondition: columns >= 1, m >= 1, t >= 0 and at least one embedded
// vector; for CMOX and JMOX y has as many rows as x.
Result scan(const Settings& s);

// The same view of a finished object, to compare it with a reference result field by field.
Result resultOf(const mox& object);
// The same view of the entry point's result: its histograms with their end marks; its points
// as they are.
Result resultOf(const engine::Result& r);

// The first field in which two results differ, in one line; empty when they agree.  Floats
// agree when their bits do, or when both are NaN.
std::string firstDifference(const Result& got, const Result& expected);

}  // namespace reference
