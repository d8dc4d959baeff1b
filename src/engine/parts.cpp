/*
 * Splits the scan of one plot into ranges of columns that can be analysed apart, carried as bytes
 * and joined into one Result. splitColumns picks borders of about equal work, analysePart scans
 * one range into a Part, and PartJoin takes the parts in ascending order, each beginning at the
 * column where the one before ended. Histograms are added up, while lines that cross a border are
 * settled by a BorderJoin from the crossings each part carries. The join's result can be taken
 * once the parts reach the last column or one of them was stopped.
 */
#include "engine/parts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>

#include "engine/bytes.h"
#include "engine/cells.h"
#include "engine/measures.h"
#include "engine/picture.h"
#include "engine/prepare.h"
#include "engine/scan/scan.h"

namespace engine {

namespace {

// The picture of a scan of the columns [begin, end), cut down to what they hold: their cells,
// and the sums of their columns of blocks.
PictureCounts slicedPicture(PictureCounts picture, int n, int begin, int end) {
    // Cells lie column by column, wordsPerColumn(n) words each. The tail is erased first because
    // erasing the front would shift the offset computed from end.
    if (!picture.cells.empty()) {
        const std::size_t words = picture::wordsPerColumn(n);
        picture.cells.erase(picture.cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(end) * words),
                            picture.cells.end());
        picture.cells.erase(picture.cells.begin(),
                            picture.cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(begin) * words));
    }
    // Sums lie in runs of `side` values, one run per column of blocks. The block of end - 1 is
    // kept whole, so a range that ends inside a block still carries that block's partial sums. An
    // empty range has first = last = 0, and the first erase then clears the list.
    if (!picture.sums.empty()) {
        const std::size_t side = static_cast<std::size_t>(picture.side);
        const std::size_t first = begin < end ? static_cast<std::size_t>(picture::blockOf(begin, n, picture.side)) : 0;
        const std::size_t last = begin < end ? static_cast<std::size_t>(picture::blockOf(end - 1, n, picture.side)) + 1 : 0;
        picture.sums.erase(picture.sums.begin() + static_cast<std::ptrdiff_t>(last * side), picture.sums.end());
        picture.sums.erase(picture.sums.begin(), picture.sums.begin() + static_cast<std::ptrdiff_t>(first * side));
    }
    return picture;
}

}  // namespace

// True under the same conditions that analysePart enforces by throwing, so a caller can ask before
// splitting. The answer costs a full preparation of the series, whose messages go to a sink of its
// own.
bool inParts(const Rows& x, const Rows& y, const Params& params) {
    Sink quiet;
    const Prepared prepared(x, y, params, quiet);
    return prepared.fits && prepared.job.n > 0 && scan::fastApplies(prepared.job);
}

std::vector<int> splitColumns(const Rows& x, const Rows& y, const Params& params, int count) {
    Sink quiet;
    const Prepared prepared(x, y, params, quiet);
    const scan::Job& job = prepared.job;
    const int n = job.n;
    // A column costs its search, about in proportion to its recurrent cells, and the walk over
    // its words of rows, one per 64 rows: its weight is its share of recurrent cells, sampled
    // at `rows` random rows, plus 1/32.  A distance plot keeps every cell of every column.
    const int samples = std::min(n, std::min(4096, 64 * count));
    // With n = 1000 and count = 4 the weights come from 256 columns, each tested at 512 rows.
    const int rows = std::min(n, 512);
    // The equal weights set here stay in force for a distance plot, which gets ranges of about
    // equal width.
    std::vector<double> weight(static_cast<std::size_t>(samples), 1.0);
    if (!job.p.distancePlot) {
        // The seed is fixed, so the same input gives the same borders on each call.
        std::mt19937 random(20261217);
        cells::visit(static_cast<int>(job.p.norm), static_cast<int>(job.p.mode), job.shape(), job.x, job.y, false,
                     [&](const auto& cell) {
                         for (int s = 0; s < samples; ++s) {
                             // Spreads the samples evenly: with n = 1000 and 256 samples, s = 128
                             // stands for column 500. The product is formed in 64 bits because
                             // 4095 * n can pass the range of an int.
                             const int i = static_cast<int>(static_cast<long long>(s) * n / samples);
                             int hits = 0;
                             for (int k = 0; k < rows; ++k) {
                                 const int j = static_cast<int>(random() % static_cast<unsigned>(n));
                                 // The comparison is strict, as for the threshold in Params: a
                                 // distance equal to e is no hit, and neither is a NaN.
                                 hits += static_cast<double>(job.p.e) > static_cast<double>(cell.vertical(i, j));
                             }
                             // With 128 hits in 512 rows the weight is 0.03125 + 0.25 = 0.28125.
                             // The constant term keeps a column without hits from counting as
                             // free.
                             weight[static_cast<std::size_t>(s)] = 1.0 / 32 + static_cast<double>(hits) / rows;
                         }
                     });
    }
    std::vector<int> borders = scan::equalWeightBorders(weight, 0, n, count);
    // Block sums are floating point, so a block summed in two halves could round differently from
    // one summed in a single run. Borders on block starts keep each block's sum within one part.
    if (!prepared.result.picture.sums.empty()) {
        // Each border to the start of its column of blocks; ranges may become empty.
        const PictureCounts& picture = prepared.result.picture;
        for (int& border : borders)
            if (border > 0 && border < n)
                border = picture::blockStart(picture::blockOf(border, n, picture.side), n, picture.side);
    }
    return borders;
}

