/*
 * Runs a recurrence analysis for one object and keeps the outcome in its fields. Construction
 * counts the embedded vectors, codes the series if norm is OP, and scans; the set overloads and
 * setTheiler change parameters and scan again. A scan goes through params, engine::analyse and
 * adopt, which replaces the histograms, points and summary values of the scan before. Measures are
 * computed on request from those histograms, so another minimal line length needs no new scan. One
 * constructor adopts a finished result instead of scanning.
 */
#include "engine/mox.h"

#include <cstddef>
#include <utility>

#include "engine/norms.h"
#include "engine/ordpat.h"

namespace {

// The object's view of its console: the progress bar and its closing newline only when the
// object is not silent; warnings always.
class ObjectSink : public engine::Sink {
public:
    // Holds the console by reference, so the console must outlive the sink; scan creates one on
    // its stack for a single analysis.
    ObjectSink(engine::Sink& console, bool silent) : console_(console), silent_(silent) {}
    // A silent object answers true without asking the console.
    bool progress(long column, long total) override { return silent_ || console_.progress(column, total); }
    void finished() override {
        if (!silent_) console_.finished();
    }
    void warning(const std::string& text) override { console_.warning(text); }

private:
    engine::Sink& console_;
    bool silent_;
};

// Moves a histogram of a result into a field, with its end mark.
void take(std::vector<mox::Count>& field, std::vector<mox::Count>& h) {
    field = std::move(h);
    // The mark takes a slot after the last length. Code that reads these histograms must leave it
    // out, or it would count as -1 lines.
    field.push_back(-1);
}

// True when the values never decrease; a NaN counts as a decrease.
bool nonDecreasing(const float* a, int n) {
    for (int q = 1; q < n; ++q)
        if (!(a[q] >= a[q - 1])) return false;
    return true;
}

// The 1 stands for the end mark added by take: with 100 vectors and 102 slots, mark included, the
// top is min(100, 100) = 100.
engine::Lengths lengths(const std::vector<mox::Count>& h, int nVectors) { return engine::lengthsOf(h, nVectors, 1); }

}  // namespace

mox::mox(Series x_, Series y_, int columns_, int m_, int t_, float e_, int w_, int silent_,
         int storePoints_, int mode_, int norm_, engine::Sink& console)
    : e(e_), nRecurrences(0), m(m_), t(t_), columns(columns_), silent(silent_),
      storePoints(storePoints_), mode(mode_), norm(norm_), distancePlot(false), opWarned(false),
      x(std::move(x_)), y(std::move(y_)), nPoints(0), nVectors(0), l_max(0), v_max(0), w_max(0),
      w_prob(0), w(w_), rr(0.0f), div(0.0f), f_min(0.0f), t1(0.0f), t2(0.0f), console_(&console),
      method_(engine::ScanMethod::automatic), threads_(1) {
    construct();
}

// The short form analyses one series under the Euclidean norm, with an empty second series.
mox::mox(Series data, int columns_, int m_, int t_, float e_, int w_, int silent_, int storePoints_,
         engine::Sink& console)
    : mox(std::move(data), Series(), columns_, m_, t_, e_, w_, silent_, storePoints_, MOX, EUCLIDEAN, console) {}

// Sets the fields and stops there, without a scan. The two constructors below delegate to it by
// passing a pointer, and each then fills in the results in its own way.
mox::mox(Series x_, Series y_, const engine::Params& p, int silent_, engine::Sink* console)
    : e(p.e), nRecurrences(0), m(p.m), t(p.t), columns(p.columns), silent(silent_),
      storePoints(p.keepPoints ? 1 : 0), mode(static_cast<int>(p.mode)), norm(static_cast<int>(p.norm)),
      distancePlot(false), opWarned(false), x(std::move(x_)), y(std::move(y_)), nPoints(0), nVectors(0),
      l_max(0), v_max(0), w_max(0), w_prob(0), w(p.w), rr(0.0f), div(0.0f), f_min(0.0f), t1(0.0f), t2(0.0f),
      console_(console), method_(p.method), threads_(p.threads), profile_(p.profile) {}

mox::mox(Series x_, Series y_, const engine::Params& p, int silent_, engine::Sink& console)
    : mox(std::move(x_), std::move(y_), p, silent_, &console) {
    construct();
}

