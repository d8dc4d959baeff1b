/*
 * Keeps the wording of messages in one place, fixed texts as constants and those that carry values
 * as functions returning a string. Nothing is printed here: the caller decides whether a text
 * becomes an error or a warning.
 */
#include "driver/texts.h"

#include <sstream>

#include "driver/datafile.h"

namespace texts {

// The bound matches the 19 labels; removing one without lowering it would leave a null pointer at
// the end.
const char* const resultLabels[19] = {"RR", "DET",  "DET/RR", "LAM",    "LAM/DET", "L_max", "L",
                                      "L_entr", "DIV", "V_max", "TT", "V_entr", "T1", "T2",
                                      "W_max", "W_mean", "W_entr", "W_prob", "F_min"};

namespace {

// The parentheses make a std::string first, since two character pointers cannot be added. A rate
// of "2" ends in "at most 1, not '2'".
std::string refused(const char* need, const std::string& value) { return need + (", not '" + value + "'"); }

}  // namespace

std::string badRate(const std::string& value) {
    return refused("--rr needs a recurrence rate above 0 and at most 1", value);
}

std::string badWindow(const std::string& value) {
    return refused("--window needs a whole number of rows of at least 1", value);
}

std::string badStep(const std::string& value) {
    return refused("--step needs a whole number of rows of at least 1", value);
}

std::string badMaxLag(const std::string& value) { return refused("--max-lag needs a whole number of at least 0", value); }

const char* const rateWithDistancePlot = "--rr cannot be used with a negative -e (a distance plot)";
const char* const rateWithOrderPatterns = "--rr cannot be used with -n OP";

// A stream prints 0.05 as "0.05", where std::to_string would pad it with zeros.
std::string rateNotReached(double rate, float largest) {
    std::ostringstream text;
    text << "no threshold reaches a recurrence rate of " << rate << ": the largest is " << static_cast<double>(largest);
    return text.str();
}

// Rows are 1-based and inclusive: the caller adds 1 to a window's begin, so begin 0 and end 100
// read "rows 1 to 100".
std::string rateNotReached(double rate, std::size_t first, std::size_t last, float largest) {
    std::ostringstream text;
    text << "no threshold reaches a recurrence rate of " << rate << " in rows " << first << " to " << last
         << ": the largest is " << static_cast<double>(largest);
    return text.str();
}

std::string windowTooLong(std::size_t window, std::size_t rows) {
    return "--window " + std::to_string(window) + " is longer than the data (" + std::to_string(rows) + " rows)";
}

std::string tooManyValues(const std::string& name) {
    return name + " holds more than " + std::to_string(maxDataValues) + " values";
}

const char* const columnsDiffer = "number of columns in input data series does not match";
// Goes out as a warning: the run continues as a plain recurrence plot of the first series.
const char* const jointWithoutSecond = "ignore -J option (2nd data missed)";

}  // namespace texts
