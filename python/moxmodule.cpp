// The compiled core of the Python package moxrqa: the engine's analyses on arrays held in
// memory, with the numbers of the command line.  The package's Python layer checks the
// arguments, names them and wraps what this returns; the core takes any array-like of one
// series (1-D) or of rows x columns, converts it once to float32 and scans it with the
// interpreter lock released.  Nothing is printed unless progress=True; a progress callable is
// called on the calling thread, with the lock held; warnings go to Python's warnings module.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/texts.h"
#include "common/threads.h"
#include "engine/analyse.h"
#include "engine/checks.h"
#include "engine/job.h"
#include "engine/measures.h"
#include "engine/mox.h"
#include "engine/picture.h"
#include "engine/profile.h"
#include "engine/windows.h"
#include "output/console.h"
#include "output/results.h"
#include "output/version.h"

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// A series as the engine reads it: rows of `columns` float32 values, kept alive by `array`.
struct ArraySeries {
    FloatArray array;
    std::size_t rows = 0;
    int columns = 0;
    std::size_t values() const { return rows * static_cast<std::size_t>(columns); }
};

// Refuses a series of more values than the program takes, or of a dimension beyond the int range.
void checkSize(const py::array& array, const char* name) {
    py::ssize_t values = 1;
    for (py::ssize_t k = 0; k < array.ndim(); ++k) {
        const auto extent = static_cast<std::size_t>(array.shape(k));
        if (extent > engine::maxValues) throw py::value_error(texts::tooManyValues(name));
        values *= array.shape(k);
    }
    if (static_cast<std::size_t>(values) > engine::maxValues) throw py::value_error(texts::tooManyValues(name));
}

// The array-like `data` converted once to C-ordered float32: a 1-D array is one column, a
// 2-D array rows x columns.  A numpy array's size is checked first, so that no copy of a
// series too long is made.
ArraySeries seriesOf(const py::handle& data, const char* name) {
    if (data.is_none()) throw py::type_error(std::string(name) + " must be an array-like of numbers, not None");
    if (py::isinstance<py::array>(data)) checkSize(py::reinterpret_borrow<py::array>(data), name);
    FloatArray array = FloatArray::ensure(data);
    if (!array) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be an array-like of numbers");
    }
    if (array.ndim() != 1 && array.ndim() != 2)
        throw py::value_error(std::string(name) + " must be 1-D or rows x columns, not " +
                              std::to_string(array.ndim()) + "-D");
    checkSize(array, name);
    ArraySeries s;
    s.rows = static_cast<std::size_t>(array.shape(0));
    s.columns = array.ndim() == 2 ? static_cast<int>(array.shape(1)) : 1;
    s.array = std::move(array);
    return s;
}

engine::Norm normOf(const std::string& name) {
    static const char* const names[] = {"euclidean", "max", "min", "op"};
    for (int k = 0; k < 4; ++k)
        if (name == names[k]) return static_cast<engine::Norm>(k);
    throw py::value_error("norm must be 'euclidean', 'max', 'min' or 'op', not '" + name + "'");
}

// Python's text of a number, as a user would have typed it.
std::string textOf(const py::handle& value) { return py::str(value).cast<std::string>(); }

// A count of at least `least` (and within the int range), given as a Python int or any integer
// with __index__ but a bool: a TypeError for a value of another type, a ValueError for one out
// of range, each with the text `refused` makes of the value.
long countOf(const py::handle& value, long least, std::string (*refused)(const std::string&)) {
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) throw py::type_error(refused(textOf(value)));
    const Py_ssize_t whole = PyNumber_AsSsize_t(value.ptr(), nullptr);  // held at its bounds when too large
    if (whole == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (whole < least || whole > std::numeric_limits<int>::max()) throw py::value_error(refused(textOf(value)));
    return static_cast<long>(whole);
}

// Issues a Python warning (UserWarning) with the text of the command line's warning.
void warn(const std::string& text) {
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
}

// The keyword arguments every analysis shares.
struct CallOptions {
    py::object y = py::none();
    int m = 1;
    int t = 1;
    double e = 1.0;
    int w = 1;
    std::string norm = "euclidean";
    bool joint = false;
    std::optional<double> rr;
    bool zscore = false;
    std::optional<int> threads;
    py::object progress = py::bool_(false);  // False or None; True: the program's bar; or a callable
};

// The job the options ask for, before the data is seen: the option values read in the order
// of the command line.  The caller adds what its function asks for (windows, points, profile).
engine::Job jobOf(const CallOptions& s, int l_min, int v_min) {
    engine::Job job;
    engine::Params& p = job.params;
    p.norm = normOf(s.norm);
    p.m = s.m;
    p.t = s.t;
    // x86_64i: the program keeps the threshold in double precision, the other its float.
    job.setThreshold(variant::x86_64i ? s.e : static_cast<double>(static_cast<float>(s.e)));
    p.w = s.w;
    if (s.rr) {
        if (!(*s.rr > 0 && *s.rr <= 1)) throw py::value_error(texts::badRate(textOf(py::float_(*s.rr))));
        job.rate = *s.rr;
    }
    job.zscore = s.zscore;
    job.l_min = l_min;
    job.v_min = v_min;
    return job;
}

// What one call analyses: both series and the job.
struct Call {
    ArraySeries x, y;
    engine::Job job;
    bool console = false;  // the program's progress bar on standard error
    py::object told = py::none();  // or the callable told the progress as (done, total)
};

// What progress= asks for: the program's bar (True), a callable told (done, total), or nothing.
void progressOf(const py::object& progress, bool& console, py::object& told) {
    if (PyBool_Check(progress.ptr())) {
        console = progress.cast<bool>();
    } else if (PyCallable_Check(progress.ptr())) {
        told = progress;
    } else if (!progress.is_none()) {
        throw py::type_error("progress must be True, False or a callable of (done, total)");
    }
}

