/*
 * Assembles the full help screen as one new string on each call, with a version that depends on
 * the build variant and everything else fixed text. It keeps no state, and being inline it can be
 * included from several source files without duplicate definitions.
 */
#pragma once

#include <string>

#include "engine/variant.h"

// The help text, byte for byte; the help names revision 1.13z2, except in x86_64i.
inline std::string expectedHelpText() {
    // Wrapping the first literal in std::string makes + join text, since two plain literals cannot
    // be added. The parentheses around the conditional are needed because + binds tighter than ?:.
    // From " (2006" onward the adjacent literals merge into one at compile time, so a stray comma
    // or semicolon between them would break the text.
    return std::string("Vantor, version ") +
        (variant::x86_64i ? "1.13z" : "1.13z2") + " (2006/03/09 12:00:00)\n\n"
        "usage:\n  mox [options]\n\n"
        "options:\n"
        "    -i <string>   data filename (input)\n"
        "    -j <string>   filename of additional data for CMOX/JMOX (input)\n"
        "    -J            compute JMOX instead of default CMOX (only if 2nd data is given)\n"
        "    -r <string>   filename recurrence plot (output)\n"
        "    -o <string>   filename RQA measures (output)\n"
        "    -p <string>   filename histogramme diagonal line lengths (output)\n"
        "    -q <string>   filename histogramme vertical line lengths (output)\n"
        "    -c            cummulative histogramme\n"
        "    -f <string>   format for recurrence plot file (ASCII, TIF), default=ASCII\n"
        "    -n <string>   distance norm (EUCLIDEAN, MAX, MIN, OP), default=EUCLIDEAN\n"
        "    -m <number>   embedding dimension, default=1\n"
        "    -t <number>   embedding delay, default=1\n"
        "    -e <number>   threshold, default=1 (if negative, a distance plot will be created)\n"
        "    -l <number>   minimal diagonal line, default=2\n"
        "    -v <number>   minimal vertical line, default=2\n"
        "    -w <number>   Theiler corrector, default=1\n"
        "    -D <string>   delimiter in data file, default=TAB\n"
        "    -d <string>   delimiter for RQA file, default=TAB\n"
        "    -s            silent (no messages displayed)\n"
        "    -V            print version information\n"
        "    -h            print this help text\n\n";
}
