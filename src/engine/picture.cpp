/*
 * Turns the counts of a scan into pixels. render picks one of three painters from the result:
 * colours for mean distances, black and white with a pixel per cell, or greys for the density of
 * each block. The scan's counts are stored column by column but an image row by row, so each
 * painter swaps the two indices as it writes. Block borders come from blockStart and have to be
 * the split the scan counted with, or points and cell numbers would not match. sideFor and
 * sideError settle the side beforehand; render takes the one stored in the result.
 */
#include "engine/picture.h"

#include <algorithm>
#include <cmath>

namespace engine::picture {

namespace {

// The 8-bit viridis scale, from dark blue to yellow.
const std::uint8_t viridisScale[256][3] = {
    {68, 1, 84}, {68, 2, 86}, {69, 4, 87}, {69, 5, 89},
    {70, 7, 90}, {70, 8, 92}, {70, 10, 93}, {70, 11, 94},
    {71, 13, 96}, {71, 14, 97}, {71, 16, 99}, {71, 17, 100},
    {71, 19, 101}, {72, 20, 103}, {72, 22, 104}, {72, 23, 105},
    {72, 24, 106}, {72, 26, 108}, {72, 27, 109}, {72, 28, 110},
    {72, 29, 111}, {72, 31, 112}, {72, 32, 113}, {72, 33, 115},
    {72, 35, 116}, {72, 36, 117}, {72, 37, 118}, {72, 38, 119},
    {72, 40, 120}, {72, 41, 121}, {71, 42, 122}, {71, 44, 122},
    {71, 45, 123}, {71, 46, 124}, {71, 47, 125}, {70, 48, 126},
    {70, 50, 126}, {70, 51, 127}, {70, 52, 128}, {69, 53, 129},
    {69, 55, 129}, {69, 56, 130}, {68, 57, 131}, {68, 58, 131},
    {68, 59, 132}, {67, 61, 132}, {67, 62, 133}, {66, 63, 133},
    {66, 64, 134}, {66, 65, 134}, {65, 66, 135}, {65, 68, 135},
    {64, 69, 136}, {64, 70, 136}, {63, 71, 136}, {63, 72, 137},
    {62, 73, 137}, {62, 74, 137}, {62, 76, 138}, {61, 77, 138},
    {61, 78, 138}, {60, 79, 138}, {60, 80, 139}, {59, 81, 139},
    {59, 82, 139}, {58, 83, 139}, {58, 84, 140}, {57, 85, 140},
    {57, 86, 140}, {56, 88, 140}, {56, 89, 140}, {55, 90, 140},
    {55, 91, 141}, {54, 92, 141}, {54, 93, 141}, {53, 94, 141},
    {53, 95, 141}, {52, 96, 141}, {52, 97, 141}, {51, 98, 141},
    {51, 99, 141}, {50, 100, 142}, {50, 101, 142}, {49, 102, 142},
    {49, 103, 142}, {49, 104, 142}, {48, 105, 142}, {48, 106, 142},
    {47, 107, 142}, {47, 108, 142}, {46, 109, 142}, {46, 110, 142},
    {46, 111, 142}, {45, 112, 142}, {45, 113, 142}, {44, 113, 142},
    {44, 114, 142}, {44, 115, 142}, {43, 116, 142}, {43, 117, 142},
    {42, 118, 142}, {42, 119, 142}, {42, 120, 142}, {41, 121, 142},
    {41, 122, 142}, {41, 123, 142}, {40, 124, 142}, {40, 125, 142},
    {39, 126, 142}, {39, 127, 142}, {39, 128, 142}, {38, 129, 142},
    {38, 130, 142}, {38, 130, 142}, {37, 131, 142}, {37, 132, 142},
    {37, 133, 142}, {36, 134, 142}, {36, 135, 142}, {35, 136, 142},
    {35, 137, 142}, {35, 138, 141}, {34, 139, 141}, {34, 140, 141},
    {34, 141, 141}, {33, 142, 141}, {33, 143, 141}, {33, 144, 141},
    {33, 145, 140}, {32, 146, 140}, {32, 146, 140}, {32, 147, 140},
    {31, 148, 140}, {31, 149, 139}, {31, 150, 139}, {31, 151, 139},
    {31, 152, 139}, {31, 153, 138}, {31, 154, 138}, {30, 155, 138},
    {30, 156, 137}, {30, 157, 137}, {31, 158, 137}, {31, 159, 136},
    {31, 160, 136}, {31, 161, 136}, {31, 161, 135}, {31, 162, 135},
    {32, 163, 134}, {32, 164, 134}, {33, 165, 133}, {33, 166, 133},
    {34, 167, 133}, {34, 168, 132}, {35, 169, 131}, {36, 170, 131},
    {37, 171, 130}, {37, 172, 130}, {38, 173, 129}, {39, 173, 129},
    {40, 174, 128}, {41, 175, 127}, {42, 176, 127}, {44, 177, 126},
    {45, 178, 125}, {46, 179, 124}, {47, 180, 124}, {49, 181, 123},
    {50, 182, 122}, {52, 182, 121}, {53, 183, 121}, {55, 184, 120},
    {56, 185, 119}, {58, 186, 118}, {59, 187, 117}, {61, 188, 116},
    {63, 188, 115}, {64, 189, 114}, {66, 190, 113}, {68, 191, 112},
    {70, 192, 111}, {72, 193, 110}, {74, 193, 109}, {76, 194, 108},
    {78, 195, 107}, {80, 196, 106}, {82, 197, 105}, {84, 197, 104},
    {86, 198, 103}, {88, 199, 101}, {90, 200, 100}, {92, 200, 99},
    {94, 201, 98}, {96, 202, 96}, {99, 203, 95}, {101, 203, 94},
    {103, 204, 92}, {105, 205, 91}, {108, 205, 90}, {110, 206, 88},
    {112, 207, 87}, {115, 208, 86}, {117, 208, 84}, {119, 209, 83},
    {122, 209, 81}, {124, 210, 80}, {127, 211, 78}, {129, 211, 77},
    {132, 212, 75}, {134, 213, 73}, {137, 213, 72}, {139, 214, 70},
    {142, 214, 69}, {144, 215, 67}, {147, 215, 65}, {149, 216, 64},
    {152, 216, 62}, {155, 217, 60}, {157, 217, 59}, {160, 218, 57},
    {162, 218, 55}, {165, 219, 54}, {168, 219, 52}, {170, 220, 50},
    {173, 220, 48}, {176, 221, 47}, {178, 221, 45}, {181, 222, 43},
    {184, 222, 41}, {186, 222, 40}, {189, 223, 38}, {192, 223, 37},
    {194, 223, 35}, {197, 224, 33}, {200, 224, 32}, {202, 225, 31},
    {205, 225, 29}, {208, 225, 28}, {210, 226, 27}, {213, 226, 26},
    {216, 226, 25}, {218, 227, 25}, {221, 227, 24}, {223, 227, 24},
    {226, 228, 24}, {229, 228, 25}, {231, 228, 25}, {234, 229, 26},
    {236, 229, 27}, {239, 229, 28}, {241, 229, 29}, {244, 230, 30},
    {246, 230, 32}, {248, 230, 33}, {251, 231, 35}, {253, 231, 37},
};

// Cells (i, j) of the block [c0, c1) x [r0, r1) with |i - j| < w: the Theiler window's share.
Count windowCells(int c0, int c1, int r0, int r1, int w) {
    if (w < 1) return 0;
    // Only columns within w of the block's rows meet the window.
    const long long from = std::max<long long>(c0, static_cast<long long>(r0) - w + 1);
    const long long to = std::min<long long>(c1, static_cast<long long>(r1) + w - 1);
    Count cells = 0;
    // Columns [0, 4), rows [4, 8), w = 2: from is 3 and to is 4, and column 3 covers rows 4 to 4,
    // so one cell, (3, 4). The arithmetic is in 64 bits because i + w can pass the int range on a
    // long plot.
    for (long long i = from; i < to; ++i) {
        const long long lo = std::max<long long>(r0, i - w + 1), hi = std::min<long long>(r1, i + w);
        if (hi > lo) cells += hi - lo;
    }
    return cells;
}

// Starts from a white image and blackens one pixel for each set bit, so the work after the fill
// follows the number of points rather than of cells. A bit set at or beyond row n in a column's
// last word would write outside the plot, so the scan has to leave those clear.
Image recurrenceCells(const Result& r) {
    const int n = r.nVectors;
    const std::size_t words = wordsPerColumn(n);
    Image image;
    image.side = n;
    image.bilevel = true;
    // Widened before multiplying: a side of 65536 gives 2^32 pixels, more than an int holds.
    image.pixels.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 255);
    for (int i = 0; i < n; ++i) {
        const std::uint64_t* column = r.picture.cells.data() + static_cast<std::size_t>(i) * words;
        for (std::size_t k = 0; k < words; ++k)
            for (std::uint64_t bits = column[k]; bits != 0; bits &= bits - 1) {
                // The loop clears the lowest set bit each turn and ends at 0, for which
                // __builtin_ctzll is undefined. In word k = 1, bits 2 and 4 give rows 66 and 68.
                const std::size_t j = 64 * k + static_cast<std::size_t>(__builtin_ctzll(bits));
                image.pixels[j * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] = 0;
            }
    }
    return image;
}

// Each grey is taken over the whole area of the block, Theiler window included, while the points
// counted lie outside it; a block wholly inside the window therefore comes out white.
Image recurrenceBlocks(const Result& r) {
    const int n = r.nVectors, side = r.picture.side;
    Image image;
    image.side = side;
    image.pixels.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int c = 0; c < side; ++c) {
        // Widths differ by at most one: n = 10 and side = 4 give starts 0, 2, 5, 7, 10, so widths
        // 2, 3, 2, 3. A side no larger than n keeps every block non-empty, which grey needs for
        // its division.
        const Count width = blockStart(c + 1, n, side) - blockStart(c, n, side);
        for (int row = 0; row < side; ++row) {
            const Count height = blockStart(row + 1, n, side) - blockStart(row, n, side);
            const Count points = r.picture.blocks[static_cast<std::size_t>(c) * static_cast<std::size_t>(side) +
                                                  static_cast<std::size_t>(row)];
            image.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(side) + static_cast<std::size_t>(c)] =
                grey(points, width * height);
        }
    }
    return image;
}

