/*
 * Turns measures and run records into delimited text: results lines, a window table, a rate per
 * lag, and the tables and series of a surrogate test. The header and the value lines are built
 * separately, so putLabels must keep the column order of putValues followed by putRecord.
 * putValues starts without a delimiter and putRecord starts with one, so an extended line is
 * simply the one after the other. The file writers open, write and end in closeFailed, which turns
 * a stream error into a message and a false result. Results files are appended to, while profile
 * and surrogate files are replaced.
 */
#include "output/results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/profile.h"
#include "output/messages.h"

using engine::Measures;

// Read by index in putLabels and printSurrogateTable, so the order must stay that of the values in
// putValues and of the tests array.
const char* const resultLabels[19] = {"RR", "DET",  "DET/RR", "LAM",    "LAM/DET", "L_max", "L",
                                      "L_entr", "DIV", "V_max", "TT", "V_entr", "T1", "T2",
                                      "W_max", "W_mean", "W_entr", "W_prob", "F_min"};

void putValue(std::ostream& out, bool defined, float value) {
    if (defined) out << static_cast<double>(value);
    else out << "NaN";
}

namespace {

double widened(float value) { return static_cast<double>(value); }

void put(std::ostream& out, bool defined, float value) { putValue(out, defined, value); }

// Indexed by the numeric value of engine::Norm in putRecord, so the order here must follow that
// enum.
const char* const normKeywords[] = {"EUCLIDEAN", "MAX", "MIN", "OP"};

// Returns false so that a writer can report the failure and return in one statement.
bool openFailed(const std::string& name) {
    messages::error("could not open " + name);
    return false;
}

// Closes before testing, because buffered text may reach the file only then and a full disk can
// show up this late. Error bits set by earlier writes are still there, so this one test covers the
// whole file.
bool closeFailed(std::ofstream& out, const std::string& name) {
    out.close();
    if (!out.fail()) return false;
    messages::error("could not write " + name);
    return true;
}

// The '#' belongs to the first label and takes no column of its own. An extended header has 19 + 9
// = 28 columns.
void putLabels(std::ostream& out, const std::string& d, bool extended) {
    out << '#' << resultLabels[0];
    for (int k = 1; k < 19; ++k) out << d << resultLabels[k];
    if (extended) out << d << "first" << d << "last" << d << "e" << d << "N" << d << "m" << d << "t" << d << "w" << d << "norm" << d << "file";
    out << "\n";
}

// A ratio whose divisor is not above zero prints as NaN: with rr = 0 the DET/RR column is NaN, and
// the quotient computed for the call is dropped. The line is left open, without a newline, so that
// putRecord can go on with it.
void putValues(std::ostream& out, const std::string& d, const Measures& q) {
    out << widened(q.rr) << d << widened(q.det) << d;
    put(out, q.rr > 0, q.det / q.rr);
    out << d << widened(q.lam) << d;
    put(out, q.det > 0, q.lam / q.det);
    out << d << q.l_max << d << widened(q.l_mean) << d << widened(q.l_entr) << d;
    put(out, q.div > 0, q.div);
    out << d << q.v_max << d << widened(q.tt) << d << widened(q.v_entr) << d << widened(q.t1) << d
        << widened(q.t2) << d << q.w_max << d << widened(q.w_mean) << d << widened(q.w_entr) << d
        << q.w_prob << d << widened(q.f_min);
}

// The threshold so that it reads back as the same float.
std::string exactly(float e) {
    // Nine significant digits tell any two floats apart, which the stream's usual six do not: 0.1f
    // becomes 0.100000001, while 0.5f stays 0.5.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(e));
    return text;
}

void putRecord(std::ostream& out, const std::string& d, const RunRecord& r) {
    out << d << r.firstRow << d << r.lastRow << d << exactly(r.e) << d << r.nVectors << d << r.m << d << r.t << d
        << r.w << d << normKeywords[static_cast<int>(r.norm)] << d << r.file;
}

}  // namespace

bool resultsFileExists(const std::string& name) {
    std::ifstream in(name);
    return in.is_open() && in.good();
}

bool writeResultsFile(const std::string& name, const std::string& delimiter, bool header,
                      const Measures& q, int silent) {
    // Opening for append creates a missing file, so a caller that picks `header` by
    // resultsFileExists has to ask before this call.
    std::ofstream out(name, std::ios::app);
    if (!out.is_open()) return openFailed(name);
    if (!silent) std::cout << "Write RQA results to file: \x1b[1m" << name << "\x1b[0m" << std::endl;
    if (header) putLabels(out, delimiter, false);
    putValues(out, delimiter, q);
    out << "\n";
    return !closeFailed(out, name);
}

