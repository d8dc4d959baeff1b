#include "driver/datafile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include <fast_float/fast_float.h>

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

// The position of the first character from text[at] on that is no digit, or `end`.  Eight
// characters are looked at in one word: a character XOR '0' is below 10 for a digit only, and
// adding 0x76 sets the top bit of a byte of 10 or more (a byte of 0x80 or more had it set).  A
// carry out of a byte leaves a byte that is no digit, and reaches only the bytes after it.
std::size_t digitsEnd(const char* text, std::size_t at, std::size_t end) {
    constexpr std::uint64_t bytes = 0x0101010101010101u;
    for (; at + 8 <= end; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at, 8);
        word ^= '0' * bytes;
        const std::uint64_t others = ((word + 0x76 * bytes) | word) & (0x80 * bytes);
        if (others != 0) return at + static_cast<std::size_t>(__builtin_ctzll(others)) / 8;
    }
    while (at < end && isDigit(text[at])) ++at;
    return at;
}

// Passes over the text of one number from text[at] on, as the classic-locale extraction of a
// float takes it: a sign, digits with at most one decimal point, then an exponent mark once a
// digit was seen, with its own sign.  Returns the position of the first character not taken.
std::size_t takeNumber(const char* text, std::size_t at, std::size_t end) {
    if (at < end && (text[at] == '+' || text[at] == '-')) ++at;
    bool mantissa = false;
    bool decimalPoint = false;
    bool exponent = false;
    while (at < end) {
        const char c = text[at];
        if (isDigit(c)) {
            mantissa = true;
            at = digitsEnd(text, at + 1, end);  // the digits that follow it, at once
            continue;
        }
        if (c == '.' && !decimalPoint && !exponent) {
            decimalPoint = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            exponent = true;
            if (++at == end) break;
            if (text[at] != '+' && text[at] != '-') continue;  // not a sign: look at it again
        } else {
            break;
        }
        ++at;
    }
    return at;
}

// Converts the text [first, last) that takeNumber took, rounded to the nearest float; false
// when it is no whole number or lies beyond the float range (values that underflow to a
// denormal or to zero are accepted).
bool convert(const char* first, const char* last, float& value) {
    if (first != last && *first == '+') ++first;  // the parser takes a minus sign only
    const fast_float::from_chars_result taken = fast_float::from_chars(first, last, value);
    if (taken.ptr != last || (taken.ec != std::errc() && taken.ec != std::errc::result_out_of_range)) return false;
    return value != std::numeric_limits<float>::infinity() && value != -std::numeric_limits<float>::infinity();
}

// Room for the values a text likely holds: its lines ("\n" ends them) times its columns.
// Reserved at once, it spares the copies of a growing vector (only a text of more values grows
// it), and the pages left unfilled are never touched.
std::size_t likelyValues(std::string_view text, int columns, std::size_t limit) {
    if (text.empty()) return 0;
    const char* const end = text.data() + text.size();
    std::size_t lines = 1;
    for (const char* at = text.data();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr; ++at)
        ++lines;
    const std::size_t values = lines * static_cast<std::size_t>(std::max(columns, 1));
    // A value holds a digit and, but for the first, one character before it.
    return std::min({values, (text.size() + 1) / 2, limit});
}

