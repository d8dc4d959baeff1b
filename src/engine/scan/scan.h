#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/analyse.h"
#include "engine/norms.h"
#include "engine/params.h"
#include "engine/result.h"

// The scans behind analyse: the all-pairs scan and the fast scan, on the rows analyse hands
// them, filling the histograms and the point list of a result.
namespace engine::scan {

// The data and settings of one scan.
struct Job {
    const float* x;       // row 0 of the rows scanned
    const float* y;       // the same rows of the second series; x for MOX
    std::size_t xValues;  // values of x from row 0 on
    std::size_t yValues;  // values of y from row 0 on
    int n;                // embedded vectors
    Params p;

    norms::Shape shape() const { return norms::Shape{p.m, static_cast<long>(p.t) * p.columns, p.columns}; }
};

// The progress of a scan, column by column, reported to the sink about every hundredth
// column; remembers when the sink stops the scan.
class Progress {
public:
    Progress(Sink& sink, int n) : sink_(sink), n_(n), redraw_(std::max(1, n / 100)) {}

    // Before column i: false once the scan is to stop.
    bool column(int i) {
        if (i % redraw_ == 0 && !stopped_ && !sink_.progress(i, n_)) stopped_ = true;
        return !stopped_;
    }
    // After the last column, unless stopped.
    void done() {
        if (!stopped_) sink_.progress(n_, n_);
    }
    bool stopped() const { return stopped_; }

private:
    Sink& sink_;
    int n_;
    int redraw_;
    bool stopped_ = false;
};

// Visits every cell.  Returns the number of kept points.
Count allPairs(const Job& job, Result& r, Progress& progress);

// Whether the fast scan can be exact on the data of the job, and its method allows it.
bool fastApplies(const Job& job);

// The fast scan with the kernel the method asks for (the portable one where the processor
// lacks the instructions of a wide kernel).  Returns false, having done nothing, where it
// cannot be exact on the data.
bool fast(const Job& job, Result& r, Progress& progress, Count& kept);

struct BlockBorders;

// The fast scan of the columns [begin, end) only, on job.p.threads threads; precondition:
// fastApplies(job).  Counts into r what lies inside the range, hands the diagonal lines that
// cross its borders to `borders`, sets the kept rows, and reports the progress of its columns.
// Returns the end of the columns scanned: end, or where the progress stopped the scan.
int fastColumns(const Job& job, int begin, int end, Result& r, BlockBorders& borders, Progress& progress,
                Count& kept);

// Borders of `count` ranges of the columns [from, to) that weigh about the same: count + 1
// borders, rising but not always strictly.  weight[s] is the weight of each column sample s
// stands for, the columns [from + s * (to - from) / samples, from + (s + 1) * (to - from) / samples).
std::vector<int> equalWeightBorders(const std::vector<double>& weight, int from, int to, int count);

// Borders of ranges of the columns [from, to) whose weights end at the given fractions of the
// whole (rising, below 1), the last range taking the rest; weight as for equalWeightBorders.
std::vector<int> weightBorders(const std::vector<double>& weight, int from, int to, const std::vector<double>& ends);

// The borders moved down to the first column of the picture's column of blocks that holds
// them (the first and last kept), where the picture sums distances: each column of blocks then
// lies in one range, and its sums are made in column order wherever the ranges are scanned.
std::vector<int> alignedToPicture(std::vector<int> borders, int n, const PictureCounts& picture);

}  // namespace engine::scan
