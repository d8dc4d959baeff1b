#include "driver/datafile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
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

// Powers of ten, each a double exactly.
constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};

// Takes the number at text[at] when it is plain: an optional '-', then at most 15 digits, of
// them at most 11 after a decimal point, and no exponent.  Returns the position after it, with
// its value in `value`, or `at` when the text there is no plain number (the general path takes
// it then, and a plain number followed by anything but a separator too).
//
// The value is m / 10^k of the digits' integer m < 2^50 and the count k <= 11 of those after
// the point, both doubles exactly; their quotient, rounded to a double, rounds to the float that
// the decimal text rounds to.  It could differ only where the quotient lies within 2^-53 of
// itself from a midpoint M = a 2^b between two floats (a < 2^25 odd) without being M; but
// m - M 10^k is a nonzero multiple of 2^min(0, b + k), so |m / 10^k - M| >= M / (a 5^k) >
// M 2^-52 for k <= 11, and >= 1 / 10^k >= M 2^-50 for b + k >= 0.
std::size_t plainNumber(const char* text, std::size_t at, std::size_t end, float& value) {
    std::size_t k = at;
    const bool negative = k < end && text[k] == '-';
    k += negative ? 1 : 0;
    std::uint64_t m = 0;
    const std::size_t first = k;
    for (; k < end && isDigit(text[k]); ++k) m = 10 * m + static_cast<std::uint64_t>(text[k] - '0');
    std::size_t digits = k - first;
    std::size_t after = 0;
    if (k < end && text[k] == '.') {
        const std::size_t point = ++k;
        for (; k < end && isDigit(text[k]); ++k) m = 10 * m + static_cast<std::uint64_t>(text[k] - '0');
        after = k - point;
        digits += after;
    }
    if (digits == 0 || digits > 15 || after > 11) return at;
    const float magnitude = static_cast<float>(static_cast<double>(m) / powersOfTen[after]);
    value = negative ? -magnitude : magnitude;
    return k;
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

// The position of the first line end in text[from, end), or `end`.
std::size_t lineEndIn(const char* text, std::size_t from, std::size_t end) {
    const void* const newline = std::memchr(text + from, '\n', end - from);
    if (newline != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(newline) - text);
    const void* const carriageReturn = std::memchr(text + from, '\r', end - from);
    return carriageReturn != nullptr ? static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - text) : end;
}

// The columns of a line, counted as its bytes come: each delimiter that follows anything but
// a delimiter closes a column, and so does the line end (or the end of the text).
struct ColumnCount {
    explicit ColumnCount(char separator) : delimiter(separator), previous(separator) {}

    // Counts the bytes text[from, to) of the line, which follow those counted before.
    void add(const char* text, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && blank; ++k) blank = isSpace(text[k]) || text[k] == delimiter;
        for (std::size_t k = from; k < to; ++k) {
            const void* const found = std::memchr(text + k, delimiter, to - k);
            if (found == nullptr) break;
            k = static_cast<std::size_t>(static_cast<const char*>(found) - text);
            if ((k > from ? text[k - 1] : previous) != delimiter) ++closed;
        }
        if (to > from) previous = text[to - 1];
    }
    int columns() const { return closed + (previous != delimiter ? 1 : 0); }

    char delimiter;
    char previous;       // the last byte counted; the delimiter before the first
    bool blank = true;   // nothing but white space and delimiters so far
    int closed = 0;      // columns closed by a delimiter
};