// Works in two passes, since no colour can be chosen before the largest mean is known.
Image distances(const Result& r, int w) {
    const int n = r.nVectors, side = r.picture.side;
    const std::size_t pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    // Each block's mean; NaN for a block wholly inside the window.
    std::vector<double> mean(pixels);
    double top = 0;
    for (int c = 0; c < side; ++c) {
        const int c0 = blockStart(c, n, side), c1 = blockStart(c + 1, n, side);
        for (int row = 0; row < side; ++row) {
            const int r0 = blockStart(row, n, side), r1 = blockStart(row + 1, n, side);
            // The sums leave out the window, so the divisor must too: a 4 x 4 block on the main
            // diagonal with w = 1 has 16 - 4 = 12 cells.
            const Count cells = static_cast<Count>(c1 - c0) * (r1 - r0) - windowCells(c0, c1, r0, r1, w);
            const std::size_t slot = static_cast<std::size_t>(c) * static_cast<std::size_t>(side) + static_cast<std::size_t>(row);
            const double d = cells > 0 ? r.picture.sums[slot] / static_cast<double>(cells) : std::nan("");
            mean[slot] = d;
            if (d > top) top = d;  // NaN never counts
        }
    }
    Image image;
    image.side = side;
    image.channels = 3;
    image.scaleTop = top;
    image.pixels.assign(3 * pixels, 255);
    for (int c = 0; c < side; ++c)
        for (int row = 0; row < side; ++row) {
            const double d = mean[static_cast<std::size_t>(c) * static_cast<std::size_t>(side) + static_cast<std::size_t>(row)];
            if (std::isnan(d)) continue;  // inside the window, or a NaN in the data: white
            // A plot whose distances are all 0 (or whose largest is infinite) takes the scale's ends.
            const double level = top > 0 && std::isfinite(top) ? std::floor(255 * d / top) : (d > 0 ? 255 : 0);
            // Clamped before the cast, because converting a double outside the int range is
            // undefined. With top = 8, a mean of 2 gives floor(63.75) = 63, and top itself gives
            // 255.
            const std::uint8_t* colour = viridis(static_cast<int>(std::clamp(level, 0.0, 255.0)));
            std::uint8_t* at = &image.pixels[3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(side) +
                                                  static_cast<std::size_t>(c))];
            std::copy(colour, colour + 3, at);
        }
    return image;
}

}  // namespace

