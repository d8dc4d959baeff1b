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
#include "driver/texts.h"
#include "driver/threads.h"
#include "engine/checks.h"
#include "engine/mox.h"
#include "engine/standardise.h"
#include "engine/threshold.h"
#include "engine/windows.h"
#include "output/console.h"
#include "output/messages.h"

namespace {

enum ExitStatus { SUCCESS = 0, FAILURE = 1, USAGE = 2 };

using messages::error;
using messages::warning;

// Reads the values of a loaded data file into `series`, writing the warnings about them;
// false when the file holds too many values (its ERROR line written).
bool readSeries(const std::string& name, DataFile& file, char delimiter, std::vector<float>& series) {
    ReadStop stop;
    readValues(file.text.view(), delimiter, series, stop, file.columns);
    file.text = FileText();
    for (const std::string& line : readMessages(name, file.columns, stop)) messages::line(line);
    return stop.reason != ReadStop::TooManyValues;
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

RunRecord recordOf(const Settings& s, std::size_t begin, std::size_t end, float e, int nVectors) {
    return RunRecord{begin + 1, end, e, nVectors, s.m, s.t, s.w, s.norm, s.inputFile};
}

// The analysis of windows of rows, from the parameter report on.
int runWindows(const Settings& s, const engine::Params& params, const std::vector<float>& x,
               const std::vector<float>& y, std::time_t start, const WindowsRunner& runner) {
    if (!s.silent) printParameters(std::cout, s, x.size(), params.columns);
    const std::size_t rows = x.size() / static_cast<std::size_t>(params.columns);
    engine::WindowPlan plan;
    plan.window = static_cast<std::size_t>(s.window);
    plan.step = static_cast<std::size_t>(s.step > 0 ? s.step : s.window);
    plan.rate = s.targetRR;
    plan.zscore = s.zscore;
    plan.l_min = s.l_min;
    plan.v_min = s.v_min;
    engine::Sink quiet;
    const std::vector<engine::Window> windows = runner(
        engine::Rows{x.data(), 0, rows}, engine::Rows{y.data(), 0, rows}, params, plan,
        s.silent ? quiet : windowsConsole());
    const std::time_t finish = std::time(nullptr);
    std::vector<ResultsLine> lines;
    for (const engine::Window& w : windows) {
        if (!w.reached) {
            error(texts::rateNotReached(s.targetRR, w.begin + 1, w.end, w.largestRate));
            return FAILURE;
        }
        lines.push_back(ResultsLine{w.measures, recordOf(s, w.begin, w.end, w.e, w.nVectors)});
    }
    if (!s.silent) std::cout << computationTime(static_cast<long>(finish - start)) << std::endl;
    if (s.resultsFile == "none") {
        if (!s.silent) printWindowTable(std::cout, lines);
        return SUCCESS;
    }
    const bool header = !resultsFileExists(s.resultsFile);
    const bool written = writeOutput(s.resultsFile, [&] {
        return writeResultsLines(s.resultsFile, s.resultsDelimiter, header, lines, s.silent);
    });
    return written ? SUCCESS : FAILURE;
}

int runSettings(int argc, char** argv, engine::ScanMethod method, const WindowsRunner& windows,
                const engine::Analyser& analyser) {
    const std::time_t start = std::time(nullptr);
    Settings s;
    switch (parseOptions(argc, argv, s)) {
    case Request::Run: break;
    case Request::Help:
    case Request::Version: return SUCCESS;
    case Request::UsageError: return USAGE;
    }
    std::string threadsWarning;
    const int threads = scanThreads(threadsWarning);
    if (!threadsWarning.empty()) warning(threadsWarning);

    if (s.inputFile == "none") {
        error("no input file given");
        return FAILURE;
    }
    if (s.secondFile == "none" && s.mode == JMOX) {
        s.mode = MOX;
        warning(texts::jointWithoutSecond);
    }

    const char delimiter = s.dataDelimiter[0];
    DataFile first = loadDataFile(s.inputFile, delimiter);
    if (!first.opened) {
        error("could not open file " + s.inputFile);
        return FAILURE;
    }
    const int columns = first.columns;
    std::vector<float> x;
    if (!readSeries(s.inputFile, first, delimiter, x)) return FAILURE;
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
            error(texts::columnsDiffer);
            return FAILURE;
        }
        if (!readSeries(s.secondFile, second, delimiter, y)) return FAILURE;
    }

