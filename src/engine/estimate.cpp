#include "engine/estimate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include "engine/kdtree.h"

// Rows x_0 .. x_{R-1} of C columns.  Every distance is exact: each difference is formed in
// double from the two floats, squared (or its absolute value taken) in double, and summed (or
// maximised) in component order: component k of v_i is row x_{i+kt}, its C columns in order.
//
// Mutual information I(k), k = 0 .. K: the pairs (x_i, x_{i+k}), i = 0 .. R-1-k, in B equal-width
// bins over the column's [min, max], bin(v) = min(B - 1, floor((v - min) / (max - min) * B)) in
// double; I(k) = sum over p_ab > 0 of p_ab ln(p_ab / (p_a q_b)) in nats, with p_ab the share of
// pairs in bins (a, b) and p_a, q_b the shares of their first and second values; for C > 1 the
// mean over the columns.  The delay is the first k in 1 .. K-1 with I(k) < I(k-1) and
// I(k) <= I(k+1); with none, the first k in 1 .. K whose autocorrelation is at most 1/e.
//
// False nearest neighbours at delay t, m = 1 .. M: the vectors v_i = (x_i, .., x_{i+(m-1)t}),
// i = 0 .. R-1-mt.  The neighbour j of v_i has the least Euclidean distance D > 0 among the
// same vectors with |i - j| >= W, the least j among equals; a vector with none is not counted.
// Distances are compared as D^2, the sum itself, before any square root could merge two.
// With Delta^2 = |x_{i+mt} - x_{j+mt}|^2, v_i has a false neighbour when Delta / D > Rtol or
// sqrt(D^2 + Delta^2) / R_A > Atol, R_A = sqrt(mean over the columns of the population
// variance).  FNN(m) = false / counted.  Cao's E1 and E2 use the same vectors and rules under
// the maximum norm: a(i, m) = |v_i^(m+1) - v_j^(m+1)| / |v_i^(m) - v_j^(m)|, E(m) its mean,
// E*(m) the mean of the largest column difference |x_{i+mt} - x_{j+mt}|, E1(m) = E(m+1) / E(m),
// E2(m) = E*(m+1) / E*(m).  The dimension is the first m with FNN(m) <= 0.05, or else the m
// with the fewest.  Every mean is summed in reference order, whatever the thread count.

namespace engine {

namespace {

constexpr double fewFalse = 0.05;  // the share of false neighbours a dimension may keep
constexpr int minVectors = 10;     // the fewest vectors of the largest dimension searched (M + 1)
const double nan = std::numeric_limits<double>::quiet_NaN();

std::size_t rowsOf(const Rows& x) { return x.end - x.begin; }

// Column `col` of row r (counted from x.begin).
float at(const Rows& x, int columns, std::size_t r, int col) {
    return x.values[(x.begin + r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(col)];
}

// Calls work(worker, r) for r = 0 .. count - 1, shared out in blocks among `threads` threads,
// worker 0 .. threads - 1 naming the thread.
template <class Work>
void forEachReference(std::size_t count, int threads, const Work& work) {
    constexpr std::size_t block = 256;
    std::atomic<std::size_t> next{0};
    auto worker = [&](std::size_t id) {
        for (std::size_t first; (first = next.fetch_add(block)) < count;)
            for (std::size_t r = first; r < std::min(count, first + block); ++r) work(id, r);
    };
    const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)) - 1, count / block);
    std::vector<std::thread> pool;
    for (std::size_t id = 1; id <= helpers; ++id) pool.emplace_back(worker, id);
    worker(0);
    for (std::thread& thread : pool) thread.join();
}

// The vector v_i of dimension m at delay t: rows i, i + t, .., each with its columns in order.
void gather(const Rows& x, int columns, int t, int m, std::size_t i, float* v) {
    for (int k = 0; k < m; ++k)
        for (int col = 0; col < columns; ++col)
            *v++ = at(x, columns, i + static_cast<std::size_t>(k) * static_cast<std::size_t>(t), col);
}

// The mean of a sum of `count` terms; NaN when nothing was counted.
double meanOf(double sum, std::size_t count) { return count == 0 ? nan : sum / static_cast<double>(count); }

// a / b, NaN when b is zero or either is NaN.
double ratio(double a, double b) { return b == 0 || std::isnan(b) ? nan : a / b; }

