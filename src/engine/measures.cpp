/*
 * Turns the line-length and recurrence-time histograms of a scan into the measures of recurrence
 * quantification. summarize goes first: it needs filled histograms and the recurrence count, and
 * writes the cumulative histograms and the summary into the Result. measuresOf then joins that
 * summary with the ratios, means and entropies for given minimal lengths, and resultValues lays
 * them out as doubles. The histogram functions read through Lengths, a view whose top limits the
 * slots they touch.
 */
#include "engine/measures.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace engine {

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Share of the points on lines of any length that lie on lines of at least `minimal`;
// `empty` when there is no line.
float share(Lengths h, int minimal, float empty) {
    // Lines are weighted by their length: with three lines of length 1 and two of length 3, a
    // minimal of 2 gives 6 / 9.
    Count part = 0, total = 0;
    for (int k = 0; k <= h.top; ++k) {
        total += k * h.count[k];
        if (k >= minimal) part += k * h.count[k];
    }
    return total > 0 ? static_cast<float>(static_cast<double>(part) / static_cast<double>(total)) : empty;
}

// The mean slot number, weighted by the counts: one entry in slot 2 and three in slot 4 give 14 /
// 4 = 3.5. The caller must keep top below h.size(), and entries in slot 0 pull the mean down.
double meanTime(const std::vector<Count>& h, int top) {
    Count count = 0, weighted = 0;
    for (int k = 0; k <= top; ++k) {
        count += h[static_cast<std::size_t>(k)];
        weighted += k * h[static_cast<std::size_t>(k)];
    }
    return count != 0 ? static_cast<double>(weighted) / static_cast<double>(count) : 0.0;
}

}  // namespace

// The view borrows the vector's storage, so it is valid only while h lives and is not reallocated.
// An empty h gives a negative top, and the loops over it do nothing.
Lengths lengthsOf(const std::vector<Count>& h, int nVectors, int endMarks) {
    return {h.data(), std::min(nVectors, static_cast<int>(h.size()) - 1 - endMarks)};
}

float det(Lengths histL, int l_min, bool distancePlot) {
    // mox_x86_64i reports 0 where there is nothing to count; mox reports NaN.
    const float empty = variant::x86_64i ? 0.0f : notANumber;
    if (distancePlot) return empty;
    return share(histL, l_min, empty);
}

// Unlike det, this reports 0 without lines in both variants.
float lam(Lengths histV, int v_min, bool distancePlot) {
    if (distancePlot) return 0.0f;
    return share(histV, v_min, 0.0f);
}

float meanLength(Lengths h, int minimal, bool distancePlot) {
    if (distancePlot) return 0.0f;
    Count count = 0, weighted = 0;
    // A negative minimal is raised to 0 to keep the index inside the histogram. With minimal 0 the
    // entries of slot 0 count as lines and lower the mean.
    for (int k = std::max(minimal, 0); k <= h.top; ++k) {
        count += h.count[k];
        weighted += k * h.count[k];
    }
    return count > 0 ? static_cast<float>(static_cast<double>(weighted) / static_cast<double>(count)) : 0.0f;
}

// Shannon entropy with the natural logarithm, over the lengths from minimal up: two lengths with
// equally many lines give ln 2, about 0.693.
float entropy(Lengths h, int minimal, bool distancePlot) {
    const int first = std::max(minimal, 0);
    float sum = 0.0f;
    if (!distancePlot && first <= h.top) {
        Count lines = 0;
        for (int k = first; k <= h.top; ++k) lines += h.count[k];
        for (int k = first; k <= h.top; ++k) {
            // An empty slot must be skipped, since 0 * log(0) evaluates to NaN and would spoil the
            // sum.
            if (h.count[k] <= 0) continue;
            const double p = static_cast<double>(h.count[k]) / static_cast<double>(lines);
            sum = static_cast<float>(static_cast<double>(sum) + p * std::log(p));  // rounded per term: the digits depend on it
        }
    }
    return -sum;
}

Measures measuresOf(const Summary& s, Lengths histL, Lengths histV, Lengths histW, bool distancePlot, int l_min,
                    int v_min) {
    // The values are matched to the fields of Measures by position, so a change of order there has
    // to be repeated here.
    return Measures{s.rr,
                    det(histL, l_min, distancePlot),
                    lam(histV, v_min, distancePlot),
                    s.l_max,
                    meanLength(histL, l_min, distancePlot),
                    entropy(histL, l_min, distancePlot),
                    s.div,
                    s.v_max,
                    meanLength(histV, v_min, distancePlot),
                    entropy(histV, v_min, distancePlot),
                    s.t1,
                    s.t2,
                    s.w_max,
                    meanLength(histW, whiteLineMin, distancePlot),
                    entropy(histW, whiteLineMin, distancePlot),
                    s.w_prob,
                    s.f_min};
}

