#include "engine/mox.h"

#include <algorithm>
#include <limits>

mox::mox(Series x_, Series y_, int columns_, int m_, int t_, float e_, int w_, int silent_,
         int storePoints_, int mode_, int norm_)
    : e(e_), nRecurrences(0), m(m_), t(t_), columns(columns_), silent(silent_),
      storePoints(storePoints_), mode(mode_), norm(norm_), distancePlot(false), opWarned(false),
      x(std::move(x_)), y(std::move(y_)), nPoints(0), nVectors(0), l_max(0), v_max(0), w_max(0),
      w_prob(0), w(w_), rr(0.0f), div(0.0f), f_min(0.0f), t1(0.0f), t2(0.0f) {
    construct();
}

mox::mox(Series data, int columns_, int m_, int t_, float e_, int w_, int silent_, int storePoints_)
    : mox(std::move(data), Series(), columns_, m_, t_, e_, w_, silent_, storePoints_, MOX, EUCLIDEAN) {}

int mox::embeddedVectors() const {
    // (m - 1) * t can pass 2^62: formed in 64 bits, and a count beyond the int range, which
    // leaves no vector inside the series either way, is held at its bound.
    const long long count = static_cast<long long>(nPoints) - (static_cast<long long>(m) - 1) * t;
    return static_cast<int>(std::clamp<long long>(count, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

void mox::construct() {
    nPoints = columns > 0 ? static_cast<int>(x.size() / static_cast<size_t>(columns)) : 0;
    distancePlot = e < 0.0f;  // false for 0, -0 and NaN
    nVectors = embeddedVectors();
    if (norm == OP) {
        x = makeOP(std::move(x));
        y = makeOP(std::move(y));
        e = 0.001f;
    }
    moxvector();
}

const float* mox::set(float e_) {
    e = e_;
    nVectors = embeddedVectors();
    return moxvector();
}

const float* mox::set(int m_, int t_) {
    m = m_;
    t = t_;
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

const float* mox::setTheiler(long w_) {
    w = static_cast<int>(w_);
    return moxvector();
}
