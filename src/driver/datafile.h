#pragma once

#include <cstddef>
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

// The bytes of a file in memory.  A regular file is read into a mapping of its own (of huge
// pages where the system gives them, which spares a fault per page); anything else is held in
// a string.  Move-only; the memory goes with the object.
class FileText {
public:
    FileText() = default;
    FileText(FileText&& other) noexcept;
    FileText& operator=(FileText&& other) noexcept;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText();

    // Reads the open file `descriptor` to its end, or to the first read error; `size` is its
    // length when it is a regular file, 0 otherwise.
    void readAll(int descriptor, std::size_t size);
    std::string_view view() const { return mapped_ ? std::string_view(mapped_, size_) : std::string_view(held_); }

private:
    char* mapped_ = nullptr;   // the mapping, or nullptr when `held_` holds the bytes
    std::size_t size_ = 0;     // bytes in the mapping
    std::size_t capacity_ = 0; // length of the mapping
    std::string held_;         // the bytes of a file that is not mapped
};

// One data file, its bytes in memory.
struct DataFile {
    bool opened = false;  // false: missing, unreadable, or a directory
    FileText text;        // the whole file
    int columns = 0;      // countColumns of the text
};

// Where reading starts in a text: the start of a line, and its 1-based number in the file.
struct TextStart {
    std::size_t at = 0;  // position in the text; at 0, a UTF-8 byte-order mark is passed over
    long line = 1;       // number of the line that starts there
};

// Passes over the first `lines` lines of `text` (each ended by "\n", "\r\n" or a lone "\r"):
// the start of the line after them, or the end of the text when it holds no more.
TextStart skipLines(std::string_view text, long lines);

// Takes the line that starts at `from` as a header: its column names go to `names`, split at
// `delimiter` and at white space outside quotes ('"' or '\''), each without the quotes
// around it and the spaces inside them; two delimiters in a row make no name.  Returns the
// start of the line after it.
TextStart readHeader(std::string_view text, TextStart from, char delimiter, std::vector<std::string>& names);

// Counts the columns of the first line from `from` on that holds anything but white space and
// `delimiter`: each delimiter or line end that follows anything but a delimiter closes a
// column.  The end of the text closes the last line like a line end.  0 when no line holds
// anything.
int countColumns(std::string_view text, char delimiter, TextStart from = {});

// Appends to `values` the numbers of `text` from `from` on, as the classic-locale extraction
// of a float takes them.  White space separates numbers, and so does `delimiter` unless a
// number can contain it (a digit, '+', '-', '.', 'e', 'E').  With `columns` of 2 or more,
// every line that holds values must hold that many: reading stops before the first that does
// not, keeping none of its values.  Reading also stops before the value after the first
// `limit`.  Returns false when reading stopped early, as `stop` tells (with the line numbers
// of the file).
bool readValues(std::string_view text, char delimiter, std::vector<float>& values, ReadStop& stop,
                int columns = 0, std::size_t limit = engine::maxValues, TextStart from = {});

// Keeps of `values`, rows of `columns` values each, the chosen columns (1-based, in the order
// given, a column as often as it is given), row by row; no choice keeps every value.  Returns
// false and changes nothing when a chosen column lies outside 1 .. columns.  Precondition:
// values.size() is a multiple of columns.
bool pickColumns(std::vector<float>& values, int columns, const std::vector<int>& chosen);

// Reads the whole file `name` and counts its columns.
DataFile loadDataFile(const std::string& name, char delimiter);

// The lines to write on standard error after reading the file `name` of `columns` columns, in
// their order: warnings, and last the error that ends the run when the file holds too many values.
std::vector<std::string> readMessages(const std::string& name, int columns, const ReadStop& stop);

// "WARNING: reading of NAME stopped at line L: 'TOKEN' is not a number", or for a row of another
// length "WARNING: reading of NAME stopped at line L: it holds V values where the first line holds K"
std::string stopWarning(const std::string& name, const ReadStop& stop);
