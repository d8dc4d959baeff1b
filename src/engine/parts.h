#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/analyse.h"
#include "engine/params.h"
#include "engine/result.h"
#include "engine/scan/runs.h"

// One analysis in parts: consecutive ranges of its columns scanned apart (by other processes,
// say), each giving a part that travels as bytes, and the parts joined in column order into
// exactly the result analyse gives.
namespace engine {

// What the columns [begin, end) of one analysis hold: every count of what lies inside the
// range, and the diagonal lines that cross its borders, to be joined with its neighbours'.
struct Part {
    int nVectors = 0;
    bool distancePlot = false;
    int begin = 0;
    int end = 0;                  // one past the last column scanned
    bool stopped = false;         // the sink stopped the scan at end
    std::vector<Count> histL;     // the diagonal lines that lie wholly inside the range
    std::vector<Count> histV, histW, histT1, histT2;
    std::vector<Count> lagCounts; // the profile's counts of the range; empty unless asked
    Count kept = 0;               // recurrence points outside the Theiler window
    scan::BlockBorders borders;   // the lines crossing the range's borders
    std::vector<float> points;    // the range's points, column by column; empty unless kept
    CompactPoints compact;        // the same compactly, a count for each column of the range; empty unless asked
    PictureCounts picture;        // the picture's block counts of the range; its cells of the range's
                                  // columns only; its sums of the columns of blocks that hold the
                                  // range's columns only, from the one that holds column begin
};

// Whether the columns of this analysis can be scanned in parts: its plot has vectors and the
// fast scan serves it.  Otherwise (values beyond the fast scan's range, NaN, a delay of 0
// repeating rows, the all-pairs method) analyse it whole.
bool inParts(const Rows& x, const Rows& y, const Params& params);

// Borders 0 = b[0] <= b[1] <= ... <= b[count] = nVectors of `count` consecutive ranges of
// columns [b[k], b[k + 1]) that take about the same time to scan, estimated from a sample of
// the plot's cells (a range is empty where there are fewer columns than ranges).  Where a
// distance plot is drawn, each border is the first column of a column of the picture's
// blocks, so that the parts' sums join into exactly those of a whole scan.
// Precondition: inParts, count >= 1.
std::vector<int> splitColumns(const Rows& x, const Rows& y, const Params& params, int count);

// The columns [begin, end) of the analysis that analyse would make, on params.threads
// threads; the sink hears the order-pattern warning and the progress of these columns only
// (the joining ends the progress).  Precondition: inParts, 0 <= begin <= end <= nVectors.
Part analysePart(const Rows& x, const Rows& y, const Params& params, int begin, int end, Sink& sink);

// Tells the sink the progress of the columns [begin, end) of a plot of n, as a scan does;
// false once the sink has stopped.
bool reportColumns(Sink& sink, int n, int begin, int end);

// Joins the parts of one analysis, given in column order from column 0, into its result.  A
// stopped part ends the analysis: later parts are left out.
class PartJoin {
public:
    PartJoin() = default;
    PartJoin(const PartJoin&) = delete;
    PartJoin& operator=(const PartJoin&) = delete;

    // The next part: from the column after the last part added on.  Throws
    // std::invalid_argument for a part of another plot or out of order.
    void add(Part part);
    // Once the parts cover every column (or one stopped): the result analyse gives, its
    // progress ended and the sink told it has finished, as analyse does.
    Result result(Sink& sink);

private:
    bool picturedAs(const Part& part) const;  // the part's picture fits the parts joined before
    static bool listedAs(const Part& part);   // the part's compact list has a count for each column, the sum its rows
    void joinPicture(const Part& part);
    Result r_;
    Count kept_ = 0;
    int next_ = 0;                            // the first column not joined
    std::unique_ptr<scan::BorderJoin> join_;  // the lines crossing the parts' borders; none before the first part
};

// The parts, in column order, joined.
Result joinParts(std::vector<Part> parts, Sink& sink);

// A part as bytes, and back; partFromBytes throws std::invalid_argument on bytes that are not
// a part.
std::vector<char> partBytes(const Part& part);
Part partFromBytes(const char* bytes, std::size_t size);

}  // namespace engine