// The job checked alone, the threads, the data, then the job against the data: the order of
// the command line.
Call callOf(const py::handle& x, const CallOptions& s, engine::Job job) {
    if (const std::string problem = engine::jobError(job); !problem.empty()) throw py::value_error(problem);
    Call call;
    engine::Params& p = job.params;
    if (s.threads) {
        if (*s.threads < 1) throw py::value_error("threads must be at least 1, not " + std::to_string(*s.threads));
        p.threads = *s.threads;
    } else {
        std::string warning;
        p.threads = scanThreads(warning);
        if (!warning.empty()) warn(warning);
    }
    progressOf(s.progress, call.console, call.told);

    call.x = seriesOf(x, "x");
    if (!s.y.is_none()) {
        p.mode = s.joint ? engine::Mode::JMOX : engine::Mode::CMOX;
        call.y = seriesOf(s.y, "y");
    } else if (s.joint) {
        warn(texts::jointWithoutSecond);
    }
    p.columns = call.x.columns;
    const engine::SeriesSize xSize{call.x.values(), call.x.columns}, ySize{call.y.values(), call.y.columns};
    if (const std::string problem = engine::dataError(job, xSize, ySize); !problem.empty())
        throw py::value_error(problem);
    call.job = std::move(job);
    return call;
}

// The calling thread's watch over work done with the interpreter lock released.  With a
// callable `told`, the work runs on a thread of its own while the calling thread waits:
// whenever the work reports progress, and every 50 ms, the calling thread takes the lock, looks
// for Ctrl-C and passes the progress on to `told` (at most once per hundredth of the total, and
// at the end); the work's threads never take the lock, so neither side waits for the other in a
// cycle.  Without one, the work runs on the calling thread, which takes the lock to look for
// Ctrl-C whenever it reports progress itself (no thread is started: a short call stays short).
// What a signal handler or the callable raises stops the work, and is raised once it has ended.
class Watch {
public:
    explicit Watch(py::object told)
        : told_(std::move(told)), threaded_(told_ && !told_.is_none()), caller_(std::this_thread::get_id()) {}

    // From any thread of the work: `done` of `total` steps.  False once the work is to stop.
    bool report(long done, long total) {
        if (!threaded_) return !stopping();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            latest_ = {done, total};
            fresh_ = true;
        }
        woken_.notify_one();
        return !stop_;
    }

    // From any thread of the work: whether it is to stop.
    bool stopping() {
        if (!stop_ && !threaded_ && std::this_thread::get_id() == caller_) {
            py::gil_scoped_acquire gil;
            look();
        }
        return stop_;
    }

    // With the lock held: runs `work` and returns when it has ended, raising what it threw, or
    // what was raised while it ran.
    void run(const std::function<void()>& work) {
        if (!threaded_) {
            {
                py::gil_scoped_release release;
                work();
            }
            if (raised_) std::rethrow_exception(raised_);
            return;
        }
        std::exception_ptr failed;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failed = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ended_ = true;
            }
            woken_.notify_one();
        });
        for (bool ended = false; !ended;) {
            {
                py::gil_scoped_release release;
                std::unique_lock<std::mutex> lock(mutex_);
                woken_.wait_for(lock, std::chrono::milliseconds(50), [this] { return fresh_ || ended_; });
                ended = ended_;
            }
            look();
        }
        {
            py::gil_scoped_release release;
            worker.join();
        }
        if (raised_) std::rethrow_exception(raised_);
        if (failed) std::rethrow_exception(failed);
    }

private:
    struct Step {
        long done = -1;
        long total = 0;
    };

    // With the lock held: Ctrl-C, then the progress passed on; what either raises is kept.
    void look() {
        if (raised_) return;
        try {
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            Step now;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                now = latest_;
                fresh_ = false;
            }
            if (!threaded_ || now.total <= 0 || (now.done == toldStep_.done && now.total == toldStep_.total))
                return;
            const long hundredth = now.done * 100 / now.total;
            if (now.total == toldStep_.total && hundredth == toldHundredth_ && now.done != now.total) return;
            toldStep_ = now;
            toldHundredth_ = hundredth;
            told_(now.done, now.total);
        } catch (...) {
            raised_ = std::current_exception();
            stop_ = true;
        }
    }

    py::object told_;
    const bool threaded_;
    const std::thread::id caller_;
    std::mutex mutex_;
    std::condition_variable woken_;
    Step latest_;                // guarded by mutex_
    bool fresh_ = false;         // guarded by mutex_: latest_ not looked at yet
    bool ended_ = false;         // guarded by mutex_
    std::atomic<bool> stop_{false};
    std::exception_ptr raised_;  // calling thread only
    Step toldStep_;              // calling thread only: the last step passed on
    long toldHundredth_ = -1;
};

// How the steps of a sink count in those of its call: its total as `span` steps after `before`,
// of `whole` in all; whole 0: as the sink counts them; whole -1: not told.
struct Steps {
    long before = 0;
    long span = 0;
    long whole = 0;
};

// A sink of one call: stops when the watch says so and tells it the progress; with a console,
// draws the program's progress bar on standard error and ends it with a newline there (the
// program ends it on standard output); keeps the first warning for the call to issue.
class CallSink : public engine::Sink {
public:
    CallSink(Watch& watch, engine::Sink* console, Steps steps) : watch_(watch), console_(console), steps_(steps) {}

