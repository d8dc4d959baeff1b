#include "engine/windows.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/standardise.h"
#include "engine/threshold.h"

namespace engine {

std::vector<std::size_t> windowStarts(std::size_t begin, std::size_t end, std::size_t window, std::size_t step) {
    std::vector<std::size_t> starts;
    for (std::size_t s = begin; window <= end && s <= end - window; s += step) {
        starts.push_back(s);
        if (step == 0) break;
    }
    return starts;
}

Result analysePlanned(const Rows& x, const Rows& y, const Params& params, const WindowPlan& plan, Sink& search,
                      Sink& sink, Window& out) {
    out.begin = x.begin;
    out.end = x.end;
    Rows wx = x, wy = y;
    StandardisedPair z;
    if (plan.zscore) {
        z = standardised(x, y, params);
        wx = Rows{z.x.data(), 0, x.end - x.begin};
        wy = Rows{z.y.data(), 0, x.end - x.begin};
    }
    Params p = params;
    if (plan.rate > 0) {
        const RateThreshold found = thresholdForRate(wx, wy, p, plan.rate, search);
        if (!found.reached) {
            out.reached = false;
            out.largestRate = found.rate;
            return Result{};
        }
        p.e = found.e;
    }
    out.e = p.e;
    Result r = analyse(wx, wy, p, sink);
    out.nVectors = r.nVectors;
    return r;
}

Window analyseWindow(const Rows& x, const Rows& y, const Params& params, const WindowPlan& plan, Sink& sink) {
    Window out;
    const Result r = analysePlanned(x, y, params, plan, sink, sink, out);
    if (out.reached) out.measures = measuresOf(r, plan.l_min, plan.v_min);
    return out;
}

WindowProgress::WindowProgress(Sink& sink, std::size_t total) : sink_(sink), total_(total), done_(total, false) {}

bool WindowProgress::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tell(0);
}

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
    const std::size_t redraw = std::max<std::size_t>(1, total_ / 100);
    if (!stopped_ && k % redraw == 0 && !sink_.progress(static_cast<long>(k), static_cast<long>(total_)))
        stopped_ = true;
    return !stopped_;
}

std::vector<Window> analyseWindows(const Rows& x, const Rows& y, const Params& params, const WindowPlan& plan,
                                   Sink& sink) {
    const std::vector<std::size_t> starts = windowStarts(x.begin, x.end, plan.window, plan.step);
    std::vector<Window> windows(starts.size());
    WindowProgress progress(sink, starts.size());
    Params one = params;
    one.threads = 1;

    std::atomic<std::size_t> next{0};
    auto work = [&] {
        Sink quiet;
        for (std::size_t k; (k = next++) < starts.size();) {
            if (progress.stopped()) return;
            const std::size_t s = starts[k];
            const Rows wx{x.values, s, s + plan.window};
            const Rows wy = y.values ? Rows{y.values, s, s + plan.window} : Rows{};
            windows[k] = analyseWindow(wx, wy, one, plan, quiet);
            if (!progress.finished(k)) return;
        }
    };
    if (progress.start()) {
        const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, params.threads)),
                                                                   starts.size()));
        std::vector<std::thread> workers;
        for (int k = 1; k < threads; ++k) workers.emplace_back(work);
        work();
        for (std::thread& worker : workers) worker.join();
    }
    const bool stopped = progress.stopped();
    progress.end();
    if (stopped) {
        std::size_t kept = 0;
        while (kept < windows.size() && windows[kept].end != 0) ++kept;
        windows.resize(kept);
    }
    return windows;
}

}  // namespace engine
