/*
 * Feeds made-up command lines to parseOptions and compares the request it returns, the settings it
 * fills and the text it writes. parse() is the common path: it builds an argv, captures stdout and
 * stderr around the one call and hands the outcome back as a Parsed. The table-driven tests loop
 * over cases and use joined() to name the failing command line. The last two tests cover
 * versionText, which needs no command line, and the threshold's precision, which depends on the
 * build variant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/expected_help.h"
#include "driver/options.h"
#include "engine/mox.h"

namespace {

// The two streams are kept apart because help and diagnostics go to stderr while the version goes
// to stdout.
struct Parsed {
    Request request;
    Settings settings;
    std::string out, err;
};

// Parses `words` as the arguments after the program name "mox".
Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "mox");
    std::vector<char*> argv;
    // argv points into the strings of `words`, which is taken by value so that the characters are
    // writable and live until the call returns. The program name has to be inserted before this
    // loop: a later insertion would move the strings and leave the pointers dangling.
    for (std::string& w : words) argv.push_back(w.data());
    // As for main, argv[argc] is a null pointer; the count passed below leaves it out.
    argv.push_back(nullptr);
    Parsed p;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.request = parseOptions(static_cast<int>(words.size()), argv.data(), p.settings);
    // Fetching the text also ends the capture and restores the stream. Both must be fetched before
    // the next parse(), since gtest allows one capture per stream at a time.
    p.err = testing::internal::GetCapturedStderr();
    p.out = testing::internal::GetCapturedStdout();
    return p;
}

// Quotes each word so that an empty word or one with blanks stays visible in a trace: "-d" and ",
// " give '-d' ', '.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += "'" + w + "' ";
    return text;
}


TEST(Options, DefaultsAsTheHelpTextStates) {
    // At least one option is needed to get Run, because an empty command line is answered with the
    // help text.
    const Parsed p = parse({"-i", "a.txt"});
    ASSERT_EQ(p.request, Request::Run);
    const Settings& s = p.settings;
    EXPECT_EQ(s.inputFile, "a.txt");
    // A file that was not given is stored as the word "none", not as an empty string.
    for (const std::string* name : {&s.secondFile, &s.plotFile, &s.resultsFile, &s.histLFile, &s.histVFile})
        EXPECT_EQ(*name, "none");
    EXPECT_EQ(s.storePoints, 0);
    EXPECT_EQ(s.cumulative, 0);
    EXPECT_EQ(s.format, PlotFormat::text);
    EXPECT_EQ(s.norm, engine::Norm::EUCLIDEAN);
    EXPECT_EQ(s.mode, engine::Mode::MOX);
    EXPECT_EQ(s.m, 1);
    EXPECT_EQ(s.t, 1);
    EXPECT_EQ(s.e, 1);
    EXPECT_EQ(s.l_min, 2);
    EXPECT_EQ(s.v_min, 2);
    EXPECT_EQ(s.w, 1);
    EXPECT_EQ(s.dataDelimiter, "\t");
    EXPECT_EQ(s.resultsDelimiter, "\t");
    EXPECT_EQ(s.silent, 0);
    // Joining both streams checks in one step that a valid command line prints nothing.
    EXPECT_EQ(p.out + p.err, "");
}

TEST(Options, NumbersAsAtoiAndAtofTakeThem) {
    // The numbers stand for -m, -t, -l, -v, -w and -e. Where a case leaves an option out, its
    // default is expected: 1, 1, 2, 2, 1 and 1.
    struct Case { std::vector<std::string> words; int m, t, l, v, w; double e; };
    // Conversion stops at the first character that does not fit: " 12abc" gives 12, "3.9" gives 3,
    // and "1e3" gives 1 as an integer, while "2.5e1x" gives 25 as a double. Text without a number
    // gives 0, not the default. Line lengths of 0 and -4 pass unchanged, and of a repeated option
    // the last value stays.
    const Case cases[] = {
        {{"-m3", "-t", "2", "-l", "0", "-v", "-4", "-w", "+7", "-e", "0.25"}, 3, 2, 0, -4, 7, 0.25},
        {{"-m", " 12abc", "-t", "abc", "-l", "3.9", "-v", "1e3", "-w", "-0", "-e", "2.5e1x"}, 12, 0, 3, 1, 0, 25},
        {{"-m", "2", "-m", "5", "-e", "abc", "-w", "2147483647"}, 5, 1, 2, 2, 2147483647, 0},
        {{"-e", "-1", "-e", "-.5"}, 1, 1, 2, 2, 1, -0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.words));
        const Parsed p = parse(c.words);
        ASSERT_EQ(p.request, Request::Run);
        EXPECT_EQ(p.settings.m, c.m);
        EXPECT_EQ(p.settings.t, c.t);
        EXPECT_EQ(p.settings.l_min, c.l);
        EXPECT_EQ(p.settings.v_min, c.v);
        EXPECT_EQ(p.settings.w, c.w);
        // Threshold is narrower than double in some builds, so the expected value is converted the
        // same way before the comparison.
        EXPECT_EQ(p.settings.e, static_cast<Threshold>(c.e));
    }
}

TEST(Options, StringValueIsTheWholeWordThatHoldsIt) {
    // A string value joined to its option keeps the dash and the letter, so -idata.txt stores
    // "-idata.txt"; numbers and keywords differ, as -m3 gives 3 and -nMIN gives MIN. Flags may
    // stand before an option that takes the next word: -sr plot is -s and then -r with "plot", and
    // -scp x is -s, -c and -p with "x".
    const Parsed p = parse({"-idata.txt", "-j", "b.txt", "-sr", "plot", "-o", "-p", "-qh.txt", "-D", "TAB",
                            "-d", ", ", "-scp", "x"});
    ASSERT_EQ(p.request, Request::Run);
    const Settings& s = p.settings;
    EXPECT_EQ(s.inputFile, "-idata.txt");
    EXPECT_EQ(s.secondFile, "b.txt");
    EXPECT_EQ(s.plotFile, "plot");
    EXPECT_EQ(s.storePoints, 1);
    EXPECT_EQ(s.resultsFile, "-p") << "a value may look like an option";
    EXPECT_EQ(s.histVFile, "-qh.txt");
    EXPECT_EQ(s.dataDelimiter, "TAB") << "TAB is no keyword: the delimiter is the letter T";
    EXPECT_EQ(s.resultsDelimiter, ", ");
    EXPECT_EQ(s.histLFile, "x");
    EXPECT_EQ(s.silent, 1);
    EXPECT_EQ(s.cumulative, 1);
}

TEST(Options, KeywordsMatchOnTheirFirstThreeCharacters) {
    struct Case { std::vector<std::string> words; int norm, format; };
    // A keyword is taken in all capitals or all small letters, so MAX and maximum match but Max
    // does not. OP has two letters and must match as a whole: OPS and o leave the earlier norm in
    // place. Words that are too short, such as EU or AS, change nothing either. A case without -n
    // or -f expects EUCLIDEAN or format 0.
    const Case cases[] = {
        {{"-n", "EUCLIDEAN", "-f", "ASCII"}, EUCLIDEAN, 0},
        {{"-n", "max", "-f", "TIFF"}, MAX, 1},
        {{"-n", "maximum", "-f", "tiff"}, MAX, 1},
        {{"-n", "MAXI", "-f", "tif"}, MAX, 1},
        {{"-n", "minimum"}, MIN, 0},
        {{"-n", "MIN"}, MIN, 0},
        {{"-n", "OP"}, OP, 0},
        {{"-n", "op"}, OP, 0},
        {{"-nMIN", "-fTIF"}, MIN, 1},
        {{"-n", "euc", "-f", "asc"}, EUCLIDEAN, 0},
        // not recognised: the earlier value stays
        {{"-n", "Max", "-f", "Tif"}, EUCLIDEAN, 0},
        {{"-n", "MIN", "-n", "EU", "-f", "TIF", "-f", "AS"}, MIN, 1},
        {{"-n", "MAX", "-n", "OPS", "-n", "Op", "-n", "o", "-n", ""}, MAX, 0},
        {{"-f", "TIF", "-f", "asC", "-f", "ASc"}, EUCLIDEAN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.words));
        const Parsed p = parse(c.words);
        ASSERT_EQ(p.request, Request::Run);
        EXPECT_EQ(static_cast<int>(p.settings.norm), c.norm);
        EXPECT_EQ(static_cast<int>(p.settings.format), c.format);
        EXPECT_EQ(p.out + p.err, "") << "no message for a keyword that is not recognised";
    }
}

TEST(Options, SecondFileGivesCrossAndJGivesJointInEitherOrder) {
    struct Case { std::vector<std::string> words; int mode; const char* second; };
    // The presence of an option sets the mode, not its value: "-j none" still selects CMOX
    // although the name equals the default. A -j that follows -J must store its file name without
    // replacing JMOX.
    const Case cases[] = {
        {{"-j", "b.txt"}, CMOX, "b.txt"},
        {{"-j", "b.txt", "-J"}, JMOX, "b.txt"},
        {{"-J", "-j", "b.txt"}, JMOX, "b.txt"},
        {{"-J"}, JMOX, "none"},
        {{"-j", "none"}, CMOX, "none"},
        {{"-J", "-j", "a", "-j", "b"}, JMOX, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.words));
        const Parsed p = parse(c.words);
        EXPECT_EQ(static_cast<int>(p.settings.mode), c.mode);
        EXPECT_EQ(p.settings.secondFile, c.second);
    }
}

TEST(Options, HelpVersionAndUsageErrorsStopAtOnce) {
    struct Case { std::vector<std::string> words; Request request; std::string out, err; };
    const std::string version = "Vantor, version 1.13z (2006/03/09 12:00:00)\nWritten by the mox developers.\n";
    // The first option that ends parsing decides: in "-s -V -x" the x is never reached, but in the
    // cluster -sxV it comes before the V and gives the error. Keep -? directly after the failing
    // -x, so that state left over from a failed parse would show up as a diagnostic.
    const Case cases[] = {
        {{}, Request::Help, "", expectedHelpText()},
        {{"-h"}, Request::Help, "", expectedHelpText()},
        {{"-x"}, Request::UsageError, "", "mox: invalid option -- 'x'\n" + expectedHelpText()},
        {{"-?"}, Request::Help, "", expectedHelpText()},  // after an error: -? still gives no diagnostic
        {{"-i", "a.txt", "-m"}, Request::UsageError, "", "mox: option requires an argument -- 'm'\n" + expectedHelpText()},
        {{"-s?"}, Request::Help, "", expectedHelpText()},
        {{"-:"}, Request::UsageError, "", "mox: invalid option -- ':'\n" + expectedHelpText()},
        {{"-V"}, Request::Version, version, ""},
        {{"-s", "-V", "-x"}, Request::Version, version, ""},
        {{"-i", "a.txt", "-sxV"}, Request::UsageError, "", "mox: invalid option -- 'x'\n" + expectedHelpText()},
        {{"-V", "-h"}, Request::Version, version, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.words));
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.request, c.request);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(p.err, c.err);
    }
}

// getopt_long would take "--max" for --max-lag: an abbreviation is refused as an unknown
// option, so that an option added later never changes what a command line means.
TEST(Options, LongOptionsOnlySpelledOutInFull) {
    struct Case { std::vector<std::string> words; Request request; std::string err; };
    const std::string help = expectedHelpText();
    // The message names the word as typed, so --st=2 appears with its value, while the 5 after
    // --max is a separate word and is not named. Full names are accepted with "=" or with the
    // value in the next word.
    const Case cases[] = {
        {{"-i", "a", "--max", "5", "--profile", "p"}, Request::UsageError, "mox: unrecognized option '--max'\n" + help},
        {{"-i", "a", "--p", "f"}, Request::UsageError, "mox: unrecognized option '--p'\n" + help},
        {{"-i", "a", "--window=5", "--st=2"}, Request::UsageError, "mox: unrecognized option '--st=2'\n" + help},
        {{"--zs", "-i", "a"}, Request::UsageError, "mox: unrecognized option '--zs'\n" + help},
        {{"-i", "a", "--rr", "0.1", "--zscore"}, Request::Run, ""},
        {{"-i", "a", "--max-lag=3", "--profile", "p"}, Request::Run, ""},
        {{"-i", "--max", "--profile", "--zs"}, Request::Run, ""},  // values, not options
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.words));
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.request, c.request);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, c.err);
    }
    // Run alone would not show where the word went; this confirms that --zs was stored as the
    // value of --profile.
    EXPECT_EQ(parse({"-i", "--max", "--profile", "--zs"}).settings.profileFile, "--zs");
}

TEST(Options, OptionsAfterHelpAreNotRead) {
    // If parsing went on after -h, m would be 4; if help reset the settings, it would be the
    // default 1.
    const Parsed p = parse({"-i", "a.txt", "-m", "3", "-h", "-m", "4"});
    EXPECT_EQ(p.request, Request::Help);
    EXPECT_EQ(p.settings.inputFile, "a.txt");
    EXPECT_EQ(p.settings.m, 3);
}

TEST(Options, VersionTextFromRevisionRecord) {
    // The second record has a longer revision, which shows that the text is not cut at a fixed
    // length.
    EXPECT_EQ(versionText("$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)"), "1.13z (2006/03/09 12:00:00)");
    EXPECT_EQ(versionText("$Revision: 1.13z2 $($Date: 2006/03/09 12:00:00 $)"), "1.13z2 (2006/03/09 12:00:00)");
}

// One variant proof per build: a threshold that is negative in double but rounds to -0 in
// single precision.
TEST(Options, ThresholdPrecisionOfTheVariant) {
    const Parsed p = parse({"-e", "-1e-50"});
    // The sign matters because a threshold below 0 asks for a distance plot. In double, -1e-50 is
    // below 0. The smallest float is about 1.4e-45, so in single precision the value becomes -0,
    // which compares equal to 0; signbit is needed to see that the sign survived.
    if (variant::x86_64i) {
        EXPECT_EQ(p.settings.e, -1e-50);
        EXPECT_LT(p.settings.e, 0);
    } else {
        EXPECT_EQ(p.settings.e, 0);
        EXPECT_TRUE(std::signbit(p.settings.e));
    }
}

}  // namespace
