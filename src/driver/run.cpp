#include <ctime>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "driver/run.h"

#include "driver/datafile.h"
#include "driver/options.h"
#include "driver/report.h"
#include "driver/threads.h"
#include "engine/checks.h"
#include "engine/mox.h"
#include "output/messages.h"

namespace {

enum ExitStatus { SUCCESS = 0, FAILURE = 1, USAGE = 2 };

using messages::error;
using messages::warning;

// Reads the values of a loaded data file, warning where reading stopped early.
std::vector<float> readSeries(const std::string& name, DataFile& file, char delimiter) {
    std::vector<float> series;
    ReadStop stop;
    if (!readValues(file.text, delimiter, series, stop)) messages::line(stopWarning(name, stop));
    std::string().swap(file.text);
    return series;
}

// Runs the writer of one output file.  Running out of memory while writing loses that file
// only: the run goes on to the next output and ends with status 1.
template <typename Writer>
bool writeOutput(const std::string& name, Writer write) {
    try {
        return write();
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        error("not enough memory");
        error("could not write " + name);
        return false;
    }
}

// Pre-opens a histogram file for appending, then has `write` replace its contents.
// Returns false when either step failed (each writes its own message).
template <typename Writer>
bool writeHistogram(const std::string& name, Writer write) {
    std::ofstream check(name, std::ios::app);
    if (!check.is_open()) {
        error("could not open " + name);
        return false;
    }
    const bool written = writeOutput(name, [&] { return write(name); });
    check.close();
    return written;
}

int runSettings(int argc, char** argv, engine::ScanMethod method) {
    const std::time_t start = std::time(nullptr);
    Settings s;
    switch (parseOptions(argc, argv, s)) {
    case Request::Run: break;
    case Request::Help:
    case Request::Version: return SUCCESS;
    case Request::UsageError: return USAGE;
    }

    if (s.inputFile == "none") {
        error("no input file given");
        return FAILURE;
    }
    if (s.secondFile == "none" && s.mode == JMOX) {
        s.mode = MOX;
        warning("ignore -J option (2nd data missed)");
    }

    const char delimiter = s.dataDelimiter[0];
    DataFile first = loadDataFile(s.inputFile, delimiter);
    if (!first.opened) {
        error("could not open file " + s.inputFile);
        return FAILURE;
    }
    const int columns = first.columns;
    std::vector<float> x = readSeries(s.inputFile, first, delimiter);
    std::vector<float> y;
    if (s.secondFile == "none") {
        y = x;
    } else {
        DataFile second = loadDataFile(s.secondFile, delimiter);
        if (!second.opened) {
            error("could not open file " + s.secondFile);
            return FAILURE;
        }
        if (second.columns != columns) {
            error("number of columns in input data series does not match");
            return FAILURE;
        }
        y = readSeries(s.secondFile, second, delimiter);
    }

    engine::Params params = paramsOf(s, columns);
    if (const std::string problem = engine::settingsError(params, x.size(), y.size()); !problem.empty()) {
        error(problem);
        return FAILURE;
    }

    if (!s.silent) printParameters(std::cout, s, x.size(), columns);

    const int storePoints = params.keepPoints ? 1 : 0;
    params.method = method;
    params.threads = threadCount();
    const mox analysis(std::move(x), std::move(y), params, s.silent);
    const std::time_t finish = std::time(nullptr);

    const Measures measures = analysis.measures(s.l_min, s.v_min);
    if (!s.silent) {
        std::cout << computationTime(static_cast<long>(finish - start)) << std::endl;
        if (s.resultsFile == "none") printScreenReport(std::cout, measures, s.e);
    }
    const bool header = s.resultsFile != "none" && !resultsFileExists(s.resultsFile);

    bool allWritten = true;
    if (storePoints) {
        if (s.format == 1) {
            if (!s.silent)
                std::cout << "Write recurrence points to image file (TIF): \x1b[1m" << s.plotFile
                          << "\x1b[0m" << std::endl;
            allWritten = writeOutput(s.plotFile, [&] { return analysis.showMOX(s.plotFile, "tif"); }) && allWritten;
        } else {
            if (!s.silent)
                std::cout << "Write recurrence points to file (ASCII): \x1b[1m" << s.plotFile << "\x1b[0m"
                          << std::endl;
            allWritten = writeOutput(s.plotFile, [&] { return analysis.showMOX(s.plotFile); }) && allWritten;
        }
    }
    if (s.histLFile != "none")
        allWritten = writeHistogram(s.histLFile, [&](const std::string& name) {
            return s.cumulative ? analysis.showCumhistL(name) : analysis.showHistL(name);
        }) && allWritten;
    if (s.histVFile != "none")
        allWritten = writeHistogram(s.histVFile, [&](const std::string& name) {
            return s.cumulative ? analysis.showCumhistV(name) : analysis.showHistV(name);
        }) && allWritten;
    if (s.resultsFile != "none")
        allWritten = writeOutput(s.resultsFile, [&] {
            return writeResultsFile(s.resultsFile, s.resultsDelimiter, header, measures, s.silent);
        }) && allWritten;
    return allWritten ? SUCCESS : FAILURE;
}

}  // namespace

int run(int argc, char** argv, engine::ScanMethod method) {
    try {
        return runSettings(argc, argv, method);
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        error("not enough memory");
        return FAILURE;
    }
}
