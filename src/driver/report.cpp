/*
 * Writes the console text of a run: the parameter block, the computation time and the table of
 * measures. The functions keep no state between calls; two write straight to the stream they are
 * given, while the time comes back as a string for the caller to print. An analysis of all rows
 * prints its parameters once the threshold is settled, then the time, then the measures.
 */
#include "driver/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Indexed by the numeric value of engine::Norm, so the order here must match the enumerators; a
// norm added without a name would read past the end.
const char* const normNames[] = {"Euclidean norm", "maximum norm", "minimum norm", "order patterns"};

double widened(float value) { return static_cast<double>(value); }

}  // namespace

void printParameters(std::ostream& out, const Settings& s, std::size_t values, int columns) {
    if (s.mode != engine::Mode::MOX)
        out << "Used files: \x1b[1m" << s.inputFile << "\x1b[0m and \x1b[1m" << s.secondFile << "\x1b[0m (";
    else
        out << "Used file: \x1b[1m" << s.inputFile << "\x1b[0m (";
    out << values << " data points in " << columns << " column" << (columns > 1 ? "s" : "") << " read)";
    if (!s.columnsRead.empty()) {
        out << ", column" << (s.columnsRead.size() > 1 ? "s " : " ");
        // Names are quoted to tell them from column numbers: "2" and "temp" print as 2, 'temp'.
        for (std::size_t k = 0; k < s.columnsRead.size(); ++k) {
            const std::string& c = s.columnsRead[k];
            out << (k > 0 ? ", " : "") << (namesColumn(c) ? "'" + c + "'" : c);
        }
    }
    out << "." << std::endl;
    out << "Used parameters: embedding dimension       m = " << s.m << (s.mEstimated ? " (estimated)" : "") << std::endl;
    out << "                 embedding delay           t = " << s.t << (s.tEstimated ? " (estimated)" : "") << std::endl;
    // The line is left out for a distance plot, for order patterns, and for windows with a target
    // rate, where each window has its own threshold. With a target rate but no windows, s.e
    // already holds the threshold found.
    if (s.e >= 0 && s.norm != engine::Norm::OP && !(s.window > 0 && s.targetRR > 0))
        out << "                 recurrence threshold      e = " << widened(static_cast<float>(s.e))
            << std::endl;
    if (s.e < 0) out << "                 make distance plot" << std::endl;
    if (s.window > 0) {
        // A step that is not positive is shown as the window length, windows lying end to end: W =
        // 100 with step 0 prints "step 100".
        out << "                 windows of rows           W = " << s.window << ", step " << (s.step > 0 ? s.step : s.window)
            << std::endl;
        if (s.targetRR > 0)
            out << "                 recurrence rate          RR = " << s.targetRR << " (threshold chosen per window)"
                << std::endl;
    }
    if (s.zscore) out << "                 columns standardised (z-score)" << std::endl;
    if (s.test.count > 0)
        out << "                 surrogates                M = " << s.test.count << " ("
            << engine::nullModelName(s.test.model) << ", seed " << s.test.seed << ")" << std::endl;
    out << "                 Theiler window            w = " << s.w << std::endl;
    out << "                 minimal diagonal line l_min = " << s.l_min << std::endl;
    out << "                 minimal vertical line v_min = " << s.v_min << std::endl;
    out << "                 " << normNames[static_cast<int>(s.norm)] << " used ";
    if (s.mode == engine::Mode::CMOX) out << "(compute cross recurrence plot)";
    if (s.mode == engine::Mode::JMOX) out << "(compute joint recurrence plot)";
    out << std::endl;
}

// Each unit is taken from the remainder of the larger one: 93784 gives 1 day 2 h 3 min 4 sec. Zero
// days or hours are dropped, but minutes and seconds always appear, so 3600 gives "1 h 0 min 0
// sec".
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
    // A negative threshold marks a distance plot, so none of the measures is read.
    if (e < 0) {
        out << "      not available for distance plot!\n";
        return;
    }
    // Counts significant digits, not decimals, in the default format: 12.3456 prints as 12.35.
    out.precision(4);
    out << "      RR:     " << widened(q.rr) << "\n";
    out << "      DET:    " << widened(q.det) << "       \tLAM:     " << widened(q.lam) << "\n";
    out << "      DET/RR: ";
    // The quotient is computed before the call even when rr is 0, so the condition passed with it
    // tells putValue whether the divisor was positive.
    putValue(out, q.rr > 0, q.det / q.rr);
    out << "      \tLAM/DET: ";
    putValue(out, q.det > 0, q.lam / q.det);
    out << "      \tW_prob: " << q.w_prob << "\n";
    out << "      L_max:  " << q.l_max << "           \tV_max:   " << q.v_max << "      \tW_max:  "
        << q.w_max << "\n";
    out << "      L_mean: " << widened(q.l_mean) << "        \tTT:      " << widened(q.tt)
        << "        \tW_mean: " << widened(q.w_mean) << "\n";
    out << "      L_entr: " << widened(q.l_entr) << "        \tV_entr:  " << widened(q.v_entr)
        << "        \tW_entr: " << widened(q.w_entr) << "\n";
    out << "      DIV:    ";
    putValue(out, q.div > 0, q.div);
    out << "        \tT1:      " << widened(q.t1) << "        \tF_min:  " << widened(q.f_min) << "\n";
    out << "                         \tT2:      " << widened(q.t2) << "\n";
    out << std::endl;
}
