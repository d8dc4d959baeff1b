#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "engine/surrogates.h"
#include "tools/series.h"

namespace {

using engine::NullModel;

constexpr NullModel allModels[] = {NullModel::shuffle, NullModel::ft, NullModel::aaft, NullModel::iaaft};

// Rows of two columns: Lorenz x on a grid of 0.1 (many ties) and its cube, a static transform.
std::vector<float> twoColumns(long rows) {
    std::vector<float> x;
    for (double v : series::lorenzX(rows, 7)) {
        const double rounded = std::round(v * 10) / 10;
        x.push_back(static_cast<float>(rounded));
        x.push_back(static_cast<float>(rounded * rounded * rounded / 100));
    }
    return x;
}

std::vector<float> columnOf(const std::vector<float>& rows, int columns, int c, std::size_t begin, std::size_t end) {
    std::vector<float> out;
    for (std::size_t j = begin; j < end; ++j) out.push_back(rows[j * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)]);
    return out;
}

// The transform by its definition, X_f = sum_j x_j e^{-2 pi i f j / R}, f = 0 .. R/2.
std::vector<std::complex<double>> naiveTransform(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (std::size_t f = 0; f < out.size(); ++f)
        for (std::size_t j = 0; j < n; ++j)
            out[f] += static_cast<double>(x[j]) * std::polar(1.0, -2 * 3.141592653589793 * static_cast<double>(f * j % n) / static_cast<double>(n));
    return out;
}

std::vector<float> make(const std::vector<float>& rows, int columns, std::size_t begin, std::size_t end, NullModel model,
                        std::uint64_t seed, std::uint64_t k, int iterations = 100) {
    return engine::surrogate({rows.data(), begin, end}, columns, model, seed, k, iterations);
}

// Values kept exactly: whole rows by shuffle, each column by aaft and iaaft, on rows 5 .. 5+R
// of a series with many ties, for odd and even R.
TEST(Surrogates, KeepTheDataValues) {
    const std::vector<float> x = twoColumns(320);
    for (std::size_t rows : {300u, 301u}) {
        for (NullModel model : {NullModel::shuffle, NullModel::aaft, NullModel::iaaft}) {
            SCOPED_TRACE(std::string(engine::nullModelName(model)) + " R=" + std::to_string(rows));
            const std::vector<float> s = make(x, 2, 5, 5 + rows, model, 11, 1);
            ASSERT_EQ(s.size(), 2 * rows);
            EXPECT_NE(s, std::vector<float>(x.begin() + 10, x.begin() + 10 + 2 * static_cast<long>(rows)));
            if (model == NullModel::shuffle) {
                std::vector<std::pair<float, float>> a, b;
                for (std::size_t j = 0; j < rows; ++j) {
                    a.emplace_back(x[2 * (j + 5)], x[2 * (j + 5) + 1]);
                    b.emplace_back(s[2 * j], s[2 * j + 1]);
                }
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b);
                continue;
            }
            for (int c = 0; c < 2; ++c) {
                std::vector<float> a = columnOf(x, 2, c, 5, 5 + rows), b = columnOf(s, 2, c, 0, rows);
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b) << "column " << c;
            }
        }
    }
}

// ft keeps every amplitude, the mean and the Nyquist term (to float rounding, against the total
// power) and the columns' cross-spectrum, while the values change.
TEST(Surrogates, PhaseRandomisationKeepsTheSpectra) {
    const std::vector<float> x = twoColumns(129);
    for (std::size_t rows : {128u, 129u}) {
        SCOPED_TRACE(rows);
        const std::vector<float> s = make(x, 2, 0, rows, NullModel::ft, 3, 2);
        std::vector<std::complex<double>> data[2], made[2];
        double total[2];  // sqrt(R sum x_j^2): by Parseval, a bound on every |X_f|
        for (int c = 0; c < 2; ++c) {
            data[c] = naiveTransform(columnOf(x, 2, c, 0, rows));
            made[c] = naiveTransform(columnOf(s, 2, c, 0, rows));
            double power = 0, moved = 0;
            for (std::size_t j = 0; j < rows; ++j) {
                const double v = x[2 * j + static_cast<std::size_t>(c)];
                power += v * v;
                moved = std::max(moved, std::fabs(static_cast<double>(s[2 * j + static_cast<std::size_t>(c)] - x[2 * j + static_cast<std::size_t>(c)])));
            }
            total[c] = std::sqrt(power * static_cast<double>(rows));
            const double tolerance = 1e-6 * total[c];
            EXPECT_GT(moved, 1.0);
            EXPECT_NEAR(made[c][0].real(), data[c][0].real(), tolerance);
            if (rows % 2 == 0) {
                EXPECT_NEAR(made[c][rows / 2].real(), data[c][rows / 2].real(), tolerance);
            }
            for (std::size_t f = 0; f < data[c].size(); ++f)
                EXPECT_NEAR(std::abs(made[c][f]), std::abs(data[c][f]), tolerance) << "f = " << f;
        }
        for (std::size_t f = 1; f < data[0].size(); ++f) {
            const std::complex<double> cross = data[0][f] * std::conj(data[1][f]);
            const std::complex<double> kept = made[0][f] * std::conj(made[1][f]);
            EXPECT_LT(std::abs(kept - cross), 2e-6 * total[0] * total[1]) << "f = " << f;
        }
    }
}

