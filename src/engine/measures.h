#pragma once

#include <array>
#include <vector>

#include "engine/result.h"
#include "engine/variant.h"

namespace engine {

// x86_64i: only white vertical lines of length 2 or more count for W_mean and W_entr.
inline constexpr int whiteLineMin = variant::x86_64i ? 2 : 0;

// Slots 0 .. top of a histogram; top < 0 for no slot.
struct Lengths {
    const Count* count;
    int top;
};

// Slots 0 .. min(nVectors, size - 1 - endMarks) of h: the slots a histogram holds lengths in.
Lengths lengthsOf(const std::vector<Count>& h, int nVectors, int endMarks);

// The RQA measures on histograms; a distance plot has none (each returns its empty value).
float det(Lengths histL, int l_min, bool distancePlot);  // mox: NaN without lines; x86_64i: 0
float lam(Lengths histV, int v_min, bool distancePlot);
float meanLength(Lengths h, int minimal, bool distancePlot);  // L_mean, TT and W_mean
float entropy(Lengths h, int minimal, bool distancePlot);     // L_entr, V_entr, W_entr; -0 when empty

// The RQA values of one analysis, as the screen report and the results file print them.
struct Measures {
    float rr;      // recurrence rate
    float det;     // DET with l_min
    float lam;     // LAM with v_min
    int l_max;     // longest diagonal line
    float l_mean;  // mean diagonal line length with l_min
    float l_entr;  // entropy of diagonal line lengths with l_min
    float div;     // 1 / l_max, or -1 without diagonal lines
    int v_max;     // longest vertical line
    float tt;      // trapping time with v_min
    float v_entr;  // entropy of vertical line lengths with v_min
    float t1;      // mean recurrence time of the first type
    float t2;      // mean recurrence time of the second type
    int w_max;     // longest white vertical line
    float w_mean;  // mean white vertical line length
    float w_entr;  // entropy of white vertical line lengths
    int w_prob;    // most frequent white vertical line length
    float f_min;   // 1 / w_max, or -1 without white vertical lines
};

Measures measuresOf(const Summary& s, Lengths histL, Lengths histV, Lengths histW, bool distancePlot,
                    int l_min, int v_min);
Measures measuresOf(const Result& r, int l_min, int v_min);

// The 19 values of a results line in their order (RR, DET, DET/RR, LAM, LAM/DET, L_max, L,
// L_entr, DIV, V_max, TT, V_entr, T1, T2, W_max, W_mean, W_entr, W_prob, F_min), the float
// values widened, NaN where the results file writes "NaN" (DET/RR without recurrences,
// LAM/DET without DET, DIV without lines).
std::array<double, 19> resultValues(const Measures& q);

// RR of a plot of nVectors² cells with nRecurrences recurrence points: 0 without any.
float recurrenceRate(Count nRecurrences, int nVectors);

// Fills the cumulative histograms and the summary of a scan from its histograms and its
// count of recurrence points.
void summarize(Result& r);

}  // namespace engine
