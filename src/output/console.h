#pragma once

#include "engine/analyse.h"

// The console of a windowed analysis: the progress bar of the windows on standard error,
// closed by a newline on standard output, as the scan's console closes its bar.
engine::Sink& windowsConsole();

// The same for the surrogates of a surrogate test.
engine::Sink& surrogatesConsole();
