/*
 * Turns the input bytes into a command line, parses it, and checks that settings which pass the
 * engine's checks can really be used. The first two bytes give the size of an imagined data set
 * and the rest gives the words. An input that does not ask for a run, or that the checks refuse,
 * ends early with an empty string, which means that no property failed; other strings describe the
 * failure. Small plots are also built, to compare the analysis with the vector count worked out
 * here.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/report.h"
#include "engine/checks.h"
#include "engine/embedding.h"
#include "engine/mox.h"
#include "fuzz/targets.h"

namespace fuzz {

std::string options(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return "";
    const std::size_t values = data[0];
    const int columns = data[1] % 16;

    std::vector<std::string> words = {"mox"};
    std::string word;
    // A zero byte ends a word, so two in a row give an empty argument. The list stops at 64 words,
    // the program name included.
    for (std::size_t k = 2; k < size && words.size() < 64; ++k) {
        if (data[k] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[k]);
        }
    }
    if (!word.empty()) words.push_back(word);
    // The pointers lead into the strings of words, which must stay unchanged from here on.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    Settings s;
    const Request request = parseOptions(static_cast<int>(words.size()), argv.data(), s);
    if (request != Request::Run) return "";
    const int norm = static_cast<int>(s.norm), mode = static_cast<int>(s.mode), format = static_cast<int>(s.format);
    if (norm < EUCLIDEAN || norm > OP || mode < MOX || mode > JMOX || format < 0 || format > 1)
        return "a code outside its range";

    // The report is printed before the checks, so it also meets settings that they would refuse;
    // its text is not examined.
    std::ostringstream report;
    printParameters(report, s, values, columns);
    // columns can be 0 here, and the division below relies on this check to refuse that.
    const std::string problem = engine::settingsError(paramsOf(s, columns), values, values);
    if (!problem.empty()) return "";

    // Passing the checks must leave at least one vector inside the series.
    const long long rows = static_cast<long long>(values) / columns;
    // Computed in long long so that a large m times t does not overflow: 255 rows with m = 3 and t
    // = 5 leave 245.
    const long long count = rows - (static_cast<long long>(s.m) - 1) * s.t;
    if (count < 1 || count > rows) return "the checks passed " + std::to_string(count) + " vectors";
    const int nVectors = static_cast<int>(count);
    if (!embedding::fits(values, columns, s.m, s.t, nVectors)) return "the checks passed an embedding that does not fit";

    // Only plots small enough to scan at once are built: with t = 0 an embedded vector may
    // hold any number of repeated rows.
    const long long components = static_cast<long long>(s.m) * columns;
    if (components > 1024 || count * count * components > (1 << 18)) return "";
    std::vector<float> x(values);
    for (std::size_t k = 0; k < values; ++k) x[k] = static_cast<float>(std::sin(0.7 * static_cast<double>(k)));
    const mox analysis(x, x, columns, s.m, s.t, static_cast<float>(s.e), s.w, 1, s.storePoints, mode, norm);
    if (analysis.nVectors != nVectors) return "the analysis holds " + std::to_string(analysis.nVectors) + " vectors";
    if (analysis.histL.size() != static_cast<std::size_t>(nVectors) + 2) return "histograms of the wrong size";
    return "";
}

}  // namespace fuzz
