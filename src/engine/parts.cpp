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
#include "engine/prepare.h"
#include "engine/scan/scan.h"

namespace engine {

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
    const int rows = std::min(n, 512);
    std::vector<double> weight(static_cast<std::size_t>(samples), 1.0);
    if (!job.p.distancePlot) {
        std::mt19937 random(20261217);
        cells::visit(static_cast<int>(job.p.norm), static_cast<int>(job.p.mode), job.shape(), job.x, job.y, false,
                     [&](const auto& cell) {
                         for (int s = 0; s < samples; ++s) {
                             const int i = static_cast<int>(static_cast<long long>(s) * n / samples);
                             int hits = 0;
                             for (int k = 0; k < rows; ++k) {
                                 const int j = static_cast<int>(random() % static_cast<unsigned>(n));
                                 hits += static_cast<double>(job.p.e) > static_cast<double>(cell.vertical(i, j));
                             }
                             weight[static_cast<std::size_t>(s)] = 1.0 / 32 + static_cast<double>(hits) / rows;
                         }
                     });
    }
    return scan::equalWeightBorders(weight, 0, n, count);
}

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
    part.end = scan::fastColumns(job, begin, end, r, part.borders, progress, part.kept);
    part.stopped = progress.stopped();
    part.histL = std::move(r.histL);
    part.histV = std::move(r.histV);
    part.histW = std::move(r.histW);
    part.histT1 = std::move(r.histT1);
    part.histT2 = std::move(r.histT2);
    part.lagCounts = std::move(r.lagCounts);
    part.points = std::move(r.points);
    return part;
}

bool reportColumns(Sink& sink, int n, int begin, int end) {
    scan::Progress progress(sink, n);
    for (int i = begin; i < end; ++i)
        if (!progress.column(i)) return false;
    return true;
}

void PartJoin::add(Part part) {
    if (r_.stopped) return;
    const std::size_t slots = static_cast<std::size_t>(part.nVectors) + 1;
    const std::size_t lags = join_ ? r_.lagCounts.size() : part.lagCounts.size();
    if (part.nVectors < 1 || (join_ && part.nVectors != r_.nVectors) || part.begin != next_ ||
        part.end < part.begin || part.end > part.nVectors || part.histL.size() != slots ||
        part.histV.size() != slots || part.histW.size() != slots || part.histT1.size() != slots ||
        part.histT2.size() != slots || part.lagCounts.size() != lags ||
        (lags != 0 && lags != 2 * slots - 3))
        throw std::invalid_argument("a part of another plot, or out of order");
    if (!join_) {
        r_.nVectors = part.nVectors;
        r_.distancePlot = part.distancePlot;
        resetCounts(r_, slots);
        r_.lagCounts.assign(lags, 0);
        join_ = std::make_unique<scan::BorderJoin>(part.nVectors, r_.histL);
    }
    addCounts(r_, part);
    kept_ += part.kept;
    join_->add(part.borders, part.end - part.begin);
    if (r_.points.empty())
        r_.points = std::move(part.points);
    else
        r_.points.insert(r_.points.end(), part.points.begin(), part.points.end());
    next_ = part.end;
    if (part.stopped) {
        join_->close();
        r_.stopped = true;
    }
}

Result PartJoin::result(Sink& sink) {
    if (!join_ || (!r_.stopped && next_ != r_.nVectors))
        throw std::invalid_argument("the parts do not cover every column");
    join_->close();
    if (!r_.stopped) sink.progress(r_.nVectors, r_.nVectors);
    r_.nRecurrences = kept_;
    summarize(r_);
    sink.finished();
    return std::move(r_);
}

Result joinParts(std::vector<Part> parts, Sink& sink) {
    PartJoin join;
    for (Part& part : parts) join.add(std::move(part));
    return join.result(sink);
}

std::vector<char> partBytes(const Part& part) {
    Writer w;
    w.value<std::int32_t>(part.nVectors);
    w.value<std::int32_t>(part.begin);
    w.value<std::int32_t>(part.end);
    w.value<std::uint8_t>(static_cast<std::uint8_t>((part.distancePlot ? 1 : 0) | (part.stopped ? 2 : 0)));
    w.value<Count>(part.kept);
    for (const std::vector<Count>* h : {&part.histL, &part.histV, &part.histW, &part.histT1, &part.histT2, &part.lagCounts})
        w.counts(*h);
    w.list(part.borders.entering);
    w.list(part.borders.through);
    w.list(part.borders.leaving);
    w.list(part.points);
    return std::move(w.bytes);
}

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
    r.end();
    return part;
}

}  // namespace engine