mox::mox(Series x_, Series y_, const engine::Params& p, engine::Result result, int silent_)
    : mox(std::move(x_), std::move(y_), p, silent_, &consoleSink()) {
    nPoints = columns > 0 ? static_cast<int>(x.size() / static_cast<size_t>(columns)) : 0;
    // The flag is taken from the parameters and not from the sign of e, and the series are left as
    // given, because the scan behind result has already been made.
    distancePlot = p.distancePlot;
    // The measures use nVectors to limit the histogram slots they read, so it must be set even
    // though nothing is scanned here.
    nVectors = embeddedVectors();
    if (norm == OP) e = engine::patternThreshold;
    adopt(std::move(result));
}

int mox::embeddedVectors() const { return engine::embeddedVectors(nPoints, m, t); }

// The order matters: nPoints feeds nVectors, nVectors feeds makeOP, and the scan needs them all.
void mox::construct() {
    // The division drops an incomplete last row, and the test keeps a column count of 0 from
    // dividing by zero.
    nPoints = columns > 0 ? static_cast<int>(x.size() / static_cast<size_t>(columns)) : 0;
    distancePlot = e < 0.0f;  // false for 0, -0 and NaN
    nVectors = embeddedVectors();
    if (norm == OP) {
        x = makeOP(std::move(x));
        y = makeOP(std::move(y));
        // This replaces the caller's e, so distancePlot has to be derived from it beforehand.
        e = engine::patternThreshold;
    }
    moxvector();
}

// Built afresh from the current fields for each scan, which is how a changed m, t, e or w reaches
// the engine.
engine::Params mox::params(engine::ScanMethod method) const {
    engine::Params p;
    p.mode = static_cast<engine::Mode>(mode);
    p.norm = static_cast<engine::Norm>(norm);
    p.m = m;
    p.t = t;
    p.e = e;
    p.distancePlot = distancePlot;
    p.w = w;
    p.columns = columns;
    p.keepPoints = storePoints != 0;
    p.patternsCoded = true;  // makeOP has turned the series into codes
    p.method = method;
    p.threads = threads_;
    p.profile = profile_;
    return p;
}

// Returns the stored points, or null when storePoints is 0. The pointer is good until the next
// scan, which replaces the points.
const float* mox::scan(engine::ScanMethod method) {
    const std::size_t rowLength = columns > 0 ? static_cast<std::size_t>(columns) : 1;
    // The rows are views into x and y, which stay untouched while the analysis runs.
    const engine::Rows xRows{x.data(), 0, static_cast<std::size_t>(nPoints > 0 ? nPoints : 0)};
    const engine::Rows yRows{y.data(), 0, y.size() / rowLength};
    ObjectSink sink(*console_, silent != 0);
    adopt(engine::analyse(xRows, yRows, params(method), sink));
    return storePoints ? points.data() : nullptr;
}

// Takes over the result's vectors by moving them, so r is used up. Each histogram gets its end
// mark here, in one place for scanned and for supplied results.
void mox::adopt(engine::Result r) {
    take(histL, r.histL);
    take(histV, r.histV);
    take(histW, r.histW);
    take(cumhistL, r.cumhistL);
    take(cumhistV, r.cumhistV);
    take(histT1, r.histT1);
    take(histT2, r.histT2);
    points = std::move(r.points);
    // The caller of scan gets a bare pointer without a length, and these three values show where
    // the points end.
    if (storePoints) points.insert(points.end(), {-9999.0f, -9999.0f, -9999.0f});
    nRecurrences = r.nRecurrences;
    lagCounts = std::move(r.lagCounts);
    rr = r.summary.rr;
    l_max = r.summary.l_max;
    v_max = r.summary.v_max;
    w_max = r.summary.w_max;
    w_prob = r.summary.w_prob;
    div = r.summary.div;
    f_min = r.summary.f_min;
    t1 = r.summary.t1;
    t2 = r.summary.t2;
}

const float* mox::moxvector() { return scan(method_); }

// Forces the comparison of all pairs for this one scan; method_ is unchanged, so a later set goes
// back to the method chosen at construction.
const float* mox::plainScan() { return scan(engine::ScanMethod::allPairs); }

const float* mox::set(float e_) {
    e = e_;
    nVectors = embeddedVectors();
    return moxvector();
}

