#include "engine/mox.h"

// Not yet written.
float mox::det(int) const { return 0.0f; }
float mox::lam(int) const { return 0.0f; }
float mox::l_mean(int) const { return 0.0f; }
float mox::tt(int) const { return 0.0f; }
float mox::w_mean(int) const { return 0.0f; }
float mox::l_entr(int) const { return 0.0f; }
float mox::v_entr(int) const { return 0.0f; }
float mox::w_entr(int) const { return 0.0f; }
