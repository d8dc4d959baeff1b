#pragma once

#include <string>

// A revision record such as "$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)" turned into
// "1.13z (2006/03/09 12:00:00)".
std::string versionText(std::string record);
