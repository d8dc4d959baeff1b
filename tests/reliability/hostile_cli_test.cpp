#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/variant.h"
#include "support/cli.h"

// Hostile input, run end to end against the program of each flavour: every case ends with
// its documented message and exit status, and nothing else on standard error (a crash or a
// sanitizer report would show there, or in the status).
//
// seven.txt holds 1 2 3 1 2 3 9: with e = 0.5 and w = 1 the cells (0,3) (1,4) (2,5) and their
// mirrors recur, one diagonal line of 3 (counted twice) and six vertical lines of 1.
namespace {

const std::string seven = "1\n2\n3\n1\n2\n3\n9\n";
const std::string garbageToken = std::string("\x01\xfe\xff\0abc\x80", 8);

// The files of the cases, written into each sandbox.
void fill(const cli::Sandbox& box) {
    box.write("seven.txt", seven);
    box.write("empty.txt", "");
    box.write("garbage.bin", garbageToken + " 9\n");
    box.write("tabs.txt", "\t\t\t\n\t\t\n");
    box.write("commas.txt", ",,,\n,\n");
    box.write("ones.txt", "1 1\n11\n");
    box.write("nan.txt", "1\n2\nnan\n3\n");
    box.write("inf.txt", "inf\n1\n");
    box.write("limits.txt", "1\n-3.4028235e38\n3.4028235e38\n3.5e38\n");
    box.write("denormal.txt", "1e-45\n-1.4e-45\n1e-40\n0\n-0\n1.17549435e-38\n");
}

struct Case {
    const char* name;
    std::vector<std::string> args;  // after "-s -i seven.txt -e 0.5"; a later option wins
    std::string err;
    int status;
};

// Runs "-s -i seven.txt -e 0.5" and then `extra` in a filled sandbox.
cli::Result runOnSeven(cli::Sandbox& box, const std::vector<std::string>& extra) {
    fill(box);
    std::vector<std::string> args = {"-s", "-i", "seven.txt", "-e", "0.5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return box.run(args);
}

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cli::Sandbox box;
        const cli::Result r = runOnSeven(box, c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

const std::string lengthZero = "ERROR: length of data is zero\n";
const std::string dimension = "ERROR: embedding dimension must be at least 1\n";
const std::string delay = "ERROR: embedding delay must not be negative\n";
const std::string tooShort = "ERROR: data too short for embedding dimension and delay\n";

TEST(Hostile, DataFiles) {
    check({
        {"empty file", {"-i", "empty.txt"}, lengthZero, 1},
        {"/dev/null", {"-i", "/dev/null"}, lengthZero, 1},
        {"binary garbage", {"-i", "garbage.bin"},
         "WARNING: reading of garbage.bin stopped at line 1: '" + garbageToken + "' is not a number\n" + lengthZero, 1},
        {"lines of only tabs", {"-i", "tabs.txt"}, lengthZero, 1},
        {"lines of only the delimiter", {"-i", "commas.txt", "-D", ","}, lengthZero, 1},
        // Every line is blank but for delimiters, yet values follow: no column, so no row.
        {"delimiter that is a digit", {"-i", "ones.txt", "-D", "1"}, tooShort, 1},
        {"nan is no number", {"-i", "nan.txt"}, "WARNING: reading of nan.txt stopped at line 3: 'nan' is not a number\n", 0},
        {"inf is no number", {"-i", "inf.txt"},
         "WARNING: reading of inf.txt stopped at line 1: 'inf' is not a number\n" + lengthZero, 1},
        {"values at the float limits, then beyond", {"-i", "limits.txt"},
         "WARNING: reading of limits.txt stopped at line 4: '3.5e38' is not a number\n", 0},
        // Distances between the limits pass the float range: infinite points in the plot.
        {"distance plot of the float limits, text", {"-i", "limits.txt", "-e", "-1", "-r", "plot.txt"},
         "WARNING: reading of limits.txt stopped at line 4: '3.5e38' is not a number\n", 0},
        {"distance plot of the float limits, TIF", {"-i", "limits.txt", "-e", "-1", "-r", "plot.tif", "-f", "TIF"},
         "WARNING: reading of limits.txt stopped at line 4: '3.5e38' is not a number\n", 0},
        {"denormals are numbers", {"-i", "denormal.txt", "-n", "MIN"}, "", 0},
        {"a directory as second file", {"-j", "."}, "ERROR: could not open file .\n", 1},
        {"an empty file name", {"-i", ""}, "ERROR: could not open file \n", 1},
        {"an empty data delimiter", {"-D", ""}, "", 0},
    });
}

TEST(Hostile, SettingsAtZeroNegativeAndTheEndsOfTheIntRange) {
    check({
        {"m = 0", {"-m", "0"}, dimension, 1},
        {"m negative", {"-m", "-5"}, dimension, 1},
        {"m at the lower end", {"-m", "-2147483648"}, dimension, 1},
        {"t negative", {"-t", "-1"}, delay, 1},
        {"t at the lower end", {"-t", "-2147483648", "-m", "3"}, delay, 1},
        {"m = 2000000000", {"-m", "2000000000"}, tooShort, 1},
        {"m = 2, t = 2147483647", {"-m", "2", "-t", "2147483647"}, tooShort, 1},
        {"m = t = 2147483647", {"-m", "2147483647", "-t", "2147483647"}, tooShort, 1},
        {"m beyond the int range", {"-m", "99999999999"}, tooShort, 1},
        {"t = 0", {"-m", "3", "-t", "0"}, "", 0},
        {"t = 2147483647 with m = 1", {"-t", "2147483647"}, "", 0},
        {"w = 0", {"-w", "0"}, "", 0},
        {"w at the lower end", {"-w", "-2147483648"}, "", 0},
        {"w at the upper end", {"-w", "2147483647", "-o", "res.txt"}, "", 0},
        {"l and v = 0", {"-l", "0", "-v", "0", "-o", "res.txt"}, "", 0},
        {"l and v at the ends", {"-l", "-2147483648", "-v", "2147483647", "-o", "res.txt"}, "", 0},
        {"l and v at the other ends", {"-l", "2147483647", "-v", "-2147483648", "-o", "res.txt"}, "", 0},
        {"e = nan", {"-e", "nan", "-o", "res.txt"}, "", 0},
        {"e = inf", {"-e", "inf", "-r", "plot.txt"}, "", 0},
        {"e = -inf", {"-e", "-inf", "-r", "plot.txt"}, "", 0},
        {"e = -0", {"-e", "-0", "-o", "res.txt"}, "", 0},
        {"e beyond the float range", {"-e", "1e39", "-n", "MIN", "-r", "plot.txt", "-f", "TIF"}, "", 0},
        {"order patterns at 20 components", {"-n", "OP", "-m", "20", "-t", "0"}, "", 0},
    });
}

TEST(Hostile, OutputsThatCannotBeWritten) {
    const std::string full = "ERROR: could not write /dev/full\n";
    check({
        {"results file is a directory", {"-o", "."}, "ERROR: could not open .\n", 1},
        {"histogram file is a directory", {"-p", "."}, "ERROR: could not open .\n", 1},
        {"plot file is a directory", {"-r", "."}, "ERROR: could not open .\n", 1},
        {"TIF file is a directory", {"-r", ".", "-f", "TIF"}, "ERROR: could not open .\n", 1},
        {"results file under a file", {"-o", "seven.txt/res.txt"}, "ERROR: could not open seven.txt/res.txt\n", 1},
        {"histogram file under a file", {"-q", "seven.txt/h.txt"}, "ERROR: could not open seven.txt/h.txt\n", 1},
        {"plot file under a file", {"-r", "seven.txt/p.txt"}, "ERROR: could not open seven.txt/p.txt\n", 1},
        {"an empty results file name", {"-o", ""}, "ERROR: could not open \n", 1},
        {"diagonal histogram on a full disk", {"-p", "/dev/full"}, full, 1},
        {"cumulative vertical histogram on a full disk", {"-q", "/dev/full", "-c"}, full, 1},
        {"text plot on a full disk", {"-r", "/dev/full"}, full, 1},
        {"TIF plot on a full disk", {"-r", "/dev/full", "-f", "TIF"}, full, 1},
    });
}

TEST(Hostile, AFailedOutputLosesNoOther) {
    cli::Sandbox box;
    fill(box);
    const cli::Result r = box.run(
        {"-s", "-i", "seven.txt", "-e", "0.5", "-r", "/dev/full", "-p", "/dev/full", "-q", "hv.txt", "-o", "res.txt"});
    EXPECT_EQ(r.err, "ERROR: could not write /dev/full\nERROR: could not write /dev/full\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(box.read("hv.txt"), "1 6\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n");
    EXPECT_TRUE(box.exists("res.txt"));
}

// The outputs are written in a fixed order, plot, diagonal and vertical histograms, results,
// each histogram and plot replacing what the file held and the results appended; whether
// the results file gets a header is decided before any of them is written.
TEST(Hostile, TwoOptionsNamingTheSameFile) {
    const std::string histL = "1 0\n2 0\n3 2\n4 0\n5 0\n6 0\n7 0\n";
    const std::string histV = "1 6\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n";
    const std::string plot = "1 4 1\n2 5 1\n3 6 1\n4 1 1\n5 2 1\n6 3 1\n";
    const std::string header =
        "#RR\tDET\tDET/RR\tLAM\tLAM/DET\tL_max\tL\tL_entr\tDIV\tV_max\tTT\tV_entr\tT1\tT2\tW_max\tW_mean\tW_entr\t"
        "W_prob\tF_min\n";
    const std::string values = "0.122449\t1\t8.16667\t0\t0\t3\t3\t-0\t0.333333\t1\t0\t-0\t0\t0\t2\t2\t-0\t2\t0.5\n";
    struct SameName {
        const char* name;
        std::vector<std::string> args;
        std::string file, content;
    };
    const SameName cases[] = {
        {"both histograms", {"-p", "same.txt", "-q", "same.txt"}, "same.txt", histV},
        {"histogram and results", {"-p", "same.txt", "-o", "same.txt"}, "same.txt", histL + header + values},
        {"plot and results", {"-r", "same.txt", "-o", "same.txt"}, "same.txt", plot + header + values},
        {"plot and histogram", {"-r", "same.txt", "-q", "same.txt"}, "same.txt", histV},
        {"results appended to the data file", {"-o", "seven.txt"}, "seven.txt", seven + values},
    };
    for (const SameName& c : cases) {
        SCOPED_TRACE(c.name);
        cli::Sandbox box;
        const cli::Result r = runOnSeven(box, c.args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(box.read(c.file), c.content);
    }
}

// 20000 distinct values: the scan keeps no point, but a TIF image of the plot needs N * N
// bytes, more than the memory the program may use; the results file is still written.
TEST(Hostile, MemoryRunsOutInOneWriterOnly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    std::string values;
    for (int k = 0; k < 20000; ++k) values += std::to_string(k) + "\n";
    cli::Sandbox box;
    box.write("distinct.txt", values);
    const cli::Result r = box.run({"-c",
                                   "ulimit -v 300000 && exec \"$0\" -s -i distinct.txt -e 0.5 -r plot.tif -f TIF "
                                   "-o res.txt",
                                   cli::binary()},
                                  "/bin/sh");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: not enough memory\nERROR: could not write plot.tif\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(box.read("res.txt").find('\n'), std::string::npos);
}

TEST(Hostile, UnreadableFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading a file";
    cli::Sandbox box;
    fill(box);
    ASSERT_EQ(chmod(box.path("seven.txt").c_str(), 0), 0);
    const cli::Result r = box.run({"-s", "-i", "seven.txt"});
    EXPECT_EQ(r.err, "ERROR: could not open file seven.txt\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Hostile, TenToTheFiveColumns) {
    // Two equal rows of 100000 columns: the pair of rows recurs (distance 0), so RR = 2 / 4.
    std::string row;
    for (int k = 0; k < 100000; ++k) row += std::to_string(k % 97) + (k + 1 < 100000 ? "\t" : "\n");
    cli::Sandbox box;
    box.write("wide.txt", row + row);
    const cli::Result r = box.run({"-i", "wide.txt", "-o", "res.txt"});
    EXPECT_EQ(r.out.rfind("Used file: \x1b[1mwide.txt\x1b[0m (200000 data points in 100000 columns read).\n", 0), 0u)
        << r.out.substr(0, 200);
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos);
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.read("res.txt").substr(box.read("res.txt").find('\n') + 1, 4), "0.5\t");
}

TEST(Hostile, HundredMegabytesOnOneLine) {
    // One million values 0.5, each written with 99 characters, on one line without a line
    // end, read as one series; m = 2 and t = 999995 leave five equal vectors, whose 20 cells
    // outside the Theiler window all recur: RR = 20 / 25.
    const std::string value = "0.5" + std::string(96, '0') + " ";
    std::string line;
    line.reserve(100000000);
    for (int k = 0; k < 1000000; ++k) line += value;
    cli::Sandbox box;
    box.write("line.txt", line);
    std::string().swap(line);
    const cli::Result r = box.run({"-s", "-i", "line.txt", "-m", "2", "-t", "999995", "-o", "res.txt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "WARNING: line 1 of line.txt holds 1000000 values but 1 column was counted: all values are read "
                     "as one series\n");
    EXPECT_EQ(r.status, 0);
    const std::string results = box.read("res.txt");
    EXPECT_EQ(results.substr(results.find('\n') + 1, 4), "0.8\t");
}

}  // namespace
