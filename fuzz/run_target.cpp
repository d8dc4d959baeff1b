/*
 * Runs the whole program inside this process on a command line and data files made from the input
 * bytes, then checks its exit status and what it printed. The leading bytes choose the options and
 * the remaining ones become the text of one or two files in a private directory. Standard output
 * and error are sent to files there for the length of a run, read back, and the directory is
 * emptied before the checks. Since runs follow one another in one process, descriptors, stream
 * state and files have to be put back each time.
 */
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fuzz/targets.h"

namespace {

// Reads the input a byte at a time; past its end every byte is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    std::uint8_t byte() {
        // An input that is too short thus still gives a complete command line.
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }
    std::string rest() {
        std::string text(reinterpret_cast<const char*>(p_), left_);
        p_ += left_;
        left_ = 0;
        return text;
    }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

// An integer option value: mostly small, sometimes at the ends of the int range.
std::string integer(std::uint8_t b) {
    // Sixteen entries, one for each byte from 0xF0 to 0xFF. Some lie outside int: 4294967297 is
    // 2^32 + 1, which would turn into 1 if cut to 32 bits.
    static const long long extremes[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 2000000000, -2000000000,
                                         1LL << 30, -(1LL << 30), 46341, 65536, 100000, 3037000499LL,
                                         4294967297LL, -4294967297LL, 99999999999LL, 0};
    if (b >= 0xF0) return std::to_string(extremes[b - 0xF0]);
    // Gives -8 to 31: byte 50 becomes 2, and the 0 read past the end of the input becomes -8.
    return std::to_string(static_cast<int>(b % 40) - 8);
}

