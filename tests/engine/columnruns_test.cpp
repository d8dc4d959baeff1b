// The fast scan's bookkeeping on hand-made columns of rows, at the 64-row word boundaries:
// runs found a word at a time, the vertical pass over them, and diagonal lines across columns.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "engine/scan/bits.h"
#include "engine/scan/runs.h"

namespace {

using engine::Count;
using engine::scan::Build;
using engine::scan::ColumnBits;
using engine::scan::DiagonalRuns;
using engine::scan::VerticalCounts;
using engine::scan::VerticalRuns;
using engine::scan::Word;
using Rows = std::pair<int, int>;  // rows first .. second
using Slots = std::map<int, Count>;  // the non-zero slots of a histogram

constexpr int n = 130;

// Whether this processor runs the compressing build, whose decoding is checked too where it does.
#if MOX_WIDE_SCAN
const bool compressing = engine::scan::compressAvailable();
#else
constexpr bool compressing = false;
#endif  // rows 0 .. 129: two whole words and two rows of a third

// The rows from..to (inclusive) of each range.
std::vector<int> rowsOf(const std::vector<Rows>& ranges) {
    std::vector<int> rows;
    for (const Rows& r : ranges)
        for (int j = r.first; j <= r.second; ++j) rows.push_back(j);
    return rows;
}

ColumnBits columnOf(const std::vector<int>& rows, std::size_t words = (n + 63) / 64) {
    ColumnBits column(words);
    for (int j : rows) column.rows()[static_cast<std::size_t>(j) / 64] |= Word{1} << (j % 64);
    column.markUsed();
    return column;
}

template <Build Kind>
std::vector<Rows> runsOf(const ColumnBits& column) {
    std::vector<int> edges(column.words() * 64 + 8);
    const int count = engine::scan::findRuns<Kind>(column, edges.data());
    std::vector<Rows> runs;
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) runs.emplace_back(edges[2 * k], edges[2 * k + 1] - 1);
    return runs;
}

// Both builds of the decoding find `runs` in a column of `words` words holding their rows,
// dense or not as said.
void expectRunsFound(const std::vector<Rows>& runs, std::size_t words, bool dense) {
    const ColumnBits column = columnOf(rowsOf(runs), words);
    ASSERT_EQ(column.dense(), dense);
    EXPECT_EQ(runsOf<Build::portable>(column), runs);
    EXPECT_EQ(runsOf<Build::wide>(column), runs);
    if (compressing) EXPECT_EQ(runsOf<Build::compress>(column), runs);
}

Slots nonZero(const std::vector<Count>& h) {
    Slots slots;
    for (std::size_t k = 0; k < h.size(); ++k)
        if (h[k] != 0) slots[static_cast<int>(k)] = h[k];
    return slots;
}

