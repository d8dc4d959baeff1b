#include "support/reference.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

namespace reference {

namespace {

using Count = mox::Count;
using Cell = variant::CellDistance;  // precision in which a cell distance is held and tested

// The plot as the two passes of the scan see it.
struct Plot {
    int n = 0;
    std::vector<char> onLine;     // (i, j) with i >= j: recurrent for the diagonal pass
    std::vector<char> recurrent;  // (i, j): recurrent for the vertical pass
    std::vector<float> value;     // (i, j): what the point list holds for the cell

    std::size_t at(int i, int j) const {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
    }
};

// The larger of the two distances of a joint plot.  A NaN on either side leaves the pair
// without a joint recurrence.
Cell larger(Cell a, Cell b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<Cell>::quiet_NaN();
    return a > b ? a : b;
}

Plot drawPlot(const Settings& s, int n) {
    auto vectorAt = [&](const std::vector<float>& series, int row) {
        return series.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(s.columns);
    };
    auto dist = [&](const float* a, const float* b) {
        return distance(a, b, s.norm, s.m, s.t, s.columns);
    };
    const Cell threshold = static_cast<Cell>(s.e);

    Plot plot;
    plot.n = n;
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    plot.onLine.assign(cells, 0);
    plot.recurrent.assign(cells, 0);
    plot.value.assign(cells, 0.0f);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            Cell diagonal;
            Cell vertical;
            if (s.mode == JMOX) {
                const Cell dx = static_cast<Cell>(dist(vectorAt(s.x, i), vectorAt(s.x, j)));
                const long double dy = dist(vectorAt(s.y, i), vectorAt(s.y, j));
                diagonal = larger(dx, static_cast<Cell>(dy));
                // Only the vertical pass of a distance plot joins the two distances this way.
                const long double wideDx = static_cast<long double>(dx);
                vertical = s.distancePlot ? static_cast<Cell>(std::sqrt(wideDx * wideDx + dy * dy))
                                          : diagonal;
            } else {
                const std::vector<float>& rows = s.mode == CMOX ? s.y : s.x;
                diagonal = static_cast<Cell>(dist(vectorAt(s.x, i), vectorAt(rows, j)));
                vertical = diagonal;
            }
            plot.onLine[plot.at(i, j)] = threshold > diagonal;
            plot.recurrent[plot.at(i, j)] = s.distancePlot || threshold > vertical;
            plot.value[plot.at(i, j)] = s.distancePlot ? static_cast<float>(vertical) : 1.0f;
        }
    }
    return plot;
}

std::vector<Count> emptyHistogram(int n) {
    std::vector<Count> h(static_cast<std::size_t>(n) + 2, 0);
    h.back() = -1;
    return h;
}

Count& slot(std::vector<Count>& h, int k) { return h[static_cast<std::size_t>(k)]; }
Count slot(const std::vector<Count>& h, int k) { return h[static_cast<std::size_t>(k)]; }

// Maximal runs along each diagonal of the upper triangle, main diagonal included.  A line
// stands for itself and its mirror image below the main diagonal; only a wholly recurrent
// main diagonal has no mirror and counts once.  Diagonals inside the Theiler window hold no lines.
void countDiagonalLines(const Plot& plot, int w, std::vector<Count>& histL) {
    const int n = plot.n;
    for (int offset = 0; offset < n; ++offset) {
        if (offset < w) continue;
        int k = 0;
        while (k < n - offset) {
            int length = 0;
            while (k < n - offset && plot.onLine[plot.at(offset + k, k)]) {
                ++length;
                ++k;
            }
            if (length > 0) slot(histL, length) += length == n ? 1 : 2;
            else ++k;
        }
    }
}