    bool progress(long column, long total) override {
        if (console_) console_->progress(column, total);
        if (steps_.whole < 0 || total <= 0) return !watch_.stopping();
        if (steps_.whole == 0) return watch_.report(column, total);
        return watch_.report(steps_.before + column * steps_.span / total, steps_.whole);
    }

    void finished() override {
        if (console_) {
            std::fputc('\n', stderr);
            std::fflush(stderr);
        }
    }

    void warning(const std::string& text) override {
        if (warning_.empty()) warning_ = text;
    }

    // After the work, with the lock held: issues the warning the scan gave.
    void settle() {
        if (!warning_.empty()) warn(warning_);
    }

private:
    Watch& watch_;
    engine::Sink* console_;
    Steps steps_;
    std::string warning_;
};

engine::Rows rowsOf(const ArraySeries& s) { return engine::Rows{s.array.data(), 0, s.rows}; }

// Carries out the call's job with the lock released (see Watch): a console progress bar on
// request, or the progress told; Ctrl-C stops it; the scan's warning is issued after.  The
// progress told is the columns of the analysis, the windows, or, with surrogates, the data's
// analysis as one step and each surrogate's as one; a rate's search is not told.
engine::Outcome outcomeOf(const Call& call, engine::Sink& console, const engine::Scanners& scanners = {}) {
    const engine::Rows x = rowsOf(call.x);
    const engine::Rows y = call.job.params.mode == engine::Mode::MOX ? engine::Rows{} : rowsOf(call.y);
    const long tests = call.job.surrogates.count;
    Watch watch(call.told);
    CallSink search(watch, nullptr, Steps{0, 0, -1});
    CallSink sink(watch, call.console ? &console : nullptr, tests > 0 ? Steps{0, 1, tests + 1} : Steps{});
    CallSink surrogates(watch, call.console ? &surrogatesConsole() : nullptr, Steps{1, tests, tests + 1});
    engine::Outcome outcome;
    watch.run([&] { outcome = engine::runJob(call.job, x, y, {search, sink, surrogates}, scanners); });
    sink.settle();
    return outcome;
}

// One analysis of all rows, as the call's job says.
engine::Result analyseAll(const Call& call, engine::Window& whole) {
    engine::Outcome outcome = outcomeOf(call, mox::consoleSink());
    whole = outcome.whole;
    if (!whole.reached) throw py::value_error(texts::rateNotReached(call.job.rate, whole.largestRate));
    return std::move(outcome.result);
}

// The values at these places are lengths, whole numbers.
constexpr bool whole(int k) { return k == 5 || k == 9 || k == 14 || k == 17; }

py::dict measuresDict(const engine::Measures& q) {
    const std::array<double, 19> values = engine::resultValues(q);
    py::dict out;
    for (int k = 0; k < 19; ++k) {
        const double v = values[static_cast<std::size_t>(k)];
        if (whole(k)) out[resultLabels[k]] = static_cast<long>(v);
        else out[resultLabels[k]] = v;
    }
    return out;
}

