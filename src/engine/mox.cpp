#include "engine/mox.h"

// Not yet written: construction stores the parameters only.
mox::mox(Series x_, Series y_, int columns_, int m_, int t_, float e_, int w_, int silent_,
         int storePoints_, int mode_, int norm_)
    : e(e_), nRecurrences(0), m(m_), t(t_), columns(columns_), silent(silent_),
      storePoints(storePoints_), mode(mode_), norm(norm_), distancePlot(e_ < 0.0f),
      opWarned(false), x(std::move(x_)), y(std::move(y_)), nPoints(0), nVectors(0), l_max(0),
      v_max(0), w_max(0), w_prob(0), w(w_), rr(0.0f), div(0.0f), f_min(0.0f), t1(0.0f), t2(0.0f) {}

mox::mox(Series data, int columns_, int m_, int t_, float e_, int w_, int silent_, int storePoints_)
    : mox(std::move(data), Series(), columns_, m_, t_, e_, w_, silent_, storePoints_, MOX, EUCLIDEAN) {}

long double mox::distance(const float*, const float*) const { return 0.0L; }
const float* mox::set(float) { return nullptr; }
const float* mox::set(int, int) { return nullptr; }
const float* mox::set(int, int, float) { return nullptr; }
const float* mox::setTheiler(long) { return nullptr; }
const float* mox::moxvector() { return nullptr; }
