/*
 * Turns the command line into a Settings object, and a Settings object into the job the engine
 * runs. parseOptions takes argv one option at a time: letters are stored by its own switch, while
 * long options with a setting go through readLongOption to small readers that refuse malformed
 * text. The column list and the finished job are checked only after the last option, because
 * options may come in either order. The helpers that name a faulty word depend on getopt's globals
 * (optind, optarg, optopt), so they must run before the next getopt call.
 */
#include "driver/options.h"

#include <getopt.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <iostream>
#include <limits>

#include "common/texts.h"
#include "engine/checks.h"
#include "output/messages.h"
#include "output/version.h"

namespace {

// A colon after a letter means that it takes a value. refused() searches this same string to tell
// a missing value from an unknown letter, so both follow from one list.
const char optionString[] = "i:j:r:o:p:q:n:f:m:t:e:d:D:l:v:w:JscVh?";

// x86_64i: its help text names the same revision as its version text.
const char* const helpRecord = variant::x86_64i ? "$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)"
                                           : "$Revision: 1.13z2 $($Date: 2006/03/09 12:00:00 $)";

// A keyword matches on its first three characters; a shorter value must equal it whole.
bool matches(const char* value, const char* keyword) { return std::strncmp(value, keyword, 3) == 0; }

// A value that matches nothing leaves the format as it was, without a message. Only wholly upper
// or wholly lower case prefixes match: "TIFF" and "tif" select tiff, "Tif" changes nothing.
void readFormat(const char* value, PlotFormat& format) {
    if (matches(value, "ASC") || matches(value, "asc")) format = PlotFormat::text;
    else if (matches(value, "TIF") || matches(value, "tif")) format = PlotFormat::tiff;
}

// As in readFormat, an unmatched value keeps the current norm. "OP" has two characters, so the
// comparison of three includes its terminator: "OP" matches but "OPT" does not, whereas "MAXIMUM"
// matches "MAX".
void readNorm(const char* value, engine::Norm& norm) {
    if (matches(value, "EUC") || matches(value, "euc")) norm = engine::Norm::EUCLIDEAN;
    else if (matches(value, "MAX") || matches(value, "max")) norm = engine::Norm::MAX;
    else if (matches(value, "MIN") || matches(value, "min")) norm = engine::Norm::MIN;
    else if (matches(value, "OP") || matches(value, "op")) norm = engine::Norm::OP;
}

// Long options answer codes beyond every letter; from RR on, each sets a value of its own.
enum LongCode {
    // The numbering starts at 256 so that no code equals a character. The order matters:
    // parseOptions hands everything from RR on to readLongOption, and refused() takes an optopt
    // from HELP on for a long option. HELP and VERSION must therefore stay ahead of RR, and a new
    // option with a setting belongs after it.
    HELP = 256, VERSION, RR, WINDOW, STEP, ZSCORE, PROFILE, MAX_LAG,
    EMBEDDING, AUTO_EMBEDDING, AMI, FNN, MAX_DELAY, BINS, MAX_DIM, RTOL, ATOL,
    SURROGATES, NULL_MODEL, SEED, ITERATIONS, SURROGATES_FILE, SURROGATE_DATA,
    SKIP_ROWS, HEADER, COLUMNS, PNG, PNG_SIZE,
};

// The null third member makes getopt_long return the code in the fourth instead of storing it.
// parseOptions uses the index getopt_long reports to look names up here, and the all-zero entry
// ends the table for getopt_long and for the search in refused().
const option longOptions[] = {
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {"rr", required_argument, nullptr, RR},
    {"window", required_argument, nullptr, WINDOW},
    {"step", required_argument, nullptr, STEP},
    {"zscore", no_argument, nullptr, ZSCORE},
    {"profile", required_argument, nullptr, PROFILE},
    {"max-lag", required_argument, nullptr, MAX_LAG},
    {"embedding", no_argument, nullptr, EMBEDDING},
    {"auto-embedding", no_argument, nullptr, AUTO_EMBEDDING},
    {"ami", required_argument, nullptr, AMI},
    {"fnn", required_argument, nullptr, FNN},
    {"max-delay", required_argument, nullptr, MAX_DELAY},
    {"bins", required_argument, nullptr, BINS},
    {"max-dim", required_argument, nullptr, MAX_DIM},
    {"rtol", required_argument, nullptr, RTOL},
    {"atol", required_argument, nullptr, ATOL},
    {"surrogates", required_argument, nullptr, SURROGATES},
    {"null", required_argument, nullptr, NULL_MODEL},
    {"seed", required_argument, nullptr, SEED},
    {"iterations", required_argument, nullptr, ITERATIONS},
    {"surrogates-file", required_argument, nullptr, SURROGATES_FILE},
    {"surrogate-data", required_argument, nullptr, SURROGATE_DATA},
    {"skip-rows", required_argument, nullptr, SKIP_ROWS},
    {"header", no_argument, nullptr, HEADER},
    {"columns", required_argument, nullptr, COLUMNS},
    {"png", required_argument, nullptr, PNG},
    {"png-size", required_argument, nullptr, PNG_SIZE},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number of at least `least`, with nothing before or after it.
bool readCount(const char* text, long least, long& count) {
    // strtol skips leading white space and reads an empty text as 0 with `end` on the terminator,
    // so both would pass the test below if they were not refused first.
    if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The upper limit is that of int even though the result is a long, which lets the int overload
    // narrow it without loss. The errno test is needed where long is no wider than int, since an
    // overflowing text then yields exactly the permitted maximum. On refusal `count` keeps its
    // value.
    if (*end != '\0' || errno == ERANGE || value < least || value > std::numeric_limits<int>::max()) return false;
    count = value;
    return true;
}

// A whole number of at least `least` into an int.
bool readCount(const char* text, long least, int& count) {
    // Being a long, this variable selects the other overload; an int here would make the function
    // call itself.
    long value = 0;
    if (!readCount(text, least, value)) return false;
    count = static_cast<int>(value);
    return true;
}

// A whole number from 0 to 2^64 - 1, with nothing before or after it.
bool readSeed(const char* text, std::uint64_t& seed) {
    // strtoull accepts a minus sign and wraps the result, so "-1" would become
    // 18446744073709551615. Requiring a digit first shuts out signs, white space and the empty
    // text together.
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // 18446744073709551616, one above the largest seed, is caught by ERANGE, because strtoull then
    // returns the maximum, which is itself a valid seed.
    if (*end != '\0' || errno == ERANGE) return false;
    seed = value;
    return true;
}

// A list of columns: comma-separated 1-based numbers or names, none empty, none twice.
bool readColumnList(const char* text, std::vector<std::string>& columns) {
    // The items are gathered apart from `columns`, so a list refused halfway leaves the caller's
    // columns untouched.
    std::vector<std::string> list;
    std::string item;
    // The loop has no end condition because the terminator closes an item just as a comma does; it
    // leaves only after the last item has been checked and stored. "3,01,x" gives "3", "1" and
    // "x".
    for (const char* at = text;; ++at) {
        if (*at != ',' && *at != '\0') {
            item += *at;
            continue;
        }
        // namesColumn is false for an empty item too, so emptiness is tested separately. Empty
        // items come from "", "1,,3" and "1,", and all three are refused.
        const bool number = !item.empty() && !namesColumn(item);
        if (item.empty() || (number && std::strtol(item.c_str(), nullptr, 10) < 1)) return false;
        // Numbers are rewritten without leading zeros before the search for duplicates, so "2,02"
        // is refused as the same column twice. Names are compared exactly as typed.
        if (number) item = std::to_string(std::strtol(item.c_str(), nullptr, 10));
        if (std::find(list.begin(), list.end(), item) != list.end()) return false;
        list.push_back(item);
        item.clear();
        if (*at == '\0') break;
    }
    columns = list;
    return true;
}

// A number that `accept` takes, with nothing before or after it.
template <typename Accept>
bool readNumber(const char* text, double& number, Accept accept) {
    // strtod, like strtol, skips white space and turns an empty text into 0, so both are refused
    // before the conversion.
    if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Range errors need no errno test here: an overflow such as "1e999" returns infinity, which
    // the predicates in use reject. `number` is written only after acceptance.
    if (*end != '\0' || !accept(value)) return false;
    number = value;
    return true;
}

// A finite number above 0.
bool readPositive(const char* text, double& number) {
    // strtod also reads "inf" and "nan". NaN fails v > 0, as it fails any ordered comparison, but
    // infinity passes it and needs the isfinite test.
    return readNumber(text, number, [](double v) { return v > 0 && std::isfinite(v); });
}

// A recurrence rate above 0 and at most 1.
bool readRate(const char* text, double& rate) {
    // The upper bound already excludes infinity, and NaN fails both comparisons. "1" is accepted,
    // "0" is not.
    return readNumber(text, rate, [](double v) { return v > 0 && v <= 1; });
}

// Reads the value of a long option into `s`, and whether it makes the results line extended;
// the text of its ERROR line when it is refused.
std::string readLongOption(int code, const char* value, Settings& s) {
    // `value` is null for options without an argument, so their cases must not read it. A refused
    // value returns from inside the switch, before `extended` can be set.
    switch (code) {
    case RR:
        if (!readRate(value, s.targetRR)) return texts::badRate(value);
        break;
    case WINDOW:
        if (!readCount(value, 1, s.window)) return texts::badWindow(value);
        break;
    case STEP:
        if (!readCount(value, 1, s.step)) return texts::badStep(value);
        break;
    case ZSCORE: s.zscore = true; break;
    case PROFILE: s.profileFile = value; break;
    case MAX_LAG:
        // Zero is a valid lag, and a negative number is refused, so the -1 that marks an option
        // not given cannot be typed. --png-size keeps its own -1 apart in the same way.
        if (!readCount(value, 0, s.maxLag)) return texts::badMaxLag(value);
        break;
    // This option and the next write the same field, so the later one on the command line decides.
    case EMBEDDING: s.embedding = engine::EmbeddingUse::report; break;
    case AUTO_EMBEDDING: s.embedding = engine::EmbeddingUse::analyse; break;
    case AMI: s.amiFile = value; break;
    case FNN: s.fnnFile = value; break;
    case MAX_DELAY:
        if (!readCount(value, 2, s.search.maxDelay)) return texts::badCount("--max-delay", 2, value);
        break;
    case BINS:
        if (!readCount(value, 2, s.search.bins)) return texts::badCount("--bins", 2, value);
        break;
    case MAX_DIM:
        if (!readCount(value, 1, s.search.maxDim)) return texts::badCount("--max-dim", 1, value);
        break;
    case RTOL:
        if (!readPositive(value, s.search.rtol)) return texts::badTolerance("--rtol", value);
        break;
    case ATOL:
        if (!readPositive(value, s.search.atol)) return texts::badTolerance("--atol", value);
        break;
    case SURROGATES:
        if (!readCount(value, 1, s.test.count)) return texts::badCount("--surrogates", 1, value);
        break;
    case NULL_MODEL:
        if (!engine::nullModelOf(value, s.test.model))
            return std::string("--null needs shuffle, ft, aaft or iaaft, not '") + value + "'";
        break;
    case SEED:
        if (!readSeed(value, s.test.seed))
            return std::string("--seed needs a whole number from 0 to 18446744073709551615, not '") + value + "'";
        break;
    case ITERATIONS:
        if (!readCount(value, 1, s.test.iterations)) return texts::badCount("--iterations", 1, value);
        break;
    case SURROGATES_FILE: s.surrogatesFile = value; break;
    case SURROGATE_DATA: s.surrogateDataFile = value; break;
    case SKIP_ROWS:
        if (!readCount(value, 0, s.skipRows)) return texts::badCount("--skip-rows", 0, value);
        break;
    case HEADER: s.header = true; break;
    case COLUMNS:
        if (!readColumnList(value, s.columnsRead))
            return std::string("--columns needs column numbers from 1 or names, separated by commas, each once, not '") +
                   value + "'";
        break;
    case PNG: s.pngFile = value; break;
    case PNG_SIZE:
        if (!readCount(value, 0, s.pngSize)) return texts::badCount("--png-size", 0, value);
        break;
    }
    // The options of a results line of its own; the estimate's settings and files leave it as it is.
    if (code == RR || code == WINDOW || code == STEP || code == ZSCORE || code == PROFILE || code == MAX_LAG ||
        code == AUTO_EMBEDDING || code == SURROGATES)
        s.extended = true;
    // The empty text means success; parseOptions takes any other result as a message to print.
    return "";
}

// The word of argv that named the long option getopt_long has just taken: the one before its
// value when the value was a word of its own.
const char* longOptionWord(char** argv) {
    // The comparison is of pointers, not of text. After "--rr 0.1" optarg is the last word taken,
    // so the name stands one word earlier. After "--rr=0.1" optarg points inside the word, past
    // the equals sign, so the last word is itself the name.
    return optarg != nullptr && optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
}

// getopt's diagnostic of the option it has just refused, in glibc's words.  Written here, with
// getopt's own turned off, so that an ambiguous abbreviation is named as unrecognized, as any
// other abbreviation is.
void refused(char** argv) {
    if (optopt == 0) {  // a long option unknown or ambiguous: getopt has passed its word
        std::fprintf(stderr, "%s: unrecognized option '%s'\n", argv[0], argv[optind - 1]);
    } else if (optopt >= HELP) {
        // Two errors arrive with a known code: a required value that is missing, as in "--rr" at
        // the end, and a value given to an option that takes none, as in "--zscore=1". The has_arg
        // member of the entry found tells them apart.
        const option* known = longOptions;
        while (known->name != nullptr && known->val != optopt) ++known;
        std::fprintf(stderr, known->has_arg == required_argument ? "%s: option '--%s' requires an argument\n"
                                                                 : "%s: option '--%s' doesn't allow an argument\n",
                     argv[0], known->name);
    } else {
        // ':' must be excluded by hand because strchr would find it in optionString, where it is a
        // marker and not an option. A letter followed by a colon is known and lacks its value, as
        // "-m" at the end does; otherwise the letter is unknown.
        const char* letter = optopt == ':' || optopt == ';' ? nullptr : std::strchr(optionString, optopt);
        std::fprintf(stderr, letter != nullptr && letter[1] == ':' ? "%s: option requires an argument -- '%c'\n"
                                                                   : "%s: invalid option -- '%c'\n",
                     argv[0], optopt);
    }
    std::fflush(stderr);
}

// True when `word` ("--name" or "--name=value") spells out `name` in full.
bool spelledOut(const char* word, const char* name) {
    // The word must begin with two dashes, which are skipped here. Comparing lengths as well as
    // characters is what rejects abbreviations: "--win=5" gives a length of 3 against 6 for
    // "window".
    const char* given = word + 2;
    const std::size_t length = std::strcspn(given, "=");
    return length == std::strlen(name) && std::strncmp(given, name, length) == 0;
}

}  // namespace

// Translates the conventions of Settings into those of the job: a file name other than "none"
// becomes a flag, and an embedding value not given becomes -1. It only reads the settings, so
// parseOptions can build a job merely to have it checked.
engine::Job jobOf(const Settings& s, int columns) {
    engine::Job job;
    engine::Params& p = job.params;
    p.mode = s.mode;
    p.norm = s.norm;
    p.m = s.m;
    p.t = s.t;
    // Where Threshold is float, the value has already been rounded to float, and widening does not
    // undo that: 0.1 arrives as about 0.1000000015.
    job.setThreshold(static_cast<double>(s.e));
    p.w = s.w;
    p.columns = columns;
    p.keepPoints = s.storePoints && s.plotFile != "none";  // "-r none" names no plot file
    p.profile = s.profileFile != "none";
    job.rate = s.targetRR;
    job.zscore = s.zscore;
    // The casts cannot wrap for parsed settings: window and step are either the default 0 or a
    // value of at least 1 from readCount.
    job.window = static_cast<std::size_t>(s.window);
    job.step = static_cast<std::size_t>(s.step);
    job.l_min = s.l_min;
    job.v_min = s.v_min;
    // Unlike keepPoints, this depends on -r alone, so "-r none" sets plotWritten while leaving
    // keepPoints false.
    job.plotWritten = s.storePoints != 0;
    job.histogramsWritten = s.histLFile != "none" || s.histVFile != "none";
    job.maxLag = s.maxLag;
    job.resultsWritten = s.resultsFile != "none";
    job.curvesWritten = s.amiFile != "none" || s.fnnFile != "none";
    job.embeddingUse = s.embedding;
    // The whole search is copied first and its t, m and w are set afterwards; the other order
    // would overwrite them. With only "-t 3" given, t is 3 while m and w are -1, although p.m and
    // p.w still hold their defaults of 1.
    job.embedding = s.search;
    job.embedding.t = s.tGiven ? s.t : -1;
    job.embedding.m = s.mGiven ? s.m : -1;
    job.embedding.w = s.wGiven ? s.w : -1;
    job.surrogates = s.test;
    job.surrogateFilesWritten = s.surrogatesFile != "none" || s.surrogateDataFile != "none";
    job.pictureWritten = s.pngFile != "none";
    job.pictureSide = s.pngSize;
    return job;
}

// Taken from the complete job, so that the parameters cannot drift from those jobOf sets.
engine::Params paramsOf(const Settings& s, int columns) { return jobOf(s, columns).params; }

// One character that is not a digit is enough to make a name, so "12a", "1.5" and "-1" all count
// as names. An empty text does not.
bool namesColumn(const std::string& column) { return column.find_first_not_of("0123456789") != std::string::npos; }

namespace {

// Returned as a string instead of printed, because usage() sends it to standard error and
// longHelp() to standard output.
std::string helpText() {
    return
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
}

}  // namespace

void usage() {
    std::fputs(helpText().c_str(), stderr);
    std::fflush(stderr);
}

// The letters' help comes first and the long options follow, so --help shows both, while -h and
// usage errors show the letters only.
void longHelp() {
    std::cout << helpText()
              << "long options:\n"
                 "    --rr <number>       choose the threshold e as the smallest one whose recurrence\n"
                 "                        rate (0 < RR <= 1) is at least this\n"
                 "    --window <number>   analyse windows of this many rows\n"
                 "    --step <number>     rows from one window's start to the next, default=window\n"
                 "    --zscore            standardise each column (mean 0, standard deviation 1)\n"
                 "    --profile <string>  filename recurrence rate per diagonal lag (output)\n"
                 "    --max-lag <number>  largest lag of the profile, default=N-1\n"
                 "    --embedding         estimate t (unless -t is given) and m (unless -m is given),\n"
                 "                        print the estimate and stop\n"
                 "    --auto-embedding    estimate them as --embedding does, then analyse with them\n"
                 "    --ami <string>      filename mutual information per delay (output)\n"
                 "    --fnn <string>      filename false nearest neighbours per dimension (output)\n"
                 "    --max-delay <number>\n"
                 "                        largest delay of the mutual information, default=min(100,rows/10)\n"
                 "    --bins <number>     bins of the mutual information, default=16\n"
                 "    --max-dim <number>  largest dimension of the false nearest neighbours, default=10\n"
                 "    --rtol <number>     distance ratio of a false neighbour, default=10\n"
                 "    --atol <number>     size ratio of a false neighbour, default=2\n"
                 "    --surrogates <number>\n"
                 "                        after the analysis, test each measure against this many\n"
                 "                        surrogates of the data (of the second series with -j)\n"
                 "    --null <string>     surrogates: shuffle, ft, aaft, iaaft, default=iaaft\n"
                 "    --seed <number>     seed of the surrogates, default=1\n"
                 "    --iterations <number>\n"
                 "                        most iterations of an iaaft surrogate, default=100\n"
                 "    --surrogates-file <string>\n"
                 "                        filename RQA measures of the data and each surrogate (output)\n"
                 "    --surrogate-data <string>\n"
                 "                        filename surrogate series, one per column (output)\n"
                 "    --skip-rows <number>\n"
                 "                        lines passed over at the start of each data file\n"
                 "    --header            the first line read names the columns\n"
                 "    --columns <list>    read only these columns, in this order: numbers from 1, or\n"
                 "                        names with --header, separated by commas\n"
                 "    --png <string>      filename picture of the recurrence plot, PNG (output)\n"
                 "    --png-size <number> side of the picture in pixels, from 16; 0: a pixel per cell;\n"
                 "                        default=a pixel per cell up to 8192 vectors, else 2048\n"
                 "    --help              print this help text on standard output\n"
                 "    --version           print version information\n"
                 "  with any of --rr, --window, --zscore, --profile, --auto-embedding, --surrogates,\n"
                 "  each line of the RQA file goes on with: first and last row, e, N, m, t, w, norm,\n"
                 "  data filename\n"
              << std::flush;
}

// The revision comes from versionRecord here, whereas the help text uses helpRecord; a change to
// one does not reach the other.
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
    // "-J" is parsed against an empty option list, so getopt must reject it and leave 'J' in
    // optopt. The words are local arrays because getopt takes an argv of non-const pointers.
    char probeWord[] = "-J";
    char* probe[] = {probeName, probeWord, nullptr};
    // Kept for two uses: it is put back when the function ends, and it decides whether the
    // diagnostics written below appear, so a caller that set opterr to 0 still gets none.
    const int shown = opterr;
    // The destructor restores opterr on every way out, including the early returns inside the loop
    // and an exception.
    struct Restore {
        int shown;
        ~Restore() { opterr = shown; }
    } restore{shown};
    opterr = 0;  // the diagnostics are written below
    optind = 0;
    getopt(2, probe, "");

