#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/analyse.h"
#include "engine/measures.h"
#include "engine/params.h"
#include "engine/variant.h"

// The class's mode codes: engine::Mode as an int.
enum Mode { MOX = 0, CMOX = 1, JMOX = 2 };

// The class's norm codes: engine::Norm as an int.
enum Norm { EUCLIDEAN = 0, MAX = 1, MIN = 2, OP = 3 };

static_assert(JMOX == static_cast<int>(engine::Mode::JMOX) && OP == static_cast<int>(engine::Norm::OP),
              "the codes are the engine's");

// One recurrence analysis: parameters, both series, the histograms the scan condenses the
// plot into, the optional point list and the summary values.  Construction runs the scan
// through engine::analyse (or takes a result made already), so a finished object only needs
// reading.  A facade over the engine: no engine file but its own includes this header.  The object shows its
// progress and warnings through a console sink, which the output library supplies.
class mox {
public:
    using Series = std::vector<float>;
    using Count = engine::Count;  // counts and sums that can pass 2^31 on long series

    // TIFF field types; the value plus one is the type code written into the file.
    enum fieldtype { BYTE, ASCII, SHORT, LONG, RATIONAL };

    // Two-series construction, used by the driver.
    // Precondition: columns >= 1, m >= 1, t >= 0, nVectors >= 1 (the driver checks them).
    mox(Series x, Series y, int columns, int m, int t, float e, int w, int silent,
        int storePoints, int mode, int norm, engine::Sink& console = consoleSink());
    // Single-series construction: always a recurrence plot under the Euclidean norm.
    mox(Series data, int columns, int m, int t, float e, int w, int silent, int storePoints,
        engine::Sink& console = consoleSink());
    // Construction from engine parameters (params.e < 0 asks for a distance plot, as above;
    // params.distancePlot and params.patternsCoded are set here).
    mox(Series x, Series y, const engine::Params& params, int silent, engine::Sink& console = consoleSink());
    // The object of an analysis already made (by engine::runJob) of x and y with these
    // parameters: its fields are filled from `result`, nothing is scanned.  x and y are kept as
    // given, not turned into order-pattern codes; a later re-parameterisation scans them on
    // the console sink.
    mox(Series x, Series y, const engine::Params& params, engine::Result result, int silent);

    // The progress bar of the scan (unless silent), its closing newline and the order-pattern
    // warning on the console, as the program shows them.  Defined by the output library.
    static engine::Sink& consoleSink();

    mox(const mox&) = delete;
    mox& operator=(const mox&) = delete;

    // Distance of the embedded vectors whose first rows start at a and b, under `norm`.
    long double distance(const float* a, const float* b) const;

    // Re-parameterisation: store, recompute nVectors (not setTheiler), scan again.
    // Each returns the point list, or nullptr when no points are kept.
    const float* set(float e);
    const float* set(int m, int t);
    const float* set(int m, int t, float e);
    const float* setTheiler(long w);

    // Draws one state of the progress bar on standard error.  Keeps no state.  Defined by the
    // output library.
    static int progressmeter(long cur, long total, const char* label);

    // Order patterns.
    Series makeOP(Series series);
    // Plain depth-first search over the arrangements of a[k .. n-1], n = m * columns.
    std::int64_t permute(int k, float* a, std::int64_t& count);
    int swap(float& a, float& b);

    // On-demand RQA measures; each takes a minimal length.
    engine::Measures measures(int l_min, int v_min) const;  // all of them, as the reports show them
    float det(int l_min) const;
    float lam(int v_min) const;
    float l_mean(int l_min) const;
    float tt(int v_min) const;
    float w_mean(int w_min) const;
    float l_entr(int l_min) const;
    float v_entr(int v_min) const;
    float w_entr(int w_min) const;

    // Correlation-sum estimators; they print their working on standard output (defined by the
    // output library).
    float k2();
    float d2();
    const float* slopes_l();
    void show_slopesL() const;

    // Plot file writers.  Each reports its own failure on standard error and returns false.
    bool showMOX(const std::string& name) const;
    bool showMOX(const std::string& name, const std::string& format) const;
    // True when the TIFF image of an nVectors x nVectors plot named `name` cannot be written.
    static bool tiffTooLarge(Count nVectors, const std::string& name, int mode);
    static int tiffField(std::ofstream& out, int tag, fieldtype type, std::uint32_t count,
                         std::uint32_t value, std::uint32_t offset);
    static int put2bytes(std::ofstream& out, short value);
    static int put4bytes(std::ofstream& out, int value);

