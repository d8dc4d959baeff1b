#include <cstddef>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "driver/datafile.h"
#include "fuzz/targets.h"
#include "support/pieces.h"
#include "support/stringreader.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool separates(char delimiter) { return std::strchr("0123456789+-.eE", delimiter) == nullptr || delimiter == '\0'; }

// The column count stated another way: the runs of characters other than the delimiter in
// the first line (ended by '\n' or '\r') that holds a character that is neither white space
// nor the delimiter.
int expectedColumns(const std::string& text, char delimiter) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\n\r", start), text.size());
        const std::string line = text.substr(start, end - start);
        bool holdsSomething = false;
        for (char c : line) holdsSomething = holdsSomething || !(isSpace(c) || c == delimiter);
        if (holdsSomething) {
            int runs = 0;
            for (std::size_t k = 0; k < line.size(); ++k)
                if (line[k] != delimiter && (k == 0 || line[k - 1] == delimiter)) ++runs;
            return runs;
        }
        start = end + 1;
    }
    return 0;
}

struct Extracted {
    std::vector<float> values;
    bool stopped = false;
    std::size_t stopAt = 0;  // offset of the text that is not a number
};

// The classic-locale stream extraction of floats, with a separating delimiter turned into a
// blank first.
Extracted extract(std::string text, char delimiter) {
    if (separates(delimiter))
        for (char& c : text)
            if (c == delimiter) c = ' ';
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    Extracted result;
    for (;;) {
        in >> std::ws;
        if (in.eof()) return result;
        const std::streamoff at = in.tellg();
        float value;
        if (!(in >> value)) {
            result.stopped = true;
            result.stopAt = static_cast<std::size_t>(at);
            return result;
        }
        result.values.push_back(value);
    }
}

long lineAt(const std::string& text, std::size_t at) {
    long line = 1;
    for (std::size_t k = 0; k < at; ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'))) ++line;
    return line;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool sameStop(const ReadStop& a, const ReadStop& b) {
    return a.reason == b.reason && a.line == b.line && a.token == b.token && a.lineValues == b.lineValues &&
           a.columns == b.columns && a.firstLine == b.firstLine && a.firstValues == b.firstValues;
}

// The reader against the one that converts each number's own string by strtof.
std::string throughStrings(const std::string& text, char delimiter, int columns) {
    std::vector<float> values, expected;
    ReadStop stop, expectedStop;
    const bool whole = readValues(text, delimiter, values, stop, columns);
    const bool expectedWhole = reference::readValuesThroughStrings(text, delimiter, expected, expectedStop, columns);
    if (!sameBits(values, expected)) return "values differ from strtof's of each number's string";
    if (whole != expectedWhole || !sameStop(stop, expectedStop)) return "stop differs from the reading through strings";
    return "";
}

}  // namespace

namespace fuzz {

std::string dataFile(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return "";
    const char delimiter = static_cast<char>(data[0]);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The reference reads the text without the byte-order mark that may start it.
    const std::string plain = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;

    const int columns = countColumns(text, delimiter);
    if (columns != expectedColumns(plain, delimiter))
        return "column count " + std::to_string(columns) + ", expected " + std::to_string(expectedColumns(plain, delimiter));

    std::vector<float> values;
    ReadStop stop;
    const bool whole = readValues(text, delimiter, values, stop);
    const Extracted expected = extract(plain, delimiter);
    if (!sameBits(values, expected.values))
        return std::to_string(values.size()) + " values read, " + std::to_string(expected.values.size()) +
               " extracted, or their bits differ";
    if (whole != !expected.stopped) return whole ? "read to the end where extraction stopped" : "stopped early";
    if (!whole) {
        std::size_t tokenEnd = expected.stopAt;
        while (tokenEnd < plain.size() && !isSpace(plain[tokenEnd]) &&
               !(separates(delimiter) && plain[tokenEnd] == delimiter))
            ++tokenEnd;
        const std::string token = plain.substr(expected.stopAt, tokenEnd - expected.stopAt);
        if (stop.token != token) return "stop token '" + stop.token + "', expected '" + token + "'";
        if (stop.line != lineAt(plain, expected.stopAt))
            return "stop line " + std::to_string(stop.line) + ", expected " + std::to_string(lineAt(plain, expected.stopAt));
        const std::string warning = stopWarning("data.txt", stop);
        if (warning.rfind("WARNING: reading of data.txt stopped at line ", 0) != 0) return "warning text";
    }

    for (int c : {0, columns})
        if (const std::string failure = throughStrings(text, delimiter, c); !failure.empty())
            return failure + " (columns " + std::to_string(c) + ")";

    // Rows checked against the column count: a prefix of the same values, whole rows when a
    // row of another length stopped the reading.
    std::vector<float> rows;
    ReadStop rowStop;
    const bool rowsWhole = readValues(text, delimiter, rows, rowStop, columns);
    if (rows.size() > values.size() ||
        !sameBits(rows, std::vector<float>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rows.size()))))
        return "rows read are no prefix of the values";
    if (rowStop.reason == ReadStop::RowLength &&
        (columns < 2 || rows.size() % static_cast<std::size_t>(columns) != 0 || rowStop.lineValues == columns))
        return "a row of another length stopped the reading inside a row";

    // The text in pieces, of lengths and through a buffer that the input chooses: the same
    // column count, values and stop.
    const pieces::Plan plan{{1 + size % 7, 1 + size % 3}, 1 + size % 5, size % 2 == 0, size % 4 < 2};
    TextReader reader = pieces::readerOf(text, plan);
    if (reader.countColumns(delimiter) != columns)
        return "column count in pieces differs (" + pieces::describe(plan) + ")";
    std::vector<float> inPieces;
    ReadStop piecesStop;
    const bool piecesWhole = reader.readValues(delimiter, inPieces, piecesStop, columns);
    if (!sameBits(inPieces, rows) || piecesWhole != rowsWhole || !sameStop(piecesStop, rowStop))
        return "reading in pieces differs (" + pieces::describe(plan) + ")";
    return "";
}

}  // namespace fuzz