// Two identical columns stay identical: the phase shifts, the Gaussians and the starting
// permutation are shared by the columns.
TEST(Surrogates, IdenticalColumnsStayIdentical) {
    std::vector<float> x;
    for (double v : series::lorenzX(200, 3)) x.insert(x.end(), 2, static_cast<float>(v));
    for (NullModel model : allModels) {
        SCOPED_TRACE(engine::nullModelName(model));
        const std::vector<float> s = make(x, 2, 0, 200, model, 9, 4);
        EXPECT_EQ(columnOf(s, 2, 0, 0, 200), columnOf(s, 2, 1, 0, 200));
    }
}

TEST(Surrogates, SpectralErrorOfHandMadeCases) {
    const std::vector<float> x = twoColumns(50);
    std::vector<float> doubled(x);
    for (float& v : doubled) v *= 2;
    const engine::Rows rows{x.data(), 0, 50};
    EXPECT_EQ(engine::spectralError(rows, 2, x), 0.0);
    EXPECT_NEAR(engine::spectralError(rows, 2, doubled), 1.0, 1e-12);  // |2X| - |X| = |X| at every f
}

// AAFT's amplitudes lie far closer to the data's than those of the values in a random order
// (what iaaft starts from; a misplaced Gaussian step leaves AAFT near that); IAAFT's come closer with each iteration, until the ranks settle (by 100
// iterations here: 1000 give the same surrogate).
TEST(Surrogates, IterationBringsTheAmplitudesCloser) {
    const std::vector<float> x = twoColumns(1000);
    const engine::Rows rows{x.data(), 0, 1000};
    for (std::uint64_t k : {1u, 2u}) {
        SCOPED_TRACE(k);
        auto error = [&](int iterations) { return engine::spectralError(rows, 2, make(x, 2, 0, 1000, NullModel::iaaft, 5, k, iterations)); };
        const double none = error(0), first = error(1), tenth = error(10);
        const std::vector<float> last = make(x, 2, 0, 1000, NullModel::iaaft, 5, k, 100);
        const double settled = engine::spectralError(rows, 2, last);
        const double aaft = engine::spectralError(rows, 2, make(x, 2, 0, 1000, NullModel::aaft, 5, k));
        EXPECT_LT(aaft, none / 2);
        EXPECT_LT(first, none);
        EXPECT_LT(tenth, first);
        EXPECT_LT(settled, tenth);
        EXPECT_LT(settled, aaft);
        EXPECT_EQ(make(x, 2, 0, 1000, NullModel::iaaft, 5, k, 1000), last);
    }
}

TEST(Surrogates, SeedAndIndexChooseTheSurrogate) {
    const std::vector<float> x = twoColumns(100);
    for (NullModel model : allModels) {
        SCOPED_TRACE(engine::nullModelName(model));
        const std::vector<float> s = make(x, 2, 0, 100, model, 1, 1);
        EXPECT_EQ(make(x, 2, 0, 100, model, 1, 1), s);
        EXPECT_NE(make(x, 2, 0, 100, model, 2, 1), s);
        EXPECT_NE(make(x, 2, 0, 100, model, 1, 2), s);
    }
}

// R = 1 gives the data back; R = 2 and 3 give surrogates that keep what their model keeps.
TEST(Surrogates, ShortSeries) {
    const std::vector<float> x = {3, -1, 5, 2, 4, 0};
    for (NullModel model : allModels) {
        for (std::size_t rows = 1; rows <= 3; ++rows) {
            SCOPED_TRACE(std::string(engine::nullModelName(model)) + " R=" + std::to_string(rows));
            const std::vector<float> s = make(x, 2, 0, rows, model, 8, 1);
            ASSERT_EQ(s.size(), 2 * rows);
            if (rows == 1) {
                EXPECT_EQ(s, std::vector<float>(x.begin(), x.begin() + 2));
            }
            if (model == NullModel::ft) continue;
            for (int c = 0; c < 2; ++c) {
                std::vector<float> a = columnOf(x, 2, c, 0, rows), b = columnOf(s, 2, c, 0, rows);
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b);
            }
        }
    }
}

// Three threads making surrogates of lengths not planned before give what one thread gives.
TEST(Surrogates, ThreadsGiveWhatOneThreadGives) {
    const std::vector<float> x = twoColumns(1500);
    auto work = [&](std::size_t end) {
        std::vector<std::vector<float>> made;
        for (NullModel model : allModels)
            for (std::uint64_t k = 1; k <= 3; ++k) made.push_back(make(x, 2, 7, end, model, 21, k));
        return made;
    };
    std::vector<std::vector<float>> together[3];
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 3; ++t) threads.emplace_back([&, t] { together[t] = work(1207 + t); });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < 3; ++t) EXPECT_EQ(together[t], work(1207 + t)) << "thread " << t;
}

TEST(Surrogates, NullModelKeywords) {
    for (NullModel model : allModels) {
        NullModel back = model == NullModel::ft ? NullModel::shuffle : NullModel::ft;
        ASSERT_TRUE(engine::nullModelOf(engine::nullModelName(model), back));
        EXPECT_EQ(back, model);
    }
    NullModel untouched = NullModel::aaft;
    for (const char* word : {"", "FT", "iaaft ", "surrogate"}) EXPECT_FALSE(engine::nullModelOf(word, untouched)) << word;
    EXPECT_EQ(untouched, NullModel::aaft);
}

}  // namespace
