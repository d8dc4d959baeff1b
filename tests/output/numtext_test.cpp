#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/mox.h"
#include "output/fixture.h"
#include "output/numtext.h"

namespace {

using outputtest::TempDir;
using outputtest::blankObject;
using outputtest::readFile;
using outputtest::setPoints;

float floatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double doubleOf(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The text a stream gives a double by default, by its definition: "%g", six digits.
std::string reference(double v) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr);
}

std::string formatted(double v) {
    char text[64];
    return std::string(text, numtext::appendGeneral6(text, v));
}

// Compares the two on every value from `next`, stopping at five differences.
template <class Next>
void expectSameAsReference(std::uint64_t count, Next next) {
    char fast[64], exact[64];
    int failures = 0;
    for (std::uint64_t n = 0; n < count && failures < 5; ++n) {
        const double v = next();
        char* fastEnd = numtext::appendGeneral6(fast, v);
        char* exactEnd = std::to_chars(exact, exact + sizeof exact, v, std::chars_format::general, 6).ptr;
        if (fastEnd - fast != exactEnd - exact || std::memcmp(fast, exact, static_cast<std::size_t>(exactEnd - exact)) != 0) {
            ++failures;
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            ADD_FAILURE() << "double bits " << std::hex << bits << ": got \"" << std::string(fast, static_cast<std::size_t>(fastEnd - fast))
                          << "\", expected \"" << std::string(exact, static_cast<std::size_t>(exactEnd - exact)) << '"';
        }
    }
}

// Every float from bit pattern `first` on, `count` of them.
void expectFloatRange(std::uint32_t first, std::uint32_t count) {
    std::uint32_t bits = first;
    expectSameAsReference(count, [&] { return static_cast<double>(floatOf(bits++)); });
}

// `count` floats on each side of `centre`, the centre included.
void expectFloatsAround(float centre, std::uint32_t count) { expectFloatRange(bitsOf(centre) - count, 2 * count + 1); }

TEST(GeneralSixDigits, EveryFloatFromOneToTwo) { expectFloatRange(bitsOf(1.0f), 1u << 23); }

TEST(GeneralSixDigits, EveryFloatNearTheSwitchPointsAndThePathEnds) {
    // Fixed notation ends below 1e-4 and at 1e6 (after rounding); 1e-5 and 1e5 sit one decade
    // inside; 0.1 and 10 are further powers of ten.  Whole numbers print as integers below
    // 2^19; values scale by multiplication below 2^17, by division above it, and only
    // from 2^-50 up to 2^70.
    for (const float centre : {1e-5f, 1e-4f, 0.1f, 10.0f, 1e5f, 1e6f, 0x1p19f, 0x1p17f, 0x1p-50f, 0x1p70f}) {
        SCOPED_TRACE(centre);
        expectFloatsAround(centre, 1u << 18);
        expectFloatsAround(-centre, 1u << 12);
    }
}

TEST(GeneralSixDigits, RandomFloatBitPatterns) {
    std::mt19937 bits(20240611u);  // fixed seed: the same patterns every run
    expectSameAsReference(2000000, [&] { return static_cast<double>(floatOf(static_cast<std::uint32_t>(bits()))); });
}

TEST(GeneralSixDigits, RandomDoublesOfTheScaledRange) {
    // Any double is printed right, not only a widened float: binary exponents -52 ... 71,
    // the scaled path and a little beyond.
    std::mt19937_64 bits(7u);
    expectSameAsReference(1000000, [&] {
        const std::uint64_t r = bits();
        const std::uint64_t exponent = 1023 - 52 + r % 124;
        return doubleOf((r & (std::uint64_t{1} << 63)) | exponent << 52 | (bits() >> 12));
    });
}

