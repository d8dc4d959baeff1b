#include "driver/datafile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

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

// 1-based line of text[at]; a line ends at "\n", "\r\n" or a lone "\r".
long lineOf(const std::string& text, std::size_t at) {
    long line = 1;
    for (std::size_t k = 0; k < at; ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')))
            ++line;
    return line;
}

}  // namespace

int countColumns(const std::string& text, char delimiter) {
    const std::size_t end = text.size();
    for (std::size_t start = 0; start < end;) {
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

bool readValues(const std::string& text, char delimiter, std::vector<float>& values, ReadStop& stop) {
    const bool delimiterSeparates = !canBePartOfNumber(delimiter);
    const std::size_t end = text.size();
    std::string number;
    std::size_t at = 0;
    for (;;) {
        while (at < end && (isSpace(text[at]) || (delimiterSeparates && text[at] == delimiter))) ++at;
        if (at == end) return true;
        const std::size_t start = at;
        at = takeNumber(text, at, number);
        float value;
        if (!convert(number, value)) {
            std::size_t tokenEnd = start;
            while (tokenEnd < end && !isSpace(text[tokenEnd]) &&
                   !(delimiterSeparates && text[tokenEnd] == delimiter))
                ++tokenEnd;
            stop.line = lineOf(text, start);
            stop.token = text.substr(start, tokenEnd - start);
            return false;
        }
        values.push_back(value);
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

std::string stopWarning(const std::string& name, const ReadStop& stop) {
    return "WARNING: reading of " + name + " stopped at line " + std::to_string(stop.line) + ": '" +
           stop.token + "' is not a number";
}
