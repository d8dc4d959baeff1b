#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/mox.h"

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The longest length whose slot can be read: nVectors, or less when the arrays only hold the
// empty plot.
int topLength(const std::vector<mox::Count>& h, int nVectors) {
    return std::min(nVectors, static_cast<int>(h.size()) - 2);
}

// Share of the points on lines of any length that lie on lines of at least `minimal`;
// `empty` when there is no line.
float share(const std::vector<mox::Count>& h, int top, int minimal, float empty) {
    mox::Count part = 0, total = 0;
    for (int k = 0; k <= top; ++k) {
        total += k * h[k];
        if (k >= minimal) part += k * h[k];
    }
    return total > 0 ? static_cast<float>(static_cast<double>(part) / static_cast<double>(total)) : empty;
}

// Mean length of the lines of at least `minimal`; 0 when there is none.
float meanLength(const std::vector<mox::Count>& h, int top, int minimal) {
    mox::Count count = 0, weighted = 0;
    for (int k = std::max(minimal, 0); k <= top; ++k) {
        count += h[k];
        weighted += k * h[k];
    }
    return count > 0 ? static_cast<float>(static_cast<double>(weighted) / static_cast<double>(count)) : 0.0f;
}

// Shannon entropy of the lengths of at least `minimal`; negative zero when nothing counts.
float entropy(const std::vector<mox::Count>& h, int top, int minimal, bool distancePlot) {
    const int first = std::max(minimal, 0);
    float sum = 0.0f;
    if (!distancePlot && first <= top) {
        mox::Count lines = 0;
        for (int k = first; k <= top; ++k) lines += h[k];
        for (int k = first; k <= top; ++k) {
            if (h[k] <= 0) continue;
            const double p = static_cast<double>(h[k]) / static_cast<double>(lines);
            sum = static_cast<float>(static_cast<double>(sum) + p * std::log(p));  // rounded per term: the digits depend on it
        }
    }
    return -sum;
}

double meanTime(const std::vector<mox::Count>& h, int top) {
    mox::Count count = 0, weighted = 0;
    for (int k = 0; k <= top; ++k) {
        count += h[k];
        weighted += k * h[k];
    }
    return count != 0 ? static_cast<double>(weighted) / static_cast<double>(count) : 0.0;
}

}  // namespace

void mox::summarize() {
    const int n = nVectors;
    const int top = topLength(histL, n);

    rr = 0.0f;
    if (nRecurrences >= 1 && !distancePlot)
        rr = static_cast<float>(static_cast<double>(nRecurrences) /
                                (static_cast<double>(n) * static_cast<double>(n)));

    l_max = v_max = w_max = w_prob = 0;
    if (n >= 0 && !distancePlot) {
        // A line of length c holds c - j + 1 segments of length j.  The sums run from the
        // longest length down: lines[j] counts the lines of length j or longer, points[j]
        // their points, and the segments of length j are points[j] - (j - 1) * lines[j].
        Count linesL = 0, pointsL = 0, linesV = 0, pointsV = 0;
        for (int j = top; j >= 0; --j) {
            linesL += histL[j];
            pointsL += j * histL[j];
            linesV += histV[j];
            pointsV += j * histV[j];
            cumhistL[j] = pointsL - (j - 1) * linesL;
            cumhistV[j] = pointsV - (j - 1) * linesV;
        }
        Count best = 0;
        for (int j = 0; j <= top; ++j) {
            if (histL[j] > 0) l_max = j;
            if (histV[j] > 0) v_max = j;
            if (histW[j] > 0) w_max = j;
            if (j > 0 && histW[j] > best) {  // a tie keeps the shorter length
                best = histW[j];
                w_prob = j;
            }
        }
    }
    for (std::vector<Count>* h : {&histL, &histV, &histW, &histT1, &histT2, &cumhistL, &cumhistV})
        h->back() = -1;

    div = l_max > 0 ? static_cast<float>(1.0 / l_max) : -1.0f;
    f_min = w_max > 0 ? static_cast<float>(1.0 / w_max) : -1.0f;
    t1 = t2 = 0.0f;
    if (!distancePlot) {
        t1 = static_cast<float>(meanTime(histT1, top));
        t2 = static_cast<float>(meanTime(histT2, top));
    }
}

float mox::det(int l_min) const {
    // mox_x86_64i reports 0 where there is nothing to count; mox reports NaN.
    const float empty = variant::x86_64i ? 0.0f : notANumber;
    if (nVectors < 0 || distancePlot) return empty;
    return share(histL, topLength(histL, nVectors), l_min, empty);
}

float mox::lam(int v_min) const {
    if (nVectors < 0 || distancePlot) return 0.0f;
    return share(histV, topLength(histV, nVectors), v_min, 0.0f);
}

float mox::l_mean(int l_min) const {
    if (nVectors < 0 || distancePlot) return 0.0f;
    return meanLength(histL, topLength(histL, nVectors), l_min);
}

float mox::tt(int v_min) const {
    if (nVectors < 0 || distancePlot) return 0.0f;
    return meanLength(histV, topLength(histV, nVectors), v_min);
}

float mox::w_mean(int w_min) const {
    if (nVectors < 0 || distancePlot) return 0.0f;
    return meanLength(histW, topLength(histW, nVectors), w_min);
}

float mox::l_entr(int l_min) const { return entropy(histL, topLength(histL, nVectors), l_min, distancePlot); }
float mox::v_entr(int v_min) const { return entropy(histV, topLength(histV, nVectors), v_min, distancePlot); }
float mox::w_entr(int w_min) const { return entropy(histW, topLength(histW, nVectors), w_min, distancePlot); }
