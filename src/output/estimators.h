#pragma once

#include <string>

#include "engine/scaling.h"

// The working the correlation-sum estimators print on standard output.

// "smallest dx=..." for the steepest descent dx.
std::string smallestSlopeText(float dx);

// The three lines of one search of the scaling region: the steepest descent, the start and
// the end.
std::string scalingSearchText(float dx, const ScalingRegion& region);
