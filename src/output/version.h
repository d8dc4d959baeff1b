#pragma once

#include <string>

// The program's revision record: `mox -V` prints its version text, as does the Python package.
inline constexpr char versionRecord[] = "$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)";

// A revision record such as "$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)" turned into
// "1.13z (2006/03/09 12:00:00)".
std::string versionText(std::string record);
