// The kernel for x86-64 processors with 512-bit vectors (AVX-512 F): the filter of the avx2
// kernel on sixteen lanes, with the same single-precision operations in the same order, so
// it sorts every candidate as that one does.  This file alone is compiled for those
// instructions, without contracting a product and a sum into one rounding, and the kernel is
// chosen only where they exist.
#if defined(__x86_64__)
#include <immintrin.h>

#include "engine/scan/kernels/kernel.h"

namespace engine::scan {

namespace {

// The single-precision estimate, under `combine`, of the distance from q to the vectors at
// sorted positions begin .. begin + len - 1 (squared for Squares), sixteen at a time.  The rows
// of those whose estimate lies below inBound are packed into inside, of those between inBound
// and outBound into band, where only the exact computation can decide; the counts are added
// to nInside and nBand.  Each list needs room for len + 16 more entries.
template <Combine combine, int Dims>
void filterWidest(const Components& index, const int* rows, int begin, size_t len, const float* q, float inBound,
                  float outBound, int* inside, size_t& nInside, int* band, size_t& nBand) {
    const int dims = Dims > 0 ? Dims : index.dims;
    const __m512 inLimit = _mm512_set1_ps(inBound);
    const __m512 outLimit = _mm512_set1_ps(outBound);
    const __m512i magnitude = _mm512_set1_epi32(0x7fffffff);
    // One component's term of the estimate of the lanes in `lanes`, from the component's
    // values at the sorted positions from `at` on (0 in the other lanes); and the running
    // estimate with a term.  The first term alone is the estimate that 0 combined with it
    // would give, exactly.
    auto term = [&](const float* at, const __m512& qk, __mmask16 lanes) {
        const __m512 diff = _mm512_sub_ps(_mm512_maskz_loadu_ps(lanes, at), qk);
        return combine == Combine::Squares
                   ? _mm512_mul_ps(diff, diff)
                   : _mm512_castsi512_ps(_mm512_and_epi32(magnitude, _mm512_castps_si512(diff)));
    };
    // The masked forms with every lane set: the plain ones start from an undefined vector,
    // which the compiler takes for an uninitialised one.
    auto combined = [](const __m512& acc, const __m512& t) {
        return combine == Combine::Largest ? _mm512_mask_max_ps(acc, 0xffff, acc, t) : _mm512_add_ps(acc, t);
    };
    constexpr int held = Dims > 0 ? Dims : 1;
    const float* column[held];
    __m512 query[held];
    for (int k = 0; k < held; ++k) {
        column[k] = columnOf(index, k) + begin;
        query[k] = _mm512_set1_ps(q[k]);
    }
    rows += begin;
    size_t in = nInside, open = nBand;
    // Sixteen lanes at a time; the last step takes the lanes left, the others masked off.
    auto step = [&](size_t p, __mmask16 lanes) {
        __m512 acc = term(column[0] + p, query[0], lanes);
        if constexpr (Dims > 0) {
#pragma GCC unroll 8
            for (int k = 1; k < Dims; ++k) acc = combined(acc, term(column[k] + p, query[k], lanes));
        } else {
            for (int k = 1; k < dims; ++k)
                acc = combined(acc, term(columnOf(index, k) + begin + p, _mm512_set1_ps(q[k]), lanes));
        }
        const __mmask16 inMask = _mm512_mask_cmp_ps_mask(lanes, acc, inLimit, _CMP_LT_OQ);
        const __mmask16 outMask = _mm512_mask_cmp_ps_mask(lanes, acc, outLimit, _CMP_LE_OQ);
        const __m512i rowsHere = _mm512_maskz_loadu_epi32(lanes, rows + p);
        // Packed in a register and stored whole: a packing store to memory is slow on some
        // processors.
        _mm512_storeu_si512(inside + in, _mm512_maskz_compress_epi32(inMask, rowsHere));
        in += static_cast<size_t>(__builtin_popcount(inMask));
        const __mmask16 undecided = static_cast<__mmask16>(outMask & ~inMask);
        if (undecided != 0) {
            _mm512_storeu_si512(band + open, _mm512_maskz_compress_epi32(undecided, rowsHere));
            open += static_cast<size_t>(__builtin_popcount(undecided));
        }
    };
    size_t p = 0;
    for (; p + 16 <= len; p += 16) step(p, static_cast<__mmask16>(0xffff));
    if (p < len) step(p, static_cast<__mmask16>((1u << (len - p)) - 1));
    nInside = in;
    nBand = open;
}

// The double estimate, compiled for this kernel: the same operations in the same order.
struct WidestEstimates {
    using Fn = EstimateFn;
    template <Combine combine, int Dims>
    static constexpr Fn of = estimateFixed<combine, Dims>;
};

struct WidestFilters {
    using Fn = FilterFn;
    template <Combine combine, int Dims>
    static constexpr Fn of = filterWidest<combine, Dims>;
};

bool hasInstructions() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
                            __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                            __builtin_cpu_supports("popcnt");
    return has;
}

EstimateFn widestEstimate(Combine combine, int dims) { return instanceFor<WidestEstimates>(combine, dims); }
FilterFn widestFilter(Combine combine, int dims) { return instanceFor<WidestFilters>(combine, dims); }

}  // namespace

const Kernel avx512Kernel{"avx512", hasInstructions, widestEstimate, widestFilter};

}  // namespace engine::scan
#endif
