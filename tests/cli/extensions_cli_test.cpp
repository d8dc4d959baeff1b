/*
 * Runs the command line program in a sandbox directory and compares its exit status, output
 * streams and files with expected text or with a second run. Most checks are of equivalence: an
 * option's result must match, field by field, a plain run on input that the test prepared itself.
 * The helpers at the top make the input text and cut results lines into tab-separated fields.
 * Fields 0 to 18 are the measures and 19 to 27 the run record: first, last, e, N, m, t, w, norm,
 * file. Results files are appended to, so a test that reuses a name in one sandbox removes the
 * file first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli.h"
#include "tools/series.h"

// The long options end to end: every windowed, standardised or rate-chosen result equals the
// results line of a plain run on data cut or standardised by hand.
namespace {

// 80 rows of noise written with nine digits, so the file holds the floats exactly.
std::string noiseFile(unsigned seed, int rows, int columns) {
    // The seed fixes the whole text, so a test can ask for the same data again.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::string text;
    char value[32];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            std::snprintf(value, sizeof value, "%.9g", static_cast<double>(uniform(random)));
            text += value;
            // Tabs stand between values and a newline ends the row, so a single column gives one
            // number per line.
            text += c + 1 < columns ? "\t" : "\n";
        }
    return text;
}

// The newline that ends the text adds no empty last line, so the size of the result is the count
// of lines written.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at tabs alone, so a field may hold spaces; an empty field after a last tab is dropped.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// The first `count` fields of a line, joined again.
std::string leading(const std::string& line, std::size_t count) {
    const std::vector<std::string> f = fieldsOf(line);
    std::string text;
    // A line with fewer than `count` fields is returned whole rather than failing.
    for (std::size_t k = 0; k < count && k < f.size(); ++k) text += (k ? "\t" : "") + f[k];
    return text;
}

// Rows are counted from 0 and `end` is not included: 25 and 55 give the 26th to the 55th row.
// `end` must not exceed the number of lines.
std::string rowsOf(const std::string& text, std::size_t begin, std::size_t end) {
    const std::vector<std::string> lines = linesOf(text);
    std::string cut;
    for (std::size_t r = begin; r < end; ++r) cut += lines[r] + "\n";
    return cut;
}

// The data file is valid, so the options alone must cause the error. Status 2 marks a usage error,
// as against 1 for trouble with the data, and nothing may reach standard output.
TEST(LongOptions, UsageErrorsNameTheOptionAndExit2) {
    struct Case { std::vector<std::string> args; std::string err; };
    // Both spellings occur, "--rr 0" and "--rr=1.5". The bad numbers cover a bound, nan and inf, a
    // trailing letter, a leading space, a sign and a value too large to hold. The rest are options
    // that exclude or need one another. The messages are compared in full, so a change of wording
    // has to be made here too.
    const Case cases[] = {
        {{"--rr", "0"}, "ERROR: --rr needs a recurrence rate above 0 and at most 1, not '0'\n"},
        {{"--rr=1.5"}, "ERROR: --rr needs a recurrence rate above 0 and at most 1, not '1.5'\n"},
        {{"--rr", "nan"}, "ERROR: --rr needs a recurrence rate above 0 and at most 1, not 'nan'\n"},
        {{"--rr", "0.1x"}, "ERROR: --rr needs a recurrence rate above 0 and at most 1, not '0.1x'\n"},
        {{"--window", "0"}, "ERROR: --window needs a whole number of rows of at least 1, not '0'\n"},
        {{"--window", " 5"}, "ERROR: --window needs a whole number of rows of at least 1, not ' 5'\n"},
        {{"--window=99999999999"}, "ERROR: --window needs a whole number of rows of at least 1, not '99999999999'\n"},
        {{"--window", "5", "--step", "-1"}, "ERROR: --step needs a whole number of rows of at least 1, not '-1'\n"},
        {{"--max-lag", "x", "--profile", "p"}, "ERROR: --max-lag needs a whole number of at least 0, not 'x'\n"},
        {{"--rr", "0.1", "-e", "-1"}, "ERROR: --rr cannot be used with a negative -e (a distance plot)\n"},
        {{"--rr", "0.1", "-n", "OP"}, "ERROR: --rr cannot be used with -n OP\n"},
        {{"--step", "3"}, "ERROR: --step needs --window\n"},
        {{"--window", "9", "-r", "plot.txt"}, "ERROR: --window cannot be used with -r, -p or -q: they write one file for one analysis\n"},
        {{"--window", "9", "-q", "v.txt"}, "ERROR: --window cannot be used with -r, -p or -q: they write one file for one analysis\n"},
        {{"--window", "9", "--profile", "p.txt"}, "ERROR: --profile cannot be used with --window\n"},
        {{"--max-lag", "3"}, "ERROR: --max-lag needs --profile\n"},
        {{"--embedding", "--bins", "1"}, "ERROR: --bins needs a whole number of at least 2, not '1'\n"},
        {{"--embedding", "--max-delay", "1"}, "ERROR: --max-delay needs a whole number of at least 2, not '1'\n"},
        {{"--embedding", "--max-dim=0"}, "ERROR: --max-dim needs a whole number of at least 1, not '0'\n"},
        {{"--embedding", "--rtol", "0"}, "ERROR: --rtol needs a number above 0, not '0'\n"},
        {{"--embedding", "--atol", "inf"}, "ERROR: --atol needs a number above 0, not 'inf'\n"},
        {{"--ami", "ami.txt"},
         "ERROR: --ami, --fnn, --max-delay, --bins, --max-dim, --rtol and --atol need --embedding or --auto-embedding\n"},
        {{"--embedding", "-o", "r.txt"},
         "ERROR: --embedding cannot be used with -o, -r, -p, -q or --profile: it analyses nothing\n"},
        {{"--auto-embedding", "--window", "9"}, "ERROR: --embedding and --auto-embedding cannot be used with --window\n"},
        {{"--embedding", "-n", "OP"}, "ERROR: --embedding and --auto-embedding cannot be used with -n OP\n"},
        {{"--surrogates", "0"}, "ERROR: --surrogates needs a whole number of at least 1, not '0'\n"},
        {{"--surrogates", "9", "--null", "phase"}, "ERROR: --null needs shuffle, ft, aaft or iaaft, not 'phase'\n"},
        {{"--surrogates", "9", "--seed", "-1"},
         "ERROR: --seed needs a whole number from 0 to 18446744073709551615, not '-1'\n"},
        {{"--seed", "5"}, "ERROR: --null, --seed, --iterations, --surrogates-file and --surrogate-data need --surrogates\n"},
        {{"--surrogates", "9", "-e", "-1"},
         "ERROR: --surrogates cannot be used with --window, -r, -p, -q, --profile or a negative -e\n"},
        {{"--surrogates", "9", "--window", "5"},
         "ERROR: --surrogates cannot be used with --window, -r, -p, -q, --profile or a negative -e\n"},
        {{"--surrogates", "9", "--embedding"}, "ERROR: --surrogates cannot be used with --embedding: it analyses nothing\n"},
    };
    cli::Sandbox box;
    box.write("a.txt", noiseFile(1, 20, 1));
    for (const Case& c : cases) {
        std::vector<std::string> args{"-i", "a.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A case written with '=' may have a single argument, hence the test before c.args[1] is
        // read.
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const cli::Result r = box.run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// Help that was asked for with --help goes to standard output with status 0, while -h puts its
// text on standard error.
TEST(LongOptions, HelpOnStandardOutputAndVersion) {
    cli::Sandbox box;
    const cli::Result help = box.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    const cli::Result shortHelp = box.run({"-h"});
    // The long help must start with the whole text of -h and may go on after it. ASSERT stops here
    // because the checks below mean little if the help is wrong.
    ASSERT_EQ(help.out.compare(0, shortHelp.err.size(), shortHelp.err), 0) << "the help text comes first";
    EXPECT_NE(help.out.find("    --window <number>"), std::string::npos);
    const cli::Result version = box.run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, box.run({"-V"}).out);
}

// One set of options for the windowed run and its plain counterparts; `columns` holds for both
// files.
struct WindowCase {
    const char* name;
    std::vector<std::string> options;  // given to both the windowed and the plain runs
    int columns;
    bool second;                       // a second file with -j
};

// Every line of a windowed run equals, in its 19 values and its threshold, the results line
// of a plain run on a file of just that window's rows.
TEST(LongOptions, WindowLinesEqualPlainRunsOnTheCutFiles) {
    // The cases vary the norm, the Theiler window, the minimal line lengths, the number of
    // columns, cross and joint plots, and the two steps that depend on the data, --rr and
    // --zscore. For those two the window must be treated as a series of its own: a threshold or a
    // mean taken from all 80 rows would give other values than the cut file.
    const WindowCase cases[] = {
        {"euclidean", {"-m", "2", "-t", "3", "-e", "0.4"}, 1, false},
        {"maximum, Theiler 4", {"-m", "3", "-t", "1", "-e", "0.5", "-n", "MAX", "-w", "4"}, 1, false},
        {"minimum, two columns, l_min 3", {"-m", "2", "-e", "0.9", "-n", "MIN", "-l", "3", "-v", "3"}, 2, false},
        {"order patterns", {"-m", "3", "-t", "2", "-n", "OP"}, 1, false},
        {"cross", {"-m", "2", "-e", "0.5"}, 1, true},
        {"joint, zscore", {"-e", "0.6", "-J", "--zscore"}, 1, true},
        {"rate", {"-m", "2", "--rr", "0.07"}, 1, false},
        {"rate and zscore, w 0", {"-m", "2", "-w", "0", "--rr", "0.2", "--zscore"}, 2, false},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that windows.txt starts empty and the line count below
        // holds.
        cli::Sandbox box;
        const std::string a = noiseFile(11, 80, c.columns), b = noiseFile(12, 80, c.columns);
        box.write("a.txt", a);
        box.write("b.txt", b);
        // With 80 rows, windows of 30 at a step of 25 cover rows 0-29, 25-54 and 50-79. They
        // overlap by five rows, and the last ends exactly at the end of the data, which tests that
        // bound; a start at 75 would run past it.
        std::vector<std::string> args{"-s", "-i", "a.txt", "-o", "windows.txt", "--window", "30", "--step", "25"};
        if (c.columns == 2) args.insert(args.end(), {"-D", "\t"});
        if (c.second) args.insert(args.end(), {"-j", "b.txt"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const cli::Result windowed = box.run(args);
        ASSERT_EQ(windowed.status, 0) << windowed.err;
        // With -s a successful run says nothing on either stream.
        EXPECT_EQ(windowed.out + windowed.err, "");
        const std::vector<std::string> lines = linesOf(box.read("windows.txt"));
        ASSERT_EQ(lines.size(), 4u);  // the header, then windows at rows 0, 25 and 50
        EXPECT_EQ(lines[0], "#RR\tDET\tDET/RR\tLAM\tLAM/DET\tL_max\tL\tL_entr\tDIV\tV_max\tTT\tV_entr\tT1\tT2\t"
                            "W_max\tW_mean\tW_entr\tW_prob\tF_min\tfirst\tlast\te\tN\tm\tt\tw\tnorm\tfile");
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE("window " + std::to_string(k));
            // The second file is cut at the same rows, so that cross and joint plots compare the
            // same stretch of both series.
            box.write("cut_a.txt", rowsOf(a, 25 * k, 25 * k + 30));
            box.write("cut_b.txt", rowsOf(b, 25 * k, 25 * k + 30));
            // A results file per window, since a second run into the same file would append a line
            // and make expected[1] the wrong one.
            std::vector<std::string> plain{"-s", "-i", "cut_a.txt", "-o", "plain" + std::to_string(k) + ".txt"};
            if (c.second) plain.insert(plain.end(), {"-j", "cut_b.txt"});
            plain.insert(plain.end(), c.options.begin(), c.options.end());
            const cli::Result single = box.run(plain);
            ASSERT_EQ(single.status, 0) << single.err;
            const std::vector<std::string> expected = linesOf(box.read("plain" + std::to_string(k) + ".txt"));
            ASSERT_EQ(expected.size(), 2u);
            // Only the 19 measures are compared, as the record that follows differs in its rows
            // and its file name.
            EXPECT_EQ(leading(lines[k + 1], 19), leading(expected[1], 19));
            const std::vector<std::string> got = fieldsOf(lines[k + 1]);
            ASSERT_EQ(got.size(), 28u);
            // The record counts rows from 1 with the last one included: window 1 starts at row 25
            // from 0 and reports 26 to 55.
            EXPECT_EQ(got[19], std::to_string(25 * k + 1));
            EXPECT_EQ(got[20], std::to_string(25 * k + 30));
            EXPECT_EQ(got[27], "a.txt");
            const std::vector<std::string> plainFields = fieldsOf(expected[1]);
            // A plain line of 28 fields, as --rr gives, carries its threshold in field 21. A line
            // of just the 19 measures has none to compare.
            if (plainFields.size() == 28) {
                EXPECT_EQ(got[21], plainFields[21]) << "the same threshold";
            }
        }
    }
}

TEST(LongOptions, RateRunReportsItsThresholdAndMatchesAPlainRunAtIt) {
    cli::Sandbox box;
    box.write("a.txt", noiseFile(21, 200, 1));
    const cli::Result found = box.run({"-i", "a.txt", "-m", "3", "--rr", "0.05", "-o", "rate.txt"});
    ASSERT_EQ(found.status, 0) << found.err;
    const std::vector<std::string> fields = fieldsOf(linesOf(box.read("rate.txt"))[1]);
    ASSERT_EQ(fields.size(), 28u);
    // Kept as text and handed to -e below. Its nine digits read back as the same float, so the
    // plain run uses exactly the threshold that was found.
    const std::string e = fields[21];
    EXPECT_NE(found.out.find("recurrence threshold      e = "), std::string::npos);
    // Rows 1 to 200 were analysed, and m = 3 at a delay of 1 leaves 200 - 2 = 198 vectors.
    EXPECT_EQ(fields[19] + " " + fields[20] + " " + fields[22], "1 200 198");
    // The threshold chosen has to reach the rate asked for, so the rate may lie above 0.05 but not
    // below it.
    EXPECT_GE(std::stod(fields[0]), 0.05);
    const cli::Result plain = box.run({"-s", "-i", "a.txt", "-m", "3", "-e", e, "-o", "plain.txt"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(leading(linesOf(box.read("rate.txt"))[1], 19), leading(linesOf(box.read("plain.txt"))[1], 19));

    // Even if all cells outside the window recurred, the rate would be 2550 / (200 * 200) =
    // 0.06375, below the 0.5 asked for. That is a failure of the data and not of usage, hence
    // status 1.
    const cli::Result unreachable = box.run({"-s", "-i", "a.txt", "-w", "150", "--rr", "0.5"});
    EXPECT_EQ(unreachable.status, 1);
    // 200 vectors, Theiler window 150: 2 * (1 + 2 + ... + 50) = 2550 cells outside it.
    EXPECT_EQ(unreachable.err, "ERROR: no threshold reaches a recurrence rate of 0.5: the largest is 0.06375\n");
}

// Standardises by hand, column by column, and expects --zscore to give the same measures. The sums
// are kept in double and only the result is rounded to float, as an earlier rounding could shift a
// value across the threshold.
TEST(LongOptions, ZscoreEqualsAPlainRunOnDataStandardisedInDouble) {
    cli::Sandbox box;
    const std::string a = noiseFile(31, 50, 2);
    box.write("a.txt", a);
    std::vector<double> values;
    std::istringstream in(a);
    for (double v; in >> v;) values.push_back(v);
    std::string standardised;
    std::vector<double> mean(2, 0), sd(2, 0);
    // The values were read row by row from two columns, so k % 2 is the column; 50 is the number
    // of rows.
    for (std::size_t k = 0; k < values.size(); ++k) mean[k % 2] += values[k] / 50;
    // A loop of its own, because the deviations need the finished means.
    for (std::size_t k = 0; k < values.size(); ++k) sd[k % 2] += (values[k] - mean[k % 2]) * (values[k] - mean[k % 2]);
    char text[32];
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Divides by 50 and not by 49: the deviation is that of the population.
        const float z = static_cast<float>((values[k] - mean[k % 2]) / std::sqrt(sd[k % 2] / 50));
        // Nine digits let the plain run read back the same floats. Odd k is the second column and
        // ends the row.
        std::snprintf(text, sizeof text, "%.9g%s", static_cast<double>(z), k % 2 ? "\n" : "\t");
        standardised += text;
    }
    box.write("z.txt", standardised);
    ASSERT_EQ(box.run({"-s", "-i", "a.txt", "-m", "2", "-e", "0.8", "--zscore", "-o", "z1.txt"}).status, 0);
    ASSERT_EQ(box.run({"-s", "-i", "z.txt", "-m", "2", "-e", "0.8", "-o", "z2.txt"}).status, 0);
    EXPECT_EQ(leading(linesOf(box.read("z1.txt"))[1], 19), leading(linesOf(box.read("z2.txt"))[1], 19));
}

TEST(LongOptions, WindowTableWithoutResultsFile) {
    cli::Sandbox box;
    box.copyData("seven.txt");  // 1 2 3 1 2 3 9
    // Seven rows with windows of six at step 1 give two windows, rows 1-6 and 2-7.
    const cli::Result r = box.run({"-i", "seven.txt", "-e", "0.5", "--window", "6", "--step", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The report that comes before the table is cut off, so only the table is compared.
    const std::string table = r.out.substr(r.out.find("#first"));
    // Window 1-6 (1 2 3 1 2 3): points (0,3) (1,4) (2,5) and mirrors, 6 of 36; window 2-7
    // (2 3 1 2 3 9): (0,3) (1,4) and mirrors, 4 of 36, one line of 2 counted twice.
    EXPECT_EQ(table,
              "#first\tlast\te\tN\tRR\tDET\tL\tL_max\tL_entr\tLAM\tTT\tV_max\tT1\tT2\n"
              "1\t6\t0.5\t6\t0.166667\t1\t3\t3\t-0\t0\t0\t1\t0\t0\n"
              "2\t7\t0.5\t6\t0.111111\t1\t2\t2\t-0\t0\t0\t1\t0\t0\n");
}

// x = 1 2 3 against y = 2 3 9 with e = 0.5: cells (column i, row j) recur where x_i = y_j, at
// (1, 0) and (2, 1), both on lag j - i = -1; the reverse plot has them on lag +1.
TEST(LongOptions, ProfileFileOfACrossPlotInBothDirections) {
    cli::Sandbox box;
    box.write("x.txt", "1\n2\n3\n");
    box.write("y.txt", "2\n3\n9\n");
    struct Case { std::vector<std::string> args; std::string profile; };
    // Three vectors give lags -2 to 2. Lag -1 has two cells and both recur, so its rate is 1.
    // --max-lag 1 drops the outer lags, and 9 is cut to 2, which gives the full profile again. An
    // empty diagonal within reach gives 0, whereas one that the Theiler window removes gives NaN.
    const Case cases[] = {
        {{"-i", "x.txt", "-j", "y.txt", "-w", "0"}, "-2 0\n-1 1\n0 0\n1 0\n2 0\n"},
        {{"-i", "y.txt", "-j", "x.txt", "-w", "0"}, "-2 0\n-1 0\n0 0\n1 1\n2 0\n"},
        {{"-i", "x.txt", "-j", "y.txt", "-w", "0", "--max-lag", "1"}, "-1 1\n0 0\n1 0\n"},
        {{"-i", "x.txt", "-j", "y.txt", "-w", "0", "--max-lag", "9"}, "-2 0\n-1 1\n0 0\n1 0\n2 0\n"},
        // The Theiler window leaves lags 0 and +-1 without a cell.
        {{"-i", "x.txt", "-j", "y.txt", "-w", "2"}, "-2 0\n-1 NaN\n0 NaN\n1 NaN\n2 0\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The profile file is replaced by each run, so the cases can share one name without
        // removing it.
        args.insert(args.end(), {"-s", "-e", "0.5", "--profile", "profile.txt"});
        const cli::Result r = box.run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(box.read("profile.txt"), c.profile) << c.args[1];
    }
}

// Sets an environment variable for the programs a test runs, and restores it afterwards.
class Environment {
public:
    // Copies the old value before setting the new one, because setenv may overwrite the text that
    // getenv points to.
    Environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value, 1);
    }
    ~Environment() {
        // A variable that did not exist before is removed again rather than left empty.
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::string old_;
    // Tells a variable that was set to an empty text from one that was not set at all.
    bool had_ = false;
};

// The output has to be the same for 1, 2 and 7 threads, so results must come out in window order
// however the work is shared.
TEST(LongOptions, ThreadCountChangesNothingButAnUnusableOneIsWarnedAbout) {
    cli::Sandbox box;
    box.write("a.txt", noiseFile(41, 300, 1));
    const std::vector<std::string> args{"-i", "a.txt", "-m", "2", "-e", "0.3", "--window", "40", "--step", "13"};
    std::string first;
    for (const char* threads : {"1", "2", "7"}) {
        // Lives for one pass of the loop, so the old value is back before the next count is set.
        Environment set("MOX_THREADS", threads);
        const cli::Result r = box.run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The elapsed time differs from run to run and is replaced by a fixed letter; the rest,
        // standard error included, is compared as it stands.
        const std::string all = std::regex_replace(r.out, std::regex("[0-9]+ min [0-9]+ sec"), "T") + r.err;
        // The run with one thread comes first and sets the text the others must match.
        if (first.empty()) first = all;
        EXPECT_EQ(all, first) << "MOX_THREADS=" << threads;
    }
    // A value that is not a number must not stop the run: the status stays 0 and the warning
    // appears despite -s. The pattern leaves the thread count open, as the test does not fix it.
    Environment set("MOX_THREADS", "many");
    const cli::Result r = box.run({"-s", "-i", "a.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex("WARNING: MOX_THREADS=many is not a whole number of at least 1: [0-9]+ threads? used\n")))
        << r.err;
}

}  // namespace

namespace {

// The values of a curves file: one line "index value ..." per slot, the value `column` after the index.
std::vector<double> curveOf(const std::string& text, std::size_t column = 1) {
    // Word 0 is the index, so `column` counts from 1. A line that is too short makes words.at
    // throw, which fails the test instead of passing over the slot.
    std::vector<double> values;
    for (const std::string& line : linesOf(text)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        values.push_back(std::stod(words.at(column)));
    }
    return values;
}

// One value per line with five decimals. These are rounded, but the runs compared read the same
// text and so the same data.
std::string lorenzFile(int rows) {
    std::string text;
    char value[32];
    for (const double v : series::lorenzX(rows, 1)) {
        std::snprintf(value, sizeof value, "%.5f\n", v);
        text += value;
    }
    return text;
}

}  // namespace

// The values chosen follow from the curves written, by the rules of the manual; the analysis
// with them equals a plain run given them.
TEST(Embedding, ChosenByTheRulesFromTheCurvesWritten) {
    cli::Sandbox box;
    box.write("a.txt", lorenzFile(3000));
    const cli::Result report = box.run({"-i", "a.txt", "--embedding", "--ami", "ami.txt", "--fnn", "fnn.txt"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.err, "");
    const std::vector<double> ami = curveOf(box.read("ami.txt"));
    // Slots 0 to K, so 101 lines for K = 100, and the slot number is the delay itself.
    ASSERT_EQ(ami.size(), 101u) << "K = min(100, 3000 / 10)";
    // Finds the first delay whose value is below the one before and not above the one after, so a
    // flat bottom counts at its first slot: 5 3 3 4 gives t = 1. Slot 0 cannot be chosen, and
    // without a minimum the search ends at the last slot.
    std::size_t t = 1;
    while (t + 1 < ami.size() && !(ami[t] < ami[t - 1] && ami[t] <= ami[t + 1])) ++t;
    const std::vector<double> fnn = curveOf(box.read("fnn.txt"));
    ASSERT_EQ(fnn.size(), 10u);
    // Slot m - 1 belongs to dimension m, and the first one at or below 0.05 is taken. Written as
    // !(x <= 0.05), the test also passes over a NaN; if no slot qualifies, m ends at 10.
    std::size_t m = 1;
    while (m < fnn.size() && !(fnn[m - 1] <= 0.05)) ++m;
    const std::string mt = "-m " + std::to_string(m) + " -t " + std::to_string(t);
    // The estimate opens the report and the suggested command closes it, so both can be checked
    // without fixing the lines in between.
    EXPECT_EQ(linesOf(report.out).front(),
              "Estimated delay t = " + std::to_string(t) + " (first minimum of the mutual information)");
    EXPECT_EQ(linesOf(report.out).back(), "Suggested command line: mox -i a.txt " + mt + " --rr 0.05");

    // -s takes away the report but not the curves, which must be the same as those of the run that
    // spoke.
    const cli::Result silent = box.run({"-s", "-i", "a.txt", "--embedding", "--ami", "ami2.txt", "--fnn", "fnn2.txt"});
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.out + silent.err, "");
    EXPECT_EQ(box.read("ami2.txt"), box.read("ami.txt"));
    EXPECT_EQ(box.read("fnn2.txt"), box.read("fnn.txt"));

    const cli::Result automatic = box.run({"-i", "a.txt", "--auto-embedding", "-e", "2", "-o", "auto.txt"});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_NE(automatic.out.find("m = " + std::to_string(m) + " (estimated)"), std::string::npos) << automatic.out;
    EXPECT_NE(automatic.out.find("t = " + std::to_string(t) + " (estimated)"), std::string::npos);
    const std::vector<std::string> fields = fieldsOf(linesOf(box.read("auto.txt"))[1]);
    ASSERT_EQ(fields.size(), 28u) << "an extended line";
    EXPECT_EQ(fields[23] + " " + fields[24], std::to_string(m) + " " + std::to_string(t));
    const cli::Result plain = box.run({"-s", "-i", "a.txt", "-m", std::to_string(m), "-t", std::to_string(t), "-e", "2",
                                       "-o", "plain.txt"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(leading(linesOf(box.read("auto.txt"))[1], 19), leading(linesOf(box.read("plain.txt"))[1], 19));

    // A delay given with -t is reported as given instead of estimated.
    const cli::Result given = box.run({"-i", "a.txt", "-t", "7", "--embedding", "--ami", "ami3.txt"});
    EXPECT_EQ(linesOf(given.out).front(), "Given delay t = 7");
    EXPECT_EQ(box.read("ami3.txt"), box.read("ami.txt")) << "the curve is made with a delay given too";
}

// The data are at fault here, so the status is 1. The error must come before any curve is written,
// hence the check that fnn.txt does not exist.
TEST(Embedding, BadDataEndsTheRunWithOneError) {
    struct Case { const char* name; std::string data; std::string err; };
    const Case cases[] = {
        {"constant column", "1\t2\n3\t2\n5\t2\n7\t2\n", "ERROR: column 2 of the series is constant\n"},
        {"too short", "1\n2\n3\n", "ERROR: data too short to estimate the embedding (3 rows)\n"},
    };
    cli::Sandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.write("bad.txt", c.data);
        const cli::Result r = box.run({"-i", "bad.txt", "--embedding", "--fnn", "fnn.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(box.exists("fnn.txt"));
    }
}

// Each surrogate written by --surrogate-data, analysed by a plain run, gives its line of
// --surrogates-file, and the table's p-values follow from those lines.
TEST(Surrogates, EachLineIsAPlainRunOfItsSeriesAndThePValuesFollow) {
    cli::Sandbox box;
    box.write("x.txt", lorenzFile(400));
    box.write("y.txt", noiseFile(51, 400, 1));
    // With `second` set, the surrogates stand in for the series given with -j, while the first
    // file stays as it is.
    struct Case { const char* name; std::vector<std::string> args; bool second; };
    const Case cases[] = {
        {"one series, shuffled", {"-i", "x.txt", "--null", "shuffle"}, false},
        {"cross, the second replaced, its own threshold", {"-i", "x.txt", "-j", "y.txt", "--rr", "0.05", "--null", "aaft"}, true},
        {"iaaft", {"-i", "x.txt", "--seed", "7", "--iterations", "20"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        for (const char* a : {"-m", "2", "-t", "3", "-e", "1.5", "--surrogates", "4", "--surrogates-file", "s.txt",
                              "--surrogate-data", "d.txt", "-o", "r.txt"})
            args.push_back(a);
        std::remove(box.path("r.txt").c_str());
        const cli::Result test = box.run(args);
        ASSERT_EQ(test.status, 0) << test.err;
        const std::vector<std::string> lines = linesOf(box.read("s.txt"));
        // The header, the data's line and four surrogates.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0].substr(0, 14), "#surrogate\tRR\t");
        // Field 0 is the surrogate number, so 29 fields here match 28 there, and substr(2) cuts
        // off "0" and its tab.
        EXPECT_EQ(leading(lines[1], 29).substr(2), leading(linesOf(box.read("r.txt"))[1], 28)) << "line 0 is the data's";
        const std::vector<std::string> series = linesOf(box.read("d.txt"));
        ASSERT_EQ(series.size(), 400u);
        for (int k = 1; k <= 4; ++k) {
            std::string one;
            // The series have one column, so surrogate k is column k of the file, at index k - 1.
            for (const std::string& row : series) one += fieldsOf(row).at(static_cast<std::size_t>(k - 1)) + "\n";
            box.write("one.txt", one);
            // The plain run must repeat the set-up of the test run: the surrogate alone, or the
            // original first series against the surrogate.
            std::vector<std::string> plain = c.second ? std::vector<std::string>{"-i", "x.txt", "-j", "one.txt"}
                                                      : std::vector<std::string>{"-i", "one.txt"};
            for (const char* a : {"-s", "-m", "2", "-t", "3", "-e", "1.5", "-o", "plain.txt"}) plain.push_back(a);
            if (c.second) plain.insert(plain.end(), {"--rr", "0.05"});
            std::remove(box.path("plain.txt").c_str());
            ASSERT_EQ(box.run(plain).status, 0);
            // Surrogate k is on line k + 1, after the header and the data's line.
            const std::vector<std::string> mine = fieldsOf(lines[static_cast<std::size_t>(k) + 1]);
            const std::vector<std::string> theirs = fieldsOf(linesOf(box.read("plain.txt"))[1]);
            EXPECT_EQ(mine.at(0), std::to_string(k));
            // The number in front moves the measures up by one field. They are compared as text,
            // so NaN matches NaN.
            for (std::size_t f = 0; f < 19; ++f) EXPECT_EQ(mine.at(f + 1), theirs.at(f)) << "surrogate " << k << " field " << f;
            // Each surrogate gets its own threshold for the rate asked for; it is field 21 of a
            // results line and so 22 here.
            if (c.second) EXPECT_EQ(mine.at(22), theirs.at(21)) << "its own threshold";
        }
        // RR's p-values from the lines: (1 + surrogates at or above) / 5, and at or below.
        const double value = std::stod(fieldsOf(lines[1]).at(1));
        // A surrogate equal to the data counts on both sides. The data itself is the 1 in the sum
        // and in the five: with no surrogate at or above, the upper p-value is 1 / 5 = 0.2, and
        // with all four it is 1.
        int above = 0, below = 0;
        for (std::size_t k = 2; k < 6; ++k) {
            const double v = std::stod(fieldsOf(lines[k]).at(1));
            above += v >= value;
            below += v <= value;
        }
        // Looks for "RR" and a tab at the start of a line, which keeps DET/RR and the rest of the
        // report out.
        std::string row;
        for (const std::string& line : linesOf(test.out))
            if (line.rfind("RR\t", 0) == 0) row = line;
        const std::vector<std::string> table = fieldsOf(row);
        // The name, the value, mean, sd, min and max, then the upper, lower and two-sided p-values
        // at 6 to 8 and the count left out at 9.
        ASSERT_EQ(table.size(), 10u) << test.out;
        EXPECT_DOUBLE_EQ(std::stod(table[6]), (1.0 + above) / 5);
        EXPECT_DOUBLE_EQ(std::stod(table[7]), (1.0 + below) / 5);
        EXPECT_EQ(table[9], "0");
    }
}

// The same seed gives the same surrogates on any number of threads; another seed others.
TEST(Surrogates, TheSeedAloneDecides) {
    cli::Sandbox box;
    box.write("x.txt", lorenzFile(300));
    // Removes the file before the run, so that a run that fails cannot hand back the text of the
    // one before.
    auto run = [&](const char* threads, const char* seed) {
        std::remove(box.path("s.txt").c_str());
        Environment set("MOX_THREADS", threads);
        const cli::Result r = box.run({"-s", "-i", "x.txt", "-m", "2", "-e", "2", "--surrogates", "5", "--seed", seed,
                                       "--surrogates-file", "s.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        return box.read("s.txt");
    };
    // The run on one thread is the reference. The last check, with another seed, shows that the
    // seed is used at all.
    const std::string one = run("1", "3");
    EXPECT_EQ(run("2", "3"), one);
    EXPECT_EQ(run("3", "3"), one);
    EXPECT_NE(run("2", "4"), one);
}

// Files as they come: lines skipped, a header, columns chosen by number or name in any order;
// the values read are those of a plain file holding just those columns.
TEST(Reading, HeadersAndChosenColumnsReadAsAPlainFileOfThem) {
    cli::Sandbox box;
    // One line to skip, then a header with a quoted name and one with spaces around it, and
    // columns that are not wanted on either side of x.
    box.write("log.csv", "# logger 7, 2026-12-18\ntime,\"x\", y ,z\n0,1.5,2,3\n1,2.5,3,4\n2,3.5,4,5\n3,4.5,5,7\n"
                         "4,1,2,3\n5,2.5,3,4\n");
    // The same rows with z before x, the order in which the cases ask for them.
    box.write("zx.txt", "3\t1.5\n4\t2.5\n5\t3.5\n7\t4.5\n3\t1\n4\t2.5\n");
    const cli::Result plain = box.run({"-s", "-i", "zx.txt", "-e", "1.5", "-o", "plain.txt"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    struct Case { const char* name; std::vector<std::string> args; std::string report; };
    // The first case finds the columns by name. The second skips the header as an ordinary line
    // and needs numbers, and the third shows that numbers also work with --header.
    const Case cases[] = {
        {"by name", {"--skip-rows", "1", "--header", "--columns", "z,x"}, "columns 'z', 'x'."},
        {"by number, the header skipped as a line", {"--skip-rows", "2", "--columns", "4,2"}, "columns 4, 2."},
        {"by number with a header", {"--skip-rows", "1", "--header", "--columns", "4,2"}, "columns 4, 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-i", "log.csv", "-D", ",", "-e", "1.5", "-o", "picked.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::remove(box.path("picked.txt").c_str());
        const cli::Result r = box.run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Six rows of two columns make 12 data points; the time and y columns are not counted. The
        // columns are named in the order they were asked for.
        EXPECT_EQ(linesOf(r.out).front(), "Used file: \x1b[1mlog.csv\x1b[0m (12 data points in 2 columns read), " + c.report);
        // Whole files can be compared since neither names its data file. The comma given with -D
        // must not show up in the results either.
        EXPECT_EQ(box.read("picked.txt"), box.read("plain.txt"));
    }
}

TEST(Reading, ColumnsAFileDoesNotHaveAndRowsThatEndEarly) {
    cli::Sandbox box;
    // The fourth line holds one value where the others hold two.
    box.write("a.csv", "x,y\n1,2\n3,4\n5\n7,8\n");
    struct Case { const char* name; std::vector<std::string> args; int status; std::string err; };
    const Case cases[] = {
        {"a column beyond the row", {"--columns", "3"}, 1, "ERROR: --columns asks for column 3 but a.csv has 2 columns\n"},
        {"an unknown name", {"--header", "--columns", "y,w"}, 1,
         "ERROR: --columns asks for column 'w' but a.csv has no column of that name\n"},
        {"a name without a header", {"--columns", "y"}, 2,
         "ERROR: --columns names a column ('y') but only --header gives names\n"},
        {"a column twice", {"--columns", "2,02"}, 2,
         "ERROR: --columns needs column numbers from 1 or names, separated by commas, each once, not '2,02'\n"},
        {"column 0", {"--columns", "0"}, 2,
         "ERROR: --columns needs column numbers from 1 or names, separated by commas, each once, not '0'\n"},
        {"skipped past the end", {"--skip-rows", "9"}, 1, "ERROR: length of data is zero\n"},
        {"a short row stops the reading, as without a choice", {"--header", "--columns", "y"}, 0,
         "WARNING: reading of a.csv stopped at line 4: it holds 1 values where the first line holds 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -s is given, yet errors and warnings must still reach standard error.
        std::vector<std::string> args{"-s", "-i", "a.csv", "-D", ","};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const cli::Result r = box.run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}