const float* mox::set(int m_, int t_) {
    m = m_;
    t = t_;
    // The number of embedded vectors depends on m and t, so it must be renewed before the scan,
    // and the histogram views rely on it afterwards.
    nVectors = embeddedVectors();
    return moxvector();
}

const float* mox::set(int m_, int t_, float e_) {
    m = m_;
    t = t_;
    e = e_;
    nVectors = embeddedVectors();
    return moxvector();
}

// The number of vectors does not depend on w, so nVectors can stay as it is.
const float* mox::setTheiler(long w_) {
    w = static_cast<int>(w_);
    return moxvector();
}

engine::Measures mox::measures(int l_min, int v_min) const {
    // The summary is rebuilt from the fields by position, so this order must follow that of
    // engine::Summary.
    const engine::Summary s{rr, l_max, v_max, w_max, w_prob, div, f_min, t1, t2};
    return engine::measuresOf(s, engine::lengthsOf(histL, nVectors, 1), engine::lengthsOf(histV, nVectors, 1),
                              engine::lengthsOf(histW, nVectors, 1), distancePlot, l_min, v_min);
}

float mox::det(int l_min) const { return engine::det(lengths(histL, nVectors), l_min, distancePlot); }
float mox::lam(int v_min) const { return engine::lam(lengths(histV, nVectors), v_min, distancePlot); }
float mox::l_mean(int l_min) const { return engine::meanLength(lengths(histL, nVectors), l_min, distancePlot); }
float mox::tt(int v_min) const { return engine::meanLength(lengths(histV, nVectors), v_min, distancePlot); }
// Here the caller chooses the minimal white line length, whereas measures uses the fixed
// whiteLineMin.
float mox::w_mean(int w_min) const { return engine::meanLength(lengths(histW, nVectors), w_min, distancePlot); }
float mox::l_entr(int l_min) const { return engine::entropy(lengths(histL, nVectors), l_min, distancePlot); }
float mox::v_entr(int v_min) const { return engine::entropy(lengths(histV, nVectors), v_min, distancePlot); }
float mox::w_entr(int w_min) const { return engine::entropy(lengths(histW, nVectors), w_min, distancePlot); }

long double mox::distance(const float* a, const float* b) const {
    // The middle value is the step in floats from one embedded component to the next: t = 2 with 3
    // columns gives 6. The product is formed in long.
    const norms::Shape shape{m, static_cast<long>(t) * columns, columns};
    switch (norm) {
    case EUCLIDEAN: return norms::Euclidean{shape}(a, b);
    case MAX: return norms::Maximum{shape}(a, b);
    case MIN: return norms::Minimum{shape}(a, b);
    case OP: return norms::OrderPattern{}(a, b);
    default: return 0.0L;
    }
}

mox::Series mox::makeOP(Series series) {
    if (!engine::orderPatterns(series, columns, m, t, nVectors, patternBuffer)) {
        // Both series pass through here, and opWarned limits the object to one warning.
        if (!opWarned) console_->warning(engine::patternsNotCreated);
        opWarned = true;
    }
    return series;
}

// Tries the arrangements of a[k..] by swapping each element into place k and recursing. It returns
// the running number of the first non-decreasing one, or 0 if there is none. With count at 0, {2,
// 1} gives 2 and a sorted array gives 1. The number of arrangements grows as the factorial of m *
// columns.
std::int64_t mox::permute(int k, float* a, std::int64_t& count) {
    const int n = m * columns;
    std::int64_t result = 0;
    for (int i = k; i < n; ++i) {
        float keep = a[i];
        a[i] = a[k];
        a[k] = keep;
        // With the last place reached the arrangement is complete, so it is numbered and tested.
        if (k == n - 1) {
            ++count;
            if (nonDecreasing(a, n)) result = count;
        } else {
            const std::int64_t found = permute(k + 1, a, count);
            if (found != 0) return found;  // the found arrangement is left in place
        }
        // Undoing the swap gives the next i the same starting arrangement; without it some
        // arrangements would repeat and others be missed.
        keep = a[i];
        a[i] = a[k];
        a[k] = keep;
    }
    return result;
}

int mox::swap(float& a, float& b) {
    const float keep = a;
    a = b;
    b = keep;
    return 0;
}
