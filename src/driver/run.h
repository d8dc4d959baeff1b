#pragma once

#include <functional>
#include <vector>

#include "engine/params.h"
#include "engine/windows.h"

// How a run analyses the windows of a windowed analysis: engine::analyseWindows, or a front
// end's own way (the MPI program shares them out among its processes).
using WindowsRunner = std::function<std::vector<engine::Window>(
    const engine::Rows& x, const engine::Rows& y, const engine::Params& params, const engine::WindowPlan& plan,
    engine::Sink& sink)>;

// The whole program on its command line: reads the options and the data, analyses with the
// given scan method (the windows of a windowed analysis by `windows`, any other analysis and
// the scans of a threshold search by `analyser`), prints and writes every output.  Returns
// the exit status: 0, 1 after an ERROR line (running out of memory included), 2 for a usage
// error.
int run(int argc, char** argv, engine::ScanMethod method = engine::ScanMethod::automatic,
        const WindowsRunner& windows = engine::analyseWindows, const engine::Analyser& analyser = engine::analyse);
