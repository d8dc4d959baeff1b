// The entry point on its own: rows of a series in, a result out, everything else through the sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/analyse.h"
#include "engine/params.h"
#include "engine/result.h"
#include "support/reference.h"

namespace {

using engine::Count;

// What a scan told its sink, in order.
class Recorder : public engine::Sink {
public:
    explicit Recorder(long stopAt = -1) : stopAt_(stopAt) {}
    bool progress(long column, long total) override {
        events.push_back("progress " + std::to_string(column) + "/" + std::to_string(total));
        return column != stopAt_;
    }
    void finished() override { events.push_back("finished"); }
    void warning(const std::string& text) override { events.push_back("warning " + text); }
    std::vector<std::string> events;

private:
    long stopAt_;
};

// m = 1, e = 0.5 on integers: a cell is recurrent exactly when its two values are equal.
engine::Params equalValues(int w) {
    engine::Params p;
    p.e = 0.5f;
    p.w = w;
    p.keepPoints = true;
    return p;
}

engine::Result analyseAll(const std::vector<float>& x, const engine::Params& p, engine::Sink& sink) {
    const engine::Rows rows{x.data(), 0, x.size() / static_cast<std::size_t>(p.columns)};
    return engine::analyse(rows, rows, p, sink);
}

// x = 1 2 3 1 2 3 9: cells (3,0) (4,1) (5,2) form a diagonal line of 3, counted with its
// mirror; the main diagonal lies in the Theiler window.  The result carries no end marks:
// histograms of nVectors + 1 slots, the points without a terminator.
TEST(Analyse, ResultHoldsTheCountsAndPointsWithoutMarks) {
    const std::vector<float> x = {1, 2, 3, 1, 2, 3, 9};
    Recorder sink;
    const engine::Result r = analyseAll(x, equalValues(1), sink);
    EXPECT_EQ(r.nVectors, 7);
    EXPECT_EQ(r.histL, (std::vector<Count>{0, 0, 0, 2, 0, 0, 0, 0}));
    EXPECT_EQ(r.histV, (std::vector<Count>{0, 6, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.nRecurrences, 6);
    EXPECT_EQ(r.points, (std::vector<float>{1, 4, 1, 2, 5, 1, 3, 6, 1, 4, 1, 1, 5, 2, 1, 6, 3, 1}));
    EXPECT_EQ(r.summary.l_max, 3);
    EXPECT_EQ(r.summary.rr, static_cast<float>(6.0 / 49.0));
    EXPECT_FALSE(r.stopped);
    // Seven columns: the bar is drawn before each, then once full.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"progress 0/7", "progress 1/7", "progress 2/7", "progress 3/7",
                                                    "progress 4/7", "progress 5/7", "progress 6/7", "progress 7/7",
                                                    "finished"}));
}

// Rows [begin, end) of a longer series give the analysis of those rows alone, in both series.
TEST(Analyse, RowsOfALongerSeriesAreAnalysedAlone) {
    const std::vector<float> x = {5, 5, 1, 2, 3, 1, 2, 3, 9, 7, 7, 7};
    const std::vector<float> y = {8, 8, 2, 2, 3, 0, 2, 3, 9, 6, 6, 6};
    const std::vector<float> xRows(x.begin() + 2, x.begin() + 9), yRows(y.begin() + 2, y.begin() + 9);
    for (const engine::Mode mode : {engine::Mode::MOX, engine::Mode::CMOX, engine::Mode::JMOX}) {
        SCOPED_TRACE(static_cast<int>(mode));
        engine::Params p = equalValues(1);
        p.mode = mode;
        engine::Sink silent;
        const engine::Result part = engine::analyse({x.data(), 2, 9}, {y.data(), 2, 9}, p, silent);
        const engine::Result alone = engine::analyse({xRows.data(), 0, 7}, {yRows.data(), 0, 7}, p, silent);
        EXPECT_EQ(part.histL, alone.histL);
        EXPECT_EQ(part.histV, alone.histV);
        EXPECT_EQ(part.histW, alone.histW);
        EXPECT_EQ(part.points, alone.points);
        EXPECT_EQ(part.nRecurrences, alone.nRecurrences);
    }
}