template <typename T>
py::array_t<T> arrayOf(const std::vector<T>& values) {
    py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

py::array_t<std::int64_t> histogramOf(const std::vector<engine::Count>& h, int nVectors) {
    const std::size_t slots = std::min(h.size(), static_cast<std::size_t>(std::max(nVectors, 0)) + 1);
    return arrayOf(std::vector<std::int64_t>(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(slots)));
}

// Slots 0 .. the longest length counted of a histogram (slot 0 alone when none is).
std::vector<std::int64_t> trimmed(const std::vector<engine::Count>& h, int nVectors) {
    std::size_t slots = std::min(h.size(), static_cast<std::size_t>(std::max(nVectors, 0)) + 1);
    while (slots > 1 && h[slots - 1] == 0) --slots;
    return std::vector<std::int64_t>(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(slots));
}

// What gives a scan's measures for other minimal line lengths: its histograms trimmed to the
// longest line, and its summary.
struct Lines {
    std::vector<std::int64_t> histL, histV, histW;
    engine::Summary summary;
};

Lines linesOf(const engine::Result& r) {
    return Lines{trimmed(r.histL, r.nVectors), trimmed(r.histV, r.nVectors), trimmed(r.histW, r.nVectors), r.summary};
}

py::tuple summaryOf(const engine::Summary& s) {
    return py::make_tuple(s.rr, s.l_max, s.v_max, s.w_max, s.w_prob, s.div, s.f_min, s.t1, s.t2);
}

// The measures of a scan as rqa() returns them, with the threshold used, the vectors, and the
// lines that give them for other minimal lengths (see measures()).
py::dict rqaOf(const engine::Result& result, float e, int l_min, int v_min) {
    py::dict out = measuresDict(engine::measuresOf(result, l_min, v_min));
    out["e"] = static_cast<double>(e);
    out["N"] = result.nVectors;
    const Lines lines = linesOf(result);
    out["hist_L"] = arrayOf(lines.histL);
    out["hist_V"] = arrayOf(lines.histV);
    out["hist_W"] = arrayOf(lines.histW);
    out["distance_plot"] = result.distancePlot;
    out["summary"] = summaryOf(result.summary);
    return out;
}

CallOptions optionsOf(py::object y, int m, int t, double e, int w, std::string norm, bool joint,
                      std::optional<double> rr, bool zscore, std::optional<int> threads, py::object progress) {
    return CallOptions{std::move(y), m, t, e, w, std::move(norm), joint, rr, zscore, threads, progress};
}

py::dict rqa(const py::object& x, py::object y, int m, int t, double e, int w, int l_min, int v_min,
             std::string norm, bool joint, std::optional<double> rr, bool zscore, std::optional<int> threads,
             py::object progress) {
    const CallOptions options = optionsOf(std::move(y), m, t, e, w, std::move(norm), joint, rr, zscore, threads, std::move(progress));
    const Call call = callOf(x, options, jobOf(options, l_min, v_min));
    engine::Window window;
    const engine::Result result = analyseAll(call, window);
    return rqaOf(result, window.e, l_min, v_min);
}

// The measures of a scan from its kept histograms and summary (as rqa() returns them) with
// other minimal line lengths: the values a new scan with them gives.
py::dict measures(const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& histL,
                  const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& histV,
                  const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& histW,
                  const py::tuple& summary, bool distancePlot, int l_min, int v_min) {
    if (summary.size() != 9) throw py::value_error("summary must hold 9 values");
    engine::Summary s;
    s.rr = summary[0].cast<float>();
    s.l_max = summary[1].cast<int>();
    s.v_max = summary[2].cast<int>();
    s.w_max = summary[3].cast<int>();
    s.w_prob = summary[4].cast<int>();
    s.div = summary[5].cast<float>();
    s.f_min = summary[6].cast<float>();
    s.t1 = summary[7].cast<float>();
    s.t2 = summary[8].cast<float>();
    const auto lengths = [](const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& h) {
        static_assert(sizeof(engine::Count) == sizeof(std::int64_t), "histograms are read in place");
        return engine::Lengths{reinterpret_cast<const engine::Count*>(h.data()), static_cast<int>(h.size()) - 1};
    };
    return measuresDict(engine::measuresOf(s, lengths(histL), lengths(histV), lengths(histW), distancePlot, l_min, v_min));
}

// The measures of analyses (windows, surrogates) as columns: an array per label (whole numbers
// as int64), "e" the thresholds used and "N" the embedded vectors.
py::dict columnsOf(const std::vector<engine::Window>& analyses) {
    const std::size_t n = analyses.size();
    std::vector<std::vector<double>> values(19, std::vector<double>(n));
    std::vector<std::int64_t> vectors(n);
    std::vector<double> thresholds(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::array<double, 19> one = engine::resultValues(analyses[k].measures);
        for (std::size_t label = 0; label < 19; ++label) values[label][k] = one[label];
        thresholds[k] = static_cast<double>(analyses[k].e);
        vectors[k] = analyses[k].nVectors;
    }
    py::dict out;
    for (int label = 0; label < 19; ++label) {
        const std::vector<double>& column = values[static_cast<std::size_t>(label)];
        if (whole(label)) out[resultLabels[label]] = arrayOf(std::vector<std::int64_t>(column.begin(), column.end()));
        else out[resultLabels[label]] = arrayOf(column);
    }
    out["e"] = arrayOf(thresholds);
    out["N"] = arrayOf(vectors);
    return out;
}

py::dict windowed(const py::object& x, const py::object& windowArg, const py::object& stepArg, py::object y, int m,
                  int t, double e, int w, int l_min, int v_min, std::string norm, bool joint,
                  std::optional<double> rr, bool zscore, std::optional<int> threads, py::object progress,
                  bool histograms) {
    const long window = countOf(windowArg, 1, texts::badWindow);
    const long step = stepArg.is_none() ? window : countOf(stepArg, 1, texts::badStep);
    const CallOptions options = optionsOf(std::move(y), m, t, e, w, std::move(norm), joint, rr, zscore, threads, std::move(progress));
    engine::Job job = jobOf(options, l_min, v_min);
    job.window = static_cast<std::size_t>(window);
    job.step = static_cast<std::size_t>(step);
    const Call call = callOf(x, options, std::move(job));
    // With histograms, each window's lines kept in its slot, from the thread that scanned it.
    std::vector<Lines> kept;
    engine::Scanners scanners;
    if (histograms) {
        kept.resize(engine::windowStarts(0, call.x.rows, call.job.window, call.job.windowStep()).size());
        scanners.windows = [&kept](const engine::Rows& wx, const engine::Rows& wy, const engine::Job& j, engine::Sink& sink) {
            return engine::analyseWindowsWith(wx, wy, j, sink,
                                              [&kept](std::size_t k, const engine::Result& r) { kept[k] = linesOf(r); });
        };
    }
    const std::vector<engine::Window> windows = outcomeOf(call, windowsConsole(), scanners).windows;
    for (const engine::Window& one : windows)
        if (!one.reached)
            throw py::value_error(texts::rateNotReached(call.job.rate, one.begin + 1, one.end, one.largestRate));

    const std::size_t n = windows.size();
    std::vector<std::int64_t> starts(n), ends(n);
    for (std::size_t k = 0; k < n; ++k) {
        starts[k] = static_cast<std::int64_t>(windows[k].begin);
        ends[k] = static_cast<std::int64_t>(windows[k].end);
    }
    py::dict out;
    out["start"] = arrayOf(starts);
    out["end"] = arrayOf(ends);
    for (const auto item : columnsOf(windows)) out[item.first] = item.second;
    if (histograms) {
        py::list histL, histV, histW, summaries;
        for (const Lines& lines : kept) {
            histL.append(arrayOf(lines.histL));
            histV.append(arrayOf(lines.histV));
            histW.append(arrayOf(lines.histW));
            summaries.append(summaryOf(lines.summary));
        }
        out["hist_L"] = histL;
        out["hist_V"] = histV;
        out["hist_W"] = histW;
        out["summary"] = summaries;
        out["distance_plot"] = call.job.params.distancePlot;
    }
    return out;
}

// A list of 32-bit indices as an int32 array that owns it, without a copy: every index lies
// below 2^31, so its bits read the same as an int32.
py::array indicesArray(std::vector<std::uint32_t> indices) {
    if (indices.empty()) return py::array_t<std::int32_t>(0);
    auto owned = std::make_unique<std::vector<std::uint32_t>>(std::move(indices));
    const py::capsule owner(owned.get(), [](void* list) { delete static_cast<std::vector<std::uint32_t>*>(list); });
    std::vector<std::uint32_t>* list = owned.release();
    return py::array_t<std::int32_t>(static_cast<py::ssize_t>(list->size()),
                                     reinterpret_cast<const std::int32_t*>(list->data()), owner);
}

// Where each line's indices start in a compressed list, and where the last ends: the offsets
// of the counts per line, int32 while there are fewer than 2^31 points, else int64.
template <typename T>
py::array_t<T> startsOf(const std::vector<std::uint32_t>& perLine) {
    py::array_t<T> out(static_cast<py::ssize_t>(perLine.size() + 1));
    T* start = out.mutable_data();
    start[0] = 0;
    for (std::size_t k = 0; k < perLine.size(); ++k) start[k + 1] = start[k] + static_cast<T>(perLine[k]);
    return out;
}

// The compact list of n columns listed row by row instead: for each row in order, the columns
// of its points in increasing order, and the count of each row.  The list given is freed.
engine::CompactPoints byRows(engine::CompactPoints byColumns, int n) {
    engine::CompactPoints out;
    std::vector<std::uint32_t>& perRow = out.perColumn;
    perRow.assign(static_cast<std::size_t>(n), 0);
    for (const std::uint32_t j : byColumns.rows) ++perRow[j];
    std::vector<std::size_t> next(static_cast<std::size_t>(n));  // where row j's next column goes
    std::size_t start = 0;
    for (std::size_t j = 0; j < next.size(); ++j) {
        next[j] = start;
        start += perRow[j];
    }
    out.rows.resize(byColumns.rows.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < byColumns.perColumn.size(); ++i)
        for (std::uint32_t c = 0; c < byColumns.perColumn[i]; ++c, ++k)
            out.rows[next[byColumns.rows[k]]++] = static_cast<std::uint32_t>(i);
    return out;
}

// A threshold plot's points as the compressed lists of a sparse matrix, {"starts": N + 1
// offsets, "indices": int32}: the rows of each column in increasing order, column by column
// (by_rows: the columns of each row, row by row); a distance plot's as the plot file lists
// them, {"i": int64, "j": int64, "distance": float32}.
py::dict recurrencePoints(const py::object& x, py::object y, int m, int t, double e, int w, std::string norm,
                          bool joint, std::optional<double> rr, bool zscore, std::optional<int> threads,
                          py::object progress, bool listByRows) {
    const CallOptions options = optionsOf(std::move(y), m, t, e, w, std::move(norm), joint, rr, zscore, threads, std::move(progress));
    engine::Job job = jobOf(options, 2, 2);
    const bool distancePlot = job.params.distancePlot;
    job.params.keepPoints = distancePlot;
    job.params.compactPoints = !distancePlot;
    const Call call = callOf(x, options, std::move(job));
    engine::Window window;
    engine::Result result = analyseAll(call, window);
    py::dict out;
    if (!distancePlot) {
        engine::CompactPoints lists = std::move(result.compact);
        if (listByRows) {
            py::gil_scoped_release release;
            lists = byRows(std::move(lists), result.nVectors);
        }
        const bool narrow = lists.rows.size() < (std::size_t{1} << 31);
        out["starts"] = narrow ? py::array(startsOf<std::int32_t>(lists.perColumn)) : py::array(startsOf<std::int64_t>(lists.perColumn));
        out["indices"] = indicesArray(std::move(lists.rows));
        return out;
    }
    const std::size_t n = result.points.size() / 3;
    std::vector<std::int64_t> columns(n), rows(n);
    std::vector<float> distances(n);
    for (std::size_t k = 0; k < n; ++k) {
        columns[k] = static_cast<std::int64_t>(result.points[3 * k]) - 1;
        rows[k] = static_cast<std::int64_t>(result.points[3 * k + 1]) - 1;
        distances[k] = result.points[3 * k + 2];
    }
    out["i"] = arrayOf(columns);
    out["j"] = arrayOf(rows);
    out["distance"] = arrayOf(distances);
    return out;
}

py::dict histograms(const py::object& x, py::object y, int m, int t, double e, int w, std::string norm, bool joint,
                    std::optional<double> rr, bool zscore, std::optional<int> threads, py::object progress) {
    const CallOptions options = optionsOf(std::move(y), m, t, e, w, std::move(norm), joint, rr, zscore, threads, std::move(progress));
    const Call call = callOf(x, options, jobOf(options, 2, 2));
    engine::Window window;
    const engine::Result r = analyseAll(call, window);
    py::dict out;
    out["L"] = histogramOf(r.histL, r.nVectors);
    out["V"] = histogramOf(r.histV, r.nVectors);
    out["W"] = histogramOf(r.histW, r.nVectors);
    out["T1"] = histogramOf(r.histT1, r.nVectors);
    out["T2"] = histogramOf(r.histT2, r.nVectors);
    out["L_cumulative"] = histogramOf(r.cumhistL, r.nVectors);
    out["V_cumulative"] = histogramOf(r.cumhistV, r.nVectors);
    out["e"] = static_cast<double>(window.e);
    out["N"] = r.nVectors;
    return out;
}

// The picture of the plot (as --png draws it): a uint8 array of side x side grey levels, or of
// side x side x 3 colours for a distance plot, and the distance at the top of its colour scale.
py::tuple recurrenceImage(const py::object& x, py::object y, int size, int m, int t, double e, int w,
                          std::string norm, bool joint, std::optional<double> rr, bool zscore,
                          std::optional<int> threads, py::object progress) {
    const CallOptions options = optionsOf(std::move(y), m, t, e, w, std::move(norm), joint, rr, zscore, threads, std::move(progress));
    engine::Job job = jobOf(options, 2, 2);
    job.pictureWritten = true;
    job.pictureSide = size;
    const Call call = callOf(x, options, std::move(job));
    engine::Window window;
    const engine::Result result = analyseAll(call, window);
    engine::picture::Image image;
    {
        py::gil_scoped_release release;
        image = engine::picture::render(result, call.job.params.w);
    }
    const auto side = static_cast<py::ssize_t>(image.side);
    std::vector<py::ssize_t> shape{side, side};
    if (image.channels == 3) shape.push_back(3);
    py::array_t<std::uint8_t> pixels(shape);
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.mutable_data());
    return py::make_tuple(pixels, image.scaleTop);
}

