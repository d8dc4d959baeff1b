/*
 * Analyses surrogate series in place of one of the data's, then ranks the data's measures among
 * the surrogates' values. Each slot makes its surrogate, runs the whole job on it and returns one
 * outcome, so slots share only inputs they don't modify. The rank tests work on finished measures
 * alone and treat the 19 values independently.
 */
#include "engine/significance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/job.h"
#include "engine/windows.h"

namespace engine {

bool replacesSecond(Mode mode) { return mode != Mode::MOX; }

std::vector<Window> analyseSurrogates(const Rows& x, const Rows& y, const Job& job, std::size_t first, std::size_t count,
                                      Sink& sink) {
    // The copy requests no surrogates of its own and a single thread, because eachInOrder already
    // spreads the slots over params.threads.
    Job one = job;
    one.surrogates.count = 0;
    one.params.threads = 1;
    const bool second = replacesSecond(job.params.mode);
    const Rows& source = second ? y : x;
    const SurrogateTest& test = job.surrogates;
    return eachInOrder(count, job.params.threads, sink, [&](std::size_t slot) {
        // Numbering by first + slot + 1 makes a surrogate independent of how the run is split:
        // with first = 10, slot 0 makes surrogate 11.
        const std::vector<float> made = surrogate(source, job.params.columns, test.model, test.seed, first + slot + 1,
                                                  test.iterations);
        // The surrogate holds only the source's rows, so its range restarts at 0; made must
        // outlive runJob, since rows points into it.
        const Rows rows{made.data(), 0, source.end - source.begin};
        Sink quiet;
        Outcome done = second ? runJob(one, x, rows, {quiet, quiet, quiet}) : runJob(one, rows, Rows{}, {quiet, quiet, quiet});
        if (done.whole.reached) done.whole.measures = measuresOf(done.result, job.l_min, job.v_min);
        // Puts back the data's own row range in place of the surrogate's, which began at 0.
        done.whole.begin = source.begin;
        done.whole.end = source.end;
        return done.whole;
    });
}

namespace {

// F_min writes -1 where the plot has no white line: no value.
constexpr std::size_t fMin = 18;

bool defined(std::size_t label, double value) { return !std::isnan(value) && !(label == fMin && value == -1); }

}  // namespace

std::array<MeasureTest, 19> rankTests(const Measures& data, const std::vector<Measures>& surrogates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 19> value = resultValues(data);
    std::vector<std::array<double, 19>> values;
    for (const Measures& q : surrogates) values.push_back(resultValues(q));
    std::array<MeasureTest, 19> tests{};
    for (std::size_t label = 0; label < 19; ++label) {
        MeasureTest& t = tests[label];
        t.value = value[label];
        std::vector<double> kept;
        for (const std::array<double, 19>& v : values)
            if (defined(label, v[label])) kept.push_back(v[label]);
        // Set before the early exit, so the count holds even when the statistics are NaN.
        t.leftOut = static_cast<int>(values.size() - kept.size());
        if (!defined(label, t.value) || kept.empty()) {
            t.mean = t.sd = t.min = t.max = t.pUpper = t.pLower = t.pTwo = nan;
            continue;
        }
        const double n = static_cast<double>(kept.size());
        double sum = 0;
        for (const double v : kept) sum += v;
        t.mean = sum / n;
        double squares = 0;
        for (const double v : kept) squares += (v - t.mean) * (v - t.mean);
        t.sd = kept.size() > 1 ? std::sqrt(squares / (n - 1)) : nan;
        t.min = *std::min_element(kept.begin(), kept.end());
        t.max = *std::max_element(kept.begin(), kept.end());
        // Ties count in both tails. For a value of 5 against 3, 5, 7, 9: above = 3 and below = 2,
        // so pUpper = 4/5, pLower = 3/5, and twice the smaller, 1.2, is capped at 1.
        const auto above = std::count_if(kept.begin(), kept.end(), [&](double v) { return v >= t.value; });
        const auto below = std::count_if(kept.begin(), kept.end(), [&](double v) { return v <= t.value; });
        t.pUpper = (1 + static_cast<double>(above)) / (n + 1);
        t.pLower = (1 + static_cast<double>(below)) / (n + 1);
        t.pTwo = std::min(1.0, 2 * std::min(t.pUpper, t.pLower));
    }
    return tests;
}

}  // namespace engine
