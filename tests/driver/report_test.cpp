/*
 * Checks the texts that the driver makes for a run: computation time, parameter block, measures on
 * screen and lines of the results file. printParameters and printScreenReport write to a stream
 * and are tested on a string stream, while writeResultsFile takes a path and reports on stdout and
 * stderr, so appendResults() captures both around it. Two sets of measures, typical and empty,
 * feed the screen tests and the file tests alike. Most texts are compared whole, so a changed
 * blank or tab fails a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "driver/report.h"
#include "engine/mox.h"
#include "support/cli.h"

namespace {

// NaN compares unequal even to itself, so the tests look at how it is printed or which line it
// leaves out.
const float nan = std::numeric_limits<float>::quiet_NaN();

// Values chosen so that 4 and 6 significant digits print differently.
const Measures typical{
    0.5f,                              // rr
    0.75f,                             // det
    0.3f,                              // lam
    7,                                 // l_max
    static_cast<float>(7.0 / 3.0),     // l_mean
    static_cast<float>(std::log(2.0)), // l_entr
    static_cast<float>(1.0 / 7.0),     // div
    12,                                // v_max
    12345.678f,                        // tt
    1.5f,                              // v_entr
    0.000123456f,                      // t1
    250.0f,                            // t2
    9,                                 // w_max
    4.5f,                              // w_mean
    static_cast<float>(std::log(3.0)), // w_entr
    3,                                 // w_prob
    static_cast<float>(1.0 / 9.0),     // f_min
};

// What a distance plot leaves: nothing counted anywhere.
const Measures empty{0, nan, 0, 0, 0, -0.0f, -1, 0, 0, -0.0f, 0, 0, 0, 0, -0.0f, 0, -1};

TEST(ComputationTime, DaysAndHoursOnlyWhenPresent) {
    struct Case { long seconds; const char* text; };
    // Minutes and seconds appear even when they are 0, days and hours each only when not 0. So
    // 90061 = 86400 + 3600 + 60 + 1 shows all four units, while the last case, one second short of
    // 2 days and 1 hour, has no hour part. The word "day" has no plural.
    const Case cases[] = {
        {0, "\nComputation time: 0 min 0 sec\n"},
        {75, "\nComputation time: 1 min 15 sec\n"},
        {3600, "\nComputation time: 1 h 0 min 0 sec\n"},
        {86400, "\nComputation time: 1 day 0 min 0 sec\n"},
        {90061, "\nComputation time: 1 day 1 h 1 min 1 sec\n"},
        {2 * 86400 + 59 * 60 + 59, "\nComputation time: 2 day 59 min 59 sec\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(computationTime(c.seconds), c.text);
    }
}

TEST(Parameters, FilesThresholdAndNormLines) {
    // Compares equal to 0 but keeps its sign, so it counts as a threshold and is printed as -0.
    const float negativeZero = -0.0f;
    struct Case {
        const char* name;
        int mode, norm;
        float e;
        std::size_t values;
        int columns;
        std::string text;
    };
    // middle and tail hold the lines that are the same in all cases, with the values set in the
    // loop below. What depends on the threshold stands between them.
    const std::string middle = "Used parameters: embedding dimension       m = 3\n"
                               "                 embedding delay           t = 2\n";
    const std::string tail = "                 Theiler window            w = 0\n"
                             "                 minimal diagonal line l_min = 4\n"
                             "                 minimal vertical line v_min = -1\n";
    // A negative e gives the distance plot line, under OP too. An e of 0 or more gives the
    // threshold line except under OP, and NaN fails both comparisons, so neither line appears. The
    // norm line ends in a blank for a single series; for two files the kind of plot follows in
    // brackets. Six significant digits turn 1234567 into 1.23457e+06.
    const Case cases[] = {
        {"one file", MOX, EUCLIDEAN, 0.1f, 7, 1,
         "Used file: \x1b[1ma.txt\x1b[0m (7 data points in 1 column read).\n" + middle +
             "                 recurrence threshold      e = 0.1\n" + tail +
             "                 Euclidean norm used \n"},
        {"cross, distance plot", CMOX, MAX, -1, 12, 2,
         "Used files: \x1b[1ma.txt\x1b[0m and \x1b[1mb.txt\x1b[0m (12 data points in 2 columns read).\n" +
             middle + "                 make distance plot\n" + tail +
             "                 maximum norm used (compute cross recurrence plot)\n"},
        {"joint, threshold 0", JMOX, MIN, 0, 3, 3,
         "Used files: \x1b[1ma.txt\x1b[0m and \x1b[1mb.txt\x1b[0m (3 data points in 3 columns read).\n" +
             middle + "                 recurrence threshold      e = 0\n" + tail +
             "                 minimum norm used (compute joint recurrence plot)\n"},
        {"order patterns: no threshold line", MOX, OP, 0.5f, 7, 1,
         "Used file: \x1b[1ma.txt\x1b[0m (7 data points in 1 column read).\n" + middle + tail +
             "                 order patterns used \n"},
        {"order patterns, distance plot", MOX, OP, -2, 7, 1,
         "Used file: \x1b[1ma.txt\x1b[0m (7 data points in 1 column read).\n" + middle +
             "                 make distance plot\n" + tail + "                 order patterns used \n"},
        {"negative zero is no distance plot", MOX, EUCLIDEAN, negativeZero, 7, 1,
         "Used file: \x1b[1ma.txt\x1b[0m (7 data points in 1 column read).\n" + middle +
             "                 recurrence threshold      e = -0\n" + tail + "                 Euclidean norm used \n"},
        {"NaN: neither line", MOX, EUCLIDEAN, nan, 7, 1,
         "Used file: \x1b[1ma.txt\x1b[0m (7 data points in 1 column read).\n" + middle + tail +
             "                 Euclidean norm used \n"},
        {"large threshold", MOX, EUCLIDEAN, 1234567, 7, 1,
         "Used file: \x1b[1ma.txt\x1b[0m (7 data points in 1 column read).\n" + middle +
             "                 recurrence threshold      e = 1.23457e+06\n" + tail +
             "                 Euclidean norm used \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.inputFile = "a.txt";
        s.secondFile = c.mode == MOX ? "none" : "b.txt";
        s.mode = static_cast<engine::Mode>(c.mode);
        s.norm = static_cast<engine::Norm>(c.norm);
        s.m = 3;
        s.t = 2;
        s.e = c.e;
        s.w = 0;
        s.l_min = 4;
        // A negative length is printed as it stands: the report does not check or correct
        // settings.
        s.v_min = -1;
        std::ostringstream out;
        printParameters(out, s, c.values, c.columns);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(ScreenReport, FourDigitsAndFixedSpacing) {
    std::ostringstream out;
    printScreenReport(out, typical, 1);
    // The printer works out the two quotients itself: DET/RR = 0.75 / 0.5 = 1.5 and LAM/DET = 0.3
    // / 0.75 = 0.4. Four significant digits turn 12345.678 into 1.235e+04 and 1/7 into 0.1429. The
    // number of blanks after a value is fixed, so longer values shift what follows them.
    EXPECT_EQ(out.str(),
              "Recurrence quantification analysis:\n"
              "      RR:     0.5\n"
              "      DET:    0.75       \tLAM:     0.3\n"
              "      DET/RR: 1.5      \tLAM/DET: 0.4      \tW_prob: 3\n"
              "      L_max:  7           \tV_max:   12      \tW_max:  9\n"
              "      L_mean: 2.333        \tTT:      1.235e+04        \tW_mean: 4.5\n"
              "      L_entr: 0.6931        \tV_entr:  1.5        \tW_entr: 1.099\n"
              "      DIV:    0.1429        \tT1:      0.0001235        \tF_min:  0.1111\n"
              "                         \tT2:      250\n"
              "\n");
    // The printer leaves the stream changed, so numbers written to it afterwards have four digits
    // as well.
    EXPECT_EQ(out.precision(), 4) << "the precision stays at 4";
}

TEST(ScreenReport, UndefinedQuotientsNanAndNegativeZero) {
    std::ostringstream out;
    printScreenReport(out, empty, 0);  // a threshold of 0 still gives the full report
    // The two spellings differ in origin: "nan" is a NaN held in the measures and printed by the
    // stream, "NaN" is a word written where no value is defined. Here that is DET/RR with RR = 0,
    // LAM/DET with DET NaN, and DIV, where div is -1 and l_max is 0. F_min, also -1, is printed as
    // a number.
    EXPECT_EQ(out.str(),
              "Recurrence quantification analysis:\n"
              "      RR:     0\n"
              "      DET:    nan       \tLAM:     0\n"
              "      DET/RR: NaN      \tLAM/DET: NaN      \tW_prob: 0\n"
              "      L_max:  0           \tV_max:   0      \tW_max:  0\n"
              "      L_mean: 0        \tTT:      0        \tW_mean: 0\n"
              "      L_entr: -0        \tV_entr:  -0        \tW_entr: -0\n"
              "      DIV:    NaN        \tT1:      0        \tF_min:  -1\n"
              "                         \tT2:      0\n"
              "\n");

    // RR > 0 with DET NaN: the quotient itself is printed; DET 0 has no LAM/DET.
    Measures q = empty;
    // With RR above 0 the division takes place, and NaN / 0.25 reaches the stream as "nan".
    q.rr = 0.25f;
    std::ostringstream nanQuotient;
    printScreenReport(nanQuotient, q, 1);
    EXPECT_NE(nanQuotient.str().find("      DET/RR: nan      \tLAM/DET: NaN"), std::string::npos);
    q.det = 0;
    // 0.5 / 0 would be infinite, yet "NaN" is expected, so the divisor must be tested and not the
    // result. DET/RR is an ordinary 0 / 0.25 = 0.
    q.lam = 0.5f;
    std::ostringstream zeroDet;
    printScreenReport(zeroDet, q, 1);
    EXPECT_NE(zeroDet.str().find("      DET/RR: 0      \tLAM/DET: NaN"), std::string::npos);
}

TEST(ScreenReport, DistancePlotHasNoMeasures) {
    std::ostringstream out;
    // The sign of the threshold alone decides: the measures are filled in and still none is
    // printed.
    printScreenReport(out, typical, -0.5f);
    EXPECT_EQ(out.str(), "Recurrence quantification analysis:\n      not available for distance plot!\n");
}

// Nineteen columns: the seventeen measures in their order, with each quotient put in after its
// dividend. The # belongs to the first name and has no delimiter after it.
const std::string header =
    "#RR\tDET\tDET/RR\tLAM\tLAM/DET\tL_max\tL\tL_entr\tDIV\tV_max\tTT\tV_entr\tT1\tT2\tW_max\tW_mean\tW_entr\t"
    "W_prob\tF_min\n";
// Six significant digits here against four on screen: 7/3 is 2.33333 and 12345.678 is 12345.7.
const std::string typicalLine =
    "0.5\t0.75\t1.5\t0.3\t0.4\t7\t2.33333\t0.693147\t0.142857\t12\t12345.7\t1.5\t0.000123456\t250\t9\t4.5\t"
    "1.09861\t3\t0.111111\n";

// Writes like the run does: the existence test first, then the append.
bool appendResults(const std::string& path, const std::string& delimiter, const Measures& q, int silent,
                   std::string& out, std::string& err) {
    // Appending creates a missing file, so if this were asked after the write, the file would be
    // found and the header never written. The flag hides the header string above within this
    // function.
    const bool header = !resultsFileExists(path);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool written = writeResultsFile(path, delimiter, header, q, silent);
    // Both strings are replaced, not extended, so a test can use one pair for several calls.
    err = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    return written;
}

TEST(ResultsFile, HeaderForANewFileThenOneLinePerRun) {
    cli::Sandbox box;
    const std::string path = box.path("res.txt");
    std::string out, err;
    ASSERT_TRUE(appendResults(path, "\t", typical, 0, out, err));
    // The escape sequences switch bold type on and off around the path.
    EXPECT_EQ(out, "Write RQA results to file: \x1b[1m" + path + "\x1b[0m\n");
    EXPECT_EQ(err, "");
    ASSERT_TRUE(appendResults(path, "\t", empty, 1, out, err));
    EXPECT_EQ(out, "") << "silent";
    EXPECT_EQ(box.read("res.txt"),
              header + typicalLine + "0\tnan\tNaN\t0\tNaN\t0\t0\t-0\tNaN\t0\t0\t-0\t0\t0\t0\t0\t-0\t0\t-1\n");
}

TEST(ResultsFile, ExistingEmptyFileGetsNoHeader) {
    cli::Sandbox box;
    // Existence decides about the header, not size.
    box.write("res.txt", "");
    std::string out, err;
    ASSERT_TRUE(appendResults(box.path("res.txt"), "\t", typical, 1, out, err));
    EXPECT_EQ(box.read("res.txt"), typicalLine);
}

TEST(ResultsFile, DelimiterStringSeparatesEveryColumn) {
    cli::Sandbox box;
    std::string out, err;
    // The delimiter may be longer than one character and stands between columns, so neither line
    // ends with it.
    ASSERT_TRUE(appendResults(box.path("res.csv"), ", ", typical, 1, out, err));
    EXPECT_EQ(box.read("res.csv"),
              "#RR, DET, DET/RR, LAM, LAM/DET, L_max, L, L_entr, DIV, V_max, TT, V_entr, T1, T2, W_max, W_mean, "
              "W_entr, W_prob, F_min\n"
              "0.5, 0.75, 1.5, 0.3, 0.4, 7, 2.33333, 0.693147, 0.142857, 12, 12345.7, 1.5, 0.000123456, 250, 9, "
              "4.5, 1.09861, 3, 0.111111\n");
}

TEST(ResultsFile, OpenAndWriteFailuresNameTheFile) {
    cli::Sandbox box;
    std::string out, err;
    const std::string missing = box.path("no/such/dir/res.txt");
    EXPECT_FALSE(appendResults(missing, "\t", typical, 0, out, err));
    EXPECT_EQ(err, "ERROR: could not open " + missing + "\n");
    EXPECT_EQ(out, "") << "nothing announced for a file that did not open";

    // /dev/full opens normally and fails when data reach it, so the announcement is already out
    // when the error occurs. One line fits into a stream buffer, so the failure shows up only if
    // the stream is checked after a flush or close.
    EXPECT_FALSE(appendResults("/dev/full", "\t", typical, 0, out, err));
    EXPECT_EQ(out, "Write RQA results to file: \x1b[1m/dev/full\x1b[0m\n");
    EXPECT_EQ(err, "ERROR: could not write /dev/full\n");
}

}  // namespace
