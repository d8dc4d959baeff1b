#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/analyse.h"
#include "engine/measures.h"
#include "engine/surrogates.h"

namespace engine {

struct Job;
struct Window;

// What a surrogate test asks for.
struct SurrogateTest {
    int count = 0;                      // M, the surrogates made and analysed; 0: no test
    NullModel model = NullModel::iaaft; // what they keep of the data
    std::uint64_t seed = 1;             // the same seed, the same surrogates
    int iterations = 100;               // iaaft: the most iterations
};

// The rank test of one measure: the data's value against its surrogates' values.
struct MeasureTest {
    double value = 0;    // the data's value
    double mean = 0;     // the surrogates' mean
    double sd = 0;       // their sample standard deviation (M' - 1); NaN for M' < 2
    double min = 0;      // their smallest value
    double max = 0;      // their largest value
    double pUpper = 0;   // (1 + #{surrogate >= value}) / (M' + 1)
    double pLower = 0;   // (1 + #{surrogate <= value}) / (M' + 1)
    double pTwo = 0;     // min(1, 2 min(pUpper, pLower))
    int leftOut = 0;     // surrogates whose value is undefined (NaN, or F_min's -1 for none)
};

// The series a surrogate replaces: the first for MOX, the second for CMOX and JMOX.
bool replacesSecond(Mode mode);

// Surrogates k = first + 1 .. first + count of the job's surrogate test, each analysed as the
// data is (standardised, its own threshold for a rate) with the job's parameters as they are
// (an embedding already chosen), on params.threads threads, one surrogate each; slot k - first - 1
// holds surrogate k's outcome.  The sink hears the count of surrogates done in order and can
// stop the run.  A surrogate that fails (out of memory) stops the others; its exception leaves
// here.  Precondition: the job's checks pass for these rows.
std::vector<Window> analyseSurrogates(const Rows& x, const Rows& y, const Job& job, std::size_t first, std::size_t count,
                                      Sink& sink);

// The rank tests of the 19 values of a results line (resultValues).  Every statistic is NaN
// where the data's own value is undefined.
std::array<MeasureTest, 19> rankTests(const Measures& data, const std::vector<Measures>& surrogates);

}  // namespace engine