// Scans the columns [begin, end) and moves the raw counts into a Part; the summary values wait for
// the join. An empty range is accepted, and a range outside the plot throws before anything is
// scanned.
Part analysePart(const Rows& x, const Rows& y, const Params& params, int begin, int end, Sink& sink) {
    Prepared prepared(x, y, params, sink);
    const scan::Job& job = prepared.job;
    if (!prepared.fits || job.n == 0 || !scan::fastApplies(job) || begin < 0 || begin > end || end > job.n)
        throw std::invalid_argument("these columns cannot be scanned as a part");
    Result& r = prepared.result;
    Part part;
    part.nVectors = job.n;
    part.distancePlot = job.p.distancePlot;
    part.begin = begin;
    scan::Progress progress(sink, job.n);
    // The end recorded is the one fastColumns returns, which can lie before the requested end when
    // the sink stops the scan. The picture below is cut at this value, so that its size matches
    // the columns the part claims.
    part.end = scan::fastColumns(job, begin, end, r, part.borders, progress, part.kept);
    part.stopped = progress.stopped();
    part.histL = std::move(r.histL);
    part.histV = std::move(r.histV);
    part.histW = std::move(r.histW);
    part.histT1 = std::move(r.histT1);
    part.histT2 = std::move(r.histT2);
    part.lagCounts = std::move(r.lagCounts);
    part.points = std::move(r.points);
    part.compact = std::move(r.compact);
    part.picture = slicedPicture(std::move(r.picture), job.n, begin, part.end);
    return part;
}

// Reports the columns [begin, end) as progress without scanning them. It returns false at the
// first column the progress refuses, and the later ones are not reported.
bool reportColumns(Sink& sink, int n, int begin, int end) {
    scan::Progress progress(sink, n);
    for (int i = begin; i < end; ++i)
        if (!progress.column(i)) return false;
    return true;
}

