#pragma once

#include <string>
#include <vector>

// Where the reading of a data file stopped before its end.
struct ReadStop {
    long line = 0;      // 1-based line of the text that is not a number
    std::string token;  // that text, up to the next white space or separating delimiter
};

// One data file, its bytes in memory.
struct DataFile {
    bool opened = false;  // false: missing, unreadable, or a directory
    std::string text;     // the whole file
    int columns = 0;      // countColumns of the text
};

// Counts the columns of the first line that holds anything but white space and `delimiter`:
// each delimiter or line end that follows anything but a delimiter closes a column.  The end
// of the text closes the last line like a line end.  0 when no line holds anything.
int countColumns(const std::string& text, char delimiter);

// Appends to `values` the numbers of `text` as the classic-locale extraction of a float takes
// them.  White space separates numbers, and so does `delimiter` unless a number can contain
// it (a digit, '+', '-', '.', 'e', 'E').  Returns false when reading stopped at a text that is
// not a number (or whose value lies beyond the float range), and then fills `stop`.
bool readValues(const std::string& text, char delimiter, std::vector<float>& values, ReadStop& stop);

// Reads the whole file `name` and counts its columns.
DataFile loadDataFile(const std::string& name, char delimiter);

// "WARNING: reading of NAME stopped at line L: 'TOKEN' is not a number"
std::string stopWarning(const std::string& name, const ReadStop& stop);