// The position after the line end at text[at] ("\r\n" is one), or at + 1 for anything else.
// Precondition: the byte after a '\r' at text[at] is in the text, or the text ends there.
std::size_t afterLineEnd(std::string_view text, std::size_t at) {
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// The reading of values, piece after piece: what one piece leaves to the next.
class ValueScan {
public:
    ValueScan(char delimiter, std::vector<float>& values, ReadStop& stop, int columns, std::size_t limit, long line)
        : delimiterSeparates_(!canBePartOfNumber(delimiter)), delimiter_(delimiter), columns_(columns),
          limit_(limit), before_(values.size()), values_(values), stop_(stop), line_(line) {}

    bool separates(char c) const { return isSpace(c) || (delimiterSeparates_ && c == delimiter_); }
    std::size_t taken() const { return values_.size() - before_; }

    // Takes the numbers of text[0, end).  Either the text ends at `end` (`last`), or text[end - 1]
    // separates numbers and text[end] is the byte after it: no number, word or "\r\n" is cut.
    // Returns false when reading stopped.
    bool take(const char* text, std::size_t end, bool last) {
        // A '\r' is a line end of its own unless a '\n' follows; the byte after the piece
        // tells for its last one.
        const std::size_t lookEnd = last ? end : end + 1;
        std::size_t at = 0;
        for (;;) {
            for (; at < end; ++at) {
                const char c = text[at];
                // A line ends at "\n", "\r\n" or a lone "\r".
                if (c == '\n' || (c == '\r' && (at + 1 == lookEnd || text[at + 1] != '\n'))) {
                    if (!endLine()) return false;
                    ++line_;
                } else if (!separates(c)) {
                    break;
                }
            }
            if (at == end) return !last || endLine();
            const std::size_t start = at;
            float value;
            at = plainNumber(text, start, end, value);
            if ((at == start || (at < end && !separates(text[at]))) &&
                !convert(text + start, text + (at = takeNumber(text, start, end)), value)) {
                std::size_t tokenEnd = start;
                while (tokenEnd < end && !separates(text[tokenEnd])) ++tokenEnd;
                stop_.reason = ReadStop::NotANumber;
                stop_.line = line_;
                stop_.token = std::string(text + start, tokenEnd - start);
                return false;
            }
            if (taken() == limit_) {
                stop_.reason = ReadStop::TooManyValues;
                stop_.line = line_;
                return false;
            }
            values_.push_back(value);
            ++lineValues_;
        }
    }

    // Makes room for the values of a piece of `bytes` bytes, so that none of them moves the
    // values: for at most one a two bytes.  When the room runs out, the text's length (`rest`
    // bytes after the piece, `read` bytes before it; 0 when unknown) tells how many values
    // likely follow, at the density of those read; a text that turns out denser grows it again.
    // The pages left unfilled are never touched.
    void makeRoom(std::size_t bytes, std::size_t read, std::size_t rest, bool restKnown) {
        const std::size_t most = std::min(bytes / 2 + 1, limit_ - taken());
        if (values_.capacity() - values_.size() >= most) return;
        std::size_t likely = std::max(values_.capacity() - before_, most);  // no length: doubled
        if (restKnown) {
            const double density = read > 0 ? static_cast<double>(taken()) / static_cast<double>(read) : 0.0;
            likely = static_cast<std::size_t>(std::min(static_cast<double>(rest / 2 + 1),
                                                       density * static_cast<double>(rest) * 1.1));
        }
        likely = std::max(likely, taken() / 8);  // a text longer than its length said grows it by steps
        likely = std::min(likely, limit_ - taken() - most);
        values_.reserve(values_.size() + most + likely);
        preferHugePages(values_.data() + values_.size(), (values_.capacity() - values_.size()) * sizeof(float));
    }

private:
    // Ends the current line; false when it holds values but not `columns` of them.
    bool endLine() {
        if (lineValues_ == 0) return true;
        if (stop_.firstLine == 0) {
            stop_.firstLine = line_;
            stop_.firstValues = lineValues_;
        }
        if (columns_ >= 2 && lineValues_ != columns_) {
            values_.resize(values_.size() - static_cast<std::size_t>(lineValues_));
            stop_.reason = ReadStop::RowLength;
            stop_.line = line_;
            stop_.lineValues = lineValues_;
            stop_.columns = columns_;
            return false;
        }
        lineValues_ = 0;
        return true;
    }

    const bool delimiterSeparates_;
    const char delimiter_;
    const int columns_;
    const std::size_t limit_;
    const std::size_t before_;  // values held before the reading
    std::vector<float>& values_;
    ReadStop& stop_;
    long line_;                 // number of the line being read
    long lineValues_ = 0;       // values taken of it
};

// Reads from `descriptor` into [data, data + bytes), bytes >= 1: the bytes read, 0 at the end
// of the file or at a read error.
std::size_t readSome(int descriptor, char* data, std::size_t bytes) {
    for (;;) {
        const ssize_t n = read(descriptor, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? 0 : static_cast<std::size_t>(n);
    }
}

// An open file, closed with the last copy of the source that reads it.
struct Descriptor {
    explicit Descriptor(int opened) : number(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(number); }
    int number;
};

// The bytes of `text`, in pieces as large as the reader asks for.
TextReader::Source sourceOf(std::string_view text) {
    return [text](char* into, std::size_t room) mutable {
        const std::size_t n = std::min(room, text.size());
        if (n > 0) std::memcpy(into, text.data(), n);
        text.remove_prefix(n);
        return n;
    };
}

// A reader of `text` from `from` on.
TextReader readerOf(std::string_view text, TextStart from) {
    return TextReader(sourceOf(text.substr(std::min(from.at, text.size()))), text.size(), from);
}

}  // namespace

TextReader::TextReader(Source source, std::size_t size, TextStart start, std::size_t bufferSize, Rewind rewind)
    : source_(std::move(source)), rewind_(std::move(rewind)), markPossible_(start.at == 0), offset_(start.at),
      line_(start.line), size_(size) {
    // A text known to be short needs no more than its length (and a byte to find its end).
    if (size > start.at) bufferSize = std::min(bufferSize, size - start.at + 1);
    capacity_ = std::max<std::size_t>(bufferSize, 1);
    buffer_.reset(static_cast<char*>(std::malloc(capacity_)));
    if (!buffer_) throw std::bad_alloc();
}

void TextReader::Free::operator()(char* bytes) const { std::free(bytes); }

// Reads the next piece of the text after the window, moving the window to the buffer's start
// when little room follows it, or growing the buffer when the window fills it: to twice its
// size, or to the rest of a text of known length when that is less (the system moves the pages
// of a large buffer without copying them).  False at the end of the text.
bool TextReader::more() {
    if (ended_ || !source_) {
        ended_ = true;
        return false;
    }
    if (begin_ > 0 && capacity_ - end_ < capacity_ / 2) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == capacity_) {
        std::size_t larger = 2 * capacity_;
        if (size_ > offset_) larger = std::clamp(begin_ + (size_ - offset_) + 1, capacity_ + capacity_ / 2 + 1, larger);
        char* const grown = static_cast<char*>(std::realloc(buffer_.get(), larger));
        if (grown == nullptr) throw std::bad_alloc();
        static_cast<void>(buffer_.release());
        buffer_.reset(grown);
        capacity_ = larger;
    }
    const std::size_t n = source_(buffer_.get() + end_, capacity_ - end_);
    if (n == 0) {
        ended_ = true;
        return false;
    }
    end_ += n;
    return true;
}

