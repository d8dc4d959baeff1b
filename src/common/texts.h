#pragma once

#include <cstddef>
#include <string>

// Texts the command line shares with the other front ends (the Python module, the MPI
// program), so that every front end names the values and refuses a setting in the same words.
// Messages come without their "ERROR: " or "WARNING: " prefix.
namespace texts {

// A long option's value refused; `value` is the value as given.
std::string badRate(const std::string& value);    // --rr
std::string badWindow(const std::string& value);  // --window
std::string badStep(const std::string& value);    // --step
std::string badMaxLag(const std::string& value);  // --max-lag
// A whole number of at least `least` asked for by `option`.
std::string badCount(const char* option, int least, const std::string& value);
// A number above 0 asked for by `option` (--rtol, --atol).
std::string badTolerance(const char* option, const std::string& value);

// No finite threshold gives a recurrence rate of `rate`; `largest` is the largest any gives.
std::string rateNotReached(double rate, float largest);
// The same for the window of rows first to last (1-based, inclusive).
std::string rateNotReached(double rate, std::size_t first, std::size_t last, float largest);

// The same for surrogate k of a surrogate test.
std::string rateNotReachedBySurrogate(double rate, std::size_t k, float largest);

// The series `name` holds more values than the program takes.
std::string tooManyValues(const std::string& name);

// Warning: a joint plot asked for with one series.
extern const char* const jointWithoutSecond;

}  // namespace texts
