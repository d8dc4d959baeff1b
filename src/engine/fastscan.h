#pragma once

// The fast scan runs a wide build of its loop (256-bit vectors) where the processor has the
// instructions for it.  Tests turn that off to check the portable build on the same machine.
namespace fastscan {
void allowWideInstructions(bool allow);
}  // namespace fastscan
