#pragma once

#include <string>

// The number of threads a run scans with: MOX_THREADS when it holds a whole number of at
// least 1, otherwise the CPUs this process may use (its affinity mask, bounded by the CPU
// quota of its control group), at least 1.
int threadCount();

// The same count; `warning` receives the text of a warning (without its prefix) when
// MOX_THREADS is set but is no such number, and is cleared otherwise.
int scanThreads(std::string& warning);

// The CPUs this process may use: the CPUs of its affinity mask, bounded by its control
// group's CPU quota rounded up; at least 1.
int availableCpus();
