#include "engine/threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/cells.h"
#include "engine/measures.h"
#include "engine/norms.h"

namespace engine {

namespace {

using Bits = std::uint32_t;

Bits bitsOf(float e) {
    Bits bits;
    std::memcpy(&bits, &e, sizeof bits);
    return bits;
}

float floatOf(Bits bits) {
    float e;
    std::memcpy(&e, &bits, sizeof e);
    return e;
}

const Bits largestBits = bitsOf(std::numeric_limits<float>::max());

// The smallest float threshold under which a cell of distance d is recurrent (e > d), as bits;
// beyond largestBits when no finite threshold makes it recurrent (a NaN or too large a distance).
template <class Distance>
Bits keyOf(Distance d) {
    if (!(d >= 0)) return d < 0 ? 0 : largestBits + 1;
    float f = static_cast<float>(d);
    if (static_cast<Distance>(f) <= d) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f > std::numeric_limits<float>::max() ? largestBits + 1 : bitsOf(f);
}

// Cells with |i - j| >= w of a plot of n x n cells.
Count cellsOutsideTheiler(int n, int w) {
    const Count side = n;
    if (w <= 0) return side * side;
    const Count k = std::min<Count>(w - 1, side - 1);
    return side * side - side - 2 * (k * side - k * (k + 1) / 2);
}

// Fixed-seed generator: the same sample, and so the same scans, on every run.
struct SplitMix {
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// Sorted keys of up to `size` cells outside the Theiler window: all of them when there are
// few, else a sample drawn uniformly.
std::vector<Bits> sampleKeys(const Rows& x, const Rows& y, const Params& p, int n, Count outside, int size) {
    const long columns = p.columns;
    const float* xs = x.values + x.begin * static_cast<std::size_t>(columns);
    const float* ys = y.values ? y.values + y.begin * static_cast<std::size_t>(columns) : xs;
    const norms::Shape shape{p.m, static_cast<long>(p.t) * columns, p.columns};
    std::vector<Bits> keys;
    auto outsideTheiler = [&](int i, int j) { return static_cast<long long>(std::abs(i - j)) >= p.w; };
    cells::visit(static_cast<int>(p.norm), static_cast<int>(p.mode), shape, xs, ys, false, [&](const auto& cell) {
        if (outside <= size) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (outsideTheiler(i, j)) keys.push_back(keyOf(cell.vertical(i, j)));
        } else {
            SplitMix random;
            while (static_cast<int>(keys.size()) < size) {
                const int i = random.below(n), j = random.below(n);
                if (outsideTheiler(i, j)) keys.push_back(keyOf(cell.vertical(i, j)));
            }
        }
    });
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

RateThreshold thresholdForRate(const Rows& x, const Rows& y, const Params& params, double rate, Sink& sink,
                               const Analyser& analyser) {
    const int n = static_cast<int>(static_cast<long long>(x.end - x.begin) - static_cast<long long>(params.m - 1) * params.t);
    auto countAt = [&](Bits bits) {
        Params p = params;
        p.e = floatOf(bits);
        p.keepPoints = false;
        p.compactPoints = false;
        p.distancePlot = false;
        return analyser(x, y, p, sink).nRecurrences;
    };

    // The fewest recurrence points that give the rate.
    const Count cells = static_cast<Count>(n) * n;
    Count low = 0, high = cells;  // recurrenceRate(high) >= rate, since rate <= 1
    while (low < high) {
        const Count mid = low + (high - low) / 2;
        if (static_cast<double>(recurrenceRate(mid, n)) >= rate) high = mid;
        else low = mid + 1;
    }
    const Count needed = low;

    RateThreshold found;
    const Count outside = cellsOutsideTheiler(n, params.w);
    if (needed > outside) {
        found.rate = recurrenceRate(countAt(largestBits), n);
        return found;
    }

    // The sample places the threshold and tells how many points a step of one bit pattern
    // adds there; a first scan at that place, then steps that grow until they pass the
    // needed count, bracket it: lo gives fewer points than needed, hi enough.
    // Large enough to place the first scan within a fraction of a percent of the rate, small
    // enough to cost less than a scan of a short series.
    const int sampleSize = static_cast<int>(std::clamp<Count>(outside / 16, 1 << 12, 1 << 18));
    const std::vector<Bits> keys = sampleKeys(x, y, params, n, outside, sampleSize);
    const double perKey = static_cast<double>(outside) / static_cast<double>(keys.size());
    const double share = static_cast<double>(needed) / static_cast<double>(outside);
    const double middle = share * static_cast<double>(keys.size());
    auto keyAt = [&](double position) {
        if (position < 0) return Bits{0};
        if (position >= static_cast<double>(keys.size())) return largestBits;
        return std::min(keys[static_cast<std::size_t>(position)], largestBits);
    };
    const double spread = std::sqrt(static_cast<double>(keys.size()) * share * (1 - share)) + 1;
    const double spanBits = static_cast<double>(keyAt(middle + spread)) - static_cast<double>(keyAt(middle - spread));
    const double slope = spanBits > 0 ? 2 * spread * perKey / spanBits : 0;  // points per bit pattern

    Bits loBits = 0, hiBits = largestBits;
    Count loCount = 0, hiCount = -1;  // -1: not scanned
    Bits probe = keyAt(middle);
    for (double growth = 1.5;; growth *= 2) {
        const Count count = countAt(probe);
        if (count >= needed) {
            hiBits = probe;
            hiCount = count;
            if (probe == 0 || loCount > 0 || loBits > 0) break;
            const double bits = slope > 0 ? growth * static_cast<double>(count - needed + 1) / slope + 1 : probe / 2.0;
            probe = probe - static_cast<Bits>(std::min<double>(bits, probe));
            if (probe == 0) break;  // no point at 0
        } else {
            loBits = probe;
            loCount = count;
            if (hiCount >= 0) break;
            if (probe == largestBits) {
                found.rate = recurrenceRate(count, n);
                return found;
            }
            const double bits = slope > 0 ? growth * static_cast<double>(needed - count) / slope + 1
                                          : static_cast<double>(largestBits - probe) / 2 + 1;
            probe += static_cast<Bits>(std::min<double>(bits, largestBits - probe));
        }
    }
    if (hiCount < 0) {
        hiCount = countAt(hiBits);
        if (hiCount < needed) {
            found.rate = recurrenceRate(hiCount, n);
            return found;
        }
    }

    // Narrow over the bit patterns between them by false position, halving the weight of an
    // end that stays twice in a row (the Illinois rule), so that the steps pass the needed
    // count instead of creeping towards it.
    const double target = static_cast<double>(needed) - 0.5;
    double loGap = static_cast<double>(loCount) - target, hiGap = static_cast<double>(hiCount) - target;
    int lastSide = 0;
    while (hiBits - loBits > 1) {
        const Bits range = hiBits - loBits;
        const double at = static_cast<double>(range) * -loGap / (hiGap - loGap);
        probe = loBits + static_cast<Bits>(std::clamp(std::llround(at), 1LL, static_cast<long long>(range) - 1));
        const Count count = countAt(probe);
        if (count >= needed) {
            hiBits = probe;
            hiCount = count;
            hiGap = static_cast<double>(count) - target;
            if (lastSide > 0) loGap /= 2;
            lastSide = 1;
        } else {
            loBits = probe;
            loGap = static_cast<double>(count) - target;
            if (lastSide < 0) hiGap /= 2;
            lastSide = -1;
        }
    }
    found.reached = true;
    found.e = floatOf(hiBits);
    found.rate = recurrenceRate(hiCount, n);
    return found;
}

}  // namespace engine