// R_A: the root of the mean over the columns of each column's population variance.
double attractorSize(const Rows& x, int columns) {
    const std::size_t rows = rowsOf(x);
    double sum = 0;
    for (int col = 0; col < columns; ++col) {
        double total = 0;
        for (std::size_t r = 0; r < rows; ++r) total += static_cast<double>(at(x, columns, r, col));
        const double mean = total / static_cast<double>(rows);
        double squares = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const double d = static_cast<double>(at(x, columns, r, col)) - mean;
            squares += d * d;
        }
        sum += squares / static_cast<double>(rows);
    }
    return std::sqrt(sum / columns);
}

}  // namespace

std::vector<double> mutualInformation(const Rows& x, int columns, int maxDelay, int bins) {
    const std::size_t rows = rowsOf(x);
    const std::size_t b = static_cast<std::size_t>(bins);
    std::vector<double> sum(static_cast<std::size_t>(maxDelay) + 1, 0.0);
    std::vector<int> bin(rows);
    std::vector<long long> joint(b * b), first(b), second(b);
    for (int col = 0; col < columns; ++col) {
        double low = static_cast<double>(at(x, columns, 0, col)), high = low;
        for (std::size_t r = 1; r < rows; ++r) {
            low = std::min(low, static_cast<double>(at(x, columns, r, col)));
            high = std::max(high, static_cast<double>(at(x, columns, r, col)));
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const double scaled = (static_cast<double>(at(x, columns, r, col)) - low) / (high - low) * bins;
            bin[r] = std::min(bins - 1, static_cast<int>(std::floor(scaled)));
        }
        for (int k = 0; k <= maxDelay; ++k) {
            const std::size_t pairs = rows - static_cast<std::size_t>(k);
            std::fill(joint.begin(), joint.end(), 0);
            for (std::size_t i = 0; i < pairs; ++i)
                ++joint[static_cast<std::size_t>(bin[i]) * b + static_cast<std::size_t>(bin[i + static_cast<std::size_t>(k)])];
            std::fill(first.begin(), first.end(), 0);
            std::fill(second.begin(), second.end(), 0);
            for (std::size_t a = 0; a < b; ++a)
                for (std::size_t c = 0; c < b; ++c) {
                    first[a] += joint[a * b + c];
                    second[c] += joint[a * b + c];
                }
            const double n = static_cast<double>(pairs);
            double information = 0;
            for (std::size_t a = 0; a < b; ++a)
                for (std::size_t c = 0; c < b; ++c) {
                    if (joint[a * b + c] == 0) continue;
                    const double pab = static_cast<double>(joint[a * b + c]) / n;
                    const double pa = static_cast<double>(first[a]) / n;
                    const double qb = static_cast<double>(second[c]) / n;
                    information += pab * std::log(pab / (pa * qb));
                }
            sum[static_cast<std::size_t>(k)] += information;
        }
    }
    for (double& value : sum) value /= columns;
    return sum;
}

std::vector<double> autocorrelation(const Rows& x, int columns, int maxDelay) {
    const std::size_t rows = rowsOf(x);
    std::vector<double> sum(static_cast<std::size_t>(maxDelay) + 1, 0.0);
    std::vector<double> centred(rows);
    for (int col = 0; col < columns; ++col) {
        double total = 0;
        for (std::size_t r = 0; r < rows; ++r) total += static_cast<double>(at(x, columns, r, col));
        const double mean = total / static_cast<double>(rows);
        for (std::size_t r = 0; r < rows; ++r) centred[r] = static_cast<double>(at(x, columns, r, col)) - mean;
        double variance = 0;
        for (std::size_t r = 0; r < rows; ++r) variance += centred[r] * centred[r];
        for (int k = 0; k <= maxDelay; ++k) {
            const std::size_t shift = static_cast<std::size_t>(k);
            double covariance = 0;
            for (std::size_t i = 0; i + shift < rows; ++i) covariance += centred[i] * centred[i + shift];
            sum[shift] += covariance / variance;
        }
    }
    for (double& value : sum) value /= columns;
    return sum;
}

int firstMinimum(const std::vector<double>& ami) {
    for (std::size_t k = 1; k + 1 < ami.size(); ++k)
        if (ami[k] < ami[k - 1] && ami[k] <= ami[k + 1]) return static_cast<int>(k);
    return 0;
}

int firstDecorrelated(const std::vector<double>& r) {
    for (std::size_t k = 1; k < r.size(); ++k)
        if (r[k] <= std::exp(-1.0)) return static_cast<int>(k);
    return 0;
}

DimensionChoice chooseDimension(const std::vector<double>& fnn) {
    DimensionChoice choice;
    for (std::size_t k = 0; k < fnn.size(); ++k) {
        if (std::isnan(fnn[k])) continue;
        if (fnn[k] <= fewFalse) return {static_cast<int>(k) + 1, Rule::fewFalseNeighbours};
        if (choice.m == 0 || fnn[k] < fnn[static_cast<std::size_t>(choice.m - 1)]) choice.m = static_cast<int>(k) + 1;
    }
    choice.rule = Rule::fewestFalseNeighbours;
    return choice;
}