// Adds the next part in column order. Once a stopped part has been taken, further parts are
// dropped unchecked.
void PartJoin::add(Part part) {
    if (r_.stopped) return;
    const std::size_t slots = static_cast<std::size_t>(part.nVectors) + 1;
    const std::size_t lags = join_ ? r_.lagCounts.size() : part.lagCounts.size();
    // The checks come before any change to the join, so a rejected part leaves it as it was. Their
    // order matters: picturedAs and listedAs compute sizes from begin and end, which must be in
    // range by then. Lag counts are either absent or cover the lags -(n - 1) to n - 1: for n = 5
    // there are 6 slots and 2 * 6 - 3 = 9 lags.
    if (part.nVectors < 1 || (join_ && part.nVectors != r_.nVectors) || part.begin != next_ ||
        part.end < part.begin || part.end > part.nVectors || part.histL.size() != slots ||
        part.histV.size() != slots || part.histW.size() != slots || part.histT1.size() != slots ||
        part.histT2.size() != slots || part.lagCounts.size() != lags ||
        (lags != 0 && lags != 2 * slots - 3) || !picturedAs(part) || !listedAs(part))
        throw std::invalid_argument("a part of another plot, or out of order");
    // The first part fixes the size of the plot, the picture's side and whether lags are counted;
    // later parts are held to these. The BorderJoin is made last because it is given r_.histL,
    // which has its slots by then.
    if (!join_) {
        r_.nVectors = part.nVectors;
        r_.distancePlot = part.distancePlot;
        resetCounts(r_, slots);
        r_.lagCounts.assign(lags, 0);
        r_.picture.side = part.picture.side;
        r_.picture.blocks.assign(part.picture.blocks.size(), 0);
        const std::size_t n = static_cast<std::size_t>(part.nVectors), side = static_cast<std::size_t>(part.picture.side);
        if (side > 0 && part.distancePlot) r_.picture.sums.assign(side * side, 0.0);
        if (side > 0 && !part.distancePlot && side == n) r_.picture.cells.assign(picture::wordsPerColumn(part.nVectors) * n, 0);
        join_ = std::make_unique<scan::BorderJoin>(part.nVectors, r_.histL);
    }
    addCounts(r_, part);
    joinPicture(part);
    kept_ += part.kept;
    join_->add(part.borders, part.end - part.begin);
    // Appending in order of arrival keeps the points in column order, since parts arrive by
    // ascending begin. The first list that holds points is moved in rather than copied.
    if (r_.points.empty())
        r_.points = std::move(part.points);
    else
        r_.points.insert(r_.points.end(), part.points.begin(), part.points.end());
    if (r_.compact.perColumn.empty())
        r_.compact = std::move(part.compact);
    else
        r_.compact.append(part.compact);
    next_ = part.end;
    // No later part can continue the lines still open at this border, so they are closed here.
    if (part.stopped) {
        join_->close();
        r_.stopped = true;
    }
}

// Checks that the compact list agrees with itself: one count per column of the part, adding up to
// the number of rows. Three columns with counts 2, 0 and 1 need 3 rows. Without counts there may
// be no rows either.
bool PartJoin::listedAs(const Part& part) {
    const CompactPoints& c = part.compact;
    if (c.perColumn.empty()) return c.rows.empty();
    std::size_t rows = 0;
    for (const std::uint32_t count : c.perColumn) rows += count;
    return c.perColumn.size() == static_cast<std::size_t>(part.end - part.begin) && rows == c.rows.size();
}

// Checks that the picture has the join's side and exactly the one form that fits the plot: sums
// for a distance plot, cells when the side equals n, blocks otherwise. joinPicture relies on these
// sizes when it writes at computed offsets.
bool PartJoin::picturedAs(const Part& part) const {
    const PictureCounts& p = part.picture;
    const int side = join_ ? r_.picture.side : p.side;
    const std::size_t n = static_cast<std::size_t>(part.nVectors), blocks = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    if (side < 0 || p.side != side || static_cast<std::size_t>(side) > n) return false;
    if (side == 0) return p.blocks.empty() && p.cells.empty() && p.sums.empty();
    const int columns = part.end - part.begin;
    // Counts the columns of blocks the part touches, both ends included: from block 2 to block 4
    // with side 10 that makes 3 * 10 = 30 sums.
    const std::size_t sums = columns > 0 ? static_cast<std::size_t>(picture::blockOf(part.end - 1, part.nVectors, side) -
                                                                    picture::blockOf(part.begin, part.nVectors, side) + 1) *
                                               static_cast<std::size_t>(side)
                                         : 0;
    if (part.distancePlot) return p.blocks.empty() && p.cells.empty() && p.sums.size() == sums;
    // Cells cover just the part's own columns, whereas blocks below are a full side * side table
    // in each part.
    if (static_cast<std::size_t>(side) == n)
        return p.blocks.empty() && p.sums.empty() && p.cells.size() == picture::wordsPerColumn(part.nVectors) * static_cast<std::size_t>(columns);
    return p.cells.empty() && p.sums.empty() && p.blocks.size() == blocks;
}

