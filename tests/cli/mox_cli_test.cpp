/*
 * Runs the command-line program as a child process in throwaway directories and compares standard
 * output, standard error, exit status and written files with text worked out by hand. The
 * constants at the top are building blocks: progress bars, the parameter block, reports and result
 * lines, which the tests join in the order the program prints them. Tables of runs go through
 * check(), which gives each row a fresh sandbox. Tests that look at files or run the program
 * several times keep a sandbox of their own, because files left by one run matter to the next. One
 * flag selects between two sets of expected numbers where the variants differ.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/expected_help.h"
#include "engine/variant.h"
#include "support/cli.h"

// The programs run on the tiny files of the tests' data directory:
//   seven.txt     1 2 3 1 2 3 9: with e = 0.5 the pairs (0,3) (1,4) (2,5) and their mirrors recur,
//                 one diagonal line of length 3 (counted twice), six vertical lines of length 1,
//                 six white vertical lines of length 2 (rows between i and i + 3 or i - 3).
//   blanks.txt    the same values with CRLF line ends, blank lines, trailing tabs, no final newline
//   white.txt     1 7 1 7 7 1: diagonal lines 1, 1, 2, 2 (each twice), vertical lines ten of
//                 length 1 and one of 2, white vertical lines six of length 1 and three of 2
//   distinct.txt  1 2 3 4 5: no recurrence point at all
//   pair.txt      two tab-separated columns, three rows; pair.csv the same with commas
//   header.txt    a header line of text; middle.txt text in its third line; empty.txt nothing
//   badpair.txt   two columns, then text; garbage.bin the start of an executable
namespace {

// Selects the expected values wherever the two variants differ: DET without recurrence points,
// W_mean and W_entr, a threshold that rounds to -0, and the sample size of the TIF raster. A new
// expectation touching one of these needs both branches.
const bool x86 = variant::x86_64i;

// Usage errors start with the bare program name, so the directory part of the path is dropped.
// Taking it from the binary under test keeps the expectations valid when the executable is
// renamed.
std::string program() { return std::filesystem::path(cli::binary()).filename().string(); }

// One state of a progress bar: stars and percent worked out by hand for each call.
std::string bar(const std::string& label, int stars, int percent) {
    std::string pct = std::to_string(percent);
    // Pads to three characters, so 7 becomes "  7" and 100 stays as it is. The percent must have
    // at most three digits: the size is unsigned, and a fourth digit would wrap the count round to
    // a huge one.
    pct.insert(0, 3 - pct.size(), ' ');
    // The bar is 30 cells wide, so stars must lie in 0 .. 30; a larger number would make the count
    // of dots negative before the cast. The leading carriage return makes each state overwrite the
    // one before it on a terminal, and captured output holds all of them in a row.
    return "\r" + label + " |" + std::string(static_cast<size_t>(stars), '*') +
           std::string(static_cast<size_t>(30 - stars), '.') + "| " + pct + "% ";
}
// Both numbers are rounded to nearest from p / N. For p = 2 of 7, 30 * 2 / 7 = 8.57 gives 9 stars
// and 200 / 7 = 28.57 gives 29 percent.
std::string scanBar(int stars, int percent) { return bar("Calculate recurrence points", stars, percent); }

// N = 7, redrawn after every column: p = 1 .. 7 of 7, then the closing 100 % once more.
const std::string bar7 = scanBar(4, 14) + scanBar(9, 29) + scanBar(13, 43) + scanBar(17, 57) +
                         scanBar(21, 71) + scanBar(26, 86) + scanBar(30, 100) + scanBar(30, 100);
const std::string bar6 = scanBar(5, 17) + scanBar(10, 33) + scanBar(15, 50) + scanBar(20, 67) +
                         scanBar(25, 83) + scanBar(30, 100) + scanBar(30, 100);
const std::string bar5 = scanBar(6, 20) + scanBar(12, 40) + scanBar(18, 60) + scanBar(24, 80) +
                         scanBar(30, 100) + scanBar(30, 100);
// N counts rows, not values: the pair files have three rows of two columns, so the bar moves in
// thirds although six data points are reported.
const std::string bar3 = scanBar(10, 33) + scanBar(20, 67) + scanBar(30, 100) + scanBar(30, 100);

// points is rows times columns, 6 for three rows of two columns. The escape sequences around the
// name switch bold on and off and are part of the exact comparison.
std::string usedFile(const std::string& name, int points, int columns) {
    return "Used file: \x1b[1m" + name + "\x1b[0m (" + std::to_string(points) + " data points in " +
           std::to_string(columns) + (columns > 1 ? " columns" : " column") + " read).\n";
}

// The threshold line brings its own newline, so an empty string removes it altogether, as order
// patterns need. The norm line gets its newline here, and a plain run passes it with a trailing
// space, the place where the cross or joint remark would follow.
std::string parameters(const std::string& thresholdLine, const std::string& normLine) {
    return "Used parameters: embedding dimension       m = 1\n"
           "                 embedding delay           t = 1\n" +
           thresholdLine +
           "                 Theiler window            w = 1\n"
           "                 minimal diagonal line l_min = 2\n"
           "                 minimal vertical line v_min = 2\n"
           "                 " + normLine + "\n";
}
const std::string e05 = "                 recurrence threshold      e = 0.5\n";
// Must stay below e05: objects of one source file are initialised in the order of their
// definitions, and an earlier place would read a string not yet constructed.
const std::string euclidean = parameters(e05, "Euclidean norm used ");

// The scan's closing newline and the computation time line, its numbers masked.
const std::string timeLines = "\n\nComputation time: T\n\n";

using cli::masked;

// The main diagonal is not counted, hence 6 points and not 13. All 6 lie on diagonal lines of
// length 3, so DET is 1 and DET/RR is 49 / 6 = 8.167; DIV is 1 / L_max = 1 / 3. No vertical line
// reaches v_min = 2, so LAM and TT are 0. Lines of a single length have probability 1, whose
// logarithm is 0, and the negated sum prints as -0.
const std::string report7 =
    "Recurrence quantification analysis:\n"
    "      RR:     0.1224\n"                                             // 6 / 49
    "      DET:    1       \tLAM:     0\n"
    "      DET/RR: 8.167      \tLAM/DET: 0      \tW_prob: 2\n"
    "      L_max:  3           \tV_max:   1      \tW_max:  2\n"
    "      L_mean: 3        \tTT:      0        \tW_mean: 2\n"
    "      L_entr: -0        \tV_entr:  -0        \tW_entr: -0\n"
    "      DIV:    0.3333        \tT1:      0        \tF_min:  0.5\n"
    "                         \tT2:      0\n"
    "\n";

// white.txt: RR 12/36, DET 8/12, LAM 2/12, T1 (3+3+1+2)/4, T2 (3+2)/2; x86_64i takes only the
// white lines of length 2 for W_mean and W_entr.
const std::string reportWhite =
    std::string("Recurrence quantification analysis:\n"
                "      RR:     0.3333\n"
                "      DET:    0.6667       \tLAM:     0.1667\n"
                "      DET/RR: 2      \tLAM/DET: 0.25      \tW_prob: 1\n"
                "      L_max:  2           \tV_max:   2      \tW_max:  2\n") +
    (x86 ? "      L_mean: 2        \tTT:      2        \tW_mean: 2\n"
           "      L_entr: -0        \tV_entr:  -0        \tW_entr: -0\n"
         : "      L_mean: 2        \tTT:      2        \tW_mean: 1.333\n"
           "      L_entr: -0        \tV_entr:  -0        \tW_entr: 0.6365\n") +
    "      DIV:    0.5        \tT1:      2.25        \tF_min:  0.5\n"
    "                         \tT2:      2.5\n"
    "\n";

// Nothing recurrent: x86_64i's DET is 0 where mox has NaN.
const std::string reportNothing =
    std::string("Recurrence quantification analysis:\n"
                "      RR:     0\n") +
    (x86 ? "      DET:    0       \tLAM:     0\n" : "      DET:    nan       \tLAM:     0\n") +
    "      DET/RR: NaN      \tLAM/DET: NaN      \tW_prob: 0\n"
    "      L_max:  0           \tV_max:   0      \tW_max:  0\n"
    "      L_mean: 0        \tTT:      0        \tW_mean: 0\n"
    "      L_entr: -0        \tV_entr:  -0        \tW_entr: -0\n"
    "      DIV:    NaN        \tT1:      0        \tF_min:  -1\n"
    "                         \tT2:      0\n"
    "\n";

// Takes the place of the whole report on standard output for a distance plot. The results file
// gets a full line of numbers even then, see lineDistances.
const std::string noDistances = "Recurrence quantification analysis:\n      not available for distance plot!\n";

// Nineteen names in the order of the values below, which is not the order of the report on screen.
// A column added or moved here has to change in line7, lineDistances and the comma-separated copy
// in the delimiter test as well.
const std::string header =
    "#RR\tDET\tDET/RR\tLAM\tLAM/DET\tL_max\tL\tL_entr\tDIV\tV_max\tTT\tV_entr\tT1\tT2\tW_max\tW_mean\tW_entr\t"
    "W_prob\tF_min\n";
// The same run as report7, but with six significant digits where the report shows four: 6 / 49 is
// 0.122449 here and 0.1224 there.
const std::string line7 = "0.122449\t1\t8.16667\t0\t0\t3\t3\t-0\t0.333333\t1\t0\t-0\t0\t0\t2\t2\t-0\t2\t0.5\n";
// Both spellings matter: DET appears as "nan" outside x86_64i, while the ratios and DIV appear as
// "NaN" in both variants. The values equal those of reportNothing, including -1 for F_min.
const std::string lineDistances = std::string("0\t") + (x86 ? "0" : "nan") +
                                  "\tNaN\t0\tNaN\t0\t0\t-0\tNaN\t0\t0\t-0\t0\t0\t0\t0\t-0\t0\t-1\n";

const std::string version = "Vantor, version 1.13z (2006/03/09 12:00:00)\nWritten by the mox developers.\n";
const std::string help = expectedHelpText();
const std::string noJ = "WARNING: ignore -J option (2nd data missed)\n";

// A sandbox holding a copy of every file of the data directory.
void fill(const cli::Sandbox& box) {
    // Copies are made by bare file name, so the tests can pass plain names to the program and a
    // run that writes or replaces a file leaves the shared data directory untouched.
    for (const auto& entry : std::filesystem::directory_iterator(MOX_TEST_DATA))
        box.copyData(entry.path().filename().string());
}

// One run and what it must produce. The tables fill the fields by position, so their order here is
// the order in each row.
struct Case {
    const char* name;
    std::vector<std::string> args;
    // out is compared after masking the computation time, err exactly as captured, progress bars
    // included.
    std::string out, err;
    int status;
};

// Failed expectations do not stop the loop, so one call reports all the rows that differ, and the
// trace adds the row's name to each failure.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop because results files are appended to: several rows write res.txt,
        // and a shared directory would let one row change what the next one finds.
        cli::Sandbox box;
        fill(box);
        const cli::Result r = box.run(c.args);
        EXPECT_EQ(masked(r.out), c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// Help goes to standard error and version text to standard output. Asking for help, or giving no
// arguments at all, ends with 0; a wrong option prints a diagnostic before the same help and ends
// with 2. The -x after -V would be an error if it were reached, so status 0 shows that -V ends the
// run at once.
TEST(Cli, HelpVersionAndUsageErrors) {
    check({
        {"no arguments", {}, "", help, 0},
        {"-h", {"-h"}, "", help, 0},
        {"-? without diagnostic", {"-?"}, "", help, 0},
        {"-h stops a valid run", {"-i", "seven.txt", "-h"}, "", help, 0},
        {"unknown letter", {"-i", "seven.txt", "-x"}, "", program() + ": invalid option -- 'x'\n" + help, 2},
        {"missing value", {"-e", "0.5", "-i"}, "", program() + ": option requires an argument -- 'i'\n" + help, 2},
        {"version", {"-V"}, version, "", 0},
        {"version while silent, later options unread", {"-s", "-i", "seven.txt", "-V", "-x"}, version, "", 0},
    });
}

// Many rows contain two faults, and the single message expected tells which check comes first: an
// empty file before a bad dimension, a bad dimension before a bad delay, too little data before
// the order pattern limit. The embedding needs (m - 1) * t to stay below the row count: m = 4, t =
// 3 gives 9 against 7 rows. With m = 2000000000 the product is about 4.3e18, beyond 32 bits. A
// delay of 0 lets large m through, so pair.txt reaches the limit of 20 with 11 * 2 = 22
// components.
TEST(Cli, ErrorsInTheirOrder) {
    check({
        {"no input file", {"-m", "3"}, "", "ERROR: no input file given\n", 1},
        {"input none", {"-i", "none", "-J"}, "", "ERROR: no input file given\n", 1},
        {"-J warning comes first", {"-J", "-i", "missing.txt"}, "", noJ + "ERROR: could not open file missing.txt\n", 1},
        {"directory", {"-i", "."}, "", "ERROR: could not open file .\n", 1},
        {"attached file name is the whole word", {"-iseven.txt"}, "", "ERROR: could not open file -iseven.txt\n", 1},
        {"second file missing", {"-i", "seven.txt", "-j", "b.txt"}, "", "ERROR: could not open file b.txt\n", 1},
        {"columns differ, second file unread", {"-i", "middle.txt", "-j", "badpair.txt"}, "",
         "WARNING: reading of middle.txt stopped at line 3: 'abc' is not a number\n"
         "ERROR: number of columns in input data series does not match\n", 1},
        {"lengths differ", {"-i", "seven.txt", "-j", "distinct.txt", "-J"}, "",
         "ERROR: length of input data series does not match\n", 1},
        {"empty file", {"-i", "empty.txt", "-m", "0"}, "", "ERROR: length of data is zero\n", 1},
        {"header line", {"-i", "header.txt"}, "",
         "WARNING: reading of header.txt stopped at line 1: 'time' is not a number\n"
         "ERROR: length of data is zero\n", 1},
        {"dimension", {"-i", "seven.txt", "-m", "0", "-t", "-1"}, "", "ERROR: embedding dimension must be at least 1\n", 1},
        {"delay", {"-i", "seven.txt", "-t", "-1"}, "", "ERROR: embedding delay must not be negative\n", 1},
        {"too short", {"-i", "seven.txt", "-m", "4", "-t", "3"}, "",
         "ERROR: data too short for embedding dimension and delay\n", 1},
        {"too short, no overflow", {"-i", "seven.txt", "-m", "2000000000", "-t", "2147483647"}, "",
         "ERROR: data too short for embedding dimension and delay\n", 1},
        {"too short before order patterns", {"-i", "seven.txt", "-n", "OP", "-m", "21"}, "",
         "ERROR: data too short for embedding dimension and delay\n", 1},
        {"order patterns of 22 components", {"-i", "pair.txt", "-n", "op", "-m", "11", "-t", "0"}, "",
         "ERROR: order patterns need m*columns of at most 20\n", 1},
        {"22 components without order patterns", {"-s", "-i", "pair.txt", "-m", "11", "-t", "0"}, "", "", 0},
        {"binary garbage", {"-i", "garbage.bin"}, "",
         "WARNING: reading of garbage.bin stopped at line 1: '\x7f" "ELF\x02\x01\x01" + std::string(2, '\0') +
             "' is not a number\nERROR: length of data is zero\n",
         1},
        {"extreme Theiler window and delay", {"-s", "-i", "seven.txt", "-w", "-2147483648", "-t", "2147483647"}, "", "", 0},
        {"Theiler window beyond the plot", {"-s", "-i", "seven.txt", "-w", "2147483647", "-t", "0", "-m", "9"}, "", "", 0},
    });
}

TEST(Cli, ReportsOfRuns) {
    check({
        {"recurrence plot", {"-i", "seven.txt", "-e", "0.5"},
         usedFile("seven.txt", 7, 1) + euclidean + timeLines + report7, bar7, 0},
        {"CRLF, blank lines, trailing tabs", {"-e", "0.5", "-i", "blanks.txt"},
         usedFile("blanks.txt", 7, 1) + euclidean + timeLines + report7, bar7, 0},
        {"silent", {"-i", "seven.txt", "-e", "0.5", "-s"}, "", "", 0},
        {"silent keeps warnings", {"-s", "-J", "-i", "middle.txt"}, "",
         noJ + "WARNING: reading of middle.txt stopped at line 3: 'abc' is not a number\n", 0},
        {"-J without -j", {"-J", "-i", "seven.txt", "-e", "0.5"},
         usedFile("seven.txt", 7, 1) + euclidean + timeLines + report7, noJ + bar7, 0},
        {"-j none", {"-i", "seven.txt", "-e", "0.5", "-j", "none"},
         "Used files: \x1b[1mseven.txt\x1b[0m and \x1b[1mnone\x1b[0m (7 data points in 1 column read).\n" +
             parameters(e05, "Euclidean norm used (compute cross recurrence plot)") + timeLines + report7,
         bar7, 0},
        {"joint, -J first", {"-J", "-j", "seven.txt", "-i", "seven.txt", "-e", "0.5"},
         "Used files: \x1b[1mseven.txt\x1b[0m and \x1b[1mseven.txt\x1b[0m (7 data points in 1 column read).\n" +
             parameters(e05, "Euclidean norm used (compute joint recurrence plot)") + timeLines + report7,
         bar7, 0},
        {"white vertical lines", {"-i", "white.txt", "-e", "0.5"},
         usedFile("white.txt", 6, 1) + euclidean + timeLines + reportWhite, bar6, 0},
        {"nothing recurrent", {"-i", "distinct.txt", "-e", "0.5"},
         usedFile("distinct.txt", 5, 1) + euclidean + timeLines + reportNothing, bar5, 0},
        {"threshold 0", {"-i", "distinct.txt", "-e", "0"},
         usedFile("distinct.txt", 5, 1) +
             parameters("                 recurrence threshold      e = 0\n", "Euclidean norm used ") +
             timeLines + reportNothing,
         bar5, 0},
        {"distance plot", {"-i", "seven.txt", "-e", "-1", "-n", "max"},
         usedFile("seven.txt", 7, 1) + parameters("                 make distance plot\n", "maximum norm used ") +
             timeLines + noDistances,
         bar7, 0},
        // -1e-50 is negative in double and -0 in single precision
        {"threshold that rounds to -0", {"-i", "distinct.txt", "-e", "-1e-50"},
         usedFile("distinct.txt", 5, 1) +
             (x86 ? parameters("                 make distance plot\n", "Euclidean norm used ") + timeLines +
                        noDistances
                  : parameters("                 recurrence threshold      e = -0\n", "Euclidean norm used ") +
                        timeLines + reportNothing),
         bar5, 0},
        {"text in the middle: two values", {"-i", "middle.txt", "-e", "0.5", "-n", "MINIMUM", "-r", "none"},
         usedFile("middle.txt", 2, 1) + parameters(e05, "minimum norm used ") + timeLines + reportNothing,
         "WARNING: reading of middle.txt stopped at line 3: 'abc' is not a number\n" + scanBar(15, 50) +
             scanBar(30, 100) + scanBar(30, 100),
         0},
        {"comma-separated columns", {"-i", "pair.csv", "-D", ",", "-e", "0.5", "-o", "res.txt"},
         usedFile("pair.csv", 6, 2) + euclidean + timeLines + "Write RQA results to file: \x1b[1mres.txt\x1b[0m\n",
         bar3, 0},
        {"order patterns: no threshold line", {"-i", "pair.txt", "-n", "OP", "-o", "res.txt"},
         usedFile("pair.txt", 6, 2) +
             parameters("", "order patterns used ") + timeLines + "Write RQA results to file: \x1b[1mres.txt\x1b[0m\n",
         bar3, 0},
    });
}

TEST(Cli, ResultsFileAppendsWithHeaderOnlyForANewFile) {
    cli::Sandbox box;
    fill(box);
    const std::vector<std::string> args = {"-i", "seven.txt", "-e", "0.5", "-o", "res.txt"};
    const cli::Result first = box.run(args);
    EXPECT_EQ(masked(first.out), usedFile("seven.txt", 7, 1) + euclidean + timeLines +
                                     "Write RQA results to file: \x1b[1mres.txt\x1b[0m\n");
    EXPECT_EQ(first.err, bar7);
    EXPECT_EQ(first.status, 0);
    // Silent mode also drops the line announcing the results file, yet the file itself must grow,
    // which the next check shows: one header and two equal lines.
    EXPECT_EQ(box.run({"-s", "-i", "seven.txt", "-e", "0.5", "-o", "res.txt"}).out, "");
    EXPECT_EQ(box.read("res.txt"), header + line7 + line7);

    // The header depends on whether the file exists, not on its size, so the empty file has to be
    // there before the run.
    box.write("empty.res", "");
    EXPECT_EQ(box.run({"-s", "-i", "seven.txt", "-e", "0.5", "-o", "empty.res"}).status, 0);
    EXPECT_EQ(box.read("empty.res"), line7) << "an existing empty file gets no header";
}

TEST(Cli, ResultsFileDelimiterAndDistancePlot) {
    cli::Sandbox box;
    fill(box);
    // The delimiter may be longer than one character and replaces the tab in the header as well as
    // in the values.
    EXPECT_EQ(box.run({"-s", "-i", "seven.txt", "-e", "0.5", "-o", "res.csv", "-d", ", "}).status, 0);
    EXPECT_EQ(box.read("res.csv"),
              "#RR, DET, DET/RR, LAM, LAM/DET, L_max, L, L_entr, DIV, V_max, TT, V_entr, T1, T2, W_max, W_mean, "
              "W_entr, W_prob, F_min\n"
              "0.122449, 1, 8.16667, 0, 0, 3, 3, -0, 0.333333, 1, 0, -0, 0, 0, 2, 2, -0, 2, 0.5\n");
    EXPECT_EQ(box.run({"-s", "-i", "seven.txt", "-e", "-1", "-o", "dist.txt"}).status, 0);
    EXPECT_EQ(box.read("dist.txt"), header + lineDistances);
}

// /dev/full is a Linux device that opens normally and refuses the data, which separates "could not
// write" from "could not open". The announcement is therefore already on standard output when the
// error appears.
TEST(Cli, OutputFailuresEndWithStatus1) {
    check({
        {"results file full", {"-i", "seven.txt", "-e", "0.5", "-o", "/dev/full"},
         usedFile("seven.txt", 7, 1) + euclidean + timeLines +
             "Write RQA results to file: \x1b[1m/dev/full\x1b[0m\n",
         bar7 + "ERROR: could not write /dev/full\n", 1},
        {"results file in a missing folder", {"-s", "-i", "seven.txt", "-o", "nodir/res.txt"}, "",
         "ERROR: could not open nodir/res.txt\n", 1},
    });

    // A histogram file that cannot be opened: the other histogram file and the results
    // file are still written.
    cli::Sandbox box;
    fill(box);
    const cli::Result r =
        box.run({"-s", "-i", "seven.txt", "-e", "0.5", "-p", "nodir/h.txt", "-q", "hv.txt", "-o", "res.txt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: could not open nodir/h.txt\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(box.exists("hv.txt"));
    EXPECT_EQ(box.read("res.txt"), header + line7);
}

// The writers' own progress bar for the six points of seven.txt: done = 3k of 3K - 3 = 15 for
// k = 0 .. 5, then the full bar once more.
std::string writerBar() {
    // The numbers follow (3k + 1) / 15: k = 0 gives 1 / 15, that is 7 percent and 2 stars, and k =
    // 4 gives 13 / 15, that is 87 percent and 26 stars. For k = 5 the ratio passes 1 and the bar
    // is expected full.
    const std::string label = "Write MOX file";
    return bar(label, 2, 7) + bar(label, 8, 27) + bar(label, 14, 47) + bar(label, 20, 67) + bar(label, 26, 87) +
           bar(label, 30, 100) + bar(label, 30, 100);
}

TEST(Cli, PlotFileAnnouncedThenWritten) {
    cli::Sandbox box;
    fill(box);
    const cli::Result text = box.run({"-i", "seven.txt", "-e", "0.5", "-r", "plot.txt"});
    EXPECT_EQ(masked(text.out), usedFile("seven.txt", 7, 1) + euclidean + timeLines + report7 +
                                    "Write recurrence points to file (ASCII): \x1b[1mplot.txt\x1b[0m\n\n");
    EXPECT_EQ(text.err, bar7 + writerBar());
    EXPECT_EQ(text.status, 0);
    // Coordinates are counted from 1, so the pair (0,3) is written as "1 4 1". Points come in
    // ascending order of the first coordinate.
    EXPECT_EQ(box.read("plot.txt"), "1 4 1\n2 5 1\n3 6 1\n4 1 1\n5 2 1\n6 3 1\n");

    const cli::Result image = box.run({"-i", "seven.txt", "-e", "0.5", "-r", "plot.tif", "-f", "TIFF", "-o", "r.txt"});
    EXPECT_EQ(masked(image.out), usedFile("seven.txt", 7, 1) + euclidean + timeLines +
                                     "Write recurrence points to image file (TIF): \x1b[1mplot.tif\x1b[0m\n\n" +
                                     "Write RQA results to file: \x1b[1mr.txt\x1b[0m\n");
    EXPECT_EQ(image.err, bar7 + writerBar());
    EXPECT_EQ(image.status, 0);
    // Little-endian mark, then the offset of the directory after the 7 x 7 raster
    // (x86_64i: 16-bit samples).
    EXPECT_EQ(box.read("plot.tif").substr(0, 8), std::string("II*\0", 4) + (x86 ? "\x6a" : "\x39") +
                                                     std::string(3, '\0'));

    // "none" means no plot file: no announcement, no second bar, and no file of that name.
    const cli::Result none = box.run({"-i", "seven.txt", "-e", "0.5", "-r", "none"});
    EXPECT_EQ(masked(none.out), usedFile("seven.txt", 7, 1) + euclidean + timeLines + report7);
    EXPECT_EQ(none.err, bar7);
    EXPECT_FALSE(box.exists("none"));
}

TEST(Cli, HistogramFilesReplacedPlainOrCumulative) {
    cli::Sandbox box;
    fill(box);
    // Old contents make the difference visible: histogram files are replaced, whereas results
    // files are appended to.
    box.write("hl.txt", "old contents\n");
    const cli::Result plain = box.run({"-s", "-i", "seven.txt", "-e", "0.5", "-p", "hl.txt", "-q", "hv.txt"});
    EXPECT_EQ(plain.out + plain.err, "");
    EXPECT_EQ(plain.status, 0);
    // one diagonal line of length 3, counted twice; six vertical lines of length 1
    EXPECT_EQ(box.read("hl.txt"), "1 0\n2 0\n3 2\n4 0\n5 0\n6 0\n7 0\n");
    EXPECT_EQ(box.read("hv.txt"), "1 6\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n");

    // Reuses the files of the plain run, so they must be replaced again. Vertical lines of length
    // 1 hold one segment each, which leaves hv.txt unchanged.
    EXPECT_EQ(box.run({"-s", "-c", "-i", "seven.txt", "-e", "0.5", "-p", "hl.txt", "-q", "hv.txt"}).status, 0);
    // segments of length j in the two lines of length 3: 3 - j + 1 each
    EXPECT_EQ(box.read("hl.txt"), "1 6\n2 4\n3 2\n4 0\n5 0\n6 0\n7 0\n");
    EXPECT_EQ(box.read("hv.txt"), "1 6\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n");
}

// A plot file that fails does not end the run early: the remaining outputs are still attempted,
// and the failure shows in the exit status at the end.
TEST(Cli, FailingWriterEndsWithStatus1AfterTheOtherOutputs) {
    cli::Sandbox box;
    fill(box);
    const cli::Result r = box.run({"-s", "-i", "seven.txt", "-e", "0.5", "-r", "nodir/plot.txt", "-o", "res.txt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: could not open nodir/plot.txt\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(box.read("res.txt"), header + line7);

    // The plot and the histogram fail separately, so the same message is expected twice.
    const cli::Result full = box.run({"-s", "-i", "seven.txt", "-e", "0.5", "-r", "/dev/full", "-q", "/dev/full"});
    EXPECT_EQ(full.out, "");
    EXPECT_EQ(full.err, "ERROR: could not write /dev/full\nERROR: could not write /dev/full\n");
    EXPECT_EQ(full.status, 1);
}

// Data files as spreadsheets and loggers write them.  A row of another length stops the
// reading before it, a series on one line is read whole with a warning, a byte-order mark is
// passed over.  The warnings come before the progress bar, which is taken out of standard
// error here; the first line of standard output tells what was read.
TEST(Cli, DataFilesReadWholeOrStoppedWithAWarning) {
    // Kept as a string object and joined at run time: inside one literal, a digit after \xBF would
    // be read as part of the escape.
    const std::string bom = "\xEF\xBB\xBF";
    // 70000 values k mod 150: N = 70000 needs a TIF image beyond 4 GB, and the 3.3e7 cells
    // that recur (e = 0.5) would fill a point list of 390 MB.
    std::string saw;
    // 70000 squared is 4.9e9 cells, above the 2^32 that 32-bit TIFF offsets can reach. Residues 0
    // .. 99 occur 467 times and the others 466 times, so 100 * 467^2 + 50 * 466^2 = 32666700 cells
    // recur.
    for (int k = 0; k < 70000; ++k) saw += std::to_string(k % 150) + "\n";
    const std::string tooLarge = "ERROR: recurrence plot too large for a TIFF image: huge.tif\n";
    const auto stopped = [](const std::string& name, int line, int values, int columns) {
        return "WARNING: reading of " + name + " stopped at line " + std::to_string(line) + ": it holds " +
               std::to_string(values) + " values where the first line holds " + std::to_string(columns) + "\n";
    };
    const auto oneSeries = [](const std::string& name, int values) {
        return "WARNING: line 1 of " + name + " holds " + std::to_string(values) +
               " values but 1 column was counted: all values are read as one series\n";
    };
    struct DataCase {
        const char* name;
        std::string data;                // written as the file d.txt
        std::vector<std::string> extra;  // after "-i d.txt -e 0.5"
        std::string used;                // the first line of standard output; "" when the run stops before
        std::string err;                 // without the progress bar
        int status;
        long peakKilobytes;              // most memory the run may take; 0: not measured
    };
    // A line of the wrong length is dropped whole: two good rows of two columns leave 4 points.
    // Text is different, as the values before it on its line stay: 2 + 3 = 5 points. Columns are
    // counted by the delimiter, a tab unless -D is given, while spaces also separate values; "1
    // 10" is thus one column with two values and brings the one-series warning. Line numbers in
    // the warnings count from 1.
    const DataCase cases[] = {
        {"short line, -D ,", "1,10\n2,20\n3,\n4,40\n", {"-D", ","}, usedFile("d.txt", 4, 2),
         stopped("d.txt", 3, 1, 2), 0, 0},
        {"long line, -D ,", "1,10\n2,20\n3,30,33\n4,40\n", {"-D", ","}, usedFile("d.txt", 4, 2),
         stopped("d.txt", 3, 3, 2), 0, 0},
        {"short line, tabs", "1\t10\n2\t20\n3\n4\t40\n", {}, usedFile("d.txt", 4, 2), stopped("d.txt", 3, 1, 2), 0, 0},
        {"long line, tabs", "1\t10\t5\n2\t20\t5\n3\t30\t5\t5\n", {}, usedFile("d.txt", 6, 3),
         stopped("d.txt", 3, 4, 3), 0, 0},
        {"values separated by spaces and a tab", "1\t10\n2 5\t20\n", {}, usedFile("d.txt", 2, 2),
         stopped("d.txt", 2, 3, 2), 0, 0},
        {"a text still stops as not a number", "1\t10\n2\t20\t30\tx\n", {}, usedFile("d.txt", 5, 2),
         "WARNING: reading of d.txt stopped at line 2: 'x' is not a number\n", 0, 0},
        {"two columns interleaved", "1 10\n2 20\n3 30\n", {}, usedFile("d.txt", 6, 1), oneSeries("d.txt", 2), 0, 0},
        {"the same with -D ' '", "1 10\n2 20\n3 30\n", {"-D", " "}, usedFile("d.txt", 6, 2), "", 0, 0},
        {"series on one line", "1 2 3 1 2 3 9", {}, usedFile("d.txt", 7, 1), oneSeries("d.txt", 7), 0, 0},
        {"one-series warning first", "1 2 3 1\n2 3 9 end\n", {}, usedFile("d.txt", 7, 1),
         oneSeries("d.txt", 4) + "WARNING: reading of d.txt stopped at line 2: 'end' is not a number\n", 0, 0},
        {"byte-order mark", bom + "1,2\n3,4\n5,6\n", {"-D", ","}, usedFile("d.txt", 6, 2), "", 0, 0},
        {"byte-order mark, one column", bom + "7\n8\n", {}, usedFile("d.txt", 2, 1), "", 0, 0},
        {"byte-order mark before a header", bom + "time,x\n1,2\n", {"-D", ","}, "",
         "WARNING: reading of d.txt stopped at line 1: 'time' is not a number\nERROR: length of data is zero\n", 1, 0},
        {"blank and delimiter-only lines passed over", "1,2\n\n3,4\r\n , \r\n,,\n5,6\n\n", {"-D", ","},
         usedFile("d.txt", 6, 2), "", 0, 0},
        {"blank lines, tabs", "\n1\t2\n\t\t\n3\t4\n   \n5\t6", {}, usedFile("d.txt", 6, 2), "", 0, 0},
        {"short last line without a line end", "1\t2\n3\t4\n5", {}, usedFile("d.txt", 4, 2),
         stopped("d.txt", 3, 1, 2), 0, 0},
        {"short line in CRLF lines", "1\t2\r\n3\r\n5\t6\r\n", {}, usedFile("d.txt", 2, 2), stopped("d.txt", 2, 1, 2),
         0, 0},
        {"TIF image too large: no point kept", saw, {"-r", "huge.tif", "-f", "TIF", "-o", "res.txt"},
         usedFile("d.txt", 70000, 1), tooLarge, 1, 100000},
    };
    // Matches one bar state of whatever label, from its carriage return to the space after the
    // percent sign, so the warnings around it remain intact.
    static const std::regex progress("\r[A-Za-z ]+ \\|[*.]+\\| +[0-9]+% ");
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        cli::Sandbox box;
        box.write("d.txt", c.data);
        std::vector<std::string> args = {"-i", "d.txt", "-e", "0.5"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const cli::Result r = box.run(args);
        // Without any newline find() returns npos, and npos + 1 wraps to 0, so the result is the
        // empty string that stopped runs expect.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.used);
        EXPECT_EQ(std::regex_replace(r.err, progress, ""), c.err);
        EXPECT_EQ(r.status, c.status);
        // The limit of 100000 KB is far below the 390 MB a point list would take, so the too-large
        // image has to be recognised without storing the points.
        if (c.peakKilobytes > 0) EXPECT_LT(r.peakKilobytes, c.peakKilobytes);
    }
}

// 200000 equal values: every cell recurs, and the point list of a plot file outgrows any
// memory long before the scan ends.
TEST(Cli, OutOfMemoryIsAnErrorNotACrash) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Returns from the test, so nothing below runs in such a build.
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    cli::Sandbox box;
    std::string ones;
    for (int k = 0; k < 200000; ++k) ones += "1\n";
    box.write("ones.txt", ones);
    // With sh -c the argument after the script becomes $0, here the program's path. The limit is
    // in kilobytes of address space and holds for this child alone; && prevents an unlimited run
    // if setting it fails, and exec replaces the shell, so the status and both streams are the
    // program's own.
    const cli::Result r = box.run(
        {"-c", "ulimit -v 200000 && exec \"$0\" -s -i ones.txt -e 0.5 -r plot.txt", cli::binary()}, "/bin/sh");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: not enough memory\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