py::dict profile(const py::object& x, py::object y, const py::object& maxLagArg, int m, int t, double e, int w,
                  std::string norm, bool joint, std::optional<double> rr, bool zscore, std::optional<int> threads,
                  py::object progress) {
    const long maxLag = maxLagArg.is_none() ? -1 : countOf(maxLagArg, 0, texts::badMaxLag);
    const CallOptions options = optionsOf(std::move(y), m, t, e, w, std::move(norm), joint, rr, zscore, threads, std::move(progress));
    engine::Job job = jobOf(options, 2, 2);
    job.params.profile = true;
    job.maxLag = maxLag;
    const Call call = callOf(x, options, std::move(job));
    engine::Window window;
    const engine::Result r = analyseAll(call, window);
    const long n = r.nVectors;
    const long top = std::min(maxLag < 0 ? n - 1 : maxLag, n - 1);
    std::vector<std::int64_t> lags;
    std::vector<double> rates;
    for (long k = -top; k <= top; ++k) {
        lags.push_back(k);
        rates.push_back(static_cast<double>(engine::lagRate(r.lagCounts[static_cast<std::size_t>(k + n - 1)], r.nVectors, w, k)));
    }
    py::dict out;
    out["lags"] = arrayOf(lags);
    out["rates"] = arrayOf(rates);
    out["e"] = static_cast<double>(window.e);
    out["N"] = r.nVectors;
    return out;
}

