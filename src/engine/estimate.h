#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/analyse.h"

namespace engine {

// What of the estimate is made.
enum class EmbeddingPart {
    both,               // the delay (unless given), then the dimension (unless given)
    mutualInformation,  // the mutual information only: nothing chosen
    falseNeighbours,    // the false nearest neighbours at the delay given only: nothing chosen
};

// What choosing the embedding asks for.  Zero or negative values mean "the default" (for w,
// only negative ones: W = 0 passes over no neighbour but the vector itself).
struct EmbeddingSearch {
    int maxDelay = 0;     // K, the largest delay of the mutual information; 0: min(100, R / 10)
    int bins = 16;        // B, bins of the mutual information's histograms; never 1
    int maxDim = 10;      // M, the largest dimension of the false nearest neighbours
    double rtol = 10;     // Rtol: a neighbour is false when Delta / D exceeds it
    double atol = 2;      // Atol: ... or when sqrt(D^2 + Delta^2) / R_A exceeds it
    int w = -1;           // W: neighbours closer in time than W rows are passed over; < 0: the delay
    int t = -1;           // the delay given; <= 0: chosen from the mutual information
    int m = -1;           // the dimension given; <= 0: chosen from the false nearest neighbours
    EmbeddingPart part = EmbeddingPart::both;  // what is made
};

// How a value was chosen.
enum class Rule {
    given,               // given by the caller
    firstMinimum,        // the first minimum of the mutual information
    autocorrelation,     // no minimum: the first delay where the autocorrelation falls to 1/e
    fewFalseNeighbours,  // the first dimension with at most 5 % false nearest neighbours
    fewestFalseNeighbours,  // none that low: the dimension with the fewest
};

// The curves and the choice.  Values that are undefined (nothing counted, a zero
// denominator) are NaN.
struct Embedding {
    int t = 0;                        // the delay chosen (or given)
    int m = 0;                        // the dimension chosen (or given)
    Rule delayRule = Rule::given;
    Rule dimensionRule = Rule::given;
    int maxDelay = 0;                 // K used; 0 when the rows allow no curve beside a t given
    int maxDim = 0;                   // M used; 0 when m is given
    std::vector<double> ami;          // I(k), k = 0 .. K, in nats; empty when K is 0
    std::vector<double> fnn;          // slot m - 1: FNN(m), m = 1 .. M; empty when m is given
    std::vector<double> e1;           // slot m - 1: E1(m), m = 1 .. M
    std::vector<double> e2;           // slot m - 1: E2(m), m = 1 .. M
    std::size_t references = 0;       // reference vectors of the largest dimension searched
    std::size_t referenceStep = 1;    // every k-th vector a reference (k > 1 for long series)
    std::vector<std::string> warnings;  // without their "WARNING: " prefix, in order
    std::string error;                // without its "ERROR: " prefix; "" when the estimate is made
};

// The average mutual information I(k), k = 0 .. maxDelay, of rows [x.begin, x.end) of a series of
// `columns` values per row, with `bins` equal-width bins over each column's range: the mean
// over the columns.  Precondition: every value finite, no column constant, 0 <= maxDelay < rows,
// bins >= 2.
std::vector<double> mutualInformation(const Rows& x, int columns, int maxDelay, int bins);

// The autocorrelation r(k), k = 0 .. maxDelay, the mean over the columns.  Same precondition.
std::vector<double> autocorrelation(const Rows& x, int columns, int maxDelay);

// The delay at the first minimum of I: the smallest k in 1 .. K-1 with I(k) < I(k-1) and
// I(k) <= I(k+1), so a plateau counts; 0 when there is none.
int firstMinimum(const std::vector<double>& ami);

// The smallest k >= 1 with r(k) <= 1/e; 0 when there is none.
int firstDecorrelated(const std::vector<double>& r);

// A dimension and the rule that chose it.
struct DimensionChoice {
    int m = 0;  // 0: every FNN(m) is NaN
    Rule rule = Rule::fewFalseNeighbours;
};

// The smallest m with FNN(m) <= 0.05 (slot m - 1); with none, the m with the least FNN(m), the
// smallest on ties.  NaN values are passed over.
DimensionChoice chooseDimension(const std::vector<double>& fnn);

// The most reference vectors searched in one dimension; a longer series takes every k-th.
constexpr std::size_t maxReferences = 100000;

// k for `vectors` vectors when at most `limit` are references: ceil(vectors / limit), at least 1.
std::size_t referenceStep(std::size_t vectors, std::size_t limit = maxReferences);

// The false nearest neighbours at delay t for m = 1 .. maxDim, and Cao's E1 and E2, on
// `threads` threads, with at most `limit` references per dimension; w < 0 means W = t.  Fills fnn, e1, e2,
// maxDim, references and referenceStep; the other fields are left as they are.
// Precondition: every value finite, no column constant, t >= 1, maxDim >= 1,
// rows - (maxDim + 1) * t >= 1, limit >= 1.
Embedding falseNeighbours(const Rows& x, int columns, int t, int maxDim, double rtol, double atol, int w, int threads,
                          std::size_t limit = maxReferences);

// The whole estimate: the delay (unless given), then the dimension (unless given), with the
// definitions of the manual; bad data or a series too short gives `error`.
Embedding estimateEmbedding(const Rows& x, int columns, const EmbeddingSearch& search, int threads);

// The text of a rule, as the report names it: "first minimum of the mutual information".
const char* ruleText(Rule rule);

}  // namespace engine
