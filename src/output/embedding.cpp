/*
 * Presents an embedding estimate as a console report and as two plain text tables. The report
 * rounds to six significant digits, while the files keep nine; both write NaN in one fixed form.
 * The two file writers differ only in the line they build for each slot and share one routine that
 * opens, writes and checks the file.
 */
#include "output/embedding.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "output/messages.h"

namespace {

// "%.9g" of the value, "nan" for any NaN whatever its sign.
std::string exact(double value) {
    // printf may give a NaN a sign, as in "-nan", so it is caught before formatting.
    if (std::isnan(value)) return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The same in six digits, for the console.
std::string shown(double value) {
    if (std::isnan(value)) return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Writes one line per slot of `rows` lines made by `line`; false after its error.
template <typename Line>
bool writeLines(const std::string& name, std::size_t rows, Line line) {
    // An existing file of this name is emptied on opening.
    std::ofstream out(name);
    if (!out.is_open()) {
        messages::error("could not open " + name);
        return false;
    }
    for (std::size_t k = 0; k < rows; ++k) out << line(k) << '\n';
    // Closing flushes what is still buffered, so a write that fails only then, on a full disk for
    // instance, is seen by the check below.
    out.close();
    if (out.fail()) {
        messages::error("could not write " + name);
        return false;
    }
    return true;
}

}  // namespace

void printEmbeddingReport(std::ostream& out, const engine::Embedding& found, const std::string& suggested) {
    // A rule is named in brackets only for a value that was estimated, not for one that was given.
    const bool delayGiven = found.delayRule == engine::Rule::given;
    const bool dimensionGiven = found.dimensionRule == engine::Rule::given;
    out << (delayGiven ? "Given delay t = " : "Estimated delay t = ") << found.t;
    if (!delayGiven) out << " (" << engine::ruleText(found.delayRule) << ")";
    out << "\n" << (dimensionGiven ? "Given dimension m = " : "Estimated dimension m = ") << found.m;
    if (!dimensionGiven) out << " (" << engine::ruleText(found.dimensionRule) << ")";
    out << "\n";
    if (!found.fnn.empty()) {
        out << "False nearest neighbours at delay " << found.t;
        if (found.referenceStep > 1)
            out << ", of " << found.references << " reference vectors (one in every " << found.referenceStep << ")";
        out << ":\n";
        char line[96];
        std::snprintf(line, sizeof line, "%4s %12s %12s %12s\n", "m", "FNN", "E1", "E2");
        out << line;
        // Slot k holds dimension k + 1. The loop runs to the size of fnn, so e1 and e2 must be at
        // least as long.
        for (std::size_t k = 0; k < found.fnn.size(); ++k) {
            std::snprintf(line, sizeof line, "%4zu %12s %12s %12s\n", k + 1, shown(found.fnn[k]).c_str(),
                          shown(found.e1[k]).c_str(), shown(found.e2[k]).c_str());
            out << line;
        }
    }
    out << "Suggested command line: " << suggested << "\n" << std::flush;
}

// Lines are numbered from 0, the index into ami, unlike the table of neighbours, which starts at
// 1.
bool writeMutualInformation(const std::string& name, const engine::Embedding& found) {
    return writeLines(name, found.ami.size(),
                      [&](std::size_t k) { return std::to_string(k) + " " + exact(found.ami[k]); });
}

bool writeFalseNeighbours(const std::string& name, const engine::Embedding& found) {
    return writeLines(name, found.fnn.size(), [&](std::size_t k) {
        return std::to_string(k + 1) + " " + exact(found.fnn[k]) + " " + exact(found.e1[k]) + " " + exact(found.e2[k]);
    });
}
