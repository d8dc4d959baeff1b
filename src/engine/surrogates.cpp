#include "engine/surrogates.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/argsort.h"
#include "engine/random.h"

// Surrogates of rows x_0 .. x_{R-1} of C columns, made from the rows as given.  Ranks are by
// value, equal values (-0 and +0 among them) by row index; a series in double is ranked by its
// values rounded to float (argsort.h).  Surrogate k draws from its own stream of one generator,
// Pcg32(seed, k) (random.h), so it does not depend on which other surrogates are made, nor
// where.  Fourier transforms are FFTW's real-to-complex and back in double precision,
// X_f = sum_j x_j e^{-2 pi i f j / R}, f = 0 .. floor(R / 2); the series back from a transform
// is ranked before its division by R.
//
// shuffle: the rows in a random order, by Fisher-Yates: for j = R-1 down to 1, swap rows j and
//   below(j + 1).  A row's columns stay together.
// ft: phases phi_f = 2 pi uniform(), drawn for f = 1 .. floor((R - 1) / 2) in order; every
//   column's X_f is turned by the same e^{i phi_f}, so the columns' cross-spectrum is kept;
//   X_0 and, for even R, the Nyquist term X_{R/2} are kept.  The inverse transform divided by
//   R, rounded to float.
// aaft: R Gaussians (Box-Muller, random.h) drawn first and sorted, one set for all the columns,
//   then the phases as ft.  Each column on its own: the sorted Gaussians placed in the column's
//   rank order, that series phase-randomised by the shared phases, and the column's sorted
//   values placed in the rank order of the result.
// iaaft: the rows first in a random order, as shuffle (one permutation for all the columns);
//   then, column by column, repeatedly: the amplitudes |X_f| of the data imposed on the current
//   series' transform, its phases kept (a zero term takes phase 0), the inverse transform, and
//   the column's sorted values placed in the rank order of the result.  A column stops when its
//   rank order is that of the step before, or after `iterations` steps; it holds exactly the
//   data's values.
// Spectral error: sqrt(sum (|S_f| - |X_f|)^2 / sum |X_f|^2), the sums over f = 0 .. floor(R/2)
//   and every column, S the surrogate's transform and X the data's.
namespace engine {
namespace {

// The forward and backward plans of one length, made once and kept for the process.
struct Plans {
    fftw_plan forward;   // real to complex
    fftw_plan backward;  // complex to real, unnormalised
};

// The plans of length n, made on the first call for n.  Precondition: 1 <= n < 2^31.
Plans plansFor(std::size_t n) {
    static std::mutex lock;                                   // FFTW's planner is not thread-safe
    static auto* cache = new std::map<std::size_t, Plans>();  // never freed: plans outlive every caller
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = cache->find(n);
    if (found != cache->end()) return found->second;
    double* real = fftw_alloc_real(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    const int length = static_cast<int>(n);
    const Plans plans{fftw_plan_dft_r2c_1d(length, real, spectrum, FFTW_ESTIMATE),
                      fftw_plan_dft_c2r_1d(length, spectrum, real, FFTW_ESTIMATE)};
    fftw_free(spectrum);
    fftw_free(real);
    cache->emplace(n, plans);
    return plans;
}

// A series and its transform in buffers from fftw_malloc, so every caller executes the shared
// plans on the alignment they were made for.
class Transform {
public:
    explicit Transform(std::size_t n)
        : n_(n), plans_(plansFor(n)), real(fftw_alloc_real(n)), spectrum(fftw_alloc_complex(n / 2 + 1)) {}
    ~Transform() {
        fftw_free(spectrum);
        fftw_free(real);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // spectrum = the transform of real.
    void forward() { fftw_execute_dft_r2c(plans_.forward, real, spectrum); }
    // real = R times the inverse transform of spectrum; spectrum is overwritten.
    void backward() { fftw_execute_dft_c2r(plans_.backward, spectrum, real); }
    std::size_t terms() const { return n_ / 2 + 1; }

private:
    std::size_t n_;  // the series' length R
    Plans plans_;    // shared by every Transform of this length

public:
    double* real;            // R values
    fftw_complex* spectrum;  // terms f = 0 .. R/2
};

// The rows a surrogate is made from, counted from x.begin.
struct Series {
    const Rows& x;  // the data's rows
    int columns;    // values per row
    std::size_t rows() const { return x.end - x.begin; }
    // Column c of row j (row x.begin + j of the data).
    float at(std::size_t j, int c) const {
        return x.values[(x.begin + j) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
    }
};

// Fisher-Yates: a random order of 0 .. n-1.
std::vector<std::uint32_t> permutation(std::size_t n, Pcg32& random) {
    std::vector<std::uint32_t> order(n);
    for (std::size_t j = 0; j < n; ++j) order[j] = static_cast<std::uint32_t>(j);
    for (std::size_t j = n; j-- > 1;) std::swap(order[j], order[random.below(static_cast<std::uint32_t>(j + 1))]);
    return order;
}

// e^{i phi_f} for f = 1 .. floor((R - 1) / 2), at index f; index 0 unused.
std::vector<double> rotations(std::size_t n, Pcg32& random) {
    const std::size_t phases = (n - 1) / 2;
    std::vector<double> turn(2 * (phases + 1), 0.0);
    for (std::size_t f = 1; f <= phases; ++f) {
        const double phi = 6.283185307179586 * random.uniform();
        turn[2 * f] = std::cos(phi);
        turn[2 * f + 1] = std::sin(phi);
    }
    return turn;
}

// transform.real, R times phase-randomised by `turn`.
void randomisePhases(Transform& transform, const std::vector<double>& turn) {
    transform.forward();
    const std::size_t phases = turn.size() / 2 - 1;
    for (std::size_t f = 1; f <= phases; ++f) {
        double* term = transform.spectrum[f];
        const double re = term[0], im = term[1];
        term[0] = re * turn[2 * f] - im * turn[2 * f + 1];
        term[1] = re * turn[2 * f + 1] + im * turn[2 * f];
    }
    transform.backward();
}

// The models as defined at the top, each drawing from `random` in the order given there.
std::vector<float> shuffled(const Series& s, Pcg32& random) {
    const std::size_t n = s.rows();
    const auto width = static_cast<std::size_t>(s.columns);
    const std::vector<std::uint32_t> order = permutation(n, random);
    std::vector<float> out(n * width);
    for (std::size_t j = 0; j < n; ++j)
        std::memcpy(&out[j * width], &s.x.values[(s.x.begin + order[j]) * width], width * sizeof(float));
    return out;
}

std::vector<float> phaseRandomised(const Series& s, Pcg32& random) {
    const std::size_t n = s.rows();
    const auto width = static_cast<std::size_t>(s.columns);
    const std::vector<double> turn = rotations(n, random);
    Transform transform(n);
    std::vector<float> out(n * width);
    for (int c = 0; c < s.columns; ++c) {
        for (std::size_t j = 0; j < n; ++j) transform.real[j] = s.at(j, c);
        randomisePhases(transform, turn);
        for (std::size_t j = 0; j < n; ++j)
            out[j * width + static_cast<std::size_t>(c)] = static_cast<float>(transform.real[j] / static_cast<double>(n));
    }
    return out;
}

std::vector<float> amplitudeAdjusted(const Series& s, Pcg32& random) {
    const std::size_t n = s.rows();
    const auto width = static_cast<std::size_t>(s.columns);
    std::vector<double> gaussians(n);
    for (double& g : gaussians) g = random.gaussian();
    std::sort(gaussians.begin(), gaussians.end());
    const std::vector<double> turn = rotations(n, random);
    Transform transform(n);
    std::vector<float> column(n), sorted(n);
    std::vector<std::uint32_t> order(n);
    ArgsortBuffers buffers;
    std::vector<float> out(n * width);
    for (int c = 0; c < s.columns; ++c) {
        for (std::size_t j = 0; j < n; ++j) column[j] = s.at(j, c);
        argsort(column.data(), n, order.data(), buffers);
        for (std::size_t i = 0; i < n; ++i) {
            sorted[i] = column[order[i]];
            transform.real[order[i]] = gaussians[i];
        }
        randomisePhases(transform, turn);
        argsort(transform.real, n, order.data(), buffers);
        for (std::size_t i = 0; i < n; ++i) out[order[i] * width + static_cast<std::size_t>(c)] = sorted[i];
    }
    return out;
}

std::vector<float> iterated(const Series& s, Pcg32& random, int iterations) {
    const std::size_t n = s.rows();
    const auto width = static_cast<std::size_t>(s.columns);
    const std::vector<std::uint32_t> start = permutation(n, random);
    Transform transform(n);
    std::vector<double> amplitude(transform.terms());
    std::vector<float> sorted(n), current(n);
    std::vector<std::uint32_t> order(n), before(n);
    ArgsortBuffers buffers;
    std::vector<float> out(n * width);
    for (int c = 0; c < s.columns; ++c) {
        for (std::size_t j = 0; j < n; ++j) {
            sorted[j] = s.at(j, c);
            transform.real[j] = sorted[j];
            current[j] = s.at(start[j], c);
        }
        std::sort(sorted.begin(), sorted.end());
        transform.forward();
        for (std::size_t f = 0; f < amplitude.size(); ++f)
            amplitude[f] = std::sqrt(transform.spectrum[f][0] * transform.spectrum[f][0] +
                                     transform.spectrum[f][1] * transform.spectrum[f][1]);
        for (int step = 0; step < iterations; ++step) {
            for (std::size_t j = 0; j < n; ++j) transform.real[j] = current[j];
            transform.forward();
            for (std::size_t f = 0; f < amplitude.size(); ++f) {
                double* term = transform.spectrum[f];
                const double size = std::sqrt(term[0] * term[0] + term[1] * term[1]);
                if (size > 0) {
                    const double scale = amplitude[f] / size;
                    term[0] *= scale;
                    term[1] *= scale;
                } else {
                    term[0] = amplitude[f];
                    term[1] = 0;
                }
            }
            transform.backward();
            argsort(transform.real, n, order.data(), buffers);
            for (std::size_t i = 0; i < n; ++i) current[order[i]] = sorted[i];
            if (step > 0 && order == before) break;
            order.swap(before);
        }
        for (std::size_t j = 0; j < n; ++j) out[j * width + static_cast<std::size_t>(c)] = current[j];
    }
    return out;
}

}  // namespace

std::vector<float> surrogate(const Rows& x, int columns, NullModel model, std::uint64_t seed, std::uint64_t k,
                             int iterations) {
    const Series s{x, columns};
    Pcg32 random(seed, k);
    switch (model) {
    case NullModel::shuffle: return shuffled(s, random);
    case NullModel::ft: return phaseRandomised(s, random);
    case NullModel::aaft: return amplitudeAdjusted(s, random);
    case NullModel::iaaft: return iterated(s, random, iterations);
    }
    return {};
}

double spectralError(const Rows& x, int columns, const std::vector<float>& surrogate) {
    const Series s{x, columns};
    const std::size_t n = s.rows();
    const auto width = static_cast<std::size_t>(columns);
    Transform data(n), made(n);
    double difference = 0, power = 0;
    for (int c = 0; c < columns; ++c) {
        for (std::size_t j = 0; j < n; ++j) {
            data.real[j] = s.at(j, c);
            made.real[j] = surrogate[j * width + static_cast<std::size_t>(c)];
        }
        data.forward();
        made.forward();
        for (std::size_t f = 0; f < data.terms(); ++f) {
            const double a = std::hypot(data.spectrum[f][0], data.spectrum[f][1]);
            const double b = std::hypot(made.spectrum[f][0], made.spectrum[f][1]);
            difference += (b - a) * (b - a);
            power += a * a;
        }
    }
    return power > 0 ? std::sqrt(difference / power) : 0.0;
}

const char* nullModelName(NullModel model) {
    switch (model) {
    case NullModel::shuffle: return "shuffle";
    case NullModel::ft: return "ft";
    case NullModel::aaft: return "aaft";
    case NullModel::iaaft: return "iaaft";
    }
    return "";
}

bool nullModelOf(const char* name, NullModel& model) {
    for (const NullModel m : {NullModel::shuffle, NullModel::ft, NullModel::aaft, NullModel::iaaft}) {
        if (std::strcmp(name, nullModelName(m)) == 0) {
            model = m;
            return true;
        }
    }
    return false;
}

}  // namespace engine
