/*
 * Runs a recurrence analysis from the command line: it parses the options, loads one or two data
 * series, checks their shape, scans them and writes the outputs asked for. The checks in run() go
 * from cheap to costly and return at the first failure, so the scan starts only on series of equal
 * length and column count. From there control splits: with a window length, runWindows() analyses
 * spans of rows and finishes the run; otherwise one mox object scans the whole series and serves
 * the outputs after it. Settings is changed on the way (mode, threshold), and later steps read the
 * changed values. A failed output does not stop the outputs after it, but it turns the exit status
 * to 1.
 */
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/datafile.h"
#include "driver/options.h"
#include "driver/report.h"
#include "driver/threads.h"
#include "engine/analyse.h"
#include "engine/mox.h"
#include "engine/standardise.h"
#include "engine/threshold.h"
#include "engine/windows.h"

namespace {

enum ExitStatus { SUCCESS = 0, FAILURE = 1, USAGE = 2 };

// Writes one line on standard error, whatever bytes it holds (a token of a data file may hold NUL).
void errorLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void error(const std::string& message) { errorLine("ERROR: " + message); }

void warning(const std::string& message) { errorLine("WARNING: " + message); }

// Reads the values of a loaded data file, warning where reading stopped early.
std::vector<float> readSeries(const std::string& name, DataFile& file, char delimiter) {
    std::vector<float> series;
    ReadStop stop;
    if (!readValues(file.text, delimiter, series, stop)) errorLine(stopWarning(name, stop));
    std::string().swap(file.text);
    return series;
}

// Runs the writer of one output file.  Running out of memory while writing loses that file
// only: the run goes on to the next output and ends with status 1.
template <typename Writer>
bool writeOutput(const std::string& name, Writer write) {
    try {
        // The writer's own false comes back unchanged; only std::bad_alloc is turned into a result
        // here, and other exceptions pass through.
        return write();
    } catch (const std::bad_alloc&) {
        // Pushes out what standard output still buffers, so that it appears before the error where
        // both streams share a terminal.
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
    // Append mode creates a missing file but does not truncate an existing one, so this test of
    // access leaves old contents as they are. Nothing is written through this stream.
    std::ofstream check(name, std::ios::app);
    if (!check.is_open()) {
        error("could not open " + name);
        return false;
    }
    const bool written = writeOutput(name, [&] { return write(name); });
    check.close();
    return written;
}

// The rate and the largest rate of a threshold search that failed, as the error shows them.
std::string rateText(double rate) {
    // A stream's default format gives up to six significant digits without trailing zeros: 0.05
    // stays "0.05", where std::to_string would give "0.050000".
    std::ostringstream text;
    text << rate;
    return text.str();
}

// Draws the progress bar of a windowed run on standard error and closes it on standard output,
// as the scan does for its columns.
class WindowBar : public engine::Sink {
public:
    bool progress(long done, long total) override {
        mox::progressmeter(done, total, "Analyse windows");
        return true;
    }
    void finished() override { std::fputc('\n', stdout); }
};

// Mode and norm are converted by number, so the constants behind the settings must keep the same
// values as the engine's enumerations.
engine::Params paramsOf(const Settings& s, int columns, int threads) {
    engine::Params p;
    p.mode = static_cast<engine::Mode>(s.mode);
    p.norm = static_cast<engine::Norm>(s.norm);
    p.m = s.m;
    p.t = s.t;
    p.e = static_cast<float>(s.e);
    // The sign of the threshold selects this, tested after the narrowing to float: -1 sets it, 0
    // does not.
    p.distancePlot = p.e < 0.0f;
    p.w = s.w;
    p.columns = columns;
    p.threads = threads;
    return p;
}

// Turns the 0-based half-open range [begin, end) into 1-based rows with both ends included: 0 and
// 100 become 1 to 100, and 100 and 200 become 101 to 200. The threshold and vector count are
// parameters because each window has its own.
RunRecord recordOf(const Settings& s, std::size_t begin, std::size_t end, float e, int nVectors) {
    return RunRecord{begin + 1, end, e, nVectors, s.m, s.t, s.w, s.norm, s.inputFile};
}

// The analysis of windows of rows, from the parameter report on.
int runWindows(const Settings& s, const std::vector<float>& x, const std::vector<float>& y, int columns,
               int threads, std::time_t start) {
    if (!s.silent) printParameters(std::cout, s, x.size(), columns);
    const std::size_t rows = x.size() / static_cast<std::size_t>(columns);
    engine::WindowPlan plan;
    plan.window = static_cast<std::size_t>(s.window);
    // Without a positive step the window length is used: a window of 100 and a step of 0 give a
    // step of 100.
    plan.step = static_cast<std::size_t>(s.step > 0 ? s.step : s.window);
    plan.rate = s.targetRR;
    plan.zscore = s.zscore;
    plan.l_min = s.l_min;
    plan.v_min = s.v_min;
    WindowBar bar;
    engine::Sink quiet;
    // Both sinks are named objects, so the conditional yields a reference to the engine::Sink base
    // and bar keeps its overrides. The series go in unstandardised; the z-score choice and the
    // target rate travel in the plan.
    const std::vector<engine::Window> windows =
        engine::analyseWindows(engine::Rows{x.data(), 0, rows}, engine::Rows{y.data(), 0, rows},
                               paramsOf(s, columns, threads), plan, s.silent ? quiet : bar);
    const std::time_t finish = std::time(nullptr);
    std::vector<ResultsLine> lines;
    for (const engine::Window& w : windows) {
        // One window that misses the target rate ends the run with status 1, before the time, the
        // table or the results file is written; lines gathered from earlier windows are dropped.
        if (!w.reached) {
            error("no threshold reaches a recurrence rate of " + rateText(s.targetRR) + " in rows " +
                  std::to_string(w.begin + 1) + " to " + std::to_string(w.end) + ": the largest is " +
                  rateText(w.largestRate));
            return FAILURE;
        }
        lines.push_back(ResultsLine{w.measures, recordOf(s, w.begin, w.end, w.e, w.nVectors)});
    }
    if (!s.silent) std::cout << computationTime(static_cast<long>(finish - start)) << std::endl;
    if (s.resultsFile == "none") {
        if (!s.silent) printWindowTable(std::cout, lines);
        return SUCCESS;
    }
    // Asked before the writer opens the file, since afterwards it would exist in either case. A
    // header goes only into a new file.
    const bool header = !resultsFileExists(s.resultsFile);
    return writeOutput(s.resultsFile, [&] {
               return writeResultsLines(s.resultsFile, s.resultsDelimiter, header, lines, s.silent);
           })
               ? SUCCESS
               : FAILURE;
}

int run(int argc, char** argv) {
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
    // Must come before anything that reads the mode: the parameters, the standardising step and
    // the scan all see the replaced value.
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
        // Compared before the second file's values are read, so a mismatch is reported without
        // that work.
        if (second.columns != columns) {
            error("number of columns in input data series does not match");
            return FAILURE;
        }
        y = readSeries(s.secondFile, second, delimiter);
        if (y.size() != x.size()) {
            error("length of input data series does not match");
            return FAILURE;
        }
    }
    // Testing x is enough, because y is either a copy of it or has just been found equally long.
    if (x.empty()) {
        error("length of data is zero");
        return FAILURE;
    }

    // The guard avoids a division by zero when no columns were counted. Otherwise 12 values in 3
    // columns make 4 rows.
    const std::size_t rows = columns < 1 ? 0 : x.size() / static_cast<std::size_t>(columns);
    if (s.window > 0 && static_cast<std::size_t>(s.window) > rows) {
        error("--window " + std::to_string(s.window) + " is longer than the data (" + std::to_string(rows) + " rows)");
        return FAILURE;
    }
    // The embedding is checked against what one analysis gets to see, counted in values, not rows:
    // a window of 50 rows in 2 columns gives 100, however long the file is.
    const std::size_t analysed = s.window > 0 ? static_cast<std::size_t>(s.window) * static_cast<std::size_t>(columns)
                                              : x.size();
    if (const std::string problem = embeddingError(s, analysed, columns); !problem.empty()) {
        error(problem);
        return FAILURE;
    }
    // The windowed run ends here, so the plot, histogram and profile outputs below belong to the
    // whole-series run only.
    if (s.window > 0) return runWindows(s, x, y, columns, threads, start);

    if (s.zscore) {
        x = engine::standardised(x.data(), 0, rows, columns);
        // In MOX mode the series is compared with itself, so the standardised x is copied instead
        // of computed again.
        y = s.mode == MOX ? x : engine::standardised(y.data(), 0, rows, columns);
    }
    // Comes after standardising, so that the threshold found fits the values the scan will use. It
    // replaces s.e before the parameter report, the scan and the screen report read it.
    if (s.targetRR > 0) {
        engine::Sink quiet;
        const engine::RateThreshold found = engine::thresholdForRate(
            engine::Rows{x.data(), 0, rows}, engine::Rows{y.data(), 0, rows}, paramsOf(s, columns, threads),
            s.targetRR, quiet);
        if (!found.reached) {
            error("no threshold reaches a recurrence rate of " + rateText(s.targetRR) + ": the largest is " +
                  rateText(found.rate));
            return FAILURE;
        }
        s.e = found.e;
    }

    if (!s.silent) printParameters(std::cout, s, x.size(), columns);

    // "-r none" names no plot file, so the scan need not keep its points.
    const int storePoints = s.storePoints && s.plotFile != "none";
    // The series are moved in, so x and y must not be used from here on; the code below takes the
    // length from rows, computed earlier.
    const mox analysis(std::move(x), std::move(y), columns, s.m, s.t, static_cast<float>(s.e), s.w,
                       s.silent, storePoints, s.mode, s.norm);
    // Taken before any output is written: the reported time covers loading, the threshold search
    // and the scan, in whole seconds, but not the writing.
    const std::time_t finish = std::time(nullptr);

    const Measures measures = measuresOf(analysis, s.l_min, s.v_min);
    if (!s.silent) {
        std::cout << computationTime(static_cast<long>(finish - start)) << std::endl;
        if (s.resultsFile == "none") printScreenReport(std::cout, measures, s.e);
    }
    // Settled before the first output is opened, so that nothing this run writes can change the
    // answer.
    const bool header = s.resultsFile != "none" && !resultsFileExists(s.resultsFile);

    // In each update below the writer stands left of &&. With the operands swapped, one earlier
    // failure would short-circuit the expression and skip the remaining outputs.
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
    if (s.resultsFile != "none" && s.extended) {
        // The whole series is recorded as a single line in the form used for windows: rows 1 to
        // rows, with the threshold and vector count taken from the analysis itself.
        const std::vector<ResultsLine> line{
            ResultsLine{measures, recordOf(s, 0, rows, analysis.e, analysis.nVectors)}};
        allWritten = writeOutput(s.resultsFile, [&] {
            return writeResultsLines(s.resultsFile, s.resultsDelimiter, header, line, s.silent);
        }) && allWritten;
    } else if (s.resultsFile != "none") {
        allWritten = writeOutput(s.resultsFile, [&] {
            return writeResultsFile(s.resultsFile, s.resultsDelimiter, header, measures, s.silent);
        }) && allWritten;
    }
    if (s.profileFile != "none")
        allWritten = writeOutput(s.profileFile, [&] {
            return writeProfile(s.profileFile, analysis.lagCounts, analysis.nVectors, analysis.w, s.maxLag);
        }) && allWritten;
    return allWritten ? SUCCESS : FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Reached when memory runs out outside writeOutput(), for example while loading or
        // scanning. The run then ends at once, whereas a failure inside a writer loses one file.
        std::cout.flush();
        error("not enough memory");
        return FAILURE;
    }
}
