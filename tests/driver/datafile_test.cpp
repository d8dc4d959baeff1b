/*
 * Checks the reader of numeric text files: counting columns, passing over lines and a header,
 * taking numbers until something stops it, keeping chosen columns, and wording the stop as a
 * message. Tables of short texts fix the expected results, while stream extraction and a reader
 * that converts each number's own string serve as references on random and difficult texts. The
 * full order of calls is skipLines, readHeader, countColumns, readValues and pickColumns, with a
 * TextStart carrying byte position and line number onwards. The same steps then run on a
 * TextReader fed in pieces, and loadDataFile is tried on files and on a pipe.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "driver/datafile.h"
#include "support/cli.h"
#include "support/pieces.h"
#include "support/stringreader.h"

namespace {

// A column counts when something stands in it, so runs of delimiters and a trailing one add
// nothing: "\t1\t\t2" has 2. Blanks separate nothing unless they are the delimiter. The count
// comes from the first line that holds more than white space and delimiters, and 0 means that
// there is no such line.
TEST(CountColumns, DelimitersAndLineEndsCloseColumns) {
    struct Case { const char* name; std::string text; char delimiter; int columns; };
    const Case cases[] = {
        {"three", "1\t2\t3\n", '\t', 3},
        {"trailing tab", "1\t2\t\n", '\t', 2},
        {"leading and doubled tabs, CRLF", "\t1\t\t2\r\n", '\t', 2},
        {"one column", "1\n2\n", '\t', 1},
        {"spaces are no tab", "1 2 3\n", '\t', 1},
        {"space around values", " 1\t2 \n", '\t', 2},
        {"only the first line counts", "1\t2\n1\t2\t3\t4\n", '\t', 2},
        {"no line end", "1\t2", '\t', 2},
        {"single value, no line end", "7", '\t', 1},
        {"blank lines passed over", "\n  \n\t\t\r\n1\t2\t3\n", '\t', 3},
        {"only delimiters passed over", ",,\n1,2\n", ',', 2},
        {"comma", ",1,,2,\n", ',', 2},
        {"space as delimiter", "1 2  3 \n", ' ', 3},
        {"empty file", "", '\t', 0},
        {"blank file", "\n \t\r\n\n", '\t', 0},
        {"header line is counted", "time\tx\n1\t2\n", '\t', 2},
        {"byte-order mark passed over", "\xEF\xBB\xBF\t1\t2\n", '\t', 2},
        {"a line of only the mark is blank", "\xEF\xBB\xBF\n1\t2\t3\n", '\t', 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countColumns(c.text, c.delimiter), c.columns);
    }
}

// Compares the representation, so 0 and -0 differ, which == would hide; the sign of a zero is part
// of what the reader must get right.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string show(const std::vector<float>& v) {
    std::ostringstream out;
    // Nine digits show neighbouring floats as different texts, so a failure by the last bit can be
    // seen in the message.
    out.precision(9);
    for (float x : v) out << static_cast<double>(x) << ' ';
    return out.str();
}

// Sizes are compared first and the loop ends at the first difference, so it does not run past the
// shorter vector. One failure shows both lists in full.
void expectValues(const std::vector<float>& got, const std::vector<float>& expected) {
    bool same = got.size() == expected.size();
    for (std::size_t k = 0; same && k < got.size(); ++k) same = sameBits(got[k], expected[k]);
    EXPECT_TRUE(same) << "got " << show(got) << "expected " << show(expected);
}

// Reading ends at the first text that is no number and keeps the values before it; stop then gives
// the line, counted from 1, and the token. One number may end where the next begins: in "1.2.3"
// the second point cannot belong to 1.2, so .3 follows.
TEST(ReadValues, TakesNumbersAsStreamExtractionDoes) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        std::vector<float> values;
        bool complete;  // no text that is not a number
        // line and token are compared only for texts that stop the reader; the complete cases
        // carry 0 and "" as fillers.
        long line;
        std::string token;
    };
    // A token runs to the next white space or delimiter, so "a b" gives "a" under a comma, while
    // ",2" keeps its comma under a tab. A point, minus or e given as delimiter does not separate,
    // since it can be part of a number. Too large a number stops the reading, whereas one too
    // small becomes a zero with its sign.
    const Case cases[] = {
        {"blank lines and trailing white space", "1\n2\n\n  3\t\n\n", '\t', {1, 2, 3}, true, 0, ""},
        {"two decimal points", "1.2.3", '\t', {1.2f, .3f}, true, 0, ""},
        {"exponent without digits", "4 1e", '\t', {4}, false, 1, "1e"},
        {"exponent sign without digits", "1e+ 2", '\t', {}, false, 1, "1e+"},
        {"exponent mark before digits", "e5", '\t', {}, false, 1, "e5"},
        {"lone sign", "-", '\t', {}, false, 1, "-"},
        {"lone point", "2\n.\n", '\t', {2}, false, 2, "."},
        {"plus and point", "+.5 -.25e1 1E2 3e-1", '\t', {.5f, -2.5f, 100, .3f}, true, 0, ""},
        {"two signs", "+-1", '\t', {}, false, 1, "+-1"},
        {"inf and nan are words", "1 inf nan", '\t', {1}, false, 1, "inf"},
        {"hexadecimal stops after its zero", "0x10", '\t', {0}, false, 1, "x10"},
        {"leading zeros", "007 -000.50 00", '\t', {7, -.5f, 0}, true, 0, ""},
        {"negative zero", "-0", '\t', {-0.0f}, true, 0, ""},
        {"beyond the float range", "1\n1e39\n2", '\t', {1}, false, 2, "1e39"},
        {"beyond, negative", "-1e39", '\t', {}, false, 1, "-1e39"},
        {"largest float", "3.40282347e38", '\t', {std::numeric_limits<float>::max()}, true, 0, ""},
        {"denormal and underflow", "1e-40 1e-50 -1e-50", '\t', {1e-40f, 0.0f, -0.0f}, true, 0, ""},
        {"number glued to text", "1\t2x\t3", '\t', {1, 2}, false, 1, "x"},
        {"header line", "time\tvalue\n1\t2\n", '\t', {}, false, 1, "time"},
        {"text in the middle", "1\n2\nabc def\n4\n", '\t', {1, 2}, false, 3, "abc"},
        {"CRLF lines", "1\r\n2\r\nx y\r\n", '\t', {1, 2}, false, 3, "x"},
        {"lone CR lines", "1\r2\rx", '\t', {1, 2}, false, 3, "x"},
        {"comma separates", "1,2,,3\n,4,\n", ',', {1, 2, 3, 4}, true, 0, ""},
        {"comma ends a token", "1,a b,2", ',', {1}, false, 1, "a"},
        {"comma without -D ,", "1,2\n", '\t', {1}, false, 1, ",2"},
        {"semicolon", "1;2;x;3", ';', {1, 2}, false, 1, "x"},
        {"a point does not separate", "1.5.2", '.', {1.5f, .2f}, true, 0, ""},
        {"a minus does not separate", "1-2", '-', {1, -2}, true, 0, ""},
        {"an e does not separate", "1e2e3", 'e', {100}, false, 1, "e3"},
        {"nor does it end a token", "5 e.e", '.', {5}, false, 1, "e.e"},
        {"empty", "", '\t', {}, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values;
        ReadStop stop;
        EXPECT_EQ(readValues(c.text, c.delimiter, values, stop), c.complete);
        expectValues(values, c.values);
        if (!c.complete) {
            EXPECT_EQ(stop.line, c.line);
            EXPECT_EQ(stop.token, c.token);
        }
    }
}

// With a column count of 2 or more every line that holds values must hold that many; the
// count is made as the values are taken, so a sign or a second point starts a value.
TEST(ReadValues, RowsOfAnotherLengthStopBeforeTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        int columns;
        std::vector<float> values;
        ReadStop::Reason reason;
        // lineValues is what the stopping line holds and is checked for RowLength alone. firstLine
        // and firstValues describe the first line with values, in lines of the file: two blank
        // lines before "1 2" give 3 and 2.
        long line, lineValues, firstLine, firstValues;
    };
    // A row of the wrong length is dropped whole: "1\t2\n3\n" keeps 1 and 2 but not 3. "3-4\t5"
    // counts as three values. On a line that also has a text, the text is the reason given and the
    // values before it stay, so "3 4 5 x" leaves 3, 4 and 5 in the result.
    const Case cases[] = {
        {"equal rows", "1\t2\n3\t4\n", '\t', 2, {1, 2, 3, 4}, ReadStop::Complete, 0, 0, 1, 2},
        {"short row, none of it kept", "1\t2\n3\n5\t6\n", '\t', 2, {1, 2}, ReadStop::RowLength, 2, 1, 1, 2},
        {"long row", "1,2\n3,4,5\n", ',', 2, {1, 2}, ReadStop::RowLength, 2, 3, 1, 2},
        {"first line itself", "1\t2 3\n", '\t', 2, {}, ReadStop::RowLength, 1, 3, 1, 3},
        {"values glued by a sign", "1\t2\n3-4\t5\n", '\t', 2, {1, 2}, ReadStop::RowLength, 2, 3, 1, 2},
        {"lone CR and CRLF lines", "1 2\r3 4\r\n5\r\n", ' ', 2, {1, 2, 3, 4}, ReadStop::RowLength, 3, 1, 1, 2},
        {"short last line, no line end", "1 2\n3", ' ', 2, {1, 2}, ReadStop::RowLength, 2, 1, 1, 2},
        {"blank lines counted, passed over", "\n \n1 2\n\n3 4\n\n5\n", ' ', 2, {1, 2, 3, 4}, ReadStop::RowLength,
         7, 1, 3, 2},
        {"a text wins on its line", "1 2\n3 4 5 x\n", ' ', 2, {1, 2, 3, 4, 5}, ReadStop::NotANumber, 2, 0, 1, 2},
        {"one column: no rows checked", "1 2 3\n4\n", '\t', 1, {1, 2, 3, 4}, ReadStop::Complete, 0, 0, 1, 3},
        {"byte-order mark passed over", "\xEF\xBB\xBF" "1,2\n", ',', 2, {1, 2}, ReadStop::Complete, 0, 0, 1, 2},
        {"a mark later is text", "1\n\xEF\xBB\xBF" "2\n", '\t', 1, {1}, ReadStop::NotANumber, 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values;
        ReadStop stop;
        EXPECT_EQ(readValues(c.text, c.delimiter, values, stop, c.columns), c.reason == ReadStop::Complete);
        expectValues(values, c.values);
        EXPECT_EQ(stop.reason, c.reason);
        EXPECT_EQ(stop.line, c.line);
        if (c.reason == ReadStop::RowLength) {
            EXPECT_EQ(stop.lineValues, c.lineValues);
            EXPECT_EQ(stop.columns, c.columns);
        }
        EXPECT_EQ(stop.firstLine, c.firstLine);
        EXPECT_EQ(stop.firstValues, c.firstValues);
    }
}

// The last two arguments are a column count of 2 and a limit of 4. Four values pass, and a fifth
// stops the reading on its line. The same stop goes through the three calls, so each must set the
// reason anew.
TEST(ReadValues, StopsAfterTheLimit) {
    std::vector<float> values;
    ReadStop stop;
    EXPECT_TRUE(readValues("1 2\n3 4\n", ' ', values, stop, 2, 4));
    // readValues adds to what the vector holds, so it is emptied between calls.
    values.clear();
    EXPECT_FALSE(readValues("1 2\n3 4\n5", ' ', values, stop, 2, 4));
    EXPECT_EQ(stop.reason, ReadStop::TooManyValues);
    EXPECT_EQ(stop.line, 3);
    values.clear();
    EXPECT_FALSE(readValues("1 2\n3 4\nx", ' ', values, stop, 2, 4)) << "a text after the limit is no value";
    EXPECT_EQ(stop.reason, ReadStop::NotANumber);
}

TEST(ReadValues, MessagesInTheirOrder) {
    ReadStop stop;
    EXPECT_EQ(readMessages("data.txt", 2, stop), std::vector<std::string>{});
    stop.reason = ReadStop::NotANumber;
    stop.line = 12;
    stop.token = "1e";
    stop.firstLine = 3;
    stop.firstValues = 4;
    EXPECT_EQ(readMessages("data.txt", 1, stop),
              (std::vector<std::string>{
                  "WARNING: line 3 of data.txt holds 4 values but 1 column was counted: all values are read as one series",
                  "WARNING: reading of data.txt stopped at line 12: '1e' is not a number"}));
    EXPECT_EQ(readMessages("data.txt", 4, stop),
              std::vector<std::string>{"WARNING: reading of data.txt stopped at line 12: '1e' is not a number"});
    stop.reason = ReadStop::RowLength;
    stop.lineValues = 1;
    stop.columns = 4;
    EXPECT_EQ(readMessages("data.txt", 4, stop),
              std::vector<std::string>{
                  "WARNING: reading of data.txt stopped at line 12: it holds 1 values where the first line holds 4"});
    // This reason is worded as an error where the other two give warnings. The number in it is
    // 2^31 - 1.
    stop.reason = ReadStop::TooManyValues;
    EXPECT_EQ(readMessages("data.txt", 4, stop),
              std::vector<std::string>{"ERROR: data.txt holds more than 2147483647 values"});
}

// The reference: classic-locale stream extraction of floats, as long as it succeeds.  Also
// tells where the last number taken ended.
std::vector<float> streamed(const std::string& text, std::size_t& lastEnd) {
    std::istringstream in(text);
    // Fixes the point as decimal mark, whatever global locale the test program runs under.
    in.imbue(std::locale::classic());
    std::vector<float> values;
    lastEnd = 0;
    for (float v; in >> v;) {
        values.push_back(v);
        // Asks the buffer for its position without moving it. tellg on the stream would not do: a
        // number that ends the text sets eofbit, and tellg then fails and gives -1.
        lastEnd = static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
    }
    return values;
}

// Random texts from digits, signs, points, exponent marks, white space, commas and letters,
// mixed with whole nasty numbers; the reader must take exactly what the stream takes.
TEST(ReadValues, EqualsStreamExtractionOnRandomTexts) {
    // Zeros, signs, points and exponent marks occur more than once, which makes them likelier to
    // be drawn than other characters.
    const char alphabet[] = "0123456789000+-..eEeE \t\n\r\v\f,,xi";
    // Range ends, underflow, long mantissas, words and broken exponents, which single random
    // letters would rarely form.
    const char* const nasty[] = {
        "inf", "nan", "NaN", "-inf", "0x10", "0X1p3", "1e39", "-1e39", "3.4028235e38", "3.4028236e38",
        "3.40282357e38", "340282356779733661637539395458142568448", "1e-45", "1.4e-45", "7e-46",
        "1e-38", "1.17549435e-38", "1e-999999", "1e999999", "0.000000000000000000000000000000000001",
        "00000000000000000000001.5", "123456789012345678901234567890", "16777217", "0.1", "-0",
        "+0.", "1.", ".1", "1e+", "1e-", "1e", "--1", "+", ".", "1..2", "1.2.3", "4e3e2", "5E+2",
        "9999999999999999999999999999999999999999.9",
    };
    // mt19937 gives the same sequence everywhere, but the distributions may differ between
    // standard libraries, so the trace below shows the text itself beside the seed.
    const unsigned seed = 20240611;
    std::mt19937 random(seed);
    // The bounds are inclusive. alphabet also holds its closing zero, so its last letter has index
    // sizeof - 2; nasty has no such extra entry and ends at its count - 1.
    std::uniform_int_distribution<int> pieces(0, 12), letter(0, sizeof alphabet - 2),
        pick(0, sizeof nasty / sizeof *nasty - 1), kind(0, 3);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int p = pieces(random); p > 0; --p) {
            if (kind(random) == 0) text += nasty[pick(random)];
            else text += alphabet[letter(random)];
            if (kind(random) == 0) text += ' ';
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", text '" + text + "'");

        std::size_t lastEnd;
        const std::vector<float> expected = streamed(text, lastEnd);
        // The first character other than white space after the last number taken. npos means that
        // the stream used up the text, and the reader must then call it complete.
        const std::size_t rest = text.find_first_not_of(" \t\n\r\v\f", lastEnd);

        // Neither may change the result: a tab is white space already, and a point does not act as
        // a separator.
        for (char delimiter : {'\t', '.'}) {  // white space, and a character of numbers
            std::vector<float> values;
            ReadStop stop;
            const bool complete = readValues(text, delimiter, values, stop);
            expectValues(values, expected);
            ASSERT_EQ(complete, rest == std::string::npos);
            // Comparing the token with the text at `rest` shows that the reader stopped at the
            // same place as the stream, not merely after the same values.
            if (!complete) {
                ASSERT_FALSE(stop.token.empty());
                ASSERT_EQ(text.compare(rest, stop.token.size(), stop.token), 0) << stop.token;
            }
        }

        // A comma delimiter reads as if every comma were a blank.
        std::string blanked = text;
        for (char& c : blanked)
            if (c == ',') c = ' ';
        std::vector<float> values;
        ReadStop stop;
        readValues(text, ',', values, stop);
        expectValues(values, streamed(blanked, lastEnd));
        // Ends at the first failing round, so that its text is not buried under later ones.
        if (::testing::Test::HasFailure()) return;
    }
}

// Fields that have no meaning for the given reason are compared too, so both readers must leave
// them with the same contents.
void expectSameStop(const ReadStop& stop, const ReadStop& expected) {
    EXPECT_EQ(stop.reason, expected.reason);
    EXPECT_EQ(stop.line, expected.line);
    EXPECT_EQ(stop.token, expected.token);
    EXPECT_EQ(stop.lineValues, expected.lineValues);
    EXPECT_EQ(stop.columns, expected.columns);
    EXPECT_EQ(stop.firstLine, expected.firstLine);
    EXPECT_EQ(stop.firstValues, expected.firstValues);
}

// Pieces of 1, 2, 3 and 7 bytes through buffers that must grow and through a large one, from
// sources that can give the text again and others, and the text cut in two at every position.
std::vector<pieces::Plan> everyCut(const std::string& text) {
    std::vector<pieces::Plan> plans{{{1}, 1, true, true}, {{2}, 3, false, false},     {{3}},
                                    {{7}, 2, true, true}, {{1, 5, 2}, 4, false, true}, {{2}, 3, true, false}};
    // A text of n bytes adds n - 1 plans, one for each inner position, and a text of one byte or
    // none adds nothing. The second length is more than what is left, so it takes the rest. Every
    // third position gets a 4-byte buffer, and the two flags go through their four combinations in
    // four consecutive positions.
    for (std::size_t at = 1; at < text.size(); ++at)
        plans.push_back({{at, text.size()}, at % 3 == 0 ? 4 : TextReader::defaultBuffer, at % 2 == 0, at % 4 < 2});
    return plans;
}

// Reads `text` with the program's reader, as a whole and in the pieces of each plan, and with
// the reader that converts each number's own string; every value, bit for bit, and every field
// of the stop must agree.
void expectSameAsThroughStrings(const std::string& text, char delimiter, int columns = 0,
                                std::size_t limit = engine::maxValues, const std::vector<pieces::Plan>& plans = {}) {
    std::vector<float> values{-1.5f}, expected{-1.5f};  // a value read before is kept
    ReadStop stop, expectedStop;
    const bool whole = readValues(text, delimiter, values, stop, columns, limit);
    const bool expectedWhole =
        reference::readValuesThroughStrings(text, delimiter, expected, expectedStop, columns, limit);
    EXPECT_EQ(whole, expectedWhole);
    expectValues(values, expected);
    expectSameStop(stop, expectedStop);
    // values is reset for each plan, but stop is handed on as the last reading left it, so a field
    // that readValues forgot to reset would show up here. The comparison is with the reference,
    // not with the reading of the whole text.
    for (const pieces::Plan& plan : plans) {
        SCOPED_TRACE(pieces::describe(plan));
        values = {-1.5f};
        EXPECT_EQ(pieces::readerOf(text, plan).readValues(delimiter, values, stop, columns, limit), expectedWhole);
        expectValues(values, expected);
        expectSameStop(stop, expectedStop);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(ReadValues, ConvertsAsStrtofOfEachNumbersString) {
    // The two 39-digit integers differ by one. The larger lies midway between the largest float
    // and 2^128 and rounds beyond the range, while the smaller still gives the largest float. In
    // the same way 7.006492321624085e-46 is just under half the smallest subnormal and becomes 0,
    // and ...086e-46 just over it does not.
    const std::string cases[] = {
        // the ends of the float range: the largest float, a text that rounds to it, one that
        // rounds to infinity, and beyond
        "3.4028235e38", "3.40282347e38", "3.402823567e38", "3.40282357e38", "-3.40282357e38", "3.5e38",
        "340282356779733661637539395458142568447", "340282356779733661637539395458142568448",
        // subnormals, the smallest of them, halfway below it, and underflow to zero
        "1.4e-45", "1.401298464324817e-45", "7.006492321624085e-46", "7.006492321624086e-46", "1e-46", "-1e-46",
        "1.17549435e-38", "1.1754942e-38", "1e-40", "0e-999", "1e-99999999999", "-0",
        // long mantissas, ties of the rounding, leading zeros, the exponent's signs
        "123456789012345678901234567890", "0.000000000000000000000000000000123456789012345678901234567890e30",
        "16777217", "16777219", "33554435", "16777216.000000000000000000000000001", "0000000000000000000000000000001.5",
        "-000.000e+000", "00012", "00.e1", "000e5", "1e+38", "1E-3", "+1.5e+2", "+.5", "-.5", "+0", "0.",
        "1e99999999999999999999", "0e99999999999999999999", "1e-0000000000000000000000000000038",
        // texts that are no number, or end early
        ".", "+", "-", "+-1", "-+1", "1e", "1e+", "1E-", ".e1", "-.e1", "1.e", "e1", "+e", "1e1.5", "1..2", "0x1p3",
        "inf", "-inf", "+nan", "1.2.3", "1e5e5", "1e+-5", "..5", "-1-2+3", "1.5x",
        // delimiters and line ends
        "1,2\n3,,4\r\n,5,6\r7", "1\t2\n3\t4\n5", ",\n1,2", "1;2;3\n4;5;6",
    };
    for (const std::string& text : cases) {
        // Tab and comma cannot occur in a number; '.' and 'e' can, and must then still be read as
        // part of it.
        for (char delimiter : {'\t', ',', '.', 'e'}) {
            for (int columns : {0, 2}) {
                SCOPED_TRACE("'" + text + "', delimiter '" + delimiter + "', columns " + std::to_string(columns));
                expectSameAsThroughStrings(text, delimiter, columns, engine::maxValues, everyCut(text));
                // Puts the text before a blank, before a line end and at the end of the input.
                // With the limit of 2 a single number such as "1e-40" now gives three values, one
                // too many, and its two lines have different lengths.
                const std::string three = text + ' ' + text + '\n' + text;
                expectSameAsThroughStrings(three, delimiter, columns, 2, everyCut(three));
            }
        }
    }
}

// Number-like texts built from parts (signs, zeros, digits, points, exponents of every size),
// with white space, delimiters, line ends and a little junk between them.
std::string numberLikeText(std::mt19937& random) {
    // Takes the remainder directly instead of using a distribution, so a seed gives the same texts
    // with every standard library. n must be above 0.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // A count of 0 gives an empty string; this is how numbers without digits before the point,
    // after it or in the exponent come about.
    const auto digits = [&](int count) {
        std::string d;
        for (int k = 0; k < count; ++k) d += static_cast<char>('0' + below(10));
        return d;
    };
    static const char* const separators[] = {" ", "\t", "\n", "\r\n", "\r", ",", ";", "  ", "\n\n", ", "};
    static const char* const junk[] = {"x", "e", "E", ".", "+", "-", "inf", "nan", "\xEF\xBB\xBF", "0x"};
    std::string text;
    // Counts down to 0 inclusive, so a text has 1 to 8 numbers and is not empty.
    for (int numbers = below(8); numbers >= 0; --numbers) {
        if (below(3) == 0) text += "+-"[below(2)];
        // One number in four may get up to 29 leading zeros. The digits after them are mostly 9 at
        // most, but one time in six up to 44, far more than a float can use.
        text += std::string(static_cast<std::size_t>(below(4) == 0 ? below(30) : 0), '0');
        text += digits(below(6) == 0 ? below(45) : below(10));
        if (below(2) == 0) text += '.' + digits(below(6) == 0 ? below(40) : below(10));
        if (below(2) == 0) {
            text += "eE"[below(2)];
            if (below(2) == 0) text += "+-"[below(2)];
            // A sign may already stand before these digits, so 30 to 49 can mean a huge or a tiny
            // number. The first case may add no digit at all, leaving a bare exponent mark, and
            // the last may add 24, more than fit an int.
            switch (below(4)) {
            case 0: text += digits(below(3)); break;
            case 1: text += std::to_string(30 + below(20)); break;  // near the top of the range
            case 2: text += std::to_string(36 + below(15)); break;  // subnormals and underflow
            default: text += digits(below(25)); break;
            }
        }
        // Junk is glued to the number with no separator between. The 10 here and in the next line
        // is the length of each table and has to follow it.
        if (below(12) == 0) text += junk[below(10)];
        text += separators[below(10)];
    }
    return text;
}

TEST(ReadValues, ConvertsAsStrtofOnRandomNumberLikeTexts) {
    const unsigned seed = 7193;
    // The cuts have a generator of their own, so a change to the plans does not alter the texts a
    // seed gives.
    std::mt19937 random(seed), cutting(seed + 1);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = numberLikeText(random);
        const char delimiter = ",;\t."[random() % 4];
        // 0 and 1 leave the rows unchecked, while 2 and 3 bring row-length stops into play.
        const int columns = static_cast<int>(random() % 4);
        std::vector<pieces::Plan> plans(2);
        for (pieces::Plan& plan : plans) {
            // One to three piece lengths of 1 to 9 bytes each, with a buffer of 1, 2, 4, 8, 16 or
            // 32 bytes, so numbers are often longer than both.
            for (int k = 1 + static_cast<int>(cutting() % 3); k > 0; --k) plan.lengths.push_back(1 + cutting() % 9);
            plan.buffer = std::size_t{1} << (cutting() % 6);
            plan.lengthKnown = cutting() % 2 == 0;
            plan.rewindable = cutting() % 2 == 0;
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", text '" + text + "'");
        expectSameAsThroughStrings(text, delimiter, columns, engine::maxValues, plans);
        if (::testing::Test::HasFailure()) return;
    }
}

// Decimal texts of the midpoints between neighbouring floats, where rounding is hardest, and
// of the texts just beside them, written with the few digits that take the reader's quickest
// path, and as "%.9g" writes floats: each rounds as strtof rounds it.
TEST(ReadValues, RoundsAsStrtofAtMidpointsBetweenFloats) {
    const unsigned seed = 4711;
    std::mt19937 random(seed);
    std::string text;
    char digits[64];
    for (int round = 0; round < 20000; ++round) {
        // Setting bit 24 makes the integer 25 bits long, and setting bit 0 makes it odd. A float
        // has 24 bits, so the value falls midway between two of them, as 16777217 does between
        // 16777216 and 16777218.
        const double a = static_cast<double>((random() & 0xFFFFFFu) | 0x1000001u);  // 25 bits, odd
        // The power runs from -11 to 18. Scaling by a power of two keeps the value a midpoint.
        const int b = -11 + static_cast<int>(random() % 30);
        const double midpoint = std::ldexp(a, b);  // halfway between two floats
        // Exact, not rounded: a multiple of 2^-11 has at most 11 decimals. The largest values stay
        // below 2^43, 13 digits before the point, so the buffer is ample.
        std::snprintf(digits, sizeof digits, "%.11f", midpoint);
        std::string exact = digits;
        while (exact.back() == '0') exact.pop_back();
        // The loop above ends at the point at the latest, since "%.11f" writes one; a whole number
        // then loses the point too.
        if (exact.back() == '.') exact.pop_back();
        // Where the midpoint has decimals, the added 1 makes a text just above it. Even rounds put
        // that second number on a line of its own with a minus sign, odd rounds put it after a
        // tab.
        text += exact + (round % 2 == 0 ? "\n-" : "\t") + exact + "1\n";
        std::string beside = exact;  // another last digit
        // One less in the last digit gives a text just below the midpoint. A 0, which a whole
        // number may end in, has no lower digit and becomes 1.
        beside.back() = beside.back() == '0' ? '1' : static_cast<char>(beside.back() - 1);
        text += beside + '\n';
        std::uniform_real_distribution<float> anywhere(-20, 20);
        std::snprintf(digits, sizeof digits, "%.9g\n", static_cast<double>(anywhere(random)));
        text += digits;
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The rounds form one long text, read whole and then in pieces of 4096 bytes with a buffer of
    // 1000, so that many numbers are cut by a boundary.
    expectSameAsThroughStrings(text, '\t', 0, engine::maxValues, {{{4096}, 1000, true}});
}

TEST(SkipLines, PassesOverLinesAsTheReaderCountsThem) {
    struct Case { const char* name; std::string text; long lines; std::size_t at; long line; };
    const Case cases[] = {
        {"none", "a\nb\nc", 0, 0, 1},
        {"one", "a\nb\nc", 1, 2, 2},
        {"two", "a\nb\nc", 2, 4, 3},
        {"CRLF is one line end, a lone CR another", "1\r\n2\r3\n4", 2, 5, 3},
        {"a blank line is a line", "\n\nx", 2, 2, 3},
        {"CRLF at the very end", "a\r\n", 1, 3, 2},
        {"fewer lines than asked", "a\nb", 5, 3, 2},
        {"the mark belongs to the first line", "\xEF\xBB\xBF" "a\nb", 1, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextStart next = skipLines(c.text, c.lines);
        EXPECT_EQ(next.at, c.at);
        EXPECT_EQ(next.line, c.line);
    }
}

TEST(ReadHeader, SplitsNamesAtTheDelimiterAndWhiteSpaceOutsideQuotes) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        std::vector<std::string> names;
        std::size_t next;  // where the line after the header starts
    };
    // The offsets count bytes, line end included: in the quoted case the names take 25 and the
    // CRLF 2, so the next line starts at 27. With no line end the offset is the length of the
    // text.
    const Case cases[] = {
        {"tabs", "time\tx\ty\n1\t2\t3\n", '\t', {"time", "x", "y"}, 9},
        {"white space splits too", " a b\tc \n", '\t', {"a", "b", "c"}, 8},
        {"quotes and the spaces inside them go", "\"time\", \" air temp \" ,'p'\r\n1", ',', {"time", "air temp", "p"}, 27},
        {"two delimiters in a row make no name", "a,,b,\n", ',', {"a", "b"}, 6},
        {"an empty quoted name is a name", "a;\"\";b\n", ';', {"a", "", "b"}, 7},
        {"a quote left open runs to the line end", "a 'b c\nd", ' ', {"a", "'b c"}, 7},
        {"a lone CR ends it", "x y\r1 2", ' ', {"x", "y"}, 4},
        {"a blank line holds no names", "\n1", '\t', {}, 1},
        {"no line end", "u v", ' ', {"u", "v"}, 3},
        {"the mark is passed over", "\xEF\xBB\xBF" "x,y\n", ',', {"x", "y"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with an old entry to show that readHeader replaces the list instead of adding to
        // it.
        std::vector<std::string> names{"left over"};
        const TextStart next = readHeader(c.text, TextStart{}, c.delimiter, names);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(next.at, c.next);
        // Holds for the header without a line end too: the header counts as a line passed over.
        EXPECT_EQ(next.line, 2);
    }
}

// Choices count from 1, may repeat and may be more than the row holds: {2, 2, 3, 1} turns two rows
// of 3 into two rows of 4, so the result outgrows its source and must not overwrite values still
// to be read. A choice out of range gives false and leaves the values as they were.
TEST(PickColumns, KeepsTheChosenColumnsOfEachRowInTheirOrder) {
    struct Case { const char* name; std::vector<int> chosen; std::vector<float> values; bool valid; };
    const std::vector<float> rows{1, 2, 3, 4, 5, 6};  // two rows of three columns
    const Case cases[] = {
        {"reordered", {3, 1}, {3, 1, 6, 4}, true},
        {"one column", {2}, {2, 5}, true},
        {"all, as they are", {1, 2, 3}, rows, true},
        {"more than the rows hold", {2, 2, 3, 1}, {2, 2, 3, 1, 5, 5, 6, 4}, true},
        {"no choice keeps every value", {}, rows, true},
        {"beyond the last column", {1, 4}, rows, false},
        {"columns count from 1", {0}, rows, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // pickColumns changes the vector it is given, so each case works on a copy.
        std::vector<float> values = rows;
        EXPECT_EQ(pickColumns(values, 3, c.chosen), c.valid);
        expectValues(values, c.values);
    }
}

// Lines passed over, a header, rows checked whole against the first data line, columns
// picked from the rows kept; the warning names the line of the file.
TEST(ReadValues, FromALaterLineKeepsTheLineNumbersOfTheFile) {
    // By lines of the file: 1 a remark behind the mark, 2 "x y", 3 the header, 4 the first row, 5
    // blank, 6 a second row, 7 a short row and 8 a row that is not reached. Skipping two lines
    // therefore leads to the header, and the rows start at 4.
    const std::string text = "\xEF\xBB\xBF" "# made by hand\r\nx y\n\"a\" \"b\" \"c\"\n1 2 3\n\n4 5 6\n7 8\n9 9 9\n";
    const TextStart data = skipLines(text, 2);
    EXPECT_EQ(data.line, 3);
    std::vector<std::string> names;
    const TextStart rows = readHeader(text, data, ' ', names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    const int columns = countColumns(text, ' ', rows);
    EXPECT_EQ(columns, 3) << "the lines passed over and the header are not counted";

    std::vector<float> values;
    ReadStop stop;
    EXPECT_FALSE(readValues(text, ' ', values, stop, columns, engine::maxValues, rows));
    EXPECT_EQ(stop.reason, ReadStop::RowLength);
    EXPECT_EQ(stop.firstLine, 4);
    EXPECT_EQ(stopWarning("data.txt", stop),
              "WARNING: reading of data.txt stopped at line 7: it holds 2 values where the first line holds 3");
    // The short row left nothing behind, so 1 to 6 remain, and columns 3 and 1 of the two rows are
    // 3, 1, 6 and 4.
    EXPECT_TRUE(pickColumns(values, columns, {3, 1}));
    expectValues(values, {3, 1, 6, 4});

    std::vector<float> unread;
    // Starting one line earlier puts "x y" first. With a column count of 0 the rows are not
    // checked, and the word itself ends the reading.
    EXPECT_FALSE(readValues(text, ' ', unread, stop, 0, engine::maxValues, skipLines(text, 1)));
    EXPECT_EQ(stop.line, 2);
    EXPECT_EQ(stop.token, "x");
}

// The reader fed in pieces counts the columns (reading ahead), passes over lines, takes the
// header, counts again and reads the values as it does the whole text, wherever the pieces cut
// a byte-order mark, a "\r\n", a name, a number or an exponent.
TEST(TextReader, InPiecesReadsAsTheWholeText) {
    struct Case { const char* name; std::string text; char delimiter; long skip; bool header; };
    const Case cases[] = {
        {"mark, CRLF, quoted names, a short row",
         "\xEF\xBB\xBF" "# made by hand\r\nx y\n\"a\" \"b 2\" \"c\"\n1 2 3\n\n4 5 6\n7 8\n9 9 9\n", ' ', 2, true},
        {"lone CRs, exponents", "t,v\r1.5e+3,-2E-2\r\r3e1,4\r", ',', 0, true},
        {"CRLF, a word at the end", "1\t2\r\n3\t4e\r\n", '\t', 0, false},
        {"blank lines before the first row", "h\n\n \r\n\t\n1 2\r\n3 4", ' ', 0, true},
        {"long numbers", "\xEF\xBB\xBF" "12345678901234567890e-10\r\n-0.000000000000000000000000000000000000000001", ' ', 0,
         false},
        {"a mark alone", "\xEF\xBB\xBF", '\t', 1, false},
        {"half a mark", "\xEF\xBB" "1", '\t', 0, false},
        {"fewer lines than skipped", "a\r\nb\r", '\t', 3, true},
        {"a header without a line end", "\xEF\xBB\xBF" "u v", ' ', 0, true},
        {"too many values", "1 2\n3 4\n5 6\n", ' ', 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Low enough for such short texts to reach the stop for too many values, in pieces as well
        // as whole.
        const std::size_t limit = 3;
        // The functions on the whole text supply what is expected: a count at the very start, then
        // the position after the skip, the names, the position after the header and a second count
        // from there.
        const int firstColumns = countColumns(c.text, c.delimiter);
        TextStart start = skipLines(c.text, c.skip);
        const TextStart skipped = start;
        std::vector<std::string> names, expectedNames;
        if (c.header) start = readHeader(c.text, start, c.delimiter, expectedNames);
        const int columns = countColumns(c.text, c.delimiter, start);
        std::vector<float> values, expected;
        ReadStop stop, expectedStop;
        const bool whole = readValues(c.text, c.delimiter, expected, expectedStop, columns, limit, start);
        // Position 0 stands for the start after the mark, where the reader stands once it passed it.
        const auto at = [&](TextStart from) {
            return from.at == 0 && c.text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : from.at;
        };
        for (const pieces::Plan& plan : everyCut(c.text)) {
            SCOPED_TRACE(pieces::describe(plan));
            TextReader reader = pieces::readerOf(c.text, plan);
            // Counting reads ahead but must not use anything up: the skip and the header that
            // follow still have to start from the beginning.
            EXPECT_EQ(reader.countColumns(c.delimiter), firstColumns);
            reader.skipLines(c.skip);
            EXPECT_EQ(at(reader.position()), at(skipped));
            EXPECT_EQ(reader.position().line, skipped.line);
            if (c.header) reader.readHeader(c.delimiter, names);
            EXPECT_EQ(names, expectedNames);
            EXPECT_EQ(at(reader.position()), at(start));
            EXPECT_EQ(reader.countColumns(c.delimiter), columns);
            values.clear();
            EXPECT_EQ(reader.readValues(c.delimiter, values, stop, columns, limit), whole);
            expectValues(values, expected);
            expectSameStop(stop, expectedStop);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A pipe is read as it comes, in the pieces its writer gives; after a stop the rest of it is
// read and let go, so a reader of the same pipe finds its end.
TEST(LoadDataFile, ReadsAPipeAsItComes) {
    std::string text = "\xEF\xBB\xBF" "\r\n";
    for (int row = 0; row < 1000; ++row) text += std::to_string(row) + ".25\t-" + std::to_string(row) + "e-3\r\n";
    text += "7\tx\n";
    for (int row = 0; row < 1000; ++row) text += "1\t2\n";
    // A pipe on Linux holds 65536 bytes by default. With less than that the writer can finish even
    // if the reading ends early, and the join below does not hang.
    ASSERT_LT(text.size(), 60000u) << "the writer must not wait for the reader";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        // Writes of 999 bytes do not line up with the rows, so numbers and line ends are cut at
        // changing places.
        for (std::size_t at = 0; at < text.size(); at += 999)
            EXPECT_GT(write(ends[1], text.data() + at, std::min<std::size_t>(999, text.size() - at)), 0);
        // Closing the writing end is what lets a reader see the end of the data; until then a read
        // on the empty pipe would wait.
        close(ends[1]);
    });
    // /dev/fd/N gives an open descriptor a path, so the pipe goes through the same call as a file.
    // ends[0] stays open here for the check at the end.
    DataFile file = loadDataFile("/dev/fd/" + std::to_string(ends[0]), '\t');
    EXPECT_TRUE(file.opened);
    EXPECT_FALSE(file.regular);
    EXPECT_EQ(file.columns, 2);
    std::vector<float> values, expected;
    ReadStop stop, expectedStop;
    EXPECT_FALSE(file.text.readValues('\t', values, stop, file.columns));
    // The same text read whole supplies the expected values and stop, with the column count given
    // as 2.
    EXPECT_FALSE(readValues(text, '\t', expected, expectedStop, 2));
    expectValues(values, expected);
    expectSameStop(stop, expectedStop);
    file.text.passRest();
    // The writer must have closed its end before the last read; a result of 0 then means the end
    // of the data, and a byte left over would give 1.
    writer.join();
    char byte;
    EXPECT_EQ(read(ends[0], &byte, 1), 0) << "the rest of the pipe was left";
    close(ends[0]);
}

TEST(LoadDataFile, ReadsBytesAndCountsColumns) {
    cli::Sandbox box;
    box.write("a.txt", "\n1\t2\r\n3\t4\r\n");
    DataFile file = loadDataFile(box.path("a.txt"), '\t');
    EXPECT_TRUE(file.opened);
    EXPECT_TRUE(file.regular);
    EXPECT_EQ(file.columns, 2);
    std::vector<float> values;
    ReadStop stop;
    EXPECT_TRUE(file.text.readValues('\t', values, stop, file.columns));
    expectValues(values, {1, 2, 3, 4});
    // The blank first line holds no values but still counts as a line.
    EXPECT_EQ(stop.firstLine, 2);

    // A first line longer than the buffer is counted as it comes and read again for its values.
    std::string row;
    std::vector<float> rowValues;
    // Each value takes two bytes, a digit and a tab, so one line comes to 1.2 million bytes.
    for (int k = 0; k < 600000; ++k) {
        row += std::to_string(k % 7) + "\t";
        rowValues.push_back(static_cast<float>(k % 7));
    }
    // Each row ends in a tab, which must not add a column to the 600000. The second row has no
    // line end, so the end of the file has to close it.
    box.write("long.txt", "\xEF\xBB\xBF\r\n" + row + "\r\n" + row);
    file = loadDataFile(box.path("long.txt"), '\t');
    EXPECT_EQ(file.columns, 600000);
    values.clear();
    EXPECT_TRUE(file.text.readValues('\t', values, stop, file.columns));
    rowValues.insert(rowValues.end(), rowValues.begin(), rowValues.end());
    expectValues(values, rowValues);
    EXPECT_EQ(stop.firstLine, 2);
    EXPECT_FALSE(loadDataFile(box.path("missing.txt"), '\t').opened);
    EXPECT_FALSE(loadDataFile(box.dir(), '\t').opened) << "a directory is no data file";
}

}  // namespace