// A side given as a number is returned unchecked, even if larger than n; sideError is what reports
// that. By default 8192 vectors get 8192 pixels and 8193 get 2048.
int sideFor(int n, int asked) {
    if (n < 1) return 0;
    if (asked == everyCell) return n;
    if (asked == cellsOrDefault) return n <= largestDefaultCells ? n : defaultSide;
    return asked;
}

// cellsOrDefault passes both tests, as the side sideFor picks for it never exceeds the plot or
// largestCells.
std::string sideError(int n, int asked) {
    if (asked == everyCell && n > largestCells)
        return "--png-size 0 draws at most " + std::to_string(largestCells) + " vectors cell by cell; the plot has " +
               std::to_string(n);
    if (asked > 0 && asked > n)
        return "--png-size " + std::to_string(asked) + " is larger than the plot (" + std::to_string(n) + " vectors)";
    return "";
}

std::uint8_t grey(Count points, Count cells) {
    // In 128 bits: a block of a plot of 2^31 vectors can hold 2^56 cells.
    __extension__ typedef unsigned __int128 Wide;
    // Rounds the share of black half up, then subtracts, so a tie goes to the darker grey: 1 point
    // in 2 cells gives 512 / 4 = 128 and grey 127. No points give 255, all points 0.
    const Wide share = (Wide{510} * static_cast<Wide>(points) + static_cast<Wide>(cells)) / (Wide{2} * static_cast<Wide>(cells));
    return static_cast<std::uint8_t>(255 - static_cast<unsigned>(share));
}

// The index is not checked, so callers keep it within 0 .. 255; the pointer is to three bytes of a
// static table.
const std::uint8_t* viridis(int k) { return viridisScale[k]; }

// The distance test comes first because a distance plot may also have a pixel per cell, yet holds
// sums and no cell bits. Only distances needs w, to work out how many cells went into each sum.
Image render(const Result& r, int w) {
    if (r.picture.side < 1 || r.nVectors < 1) return Image{};
    if (r.distancePlot) return distances(r, w);
    if (r.picture.side == r.nVectors) return recurrenceCells(r);
    return recurrenceBlocks(r);
}

}  // namespace engine::picture
