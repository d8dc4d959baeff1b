// The kernel for x86-64 processors with 256-bit vectors (AVX2), BMI1/2 and POPCNT; this file
// alone is compiled for those instructions, and the kernel is chosen only where they exist.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#include "engine/scan/kernels/kernel.h"

namespace engine::scan {

namespace {

// For each 8-bit mask, the positions of its set bits, first to last: one shuffle then packs
// the lanes of a vector whose bits are set.
struct PackTable {
    std::uint8_t lane[256][8];
    constexpr PackTable() : lane() {
        for (int mask = 0; mask < 256; ++mask) {
            int count = 0;
            for (int b = 0; b < 8; ++b)
                if (mask & (1 << b)) lane[mask][count++] = static_cast<std::uint8_t>(b);
        }
    }
};
constexpr PackTable packTable;

// The single-precision estimate, under `combine`, of the distance from q to the vectors at
// sorted positions begin .. begin + len - 1 (squared for Squares), eight at a time.  The rows
// of those whose estimate lies below inBound are packed into inside, of those between inBound
// and outBound into band, where only the exact computation can decide; the counts are added
// to nInside and nBand.  Each list needs room for len + 8 more entries.
template <Combine combine, int Dims>
void filterWide(const Components& index, const int* rows, int begin, size_t len, const float* q,
                                float inBound, float outBound, int* inside, size_t& nInside, int* band,
                                size_t& nBand) {
    const int dims = Dims > 0 ? Dims : index.dims;
    const __m256 inLimit = _mm256_set1_ps(inBound);
    const __m256 outLimit = _mm256_set1_ps(outBound);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    // One component's term of the estimate of eight vectors, from the component's values at
    // the sorted positions from `at` on; and the running estimate with a term.  The first term
    // alone is the estimate that 0 combined with it would give, exactly.
    auto term = [&](const float* at, const __m256& qk) {
        const __m256 diff = _mm256_sub_ps(_mm256_loadu_ps(at), qk);
        return combine == Combine::Squares ? _mm256_mul_ps(diff, diff) : _mm256_andnot_ps(sign, diff);
    };
    auto combined = [](const __m256& acc, const __m256& t) {
        return combine == Combine::Largest ? _mm256_max_ps(acc, t) : _mm256_add_ps(acc, t);
    };
    // Vectors short enough to unroll keep their components' columns and the query in
    // registers through the loop.
    constexpr int held = Dims > 0 ? Dims : 1;
    const float* column[held];
    __m256 query[held];
    for (int k = 0; k < held; ++k) {
        column[k] = columnOf(index, k) + begin;
        query[k] = _mm256_set1_ps(q[k]);
    }
    rows += begin;
    size_t in = nInside, open = nBand, p = 0;
    for (; p + 8 <= len; p += 8) {
        __m256 acc = term(column[0] + p, query[0]);
        if constexpr (Dims > 0) {
#pragma GCC unroll 8
            for (int k = 1; k < Dims; ++k) acc = combined(acc, term(column[k] + p, query[k]));
        } else {
            for (int k = 1; k < dims; ++k) acc = combined(acc, term(columnOf(index, k) + begin + p, _mm256_set1_ps(q[k])));
        }
        const unsigned inMask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(acc, inLimit, _CMP_LT_OQ)));
        const unsigned outMask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(acc, outLimit, _CMP_LE_OQ)));
        const __m256i lanes =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(packTable.lane[inMask])));
        const __m256i rowsHere = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(inside + in), _mm256_permutevar8x32_epi32(rowsHere, lanes));
        in += static_cast<size_t>(_mm_popcnt_u32(inMask));
        for (unsigned undecided = outMask & ~inMask; undecided != 0; undecided &= undecided - 1)
            band[open++] = rows[p + static_cast<size_t>(__builtin_ctz(undecided))];
    }
    for (; p < len; ++p) {
        float acc = 0.0f;
        for (int k = 0; k < dims; ++k) acc = accumulate<combine>(acc, columnOf(index, k)[static_cast<size_t>(begin) + p] - q[k]);
        inside[in] = rows[p];
        in += acc < inBound;
        band[open] = rows[p];
        open += acc >= inBound && acc <= outBound;
    }
    nInside = in;
    nBand = open;
}

// The double estimate, compiled for this kernel: the same operations in the same order,
// four lanes at a time.
struct WideEstimates {
    using Fn = EstimateFn;
    template <Combine combine, int Dims>
    static constexpr Fn of = estimateFixed<combine, Dims>;
};

struct WideFilters {
    using Fn = FilterFn;
    template <Combine combine, int Dims>
    static constexpr Fn of = filterWide<combine, Dims>;
};


bool hasInstructions() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                            __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return has;
}

EstimateFn wideEstimate(Combine combine, int dims) { return instanceFor<WideEstimates>(combine, dims); }
FilterFn wideFilter(Combine combine, int dims) { return instanceFor<WideFilters>(combine, dims); }

}  // namespace

const Kernel avx2Kernel{"avx2", hasInstructions, wideEstimate, wideFilter};

}  // namespace engine::scan
#endif