std::size_t referenceStep(std::size_t vectors, std::size_t limit) {
    return std::max<std::size_t>(1, (vectors + limit - 1) / limit);
}

Embedding falseNeighbours(const Rows& x, int columns, int t, int maxDim, double rtol, double atol, int w, int threads,
                          std::size_t limit) {
    Embedding out;
    out.maxDim = maxDim;
    const std::size_t rows = rowsOf(x);
    const long window = w >= 0 ? w : t;
    const double size = attractorSize(x, columns);
    std::vector<double> e(static_cast<std::size_t>(maxDim) + 1), eStar(static_cast<std::size_t>(maxDim) + 1);
    const std::size_t workers = static_cast<std::size_t>(std::max(threads, 1));
    for (int m = 1; m <= maxDim + 1; ++m) {
        const std::size_t vectors = rows - static_cast<std::size_t>(m) * static_cast<std::size_t>(t);
        const int dim = m * columns;
        const std::size_t width = static_cast<std::size_t>(dim);
        std::vector<float> points(vectors * width);
        for (std::size_t i = 0; i < vectors; ++i) gather(x, columns, t, m, i, points.data() + i * width);
        const kdtree::Tree tree(std::move(points), dim, 16, threads);

        const std::size_t step = referenceStep(vectors, limit);
        const std::size_t references = (vectors + step - 1) / step;
        const bool euclidean = m <= maxDim;
        std::vector<signed char> falseNeighbour(euclidean ? references : 0);  // -1: not counted
        std::vector<double> growth(references), nextGap(references);           // a(i, m); the E* term; NaN: none
        std::vector<float> queries(workers * width);
        const std::size_t next = static_cast<std::size_t>(m) * static_cast<std::size_t>(t);
        forEachReference(references, threads, [&](std::size_t worker, std::size_t r) {
            float* q = queries.data() + worker * width;
            const std::size_t i = r * step;
            gather(x, columns, t, m, i, q);
            const long li = static_cast<long>(i);
            if (euclidean) {
                const kdtree::Neighbour n = tree.nearestEuclidean(q, li, window);
                if (n.j < 0) {
                    falseNeighbour[r] = -1;
                } else {
                    double delta2 = 0;
                    for (int col = 0; col < columns; ++col) {
                        const double d = static_cast<double>(at(x, columns, i + next, col)) -
                                         static_cast<double>(at(x, columns, static_cast<std::size_t>(n.j) + next, col));
                        delta2 += d * d;
                    }
                    const bool relative = std::sqrt(delta2) / std::sqrt(n.distance) > rtol;
                    const bool absolute = std::sqrt(n.distance + delta2) / size > atol;
                    falseNeighbour[r] = relative || absolute ? 1 : 0;
                }
            }
            const kdtree::Neighbour n = tree.nearestMaximum(q, li, window);
            if (n.j < 0) {
                growth[r] = nextGap[r] = nan;
            } else {
                double gap = 0;
                for (int col = 0; col < columns; ++col)
                    gap = std::max(gap, std::fabs(static_cast<double>(at(x, columns, i + next, col)) -
                                                  static_cast<double>(at(x, columns, static_cast<std::size_t>(n.j) + next, col))));
                growth[r] = std::max(n.distance, gap) / n.distance;
                nextGap[r] = gap;
            }
        });

        if (euclidean) {
            std::size_t counted = 0, false_ = 0;
            for (signed char f : falseNeighbour) {
                counted += f >= 0;
                false_ += f == 1;
            }
            out.fnn.push_back(meanOf(static_cast<double>(false_), counted));
        }
        double growthSum = 0, gapSum = 0;
        std::size_t found = 0;
        for (std::size_t r = 0; r < references; ++r) {
            if (std::isnan(growth[r])) continue;
            growthSum += growth[r];
            gapSum += nextGap[r];
            ++found;
        }
        e[static_cast<std::size_t>(m - 1)] = meanOf(growthSum, found);
        eStar[static_cast<std::size_t>(m - 1)] = meanOf(gapSum, found);
        out.references = references;
        out.referenceStep = step;
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(maxDim); ++k) {
        out.e1.push_back(ratio(e[k + 1], e[k]));
        out.e2.push_back(ratio(eStar[k + 1], eStar[k]));
    }
    return out;
}