    optind = 0;  // 0, not 1: glibc then also forgets a word that an earlier parse left half read
    int index = -1;
    // getopt_long writes `index` only for a long option, so it is reset after each round, also
    // after `continue`. Otherwise in "--zscore -m 3" the letter would be checked against the name
    // "zscore" and refused.
    for (int c; (c = getopt_long(argc, argv, optionString, longOptions, &index)) != -1; index = -1) {
        // getopt_long also takes an unambiguous abbreviation; refused as getopt refuses an
        // unknown option, so that a later long option never changes what a command line means.
        if (index >= 0 && !spelledOut(longOptionWord(argv), longOptions[index].name)) {
            if (shown) std::fprintf(stderr, "%s: unrecognized option '%s'\n", argv[0], longOptionWord(argv));
            usage();
            return Request::UsageError;
        }
        // An attached value ("-idata.txt") makes the whole word the string value; a separate
        // value is a word of its own.  Either way it is the last word getopt took.
        const std::string word = argv[optind - 1];
        if (c >= RR) {  // every long option with a setting of its own
            // Options read before the refused one have already changed `s`, so after a UsageError
            // the settings are partly filled.
            if (const std::string problem = readLongOption(c, optarg, s); !problem.empty()) {
                messages::error(problem);
                return Request::UsageError;
            }
            continue;
        }
        // File names and delimiters are taken from `word`, numbers and keywords from optarg. That
        // is why "-m3" and "-m 3" both give 3, while an attached file name keeps its letter.
        switch (c) {
        case 'i': s.inputFile = word; break;
        case 'j':
            s.secondFile = word;
            // Only the default mode is replaced, so a -J given earlier survives: "-J -j b.txt" and
            // "-j b.txt -J" both end as JMOX.
            if (s.mode == engine::Mode::MOX) s.mode = engine::Mode::CMOX;
            break;
        case 'J': s.mode = engine::Mode::JMOX; break;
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
        case 'm':
            s.m = std::atoi(optarg);
            // The flag is needed beside the value because "-m 1" equals the default, yet still has
            // to stop m from being estimated. The same holds for -t and tGiven.
            s.mGiven = true;
            break;
        case 't':
            s.t = std::atoi(optarg);
            s.tGiven = true;
            break;
        case 'e': s.e = static_cast<Threshold>(std::atof(optarg)); break;
        case 'd': s.resultsDelimiter = word; break;
        case 'D': s.dataDelimiter = word; break;
        case 'l': s.l_min = std::atoi(optarg); break;
        case 'v': s.v_min = std::atoi(optarg); break;
        case 'w':
            s.w = std::atoi(optarg);
            s.wGiven = true;
            break;
        case 's': s.silent = 1; break;
        case 'V':
        // This return and those for help end the reading at once, so later words are not looked at
        // and the job is not checked.
        case VERSION: printVersion(); return Request::Version;
        case HELP: longHelp(); return Request::Help;
        case '?':
            // An optopt still holding the probe's 'J' means the user typed "-?", which is a
            // request for help. After "-x" it holds 'x', so the diagnostic is printed and the
            // result is UsageError.
            if (optopt != 'J' && shown) refused(argv);
            usage();
            return optopt == 'J' ? Request::Help : Request::UsageError;
        default:  // 'h'
            usage();
            return Request::Help;
        }
    }
    // This waits until the loop is over because --header may follow --columns, as in "--columns x
    // --header".
    for (const std::string& column : s.columnsRead)
        if (!s.header && namesColumn(column)) {
            messages::error("--columns names a column ('" + column + "') but only --header gives names");
            return Request::UsageError;
        }
    // No data has been read yet, so the job is built with jobOf's default of one column. This
    // catches combinations of options that no single reader could judge, and its message is
    // printed without the help text.
    if (const std::string problem = engine::jobError(jobOf(s)); !problem.empty()) {
        messages::error(problem);
        return Request::UsageError;
    }
    return Request::Run;
}
