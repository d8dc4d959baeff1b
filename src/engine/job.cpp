/*
 * Carries out a job and turns it into bytes and back. runJob hands a windowed job over whole;
 * otherwise it standardises the rows, estimates the embedding, finds the threshold for a rate,
 * analyses, and then runs the surrogates, each step working on what the earlier ones settled in a
 * copy of the parameters. An error, a report-only job or a rate out of reach ends it early with
 * the outcome filled so far. jobBytes and jobFromBytes must agree on the order and width of each
 * field.
 */
#include "engine/job.h"

#include <cstdint>
#include <utility>

#include "engine/bytes.h"
#include "engine/checks.h"
#include "engine/picture.h"
#include "engine/standardise.h"
#include "engine/threshold.h"
#include "engine/variant.h"

namespace engine {

// With e = -1e-60 the float is -0, so distancePlot is false; negativeThreshold is then true only
// in the x86_64i variant, which tests the double.
void Job::setThreshold(double e) {
    params.e = static_cast<float>(e);
    params.distancePlot = params.e < 0.0f;  // false for 0, -0 and NaN
    // x86_64i: the sign of the double as read, which can be negative where its float is -0.
    negativeThreshold = variant::x86_64i ? e < 0 : params.e < 0.0f;
}

Outcome runJob(const Job& job, const Rows& x, const Rows& y, const JobSinks& sinks, const Scanners& scanners) {
    Outcome out;
    Sink& sink = sinks.analysis;
    // The windows scanner gets the raw rows and the unchanged job, so standardising, embedding and
    // rate are left to it, window by window; out.whole keeps its defaults.
    if (job.window > 0) {
        out.windows = scanners.windows(x, y, job, sink);
        return out;
    }
    Window& whole = out.whole;
    whole.begin = x.begin;
    whole.end = x.end;
    Rows wx = x, wy = y;
    // Declared outside the block because wx and wy point into its arrays, which must live until
    // the last scan below.
    StandardisedPair z;
    if (job.zscore) {
        z = standardised(x, y, job.params);
        // The standardised copy holds just these rows, so it counts from 0, while whole.begin and
        // whole.end keep the positions in the series.
        wx = Rows{z.x.data(), 0, x.end - x.begin};
        wy = Rows{z.y.data(), 0, x.end - x.begin};
    }
    // The steps below write the chosen m, t, e and picture side into this copy; the job itself
    // stays as asked, which the surrogates rely on.
    Params p = job.params;
    if (job.embeddingUse != EmbeddingUse::none) {
        out.embedding = estimateEmbedding(wx, p.columns, job.embedding, p.threads);
        sink.embedded(out.embedding);
        if (!out.embedding.error.empty()) {
            out.error = out.embedding.error;
            return out;
        }
        // The sink has already been told of the estimate, so a report ends here without a scan.
        if (job.embeddingUse == EmbeddingUse::report) return out;
        p.m = out.embedding.m;
        p.t = out.embedding.t;
        const std::size_t values = (x.end - x.begin) * static_cast<std::size_t>(p.columns);
        // The m and t just chosen were not known when the job was checked, so the settings are
        // tested again with them. 1000 rows of 3 columns count as 3000 values.
        if (std::string problem = settingsError(p, values, values); !problem.empty()) {
            out.error = std::move(problem);
            return out;
        }
    }
    if (job.rate > 0) {
        Params counting = p;
        // The rate search repeats the scan at different thresholds and needs no profile from it.
        counting.profile = false;
        const RateThreshold found = thresholdForRate(wx, wy, counting, job.rate, sinks.search, scanners.analyse);
        // Without a threshold there is nothing to analyse: the result stays empty, the largest
        // rate is handed back, and no surrogates are run.
        if (!found.reached) {
            whole.reached = false;
            whole.largestRate = found.rate;
            return out;
        }
        p.e = found.e;
    }
    if (job.pictureWritten) {
        // The side depends on the number of embedded vectors, so this has to wait until m and t
        // are settled.
        const int n = embeddedVectors(static_cast<long long>(x.end - x.begin), p.m, p.t);
        if (std::string problem = picture::sideError(n, job.pictureSide); !problem.empty()) {
            out.error = std::move(problem);
            return out;
        }
        p.picture = picture::sideFor(n, job.pictureSide);
    }
    whole.e = p.e;
    // Told before the scan, with the threshold that will really be used, whether given or found
    // for the rate.
    sink.analysing(p.e);
    out.result = scanners.analyse(wx, wy, p, sink);
    whole.nVectors = out.result.nVectors;
    // A stopped analysis stops the whole job, so no surrogates are started after it.
    if (job.surrogates.count > 0 && !out.result.stopped) {
        // Each surrogate as the data: the embedding chosen for it, each its own threshold.
        Job each = job;
        each.embeddingUse = EmbeddingUse::none;
        each.params.m = p.m;
        each.params.t = p.t;
        each.params.keepPoints = false;
        each.params.compactPoints = false;
        each.params.profile = false;
        each.params.picture = 0;
        each.pictureWritten = false;
        // The rows go in as they came, not as wx and wy, because the copied job still asks for
        // standardising.
        out.surrogates = scanners.surrogates(x, y, each, sinks.surrogates);
    }
    return out;
}

// Has the shape of a WindowsAnalyser, so that it can be the default surrogate scanner; it covers
// the full count, starting from 0.
std::vector<Window> analyseAllSurrogates(const Rows& x, const Rows& y, const Job& job, Sink& sink) {
    return analyseSurrogates(x, y, job, 0, static_cast<std::size_t>(job.surrogates.count), sink);
}

namespace {

constexpr std::uint32_t jobMark = 0x6d6f784a;  // the first bytes of every job
const char* const notAJob = "not the bytes of a job";

}  // namespace

// Each value is written with an explicit width, and jobFromBytes reads them in the same order. A
// new field has to be added at the same place in both.
std::vector<char> jobBytes(const Job& job) {
    const Params& p = job.params;
    Writer w;
    w.value<std::uint32_t>(jobMark);
    w.value<std::int32_t>(static_cast<std::int32_t>(p.mode));
    w.value<std::int32_t>(static_cast<std::int32_t>(p.norm));
    w.value<std::int32_t>(p.m);
    w.value<std::int32_t>(p.t);
    w.value<float>(p.e);
    w.value<std::int32_t>(p.w);
    w.value<std::int32_t>(p.columns);
    w.value<std::int32_t>(static_cast<std::int32_t>(p.method));
    w.value<std::int32_t>(p.threads);
    // One bit for each flag: distancePlot and zscore alone give 1 + 32 = 33. All eight bits are
    // taken here, so the other flags go into a second byte.
    w.value<std::uint8_t>(static_cast<std::uint8_t>((p.distancePlot ? 1 : 0) | (p.keepPoints ? 2 : 0) |
                                                    (p.patternsCoded ? 4 : 0) | (p.profile ? 8 : 0) |
                                                    (job.negativeThreshold ? 16 : 0) | (job.zscore ? 32 : 0) |
                                                    (job.plotWritten ? 64 : 0) | (job.histogramsWritten ? 128 : 0)));
    w.value<std::uint8_t>(static_cast<std::uint8_t>((job.resultsWritten ? 1 : 0) | (job.curvesWritten ? 2 : 0) |
                                                    (job.surrogateFilesWritten ? 4 : 0) | (job.pictureWritten ? 8 : 0) |
                                                    (p.compactPoints ? 16 : 0)));
    w.value<double>(job.rate);
    w.value<std::uint64_t>(job.window);
    w.value<std::uint64_t>(job.step);
    w.value<std::int32_t>(job.l_min);
    w.value<std::int32_t>(job.v_min);
    w.value<std::int64_t>(job.maxLag);
    const EmbeddingSearch& e = job.embedding;
    w.value<std::int32_t>(static_cast<std::int32_t>(job.embeddingUse));
    w.value<std::int32_t>(static_cast<std::int32_t>(job.embedding.part));
    // The order of this list is the order of the pointers in jobFromBytes; swapping two entries in
    // one of them would exchange settings without an error.
    for (const int v : {e.maxDelay, e.bins, e.maxDim, e.w, e.t, e.m}) w.value<std::int32_t>(v);
    w.value<double>(e.rtol);
    w.value<double>(e.atol);
    w.value<std::int32_t>(job.surrogates.count);
    w.value<std::int32_t>(static_cast<std::int32_t>(job.surrogates.model));
    w.value<std::uint64_t>(job.surrogates.seed);
    w.value<std::int32_t>(job.surrogates.iterations);
    w.value<std::int32_t>(job.pictureSide);
    w.value<std::int32_t>(p.picture);
    // The bytes are a member of the writer, which a plain return would copy; the move hands the
    // buffer over.
    return std::move(w.bytes);
}

Job jobFromBytes(const char* bytes, std::size_t size) {
    Reader r(bytes, size, notAJob);
    if (r.value<std::uint32_t>() != jobMark) r.fail();
    Job job;
    Params& p = job.params;
    const auto mode = r.value<std::int32_t>();
    const auto norm = r.value<std::int32_t>();
    // Enumerations are range-checked before the cast, against their last enumerator: a value added
    // after it needs this bound changed too. The same holds for method, use, part and model below.
    if (mode < 0 || mode > static_cast<int>(Mode::JMOX) || norm < 0 || norm > static_cast<int>(Norm::OP)) r.fail();
    p.mode = static_cast<Mode>(mode);
    p.norm = static_cast<Norm>(norm);
    p.m = r.value<std::int32_t>();
    p.t = r.value<std::int32_t>();
    p.e = r.value<float>();
    p.w = r.value<std::int32_t>();
    p.columns = r.value<std::int32_t>();
    const auto method = r.value<std::int32_t>();
    if (method < 0 || method > static_cast<int>(ScanMethod::wide)) r.fail();
    p.method = static_cast<ScanMethod>(method);
    p.threads = r.value<std::int32_t>();
    const auto flags = r.value<std::uint8_t>();
    p.distancePlot = (flags & 1) != 0;
    p.keepPoints = (flags & 2) != 0;
    p.patternsCoded = (flags & 4) != 0;
    p.profile = (flags & 8) != 0;
    job.negativeThreshold = (flags & 16) != 0;
    job.zscore = (flags & 32) != 0;
    job.plotWritten = (flags & 64) != 0;
    job.histogramsWritten = (flags & 128) != 0;
    const auto written = r.value<std::uint8_t>();
    job.resultsWritten = (written & 1) != 0;
    job.curvesWritten = (written & 2) != 0;
    job.surrogateFilesWritten = (written & 4) != 0;
    job.pictureWritten = (written & 8) != 0;
    p.compactPoints = (written & 16) != 0;
    job.rate = r.value<double>();
    job.window = r.value<std::uint64_t>();
    job.step = r.value<std::uint64_t>();
    job.l_min = r.value<std::int32_t>();
    job.v_min = r.value<std::int32_t>();
    job.maxLag = r.value<std::int64_t>();
    const auto use = r.value<std::int32_t>();
    if (use < 0 || use > static_cast<int>(EmbeddingUse::analyse)) r.fail();
    job.embeddingUse = static_cast<EmbeddingUse>(use);
    const auto part = r.value<std::int32_t>();
    // EmbeddingPart runs from 0 to 2, so a 3 is refused here.
    if (part < 0 || part > static_cast<int>(EmbeddingPart::falseNeighbours)) r.fail();
    job.embedding.part = static_cast<EmbeddingPart>(part);
    EmbeddingSearch& e = job.embedding;
    for (int* v : {&e.maxDelay, &e.bins, &e.maxDim, &e.w, &e.t, &e.m}) *v = r.value<std::int32_t>();
    e.rtol = r.value<double>();
    e.atol = r.value<double>();
    SurrogateTest& test = job.surrogates;
    test.count = r.value<std::int32_t>();
    const auto model = r.value<std::int32_t>();
    if (model < 0 || model > static_cast<int>(NullModel::iaaft)) r.fail();
    test.model = static_cast<NullModel>(model);
    test.seed = r.value<std::uint64_t>();
    test.iterations = r.value<std::int32_t>();
    job.pictureSide = r.value<std::int32_t>();
    p.picture = r.value<std::int32_t>();
    r.end();
    return job;
}

}  // namespace engine