// Vertical lines, white vertical lines, recurrence times and the kept points of column i.
void countColumn(const Plot& plot, int i, int w, Result& r) {
    const int n = plot.n;
    auto recurrent = [&](int j) { return plot.recurrent[plot.at(i, j)] != 0; };
    auto inside = [&](int j) { return std::abs(i - j) < w; };

    std::vector<int> kept;
    for (int j = 0; j < n; ++j) {
        if (!recurrent(j) || inside(j)) continue;
        kept.push_back(j);
        r.points.push_back(static_cast<float>(i + 1));
        r.points.push_back(static_cast<float>(j + 1));
        r.points.push_back(plot.value[plot.at(i, j)]);
    }
    r.nRecurrences += static_cast<Count>(kept.size());

    // Consecutive kept points share a vertical line when every row between them is recurrent,
    // that is, when only recurrent cells of the Theiler window lie between them.
    int length = 0;
    for (std::size_t p = 0; p < kept.size(); ++p) {
        bool joined = p > 0;
        for (int j = p > 0 ? kept[p - 1] + 1 : 0; joined && j < kept[p]; ++j) joined = recurrent(j);
        if (!joined && length > 0) {
            ++slot(r.histV, length);
            length = 0;
        }
        ++length;
    }
    if (length > 0) ++slot(r.histV, length);

    // A white vertical line is a maximal run of non-recurrent cells that touches neither the
    // first nor the last row, so that recurrent cells stand right above and below it.
    int j = 0;
    while (j < n) {
        if (recurrent(j)) {
            ++j;
            continue;
        }
        const int first = j;
        while (j < n && !recurrent(j)) ++j;
        if (first > 0 && j < n) ++slot(r.histW, j - first);
    }

    // First type: consecutive kept points; a first point in row 0 opens no interval, since
    // row 0 also stands for "no kept point yet".
    for (std::size_t p = 1; p < kept.size(); ++p)
        if (kept[p - 1] != 0) ++slot(r.histT1, kept[p] - kept[p - 1]);

    // Second type: consecutive line starts.  A line start is a kept point right below a
    // non-recurrent cell; a kept point in row 1 always counts as one, one in row 0 never.
    std::vector<int> starts;
    for (int row : kept)
        if (row == 1 || (row >= 2 && !recurrent(row - 1))) starts.push_back(row);
    for (std::size_t p = 1; p < starts.size(); ++p) ++slot(r.histT2, starts[p] - starts[p - 1]);
}

int longest(const std::vector<Count>& h, int n) {
    int best = 0;
    for (int k = 0; k <= n; ++k)
        if (slot(h, k) > 0) best = k;
    return best;
}

// The length with the highest count; of equal counts the shortest length wins.
int mostFrequent(const std::vector<Count>& h, int n) {
    int best = 0;
    Count bestCount = 0;
    for (int k = 1; k <= n; ++k) {
        if (slot(h, k) > bestCount) {
            bestCount = slot(h, k);
            best = k;
        }
    }
    return best;
}

// Slot j: the segments of length j in all lines of length j or longer.
std::vector<Count> cumulative(const std::vector<Count>& h, int n) {
    std::vector<Count> c = emptyHistogram(n);
    for (int j = 0; j <= n; ++j)
        for (int length = j; length <= n; ++length)
            slot(c, j) += (length - j + 1) * slot(h, length);
    return c;
}

float meanTime(const std::vector<Count>& h, int n) {
    Count weighted = 0;
    Count count = 0;
    for (int k = 0; k <= n; ++k) {
        weighted += k * slot(h, k);
        count += slot(h, k);
    }
    return count == 0 ? 0.0f
                      : static_cast<float>(static_cast<double>(weighted) / static_cast<double>(count));
}

void summarize(const Settings& s, Result& r) {
    const int n = r.nVectors;
    r.cumhistL = emptyHistogram(n);
    r.cumhistV = emptyHistogram(n);
    if (s.distancePlot) {
        r.rr = 0.0f;
        r.l_max = r.v_max = r.w_max = r.w_prob = 0;
        r.div = r.f_min = -1.0f;
        r.t1 = r.t2 = 0.0f;
        return;
    }
    const double cells = static_cast<double>(n) * static_cast<double>(n);
    r.rr = r.nRecurrences >= 1 ? static_cast<float>(static_cast<double>(r.nRecurrences) / cells) : 0.0f;
    r.l_max = longest(r.histL, n);
    r.v_max = longest(r.histV, n);
    r.w_max = longest(r.histW, n);
    r.w_prob = mostFrequent(r.histW, n);
    r.cumhistL = cumulative(r.histL, n);
    r.cumhistV = cumulative(r.histV, n);
    r.div = r.l_max > 0 ? static_cast<float>(1.0 / r.l_max) : -1.0f;
    r.f_min = r.w_max > 0 ? static_cast<float>(1.0 / r.w_max) : -1.0f;
    r.t1 = meanTime(r.histT1, n);
    r.t2 = meanTime(r.histT2, n);
}

}  // namespace

