#include "engine/argsort.h"

#include <array>
#include <cstring>

namespace engine {
namespace {

// A 32-bit key whose unsigned order is the floats' order: negative values have every bit
// flipped, others only the sign bit.  -0 is taken as +0 first, so the two tie.
inline std::uint32_t orderedKey(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits == 0x80000000u) bits = 0;
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

constexpr int digitBits[3] = {11, 11, 10};  // least significant digit first
constexpr int digitShift[3] = {0, 11, 22};

template <typename T>
void argsortOf(const T* values, std::size_t n, std::uint32_t* order, ArgsortBuffers& buffers) {
    auto& keyed = buffers.keyed;
    auto& scratch = buffers.scratch;
    keyed.resize(n);
    scratch.resize(n);
    std::array<std::array<std::size_t, 2048>, 3> counts{};
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t key = orderedKey(static_cast<float>(values[j]));
        keyed[j] = static_cast<std::uint64_t>(key) << 32 | j;
        for (int d = 0; d < 3; ++d) ++counts[d][(key >> digitShift[d]) & ((1u << digitBits[d]) - 1)];
    }
    for (int d = 0; d < 3; ++d) {
        const std::size_t buckets = std::size_t{1} << digitBits[d];
        auto& start = counts[d];
        bool oneBucket = false;
        std::size_t sum = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::size_t c = start[b];
            if (c == n) oneBucket = true;
            start[b] = sum;
            sum += c;
        }
        if (oneBucket) continue;  // every key has this digit: the pass would move nothing
        const int shift = 32 + digitShift[d];
        const std::uint64_t mask = buckets - 1;
        for (std::size_t j = 0; j < n; ++j) {
            const std::uint64_t v = keyed[j];
            scratch[start[(v >> shift) & mask]++] = v;
        }
        keyed.swap(scratch);
    }
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(keyed[i]);
}

}  // namespace

void argsort(const float* values, std::size_t n, std::uint32_t* order, ArgsortBuffers& buffers) {
    argsortOf(values, n, order, buffers);
}

void argsort(const double* values, std::size_t n, std::uint32_t* order, ArgsortBuffers& buffers) {
    argsortOf(values, n, order, buffers);
}

}  // namespace engine
