#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/result.h"

// A recurrence plot as a picture of P x P pixels: each pixel covers a block of the plot's
// cells, one cell each where P equals the plot's side N.  Pixel column c covers the plot's
// columns [floor(c * N / P), floor((c + 1) * N / P)), pixel row r its rows likewise.  The scan
// counts what each block holds (PictureCounts); render turns the counts into pixels.
namespace engine::picture {

constexpr int smallestSide = 16;          // the smallest side asked for
constexpr int largestDefaultCells = 8192; // plots up to this side are drawn cell by cell unless asked
constexpr int defaultSide = 2048;         // the side of larger plots unless asked
constexpr int largestCells = 65536;       // the largest plot drawn cell by cell

// How the picture's side is asked for: cellsOrDefault draws plots of up to
// largestDefaultCells cell by cell and larger ones in defaultSide pixels; everyCell draws
// every plot cell by cell; a number >= smallestSide is the side.
constexpr int cellsOrDefault = -1;
constexpr int everyCell = 0;

// The first row (or column) of the plot of side n in pixel row (column) c of a picture of the
// given side; c == side gives n.
inline int blockStart(long long c, int n, int side) { return static_cast<int>(c * n / side); }

// The pixel row (column) that holds row (column) j of a plot of side n.
inline int blockOf(int j, int n, int side) {
    return static_cast<int>(((static_cast<long long>(j) + 1) * side - 1) / n);
}

// 64-bit words that hold one column of a plot of side n, a bit per row.
inline std::size_t wordsPerColumn(int n) { return (static_cast<std::size_t>(n) + 63) / 64; }

// The side of the picture of a plot of n vectors asked for as `asked` (see above); 0 when the
// plot has no vector.
int sideFor(int n, int asked);

// Why the picture asked for cannot be drawn of a plot of n vectors ("" when it can): a side
// larger than the plot, or a plot too large to draw cell by cell.
std::string sideError(int n, int asked);

// A picture in rows from the top: pixel row r holds the plot's rows of block r, so that the
// top left pixel holds cell (1, 1) and the main diagonal runs to the bottom right corner.
struct Image {
    int side = 0;                      // pixels on a side
    int channels = 1;                  // 1: grey; 3: red, green and blue
    bool bilevel = false;              // grey, every pixel 0 or 255: a recurrence plot drawn cell by cell
    std::vector<std::uint8_t> pixels;  // side * side * channels, row by row
    double scaleTop = 0;               // a distance plot: the distance at the top of its colour scale
};

// The grey of a block of `cells` cells of which `points` are recurrence points: 255 - (510 k +
// n) / (2 n), the share of white rounded half up.  Precondition: 0 <= points <= cells, cells > 0.
std::uint8_t grey(Count points, Count cells);

// The colour of index k (0 .. 255) of the 8-bit viridis scale, red, green and blue.
const std::uint8_t* viridis(int k);

// The picture of a result whose scan counted one (r.picture.side > 0), with the Theiler window w
// of that scan.  A recurrence plot: black recurrence points on white, or the grey of each
// block; a distance plot: each cell's distance (each block's mean over its cells outside the
// Theiler window) d at index floor(255 d / d_max) of the viridis scale, d_max the largest of
// them; cells inside the window and blocks wholly inside it white.
Image render(const Result& r, int w);

}  // namespace engine::picture