// A threshold: any float, from its bits, or one of the values that test the edges.
std::string threshold(Input& in) {
    static const char* const special[] = {"nan", "inf", "-inf", "-0", "0", "1e-45", "-1e-50", "3.4028235e38",
                                          "1e39", "-1", "0.5", "2", "1e-300", "", "x", "1e"};
    const std::uint8_t kind = in.byte();
    // Half of the byte values pick from the list, which includes texts that are no number and an
    // empty one, for which the caller leaves out -e.
    if (kind < 0x80) return special[kind % 16];
    std::uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits = bits << 8 | in.byte();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    char text[64];
    // Nine significant digits are enough to bring back the same finite float when the text is
    // read.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

const char* const norms[] = {"EUC", "MAX", "MIN", "OP", "max", "Max"};

// The directory of this process's runs, made on first use and removed at exit.
class WorkDir {
public:
    WorkDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mox-fuzz-XXXXXX";
        // mkdtemp writes the final name over the X's in place, so path is set only afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        path = pattern;
    }
    ~WorkDir() {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Removes the contents but keeps the directory, which later runs use again.
    void empty() const {
        for (const auto& entry : std::filesystem::directory_iterator(path)) std::filesystem::remove_all(entry.path());
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

const WorkDir& workDir() {
    static const WorkDir dir;
    return dir;
}

void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program with standard output and standard error sent to two files.
int runCaptured(std::vector<std::string> words, const std::string& outName, const std::string& errName) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // Text still buffered from before must go out now, or it would land in the capture files.
    std::cout.flush();
    std::fflush(nullptr);
    const int savedOut = dup(1), savedErr = dup(2);
    const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Replacing the descriptors themselves catches output from both C stdio and C++ streams.
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);

    // This is the program's run from driver/run.h, since the call stands outside namespace fuzz.
    // The count leaves out the closing null pointer.
    const int status = run(static_cast<int>(argv.size()) - 1, argv.data());

    // Flushed while 1 and 2 still lead to the files; after the restore, the rest of the run's
    // output would miss them.
    std::cout.flush();
    std::fflush(nullptr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    std::cout.precision(6);  // the screen report leaves 4 behind
    return status;
}

// Whether standard error holds nothing but progress bar states ("\r", a label, the bar, the
// percentage and a blank) and lines that begin "ERROR: " or "WARNING: ".
bool onlyBarsAndMessages(const std::string& err) {
    for (std::size_t at = 0; at < err.size();) {
        if (err[at] == '\r') {
            // A bar state ends at its "% ", so several states may follow each other without a
            // newline, and a message may come right after one.
            const std::size_t end = err.find("% ", at);
            if (end == std::string::npos) return false;
            at = end + 2;
            continue;
        }
        if (err.compare(at, 7, "ERROR: ") != 0 && err.compare(at, 9, "WARNING: ") != 0) return false;
        // A message has to end with a newline; one that is cut off counts as a failure.
        const std::size_t end = err.find('\n', at);
        if (end == std::string::npos) return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

namespace fuzz {

std::string run(const std::uint8_t* data, std::size_t size) {
    const WorkDir& dir = workDir();
    Input in(data, size);
    const std::uint8_t files = in.byte();
    const std::uint8_t outputs = in.byte();
    const std::uint8_t norm = in.byte();
    // Declarators are evaluated from left to right, so the bytes go to m, t and w in that order.
    // Reordering these reads changes what a saved input means.
    const std::string m = integer(in.byte()), t = integer(in.byte()), w = integer(in.byte());
    const std::string l = integer(in.byte()), v = integer(in.byte());
    const std::string e = threshold(in);
    const std::uint8_t delimiter = in.byte();
    const std::uint8_t resultsDelimiter = in.byte();
    const std::uint8_t split = in.byte();
    std::string text = in.rest();
    text.resize(std::min<std::size_t>(text.size(), 600));  // tiny plots: every run stays fast

    // With t = 0 an embedded vector of m repeated rows is exact but slow for a large m.
    const std::string mValue = std::atoi(t.c_str()) == 0 && std::atoi(m.c_str()) > 64 ? "64" : m;

    const std::string first = dir / "a.txt", second = dir / "b.txt", same = dir / "same.out";
    std::vector<std::string> words = {"mox", "-m", mValue, "-t", t, "-w", w, "-l", l, "-v", v, "-n", norms[norm % 6]};
    if (!e.empty()) words.insert(words.end(), {"-e", e});
    // An argument cannot hold a zero byte, so delimiter 0 is passed as an empty string.
    words.insert(words.end(), {"-D", delimiter == 0 ? std::string() : std::string(1, static_cast<char>(delimiter))});
    // Only odd bytes add -d, with one to three copies of the character: 5 gives three, 7 gives
    // two.
    if (resultsDelimiter & 1) words.insert(words.end(), {"-d", std::string(1 + resultsDelimiter % 3, static_cast<char>(resultsDelimiter | 1))});
    // One bit passes the directory in place of the data file, to try an input that cannot be read
    // as a file.
    words.insert(words.end(), {"-i", outputs & 0x08 ? dir.path : first});

    // With two files, split shares out the text: 51 gives the first file 120 of 600 bytes, and 255
    // gives it everything and leaves the second empty.
    const std::size_t firstLength = (files & 3) == 1 || (files & 3) == 2 ? text.size() * split / 255 : text.size();
    writeFile(first, text.substr(0, firstLength));
    switch (files & 3) {
    case 1: words.insert(words.end(), {"-j", outputs & 0x02 ? "none" : second}); break;
    case 2: words.insert(words.end(), {"-j", second, "-J"}); break;
    case 3: words.push_back("-J"); break;
    default: break;
    }
    if ((files & 3) == 1 || (files & 3) == 2) writeFile(second, text.substr(firstLength));

    const bool silent = files & 0x04;
    // The plot, the -p file and the results then go to one path, so a run may name the same output
    // up to three times.
    const bool sharedName = outputs & 0x04;
    if (silent) words.push_back("-s");
    if (files & 0x08) words.push_back("-c");
    if (files & 0x10) words.insert(words.end(), {"-f", "TIF"});
    if (files & 0x20) words.insert(words.end(), {"-r", sharedName ? same : dir / "plot.out"});
    if (files & 0x40) words.insert(words.end(), {"-p", sharedName ? same : dir / "histL.out"});
    if (files & 0x80) words.insert(words.end(), {"-q", dir / "histV.out"});
    if (outputs & 0x01) words.insert(words.end(), {"-o", sharedName ? same : dir / "results.out"});
    // Comes after the earlier -r, so the option can appear twice with different values.
    if (outputs & 0x10) words.insert(words.end(), {"-r", "none"});

    const int status = runCaptured(words, dir / "stdout", dir / "stderr");
    const std::string out = readFile(dir / "stdout"), err = readFile(dir / "stderr");
    // Emptied before the checks, so a return on failure leaves no files for the next run.
    dir.empty();

    std::string arguments;
    // The quotes keep empty arguments visible in the failure text.
    for (const std::string& word : words) arguments += "'" + word + "' ";
    if (status != 0 && status != 1) return "exit status " + std::to_string(status) + " for " + arguments;
    const bool errorLine = err.find("ERROR: ") != std::string::npos;
    // Holds in both directions: status 1 needs an "ERROR: " text, and status 0 must not have one.
    if (errorLine != (status == 1))
        return "exit status " + std::to_string(status) + " with standard error '" + err + "' for " + arguments;
    if (silent && !out.empty()) return "a silent run wrote '" + out + "' for " + arguments;
    if (!onlyBarsAndMessages(err)) return "standard error '" + err + "' for " + arguments;
    if (status == 0 && !silent && out.find("\nComputation time: ") == std::string::npos)
        return "no computation time in '" + out + "' for " + arguments;
    return "";
}

}  // namespace fuzz
