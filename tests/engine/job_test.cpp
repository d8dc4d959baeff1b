/*
 * Tests how a job is carried as bytes, which option and data errors it is refused with, and how it
 * is run. One job with uncommon values goes through jobBytes and jobFromBytes and is compared
 * field by field, then damaged copies of its bytes must be refused. The checks are tables of
 * cases, each starting from a fresh job and naming the one message expected, so that a case
 * breaking several rules fixes their order. The runs use noise or extreme values and sinks that
 * log their calls, and are compared with direct calls of thresholdForRate and analyse or with
 * counts worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/checks.h"
#include "engine/job.h"
#include "engine/threshold.h"
#include "engine/variant.h"
#include "support/reference.h"

namespace {

using engine::Job;
using engine::Mode;
using engine::Norm;
using engine::Rows;
using reference::noise;

// The rows point into the vector's own storage, so the vector must outlive them and must not grow
// meanwhile.
Rows all(const std::vector<float>& v) { return Rows{v.data(), 0, v.size()}; }

// A job with every field away from its default.
Job unusualJob() {
    Job job;
    engine::Params& p = job.params;
    p.mode = Mode::JMOX;
    p.norm = Norm::MIN;
    p.m = 7;
    p.t = 11;
    // Set through setThreshold rather than by writing e, because the sign is kept in two more
    // places: distancePlot and negativeThreshold, both expected to be true after the round trip.
    // -0.375 is exact in float, so both precisions agree on it.
    job.setThreshold(-0.375);
    p.w = 13;
    p.columns = 3;
    p.keepPoints = true;
    p.patternsCoded = true;
    p.method = engine::ScanMethod::portable;
    p.threads = 5;
    p.profile = true;
    job.rate = 0.0625;
    job.zscore = true;
    // Above 2147483647, the largest signed 32-bit value, so a window squeezed through an int would
    // not come back equal.
    job.window = 4000000000u;
    job.step = 17;
    job.l_min = 4;
    job.v_min = 6;
    job.plotWritten = true;
    job.histogramsWritten = true;
    job.maxLag = 19;
    job.resultsWritten = true;
    job.curvesWritten = true;
    job.embeddingUse = engine::EmbeddingUse::analyse;
    // The eight numbers all differ, so two fields written in one order and read in another would
    // show.
    job.embedding = engine::EmbeddingSearch{23, 9, 7, 3.5, 1.25, 4, 21, 5, engine::EmbeddingPart::falseNeighbours};
    job.pictureWritten = true;
    job.pictureSide = 333;
    p.picture = 321;
    p.compactPoints = true;
    return job;
}

TEST(JobBytes, EveryFieldComesBack) {
    const Job sent = unusualJob();
    const std::vector<char> bytes = engine::jobBytes(sent);
    const Job got = engine::jobFromBytes(bytes.data(), bytes.size());
    const engine::Params &a = sent.params, &b = got.params;
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_EQ(b.norm, a.norm);
    EXPECT_EQ(b.m, a.m);
    EXPECT_EQ(b.t, a.t);
    EXPECT_EQ(b.e, a.e);
    // The flags were all sent as true, away from their defaults, so one that the bytes dropped
    // would come back false and fail here.
    EXPECT_TRUE(b.distancePlot);
    EXPECT_EQ(b.w, a.w);
    EXPECT_EQ(b.columns, a.columns);
    EXPECT_TRUE(b.keepPoints);
    EXPECT_TRUE(b.patternsCoded);
    EXPECT_EQ(b.method, a.method);
    EXPECT_EQ(b.threads, a.threads);
    EXPECT_TRUE(b.profile);
    EXPECT_TRUE(b.compactPoints);
    EXPECT_TRUE(got.negativeThreshold);
    EXPECT_EQ(got.rate, sent.rate);
    EXPECT_TRUE(got.zscore);
    EXPECT_EQ(got.window, sent.window);
    EXPECT_EQ(got.step, sent.step);
    EXPECT_EQ(got.l_min, sent.l_min);
    EXPECT_EQ(got.v_min, sent.v_min);
    EXPECT_TRUE(got.plotWritten);
    EXPECT_TRUE(got.histogramsWritten);
    EXPECT_EQ(got.maxLag, sent.maxLag);
    EXPECT_TRUE(got.resultsWritten);
    EXPECT_TRUE(got.curvesWritten);
    EXPECT_EQ(got.embeddingUse, engine::EmbeddingUse::analyse);
    const engine::EmbeddingSearch &es = sent.embedding, &eg = got.embedding;
    EXPECT_EQ(eg.maxDelay, es.maxDelay);
    EXPECT_EQ(eg.bins, es.bins);
    EXPECT_EQ(eg.maxDim, es.maxDim);
    EXPECT_EQ(eg.rtol, es.rtol);
    EXPECT_EQ(eg.atol, es.atol);
    EXPECT_EQ(eg.w, es.w);
    EXPECT_EQ(eg.t, es.t);
    EXPECT_EQ(eg.m, es.m);
    EXPECT_EQ(eg.part, es.part);
    EXPECT_TRUE(got.pictureWritten);
    EXPECT_EQ(got.pictureSide, sent.pictureSide);
    EXPECT_EQ(b.picture, a.picture);
    // Encoding the decoded job again must give the same bytes, which also covers whatever is
    // written but has no expectation of its own above.
    EXPECT_EQ(engine::jobBytes(got), bytes) << "and the defaults come back as defaults";
    const Job plain;
    const std::vector<char> plainBytes = engine::jobBytes(plain);
    EXPECT_EQ(engine::jobBytes(engine::jobFromBytes(plainBytes.data(), plainBytes.size())), plainBytes);
}

TEST(JobBytes, OtherBytesAreRefused) {
    const std::vector<char> bytes = engine::jobBytes(unusualJob());
    // Every proper prefix is tried, from no bytes at all to one byte short, so a cut inside any
    // field must be noticed.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_THROW(engine::jobFromBytes(bytes.data(), size), std::invalid_argument) << size << " bytes";
    // Too many bytes are refused as well: the size has to match exactly, not merely suffice.
    std::vector<char> longer = bytes;
    longer.push_back(0);
    EXPECT_THROW(engine::jobFromBytes(longer.data(), longer.size()), std::invalid_argument);
    std::vector<char> marked = bytes;
    // Flipping a bit changes the mark whatever its value is, while the length stays right, so the
    // refusal can only come from the content.
    marked[0] ^= 1;
    EXPECT_THROW(engine::jobFromBytes(marked.data(), marked.size()), std::invalid_argument);
    std::vector<char> mode = bytes;
    // The modes are 0 to 2, so 3 is the first value without one; the reader has to check the
    // number before it becomes a Mode.
    mode[4] = 3;  // the mode follows the 4-byte mark
    EXPECT_THROW(engine::jobFromBytes(mode.data(), mode.size()), std::invalid_argument);
}

// One variant proof per build: a threshold negative in double that rounds to -0 in float.
TEST(JobThreshold, SignOfTheVariantsPrecision) {
    Job job;
    // The smallest float above zero is about 1.4e-45, so -1e-50 becomes -0. That compares equal to
    // 0 and is not below it, hence no distance plot, while the double is still negative.
    // negativeThreshold follows the double in the x86_64i variant and the float in the others.
    job.setThreshold(-1e-50);
    EXPECT_EQ(job.params.e, 0.0f);
    EXPECT_FALSE(job.params.distancePlot) << "the scan sees -0";
    EXPECT_EQ(job.negativeThreshold, variant::x86_64i);
    // With a rate set, the error depends on negativeThreshold and not on distancePlot: the x86_64i
    // variant refuses the job although its scan would see no negative threshold.
    job.rate = 0.1;
    EXPECT_EQ(engine::jobError(job), variant::x86_64i ? "--rr cannot be used with a negative -e (a distance plot)" : "");
}

TEST(JobChecks, BeforeReadingTheFirstThatFailsInOrder) {
    const std::string distance = "--rr cannot be used with a negative -e (a distance plot)";
    const std::string patterns = "--rr cannot be used with -n OP";
    const std::string step = "--step needs --window";
    const std::string files = "--window cannot be used with -r, -p or -q: they write one file for one analysis";
    const std::string profile = "--profile cannot be used with --window";
    const std::string lag = "--max-lag needs --profile";
    // A window or step of 0 and a maxLag of -1 mean that the option is not given. A maxLag of 0
    // does count as given, as the last case shows.
    struct Case {
        const char* name;
        double e, rate;
        Norm norm;
        std::size_t window, step;
        bool plot, histograms, profile;
        long maxLag;
        std::string error;
    };
    // Most error cases break more than one rule, and the earliest check wins. The third breaks
    // four: a rate with a negative threshold, a rate with OP, a step without a window and a lag
    // without a profile; only the first is reported. The fifth shows that a negative threshold
    // with OP is accepted once no rate is asked for.
    const Case cases[] = {
        {"plain", 1, 0, Norm::EUCLIDEAN, 0, 0, true, true, true, 5, ""},
        {"a rate", 1, 0.1, Norm::MAX, 9, 3, false, false, false, -1, ""},
        {"rate of a distance plot before order patterns", -1, 0.1, Norm::OP, 0, 3, false, false, false, 3, distance},
        {"rate of order patterns before the step", 1, 0.1, Norm::OP, 0, 3, false, false, false, -1, patterns},
        {"a distance plot without a rate", -1, 0, Norm::OP, 0, 0, false, false, false, -1, ""},
        {"step before the files", 1, 0, Norm::EUCLIDEAN, 0, 3, true, false, false, 4, step},
        {"windows with a plot", 1, 0, Norm::EUCLIDEAN, 9, 0, true, false, true, -1, files},
        {"windows with histograms before the profile", 1, 0, Norm::EUCLIDEAN, 9, 0, false, true, true, -1, files},
        {"windows with a profile", 1, 0, Norm::EUCLIDEAN, 9, 0, false, false, true, -1, profile},
        {"a lag without a profile", 1, 0, Norm::EUCLIDEAN, 0, 0, false, false, false, 0, lag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.setThreshold(c.e);
        job.rate = c.rate;
        job.params.norm = c.norm;
        job.window = c.window;
        job.step = c.step;
        job.plotWritten = c.plot;
        job.histogramsWritten = c.histograms;
        job.params.profile = c.profile;
        job.maxLag = c.maxLag;
        EXPECT_EQ(engine::jobError(job), c.error);
    }
}

TEST(JobChecks, TheEstimateOfTheEmbedding) {
    using engine::EmbeddingUse;
    const std::string needs =
        "--ami, --fnn, --max-delay, --bins, --max-dim, --rtol and --atol need --embedding or --auto-embedding";
    const std::string windows = "--embedding and --auto-embedding cannot be used with --window";
    const std::string patterns = "--embedding and --auto-embedding cannot be used with -n OP";
    const std::string nothing = "--embedding cannot be used with -o, -r, -p, -q or --profile: it analyses nothing";
    struct Case {
        const char* name;
        EmbeddingUse use;
        int bins;
        bool curves, results, profile;
        std::size_t window;
        Norm norm;
        std::string error;
    };
    // In the fourth case nothing but the 8 bins is set, so a changed number alone must count as an
    // option given. The fifth breaks both the window rule and the OP rule and gets the window's
    // message. Results and a profile are refused for a report but accepted for analyse, where an
    // analysis follows the estimate.
    const Case cases[] = {
        {"report with curves", EmbeddingUse::report, 16, true, false, false, 0, Norm::MAX, ""},
        {"then an analysis with a results file", EmbeddingUse::analyse, 8, true, true, true, 0, Norm::EUCLIDEAN, ""},
        {"curves without an estimate", EmbeddingUse::none, 16, true, false, false, 0, Norm::EUCLIDEAN, needs},
        {"bins without an estimate", EmbeddingUse::none, 8, false, false, false, 0, Norm::EUCLIDEAN, needs},
        {"windows", EmbeddingUse::analyse, 16, false, false, false, 5, Norm::OP, windows},
        {"order patterns", EmbeddingUse::analyse, 16, false, false, false, 0, Norm::OP, patterns},
        {"a report with a results file", EmbeddingUse::report, 16, false, true, false, 0, Norm::EUCLIDEAN, nothing},
        {"a report with a profile", EmbeddingUse::report, 16, false, false, true, 0, Norm::EUCLIDEAN, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.embeddingUse = c.use;
        job.embedding.bins = c.bins;
        job.curvesWritten = c.curves;
        job.resultsWritten = c.results;
        job.params.profile = c.profile;
        job.window = c.window;
        job.params.norm = c.norm;
        EXPECT_EQ(engine::jobError(job), c.error);
    }
}

// A picture: its side needs it, it draws one analysis, its side lies in range; against the
// data, a side larger than the plot and a plot too large to draw cell by cell.
TEST(JobChecks, ThePicture) {
    const std::string alone = "--png-size needs --png";
    const std::string one = "--png cannot be used with --window, --surrogates or --embedding: it draws one analysis";
    const std::string range = "--png-size must be 0 or lie between 16 and 65536";
    struct Case {
        const char* name;
        bool drawn;
        int side;
        std::size_t window;
        int surrogates;
        engine::EmbeddingUse use;
        std::string error;
    };
    using engine::EmbeddingUse;
    // A side of -1 passes as the default while -2 is refused, so not every negative side means the
    // default. 15 and 65537 lie one step outside the range, and 65536 is its last allowed side.
    const Case cases[] = {
        {"the default", true, -1, 0, 0, EmbeddingUse::none, ""},
        {"every cell", true, 0, 0, 0, EmbeddingUse::none, ""},
        {"the largest side, the embedding estimated", true, 65536, 0, 0, EmbeddingUse::analyse, ""},
        {"a side without a picture", false, 16, 0, 0, EmbeddingUse::none, alone},
        {"windows", true, -1, 10, 0, EmbeddingUse::none, one},
        {"surrogates", true, -1, 0, 19, EmbeddingUse::none, one},
        {"the estimate alone", true, -1, 0, 0, EmbeddingUse::report, one},
        {"too small a side", true, 15, 0, 0, EmbeddingUse::none, range},
        {"too large a side", true, 65537, 0, 0, EmbeddingUse::none, range},
        {"a negative side", true, -2, 0, 0, EmbeddingUse::none, range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.pictureWritten = c.drawn;
        job.pictureSide = c.side;
        job.window = c.window;
        job.surrogates.count = c.surrogates;
        job.embeddingUse = c.use;
        EXPECT_EQ(engine::jobError(job), c.error);
    }
    Job job;
    job.pictureWritten = true;
    job.params.m = 3;
    job.params.t = 5;
    job.pictureSide = 1000;
    // 1000 values with m = 3 and t = 5 give 1000 - 2 * 5 = 990 vectors, and the side is held
    // against these, not against the 1000 rows; a side of exactly 990 is allowed.
    EXPECT_EQ(engine::dataError(job, {1000, 1}, {0, 0}), "--png-size 1000 is larger than the plot (990 vectors)");
    job.pictureSide = 990;
    EXPECT_EQ(engine::dataError(job, {1000, 1}, {0, 0}), "");
    job.pictureSide = 0;
    // Here 70000 - 10 = 69990 vectors exceed 65536. With side 0 each vector takes a pixel, so the
    // limit falls on the plot itself.
    EXPECT_EQ(engine::dataError(job, {70000, 1}, {0, 0}),
              "--png-size 0 draws at most 65536 vectors cell by cell; the plot has 69990");
}

TEST(JobChecks, AgainstTheDataTheFirstThatFailsInOrder) {
    const std::string columns = "number of columns in input data series does not match";
    const std::string length = "length of input data series does not match";
    const std::string tooShort = "data too short for embedding dimension and delay";
    struct Case {
        const char* name;
        Mode mode;
        int m, t;
        std::size_t window;
        engine::SeriesSize x, y;
        std::string error;
    };
    // The first number of a size counts values, not rows: {10, 2} is 5 rows. With m = 6 and t = 1
    // they leave 5 - 5 = 0 vectors, reported before the window of 9 is found too long. A window of
    // 5 just fits; in the last case a window of 2 rows leaves 2 - 2 = 0 vectors although the whole
    // series would do.
    const Case cases[] = {
        {"columns before lengths", Mode::CMOX, 1, 1, 0, {10, 2}, {9, 3}, columns},
        {"one series: the second's columns unread", Mode::MOX, 1, 1, 0, {10, 2}, {0, 0}, ""},
        {"lengths", Mode::JMOX, 1, 1, 0, {10, 2}, {8, 2}, length},
        {"the whole series before the window", Mode::MOX, 6, 1, 9, {10, 2}, {0, 0}, tooShort},
        {"a window of every row", Mode::MOX, 2, 1, 5, {10, 2}, {0, 0}, ""},
        {"a window longer than the data", Mode::MOX, 2, 1, 6, {10, 2}, {0, 0},
         "--window 6 is longer than the data (5 rows)"},
        {"a window too short for the embedding", Mode::CMOX, 3, 1, 2, {10, 2}, {10, 2}, tooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.params.mode = c.mode;
        job.params.m = c.m;
        job.params.t = c.t;
        // Taken from the first series, so that a mismatch of columns can only come from the
        // second.
        job.params.columns = c.x.columns;
        job.window = c.window;
        EXPECT_EQ(engine::dataError(job, c.x, c.y), c.error);
    }
    Job job;
    // A mode with two series, so that the second count matters.
    job.params.mode = Mode::CMOX;
    EXPECT_EQ(engine::columnsError(job, 2, 3), columns);
    EXPECT_EQ(engine::columnsError(job, 2, 2), "");
}

// Records what a job tells its sinks.
class Recorder : public engine::Sink {
public:
    bool progress(long column, long total) override {
        // Only column 0 is logged, so later reports of the same scan add nothing to the text.
        if (column == 0) calls += "progress " + std::to_string(total) + " ";
        return true;
    }
    void analysing(float e) override { calls += "analysing " + std::to_string(e) + " "; }
    std::string calls;
};

TEST(RunJob, TheThresholdFoundThenOneAnalysisReportedAfterIt) {
    const std::vector<float> x = noise(300, 3);
    Job job;
    job.params.m = 2;
    job.params.t = 2;
    job.rate = 0.05;
    Recorder search, sink;
    // The middle sink receives the analysis and the outer two share one recorder, so anything told
    // to the wrong sink shows up in the text of the other.
    const engine::Outcome out = engine::runJob(job, all(x), Rows{}, {search, sink, search});
    engine::Sink quiet;
    const engine::RateThreshold found = engine::thresholdForRate(all(x), Rows{}, job.params, 0.05, quiet);
    ASSERT_TRUE(out.whole.reached);
    EXPECT_EQ(out.whole.e, found.e);
    // 300 - (2 - 1) * 2 = 298 vectors.
    EXPECT_EQ(out.whole.nVectors, 298);
    EXPECT_EQ(out.whole.begin, 0u);
    EXPECT_EQ(out.whole.end, 300u);
    // Comparing the whole text fixes the order, threshold first, and rules out a second scan
    // reported to this sink. Both sides go through std::to_string, so its six decimals cut them
    // alike.
    EXPECT_EQ(sink.calls, "analysing " + std::to_string(found.e) + " progress 298 ");
    EXPECT_EQ(search.calls.find("analysing"), std::string::npos) << "the counting scans are not the analysis";
    // The same analysis made directly at the threshold found: the job must add nothing of its own
    // to the counts.
    engine::Params at = job.params;
    at.e = found.e;
    const engine::Result plain = engine::analyse(all(x), Rows{}, at, quiet);
    EXPECT_EQ(out.result.histL, plain.histL);
    EXPECT_EQ(out.result.nRecurrences, plain.nRecurrences);
}

TEST(RunJob, ARateNoThresholdReachesAnalysesNothing) {
    // Values of opposite signs near the float range's ends: their distance rounds to infinity,
    // which no finite threshold exceeds, so at most the pairs of equal values recur.
    std::vector<float> x(20);
    // The distance would be 6e38, beyond the largest float of about 3.4e38.
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = k % 2 == 0 ? -3e38f : 3e38f;
    Job job;
    job.rate = 1;
    Recorder search, sink;
    const engine::Outcome out = engine::runJob(job, all(x), Rows{}, {search, sink, search});
    EXPECT_FALSE(out.whole.reached);
    // Ten values of each sign: each equals 9 of the other 19, so 180 of 380 ordered pairs, about
    // 0.47, can recur. Pairing each value with itself too would give 200 of 400, exactly the 0.5
    // that the bound excludes.
    EXPECT_GT(out.whole.largestRate, 0.0f);
    EXPECT_LT(out.whole.largestRate, 0.5f);
    EXPECT_EQ(out.result.nVectors, 0);
    EXPECT_EQ(sink.calls, "") << "no analysis";
}

TEST(RunJob, WindowsGoToTheWindowsScanner) {
    const std::vector<float> x = noise(100, 4);
    Job job;
    job.window = 30;
    job.step = 20;
    engine::Scanners scanners;
    std::size_t asked = 0;
    // Stands in for the windows scanner: it notes the window it was asked for, then hands the work
    // to analyseWindows, so the outcome below is a real one. As asked starts at 0, a value of 30
    // proves the call.
    scanners.windows = [&](const Rows& rows, const Rows&, const Job& j, engine::Sink& sink) {
        asked = j.window;
        return engine::analyseWindows(rows, Rows{}, j, sink);
    };
    Recorder search, sink;
    const engine::Outcome out = engine::runJob(job, all(x), Rows{}, {search, sink, search}, scanners);
    EXPECT_EQ(asked, 30u);
    // The last window covers rows 60 to 90; one from 80 would end at 110, past the 100 rows, and
    // is left out rather than shortened.
    ASSERT_EQ(out.windows.size(), 4u);  // starts 0 20 40 60
    EXPECT_EQ(out.windows[3].begin, 60u);
    EXPECT_EQ(out.result.nVectors, 0) << "no analysis of all rows";
}

}  // namespace
