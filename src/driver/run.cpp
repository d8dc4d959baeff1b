#include <algorithm>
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
#include "common/texts.h"
#include "common/threads.h"
#include "engine/checks.h"
#include "engine/job.h"
#include "engine/mox.h"
#include "output/console.h"
#include "output/embedding.h"
#include "output/messages.h"
#include "output/png.h"
#include "output/results.h"

namespace {

enum ExitStatus { SUCCESS = 0, FAILURE = 1, USAGE = 2 };

using messages::error;
using messages::warning;

// Which columns of a data file are read, as the settings ask (by number or name), and how
// many the analysis sees.
struct Layout {
    std::vector<int> chosen;  // 1-based columns of the file, in the order read; empty: all
    int columns = 0;          // the columns the analysis sees
};

// Passes over the lines of `file` before its values, as the settings ask (lines skipped, a
// header), and finds its layout; false after the ERROR line of a column it does not have.
bool layoutOf(const Settings& s, const std::string& name, DataFile& file, char delimiter, Layout& layout) {
    file.text.skipLines(s.skipRows);
    std::vector<std::string> names;
    if (s.header) file.text.readHeader(delimiter, names);
    if (s.skipRows > 0 || s.header) file.columns = file.text.countColumns(delimiter);
    layout.columns = file.columns;
    if (s.columnsRead.empty()) return true;
    for (const std::string& column : s.columnsRead) {
        int number = 0;
        if (!namesColumn(column)) {
            number = std::stoi(column);
        } else {
            const auto named = std::find(names.begin(), names.end(), column);
            if (named == names.end()) {
                error("--columns asks for column '" + column + "' but " + name + " has no column of that name");
                return false;
            }
            number = static_cast<int>(named - names.begin()) + 1;
        }
        if (number > file.columns) {
            error("--columns asks for column " + column + " but " + name + " has " + std::to_string(file.columns) +
                  " columns");
            return false;
        }
        layout.chosen.push_back(number);
    }
    layout.columns = static_cast<int>(layout.chosen.size());
    return true;
}

// Reads the values of a data file, its layout found, into `series`, writing the warnings
// about them, and closes it; false when the file holds too many values (its ERROR line written).
bool readSeries(const std::string& name, DataFile& file, char delimiter, const Layout& layout,
                std::vector<float>& series) {
    ReadStop stop;
    if (!file.text.readValues(delimiter, series, stop, file.columns, engine::maxValues) && !file.regular)
        file.text.passRest();  // as if read whole: -j may name the same pipe
    file.text = TextReader();
    for (const std::string& line : readMessages(name, file.columns, stop)) messages::line(line);
    if (stop.reason == ReadStop::TooManyValues) return false;
    pickColumns(series, file.columns, layout.chosen);
    return true;
}

// The rows of the second series, none for a recurrence plot of one.
engine::Rows rowsOf(const std::vector<float>& y, std::size_t rows) {
    return y.empty() ? engine::Rows{} : engine::Rows{y.data(), 0, rows};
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

// The files of the estimate's curves that the settings name; false when one was not written.
bool writeCurves(const Settings& s, const engine::Embedding& found) {
    bool written = true;
    if (s.amiFile != "none")
        written = writeOutput(s.amiFile, [&] { return writeMutualInformation(s.amiFile, found); }) && written;
    if (s.fnnFile != "none")
        written = writeOutput(s.fnnFile, [&] { return writeFalseNeighbours(s.fnnFile, found); }) && written;
    return written;
}

// The command line of an analysis with the estimated values, of the same data.
std::string suggestedCommand(const Settings& s) {
    std::string line = "mox -i " + s.inputFile;
    if (s.secondFile != "none") line += " -j " + s.secondFile + (s.mode == engine::Mode::JMOX ? " -J" : "");
    if (s.dataDelimiter != "\t") line += " -D '" + s.dataDelimiter + "'";
    line += " -m " + std::to_string(s.m) + " -t " + std::to_string(s.t);
    if (s.wGiven) line += " -w " + std::to_string(s.w);
    if (s.zscore) line += " --zscore";
    return line + " --rr 0.05";
}

// The texts of the picture of an analysis of the settings' data.
PngText pictureText(const Settings& s, const mox& analysis) {
    std::string source = s.inputFile;
    if (s.secondFile != "none") source += "\n" + s.secondFile;
    // Order patterns compare with a threshold of their own; a distance plot keeps the e given.
    const float e = analysis.distancePlot ? static_cast<float>(s.e) : analysis.e;
    return PngText{pictureSoftware(), source,
                   pictureComment(analysis.m, analysis.t, e, analysis.w, s.norm, analysis.nVectors, s.mode)};
}

// The outputs of a surrogate test: the table of rank tests (unless silent), the results lines
// of the data and of every surrogate, the surrogate series made again from `source`, the
// series they replace.  False when a file was not written.
bool writeSurrogateTest(const Settings& s, const engine::Job& job, const Measures& data, const RunRecord& dataRecord,
                        const std::vector<engine::Window>& surrogates, const std::vector<float>& source) {
    std::vector<Measures> each;
    std::vector<ResultsLine> lines{ResultsLine{data, dataRecord}};
    for (const engine::Window& w : surrogates) {
        each.push_back(w.measures);
        lines.push_back(ResultsLine{w.measures, recordOf(s, w.begin, w.end, w.e, w.nVectors)});
    }
    if (!s.silent) printSurrogateTable(std::cout, s.resultsDelimiter, engine::rankTests(data, each));
    bool written = true;
    if (s.surrogatesFile != "none")
        written = writeOutput(s.surrogatesFile, [&] {
            return writeSurrogatesFile(s.surrogatesFile, s.resultsDelimiter, lines);
        }) && written;
    if (s.surrogateDataFile != "none")
        written = writeOutput(s.surrogateDataFile, [&] {
            const int columns = job.params.columns;
            const engine::Rows rows{source.data(), 0, source.size() / static_cast<std::size_t>(columns)};
            std::vector<std::vector<float>> series;
            for (int k = 1; k <= job.surrogates.count; ++k)
                series.push_back(engine::surrogate(rows, columns, job.surrogates.model, job.surrogates.seed,
                                                   static_cast<std::uint64_t>(k), job.surrogates.iterations));
            return writeSurrogateSeries(s.surrogateDataFile, series, columns);
        }) && written;
    return written;
}

// The console of the analysis of all rows: the parameter report once the threshold is known,
// then the scan's progress bar and the newline closing it, unless silent; warnings always.
class AnalysisConsole : public engine::Sink {
public:
    AnalysisConsole(Settings& s, std::size_t values, int columns) : s_(s), values_(values), columns_(columns) {}
    bool progress(long column, long total) override { return s_.silent || console().progress(column, total); }
    void finished() override {
        if (!s_.silent) console().finished();
    }
    void warning(const std::string& text) override { console().warning(text); }
    void embedded(const engine::Embedding& found) override {
        for (const std::string& text : found.warnings) messages::warning(text);
        if (!found.error.empty()) return;
        s_.mEstimated = !s_.mGiven;
        s_.tEstimated = !s_.tGiven;
        s_.m = found.m;
        s_.t = found.t;
    }
    void analysing(float e) override {
        if (s_.targetRR > 0) s_.e = e;
        if (!s_.silent) printParameters(std::cout, s_, values_, columns_);
    }

private:
    static engine::Sink& console() { return mox::consoleSink(); }
    Settings& s_;
    std::size_t values_;
    int columns_;
};

// The analysis of windows of rows, from the parameter report on.
int runWindows(const Settings& s, const engine::Job& job, const std::vector<float>& x, const std::vector<float>& y,
               std::time_t start, const engine::Scanners& scanners) {
    if (!s.silent) printParameters(std::cout, s, x.size(), job.params.columns);
    const std::size_t rows = x.size() / static_cast<std::size_t>(job.params.columns);
    engine::Sink quiet;
    const engine::Outcome outcome = engine::runJob(job, engine::Rows{x.data(), 0, rows}, rowsOf(y, rows),
                                                   {quiet, s.silent ? quiet : windowsConsole(), quiet}, scanners);
    const std::time_t finish = std::time(nullptr);
    std::vector<ResultsLine> lines;
    for (const engine::Window& w : outcome.windows) {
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

int runSettings(int argc, char** argv, engine::ScanMethod method, const engine::Scanners& scanners) {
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
    if (s.secondFile == "none" && s.mode == engine::Mode::JMOX) {
        s.mode = engine::Mode::MOX;
        warning(texts::jointWithoutSecond);
    }

    const char delimiter = s.dataDelimiter[0];
    DataFile first = loadDataFile(s.inputFile, delimiter);
    if (!first.opened) {
        error("could not open file " + s.inputFile);
        return FAILURE;
    }
    Layout firstLayout;
    if (!layoutOf(s, s.inputFile, first, delimiter, firstLayout)) return FAILURE;
    const int columns = firstLayout.columns;
    engine::Job job = jobOf(s, columns);
    job.params.threads = threads;
    job.params.method = method;
    std::vector<float> x;
    if (!readSeries(s.inputFile, first, delimiter, firstLayout, x)) return FAILURE;
    std::vector<float> y;  // stays empty for a recurrence plot of one series
    if (s.secondFile == "none") {
        if (s.mode != engine::Mode::MOX) y = x;  // "-j none": the cross plot of the series with itself
    } else {
        DataFile second = loadDataFile(s.secondFile, delimiter);
        if (!second.opened) {
            error("could not open file " + s.secondFile);
            return FAILURE;
        }
        Layout secondLayout;
        if (!layoutOf(s, s.secondFile, second, delimiter, secondLayout)) return FAILURE;
        if (const std::string problem = engine::columnsError(job, columns, secondLayout.columns); !problem.empty()) {
            error(problem);
            return FAILURE;
        }
        if (!readSeries(s.secondFile, second, delimiter, secondLayout, y)) return FAILURE;
    }
    if (const std::string problem = engine::dataError(job, {x.size(), columns}, {y.size(), columns}); !problem.empty()) {
        error(problem);
        return FAILURE;
    }
    if (job.window > 0) return runWindows(s, job, x, y, start, scanners);

    // "-r none" names no plot file (jobOf keeps no point for it), and a TIFF image too large
    // to be written takes no point either: the scan need not keep them.
    const std::size_t rows = x.size() / static_cast<std::size_t>(columns);
    const bool writePlot = job.params.keepPoints;
    if (s.format == PlotFormat::tiff &&
        mox::tiffTooLarge(engine::embeddedVectors(static_cast<long long>(rows), s.m, s.t), s.plotFile,
                          static_cast<int>(s.mode)))
        job.params.keepPoints = false;
    engine::Sink quiet;
    AnalysisConsole console(s, x.size(), columns);
    engine::Outcome outcome =
        engine::runJob(job, engine::Rows{x.data(), 0, rows}, rowsOf(y, rows),
                       {quiet, console, s.silent ? quiet : surrogatesConsole()}, scanners);
    if (!outcome.error.empty()) {
        error(outcome.error);
        return FAILURE;
    }
    bool allWritten = true;
    if (job.embeddingUse != engine::EmbeddingUse::none) {
        allWritten = writeCurves(s, outcome.embedding);
        if (job.embeddingUse == engine::EmbeddingUse::report) {
            if (!s.silent) printEmbeddingReport(std::cout, outcome.embedding, suggestedCommand(s));
            return allWritten ? SUCCESS : FAILURE;
        }
    }
    if (!outcome.whole.reached) {
        error(texts::rateNotReached(s.targetRR, outcome.whole.largestRate));
        return FAILURE;
    }
    for (std::size_t k = 0; k < outcome.surrogates.size(); ++k)
        if (!outcome.surrogates[k].reached) {
            error(texts::rateNotReachedBySurrogate(s.targetRR, k + 1, outcome.surrogates[k].largestRate));
            return FAILURE;
        }
    // The picture's counts, kept apart from the analysis until the picture is drawn.
    engine::Result drawn;
    drawn.nVectors = outcome.result.nVectors;
    drawn.distancePlot = outcome.result.distancePlot;
    drawn.picture = std::move(outcome.result.picture);
    engine::Params used = job.params;
    used.e = outcome.whole.e;
    const mox analysis(std::move(x), std::move(y), used, std::move(outcome.result), s.silent);
    const std::time_t finish = std::time(nullptr);
    const Measures measures = analysis.measures(s.l_min, s.v_min);
    if (!s.silent) {
        std::cout << computationTime(static_cast<long>(finish - start)) << std::endl;
        if (s.resultsFile == "none") printScreenReport(std::cout, measures, s.e);
    }
    const bool header = s.resultsFile != "none" && !resultsFileExists(s.resultsFile);

    if (writePlot) {
        if (s.format == PlotFormat::tiff) {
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
    if (job.pictureWritten) {
        if (!s.silent)
            std::cout << "Write recurrence plot to image file (PNG): \x1b[1m" << s.pngFile << "\x1b[0m" << std::endl;
        allWritten = writeOutput(s.pngFile, [&] {
            return writePicture(s.pngFile, drawn, analysis.w, pictureText(s, analysis));
        }) && allWritten;
        drawn.picture = engine::PictureCounts{};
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
    if (job.params.profile)
        allWritten = writeOutput(s.profileFile, [&] {
            return writeProfile(s.profileFile, analysis.lagCounts, analysis.nVectors, analysis.w, s.maxLag);
        }) && allWritten;
    if (job.surrogates.count > 0)
        allWritten = writeSurrogateTest(s, job, measures, recordOf(s, 0, rows, analysis.e, analysis.nVectors),
                                        outcome.surrogates,
                                        engine::replacesSecond(s.mode) ? analysis.y : analysis.x) && allWritten;
    return allWritten ? SUCCESS : FAILURE;
}

}  // namespace

int run(int argc, char** argv, engine::ScanMethod method, const engine::Scanners& scanners) {
    try {
        return runSettings(argc, argv, method, scanners);
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        error("not enough memory");
        return FAILURE;
    }
}
