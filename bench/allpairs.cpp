// The program as users run it, except that every scan visits all cells.  It is the reference
// of the whole-process timings in process.sh, which also checks that both programs write the
// same results.
#include "driver/run.h"

int main(int argc, char** argv) { return run(argc, argv, engine::ScanMethod::allPairs); }
