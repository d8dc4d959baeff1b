/*
 * Builds the wording of refusals and warnings as plain strings and prints nothing itself. The
 * option refusals state what is needed and pass through one helper that appends the rejected
 * value. The rate messages are streamed instead, because they carry floating-point numbers.
 */
#include "common/texts.h"

#include <sstream>

#include "engine/params.h"

namespace texts {

namespace {

// The parentheses make the right side a std::string first; without them two char pointers would be
// added, which does not compile.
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

std::string badCount(const char* option, int least, const std::string& value) {
    // The temporary behind c_str() lives until the full expression ends, after refused has copied
    // it. With "--n", 2 and "1" this gives "--n needs a whole number of at least 2, not '1'".
    return refused((std::string(option) + " needs a whole number of at least " + std::to_string(least)).c_str(), value);
}

std::string badTolerance(const char* option, const std::string& value) {
    return refused((std::string(option) + " needs a number above 0").c_str(), value);
}


std::string rateNotReached(double rate, float largest) {
    std::ostringstream text;
    // A stream keeps tiny rates readable: 1e-08 prints as such, where std::to_string would give
    // 0.000000.
    text << "no threshold reaches a recurrence rate of " << rate << ": the largest is " << static_cast<double>(largest);
    return text.str();
}

std::string rateNotReached(double rate, std::size_t first, std::size_t last, float largest) {
    std::ostringstream text;
    text << "no threshold reaches a recurrence rate of " << rate << " in rows " << first << " to " << last
         << ": the largest is " << static_cast<double>(largest);
    return text.str();
}

std::string rateNotReachedBySurrogate(double rate, std::size_t k, float largest) {
    std::ostringstream text;
    text << "no threshold reaches a recurrence rate of " << rate << " in surrogate " << k
         << ": the largest is " << static_cast<double>(largest);
    return text.str();
}

std::string tooManyValues(const std::string& name) {
    return name + " holds more than " + std::to_string(engine::maxValues) + " values";
}

// A const at namespace scope is local to its file by default; the extern declaration in the header
// gives this one external linkage.
const char* const jointWithoutSecond = "ignore -J option (2nd data missed)";

}  // namespace texts
