// The program as users run it, except that every scan visits all cells: linked ahead of the
// engine library, this definition takes the place of the fast scan, which then declines every
// scan and leaves it to the all-pairs scan.  It is the reference of the whole-process timings
// in process.sh, which also checks that both programs write the same results.
#include "engine/mox.h"

bool mox::fastScan() { return false; }
