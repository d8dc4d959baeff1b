/*
 * Checks the text that mox writes for its histograms, parameters, data and points, both to files
 * and to the console. A table pairs each histogram array with its file writer and its console
 * dump, so the same checks run over every pair through member pointers. Objects come from
 * blankObject and are then filled by hand, which makes the expected text known exactly. Console
 * output is compared through gtest's stream capture, file output by reading the whole file back.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/mox.h"
#include "output/fixture.h"

namespace {

using outputtest::TempDir;
using outputtest::blankObject;
using outputtest::readFile;
using outputtest::setPoints;

using FileWriter = bool (mox::*)(const std::string&) const;
using ConsoleDump = void (mox::*)() const;

// The writer and the dump share one overloaded name. The member types FileWriter and ConsoleDump
// select the overload, so the initialisers below can give the same expression twice.
struct Histogram {
    const char* name;
    std::vector<mox::Count> mox::*array;
    FileWriter write;
    ConsoleDump dump;
};

// A row's position fixes its counts through baseOf: histL gets 11 to 14, cumhistL 21 to 24, and so
// on.
const Histogram histograms[] = {
    {"histL", &mox::histL, &mox::showHistL, &mox::showHistL},
    {"cumhistL", &mox::cumhistL, &mox::showCumhistL, &mox::showCumhistL},
    {"histV", &mox::histV, &mox::showHistV, &mox::showHistV},
    {"cumhistV", &mox::cumhistV, &mox::showCumhistV, &mox::showCumhistV},
    {"histW", &mox::histW, &mox::showHistW, &mox::showHistW},
    {"histT1", &mox::histT1, &mox::showHistT1, &mox::showHistT1},
    {"histT2", &mox::histT2, &mox::showHistT2, &mox::showHistT2},
};

// Gives every histogram of an N = 4 object its own counts, base + 1 .. base + 4 with base
// 10, 20, ... in table order (slot 0 never shows), so a writer that reads the wrong array
// writes the wrong lines.
mox::Count baseOf(std::size_t k) { return 10 * static_cast<mox::Count>(k + 1); }

std::unique_ptr<mox> fourVectors() {
    auto object = blankObject(4);
    for (std::size_t k = 0; k < std::size(histograms); ++k) {
        // Six slots for N = 4: the unused slot 0, the lengths 1 to 4, then the end mark -1. The 99
        // would show up in the output if a writer started at slot 0.
        const mox::Count base = baseOf(k);
        (*object).*histograms[k].array = {99, base + 1, base + 2, base + 3, base + 4, -1};
    }
    return object;
}

// The four lines "l<separator>base + l" for l = 1 .. 4.
std::string fourLines(mox::Count base, const std::string& separator) {
    // With base 10 and a space this gives "1 11", "2 12", "3 13" and "4 14", each ended by a
    // newline.
    std::string lines;
    for (mox::Count l = 1; l <= 4; ++l) lines += std::to_string(l) + separator + std::to_string(base + l) + "\n";
    return lines;
}

// gtest allows one stdout capture at a time, so this must not be called while another capture is
// open.
std::string dumpOf(const mox& object, ConsoleDump dump) {
    testing::internal::CaptureStdout();
    (object.*dump)();
    return testing::internal::GetCapturedStdout();
}

TEST(HistogramFiles, EachWriterWritesItsOwnArrayFromLengthOne) {
    TempDir dir;
    auto object = fourVectors();
    for (std::size_t k = 0; k < std::size(histograms); ++k) {
        const Histogram& h = histograms[k];
        SCOPED_TRACE(h.name);
        const std::string name = dir.path(h.name);
        // Both streams are captured because a successful write must also be silent.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(((*object).*h.write)(name));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(readFile(name), fourLines(baseOf(k), " "));
    }
}

TEST(HistogramFiles, OneLinePerLengthUpToTheEndMark) {
    struct Case { const char* name; std::vector<mox::Count> histL; std::string expected; };
    const Case cases[] = {
        // Two lines of length 2 and one of length 4.
        {"N = 4", {0, 0, 2, 0, 1, -1}, "1 0\n2 2\n3 0\n4 1\n"},
        {"N = 1", {0, 1, -1}, "1 1\n"},
        {"all zero", {0, 0, 0, 0, -1}, "1 0\n2 0\n3 0\n"},
        {"counts past 2^31", {0, 3000000000, -1}, "1 3000000000\n"},
    };
    TempDir dir;
    const std::string name = dir.path("hist.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The array holds N + 2 slots, so its size less 2 gives N: {0, 1, -1} belongs to one
        // vector.
        auto object = blankObject(static_cast<int>(c.histL.size()) - 2);
        object->histL = c.histL;
        ASSERT_TRUE(object->showHistL(name));
        EXPECT_EQ(readFile(name), c.expected);
    }
}

TEST(HistogramFiles, LongHistogramIsWrittenWhole) {
    // 200000 lines cross many write buffers; every line must come out once and in order.
    const int n = 200000;
    // The scan has already sized the arrays and set the end marks, so only slots 1 to n are filled
    // here.
    auto object = blankObject(n);
    std::string expected;
    for (int l = 1; l <= n; ++l) {
        object->histV[static_cast<std::size_t>(l)] = 7 * l;
        expected += std::to_string(l) + " " + std::to_string(7 * l) + "\n";
    }
    TempDir dir;
    ASSERT_TRUE(object->showHistV(dir.path("v.txt")));
    EXPECT_EQ(readFile(dir.path("v.txt")), expected);
}

TEST(HistogramFiles, DistancePlotReplacesEveryFileWithAnEmptyOne) {
    TempDir dir;
    auto object = fourVectors();
    // The counts stay nonzero, so an empty file can only come from this flag.
    object->distancePlot = true;
    for (const Histogram& h : histograms) {
        SCOPED_TRACE(h.name);
        const std::string name = dir.path(h.name);
        {
            // The inner block closes the stream, so the old text is in the file before the writer
            // opens it.
            std::ofstream old(name);
            old << "old content\n";
        }
        EXPECT_TRUE(((*object).*h.write)(name));
        EXPECT_TRUE(outputtest::exists(name));
        EXPECT_EQ(readFile(name), "");
    }
}

TEST(HistogramFiles, ReplacesLongerOldContent) {
    TempDir dir;
    const std::string name = dir.path("hist.txt");
    {
        std::ofstream old(name);
        // 500 characters against the 4 of the new content: a writer that did not truncate would
        // leave a tail of nines.
        old << std::string(500, '9');
    }
    auto object = blankObject(1);
    object->histL = {0, 4, -1};
    ASSERT_TRUE(object->showHistL(name));
    EXPECT_EQ(readFile(name), "1 4\n");
}

TEST(HistogramFiles, FailuresAreReportedAndReturnFalse) {
    TempDir dir;
    auto object = fourVectors();
    const std::string missing = dir.path("missing/hist.txt");
    struct Case { std::string file, message; };
    // The two ways to fail: the directory "missing" is never created, so opening fails, while
    // /dev/full on Linux opens normally and refuses the data with a no-space error. The second
    // error may surface only when buffered output is flushed, so a writer has to check the stream
    // after that point.
    const Case cases[] = {
        {missing, "ERROR: could not open " + missing + "\n"},
        {"/dev/full", "ERROR: could not write /dev/full\n"},
    };
    for (const Case& c : cases) {
        for (const Histogram& h : histograms) {
            SCOPED_TRACE(c.file + " " + h.name);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_FALSE(((*object).*h.write)(c.file));
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        }
    }
    // The failed attempts must not have created the directory or the file either.
    EXPECT_FALSE(outputtest::exists(missing));
}

TEST(HistogramDumps, PlainDumpsShowEveryLengthOfTheirArray) {
    auto object = fourVectors();
    for (std::size_t k = 0; k < std::size(histograms); ++k) {
        const Histogram& h = histograms[k];
        // The cumulative dumps leave out lengths and have their own test below. The casts are
        // needed because an overloaded name in a comparison has no target type to choose the
        // overload.
        if (h.dump == static_cast<ConsoleDump>(&mox::showCumhistL) ||
            h.dump == static_cast<ConsoleDump>(&mox::showCumhistV))
            continue;
        SCOPED_TRACE(h.name);
        EXPECT_EQ(dumpOf(*object, h.dump), fourLines(baseOf(k), ":\t"));
    }
}

TEST(HistogramDumps, CumulativeDumpsShowOddLengthsFromThree) {
    struct Case { const char* name; int n; std::string expected; };
    const Case cases[] = {
        {"N = 7", 7, "3:\t30\n5:\t50\n7:\t70\n"},
        {"N = 6", 6, "3:\t30\n5:\t50\n"},
        {"N = 3", 3, "3:\t30\n"},
        {"N = 2", 2, ""},
        {"N = 1", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = blankObject(c.n);
        for (int l = 1; l <= c.n; ++l) {
            // Ten times the length makes each count name its slot. For N = 6 the dump shows 3 and
            // 5 with 30 and 50, passing over 4 and 6; below N = 3 there is no odd length to show.
            object->cumhistL[static_cast<std::size_t>(l)] = 10 * l;
            object->cumhistV[static_cast<std::size_t>(l)] = 10 * l;
        }
        EXPECT_EQ(dumpOf(*object, &mox::showCumhistL), c.expected);
        EXPECT_EQ(dumpOf(*object, &mox::showCumhistV), c.expected);
    }
}

TEST(HistogramDumps, DistancePlotDumpsNothing) {
    auto object = fourVectors();
    // Set after the arrays are filled, so the silence is due to the flag and not to missing
    // counts.
    object->distancePlot = true;
    for (const Histogram& h : histograms) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(dumpOf(*object, h.dump), "");
    }
}

TEST(ConsoleDumps, ParametersLine) {
    struct Case { int m, t; float e; const char* expected; };
    const Case cases[] = {
        {3, 2, 0.1f, "m: 3\tt: 2\te: 0.1\n"},
        {1, 0, -1.0f, "m: 1\tt: 0\te: -1\n"},
        {10, 25, 1234567.0f, "m: 10\tt: 25\te: 1.23457e+06\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto object = blankObject(2);
        object->m = c.m;
        object->t = c.t;
        object->e = c.e;
        // The threshold appears in default stream format, with six significant digits: 1234567
        // becomes 1.23457e+06 and -1 has no decimals.
        EXPECT_EQ(dumpOf(*object, &mox::showParm), c.expected);
    }
    auto object = blankObject(2);
    testing::internal::CaptureStdout();
    // Only the overload without arguments prints; these three must stay silent.
    object->showParm(1, 2, 0.5f);
    object->showParm(1, 2);
    object->showParm(0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ConsoleDumps, DataShowsTheFirstNPointsValues) {
    auto object = blankObject(4);
    object->x = {1.0f, -2.5f, 3.14159f, 100.0f};
    object->nPoints = 4;
    // Two decimals, padded on the left to five characters; 100.00 needs six and is not cut.
    EXPECT_EQ(dumpOf(*object, &mox::showData), " 1.00\n-2.50\n 3.14\n100.00\n");
    // Two columns: nPoints rows, but only the first nPoints values in reading order.
    object->columns = 2;
    // The array still holds four values in two rows of two, yet the dump stops after 1.00 and
    // -2.50.
    object->nPoints = 2;
    EXPECT_EQ(dumpOf(*object, &mox::showData), " 1.00\n-2.50\n");
}

TEST(ConsoleDumps, PointListWithoutTerminator) {
    auto object = blankObject(12);
    EXPECT_EQ(dumpOf(*object, &mox::showMOX), "");
    // setPoints appends a triple of -9999 as the terminator, which must not appear in the dump.
    // Coordinates are right-aligned to six characters and values have six decimals.
    setPoints(*object, {1, 2, 1, 10, 3, 0.25f, 12, 12, 1234.5f});
    EXPECT_EQ(dumpOf(*object, &mox::showMOX),
              "     1\t     2\t1.000000\n    10\t     3\t0.250000\n    12\t    12\t1234.500000\n");
}

}  // namespace
