#include "driver/options.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

const char optionString[] = "i:j:r:o:p:q:n:f:m:t:e:d:D:l:v:w:JscVh?";

const char versionRecord[] = "$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)";
// x86_64i: its help text names the same revision as its version text.
const char* const helpRecord = variant::x86_64i ? "$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)"
                                           : "$Revision: 1.13z2 $($Date: 2006/03/09 12:00:00 $)";

// A keyword matches on its first three characters; a shorter value must equal it whole.
bool matches(const char* value, const char* keyword) { return std::strncmp(value, keyword, 3) == 0; }

void readFormat(const char* value, int& format) {
    if (matches(value, "ASC") || matches(value, "asc")) format = 0;
    else if (matches(value, "TIF") || matches(value, "tif")) format = 1;
}

void readNorm(const char* value, int& norm) {
    if (matches(value, "EUC") || matches(value, "euc")) norm = EUCLIDEAN;
    else if (matches(value, "MAX") || matches(value, "max")) norm = MAX;
    else if (matches(value, "MIN") || matches(value, "min")) norm = MIN;
    else if (matches(value, "OP") || matches(value, "op")) norm = OP;
}

}  // namespace

engine::Params paramsOf(const Settings& s, int columns) {
    engine::Params p;
    p.mode = static_cast<engine::Mode>(s.mode);
    p.norm = static_cast<engine::Norm>(s.norm);
    p.m = s.m;
    p.t = s.t;
    p.e = static_cast<float>(s.e);
    p.w = s.w;
    p.columns = columns;
    p.keepPoints = s.storePoints && s.plotFile != "none";  // "-r none" names no plot file
    return p;
}

void usage() {
    const std::string text =
        "Vantor, version " + versionText(helpRecord) + "\n\n"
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
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void printVersion() {
    std::cout << "Vantor, version " << versionText(versionRecord) << std::endl;
    std::cout << "Written by the mox developers." << std::endl;
}

Request parseOptions(int argc, char** argv, Settings& s) {
    if (argc <= 1) {
        usage();
        return Request::Help;
    }

    // getopt answers '?' both for the option -? and for its errors, and tells them apart only
    // through optopt, which it sets on errors alone.  Its errors never name a letter that takes
    // no value, so 'J' left there by a throw-away parse marks "no error since".
    char probeName[] = "mox";
    char probeWord[] = "-J";
    char* probe[] = {probeName, probeWord, nullptr};
    const int shown = opterr;
    opterr = 0;
    optind = 0;
    getopt(2, probe, "");
    opterr = shown;

    optind = 0;  // 0, not 1: glibc then also forgets a word that an earlier parse left half read
    for (int c; (c = getopt(argc, argv, optionString)) != -1;) {
        // An attached value ("-idata.txt") makes the whole word the string value; a separate
        // value is a word of its own.  Either way it is the last word getopt took.
        const std::string word = argv[optind - 1];
        switch (c) {
        case 'i': s.inputFile = word; break;
        case 'j':
            s.secondFile = word;
            if (s.mode == MOX) s.mode = CMOX;
            break;
        case 'J': s.mode = JMOX; break;
        case 'r':
            s.plotFile = word;
            s.storePoints = 1;
            break;
        case 'o': s.resultsFile = word; break;
        case 'p': s.histLFile = word; break;
        case 'q': s.histVFile = word; break;
        case 'c': s.cumulative = 1; break;
        case 'f': readFormat(optarg, s.format); break;
        case 'n': readNorm(optarg, s.norm); break;
        case 'm': s.m = std::atoi(optarg); break;
        case 't': s.t = std::atoi(optarg); break;
        case 'e': s.e = static_cast<Threshold>(std::atof(optarg)); break;
        case 'd': s.resultsDelimiter = word; break;
        case 'D': s.dataDelimiter = word; break;
        case 'l': s.l_min = std::atoi(optarg); break;
        case 'v': s.v_min = std::atoi(optarg); break;
        case 'w': s.w = std::atoi(optarg); break;
        case 's': s.silent = 1; break;
        case 'V': printVersion(); return Request::Version;
        case '?':
            usage();
            return optopt == 'J' ? Request::Help : Request::UsageError;
        default:  // 'h'
            usage();
            return Request::Help;
        }
    }
    return Request::Run;
}