Embedding estimateEmbedding(const Rows& x, int columns, const EmbeddingSearch& search, int threads) {
    Embedding out;
    const std::size_t rows = rowsOf(x);
    const std::string tooShort = "data too short to estimate the embedding (" + std::to_string(rows) + " rows)";
    for (std::size_t r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col)
            if (!std::isfinite(at(x, columns, r, col))) {
                out.error = "a value of the series is not finite";
                return out;
            }
    if (rows == 0) {
        out.error = tooShort;
        return out;
    }
    for (int col = 0; col < columns; ++col) {
        bool constant = true;
        for (std::size_t r = 1; r < rows && constant; ++r) constant = at(x, columns, r, col) == at(x, columns, 0, col);
        if (constant) {
            out.error = "column " + std::to_string(col + 1) + " of the series is constant";
            return out;
        }
    }
    const long long length = static_cast<long long>(rows);

    // The mutual information, for the delay's choice and, with a delay given, as a curve
    // wherever the rows allow one.
    if (search.part != EmbeddingPart::falseNeighbours) {
        long long delays = search.maxDelay > 0 ? search.maxDelay : std::min<long long>(100, length / 10);
        if (delays > length / 2) {
            delays = length / 2;
            out.warnings.push_back("the largest delay is cut to " + std::to_string(delays) + " (half the rows)");
        }
        if (delays >= 2) {
            out.maxDelay = static_cast<int>(delays);
            out.ami = mutualInformation(x, columns, out.maxDelay, search.bins > 0 ? search.bins : 16);
        } else if (search.t <= 0 || search.part == EmbeddingPart::mutualInformation) {
            out.error = tooShort;
            return out;
        }
    }
    if (search.part == EmbeddingPart::mutualInformation) return out;

    if (search.t > 0) {
        out.t = search.t;
    } else {
        const int maxDelay = out.maxDelay;
        out.t = firstMinimum(out.ami);
        out.delayRule = Rule::firstMinimum;
        if (out.t == 0) {
            out.t = firstDecorrelated(autocorrelation(x, columns, maxDelay));
            if (out.t == 0) {
                out.error = "no minimum of the mutual information and no autocorrelation down to 1/e up to delay " +
                            std::to_string(maxDelay);
                return out;
            }
            out.delayRule = Rule::autocorrelation;
            out.warnings.push_back("no minimum of the mutual information up to delay " + std::to_string(maxDelay) +
                                   ": the delay is the first where the autocorrelation falls to 1/e");
        }
    }

    if (search.m > 0 && search.part == EmbeddingPart::both) {
        out.m = search.m;
        return out;
    }
    long long dims = search.maxDim > 0 ? search.maxDim : 10;
    const long long fitting = length >= minVectors ? (length - minVectors) / out.t - 1 : -1;
    if (dims > fitting) {
        dims = fitting;
        if (dims >= 1)
            out.warnings.push_back("the largest dimension is cut to " + std::to_string(dims) +
                                   " (the most the rows allow at delay " + std::to_string(out.t) + ")");
    }
    if (dims < 1) {
        out.error = tooShort;
        return out;
    }
    const Embedding found = falseNeighbours(x, columns, out.t, static_cast<int>(dims), search.rtol > 0 ? search.rtol : 10,
                                            search.atol > 0 ? search.atol : 2, search.w, threads);
    out.maxDim = found.maxDim;
    out.fnn = found.fnn;
    out.e1 = found.e1;
    out.e2 = found.e2;
    out.references = found.references;
    out.referenceStep = found.referenceStep;
    if (search.part == EmbeddingPart::falseNeighbours) return out;

    const DimensionChoice choice = chooseDimension(out.fnn);
    if (choice.m == 0) {
        out.error = "no vector has a neighbour outside the window of " + std::to_string(search.w >= 0 ? search.w : out.t) +
                    " rows";
        return out;
    }
    out.m = choice.m;
    out.dimensionRule = choice.rule;
    if (choice.rule == Rule::fewestFalseNeighbours)
        out.warnings.push_back("no dimension up to " + std::to_string(dims) +
                           " has 5 % or fewer false nearest neighbours (noise, or a series too short for its dimension)");
    return out;
}

const char* ruleText(Rule rule) {
    switch (rule) {
    case Rule::given: return "given";
    case Rule::firstMinimum: return "first minimum of the mutual information";
    case Rule::autocorrelation: return "first delay where the autocorrelation falls to 1/e";
    case Rule::fewFalseNeighbours: return "first dimension with 5 % or fewer false nearest neighbours";
    case Rule::fewestFalseNeighbours: return "fewest false nearest neighbours";
    }
    return "";
}

}  // namespace engine
