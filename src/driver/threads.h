#pragma once

#include <string>

// The number of worker threads for the scans: MOX_THREADS when it holds a whole number of at
// least 1, else the CPUs this process may run on (its affinity mask, bounded by a CPU quota of
// its control group).  `warning` receives the text of a warning when MOX_THREADS is set but
// unusable, and stays empty otherwise.
int scanThreads(std::string& warning);

// The CPUs this process may run on: its affinity mask, bounded by its control group's quota.
int availableCpus();
