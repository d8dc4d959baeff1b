#include "engine/mox.h"

// Not yet written.
bool mox::showHistL(const std::string&) const { return true; }
bool mox::showCumhistL(const std::string&) const { return true; }
bool mox::showHistV(const std::string&) const { return true; }
bool mox::showCumhistV(const std::string&) const { return true; }
bool mox::showHistW(const std::string&) const { return true; }
bool mox::showHistT1(const std::string&) const { return true; }
bool mox::showHistT2(const std::string&) const { return true; }
void mox::showHistL() const {}
void mox::showCumhistL() const {}
void mox::showHistV() const {}
void mox::showCumhistV() const {}
void mox::showHistW() const {}
void mox::showHistT1() const {}
void mox::showHistT2() const {}
void mox::showParm() const {}
void mox::showData() const {}
void mox::showMOX() const {}
