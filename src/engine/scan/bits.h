#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define MOX_WIDE_SCAN 1
// The wide build of the column loop: compiled again for the instructions of the avx2 kernel,
// so that its bit operations use them too, and run only with that kernel.
#define MOX_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
// The compressing build: the wide one with the 512-bit instructions of the avx512 kernel and
// byte compression, which lists the set bits of a word in one step.
#define MOX_COMPRESS_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi2")))
#else
#define MOX_WIDE_SCAN 0
#endif

// A column loop, with everything it calls merged into it.
#if defined(MOX_NO_FLATTEN)
#define MOX_FLATTEN
#else
#define MOX_FLATTEN __attribute__((flatten))
#endif

// The recurrent rows of a column, a bit each, and the runs of set bits.
namespace engine::scan {

using Word = std::uint64_t;

// The builds of the column loop, each compiled for the instructions of its kernels: portable,
// wide (the avx2 kernel's), compressing (the avx512 kernel's with byte compression).
enum class Build { portable, wide, compress };

// The wide builds have a population-count instruction.  Without it the builtin becomes a
// library call; this is a handful of register operations.
template <Build Kind>
int bitCount(Word bits) {
    if constexpr (Kind != Build::portable) return __builtin_popcountll(bits);
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

// Writes the positions base + b of the set bits b of `bits`, in order, to out[0], out[1]...;
// returns how many.  Four are written at a time whatever the count (sixteen in the compressing
// build), so that no branch depends on it in the usual case: out must have room for 64.
template <Build Kind>
int decodeBits(Word bits, int base, int* out) {
    const int count = bitCount<Kind>(bits);
    constexpr Word top = Word{1} << 63;  // keeps the count of trailing zeros defined once bits runs out
    int k = 0;
    do {
        const Word b1 = bits & (bits - 1), b2 = b1 & (b1 - 1), b3 = b2 & (b2 - 1);
        out[k] = base + __builtin_ctzll(bits | top);
        out[k + 1] = base + __builtin_ctzll(b1 | top);
        out[k + 2] = base + __builtin_ctzll(b2 | top);
        out[k + 3] = base + __builtin_ctzll(b3 | top);
        bits = b3 & (b3 - 1);
        k += 4;
    } while (k < count);
    return count;
}

#if MOX_WIDE_SCAN
// Whether the processor runs the compressing build.
inline bool compressAvailable() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                            __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
    return has;
}

// Writes sixteen positions, from the bytes of quarter Q of packed, plus offset, to out + 16 Q
// (the masked forms all set spare GCC's warning about their unmasked forms' undefined inputs).
template <int Q>
MOX_COMPRESS_TARGET inline void storeQuarter(__m512i packed, __m512i offset, int* out) {
    const __m128i bytes = _mm512_maskz_extracti32x4_epi32(0xf, packed, Q);
    _mm512_storeu_si512(out + 16 * Q, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xffff, bytes), offset));
}

// The set bits' positions, their bytes packed in order by compressing the numbers 0 .. 63 with
// the word as mask, then widened sixteen at a time.
template <>
MOX_COMPRESS_TARGET inline int decodeBits<Build::compress>(Word bits, int base, int* out) {
    const int count = __builtin_popcountll(bits);
    const __m512i positions = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                              45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
                                              27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
                                              9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i packed = _mm512_maskz_compress_epi8(bits, positions);
    const __m512i offset = _mm512_set1_epi32(base);
    storeQuarter<0>(packed, offset, out);
    if (count > 16) {
        storeQuarter<1>(packed, offset, out);
        if (count > 32) {
            storeQuarter<2>(packed, offset, out);
            storeQuarter<3>(packed, offset, out);
        }
    }
    return count;
}
#endif

