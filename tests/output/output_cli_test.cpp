#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/variant.h"
#include "support/cli.h"

// The program writes its plot and histogram files from a real scan of the tests' data:
//   seven.txt  1 2 3 1 2 3 9: with e = 0.5 and the default window w = 1 the cells (column,
//              row) (0,3) (1,4) (2,5) and their mirrors (3,0) (4,1) (5,2) recur: one diagonal
//              line of length 3, counted twice, and six vertical lines of length 1.
//   white.txt  1 7 1 7 7 1: diagonal lines of lengths 1, 1, 2 and 2, each counted twice.
namespace {

const std::string seven = cli::data("seven.txt");

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(OutputCli, TextPlotFileInColumnOrderWithProgress) {
    cli::Sandbox box;
    const std::string points = "1 4 1\n2 5 1\n3 6 1\n4 1 1\n5 2 1\n6 3 1\n";

    const cli::Result silent = box.run({"-s", "-i", seven, "-e", "0.5", "-r", "plot.txt"});
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(silent.err, "");
    EXPECT_EQ(box.read("plot.txt"), points);

    // Six points, N = 7: a state for every point (done 0, 3, .. 15 of 15), then the full bar.
    auto bar = [](int stars, const char* percent) {
        return "\rWrite MOX file |" + std::string(static_cast<std::size_t>(stars), '*') +
               std::string(static_cast<std::size_t>(30 - stars), '.') + "| " + percent + "% ";
    };
    const cli::Result shown = box.run({"-i", seven, "-e", "0.5", "-r", "plot.txt"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(endsWith(shown.err, bar(2, "  7") + bar(8, " 27") + bar(14, " 47") + bar(20, " 67") +
                                        bar(26, " 87") + bar(30, "100") + bar(30, "100")))
        << shown.err;
    EXPECT_TRUE(endsWith(shown.out, "Write recurrence points to file (ASCII): \x1b[1mplot.txt\x1b[0m\n\n"))
        << shown.out;
    EXPECT_EQ(box.read("plot.txt"), points);
}

TEST(OutputCli, PlotFileOnStandardOutput) {
    cli::Sandbox box;
    const cli::Result r = box.run({"-s", "-i", seven, "-e", "0.5", "-r", "/dev/stdout"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 4 1\n2 5 1\n3 6 1\n4 1 1\n5 2 1\n6 3 1\n");
    EXPECT_EQ(r.err, "");
}

TEST(OutputCli, DistancePlotFileHoldsEveryCellOutsideTheWindow) {
    cli::Sandbox box;
    const cli::Result r = box.run({"-s", "-i", seven, "-e", "-1", "-r", "d.txt", "-p", "hl.txt", "-q", "hv.txt"});
    EXPECT_EQ(r.status, 0);
    const std::string plot = box.read("d.txt");
    // Column 0 compares the value 1 with 2 3 1 2 3 9 in rows 1 .. 6.
    EXPECT_EQ(plot.substr(0, 36), "1 2 1\n1 3 2\n1 4 0\n1 5 1\n1 6 2\n1 7 8\n");
    EXPECT_EQ(std::count(plot.begin(), plot.end(), '\n'), 42);
    EXPECT_TRUE(box.exists("hl.txt"));
    EXPECT_EQ(box.read("hl.txt"), "");
    EXPECT_EQ(box.read("hv.txt"), "");
}

TEST(OutputCli, TiffPlotFile) {
    cli::Sandbox box;
    const cli::Result r = box.run({"-s", "-i", seven, "-e", "0.5", "-r", "plot.tif", "-f", "TIF"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string file = box.read("plot.tif");
    // x86_64i: 16-bit samples.
    const std::size_t sample = variant::x86_64i ? 2 : 1;
    std::string raster(49 * sample, '\0');
    // (a, b) = (1, 4) (2, 5) (3, 6) (4, 1) (5, 2) (6, 3): row b - 1, column a - 1.
    for (const std::size_t cell : {3 * 7 + 0, 4 * 7 + 1, 5 * 7 + 2, 0 * 7 + 3, 1 * 7 + 4, 2 * 7 + 5})
        for (std::size_t k = 0; k < sample; ++k) raster[cell * sample + k] = '\xFF';
    // B = 49 + 12 * 16 + 14 = 255 (or 304 with the 49 more raster bytes), then the name
    // (8), the description (15), the resolutions (16), the software text (64) and the date (20).
    const std::size_t b = variant::x86_64i ? 304 : 255;
    ASSERT_EQ(file.size(), b + 8 + 15 + 16 + 64 + 20);
    EXPECT_EQ(file.substr(0, 4), std::string("II\x2A\0", 4));
    EXPECT_EQ(file.substr(8, raster.size()), raster);
    EXPECT_EQ(file.substr(b, 23), "plot.tifRecurrence Plot");
}

TEST(OutputCli, HistogramFilesPlainAndCumulative) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string lines, vertical;
    };
    const Case cases[] = {
        {"seven, plain", {"-i", seven, "-e", "0.5"}, "1 0\n2 0\n3 2\n4 0\n5 0\n6 0\n7 0\n",
         "1 6\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n"},
        // cumhist[l] sums (l' - l + 1) * hist[l'] over l' >= l; its first line is the number
        // of points on lines: 3 * 2 = 6 and, for white.txt, 1 * 4 + 2 * 4 = 12.
        {"seven, cumulative", {"-c", "-i", seven, "-e", "0.5"}, "1 6\n2 4\n3 2\n4 0\n5 0\n6 0\n7 0\n",
         "1 6\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n"},
        {"white, cumulative", {"-c", "-i", cli::data("white.txt"), "-e", "0.5"}, "1 12\n2 4\n3 0\n4 0\n5 0\n6 0\n",
         "1 12\n2 1\n3 0\n4 0\n5 0\n6 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cli::Sandbox box;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-s", "-p", "hl.txt", "-q", "hv.txt"});
        const cli::Result r = box.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(box.read("hl.txt"), c.lines);
        EXPECT_EQ(box.read("hv.txt"), c.vertical);
    }
}

TEST(OutputCli, WriteFailuresEndWithStatus1) {
    cli::Sandbox box;
    for (const char* format : {"ASCII", "TIF"}) {
        SCOPED_TRACE(format);
        const cli::Result r = box.run({"-s", "-i", seven, "-e", "0.5", "-r", "/dev/full", "-f", format});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ERROR: could not write /dev/full\n");
    }
    const cli::Result r = box.run({"-s", "-i", seven, "-e", "0.5", "-q", "/dev/full", "-p", "hl.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: could not write /dev/full\n");
    EXPECT_EQ(box.read("hl.txt"), "1 0\n2 0\n3 2\n4 0\n5 0\n6 0\n7 0\n");
}

}  // namespace