// The estimate of the embedding of x as the job of --embedding makes it, `part` of it only
// where asked; its warnings issued, its error raised.
engine::Embedding embeddingOf(const py::handle& x, engine::EmbeddingSearch search, bool zscore,
                              std::optional<int> threads) {
    CallOptions options;
    options.zscore = zscore;
    options.threads = threads;
    engine::Job job = jobOf(options, 2, 2);
    job.embeddingUse = engine::EmbeddingUse::report;
    job.embedding = search;
    const Call call = callOf(x, options, std::move(job));
    engine::Embedding found = outcomeOf(call, mox::consoleSink()).embedding;
    for (const std::string& text : found.warnings) warn(text);
    if (!found.error.empty()) throw py::value_error(found.error);
    return found;
}

// The refusals of the estimate's settings, in Python's words.
std::string delayRefused(const std::string& v) { return "t must be a whole number of at least 1, not " + v; }
std::string dimensionRefused(const std::string& v) { return "m must be a whole number of at least 1, not " + v; }
std::string maxDelayRefused(const std::string& v) { return "max_delay must be a whole number of at least 2, not " + v; }
std::string binsRefused(const std::string& v) { return "bins must be a whole number of at least 2, not " + v; }
std::string maxDimRefused(const std::string& v) { return "max_dim must be a whole number of at least 1, not " + v; }
std::string theilerRefused(const std::string& v) { return "w must be a whole number of at least 0, not " + v; }

// A tolerance above 0.
double tolerance(double value, const char* name) {
    if (!(value > 0) || !std::isfinite(value))
        throw py::value_error(std::string(name) + " must be a number above 0, not " + textOf(py::float_(value)));
    return value;
}

py::array_t<double> mutualInformation(const py::object& x, const py::object& maxDelay, const py::object& bins) {
    engine::EmbeddingSearch search;
    search.part = engine::EmbeddingPart::mutualInformation;
    search.maxDelay = maxDelay.is_none() ? 0 : static_cast<int>(countOf(maxDelay, 2, maxDelayRefused));
    search.bins = static_cast<int>(countOf(bins, 2, binsRefused));
    return arrayOf(embeddingOf(x, search, false, std::nullopt).ami);
}

py::tuple falseNearest(const py::object& x, const py::object& t, const py::object& maxDim, double rtol, double atol,
                       const py::object& w) {
    engine::EmbeddingSearch search;
    search.part = engine::EmbeddingPart::falseNeighbours;
    search.t = static_cast<int>(countOf(t, 1, delayRefused));
    search.maxDim = static_cast<int>(countOf(maxDim, 1, maxDimRefused));
    search.rtol = tolerance(rtol, "rtol");
    search.atol = tolerance(atol, "atol");
    search.w = w.is_none() ? -1 : static_cast<int>(countOf(w, 0, theilerRefused));
    const engine::Embedding found = embeddingOf(x, search, false, std::nullopt);
    return py::make_tuple(arrayOf(found.fnn), arrayOf(found.e1), arrayOf(found.e2));
}