bool writeResultsLines(const std::string& name, const std::string& delimiter, bool header,
                       const std::vector<ResultsLine>& lines, int silent) {
    std::ofstream out(name, std::ios::app);
    if (!out.is_open()) return openFailed(name);
    if (!silent) std::cout << "Write RQA results to file: \x1b[1m" << name << "\x1b[0m" << std::endl;
    if (header) putLabels(out, delimiter, true);
    for (const ResultsLine& line : lines) {
        putValues(out, delimiter, line.measures);
        putRecord(out, delimiter, line.record);
        out << "\n";
    }
    return !closeFailed(out, name);
}

void printWindowTable(std::ostream& out, const std::vector<ResultsLine>& lines) {
    // The precision stays set on the caller's stream after the return.
    out.precision(6);
    out << "#first\tlast\te\tN\tRR\tDET\tL\tL_max\tL_entr\tLAM\tTT\tV_max\tT1\tT2\n";
    for (const ResultsLine& line : lines) {
        const Measures& q = line.measures;
        const RunRecord& r = line.record;
        out << r.firstRow << '\t' << r.lastRow << '\t' << exactly(r.e) << '\t' << r.nVectors << '\t'
            << widened(q.rr) << '\t' << widened(q.det) << '\t' << widened(q.l_mean) << '\t' << q.l_max << '\t'
            << widened(q.l_entr) << '\t' << widened(q.lam) << '\t' << widened(q.tt) << '\t' << q.v_max << '\t'
            << widened(q.t1) << '\t' << widened(q.t2) << '\n';
    }
    out << std::flush;
}

bool writeProfile(const std::string& name, const std::vector<engine::Count>& lagCounts, int nVectors, int w,
                  long maxLag) {
    std::ofstream out(name);
    if (!out.is_open()) return openFailed(name);
    const long n = nVectors;
    // A negative maxLag asks for all lags, and a larger one is cut to n - 1, the last diagonal:
    // with n = 3 both -1 and 9 give lags -2 to 2.
    const long top = std::min(maxLag < 0 ? n - 1 : maxLag, n - 1);
    for (long k = -top; k <= top; ++k) {
        // Lag -(n - 1) sits in slot 0, so lagCounts needs 2n - 1 slots; with n = 3, lag -1 is slot
        // 1.
        const float rate = engine::lagRate(lagCounts[static_cast<std::size_t>(k + n - 1)], nVectors, w, k);
        out << k << ' ';
        put(out, !std::isnan(rate), rate);
        out << '\n';
    }
    return !closeFailed(out, name);
}

void printSurrogateTable(std::ostream& out, const std::string& d, const std::array<engine::MeasureTest, 19>& tests) {
    out.precision(6);
    out << "#measure" << d << "value" << d << "mean" << d << "sd" << d << "min" << d << "max" << d << "p_upper" << d
        << "p_lower" << d << "p_two" << d << "left_out\n";
    // Hides the file's own put, which takes floats; here a NaN itself marks an undefined
    // statistic.
    auto put = [&](double v) {
        if (std::isnan(v)) out << "NaN";
        else out << v;
    };
    for (std::size_t k = 0; k < tests.size(); ++k) {
        const engine::MeasureTest& t = tests[k];
        out << resultLabels[k] << d;
        put(t.value);
        for (const double v : {t.mean, t.sd, t.min, t.max, t.pUpper, t.pLower, t.pTwo}) {
            out << d;
            put(v);
        }
        out << d << t.leftOut << "\n";
    }
    out << std::flush;
}

bool writeSurrogatesFile(const std::string& name, const std::string& d, const std::vector<ResultsLine>& lines) {
    std::ofstream out(name);
    if (!out.is_open()) return openFailed(name);
    out << "#surrogate" << d;
    std::ostringstream labels;
    putLabels(labels, d, true);
    // Drops the '#' that putLabels writes, since "#surrogate" already opens this header.
    out << labels.str().substr(1);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        out << k << d;
        putValues(out, d, lines[k].measures);
        putRecord(out, d, lines[k].record);
        out << "\n";
    }
    return !closeFailed(out, name);
}

bool writeSurrogateSeries(const std::string& name, const std::vector<std::vector<float>>& series, int columns) {
    std::ofstream out(name);
    if (!out.is_open()) return openFailed(name);
    const std::size_t width = static_cast<std::size_t>(columns);
    // The first series sets the row count for all, so the others must be at least as long, and
    // `columns` must not be 0 when there are series.
    const std::size_t rows = series.empty() ? 0 : series.front().size() / width;
    char text[32];
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < series.size(); ++k)
            for (std::size_t c = 0; c < width; ++c) {
                std::snprintf(text, sizeof text, "%.9g", static_cast<double>(series[k][r * width + c]));
                // k + c is 0 only at the first value of a row, the one that takes no tab before
                // it.
                out << (k + c > 0 ? "\t" : "") << text;
            }
        out << "\n";
    }
    return !closeFailed(out, name);
}