    engine::Params params = paramsOf(s, columns);
    params.threads = threads;
    params.method = method;
    if (const std::string problem = engine::settingsError(params, x.size(), y.size()); !problem.empty()) {
        error(problem);
        return FAILURE;
    }
    const std::size_t rows = x.size() / static_cast<std::size_t>(columns);
    if (s.window > 0) {
        const std::size_t window = static_cast<std::size_t>(s.window);
        if (window > rows) {
            error(texts::windowTooLong(window, rows));
            return FAILURE;
        }
        const std::size_t values = window * static_cast<std::size_t>(columns);
        if (const std::string problem = engine::settingsError(params, values, values); !problem.empty()) {
            error(problem);
            return FAILURE;
        }
        return runWindows(s, params, x, y, start, windows);
    }

    if (s.zscore) {
        engine::StandardisedPair z =
            engine::standardised(engine::Rows{x.data(), 0, rows}, engine::Rows{y.data(), 0, rows}, params);
        x = std::move(z.x);
        y = std::move(z.y);
    }
    if (s.targetRR > 0) {
        engine::Sink quiet;
        const engine::RateThreshold found = engine::thresholdForRate(
            engine::Rows{x.data(), 0, rows}, engine::Rows{y.data(), 0, rows}, params, s.targetRR, quiet, analyser);
        if (!found.reached) {
            error(texts::rateNotReached(s.targetRR, found.rate));
            return FAILURE;
        }
        s.e = found.e;
        params.e = found.e;
    }
    params.profile = s.profileFile != "none";

    if (!s.silent) printParameters(std::cout, s, x.size(), columns);

    // "-r none" names no plot file (paramsOf keeps no point for it), and a TIFF image too large
    // to be written takes no point either: the scan need not keep them.
    const bool writePlot = params.keepPoints;
    if (s.format == 1 && mox::tiffTooLarge(engine::embeddedVectors(static_cast<long long>(rows), s.m, s.t),
                                           s.plotFile, s.mode))
        params.keepPoints = false;
    const mox analysis(std::move(x), std::move(y), params, s.silent, mox::consoleSink(), analyser);
    const std::time_t finish = std::time(nullptr);

    const Measures measures = analysis.measures(s.l_min, s.v_min);
    if (!s.silent) {
        std::cout << computationTime(static_cast<long>(finish - start)) << std::endl;
        if (s.resultsFile == "none") printScreenReport(std::cout, measures, s.e);
    }
    const bool header = s.resultsFile != "none" && !resultsFileExists(s.resultsFile);

    bool allWritten = true;
    if (writePlot) {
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
    if (s.resultsFile != "none" && s.extended) {
        const std::vector<ResultsLine> line{ResultsLine{measures, recordOf(s, 0, rows, analysis.e, analysis.nVectors)}};
        allWritten = writeOutput(s.resultsFile, [&] {
            return writeResultsLines(s.resultsFile, s.resultsDelimiter, header, line, s.silent);
        }) && allWritten;
    } else if (s.resultsFile != "none") {
        allWritten = writeOutput(s.resultsFile, [&] {
            return writeResultsFile(s.resultsFile, s.resultsDelimiter, header, measures, s.silent);
        }) && allWritten;
    }
    if (params.profile)
        allWritten = writeOutput(s.profileFile, [&] {
            return writeProfile(s.profileFile, analysis.lagCounts, analysis.nVectors, analysis.w, s.maxLag);
        }) && allWritten;
    return allWritten ? SUCCESS : FAILURE;
}

}  // namespace

int run(int argc, char** argv, engine::ScanMethod method, const WindowsRunner& windows,
        const engine::Analyser& analyser) {
    try {
        return runSettings(argc, argv, method, windows, analyser);
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        error("not enough memory");
        return FAILURE;
    }
}
