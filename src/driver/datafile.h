#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/params.h"

// How the reading of a data file ended, and what its first line held.
struct ReadStop {
    enum Reason {
        Complete,       // read to the end
        NotANumber,     // at a text that is not a number (or lies beyond the float range)
        RowLength,      // at a line whose count of values differs from the column count
        TooManyValues,  // at the value after the limit
    };
    Reason reason = Complete;
    long line = 0;          // 1-based line where reading stopped
    std::string token;      // NotANumber: that text, up to the next white space or separating delimiter
    long lineValues = 0;    // RowLength: the values that line holds
    int columns = 0;        // RowLength: the column count it differs from
    long firstLine = 0;     // the first line read through that holds values; 0 when none
    long firstValues = 0;   // the values it holds
};

// Where reading starts in a text: the start of a line, and its 1-based number in the file.
struct TextStart {
    std::size_t at = 0;  // position in the text; at 0, a UTF-8 byte-order mark is passed over
    long line = 1;       // number of the line that starts there
};

// A text read front to back in pieces, through a buffer that is reused: a piece is taken
// as far as it holds whole numbers and lines, and the rest of it is carried to the next.  It
// passes over lines, takes a header, counts columns and reads values, in that order, each
// from where the one before stopped; the text before is gone.  The buffer grows only for a
// line (before the values) or a number longer than it.
class TextReader {
public:
    // Writes the next bytes of the text to [into, into + room), room >= 1, and returns how
    // many; 0 at the end of the text (or at a read error, which ends it).
    using Source = std::function<std::size_t(char* into, std::size_t room)>;

    // Makes the source give the text from position `offset` on again; false when it cannot.
    using Rewind = std::function<bool(std::size_t offset)>;

    static constexpr std::size_t defaultBuffer = std::size_t{1} << 18;  // as fast as larger ones, and held in a cache

    TextReader() = default;
    // The text of `source` from `start` on: its line number, and a byte-order mark passed over
    // when start.at is 0.  `size` is the length of the whole text, 0 when unknown: it sizes the
    // room for the values in advance.  A text that can be read again (`rewind`) need not be
    // held while the columns of a long line are counted.
    explicit TextReader(Source source, std::size_t size = 0, TextStart start = {},
                        std::size_t bufferSize = defaultBuffer, Rewind rewind = nullptr);

    // Where the next reading starts: the position in the text, the number of its line.
    TextStart position() const { return {offset_, line_}; }

    // Passes over `lines` lines (each ended by "\n", "\r\n" or a lone "\r"), or to the end of
    // the text when it holds fewer.
    void skipLines(long lines);

    // Takes the next line as a header: its column names go to `names`, split at `delimiter`
    // and at white space outside quotes ('"' or '\''), each without the quotes around it and
    // the spaces inside them; two delimiters in a row make no name.
    void readHeader(char delimiter, std::vector<std::string>& names);

    // Counts the columns of the first line from here on that holds anything but white space
    // and `delimiter`: each delimiter or line end that follows anything but a delimiter closes
    // a column.  The end of the text closes the last line like a line end.  0 when no line
    // holds anything.  Reads ahead, but moves nothing: the values are read from here.  When
    // the text read ahead was let go and cannot be read again, the text ends here.
    int countColumns(char delimiter);

    // Appends to `values` the numbers from here on, as the classic-locale extraction of a float
    // takes them.  White space separates numbers, and so does `delimiter` unless a number can
    // contain it (a digit, '+', '-', '.', 'e', 'E').  With `columns` of 2 or more, every line
    // that holds values must hold that many: reading stops before the first that does not,
    // keeping none of its values.  Reading also stops before the value after the first
    // `limit`.  Returns false when reading stopped early, as `stop` tells (with the line
    // numbers of the file).
    bool readValues(char delimiter, std::vector<float>& values, ReadStop& stop, int columns = 0,
                    std::size_t limit = engine::maxValues);

    // Reads the rest of the text and lets it go: a pipe's writer meets no closed end, and the
    // next reader of the same pipe starts after it.
    void passRest();

private:
    std::string_view window() const { return {buffer_.get() + begin_, end_ - begin_}; }
    bool more();
    std::size_t lineEnd(std::size_t from);
    std::size_t cut() const;
    void passMark();
    void pass(std::size_t bytes) { begin_ += bytes; offset_ += bytes; }

    struct Free {
        void operator()(char* bytes) const;
    };

    Source source_;
    Rewind rewind_;
    std::unique_ptr<char, Free> buffer_;
    std::size_t capacity_ = 0;  // bytes the buffer holds
    std::size_t begin_ = 0;     // the bytes read and not yet passed over: [begin_, end_) of the buffer
    std::size_t end_ = 0;
    bool ended_ = false;        // the source gave its last byte
    bool markPossible_ = false; // a byte-order mark at the window's start is passed over first
    std::size_t offset_ = 0;    // position of the window's start in the text
    long line_ = 1;             // number of the line that holds the window's start
    std::size_t size_ = 0;      // length of the text from offset 0, 0 when unknown
};

// One data file, open and read from its start.
struct DataFile {
    bool opened = false;  // false: missing, unreadable, or a directory
    bool regular = false; // a regular file, which a reader opens anew at its start
    TextReader text;      // its bytes
    int columns = 0;      // columns counted from its first line that holds anything
};

// Opens the file `name` and counts its columns.
DataFile loadDataFile(const std::string& name, char delimiter);

// The reader's operations on a whole text in memory, each from `from` on.

// Passes over the first `lines` lines of `text`: the start of the line after them, or the end
// of the text when it holds no more.
TextStart skipLines(std::string_view text, long lines);

// Takes the line that starts at `from` as a header; returns the start of the line after it.
TextStart readHeader(std::string_view text, TextStart from, char delimiter, std::vector<std::string>& names);

int countColumns(std::string_view text, char delimiter, TextStart from = {});

bool readValues(std::string_view text, char delimiter, std::vector<float>& values, ReadStop& stop,
                int columns = 0, std::size_t limit = engine::maxValues, TextStart from = {});

// Keeps of `values`, rows of `columns` values each, the chosen columns (1-based, in the order
// given, a column as often as it is given), row by row; no choice keeps every value.  Returns
// false and changes nothing when a chosen column lies outside 1 .. columns.  Precondition:
// values.size() is a multiple of columns.
bool pickColumns(std::vector<float>& values, int columns, const std::vector<int>& chosen);

// The lines to write on standard error after reading the file `name` of `columns` columns, in
// their order: warnings, and last the error that ends the run when the file holds too many values.
std::vector<std::string> readMessages(const std::string& name, int columns, const ReadStop& stop);

// "WARNING: reading of NAME stopped at line L: 'TOKEN' is not a number", or for a row of another
// length "WARNING: reading of NAME stopped at line L: it holds V values where the first line holds K"
std::string stopWarning(const std::string& name, const ReadStop& stop);