TEST(ColumnRuns, FoundAcrossWordBoundaries) {
    struct Case {
        const char* name;
        std::vector<int> rows;
        std::vector<Rows> runs;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"last row of the first word", {63}, {{63, 63}}},
        {"first row of the second word", {64}, {{64, 64}}},
        {"two rows across the boundary", {63, 64}, {{63, 64}}},
        {"a run ending one past the boundary", rowsOf({{62, 65}}), {{62, 65}}},
        {"the whole first word", rowsOf({{0, 63}}), {{0, 63}}},
        {"the first word and one row", rowsOf({{0, 64}}), {{0, 64}}},
        {"the whole second word alone", rowsOf({{64, 127}}), {{64, 127}}},
        {"single rows at both sides of each boundary", {1, 63, 65, 127, 129},
         {{1, 1}, {63, 63}, {65, 65}, {127, 127}, {129, 129}}},
        {"two words full, a gap, the last row", rowsOf({{0, 127}, {129, 129}}), {{0, 127}, {129, 129}}},
        {"every row", rowsOf({{0, n - 1}}), {{0, n - 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnBits column = columnOf(c.rows);
        EXPECT_EQ(runsOf<Build::portable>(column), c.runs);
        EXPECT_EQ(runsOf<Build::wide>(column), c.runs);
        if (compressing) EXPECT_EQ(runsOf<Build::compress>(column), c.runs);
    }
}

// Columns of ten words with rows in a few of them, walked over those words only: blocks that
// cross into the next word, or end with a word before one without rows.
TEST(ColumnRuns, FoundInSparseColumns) {
    const std::vector<Rows> cases[] = {
        {{63, 64}},
        {{0, 0}, {127, 129}, {639, 639}},
        {{100, 191}},
        {{192, 255}},
        {{192, 255}, {257, 257}},
        {{190, 257}, {385, 386}},
        {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {575, 576}},
    };
    for (const std::vector<Rows>& runs : cases) expectRunsFound(runs, 10, false);
}

// Columns of four words with rows in most of them, every word decoded: words with more than
// eight edges, and a block that reaches the column's last row.
TEST(ColumnRuns, FoundInDenseColumns) {
    auto everyOther = [](int from, int to) {  // one-row blocks at from, from + 2 .. to
        std::vector<Rows> runs;
        for (int j = from; j <= to; j += 2) runs.emplace_back(j, j);
        return runs;
    };
    auto join = [](std::vector<Rows> a, const std::vector<Rows>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Rows> cases[] = {
        join(everyOther(0, 62), {{64, 64}, {128, 128}, {192, 192}}),
        join(everyOther(1, 63), {{65, 65}, {129, 129}, {193, 193}}),
        join({{0, 3}, {5, 5}, {7, 9}, {11, 11}, {13, 13}}, join(everyOther(61, 69), {{130, 140}, {250, 255}})),
        {{0, 0}, {64, 200}, {202, 255}},
        {{0, 255}},
    };
    for (const std::vector<Rows>& runs : cases) expectRunsFound(runs, 4, true);
}

// The vertical pass of one column, through runs() as the scan calls it, the shared gaps added.
TEST(ColumnRuns, VerticalLinesWhiteLinesAndRecurrenceTimes) {
    struct Case {
        const char* name;
        std::vector<Rows> runs;
        Rows window;  // Theiler window rows; first > second for none
        Count kept;
        Slots histV, histW, histT1, histT2;
    };
    const Case cases[] = {
        // No recurrence before row 63 or after 65: no white line; the first kept row has no
        // predecessor, so its line start opens no time.
        {"one line across the boundary", {{63, 65}}, {1, 0}, 3, {{3, 1}}, {}, {{1, 2}}, {}},
        // Lines 10..63 and 65..70 around the white row 64: times 1 inside the lines, 2 across
        // the gap, and the line starts 10 and 65 lie 55 apart.
        {"a white row on the boundary", {{10, 63}, {65, 70}}, {1, 0}, 60, {{54, 1}, {6, 1}}, {{1, 1}},
         {{1, 58}, {2, 1}}, {{55, 1}}},
        // Rows 63..65 of the window are not kept and do not break the line: 60..62 and 66..70
        // form one line of 8, with a time of 4 across the window.
        {"the window inside a line", {{60, 70}}, {63, 65}, 8, {{8, 1}}, {}, {{1, 6}, {4, 1}}, {}},
        // Row 0 stands for "none": the step from row 0 to 1 opens no time, and the line of rows
        // 0..1 starts at row 1 for the second type.
        {"row 0 and the last row", {{0, 1}, {129, 129}}, {1, 0}, 3, {{2, 1}, {1, 1}}, {{127, 1}}, {{128, 1}},
         {{128, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Count> histV(n + 1), histW(n + 1), histT1(n + 1), histT2(n + 1);
        VerticalCounts counts{histV, histW, histT1, histT2, std::vector<Count>(n + 1)};
        VerticalRuns vertical(c.window.first, c.window.second, counts);
        std::vector<int> edges;
        for (const Rows& r : c.runs) {
            edges.push_back(r.first);
            edges.push_back(r.second + 1);
        }
        EXPECT_EQ(vertical.runs(edges.data(), static_cast<int>(c.runs.size())), c.kept);
        counts.finish();
        EXPECT_EQ(nonZero(histV), c.histV);
        EXPECT_EQ(nonZero(histW), c.histW);
        EXPECT_EQ(nonZero(histT1), c.histT1);
        EXPECT_EQ(nonZero(histT2), c.histT2);
    }
}

// Diagonal lines over all columns, each between its neighbours as the scan passes them.
template <Build Kind>
Slots diagonalLines(const std::map<int, std::vector<int>>& cells, int rows, int theiler) {
    std::vector<Count> histL(static_cast<std::size_t>(rows) + 1);
    DiagonalRuns diagonals(rows, theiler, histL);
    auto column = [&](int i) {
        ColumnBits bits((static_cast<std::size_t>(rows) + 63) / 64);
        if (const auto at = cells.find(i); at != cells.end())
            for (int j : at->second) bits.rows()[static_cast<std::size_t>(j) / 64] |= Word{1} << (j % 64);
        bits.markUsed();
        return bits;
    };
    for (int i = 0; i < rows; ++i) diagonals.column<Kind>(i, column(i - 1), column(i), column(i + 1));
    return nonZero(histL);
}

TEST(ColumnRuns, DiagonalLinesAcrossWordBoundaries) {
    // Column i -> rows.  Offset 2: cells (64, 62) .. (67, 65), rows 62..65, one line of 4; offset
    // 7: cells (70, 63) (71, 64), one line of 2; a lone cell (100, 0).  Each counts with its
    // mirror image.
    const std::map<int, std::vector<int>> cells = {
        {64, {62}}, {65, {63}}, {66, {64}}, {67, {65}}, {70, {63}}, {71, {64}}, {100, {0}}};
    const Slots expected = {{1, 2}, {2, 2}, {4, 2}};
    EXPECT_EQ(diagonalLines<Build::portable>(cells, n, 1), expected);
    EXPECT_EQ(diagonalLines<Build::wide>(cells, n, 1), expected);
    if (compressing) EXPECT_EQ(diagonalLines<Build::compress>(cells, n, 1), expected);
    // A Theiler window of 3 leaves out offset 2.
    EXPECT_EQ(diagonalLines<Build::portable>(cells, n, 3), (Slots{{1, 2}, {2, 2}}));
}

// Thousands of lines open in one column and close in the next: lines of two cells from every
// row of column 4500 in a block of rows (a sparse column) and from every other row (a dense one).
TEST(ColumnRuns, ThousandsOfLinesOpenAndCloseInOneColumn) {
    constexpr int rows = 5000;
    std::vector<int> block, everyOther;
    for (int j = 0; j < 1200; ++j) block.push_back(j);
    for (int j = 0; j < 4000; j += 2) everyOther.push_back(j);
    for (const std::vector<int>& first : {block, everyOther}) {
        std::vector<int> next;
        for (int j : first) next.push_back(j + 1);
        const std::map<int, std::vector<int>> cells = {{4500, first}, {4501, next}};
        const Slots expected = {{2, 2 * static_cast<Count>(first.size())}};
        EXPECT_EQ(diagonalLines<Build::portable>(cells, rows, 1), expected);
        EXPECT_EQ(diagonalLines<Build::wide>(cells, rows, 1), expected);
        if (compressing) EXPECT_EQ(diagonalLines<Build::compress>(cells, rows, 1), expected);
    }
}

TEST(ColumnRuns, WholeMainDiagonalOfSixtyFiveRowsCountsOnce) {
    std::map<int, std::vector<int>> cells;
    for (int i = 0; i < 65; ++i) cells[i] = {i};
    EXPECT_EQ(diagonalLines<Build::portable>(cells, 65, 0), (Slots{{65, 1}}));
    EXPECT_EQ(diagonalLines<Build::wide>(cells, 65, 0), (Slots{{65, 1}}));
    if (compressing) EXPECT_EQ(diagonalLines<Build::compress>(cells, 65, 0), (Slots{{65, 1}}));
    // The window of 1 takes the main diagonal out.
    EXPECT_EQ(diagonalLines<Build::portable>(cells, 65, 1), Slots{});
}

}  // namespace