// Length of the UTF-8 byte-order mark that starts `text`: 3, or 0 without one.
std::size_t markLength(std::string_view text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

// The position `from` stands for: past the byte-order mark at the start of the text.
std::size_t startOf(std::string_view text, const TextStart& from) {
    return from.at == 0 ? markLength(text) : from.at;
}

// The position after the line end at text[at] ("\r\n" is one), or at + 1 for anything else.
std::size_t afterLineEnd(std::string_view text, std::size_t at) {
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// `name` without the quotes around it and the white space inside them.
std::string unquoted(std::string_view name) {
    if (name.size() >= 2 && isQuote(name.front()) && name.back() == name.front()) name = name.substr(1, name.size() - 2);
    while (!name.empty() && isSpace(name.front())) name.remove_prefix(1);
    while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
    return std::string(name);
}

constexpr std::size_t hugePage = std::size_t{1} << 21;

// Asks for huge pages under [data, data + bytes), the whole huge pages inside it: a hint,
// which the system may ignore.
void preferHugePages(void* data, std::size_t bytes) {
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(hugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Reads from `descriptor` into [data, data + bytes) until it is full, at the end of the file or
// at a read error; returns the bytes read.
std::size_t readInto(int descriptor, char* data, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = read(descriptor, data + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

TextStart skipLines(std::string_view text, long lines) {
    TextStart next;
    std::size_t at = markLength(text);
    for (; next.line <= lines && at < text.size(); ++at) {
        if (text[at] != '\n' && text[at] != '\r') continue;
        at = afterLineEnd(text, at) - 1;
        ++next.line;
        next.at = at + 1;
    }
    if (next.line <= lines) next.at = text.size();  // fewer lines than that
    return next;
}

TextStart readHeader(std::string_view text, TextStart from, char delimiter, std::vector<std::string>& names) {
    names.clear();
    const std::size_t end = text.size();
    std::size_t at = startOf(text, from);
    for (;;) {
        while (at < end && text[at] != '\n' && text[at] != '\r' && (isSpace(text[at]) || text[at] == delimiter)) ++at;
        if (at == end || text[at] == '\n' || text[at] == '\r') break;
        const std::size_t nameStart = at;
        for (char quote = 0; at < end && text[at] != '\n' && text[at] != '\r'; ++at) {
            if (quote != 0) {
                if (text[at] == quote) quote = 0;
            } else if (isQuote(text[at])) {
                quote = text[at];
            } else if (isSpace(text[at]) || text[at] == delimiter) {
                break;
            }
        }
        names.push_back(unquoted(text.substr(nameStart, at - nameStart)));
    }
    return {at == end ? end : afterLineEnd(text, at), from.line + 1};
}

int countColumns(std::string_view text, char delimiter, TextStart from) {
    const std::size_t end = text.size();
    for (std::size_t start = startOf(text, from); start < end;) {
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

bool readValues(std::string_view text, char delimiter, std::vector<float>& values, ReadStop& stop,
                int columns, std::size_t limit, TextStart from) {
    stop = ReadStop();
    const bool delimiterSeparates = !canBePartOfNumber(delimiter);
    const std::size_t end = text.size();
    const std::size_t before = values.size();
    const char* const chars = text.data();
    std::size_t at = startOf(text, from);
    long line = from.line;
    values.reserve(before + likelyValues(text.substr(at), columns, limit));
    preferHugePages(values.data() + before, (values.capacity() - before) * sizeof(float));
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
        at = takeNumber(chars, at, end);
        float value;
        if (!convert(chars + start, chars + at, value)) {
            std::size_t tokenEnd = start;
            while (tokenEnd < end && !isSpace(text[tokenEnd]) &&
                   !(delimiterSeparates && text[tokenEnd] == delimiter))
                ++tokenEnd;
            stop.reason = ReadStop::NotANumber;
            stop.line = line;
            stop.token = std::string(text.substr(start, tokenEnd - start));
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

FileText::FileText(FileText&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), held_(std::move(other.held_)) {}

FileText& FileText::operator=(FileText&& other) noexcept {
    if (this != &other) {
        if (mapped_) munmap(mapped_, capacity_);
        mapped_ = std::exchange(other.mapped_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        held_ = std::move(other.held_);
    }
    return *this;
}

FileText::~FileText() {
    if (mapped_) munmap(mapped_, capacity_);
}

void FileText::readAll(int descriptor, std::size_t size) {
    if (size > 0) {
        capacity_ = (size + hugePage - 1) & ~(hugePage - 1);
        void* map = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            capacity_ = 0;
        } else {
            mapped_ = static_cast<char*>(map);
            preferHugePages(mapped_, capacity_);
            size_ = readInto(descriptor, mapped_, size);
            if (size_ < size) return;  // the file ended early, or a read failed
        }
    }
    // A file of no known length, or one that grew since its length was taken: the rest is
    // read in pieces, after what the mapping holds.
    char buffer[1 << 16];
    std::size_t n = readInto(descriptor, buffer, sizeof buffer);
    if (n == 0) return;
    if (mapped_) {
        held_.assign(mapped_, size_);
        munmap(mapped_, capacity_);
        mapped_ = nullptr;
        size_ = capacity_ = 0;
    }
    for (; n > 0; n = readInto(descriptor, buffer, sizeof buffer)) held_.append(buffer, n);
}

bool pickColumns(std::vector<float>& values, int columns, const std::vector<int>& chosen) {
    if (chosen.empty()) return true;
    for (const int column : chosen)
        if (column < 1 || column > columns) return false;
    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t kept = chosen.size();
    const std::size_t rows = values.size() / width;
    if (kept > width) {  // more values than the rows hold: into a vector of their own
        std::vector<float> picked;
        picked.reserve(rows * kept);
        for (std::size_t row = 0; row < rows; ++row)
            for (const int column : chosen) picked.push_back(values[row * width + static_cast<std::size_t>(column - 1)]);
        values.swap(picked);
        return true;
    }
    // In place: row j's picks go to [j * kept, (j + 1) * kept), which ends before row j + 1 starts.
    std::vector<float> row(kept);
    for (std::size_t j = 0; j < rows; ++j) {
        for (std::size_t k = 0; k < kept; ++k) row[k] = values[j * width + static_cast<std::size_t>(chosen[k] - 1)];
        std::copy(row.begin(), row.end(), values.begin() + static_cast<std::ptrdiff_t>(j * kept));
    }
    values.resize(rows * kept);
    return true;
}

DataFile loadDataFile(const std::string& name, char delimiter) {
    DataFile file;
    const int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return file;
    struct stat status;
    if (fstat(descriptor, &status) != 0) status.st_mode = 0;
    if (!S_ISDIR(status.st_mode)) {
        file.opened = true;
        file.text.readAll(descriptor, S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0);
        file.columns = countColumns(file.text.view(), delimiter);
    }
    close(descriptor);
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
