#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/mox.h"
#include "engine/cells.h"
#include "engine/embedding.h"
#include "engine/norms.h"

int mox::progressmeter(long cur, long total, const char* label) {
    const long p = cur + 1 < total ? cur + 1 : total;
    // A total of 0 divides by a tiny substitute instead: an empty bar.
    const long double divisor = total == 0 ? 1e-9L : static_cast<long double>(total);
    long stars = static_cast<long>(std::floor(30.0L * static_cast<long double>(p) / divisor + 0.5L));
    if (stars < 0) stars = 0;
    if (stars > 30) stars = 30;
    // The percentage is formed in single precision; for a total of 0 it shows 100.
    const float percent = total == 0
        ? 100.0f
        : std::floor(static_cast<float>(p) * 100.0f / static_cast<float>(total) + 0.5f);

    char line[512];
    int len = std::snprintf(line, sizeof line, "\r%s |", label);
    for (long k = 0; k < 30 && len < static_cast<int>(sizeof line) - 1; ++k)
        line[len++] = k < stars ? '*' : '.';
    line[len] = '\0';
    len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "| %3u%% ",
                         static_cast<unsigned>(percent));
    if (len > static_cast<int>(sizeof line) - 1) len = static_cast<int>(sizeof line) - 1;
    std::fflush(stderr);
    std::fwrite(line, 1, static_cast<size_t>(len), stderr);
    std::fflush(stderr);
    return 0;
}

namespace {

using cells::CellDistance;

constexpr const char* scanLabel = "Calculate recurrence points";

// Per-column state of the vertical pass; row 0 also means "none yet".
struct ColumnRuns {
    int vertical = 0, white = 0, lastKeptRow = 0, lastLineStart = 0, lastWhiteRow = 0;
    bool seenRecurrence = false;
};

}  // namespace

bool mox::embeddingFits() const {
    if (!embedding::fits(x.size(), columns, m, t, nVectors)) return false;
    return mode == MOX || embedding::fits(y.size(), columns, m, t, nVectors);
}

void mox::resetCounts() {
    // The driver's checks guarantee it; without them a release build scans nothing.
    assert(embeddingFits() && "every embedded vector lies inside the series");
    // An embedding that leaves no vector gets arrays of the empty plot only.
    const size_t slots = embeddingFits() ? static_cast<size_t>(nVectors) + 2 : 2;
    for (std::vector<Count>* h : {&histL, &histV, &histW, &cumhistL, &cumhistV, &histT1, &histT2})
        h->assign(slots, 0);
    points.clear();
    points.shrink_to_fit();
}

template <class Cells>
void mox::scanColumns(const Cells& cells) {
    const int n = nVectors;
    const int redraw = std::max(1, n / 100);
    const CellDistance threshold = e;
    const bool storing = storePoints != 0;
    const float pointValue = 1.0f;
    Count kept = 0;

    for (int i = 0; i < n; ++i) {
        if (!silent && i % redraw == 0) progressmeter(i, n, scanLabel);

        // Diagonal pass over offset i: cells (i + k, k).  Diagonals closer to the main one
        // than the Theiler window yield no lines.
        const bool countsLines = i >= w;
        int run = 0;
        for (int k = 0; k < n - i; ++k) {
            if (threshold > cells.diagonal(i + k, k)) {
                if (countsLines) ++run;
            } else {
                if (run > 0 && run < n) histL[run] += 2;  // its mirror image is never scanned
                run = 0;
            }
        }
        if (run > 0 && run < n) histL[run] += 2;
        else if (run == n) histL[n] += 1;  // the whole main diagonal has no mirror image

        // Vertical pass over column i.
        ColumnRuns c;
        for (int j = 0; j < n; ++j) {
            const CellDistance d = cells.vertical(i, j);
            if (distancePlot || threshold > d) {
                if (c.white > 0 && c.seenRecurrence) ++histW[c.white];
                c.white = 0;
                c.seenRecurrence = true;
                if (static_cast<long long>(std::abs(i - j)) < w) continue;  // inside the Theiler window

                if (storing) {
                    points.push_back(static_cast<float>(i + 1));
                    points.push_back(static_cast<float>(j + 1));
                    points.push_back(distancePlot ? static_cast<float>(d) : pointValue);
                }
                ++kept;
                ++c.vertical;
                if (c.lastKeptRow != 0) ++histT1[j - c.lastKeptRow];
                c.lastKeptRow = j;
                if (j - 1 == c.lastWhiteRow) {
                    if (c.lastLineStart != 0) ++histT2[j - c.lastLineStart];
                    c.lastLineStart = j;
                }
            } else {
                if (c.vertical > 0) ++histV[c.vertical];
                c.vertical = 0;
                ++c.white;
                c.lastWhiteRow = j;
            }
        }
        if (c.vertical > 0) ++histV[c.vertical];
    }
    if (!silent) progressmeter(n, n, scanLabel);
    finishScan(kept);
}

const float* mox::moxvector() {
    resetCounts();
    if (!embeddingFits())
        finishScan(0);
    else if (!fastScan())
        cells::visit(norm, mode, shape(), x.data(), y.data(), distancePlot,
                     [this](const auto& c) { scanColumns(c); });
    return storePoints ? points.data() : nullptr;
}

const float* mox::plainScan() {
    resetCounts();
    if (!embeddingFits())
        finishScan(0);
    else
        cells::visit(norm, mode, shape(), x.data(), y.data(), distancePlot,
                     [this](const auto& c) { scanColumns(c); });
    return storePoints ? points.data() : nullptr;
}

norms::Shape mox::shape() const { return norms::Shape{m, static_cast<long>(t) * columns, columns}; }

void mox::finishScan(Count kept) {
    if (storePoints) points.insert(points.end(), {-9999.0f, -9999.0f, -9999.0f});
    nRecurrences = kept;
    summarize();
    if (!silent) std::fputc('\n', stdout);
}