py::dict estimateEmbedding(const py::object& x, const py::object& t, const py::object& m, const py::object& maxDelay,
                           const py::object& bins, const py::object& maxDim, double rtol, double atol,
                           const py::object& w, bool zscore, std::optional<int> threads) {
    engine::EmbeddingSearch search;
    search.t = t.is_none() ? -1 : static_cast<int>(countOf(t, 1, delayRefused));
    search.m = m.is_none() ? -1 : static_cast<int>(countOf(m, 1, dimensionRefused));
    search.maxDelay = maxDelay.is_none() ? 0 : static_cast<int>(countOf(maxDelay, 2, maxDelayRefused));
    search.bins = static_cast<int>(countOf(bins, 2, binsRefused));
    search.maxDim = static_cast<int>(countOf(maxDim, 1, maxDimRefused));
    search.rtol = tolerance(rtol, "rtol");
    search.atol = tolerance(atol, "atol");
    search.w = w.is_none() ? -1 : static_cast<int>(countOf(w, 0, theilerRefused));
    const engine::Embedding found = embeddingOf(x, search, zscore, threads);
    py::dict out;
    out["t"] = found.t;
    out["m"] = found.m;
    out["delay_rule"] = engine::ruleText(found.delayRule);
    out["dimension_rule"] = engine::ruleText(found.dimensionRule);
    out["ami"] = arrayOf(found.ami);
    out["fnn"] = arrayOf(found.fnn);
    out["e1"] = arrayOf(found.e1);
    out["e2"] = arrayOf(found.e2);
    out["reference_step"] = found.referenceStep;
    return out;
}

// A null model named as the command line names it.
engine::NullModel nullModelOf(const std::string& kind) {
    engine::NullModel model;
    if (!engine::nullModelOf(kind.c_str(), model))
        throw py::value_error("kind must be 'shuffle', 'ft', 'aaft' or 'iaaft', not '" + kind + "'");
    return model;
}

engine::SurrogateTest surrogateTestOf(const py::object& n, const std::string& kind, const py::object& seed,
                                      const py::object& iterations) {
    engine::SurrogateTest test;
    test.count = static_cast<int>(countOf(n, 1, [](const std::string& v) { return "n must be a whole number of at least 1, not " + v; }));
    test.model = nullModelOf(kind);
    if (PyBool_Check(seed.ptr()) || !PyIndex_Check(seed.ptr()))
        throw py::type_error("seed must be a whole number from 0 to 2**64 - 1, not " + textOf(seed));
    try {
        test.seed = seed.cast<std::uint64_t>();
    } catch (const py::cast_error&) {
        throw py::value_error("seed must be a whole number from 0 to 2**64 - 1, not " + textOf(seed));
    }
    test.iterations = static_cast<int>(
        countOf(iterations, 1, [](const std::string& v) { return "iterations must be a whole number of at least 1, not " + v; }));
    return test;
}

py::array_t<float> surrogates(const py::object& x, const py::object& n, const std::string& kind, const py::object& seed,
                              const py::object& iterations, py::object progress) {
    const engine::SurrogateTest test = surrogateTestOf(n, kind, seed, iterations);
    const ArraySeries series = seriesOf(x, "x");
    if (series.rows == 0) throw py::value_error("x holds no value");
    const float* values = series.array.data();
    for (std::size_t k = 0; k < series.values(); ++k)
        if (!std::isfinite(values[k])) throw py::value_error("x holds a value that is not finite");
    const std::size_t size = series.values();
    py::array_t<float> out(series.array.ndim() == 2
                               ? std::vector<py::ssize_t>{test.count, static_cast<py::ssize_t>(series.rows), series.columns}
                               : std::vector<py::ssize_t>{test.count, static_cast<py::ssize_t>(series.rows)});
    float* into = out.mutable_data();
    bool console = false;
    py::object told = py::none();
    progressOf(progress, console, told);
    Watch watch(told);
    CallSink sink(watch, console ? &surrogatesConsole() : nullptr, Steps{});
    const engine::Rows rows = rowsOf(series);
    const int redraw = std::max(1, test.count / 100);
    watch.run([&] {
        for (int k = 0; k < test.count && (k % redraw != 0 || sink.progress(k, test.count)); ++k) {
            const std::vector<float> made = engine::surrogate(rows, series.columns, test.model, test.seed,
                                                              static_cast<std::uint64_t>(k + 1), test.iterations);
            std::copy(made.begin(), made.end(), into + static_cast<std::size_t>(k) * size);
        }
        if (!watch.stopping()) sink.progress(test.count, test.count);
        sink.finished();
    });
    return out;
}

py::dict surrogateTest(const py::object& x, py::object y, const py::object& n, const std::string& kind,
                       const py::object& seed, const py::object& iterations, int m, int t, double e, int w, int l_min,
                       int v_min, std::string norm, bool joint, std::optional<double> rr, bool zscore,
                       std::optional<int> threads, py::object progress) {
    const engine::SurrogateTest test = surrogateTestOf(n, kind, seed, iterations);
    const CallOptions options = optionsOf(std::move(y), m, t, e, w, std::move(norm), joint, rr, zscore, threads, std::move(progress));
    engine::Job job = jobOf(options, l_min, v_min);
    job.surrogates = test;
    const Call call = callOf(x, options, std::move(job));
    const engine::Outcome outcome = outcomeOf(call, mox::consoleSink());
    if (!outcome.whole.reached) throw py::value_error(texts::rateNotReached(call.job.rate, outcome.whole.largestRate));
    std::vector<engine::Measures> each;
    for (std::size_t k = 0; k < outcome.surrogates.size(); ++k) {
        const engine::Window& one = outcome.surrogates[k];
        if (!one.reached) throw py::value_error(texts::rateNotReachedBySurrogate(call.job.rate, k + 1, one.largestRate));
        each.push_back(one.measures);
    }
    const engine::Measures data = engine::measuresOf(outcome.result, l_min, v_min);
    py::dict upper, lower, two, leftOut;
    const std::array<engine::MeasureTest, 19> tests = engine::rankTests(data, each);
    for (int label = 0; label < 19; ++label) {
        const engine::MeasureTest& one = tests[static_cast<std::size_t>(label)];
        upper[resultLabels[label]] = one.pUpper;
        lower[resultLabels[label]] = one.pLower;
        two[resultLabels[label]] = one.pTwo;
        leftOut[resultLabels[label]] = one.leftOut;
    }
    py::dict out;
    out["data"] = rqaOf(outcome.result, outcome.whole.e, l_min, v_min);
    out["surrogates"] = columnsOf(outcome.surrogates);
    out["p_upper"] = upper;
    out["p_lower"] = lower;
    out["p_two"] = two;
    out["left_out"] = leftOut;
    return out;
}

}  // namespace

