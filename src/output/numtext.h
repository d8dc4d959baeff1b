#pragma once

// Number text for the plot file: a double printed as a stream prints it by default (six
// significant digits, general notation, as printf's "%g"), without the stream and much
// faster than std::to_chars with a precision.  The writers call it once per value, so the
// fast paths live here, inline.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace numtext {

namespace detail {

inline constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 10^k for k = -16 ... 22 at index k + 16.  From 10^0 up they are exact; below, each is the
// nearest double, off by at most half an ulp.
inline constexpr double powersOfTen[] = {
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4,
    1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
    1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline constexpr double powerOfTen(int k) { return powersOfTen[k + 16]; }

// floor(e2 * log10 2) for |e2| < 1600: the decimal exponent of 2^e2.
inline constexpr int decimalExponentOfPowerOfTwo(int e2) { return (e2 * 78913) >> 18; }

// What scaling needs for the values of one binary exponent e2 (2^e2 <= magnitude < 2^(e2+1)),
// whose decimal exponent is x0 or x0 + 1.
struct Decade {
    double upper;     // 10^(x0 + 1) as the nearest double: at or above it the exponent is x0 + 1
    double scale[2];  // 10^(5 - x0) and 10^(4 - x0), both exact: they take the value to six digits
    int x0;           // floor(e2 * log10 2)
};

// Binary exponents scaled by an exact multiplication: -50 (x0 = -16) up to 16 (x0 = 4).
inline constexpr int firstExponent = -50, lastExponent = 16;

inline constexpr std::array<Decade, lastExponent - firstExponent + 1> makeDecades() {
    std::array<Decade, lastExponent - firstExponent + 1> table{};
    for (int e2 = firstExponent; e2 <= lastExponent; ++e2) {
        const int x0 = decimalExponentOfPowerOfTwo(e2);
        table[static_cast<std::size_t>(e2 - firstExponent)] =
            Decade{powerOfTen(x0 + 1), {powerOfTen(5 - x0), powerOfTen(4 - x0)}, x0};
    }
    return table;
}

inline constexpr auto decades = makeDecades();

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digit text is built in little-endian words");

// For each n < 1000: its three characters in the low bytes, first character lowest, and in
// the top byte how many of them are left once trailing zeros are dropped (0 for n = 0).
inline constexpr std::array<std::uint32_t, 1000> makeTriples() {
    std::array<std::uint32_t, 1000> table{};
    for (std::uint32_t n = 0; n < 1000; ++n) {
        const std::uint32_t kept = n == 0 ? 0 : n % 100 == 0 ? 1 : n % 10 == 0 ? 2 : 3;
        table[n] = ('0' + n / 100) | ('0' + n / 10 % 10) << 8 | ('0' + n % 10) << 16 | kept << 24;
    }
    return table;
}

inline constexpr auto digitTriples = makeTriples();

// The characters of `text` with a point inserted after the first `k` (1 <= k <= 6); the
// last character falls off.
inline std::uint64_t insertPoint(std::uint64_t text, int k) {
    const std::uint64_t head = text & ((std::uint64_t{1} << (8 * k)) - 1);
    return head | std::uint64_t{'.'} << (8 * k) | (text - head) << 8;
}

// Everything the fast paths leave: zeros, NaN, infinities, ties, tiny and huge values.
char* appendGeneral6Exact(char* p, double v);

// Appends the whole number n < 10^6 in plain digits.
inline char* appendWhole(char* p, std::uint32_t n) {
    if (n < 100) {
        if (n < 10) {
            *p = static_cast<char>('0' + n);
            return p + 1;
        }
        std::memcpy(p, digitPairs + 2 * n, 2);
        return p + 2;
    }
    if (n < 10000) {
        if (n < 1000) {
            *p = static_cast<char>('0' + n / 100);
            std::memcpy(p + 1, digitPairs + 2 * (n % 100), 2);
            return p + 3;
        }
        std::memcpy(p, digitPairs + 2 * (n / 100), 2);
        std::memcpy(p + 2, digitPairs + 2 * (n % 100), 2);
        return p + 4;
    }
    const std::uint32_t high = n / 10000, low = n % 10000;
    if (high < 10) {
        *p++ = static_cast<char>('0' + high);
    } else {
        std::memcpy(p, digitPairs + 2 * high, 2);
        p += 2;
    }
    std::memcpy(p, digitPairs + 2 * (low / 100), 2);
    std::memcpy(p + 2, digitPairs + 2 * (low % 100), 2);
    return p + 4;
}

}  // namespace detail

// Appends v as printf("%g") prints it: rounded half to even to six significant digits,
// fixed notation for decimal exponents -4 ... 5 and d.ddddde+XX otherwise, trailing zeros
// and a bare point dropped; "-0", "nan", "-nan", "inf" as printf spells them.  Returns the
// end of the text.
// Precondition: 32 bytes are writable at p (whole 8-byte words are stored past the text).
inline char* appendGeneral6(char* p, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Whole numbers 1 <= v < 2^19 print as plain integers: their binary exponent is 0 ... 18
    // (a set sign bit puts it far above) and no mantissa bit lies below the binary point.
    const int signedExponent = static_cast<int>(bits >> 52) - 1023;
    if (static_cast<unsigned>(signedExponent) < 19 && bits << (12 + signedExponent) == 0)
        return detail::appendWhole(p, static_cast<std::uint32_t>(v));

    // The scaled path takes binary exponents e2 = -50 ... 69 (2^-50 <= |v| < 2^70); zeros,
    // subnormals, NaN, infinities and the far ends go the exact way.
    const int e2 = static_cast<int>(bits >> 52 & 0x7FF) - 1023;
    if (static_cast<unsigned>(e2 - detail::firstExponent) >= 120) return detail::appendGeneral6Exact(p, v);
    const double magnitude = std::fabs(v);

    // Decimal exponent x with 10^x <= magnitude < 10^(x+1): floor(e2 * log10 2) is x or
    // x - 1, and one comparison settles it.  The nearest-double powers can misplace only a
    // value within 2^-53 of a power of ten; the scaled value then sits at the edge of its
    // range and still rounds to 100000 or 1000000, as it must.
    // The scaling to six digits is one operation with an exact power of ten (|5 - x| <= 21),
    // so the scaled value carries a single rounding, off by less than 2^-53 * 10^6 < 1.2e-10.
    int x;
    double scaled;
    if (e2 <= detail::lastExponent) {
        const detail::Decade& decade = detail::decades[static_cast<std::size_t>(e2 - detail::firstExponent)];
        const bool upper = magnitude >= decade.upper;
        const double lowerScaled = magnitude * decade.scale[0], upperScaled = magnitude * decade.scale[1];
        scaled = upper ? upperScaled : lowerScaled;
        x = decade.x0 + (upper ? 1 : 0);
    } else {
        x = detail::decimalExponentOfPowerOfTwo(e2);
        if (magnitude >= detail::powerOfTen(x + 1)) ++x;
        scaled = magnitude / detail::powerOfTen(x - 5);  // 5 <= x <= 21 here
    }

    // Adding 2^52 rounds to a whole number, which then fills the low bits of the sum.
    const double shifted = scaled + 0x1p52;
    std::uint64_t shiftedBits;
    std::memcpy(&shiftedBits, &shifted, sizeof shiftedBits);
    std::uint32_t digits = static_cast<std::uint32_t>(shiftedBits);
    const double offset = scaled - (shifted - 0x1p52);  // exact, within one half
    // An offset clear of one half by more than the scaling error rounds as the true value
    // does; near one half (a tie, rounded to even) the exact way decides.
    if (offset > 0.4999999 || offset < -0.4999999) return detail::appendGeneral6Exact(p, v);
    if (digits >= 1000000) {
        digits = 100000;
        ++x;
    }

    // The six digits as eight characters in one word, '0'-padded, first digit in the lowest
    // byte; every layout below is one or two whole 8-byte stores of it.
    const std::uint32_t high = detail::digitTriples[digits / 1000], low = detail::digitTriples[digits % 1000];
    const std::uint64_t text = (high & 0xFFFFFFu) | std::uint64_t{low & 0xFFFFFFu} << 24 | std::uint64_t{0x3030} << 48;
    // Digits left once trailing zeros are dropped; the first digit is never 0.
    const int significant = static_cast<int>(low >> 24 != 0 ? 3 + (low >> 24) : high >> 24);

    if (v < 0.0) *p++ = '-';
    if (x >= 0 && x < 6) {
        const int integerDigits = x + 1;
        if (significant <= integerDigits) {
            std::memcpy(p, &text, 8);
            return p + integerDigits;
        }
        const std::uint64_t withPoint = detail::insertPoint(text, integerDigits);
        std::memcpy(p, &withPoint, 8);
        return p + significant + 1;
    }
    if (x < 0 && x >= -4) {
        std::memcpy(p, "0.000000", 8);  // "0." and -x - 1 zeros before the digits
        std::memcpy(p + 1 - x, &text, 8);
        return p + 1 - x + significant;
    }
    const std::uint64_t mantissa = detail::insertPoint(text, 1);
    std::memcpy(p, &mantissa, 8);
    p += significant > 1 ? significant + 1 : 1;  // a lone digit keeps no point
    const unsigned exponent = static_cast<unsigned>(x < 0 ? -x : x);
    p[0] = 'e';
    p[1] = x < 0 ? '-' : '+';
    std::memcpy(p + 2, detail::digitPairs + 2 * exponent, 2);
    return p + 4;
}

}  // namespace numtext
