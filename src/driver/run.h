#pragma once

#include "engine/job.h"
#include "engine/params.h"

// The whole program on its command line: reads the options and the data, carries out the job
// they describe with the given scan method, its scans made by `scanners`, prints and writes
// every output.  Returns the exit status: 0, 1 after an ERROR line (running out of memory
// included), 2 for a usage error.
int run(int argc, char** argv, engine::ScanMethod method = engine::ScanMethod::automatic,
        const engine::Scanners& scanners = {});