long double distance(const float* a, const float* b, int norm, int m, int t, int columns) {
    auto difference = [&](int k, int col) {
        const std::size_t at = static_cast<std::size_t>(k) * static_cast<std::size_t>(t) *
                                   static_cast<std::size_t>(columns) +
                               static_cast<std::size_t>(col);
        return static_cast<long double>(a[at]) - static_cast<long double>(b[at]);
    };
    switch (norm) {
    case EUCLIDEAN: {
        long double sum = 0.0L;
        for (int k = 0; k < m; ++k)
            for (int col = 0; col < columns; ++col) sum += difference(k, col) * difference(k, col);
        return std::sqrt(sum);
    }
    case MAX: {
        long double largest = 0.0L;
        for (int k = 0; k < m; ++k)
            for (int col = 0; col < columns; ++col)
                if (std::fabs(difference(k, col)) > largest) largest = std::fabs(difference(k, col));
        return largest;
    }
    case MIN: {
        if (variant::x86_64i) {
            long double sum = 0.0L;
            for (int k = 0; k < m; ++k)
                for (int col = 0; col < columns; ++col) sum += std::fabs(difference(k, col));
            return sum;
        }
        float sum = 0.0f;
        for (int k = 0; k < m; ++k)
            for (int col = 0; col < columns; ++col)
                sum = static_cast<float>(static_cast<long double>(sum) + std::fabs(difference(k, col)));
        return static_cast<long double>(sum);
    }
    case OP:
        return std::fabs(static_cast<long double>(a[0]) - static_cast<long double>(b[0]));
    default:
        return 0.0L;
    }
}

Result scan(const Settings& s) {
    Result r;
    const int nPoints = static_cast<int>(s.x.size() / static_cast<std::size_t>(s.columns));
    const int n = nPoints - (s.m - 1) * s.t;
    r.nVectors = n;
    r.histL = r.histV = r.histW = r.histT1 = r.histT2 = emptyHistogram(n);

    const Plot plot = drawPlot(s, n);
    countDiagonalLines(plot, s.w, r.histL);
    for (int i = 0; i < n; ++i) countColumn(plot, i, s.w, r);
    for (int k = 0; k < 3; ++k) r.points.push_back(-9999.0f);
    summarize(s, r);
    return r;
}

Result resultOf(const mox& object) {
    Result r;
    r.nVectors = object.nVectors;
    r.histL = object.histL;
    r.histV = object.histV;
    r.histW = object.histW;
    r.histT1 = object.histT1;
    r.histT2 = object.histT2;
    r.cumhistL = object.cumhistL;
    r.cumhistV = object.cumhistV;
    r.points = object.points;
    r.nRecurrences = object.nRecurrences;
    r.rr = object.rr;
    r.l_max = object.l_max;
    r.v_max = object.v_max;
    r.w_max = object.w_max;
    r.w_prob = object.w_prob;
    r.div = object.div;
    r.f_min = object.f_min;
    r.t1 = object.t1;
    r.t2 = object.t2;
    return r;
}