// The same calls of the sink, in the same order, on any number of threads: the bar advances
// as the columns complete in order.
TEST(Analyse, ProgressInColumnOrderOnAnyNumberOfThreads) {
    std::vector<float> x;
    for (int k = 0; k < 450; ++k) x.push_back(static_cast<float>(k % 17));
    engine::Params p = equalValues(1);
    Recorder single;
    const engine::Result one = analyseAll(x, p, single);
    for (const int threads : {2, 3, 7}) {
        SCOPED_TRACE(threads);
        p.threads = threads;
        Recorder several;
        const engine::Result r = analyseAll(x, p, several);
        EXPECT_EQ(several.events, single.events);
        EXPECT_EQ(reference::firstDifference(reference::resultOf(r), reference::resultOf(one)), "");
    }
}

// A sink that answers false stops the scan before that column: the result says so, the bar
// is not completed, and the end is still reported.
TEST(Analyse, SinkStopsTheScan) {
    const std::vector<float> x = {1, 2, 3, 1, 2, 3, 9};
    for (const engine::ScanMethod method : {engine::ScanMethod::allPairs, engine::ScanMethod::automatic}) {
        SCOPED_TRACE(static_cast<int>(method));
        engine::Params p = equalValues(1);
        p.method = method;
        Recorder sink(4);
        const engine::Result r = analyseAll(x, p, sink);
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(sink.events, (std::vector<std::string>{"progress 0/7", "progress 1/7", "progress 2/7",
                                                        "progress 3/7", "progress 4/7", "finished"}));
        // Columns 0 .. 3 hold the points (4, 1) and (1, 4), (2, 5), (3, 6).
        EXPECT_EQ(r.nRecurrences, 4);
    }
}

// Under OP the rows become order-pattern codes first; with one component per vector there
// are none to make, and the sink hears it once for both series.
// On several threads the workers finish the blocks they have begun: the counts cover a
// prefix of the columns, and the sink hears nothing after it stopped the scan.
TEST(Analyse, SinkStopsAThreadedScan) {
    std::vector<float> x;
    for (int k = 0; k < 2000; ++k) x.push_back(static_cast<float>(k % 23));
    engine::Params p = equalValues(1);
    p.threads = 3;
    Recorder sink(100);
    const engine::Result r = analyseAll(x, p, sink);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(sink.events.back(), "finished");
    EXPECT_EQ(sink.events[sink.events.size() - 2], "progress 100/2000");
    EXPECT_LT(r.nRecurrences, 2000 * 2000 / 23);
}

TEST(Analyse, OrderPatternsMadeFromTheRowsOrWarnedOnce) {
    const std::vector<float> x = {1, 2, 3, 2, 1, 2, 3, 2, 1};
    engine::Params p = equalValues(1);
    p.norm = engine::Norm::OP;
    p.m = 2;
    p.mode = engine::Mode::CMOX;
    Recorder coded;
    const engine::Result r = engine::analyse({x.data(), 0, 9}, {x.data(), 0, 9}, p, coded);
    // Codes 1 1 2 2 1 1 2 2 (rising, falling): cells with equal codes outside the window.
    reference::Settings s;
    s.x = s.y = {1, 1, 2, 2, 1, 1, 2, 2};
    s.mode = CMOX;
    s.norm = OP;
    s.e = 0.001f;
    s.w = 1;
    const reference::Result expected = reference::scan(s);
    std::vector<Count> histL = expected.histL;
    histL.pop_back();  // the reference's end mark
    EXPECT_EQ(r.histL, histL);
    EXPECT_EQ(r.nRecurrences, expected.nRecurrences);
    EXPECT_EQ(coded.events.back(), "finished");
    EXPECT_EQ(coded.events.size(), 10u);  // no warning

    p.m = 1;
    Recorder single;
    engine::analyse({x.data(), 0, 9}, {x.data(), 0, 9}, p, single);
    EXPECT_EQ(single.events.front(), std::string("warning ") + engine::patternsNotCreated);
    EXPECT_EQ(std::count(single.events.begin(), single.events.end(), single.events.front()), 1);
}

}  // namespace
