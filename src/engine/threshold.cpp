#include "engine/threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/cells.h"
#include "engine/norms.h"

namespace engine {

float recurrenceRate(Count nRecurrences, int nVectors) {
    if (nRecurrences < 1) return 0.0f;
    return static_cast<float>(static_cast<double>(nRecurrences) /
                              (static_cast<double>(nVectors) * static_cast<double>(nVectors)));
}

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

RateThreshold thresholdForRate(const Rows& x, const Rows& y, const Params& params, double rate, Sink& sink) {
    const int n = static_cast<int>(static_cast<long long>(x.end - x.begin) - static_cast<long long>(params.m - 1) * params.t);
    auto countAt = [&](Bits bits) {
        Params p = params;
        p.e = floatOf(bits);
        p.keepPoints = false;
        p.distancePlot = false;
        return analyse(x, y, p, sink).nRecurrences;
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

    // Bracket from the sample: lo gives fewer points than needed, hi enough.
    constexpr int sampleSize = 1 << 16;
    const std::vector<Bits> keys = sampleKeys(x, y, params, n, outside, sampleSize);
    const double share = static_cast<double>(needed) / static_cast<double>(outside);
    const double spread = std::sqrt(static_cast<double>(keys.size()) * share * (1 - share)) + 1;
    auto keyAt = [&](double position) {
        if (position < 0) return Bits{0};
        if (position >= static_cast<double>(keys.size())) return largestBits;
        return std::min(keys[static_cast<std::size_t>(position)], largestBits);
    };
    const double middle = share * static_cast<double>(keys.size());

    Bits loBits = 0, hiBits = 0;
    Count loCount = 0, hiCount = 0;
    for (double z = 4;; z *= 4) {
        hiBits = keyAt(middle + z * spread);
        hiCount = countAt(hiBits);
        if (hiCount >= needed) break;
        loBits = hiBits;
        loCount = hiCount;
        if (hiBits == largestBits) {
            found.rate = recurrenceRate(hiCount, n);
            return found;
        }
    }
    for (double z = 4; loBits == 0;) {
        const Bits bits = keyAt(middle - z * spread);
        if (bits == 0 || bits <= loBits) break;
        const Count count = countAt(bits);
        if (count < needed) {
            loBits = bits;
            loCount = count;
        } else {
            hiBits = bits;
            hiCount = count;
            z *= 4;
        }
    }

    // Narrow over the bit patterns between them: by interpolation of the count, with a halving
    // whenever the last step left more than half of the range.
    bool halve = false;
    while (hiBits - loBits > 1) {
        const Bits range = hiBits - loBits;
        Bits probe;
        if (halve || hiCount == loCount) {
            probe = loBits + range / 2;
        } else {
            const double at = static_cast<double>(range) * (static_cast<double>(needed - loCount) - 0.5) /
                              static_cast<double>(hiCount - loCount);
            probe = loBits + static_cast<Bits>(std::clamp(std::llround(at), 1LL, static_cast<long long>(range) - 1));
        }
        const Count count = countAt(probe);
        if (count >= needed) {
            hiBits = probe;
            hiCount = count;
        } else {
            loBits = probe;
            loCount = count;
        }
        halve = !halve && 2 * (hiBits - loBits) > range;
    }
    found.reached = true;
    found.e = floatOf(hiBits);
    found.rate = recurrenceRate(hiCount, n);
    return found;
}

}  // namespace engine
