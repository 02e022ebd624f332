#pragma once

// Pictures read from outside, through ImageMagick (kConvert must be found).
#include "Frames.h"

#include <string>
#include <vector>

// The colour at the centre of each frame of `picture` (one for a still), after
// ImageMagick has rebuilt the whole frames of an optimised GIF.
std::vector<Rgb> CentreColours(const std::string& picture);