Result resultOf(const engine::Result& r) {
    Result out;
    out.nVectors = r.nVectors;
    const std::pair<std::vector<Count>*, const std::vector<Count>*> histograms[] = {
        {&out.histL, &r.histL},       {&out.histV, &r.histV},   {&out.histW, &r.histW}, {&out.histT1, &r.histT1},
        {&out.histT2, &r.histT2}, {&out.cumhistL, &r.cumhistL}, {&out.cumhistV, &r.cumhistV}};
    for (const auto& [to, from] : histograms) {
        *to = *from;
        to->push_back(-1);
    }
    out.points = r.points;
    out.nRecurrences = r.nRecurrences;
    out.rr = r.summary.rr;
    out.l_max = r.summary.l_max;
    out.v_max = r.summary.v_max;
    out.w_max = r.summary.w_max;
    out.w_prob = r.summary.w_prob;
    out.div = r.summary.div;
    out.f_min = r.summary.f_min;
    out.t1 = r.summary.t1;
    out.t2 = r.summary.t2;
    return out;
}

namespace {

bool sameFloat(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string describe(const std::vector<Count>& h) {
    std::ostringstream out;
    out << "{";
    for (std::size_t k = 0; k < h.size(); ++k)
        if (h[k] != 0) out << " [" << k << "]=" << h[k];
    out << " } of " << h.size() << " slots";
    return out.str();
}

}  // namespace

std::string firstDifference(const Result& got, const Result& expected) {
    std::ostringstream out;
    if (got.nVectors != expected.nVectors) {
        out << "nVectors " << got.nVectors << ", expected " << expected.nVectors;
        return out.str();
    }
    const struct {
        const char* name;
        const std::vector<Count>& got;
        const std::vector<Count>& expected;
    } histograms[] = {
        {"histL", got.histL, expected.histL},       {"histV", got.histV, expected.histV},
        {"histW", got.histW, expected.histW},       {"histT1", got.histT1, expected.histT1},
        {"histT2", got.histT2, expected.histT2},    {"cumhistL", got.cumhistL, expected.cumhistL},
        {"cumhistV", got.cumhistV, expected.cumhistV},
    };
    for (const auto& h : histograms) {
        if (h.got != h.expected) {
            out << h.name << " " << describe(h.got) << ", expected " << describe(h.expected);
            return out.str();
        }
    }
    if (got.nRecurrences != expected.nRecurrences) {
        out << "nRecurrences " << got.nRecurrences << ", expected " << expected.nRecurrences;
        return out.str();
    }
    const struct {
        const char* name;
        int got, expected;
    } counts[] = {
        {"l_max", got.l_max, expected.l_max},
        {"v_max", got.v_max, expected.v_max},
        {"w_max", got.w_max, expected.w_max},
        {"w_prob", got.w_prob, expected.w_prob},
    };
    for (const auto& c : counts) {
        if (c.got != c.expected) {
            out << c.name << " " << c.got << ", expected " << c.expected;
            return out.str();
        }
    }
    out.precision(9);
    const struct {
        const char* name;
        float got, expected;
    } values[] = {
        {"rr", got.rr, expected.rr},          {"div", got.div, expected.div},
        {"f_min", got.f_min, expected.f_min}, {"t1", got.t1, expected.t1},
        {"t2", got.t2, expected.t2},
    };
    for (const auto& v : values) {
        if (!sameFloat(v.got, v.expected)) {
            out << v.name << " " << v.got << ", expected " << v.expected;
            return out.str();
        }
    }
    if (got.points.size() != expected.points.size()) {
        out << "point list of " << got.points.size() << " floats, expected "
            << expected.points.size();
        return out.str();
    }
    for (std::size_t p = 0; p < got.points.size(); ++p) {
        if (!sameFloat(got.points[p], expected.points[p])) {
            const std::size_t triple = p / 3 * 3;
            out << "point " << p / 3 << " (" << got.points[triple] << ", "
                << got.points[triple + 1] << ", " << got.points[triple + 2] << "), expected ("
                << expected.points[triple] << ", " << expected.points[triple + 1] << ", "
                << expected.points[triple + 2] << ")";
            return out.str();
        }
    }
    return "";
}

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = uniform(random);
    return v;
}

std::vector<float> orbit(int rows, int seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> x;
    for (int k = 0; k < rows; ++k)
        x.push_back(std::sin(0.3f * static_cast<float>(k)) * (1.0f + 0.5f * std::sin(0.02f * static_cast<float>(k))) +
                    noise(rng));
    return x;
}

}  // namespace reference
