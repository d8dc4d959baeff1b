/*
 * Turns text into floats appended to the caller's vector, and on an early stop records where and
 * why. One loop skips separators and counts lines, takeNumber gathers the characters of the next
 * number, and convert decides whether they form a finite float. Row lengths are checked in endLine
 * at each line end and at the end of the text, so a row is judged only after its last value is
 * stored.
 */
#include "support/stringreader.h"

#include <cstdlib>
#include <limits>

namespace reference {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool canBePartOfNumber(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

// The text of one number from text[at] on, as the classic-locale extraction of a float takes
// it: a sign, leading zeros kept as one, digits with at most one decimal point, then an
// exponent mark once a digit was seen, with its own sign.  Returns the position after it.
std::size_t takeNumber(const std::string& text, std::size_t at, std::string& number) {
    const std::size_t end = text.size();
    number.clear();
    if (at < end && (text[at] == '+' || text[at] == '-')) number += text[at++];
    bool mantissa = false;
    // Zero counts as a digit here, so 007 becomes 07 and 0e5 may still take an exponent.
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
            // Without a sign the position already stands on the next character, so the loop must
            // not advance again. A bare 1e is still returned, and convert refuses it.
            if (++at == end) break;
            if (text[at] != '+' && text[at] != '-') continue;
            number += text[at];
        } else {
            break;
        }
        ++at;
    }
    return at;
}

bool convert(const std::string& number, float& value) {
    if (number.empty()) return false;
    char* stop = nullptr;
    value = std::strtof(number.c_str(), &stop);
    // Text that strtof leaves partly unread, such as 1e or a lone sign, is no number.
    if (*stop != '\0') return false;
    return value != std::numeric_limits<float>::infinity() && value != -std::numeric_limits<float>::infinity();
}

}  // namespace

bool readValuesThroughStrings(const std::string& text, char delimiter, std::vector<float>& values, ReadStop& stop,
                              int columns, std::size_t limit) {
    stop = ReadStop();
    // A delimiter that could belong to a number never separates. Numbers need no separator at all:
    // 1-2 reads as 1 and -2.
    const bool delimiterSeparates = !canBePartOfNumber(delimiter);
    const std::size_t end = text.size();
    const std::size_t before = values.size();
    std::string number;
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    long line = 1;
    long lineValues = 0;
    const auto endLine = [&] {
        if (lineValues == 0) return true;
        if (stop.firstLine == 0) {
            stop.firstLine = line;
            stop.firstValues = lineValues;
        }
        // The wrong row is taken back out, so complete rows remain; the other stops keep the
        // values already read from their line.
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
            // In a CR LF pair only the LF ends the line, so the pair counts once.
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
            while (tokenEnd < end && !isSpace(text[tokenEnd]) && !(delimiterSeparates && text[tokenEnd] == delimiter))
                ++tokenEnd;
            stop.reason = ReadStop::NotANumber;
            stop.line = line;
            stop.token = text.substr(start, tokenEnd - start);
            return false;
        }
        // Tested only when a further number has converted, so exactly limit values followed by
        // blanks succeed.
        if (values.size() - before == limit) {
            stop.reason = ReadStop::TooManyValues;
            stop.line = line;
            return false;
        }
        values.push_back(value);
        ++lineValues;
    }
}

}  // namespace reference
