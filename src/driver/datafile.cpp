#include "driver/datafile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "common/texts.h"

namespace {

// White space as the classic locale knows it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool canBePartOfNumber(char c) {
    return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Takes the text of one number from text[at] on, character by character as the classic-locale
// extraction of a float does: a sign, leading zeros kept as one, digits with at most one
// decimal point, then an exponent mark once a digit was seen, with its own sign.  The text
// collected goes to `number`; returns the position of the first character not taken.
std::size_t takeNumber(const std::string& text, std::size_t at, std::string& number) {
    const std::size_t end = text.size();
    number.clear();
    if (at < end && (text[at] == '+' || text[at] == '-')) number += text[at++];
    bool mantissa = false;
    for (; at < end && text[at] == '0'; ++at) {
        if (!mantissa) number += '0';
        mantissa = true;
    }
    bool decimalPoint = false;
    bool exponent = false;
    while (at < end) {
        const char c = text[at];
        if (isDigit(c)) {
            number += c;
            mantissa = true;
        } else if (c == '.' && !decimalPoint && !exponent) {
            number += '.';
            decimalPoint = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            number += 'e';
            exponent = true;
            if (++at == end) break;
            if (text[at] != '+' && text[at] != '-') continue;  // not a sign: look at it again
            number += text[at];
        } else {
            break;
        }
        ++at;
    }
    return at;
}

// Converts a text taken by takeNumber; false when it is no whole number or lies beyond the
// float range (values that underflow to a denormal or to zero are accepted).
bool convert(const std::string& number, float& value) {
    if (number.empty()) return false;
    char* stop = nullptr;
    value = std::strtof(number.c_str(), &stop);
    if (*stop != '\0') return false;
    return value != std::numeric_limits<float>::infinity() &&
           value != -std::numeric_limits<float>::infinity();
}

// Length of the UTF-8 byte-order mark that starts `text`: 3, or 0 without one.
std::size_t markLength(const std::string& text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

}  // namespace

int countColumns(const std::string& text, char delimiter) {
    const std::size_t end = text.size();
    for (std::size_t start = markLength(text); start < end;) {
        std::size_t lineEnd = start;
        bool blank = true;
        for (; lineEnd < end && text[lineEnd] != '\n' && text[lineEnd] != '\r'; ++lineEnd)
            if (!isSpace(text[lineEnd]) && text[lineEnd] != delimiter) blank = false;
        if (!blank) {
            int columns = 0;
            char previous = delimiter;
            for (std::size_t k = start; k < lineEnd; ++k) {
                if (text[k] == delimiter && previous != delimiter) ++columns;
                previous = text[k];
            }
            if (previous != delimiter) ++columns;  // the line end, or the end of the text
            return columns;
        }
        start = lineEnd + 1;
    }
    return 0;
}

bool readValues(const std::string& text, char delimiter, std::vector<float>& values, ReadStop& stop,
                int columns, std::size_t limit) {
    stop = ReadStop();
    const bool delimiterSeparates = !canBePartOfNumber(delimiter);
    const std::size_t end = text.size();
    const std::size_t before = values.size();
    std::string number;
    std::size_t at = markLength(text);
    long line = 1;
    long lineValues = 0;
    // Ends the current line; false when it holds values but not `columns` of them.
    const auto endLine = [&] {
        if (lineValues == 0) return true;
        if (stop.firstLine == 0) {
            stop.firstLine = line;
            stop.firstValues = lineValues;
        }
        if (columns >= 2 && lineValues != columns) {
            values.resize(values.size() - static_cast<std::size_t>(lineValues));
            stop.reason = ReadStop::RowLength;
            stop.line = line;
            stop.lineValues = lineValues;
            stop.columns = columns;
            return false;
        }
        lineValues = 0;
        return true;
    };
    for (;;) {
        for (; at < end; ++at) {
            const char c = text[at];
            // A line ends at "\n", "\r\n" or a lone "\r".
            if (c == '\n' || (c == '\r' && (at + 1 == end || text[at + 1] != '\n'))) {
                if (!endLine()) return false;
                ++line;
            } else if (!isSpace(c) && !(delimiterSeparates && c == delimiter)) {
                break;
            }
        }
        if (at == end) return endLine();
        const std::size_t start = at;
        at = takeNumber(text, at, number);
        float value;
        if (!convert(number, value)) {
            std::size_t tokenEnd = start;
            while (tokenEnd < end && !isSpace(text[tokenEnd]) &&
                   !(delimiterSeparates && text[tokenEnd] == delimiter))
                ++tokenEnd;
            stop.reason = ReadStop::NotANumber;
            stop.line = line;
            stop.token = text.substr(start, tokenEnd - start);
            return false;
        }
        if (values.size() - before == limit) {
            stop.reason = ReadStop::TooManyValues;
            stop.line = line;
            return false;
        }
        values.push_back(value);
        ++lineValues;
    }
}

DataFile loadDataFile(const std::string& name, char delimiter) {
    DataFile file;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!in) return file;
    struct stat status;
    if (fstat(fileno(in.get()), &status) == 0 && S_ISDIR(status.st_mode)) return file;
    file.opened = true;

    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) file.text.append(buffer, n);
    file.columns = countColumns(file.text, delimiter);
    return file;
}

std::vector<std::string> readMessages(const std::string& name, int columns, const ReadStop& stop) {
    std::vector<std::string> lines;
    if (columns == 1 && stop.firstValues > 1)
        lines.push_back("WARNING: line " + std::to_string(stop.firstLine) + " of " + name + " holds " +
                        std::to_string(stop.firstValues) +
                        " values but 1 column was counted: all values are read as one series");
    switch (stop.reason) {
    case ReadStop::Complete: break;
    case ReadStop::NotANumber:
    case ReadStop::RowLength: lines.push_back(stopWarning(name, stop)); break;
    case ReadStop::TooManyValues:
        lines.push_back("ERROR: " + texts::tooManyValues(name));
        break;
    }
    return lines;
}

std::string stopWarning(const std::string& name, const ReadStop& stop) {
    const std::string head = "WARNING: reading of " + name + " stopped at line " + std::to_string(stop.line) + ": ";
    if (stop.reason == ReadStop::RowLength)
        return head + "it holds " + std::to_string(stop.lineValues) + " values where the first line holds " +
               std::to_string(stop.columns);
    return head + "'" + stop.token + "' is not a number";
}