TEST(GeneralSixDigits, HandPickedCases) {
    struct Case { double value; const char* text; };
    const Case cases[] = {
        // Exact ties round to even.
        {1234565.0, "1.23456e+06"}, {1234575.0, "1.23458e+06"}, {123456.5, "123456"}, {123457.5, "123458"},
        {100000.5, "100000"}, {999998.5, "999998"},
        // A tie that carries into the next decade switches to exponent notation.
        {999999.5, "1e+06"}, {9999995.0, "1e+07"},
        // Floats near ties decided by their exact binary value; the scaled fraction of
        // 6.216365e-05 lies 2.2e-8 above one half.
        {static_cast<double>(0.0001234565f), "0.000123456"}, {static_cast<double>(1.234565e-05f), "1.23457e-05"},
        {static_cast<double>(floatOf(0x38825ddbu)), "6.21637e-05"}, {static_cast<double>(floatOf(0x3724284du)), "9.78455e-06"},
        {static_cast<double>(floatOf(0x3dcd9ec7u)), "0.1004"}, {static_cast<double>(floatOf(0x3f81e61du)), "1.01484"},
        // Just below powers of ten, rounding up across the decade.
        {static_cast<double>(0.000099999995f), "0.0001"}, {static_cast<double>(floatOf(0x38d1b716u)), "0.0001"},
        {static_cast<double>(floatOf(0x3727c5abu)), "1e-05"}, {static_cast<double>(floatOf(0x3f7fffffu)), "1"},
        {static_cast<double>(floatOf(0x411fffffu)), "10"}, {static_cast<double>(floatOf(0x47c34fffu)), "100000"},
        {static_cast<double>(floatOf(0x497423ffu)), "1e+06"}, {static_cast<double>(floatOf(0x6258d726u)), "1e+21"},
        {static_cast<double>(floatOf(0x26901d7cu)), "1e-15"},
        // Powers of ten and the notation either side of them.
        {static_cast<double>(1e-5f), "1e-05"}, {static_cast<double>(1e-4f), "0.0001"}, {100000.0, "100000"},
        {1000000.0, "1e+06"}, {static_cast<double>(123456.7f), "123457"}, {static_cast<double>(0.000999999f), "0.000999999"},
        {static_cast<double>(2.5e-5f), "2.5e-05"}, {static_cast<double>(1e21f), "1e+21"}, {static_cast<double>(1e-15f), "1e-15"},
        {65536.5, "65536.5"}, {0.5, "0.5"}, {8388607.0, "8.38861e+06"}, {16777215.0, "1.67772e+07"},
        // Signs, whole numbers and the ends of the float range.
        {-0.25, "-0.25"}, {-3.0, "-3"}, {static_cast<double>(-0.1f), "-0.1"}, {0.0, "0"}, {-0.0, "-0"},
        {7.0, "7"}, {42.0, "42"}, {999999.0, "999999"}, {12345.0, "12345"}, {524287.0, "524287"},
        {524288.0, "524288"}, {3.0000000001, "3"}, {-524287.0, "-524287"},
        {static_cast<double>(floatOf(1u)), "1.4013e-45"}, {static_cast<double>(floatOf(0x007fffffu)), "1.17549e-38"},
        {static_cast<double>(floatOf(0x00800000u)), "1.17549e-38"}, {static_cast<double>(floatOf(0x7f7fffffu)), "3.40282e+38"},
        {static_cast<double>(floatOf(0xff7fffffu)), "-3.40282e+38"},
        {static_cast<double>(floatOf(0x7f800000u)), "inf"}, {static_cast<double>(floatOf(0xff800000u)), "-inf"},
        {static_cast<double>(floatOf(0x7fc00000u)), "nan"}, {static_cast<double>(floatOf(0xffc00000u)), "-nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatted(c.value), c.text);
        EXPECT_EQ(reference(c.value), c.text);
    }
}

// The plot file through the writer: more than one buffer's worth of lines, each "a b value"
// as the reference prints the three numbers.
TEST(PlotTextNumbers, LargeFileMatchesTheReferenceLineByLine) {
    TempDir dir;
    const std::string name = dir.path("plot.txt");
    const int n = 400;
    auto object = blankObject(n);
    std::mt19937 bits(99u);
    std::vector<float> triples;
    std::string expected;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; j += 2) {
            const auto r = static_cast<std::uint32_t>(bits());
            // Mostly plot-like distances, some arbitrary bit patterns (NaN, -0, huge, tiny).
            const float value = r % 8 == 0 ? floatOf(static_cast<std::uint32_t>(bits()))
                                           : static_cast<float>(r % 1000000u) / 4096.0f;
            triples.insert(triples.end(), {static_cast<float>(i), static_cast<float>(j), value});
            expected += reference(static_cast<double>(i)) + ' ' + reference(static_cast<double>(j)) + ' ' + reference(static_cast<double>(value)) + '\n';
        }
    }
    setPoints(*object, triples);
    object->distancePlot = true;
    ASSERT_TRUE(object->showMOX(name));
    const std::string written = readFile(name);
    ASSERT_GT(expected.size(), std::size_t{1} << 20);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

TEST(PlotTextNumbers, ProgressWhenTheStepIsAMultipleOfThree) {
    // N = 60: step 6, so 3k is a multiple of 6 for k = 0, 2, 4 of five points (done 0, 6 and
    // 12 of total 12), then the closing bar.
    TempDir dir;
    auto object = blankObject(60);
    setPoints(*object, {1, 1, 1, 2, 1, 1, 3, 1, 1, 4, 1, 1, 5, 1, 1});
    object->silent = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(object->showMOX(dir.path("p.txt")));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "\rWrite MOX file |***...........................|   8% "
                   "\rWrite MOX file |******************............|  58% "
                   "\rWrite MOX file |******************************| 100% "
                   "\rWrite MOX file |******************************| 100% ");
    EXPECT_EQ(out, "\n");
}

}  // namespace