// The histograms of a Result carry no end mark, hence the 0; those held by a mox object carry one.
Measures measuresOf(const Result& r, int l_min, int v_min) {
    return measuresOf(r.summary, lengthsOf(r.histL, r.nVectors, 0), lengthsOf(r.histV, r.nVectors, 0),
                      lengthsOf(r.histW, r.nVectors, 0), r.distancePlot, l_min, v_min);
}

float recurrenceRate(Count nRecurrences, int nVectors) {
    if (nRecurrences < 1) return 0.0f;
    // The square is formed in double because it can exceed an int: 50000 vectors already make
    // 2.5e9 cells.
    return static_cast<float>(static_cast<double>(nRecurrences) /
                              (static_cast<double>(nVectors) * static_cast<double>(nVectors)));
}

void summarize(Result& r) {
    const int n = r.nVectors;
    const int top = lengthsOf(r.histL, n, 0).top;
    Summary& s = r.summary;
    // Starting from a fresh Summary keeps values of an earlier run from surviving in the fields
    // that a distance plot skips.
    s = Summary();
    if (!r.distancePlot) s.rr = recurrenceRate(r.nRecurrences, n);

    if (n >= 0 && !r.distancePlot) {
        // A line of length c holds c - j + 1 segments of length j.  The sums run from the
        // longest length down: lines[j] counts the lines of length j or longer, points[j]
        // their points, and the segments of length j are points[j] - (j - 1) * lines[j].
        Count linesL = 0, pointsL = 0, linesV = 0, pointsV = 0;
        // The view's top comes from histL but bounds every histogram here, so the others need at
        // least as many slots. One line of length 3 gives 1, 2 and 3 segments for j = 3, 2 and 1.
        for (int j = top; j >= 0; --j) {
            const std::size_t k = static_cast<std::size_t>(j);
            linesL += r.histL[k];
            pointsL += j * r.histL[k];
            linesV += r.histV[k];
            pointsV += j * r.histV[k];
            r.cumhistL[k] = pointsL - (j - 1) * linesL;
            r.cumhistV[k] = pointsV - (j - 1) * linesV;
        }
        Count best = 0;
        for (int j = 0; j <= top; ++j) {
            const std::size_t k = static_cast<std::size_t>(j);
            // Lengths ascend, so the last assignment leaves the longest one that occurs.
            if (r.histL[k] > 0) s.l_max = j;
            if (r.histV[k] > 0) s.v_max = j;
            if (r.histW[k] > 0) s.w_max = j;
            if (j > 0 && r.histW[k] > best) {  // a tie keeps the shorter length
                best = r.histW[k];
                s.w_prob = j;
            }
        }
    }

    // Without lines the reciprocal is undefined, and -1 marks that case.
    s.div = s.l_max > 0 ? static_cast<float>(1.0 / s.l_max) : -1.0f;
    s.f_min = s.w_max > 0 ? static_cast<float>(1.0 / s.w_max) : -1.0f;
    if (!r.distancePlot) {
        s.t1 = static_cast<float>(meanTime(r.histT1, top));
        s.t2 = static_cast<float>(meanTime(r.histT2, top));
    }
}

std::array<double, 19> resultValues(const Measures& q) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto wide = [](float v) { return static_cast<double>(v); };
    // The ratios are divided in float and widened afterwards, which fixes their digits. A NaN det
    // fails the comparison, so LAM/DET becomes NaN too. The -1 of div turns into NaN, while that
    // of f_min is passed on.
    return {wide(q.rr),       wide(q.det),    q.rr > 0 ? wide(q.det / q.rr) : nan,
            wide(q.lam),      q.det > 0 ? wide(q.lam / q.det) : nan,
            double(q.l_max),  wide(q.l_mean), wide(q.l_entr), q.div > 0 ? wide(q.div) : nan,
            double(q.v_max),  wide(q.tt),     wide(q.v_entr), wide(q.t1),       wide(q.t2),
            double(q.w_max),  wide(q.w_mean), wide(q.w_entr), double(q.w_prob), wide(q.f_min)};
}

}  // namespace engine