template <class Visit>
void forEachBit(Word bits, size_t word, Visit&& visit) {
    while (bits != 0) {
        visit(static_cast<int>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
        bits &= bits - 1;
    }
}

// The recurrent rows of one column, a bit each, and which words of them hold any: a sparse
// column is walked and cleared over the list of those words only, a dense one over all its
// words, which costs less than finding the few that hold none.
class ColumnBits {
public:
    // A zero word lies on either side of the rows, so that the words next to the first and the
    // last can be read without a test.
    explicit ColumnBits(size_t words)
        : words_(words), storage_(words + 2, 0), used_((words + 63) / 64, 0), usedList_(words + 64) {}

    // The words of rows, row j in bit j % 64 of word j / 64.
    Word* rows() { return storage_.data() + 1; }
    const Word* rows() const { return storage_.data() + 1; }
    size_t words() const { return words_; }

    // Notes which words hold rows, after the rows have been set.
    template <Build Kind = Build::portable>
    void markUsed() {
        const Word* words = rows();
        size_t used = 0;
        for (size_t u = 0; u < used_.size(); ++u) {
            const size_t first = u * 64, count = std::min<size_t>(64, words_ - first);
            Word mask = 0;
            for (size_t k = 0; k < count; ++k) mask |= Word{words[first + k] != 0} << k;
            used_[u] = mask;
            used += static_cast<size_t>(__builtin_popcountll(mask));
        }
        dense_ = 2 * used >= words_;
        nUsed_ = 0;
        if (!dense_)
            for (size_t u = 0; u < used_.size(); ++u)
                if (used_[u] != 0) nUsed_ += static_cast<size_t>(decodeBits<Kind>(used_[u], static_cast<int>(u * 64), usedList_.data() + nUsed_));
    }

    // Whether most words hold rows (half or more).
    bool dense() const { return dense_; }

    // Calls visit(k), in order, for each word k < end that holds rows, and in a dense column
    // for every word k < end.
    template <class Visit>
    void forEachUsedWord(Visit&& visit, size_t end = ~size_t{0}) const {
        end = std::min(end, words_);
        if (dense_) {
            for (size_t k = 0; k < end; ++k) visit(k);
            return;
        }
        for (size_t p = 0; p < nUsed_; ++p) {
            const size_t k = static_cast<size_t>(usedList_[p]);
            if (k >= end) break;
            visit(k);
        }
    }

    void clear() {
        Word* words = rows();
        if (dense_)
            std::fill(words, words + words_, Word{0});
        else
            for (size_t p = 0; p < nUsed_; ++p) words[static_cast<size_t>(usedList_[p])] = 0;
        nUsed_ = 0;
        dense_ = false;
    }

    // Word k of the rows moved up by one row (bit j tells row j - 1), and down by one.
    Word shiftedUp(size_t k) const { return (rows()[k] << 1) | (rows()[k - 1] >> 63); }
    Word shiftedDown(size_t k) const { return (rows()[k] >> 1) | (rows()[k + 1] << 63); }

private:
    size_t words_;
    std::vector<Word> storage_;  // the words of rows between two zero words
    std::vector<Word> used_;     // markUsed's masks of the words that hold rows, 64 words each
    std::vector<int> usedList_;  // a sparse column's words that hold rows, in order (room for decodeBits)
    size_t nUsed_ = 0;
    bool dense_ = false;
};

// The maximal blocks of recurrent rows, in order, as edges: block k is the rows edges[2k] ..
// edges[2k + 1] - 1; returns how many blocks.  edges needs room for words * 64 + 8 entries.
//
// The edges are the rows that differ from the row below, which alternate "first row of a
// block", "row after its last".  A dense column looks at every word and decodes those with an
// edge (about half of them at a recurrence rate of a few per cent).  A sparse column has few rows in a word, often one
// short block, and visits only the words that hold rows: a block that ends with a word followed
// by a word without rows gets its edge from the word it ends in.
template <Build Kind>
int findRuns(const ColumnBits& column, int* edges) {
    const size_t words = column.words();
    const Word* rows = column.rows();
    int count = 0;
    if (column.dense()) {
        Word below = 0;  // the word before
        for (size_t k = 0; k < words; ++k) {
            const Word bits = rows[k];
            const Word changes = bits ^ ((bits << 1) | (below >> 63));
            below = bits;
            // Words inside a block or between blocks come in stretches: they are passed over.
            if (changes != 0) count += decodeBits<Kind>(changes, static_cast<int>(k * 64), edges + count);
        }
        edges[count] = static_cast<int>(words * 64);
        return (count + static_cast<int>(below >> 63)) / 2;
    }
    column.forEachUsedWord([&](size_t k) {
        const Word bits = rows[k];
        const Word changes = bits ^ column.shiftedUp(k);
        const bool nextClear = rows[k + 1] == 0;
        const int closesAtTop = static_cast<int>(bits >> 63) & static_cast<int>(nextClear);
        if ((changes | static_cast<Word>(closesAtTop)) == 0) return;  // inside one block
        const int base = static_cast<int>(k * 64);
        count += decodeBits<Kind>(changes, base, edges + count);
        edges[count] = base + 64;
        count += closesAtTop;
    });
    return count / 2;
}

}  // namespace engine::scan
