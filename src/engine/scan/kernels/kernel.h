#pragma once

// The innermost loops of the fast scan, one file per instruction set, each compiled with its
// own flags: for a range of candidate vectors, the estimate of their distance from a query
// vector (and, in a wide kernel, the filter that sorts them into inside, undecided and out).
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine::scan {

// How the double estimate of a norm combines the component differences.
enum class Combine { Squares, Largest, Sum };

// Components of vectors held column-wise: component k of the vector at position p is
// coord[k * count + p].
struct Components {
    const float* coord;
    size_t count;
    int dims;
};

using EstimateFn = void (*)(const Components&, int, size_t, const double*, double*);
using FilterFn = void (*)(const Components&, const int*, int, size_t, const float*, float, float, int*, size_t&, int*,
                         size_t&);

// One kernel: its instances for each norm combination and vector length.
struct Kernel {
    const char* name;
    bool (*available)();                        // whether the processor has its instructions
    EstimateFn (*estimate)(Combine, int dims);  // the double estimate
    FilterFn (*filter)(Combine, int dims);      // the single-precision filter; nullptr for none
};

extern const Kernel portableKernel;
#if defined(__x86_64__)
extern const Kernel avx2Kernel;    // 256-bit vectors, BMI1/2 and POPCNT
extern const Kernel avx512Kernel;  // the same and 512-bit vectors (AVX-512 F)
#endif

// Internal linkage: every file that includes these compiles its own copy with its own
// instructions, and no copy can stand in for another at link time.
namespace {

inline const float* columnOf(const Components& index, int k) { return index.coord + static_cast<size_t>(k) * index.count; }

// One step of a norm's estimate: the running value with the next component difference.
template <Combine combine, class T>
T accumulate(T acc, T diff) {
    if constexpr (combine == Combine::Squares) return acc + diff * diff;
    else if constexpr (combine == Combine::Largest) return std::max(acc, std::fabs(diff));
    else return acc + std::fabs(diff);
}

// The double estimate, under `combine`, of the distance from q to the vectors at sorted
// positions begin .. begin + len - 1 (squared for Squares).  Dims is the vector length when it
// is small enough to unroll, 0 otherwise.
template <Combine combine, int Dims>
void estimateFixed(const Components& index, int begin, size_t len, const double* q, double* out) {
    const int dims = Dims > 0 ? Dims : index.dims;
    if (Dims > 0) {
        const float* c[Dims > 0 ? Dims : 1];
        double qk[Dims > 0 ? Dims : 1];
        for (int k = 0; k < dims; ++k) {
            c[k] = columnOf(index, k) + begin;
            qk[k] = q[k];
        }
        for (size_t p = 0; p < len; ++p) {
            double acc = 0.0;
#pragma GCC unroll 8
            for (int k = 0; k < Dims; ++k) acc = accumulate<combine>(acc, static_cast<double>(c[k][p]) - qk[k]);
            out[p] = acc;
        }
        return;
    }
    std::fill(out, out + len, 0.0);
    for (int k = 0; k < dims; ++k) {
        const float* c = columnOf(index, k) + begin;
        const double qk = q[k];
        for (size_t p = 0; p < len; ++p) out[p] = accumulate<combine>(out[p], static_cast<double>(c[p]) - qk);
    }
}


// The instance of a family of functions templated on the norm's combination and the vector
// length (unrolled up to 6, 0 for any longer): Family::of<combine, Dims> names each.
template <class Family, Combine combine>
typename Family::Fn instanceFor(int dims) {
    switch (dims) {
    case 1: return Family::template of<combine, 1>;
    case 2: return Family::template of<combine, 2>;
    case 3: return Family::template of<combine, 3>;
    case 4: return Family::template of<combine, 4>;
    case 5: return Family::template of<combine, 5>;
    case 6: return Family::template of<combine, 6>;
    default: return Family::template of<combine, 0>;
    }
}

template <class Family>
typename Family::Fn instanceFor(Combine combine, int dims) {
    switch (combine) {
    case Combine::Squares: return instanceFor<Family, Combine::Squares>(dims);
    case Combine::Largest: return instanceFor<Family, Combine::Largest>(dims);
    default: return instanceFor<Family, Combine::Sum>(dims);
    }
}

}  // namespace

}  // namespace engine::scan
