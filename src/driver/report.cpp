#include "driver/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "driver/texts.h"
#include "engine/profile.h"
#include "output/messages.h"

namespace {

const char* const normNames[] = {"Euclidean norm", "maximum norm", "minimum norm", "order patterns"};

double widened(float value) { return static_cast<double>(value); }

// Writes `value`, or the literal NaN when `defined` is false.
void put(std::ostream& out, bool defined, float value) {
    if (defined) out << widened(value);
    else out << "NaN";
}

}  // namespace

void printParameters(std::ostream& out, const Settings& s, std::size_t values, int columns) {
    if (s.mode != MOX)
        out << "Used files: \x1b[1m" << s.inputFile << "\x1b[0m and \x1b[1m" << s.secondFile << "\x1b[0m (";
    else
        out << "Used file: \x1b[1m" << s.inputFile << "\x1b[0m (";
    out << values << " data points in " << columns << " column" << (columns > 1 ? "s" : "") << " read)."
        << std::endl;
    out << "Used parameters: embedding dimension       m = " << s.m << std::endl;
    out << "                 embedding delay           t = " << s.t << std::endl;
    if (s.e >= 0 && s.norm != OP && !(s.window > 0 && s.targetRR > 0))
        out << "                 recurrence threshold      e = " << widened(static_cast<float>(s.e))
            << std::endl;
    if (s.e < 0) out << "                 make distance plot" << std::endl;
    if (s.window > 0) {
        out << "                 windows of rows           W = " << s.window << ", step " << (s.step > 0 ? s.step : s.window)
            << std::endl;
        if (s.targetRR > 0)
            out << "                 recurrence rate          RR = " << s.targetRR << " (threshold chosen per window)"
                << std::endl;
    }
    if (s.zscore) out << "                 columns standardised (z-score)" << std::endl;
    out << "                 Theiler window            w = " << s.w << std::endl;
    out << "                 minimal diagonal line l_min = " << s.l_min << std::endl;
    out << "                 minimal vertical line v_min = " << s.v_min << std::endl;
    out << "                 " << normNames[s.norm] << " used ";
    if (s.mode == CMOX) out << "(compute cross recurrence plot)";
    if (s.mode == JMOX) out << "(compute joint recurrence plot)";
    out << std::endl;
}

std::string computationTime(long elapsed) {
    const long days = elapsed / 86400, hours = elapsed % 86400 / 3600;
    const long minutes = elapsed % 3600 / 60, seconds = elapsed % 60;
    std::string text = "\nComputation time: ";
    if (days > 0) text += std::to_string(days) + " day ";
    if (hours > 0) text += std::to_string(hours) + " h ";
    return text + std::to_string(minutes) + " min " + std::to_string(seconds) + " sec\n";
}

void printScreenReport(std::ostream& out, const Measures& q, Threshold e) {
    out << "Recurrence quantification analysis:\n";
    if (e < 0) {
        out << "      not available for distance plot!\n";
        return;
    }
    out.precision(4);
    out << "      RR:     " << widened(q.rr) << "\n";
    out << "      DET:    " << widened(q.det) << "       \tLAM:     " << widened(q.lam) << "\n";
    out << "      DET/RR: ";
    put(out, q.rr > 0, q.det / q.rr);
    out << "      \tLAM/DET: ";
    put(out, q.det > 0, q.lam / q.det);
    out << "      \tW_prob: " << q.w_prob << "\n";
    out << "      L_max:  " << q.l_max << "           \tV_max:   " << q.v_max << "      \tW_max:  "
        << q.w_max << "\n";
    out << "      L_mean: " << widened(q.l_mean) << "        \tTT:      " << widened(q.tt)
        << "        \tW_mean: " << widened(q.w_mean) << "\n";
    out << "      L_entr: " << widened(q.l_entr) << "        \tV_entr:  " << widened(q.v_entr)
        << "        \tW_entr: " << widened(q.w_entr) << "\n";
    out << "      DIV:    ";
    put(out, q.div > 0, q.div);
    out << "        \tT1:      " << widened(q.t1) << "        \tF_min:  " << widened(q.f_min) << "\n";
    out << "                         \tT2:      " << widened(q.t2) << "\n";
    out << std::endl;
}

bool resultsFileExists(const std::string& name) {
    std::ifstream in(name);
    return in.is_open() && in.good();
}

namespace {

const char* const normKeywords[] = {"EUCLIDEAN", "MAX", "MIN", "OP"};

bool openFailed(const std::string& name) {
    messages::error("could not open " + name);
    return false;
}

bool closeFailed(std::ofstream& out, const std::string& name) {
    out.close();
    if (!out.fail()) return false;
    messages::error("could not write " + name);
    return true;
}

void putLabels(std::ostream& out, const std::string& d, bool extended) {
    out << '#' << texts::resultLabels[0];
    for (int k = 1; k < 19; ++k) out << d << texts::resultLabels[k];
    if (extended) out << d << "first" << d << "last" << d << "e" << d << "N" << d << "m" << d << "t" << d << "w" << d << "norm" << d << "file";
    out << "\n";
}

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
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(e));
    return text;
}

void putRecord(std::ostream& out, const std::string& d, const RunRecord& r) {
    out << d << r.firstRow << d << r.lastRow << d << exactly(r.e) << d << r.nVectors << d << r.m << d << r.t << d
        << r.w << d << normKeywords[r.norm] << d << r.file;
}

}  // namespace

bool writeResultsFile(const std::string& name, const std::string& delimiter, bool header,
                      const Measures& q, int silent) {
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
    const long top = std::min(maxLag < 0 ? n - 1 : maxLag, n - 1);
    for (long k = -top; k <= top; ++k) {
        const float rate = engine::lagRate(lagCounts[static_cast<std::size_t>(k + n - 1)], nVectors, w, k);
        out << k << ' ';
        put(out, !std::isnan(rate), rate);
        out << '\n';
    }
    return !closeFailed(out, name);
}