#ifndef MOX_MODULE
#define MOX_MODULE _core
#endif

PYBIND11_MODULE(MOX_MODULE, module) {
    module.doc() = "The compiled core of moxrqa: raw results, no argument names checked beyond their types.";
    const auto y = py::arg("y") = py::none();
    module.def("rqa", &rqa, py::arg("x"), y, py::kw_only(), py::arg("m") = 1, py::arg("t") = 1,
               py::arg("e") = 1.0, py::arg("w") = 1, py::arg("l_min") = 2, py::arg("v_min") = 2,
               py::arg("norm") = "euclidean", py::arg("joint") = false, py::arg("rr") = py::none(),
               py::arg("zscore") = false, py::arg("threads") = py::none(), py::arg("progress") = false);
    module.def("windowed", &windowed, py::arg("x"), py::arg("window"), py::arg("step") = py::none(),
               py::kw_only(), y, py::arg("m") = 1, py::arg("t") = 1, py::arg("e") = 1.0, py::arg("w") = 1,
               py::arg("l_min") = 2, py::arg("v_min") = 2, py::arg("norm") = "euclidean", py::arg("joint") = false,
               py::arg("rr") = py::none(), py::arg("zscore") = false, py::arg("threads") = py::none(),
               py::arg("progress") = false, py::arg("histograms") = false);
    module.def("recurrence_points", &recurrencePoints, py::arg("x"), y, py::kw_only(), py::arg("m") = 1,
               py::arg("t") = 1, py::arg("e") = 1.0, py::arg("w") = 1, py::arg("norm") = "euclidean",
               py::arg("joint") = false, py::arg("rr") = py::none(), py::arg("zscore") = false,
               py::arg("threads") = py::none(), py::arg("progress") = false, py::arg("by_rows") = false);
    module.def("recurrence_image", &recurrenceImage, py::arg("x"), y, py::kw_only(), py::arg("size") = -1,
               py::arg("m") = 1, py::arg("t") = 1, py::arg("e") = 1.0, py::arg("w") = 1, py::arg("norm") = "euclidean",
               py::arg("joint") = false, py::arg("rr") = py::none(), py::arg("zscore") = false,
               py::arg("threads") = py::none(), py::arg("progress") = false);
    module.def("histograms", &histograms, py::arg("x"), y, py::kw_only(), py::arg("m") = 1,
               py::arg("t") = 1, py::arg("e") = 1.0, py::arg("w") = 1, py::arg("norm") = "euclidean",
               py::arg("joint") = false, py::arg("rr") = py::none(), py::arg("zscore") = false,
               py::arg("threads") = py::none(), py::arg("progress") = false);
    module.def("mutual_information", &mutualInformation, py::arg("x"), py::kw_only(),
               py::arg("max_delay") = py::none(), py::arg("bins") = 16);
    module.def("false_nearest", &falseNearest, py::arg("x"), py::kw_only(), py::arg("t"),
               py::arg("max_dim") = 10, py::arg("rtol") = 10.0, py::arg("atol") = 2.0, py::arg("w") = py::none());
    module.def("estimate_embedding", &estimateEmbedding, py::arg("x"), py::kw_only(),
               py::arg("t") = py::none(), py::arg("m") = py::none(), py::arg("max_delay") = py::none(),
               py::arg("bins") = 16, py::arg("max_dim") = 10, py::arg("rtol") = 10.0, py::arg("atol") = 2.0,
               py::arg("w") = py::none(), py::arg("zscore") = false, py::arg("threads") = py::none());
    module.def("surrogates", &surrogates, py::arg("x"), py::kw_only(), py::arg("n"),
               py::arg("kind") = "iaaft", py::arg("seed") = 1, py::arg("iterations") = 100,
               py::arg("progress") = false);
    module.def("surrogate_test", &surrogateTest, py::arg("x"), y, py::kw_only(),
               py::arg("n") = 99, py::arg("kind") = "iaaft", py::arg("seed") = 1, py::arg("iterations") = 100,
               py::arg("m") = 1, py::arg("t") = 1, py::arg("e") = 1.0, py::arg("w") = 1, py::arg("l_min") = 2,
               py::arg("v_min") = 2, py::arg("norm") = "euclidean", py::arg("joint") = false, py::arg("rr") = py::none(),
               py::arg("zscore") = false, py::arg("threads") = py::none(), py::arg("progress") = false);
    module.attr("program_version") = versionText(versionRecord);
    module.attr("x86_64i") = variant::x86_64i;
    module.def("measures", &measures, py::arg("hist_L"), py::arg("hist_V"), py::arg("hist_W"), py::arg("summary"),
               py::arg("distance_plot"), py::arg("l_min"), py::arg("v_min"));
    module.def("profile", &profile, py::arg("x"), y, py::arg("max_lag") = py::none(), py::kw_only(),
               py::arg("m") = 1, py::arg("t") = 1, py::arg("e") = 1.0, py::arg("w") = 1,
               py::arg("norm") = "euclidean", py::arg("joint") = false, py::arg("rr") = py::none(),
               py::arg("zscore") = false, py::arg("threads") = py::none(), py::arg("progress") = false);
}
