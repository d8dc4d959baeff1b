// The libFuzzer entry of one target, chosen by MOX_FUZZ_TARGET (a function of fuzz/targets.h).
// A property that fails ends the run with its description, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = fuzz::MOX_FUZZ_TARGET(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "property failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