// The position in the window (counted from its start) of the first line end from `from` on,
// read in as far as it, and the byte after a '\r'; the window's length when the text ends first.
std::size_t TextReader::lineEnd(std::size_t from) {
    for (;;) {
        const std::string_view text = window();
        from = lineEndIn(text.data(), from, text.size());
        if (from < text.size() && (text[from] == '\n' || from + 1 < text.size())) return from;
        if (!more()) return from;
    }
}

void TextReader::passMark() {
    if (!markPossible_) return;
    markPossible_ = false;
    while (end_ - begin_ < 3 && more()) {
    }
    if (window().compare(0, 3, "\xEF\xBB\xBF") == 0) pass(3);
}

void TextReader::passRest() {
    do pass(end_ - begin_);
    while (more());
}

void TextReader::skipLines(long lines) {
    if (lines <= 0) return;
    passMark();
    while (lines > 0) {
        const std::string_view text = window();
        const std::size_t at = lineEndIn(text.data(), 0, text.size());
        if (at == text.size()) {  // the line goes on: what it holds so far is passed over
            pass(at);
            if (!more()) return;  // fewer lines than that
        } else if (text[at] == '\r' && at + 1 == text.size() && !ended_) {  // a "\r\n", or a lone '\r'?
            pass(at);
            more();
        } else {
            pass(afterLineEnd(text, at));
            ++line_;
            --lines;
        }
    }
}

