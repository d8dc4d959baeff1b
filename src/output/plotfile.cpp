#include "engine/mox.h"

// Not yet written.
bool mox::showMOX(const std::string&) const { return true; }
bool mox::showMOX(const std::string&, const std::string&) const { return true; }
int mox::tiffField(std::ofstream&, int, fieldtype, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
int mox::put2bytes(std::ofstream&, short) { return 0; }
int mox::put4bytes(std::ofstream&, int) { return 0; }
