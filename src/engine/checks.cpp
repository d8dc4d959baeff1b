/*
 * Refuses settings and data that an analysis cannot handle, in stages that follow what is known so
 * far. jobError compares the settings with each other; dataError adds the sizes of the series and
 * calls columnsError and settingsError, the latter again for a single window. Later tests lean on
 * earlier ones, so moving one can change the message shown or let a division by zero through.
 */
#include "engine/checks.h"

#include <cstdint>

#include "engine/picture.h"

namespace engine {

std::string jobError(const Job& job) {
    if (job.rate > 0 && job.negativeThreshold) return "--rr cannot be used with a negative -e (a distance plot)";
    // Prepared overwrites the threshold when it codes rows under OP, so one found for a rate would
    // be lost.
    if (job.rate > 0 && job.params.norm == Norm::OP) return "--rr cannot be used with -n OP";
    if (job.step > 0 && job.window == 0) return "--step needs --window";
    if (job.window > 0 && (job.plotWritten || job.histogramsWritten))
        return "--window cannot be used with -r, -p or -q: they write one file for one analysis";
    if (job.window > 0 && job.params.profile) return "--profile cannot be used with --window";
    if (job.maxLag >= 0 && !job.params.profile) return "--max-lag needs --profile";
    // An option counts as given when it differs from a default-constructed search, so one typed
    // with its default value passes unnoticed.
    const EmbeddingSearch defaults;
    const EmbeddingSearch& e = job.embedding;
    const bool tuned = e.maxDelay != defaults.maxDelay || e.bins != defaults.bins || e.maxDim != defaults.maxDim ||
                       e.rtol != defaults.rtol || e.atol != defaults.atol;
    if (job.embeddingUse == EmbeddingUse::none && (tuned || job.curvesWritten))
        return "--ami, --fnn, --max-delay, --bins, --max-dim, --rtol and --atol need --embedding or --auto-embedding";
    if (job.embeddingUse != EmbeddingUse::none && job.window > 0)
        return "--embedding and --auto-embedding cannot be used with --window";
    if (job.embeddingUse != EmbeddingUse::none && job.params.norm == Norm::OP)
        return "--embedding and --auto-embedding cannot be used with -n OP";
    if (job.embeddingUse == EmbeddingUse::report &&
        (job.resultsWritten || job.plotWritten || job.histogramsWritten || job.params.profile))
        return "--embedding cannot be used with -o, -r, -p, -q or --profile: it analyses nothing";
    const SurrogateTest plain;
    const SurrogateTest& test = job.surrogates;
    if (test.count == 0 && (test.model != plain.model || test.seed != plain.seed || test.iterations != plain.iterations ||
                            job.surrogateFilesWritten))
        return "--null, --seed, --iterations, --surrogates-file and --surrogate-data need --surrogates";
    if (test.count > 0 && (job.window > 0 || job.plotWritten || job.histogramsWritten || job.params.profile ||
                           job.negativeThreshold))
        return "--surrogates cannot be used with --window, -r, -p, -q, --profile or a negative -e";
    if (test.count > 0 && job.embeddingUse == EmbeddingUse::report)
        return "--surrogates cannot be used with --embedding: it analyses nothing";
    // cellsOrDefault marks a size that was not given, so the range test below has to let it
    // through as well.
    if (job.pictureSide != picture::cellsOrDefault && !job.pictureWritten) return "--png-size needs --png";
    if (job.pictureWritten && (job.window > 0 || test.count > 0 || job.embeddingUse == EmbeddingUse::report))
        return "--png cannot be used with --window, --surrogates or --embedding: it draws one analysis";
    if (job.pictureSide != picture::cellsOrDefault && job.pictureSide != picture::everyCell &&
        (job.pictureSide < picture::smallestSide || job.pictureSide > picture::largestCells))
        return "--png-size must be 0 or lie between " + std::to_string(picture::smallestSide) + " and " +
               std::to_string(picture::largestCells);
    // The negated comparisons also refuse NaN tolerances. A maxDelay of 0 passes:
    // estimateEmbedding then takes a tenth of the rows, at most 100.
    if (e.bins < 2 || e.maxDim < 1 || e.maxDelay < 0 || !(e.rtol > 0) || !(e.atol > 0))
        return "the estimate of the embedding needs at least 2 bins, a dimension of at least 1 and tolerances above 0";
    // A negative count gets as far as this line, as the tests above ask only for 0 or for more
    // than 0.
    if (test.count < 0 || test.iterations < 1) return "a surrogate test needs at least one surrogate and one iteration";
    return "";
}

std::string columnsError(const Job& job, int xColumns, int yColumns) {
    if (job.params.mode != Mode::MOX && yColumns != xColumns) return "number of columns in input data series does not match";
    return "";
}

std::string dataError(const Job& job, SeriesSize x, SeriesSize y) {
    if (std::string problem = columnsError(job, x.columns, y.columns); !problem.empty()) return problem;
    if (std::string problem = settingsError(job.params, x.values, y.values); !problem.empty()) return problem;
    // The division relies on settingsError having just refused column counts below 1. When an
    // embedding is to be estimated, m and t here need not be the ones analysed, so the side is not
    // checked.
    if (job.pictureWritten && job.embeddingUse == EmbeddingUse::none) {
        const std::size_t rows = x.values / static_cast<std::size_t>(job.params.columns);
        const int n = embeddedVectors(static_cast<long long>(rows), job.params.m, job.params.t);
        if (std::string problem = picture::sideError(n, job.pictureSide); !problem.empty()) return problem;
    }
    if (job.window == 0) return "";
    const std::size_t rows = job.params.columns < 1 ? 0 : x.values / static_cast<std::size_t>(job.params.columns);
    if (job.window > rows)
        return "--window " + std::to_string(job.window) + " is longer than the data (" + std::to_string(rows) + " rows)";
    // A window must hold an embedded vector by itself: with m = 3 and t = 30 a series of 1000 rows
    // passes above, but a window of 50 fails, since 50 - 60 < 1. Both series are cut to the same
    // window, hence the same count twice.
    const std::size_t values = job.window * static_cast<std::size_t>(job.params.columns);
    return settingsError(job.params, values, values);
}

std::string settingsError(const Params& p, std::size_t xValues, std::size_t yValues) {
    if (p.mode != Mode::MOX && yValues != xValues) return "length of input data series does not match";
    if (xValues == 0) return "length of data is zero";
    if (p.m < 1) return "embedding dimension must be at least 1";
    if (p.t < 0) return "embedding delay must not be negative";
    // A column count of 0 (every line blank but for delimiters that are digits) leaves no row.
    // (m - 1) * t reaches 2^62 at most: it is formed in 64 bits.
    const std::int64_t rows =
        p.columns < 1 ? 0 : static_cast<std::int64_t>(xValues / static_cast<std::size_t>(p.columns));
    // m >= 1 is known by now, so m - 1 cannot overflow. 10 rows at t = 3 allow m = 4 (10 - 9 = 1
    // vector) but not m = 5.
    if (rows - static_cast<std::int64_t>(p.m - 1) * p.t < 1) return "data too short for embedding dimension and delay";
    // m = 5 with 4 columns just passes; m = 7 with 3 columns makes 21 components and is refused.
    if (p.norm == Norm::OP && static_cast<std::int64_t>(p.m) * p.columns > 20)
        return "order patterns need m*columns of at most 20";
    return "";
}

}  // namespace engine