void PartJoin::joinPicture(const Part& part) {
    const PictureCounts& p = part.picture;
    // Parts hold disjoint columns, so their cells can be copied into place without merging words.
    if (!p.cells.empty())
        std::copy(p.cells.begin(), p.cells.end(),
                  r_.picture.cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(part.begin) *
                                                                         picture::wordsPerColumn(part.nVectors)));
    if (!p.sums.empty()) {
        // Each column of blocks lies in one part where the borders are split's: the others add 0.
        const std::size_t first = static_cast<std::size_t>(picture::blockOf(part.begin, part.nVectors, p.side)) *
                                  static_cast<std::size_t>(p.side);
        // With side 10 and a part that begins in block column 2, its first sum goes to index 20.
        for (std::size_t k = 0; k < p.sums.size(); ++k) r_.picture.sums[first + k] += p.sums[k];
    }
}

// Finishes the join and moves the result out, so it can be called once per join. A join that
// received no part throws, as does one that ends short of the last column without having been
// stopped.
Result PartJoin::result(Sink& sink) {
    if (!join_ || (!r_.stopped && next_ != r_.nVectors))
        throw std::invalid_argument("the parts do not cover every column");
    join_->close();
    // A stopped scan does not report full progress, but the sink is told of the finish in both
    // cases.
    if (!r_.stopped) sink.progress(r_.nVectors, r_.nVectors);
    // Set before summarize, which works on the completed result.
    r_.nRecurrences = kept_;
    summarize(r_);
    sink.finished();
    return std::move(r_);
}

// The parts must already be in column order, as add does not sort them; an empty list throws in
// result.
Result joinParts(std::vector<Part> parts, Sink& sink) {
    PartJoin join;
    for (Part& part : parts) join.add(std::move(part));
    return join.result(sink);
}

// The order and the types of the fields written here are the format: partFromBytes must read them
// in the same sequence, so a change to one needs the same change in the other.
std::vector<char> partBytes(const Part& part) {
    Writer w;
    w.value<std::int32_t>(part.nVectors);
    w.value<std::int32_t>(part.begin);
    w.value<std::int32_t>(part.end);
    // Bit 0 marks a distance plot and bit 1 a stopped scan, so a stopped distance plot writes 3.
    w.value<std::uint8_t>(static_cast<std::uint8_t>((part.distancePlot ? 1 : 0) | (part.stopped ? 2 : 0)));
    w.value<Count>(part.kept);
    for (const std::vector<Count>* h : {&part.histL, &part.histV, &part.histW, &part.histT1, &part.histT2, &part.lagCounts})
        w.counts(*h);
    w.list(part.borders.entering);
    w.list(part.borders.through);
    w.list(part.borders.leaving);
    w.list(part.points);
    w.list(part.compact.rows);
    w.list(part.compact.perColumn);
    w.value<std::int32_t>(part.picture.side);
    w.counts(part.picture.blocks);
    w.list(part.picture.cells);
    w.list(part.picture.sums);
    return std::move(w.bytes);
}

// Restores the fields as they were written. Whether they agree with each other, such as histogram
// lengths with nVectors, is checked when PartJoin::add takes the part.
Part partFromBytes(const char* bytes, std::size_t size) {
    Reader r(bytes, size, "not the bytes of a part");
    Part part;
    part.nVectors = r.value<std::int32_t>();
    part.begin = r.value<std::int32_t>();
    part.end = r.value<std::int32_t>();
    const auto flags = r.value<std::uint8_t>();
    part.distancePlot = (flags & 1) != 0;
    part.stopped = (flags & 2) != 0;
    part.kept = r.value<Count>();
    for (std::vector<Count>* h : {&part.histL, &part.histV, &part.histW, &part.histT1, &part.histT2, &part.lagCounts})
        *h = r.counts();
    part.borders.entering = r.list<scan::Crossing>();
    part.borders.through = r.list<int>();
    part.borders.leaving = r.list<scan::Crossing>();
    part.points = r.list<float>();
    part.compact.rows = r.list<std::uint32_t>();
    part.compact.perColumn = r.list<std::uint32_t>();
    part.picture.side = r.value<std::int32_t>();
    part.picture.blocks = r.counts();
    part.picture.cells = r.list<std::uint64_t>();
    part.picture.sums = r.list<double>();
    r.end();
    return part;
}

}  // namespace engine
