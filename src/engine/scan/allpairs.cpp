/*
 * Scans a recurrence plot by computing its cells one by one, with no estimate to rule out
 * candidates first. allPairs has cells::visit supply the cell type for the norm and mode and runs
 * scanColumns on it. Step i makes two separate passes: along the diagonal at offset i for line
 * lengths, then down column i for vertical and white lines, recurrence times and points. Both add
 * into the caller's Result, whose histograms must already be sized.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/cells.h"
#include "engine/scan/blocks.h"
#include "engine/scan/scan.h"

namespace engine::scan {

namespace {

using cells::CellDistance;

// Per-column state of the vertical pass; row 0 also means "none yet".
struct ColumnRuns {
    int vertical = 0, white = 0, lastKeptRow = 0, lastLineStart = 0, lastWhiteRow = 0;
    bool seenRecurrence = false;
};

// Line lengths reach n, so histL and histV need n + 1 slots; a non-empty lagCounts needs 2n - 1.
template <class Cells>
Count scanColumns(const Job& job, const Cells& cells, Result& r, Progress& progress) {
    const int n = job.n;
    const int w = job.p.w;
    const bool distancePlot = job.p.distancePlot;
    const CellDistance threshold = job.p.e;
    const bool storing = job.p.keepPoints;
    CompactPoints* const compact = job.p.compactPoints ? &r.compact : nullptr;
    const bool profiling = !r.lagCounts.empty();
    const float pointValue = 1.0f;
    std::vector<Count>& histL = r.histL;
    Count kept = 0;
    PictureTally picture(n, r.picture, r.picture);
    const bool countsPoints = picture.countsPoints(), sumsDistances = picture.sumsDistances();
    std::vector<float> distances;  // a drawn distance plot: the column's points, as the fast scan lists them

    for (int i = 0; i < n; ++i) {
        // A stop leaves offsets and columns below i fully counted, and kept covers those columns
        // alone.
        if (!progress.column(i)) break;

        // Diagonal pass over offset i: cells (i + k, k).  Diagonals closer to the main one
        // than the Theiler window yield no lines.
        const bool countsLines = i >= w;
        int run = 0;
        for (int k = 0; k < n - i; ++k) {
            if (threshold > cells.diagonal(i + k, k)) {
                if (countsLines) ++run;
            } else {
                if (run > 0 && run < n) histL[static_cast<std::size_t>(run)] += 2;  // its mirror image is never scanned
                run = 0;
            }
        }
        if (run > 0 && run < n) histL[static_cast<std::size_t>(run)] += 2;
        else if (run == n) histL[static_cast<std::size_t>(n)] += 1;  // the whole main diagonal has no mirror image

        // Vertical pass over column i.
        ColumnRuns c;
        distances.clear();
        const std::size_t rowsBefore = compact ? compact->rows.size() : 0;
        for (int j = 0; j < n; ++j) {
            const CellDistance d = cells.vertical(i, j);
            if (distancePlot || threshold > d) {
                // White rows before the column's first recurrence, or after its last, are not
                // counted: neither run lies between two recurrent rows.
                if (c.white > 0 && c.seenRecurrence) ++r.histW[static_cast<std::size_t>(c.white)];
                c.white = 0;
                c.seenRecurrence = true;
                // Skipping leaves c.vertical untouched, so a run continues across the window: with
                // w = 1 and i = 3, recurrent rows 2, 3, 4 give a vertical length of 2.
                if (static_cast<long long>(std::abs(i - j)) < w) continue;  // inside the Theiler window

                if (storing) {
                    r.points.push_back(static_cast<float>(i + 1));
                    r.points.push_back(static_cast<float>(j + 1));
                    r.points.push_back(distancePlot ? static_cast<float>(d) : pointValue);
                }
                if (compact) compact->rows.push_back(static_cast<std::uint32_t>(j));
                ++kept;
                if (countsPoints) picture.point(i, j);
                if (sumsDistances) distances.insert(distances.end(), {static_cast<float>(i + 1), static_cast<float>(j + 1), static_cast<float>(d)});
                // Lag j - i runs from -(n - 1) to n - 1; adding n - 1 makes it a slot from 0.
                if (profiling) ++r.lagCounts[static_cast<std::size_t>(j - i + n - 1)];
                ++c.vertical;
                if (c.lastKeptRow != 0) ++r.histT1[static_cast<std::size_t>(j - c.lastKeptRow)];
                c.lastKeptRow = j;
                // T2 measures from line start to line start: with rows 2, 3 and 5 recurrent and 1
                // and 4 white, row 5 adds to histT2[3], while histT1 gets gaps 1 and 2.
                if (j - 1 == c.lastWhiteRow) {
                    if (c.lastLineStart != 0) ++r.histT2[static_cast<std::size_t>(j - c.lastLineStart)];
                    c.lastLineStart = j;
                }
            } else {
                if (c.vertical > 0) ++r.histV[static_cast<std::size_t>(c.vertical)];
                c.vertical = 0;
                ++c.white;
                c.lastWhiteRow = j;
            }
        }
        if (c.vertical > 0) ++r.histV[static_cast<std::size_t>(c.vertical)];
        // Pushed even when 0, so that entry i always belongs to column i.
        if (compact) compact->perColumn.push_back(static_cast<std::uint32_t>(compact->rows.size() - rowsBefore));
        if (sumsDistances) picture.distances(i, distances.data(), distances.size());
    }
    return kept;
}

}  // namespace

Count allPairs(const Job& job, Result& r, Progress& progress) {
    Count kept = 0;
    cells::visit(static_cast<int>(job.p.norm), static_cast<int>(job.p.mode), job.shape(), job.x, job.y,
                 job.p.distancePlot, [&](const auto& c) { kept = scanColumns(job, c, r, progress); });
    return kept;
}

}  // namespace engine::scan