    // Histogram file writers.  Each reports its own failure on standard error and returns false.
    bool showHistL(const std::string& name) const;
    bool showCumhistL(const std::string& name) const;
    bool showHistV(const std::string& name) const;
    bool showCumhistV(const std::string& name) const;
    bool showHistW(const std::string& name) const;
    bool showHistT1(const std::string& name) const;
    bool showHistT2(const std::string& name) const;

    // Console dumps on standard output.
    void showHistL() const;
    void showCumhistL() const;
    void showHistV() const;
    void showCumhistV() const;
    void showHistW() const;
    void showHistT1() const;
    void showHistT2() const;
    void showParm() const;
    void showParm(int, int, float) const {}
    void showParm(int, int) const {}
    void showParm(float) const {}
    void showData() const;
    void showMOX() const;

    // Fields, in their fixed order.
    std::vector<float> patternBuffer;  // the n = m * columns components of one vector (order patterns)
    std::vector<Count> histL;     // slot k: diagonal lines of length k, both triangles; slot nVectors + 1 holds -1
    std::vector<Count> histV;     // slot k: vertical lines of length k; end mark as histL
    std::vector<Count> histW;     // slot k: white vertical lines of length k; end mark as histL
    std::vector<float> slopesL;   // slopes of slopes_l, ended by -1; empty before the first call
    std::vector<Count> cumhistL;  // slot j: diagonal segments of length j within longer lines; end mark as histL
    std::vector<Count> cumhistV;  // slot j: vertical segments of length j within longer lines; end mark as histL
    std::vector<Count> histT1;    // slot k: recurrence times of the first type equal to k; end mark as histL
    std::vector<Count> histT2;    // slot k: recurrence times of the second type equal to k; end mark as histL
    float e;                      // threshold; negative at construction means a distance plot
    Count nRecurrences;           // recurrence points outside the Theiler window
    int m;                        // embedding dimension
    int t;                        // embedding delay
    int columns;                  // values per row of a series
    int silent;                   // nonzero: no progress bar and no closing newline
    int storePoints;              // nonzero: the scan keeps the recurrence points
    int mode;                     // MOX, CMOX or JMOX
    int norm;                     // EUCLIDEAN, MAX, MIN or OP
    bool distancePlot;            // the threshold was negative when the object was built
    bool opWarned;                // the order-pattern warning has been printed for this object
    std::vector<float> points;    // triples (i + 1, j + 1, value), ended by (-9999, -9999, -9999); empty when not kept
    Series x;                     // first series, row by row
    Series y;                     // second series; empty for the single-series constructor
    int nPoints;                  // rows per series
    int nVectors;                 // embedded vectors: nPoints - (m - 1) * t
    int l_max;                    // longest diagonal line
    int v_max;                    // longest vertical line
    int w_max;                    // longest white vertical line
    int w_prob;                   // most frequent white vertical line length; the shortest wins a tie
    int w;                        // Theiler window: cells with |i - j| < w are left out
    float rr;                     // recurrence rate
    float div;                    // 1 / l_max, or -1 without diagonal lines
    float f_min;                  // 1 / w_max, or -1 without white vertical lines
    float t1;                     // mean recurrence time of the first type
    float t2;                     // mean recurrence time of the second type
    std::vector<Count> lagCounts; // slot k + nVectors - 1: recurrence points (i, i + k); empty unless asked

    // Runs the whole scan and returns the point list (nullptr when no points are kept).
    const float* moxvector();
    // The same scan by visiting every cell: slow, and kept as the reference that the fast
    // scan must reproduce exactly.
    const float* plainScan();

private:
    // The fields of the parameters, with nothing scanned: what the two constructors from
    // engine parameters share.
    mox(Series x, Series y, const engine::Params& params, int silent, engine::Sink* console);
    void construct();             // steps shared by the constructors, ending with the scan
    int embeddedVectors() const;  // nPoints - (m - 1) * t, formed without overflow
    engine::Params params(engine::ScanMethod method) const;  // the fields as engine parameters
    const float* scan(engine::ScanMethod method);  // analyse, then the result into the fields
    void adopt(engine::Result result);  // the histograms, points and summary of a result into the fields

    engine::Sink* console_;        // where progress and warnings are shown
    engine::ScanMethod method_;    // how moxvector scans
    int threads_ = 1;              // worker threads of the scan
    bool profile_ = false;         // the scan counts the recurrence points of each diagonal
};
