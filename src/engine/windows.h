#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/analyse.h"

namespace engine {

// The windows [s, s + window) of rows [x.begin, x.end), s = x.begin, x.begin + step, ...
// while s + window <= x.end.
std::vector<std::size_t> windowStarts(std::size_t begin, std::size_t end, std::size_t window, std::size_t step);

// Tells a sink how many windows are done in order, at the scan's cadence (about every
// hundredth), whatever order they finish in: the calls are the same for any scheduling.
// Thread-safe.
class WindowProgress {
public:
    WindowProgress(Sink& sink, std::size_t total);
    bool start();                  // before the first window; false when the sink stops the run
    bool finished(std::size_t k);  // window k is done; false once the sink has stopped the run
    bool stopped();
    void end();                    // after the last window (or the stop)

private:
    bool tell(std::size_t k);

    Sink& sink_;
    const std::size_t total_;
    std::vector<bool> done_;
    std::size_t next_ = 0;
    bool stopped_ = false;
    std::mutex mutex_;
};

struct Window;

// Runs work(k) for k = 0 .. count - 1 on `threads` threads, each k on one, telling the sink
// the count done in order; returns the outcomes in order, or, when the sink stops the run,
// those finished before the first left undone.  The first exception of a work stops the
// others and leaves here.
std::vector<Window> eachInOrder(std::size_t count, int threads, Sink& sink,
                                const std::function<Window(std::size_t)>& work);

}  // namespace engine
