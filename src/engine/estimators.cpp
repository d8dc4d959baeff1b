#include "engine/mox.h"

// Not yet written.
float mox::k2() { return 0.0f; }
float mox::d2() { return 0.0f; }
const float* mox::slopes_l() { return nullptr; }
void mox::show_slopesL() const {}
