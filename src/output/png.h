#pragma once

#include <string>

#include "engine/params.h"
#include "engine/result.h"

// What a PNG picture of a plot says of itself in its text chunks.
struct PngText {
    std::string software;  // "Software": the program and its version
    std::string source;    // "Source", written as UTF-8 (iTXt): the data file names, one a line
    std::string comment;   // "Comment": the run's settings (pictureComment)
};

// "mox VERSION": the same in every program, so that their pictures are the same.
std::string pictureSoftware();

// The run's settings as the Comment chunk gives them, in words that parse:
// "m=3 t=5 e=2.4 w=1 norm=EUCLIDEAN N=990 mode=RP" (mode RP, CRP or JRP; e in the fewest
// digits that read back as the same float, negative for a distance plot).
std::string pictureComment(int m, int t, float e, int w, engine::Norm norm, int nVectors, engine::Mode mode);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD (a file name need not be UTF-8; an iTXt chunk must be).
std::string asUtf8(const std::string& text);

// Writes the picture of a plot whose scan counted one (drawn.picture.side >= 1, with the
// Theiler window w of that scan) as the PNG file `name`, replacing it, with the pixels
// engine::picture::render defines: 1-bit grey for a recurrence plot cell by cell (a
// recurrence point 0, black; any other cell 1, white), packed straight from the cells' bits;
// else 8-bit grey (an overview) or 8-bit RGB (a distance plot).  Its chunks: those of
// `text`, and for a distance plot "Scale" = "viridis 0 D", the ends of its colour scale (D
// its top in the fewest digits that read back as the same double).  Reports its own failure
// on standard error ("could not open NAME", "could not write NAME") and returns false.
bool writePicture(const std::string& name, const engine::Result& drawn, int w, const PngText& text);