void TextReader::readHeader(char delimiter, std::vector<std::string>& names) {
    names.clear();
    passMark();
    const std::size_t end = lineEnd(0);
    const std::string_view text = window();
    std::size_t at = 0;
    for (;;) {
        while (at < end && (isSpace(text[at]) || text[at] == delimiter)) ++at;
        if (at == end) break;
        const std::size_t nameStart = at;
        for (char quote = 0; at < end; ++at) {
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
    pass(end == text.size() ? end : afterLineEnd(text, end));
    ++line_;
}

int TextReader::countColumns(char delimiter) {
    passMark();
    const std::size_t from = offset_;
    bool passedOver = false;  // bytes after `from` were let go, to be read again
    ColumnCount line(delimiter);
    int columns = -1;  // not yet counted
    for (std::size_t at = 0; columns < 0;) {
        const std::string_view text = window();
        while (at < text.size() && columns < 0) {
            const std::size_t end = lineEndIn(text.data(), at, text.size());
            line.add(text.data(), at, end);
            if (end < text.size() && !line.blank) columns = line.columns();
            if (end < text.size()) line = ColumnCount(delimiter);
            at = end < text.size() ? end + 1 : end;
        }
        if (columns >= 0) break;
        // A long line is not held: a text that can be read again lets it go.
        if (rewind_ && text.size() >= capacity_ / 2) {
            pass(text.size());
            at = 0;
            passedOver = true;
        }
        if (!more()) columns = line.blank ? 0 : line.columns();  // the end of the text closes the line
    }
    if (passedOver) {
        begin_ = end_ = 0;
        offset_ = from;
        ended_ = !rewind_(from);  // a text that cannot be read again ends there
    }
    return columns;
}

bool TextReader::readValues(char delimiter, std::vector<float>& values, ReadStop& stop, int columns,
                            std::size_t limit) {
    stop = ReadStop();
    passMark();
    ValueScan scan(delimiter, values, stop, columns, limit, line_);
    const std::size_t start = offset_;
    std::size_t searched = 0;  // the window holds no place to cut before it
    for (;;) {
        // The piece to take: up to the last byte that separates numbers, with the byte after it.
        const std::string_view text = window();
        std::size_t piece = text.size();
        if (!ended_) {
            while (piece > searched + 1 && !scan.separates(text[piece - 2])) --piece;
            if (piece <= searched + 1) {
                searched = std::max(text.size(), std::size_t{1}) - 1;
                more();
                continue;
            }
            --piece;
        }
        scan.makeRoom(piece, offset_ - start, size_ > offset_ + piece ? size_ - offset_ - piece : 0, size_ > 0);
        if (!scan.take(text.data(), piece, ended_)) return false;
        pass(piece);
        if (ended_) return true;
        searched = 0;
        more();
    }
}

TextStart skipLines(std::string_view text, long lines) {
    TextReader reader = readerOf(text, {});
    reader.skipLines(lines);
    return reader.position();
}

TextStart readHeader(std::string_view text, TextStart from, char delimiter, std::vector<std::string>& names) {
    TextReader reader = readerOf(text, from);
    reader.readHeader(delimiter, names);
    return reader.position();
}

int countColumns(std::string_view text, char delimiter, TextStart from) {
    return readerOf(text, from).countColumns(delimiter);
}

bool readValues(std::string_view text, char delimiter, std::vector<float>& values, ReadStop& stop, int columns,
                std::size_t limit, TextStart from) {
    return readerOf(text, from).readValues(delimiter, values, stop, columns, limit);
}

DataFile loadDataFile(const std::string& name, char delimiter) {
    DataFile file;
    const int number = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (number < 0) return file;
    const auto descriptor = std::make_shared<Descriptor>(number);
    struct stat status;
    if (fstat(number, &status) != 0) status.st_mode = 0;
    if (S_ISDIR(status.st_mode)) return file;
    file.opened = true;
    file.regular = S_ISREG(status.st_mode);
    const auto source = [descriptor](char* into, std::size_t room) { return readSome(descriptor->number, into, room); };
    const auto rewind = [descriptor](std::size_t offset) {
        return lseek(descriptor->number, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
    };
    // A file of a length is read again from an offset; one that tells none (as the system's
    // own files) is held instead.
    if (file.regular && status.st_size > 0)
        file.text = TextReader(source, static_cast<std::size_t>(status.st_size), {}, TextReader::defaultBuffer, rewind);
    else
        file.text = TextReader(source);
    file.columns = file.text.countColumns(delimiter);
    return file;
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
