#include <gtest/gtest.h>

#include "support/cli.h"

namespace {

// The harness itself: bytes of both streams kept apart and exact (a NUL included), the exit
// status, the working directory.
TEST(Harness, CapturesStreamsStatusAndWorkingDirectory) {
    cli::Sandbox box;
    box.write("here.txt", "x");
    const cli::Result r =
        box.run({"-c", "printf 'a\\0b\\r'; printf 'err' >&2; cat here.txt; exit 3"}, "/bin/sh");
    EXPECT_EQ(r.out, std::string("a\0b\rx", 5));
    EXPECT_EQ(r.err, "err");
    EXPECT_EQ(r.status, 3);
}

}  // namespace
