/*
 * Cuts a range of rows into windows and runs one single-threaded job per window on a pool of
 * threads. Workers draw window numbers from a shared counter and write each outcome into its own
 * slot, so the order of the results does not depend on scheduling. WindowProgress turns
 * completions in any order into rising counts for the sink, and carries the sink's wish to stop
 * back to the workers.
 */
#include "engine/windows.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/job.h"

namespace engine {

// Testing window <= end first keeps the unsigned end - window from wrapping. For begin 0, end 10,
// window 4, step 3 the starts are 0, 3 and 6; a step of 0 gives at most one start.
std::vector<std::size_t> windowStarts(std::size_t begin, std::size_t end, std::size_t window, std::size_t step) {
    std::vector<std::size_t> starts;
    for (std::size_t s = begin; window <= end && s <= end - window; s += step) {
        starts.push_back(s);
        if (step == 0) break;
    }
    return starts;
}

WindowProgress::WindowProgress(Sink& sink, std::size_t total) : sink_(sink), total_(total), done_(total, false) {}

bool WindowProgress::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tell(0);
}

// Moves next_ over the unbroken run of done windows. If window 1 ends before window 0, nothing is
// told; when 0 ends, counts 1 and 2 follow. The full total is left to end().
bool WindowProgress::finished(std::size_t k) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[k] = true;
    while (next_ < total_ && done_[next_]) {
        ++next_;
        if (next_ < total_ && !tell(next_)) return false;
    }
    return !stopped_;
}

bool WindowProgress::stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

void WindowProgress::end() {
    if (!stopped_) sink_.progress(static_cast<long>(total_), static_cast<long>(total_));
    sink_.finished();
}

bool WindowProgress::tell(std::size_t k) {
    // With 250 windows redraw is 2, so only even counts reach the sink; below 200 every count
    // does.
    const std::size_t redraw = std::max<std::size_t>(1, total_ / 100);
    if (!stopped_ && k % redraw == 0 && !sink_.progress(static_cast<long>(k), static_cast<long>(total_)))
        stopped_ = true;
    return !stopped_;
}

std::vector<Window> eachInOrder(std::size_t count, int threads, Sink& sink,
                                const std::function<Window(std::size_t)>& work) {
    std::vector<Window> done(count);
    // Bytes, not vector<bool>, whose packed bits would make threads writing neighbouring slots
    // race.
    std::vector<char> finished(count, 0);
    WindowProgress progress(sink, count);
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next++) < count;) {
            if (progress.stopped() || failed) return;
            try {
                done[k] = work(k);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
                failed = true;
                return;
            }
            finished[k] = 1;
            if (!progress.finished(k)) return;
        }
    };
    if (progress.start()) {
        const int used = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, threads)), count));
        std::vector<std::thread> workers;
        for (int k = 1; k < used; ++k) workers.emplace_back(worker);
        worker();
        for (std::thread& w : workers) w.join();
    }
    // The workers are joined by now, so failure is read without its mutex. Rethrowing here skips
    // progress.end().
    if (failure) std::rethrow_exception(failure);
    const bool stopped = progress.stopped();
    progress.end();
    if (stopped) {
        std::size_t kept = 0;
        while (kept < count && finished[kept]) ++kept;
        done.resize(kept);
    }
    return done;
}

std::vector<Window> analyseWindows(const Rows& x, const Rows& y, const Job& job, Sink& sink) {
    return analyseWindowsWith(x, y, job, sink, nullptr);
}

std::vector<Window> analyseWindowsWith(const Rows& x, const Rows& y, const Job& job, Sink& sink,
                                       const WindowResult& each) {
    const std::vector<std::size_t> starts = windowStarts(x.begin, x.end, job.window, job.windowStep());
    Job one = job;
    one.window = 0;
    one.step = 0;
    // The threads are spent across windows, so each job runs on one.
    one.params.threads = 1;
    return eachInOrder(starts.size(), job.params.threads, sink, [&](std::size_t k) {
        Sink quiet;
        const std::size_t s = starts[k];
        const Rows wx{x.values, s, s + job.window};
        const Rows wy = y.values ? Rows{y.values, s, s + job.window} : Rows{};
        Outcome done = runJob(one, wx, wy, {quiet, quiet, quiet});
        if (done.whole.reached) {
            done.whole.measures = measuresOf(done.result, job.l_min, job.v_min);
            // Called on the worker's thread, so calls may overlap and come in any window order.
            if (each) each(k, done.result);
        }
        return done.whole;
    });
}

}  // namespace engine
